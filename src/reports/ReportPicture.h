#pragma once
// A cell's picture: a whole BMP file (file header, info header, colour table,
// pixel rows), kept as its bytes so that a template saves it back unchanged.
// Templates store it without a length; bmpLength() finds its end from its
// headers, and only pictures whose bytes end exactly there are held.
#include <QByteArray>
#include <QImage>

class ReportPicture
{
public:
    bool isEmpty() const { return m_bmp.isEmpty(); }
    const QByteArray &bmpBytes() const { return m_bmp; }
    // Takes a BMP file; bytes after its end are dropped. False (and no change)
    // when the bytes are not a BMP file.
    bool setBmpBytes(const QByteArray &bytes);
    // Stores `image` as a 24-bit BMP file; a null image empties the picture.
    void setImage(const QImage &image);
    // The decoded picture; null when empty or undecodable.
    QImage image() const;
    void clear();

    // Length of the BMP file at `data` (up to `available` bytes) taken from its
    // headers: 14-byte file header, info header, colour table (by bit count or
    // colours used; bit-field masks after a 40-byte header), then the image
    // size of the info header or, when that is 0, the row size rounded up to
    // 4 bytes times the height. -1 when the headers are not a BMP's or the
    // file would run past `available`.
    static qint64 bmpLength(const char *data, qint64 available);

private:
    QByteArray m_bmp;
    mutable QImage m_image;
    mutable bool m_decoded = false;
};
