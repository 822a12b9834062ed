/*
 * Holds a picture as the exact bytes of one BMP file and decodes them into a QImage only when
 * first asked. image() caches the result in mutable members until new bytes arrive. Every way in
 * goes through setBmpBytes, which keeps only bytes that bmpLength can measure and cuts them at
 * that length. setImage encodes a QImage to BMP and feeds it through the same check. clear resets
 * the bytes, the cache and the decoded flag together.
 */
#include "reports/ReportPicture.h"

#include <QBuffer>

// Little-endian reads, the byte order of BMP headers.
static quint32 u32(const unsigned char *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
static quint16 u16(const unsigned char *p) { return quint16(p[0] | (p[1] << 8)); }

qint64 ReportPicture::bmpLength(const char *data, qint64 available)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    constexpr qint64 fileHeader = 14;
    // 18 bytes are needed to read the info header size at offset 14.
    if (available < fileHeader + 4 || p[0] != 'B' || p[1] != 'M')
        return -1;
    const qint64 infoSize = u32(p + 14);
    qint64 width = 0, height = 0;
    int planes = 0, bitCount = 0;
    quint32 compression = 0, sizeImage = 0, colorsUsed = 0;
    qint64 colorTable = 0;
    if (infoSize == 12) {
        // Core header: 16-bit sizes, three-byte colour entries.
        if (available < fileHeader + infoSize)
            return -1;
        width = u16(p + 18);
        height = u16(p + 20);
        planes = u16(p + 22);
        bitCount = u16(p + 24);
        // Core colour entries take 3 bytes each, so an 8-bit picture has 256 * 3 = 768 table
        // bytes.
        if (bitCount <= 8)
            colorTable = (qint64(1) << bitCount) * 3;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108
               || infoSize == 124) {
        if (available < fileHeader + infoSize)
            return -1;
        // Read as signed; a negative height is allowed and counted by its absolute value below.
        width = qint32(u32(p + 18));
        height = qint32(u32(p + 22));
        planes = u16(p + 26);
        bitCount = u16(p + 28);
        compression = u32(p + 30);
        sizeImage = u32(p + 34);
        colorsUsed = u32(p + 46);
        // A non-zero colours-used count sets the table size; otherwise 1- to 8-bit pictures get a
        // full table. A 4-bit picture, for example, has 16 * 4 = 64 bytes.
        if (colorsUsed != 0)
            colorTable = qint64(colorsUsed) * 4;
        else if (bitCount >= 1 && bitCount <= 8)
            colorTable = (qint64(1) << bitCount) * 4;
        // The masks follow separately only after a 40-byte header; the larger headers already hold
        // them.
        if (infoSize == 40 && compression == 3)
            colorTable += 12; // red, green and blue masks
        else if (infoSize == 40 && compression == 6)
            colorTable += 16; // with the alpha mask
    } else {
        return -1;
    }
    if (planes != 1 || width <= 0 || height == 0)
        return -1;
    // A bit count of 0 passes only with compression 4 or 5.
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32
        && !(bitCount == 0 && (compression == 4 || compression == 5)))
        return -1;
    qint64 image = sizeImage;
    if (image == 0) {
        // Only uncompressed rows can be sized from the width and height.
        if (compression != 0 && compression != 3 && compression != 6)
            return -1;
        // Rows are padded to 4 bytes. Width 10 at 24 bits is 240 bits, and (240 + 31) / 32 * 4
        // gives 32 bytes per row.
        const qint64 rowBytes = ((width * bitCount + 31) / 32) * 4;
        const qint64 rows = height < 0 ? -height : height;
        // Compares before multiplying, so rowBytes * rows cannot overflow.
        if (rows > available / rowBytes)
            return -1;
        image = rowBytes * rows;
    }
    // For 5 such rows after a 40-byte header with no table: 14 + 40 + 0 + 160 = 214.
    const qint64 total = fileHeader + infoSize + colorTable + image;
    if (total > available)
        return -1;
    return total;
}

bool ReportPicture::setBmpBytes(const QByteArray &bytes)
{
    const qint64 len = bmpLength(bytes.constData(), bytes.size());
    if (len < 0)
        return false;
    // Bytes past the file's end are dropped. Resetting the decoded flag makes the next image()
    // call decode the new bytes.
    m_bmp = bytes.left(len);
    m_decoded = false;
    m_image = QImage();
    return true;
}

void ReportPicture::setImage(const QImage &image)
{
    // Clearing first means an encoding or length failure leaves the picture empty.
    clear();
    if (image.isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
        setBmpBytes(bytes);
}

QImage ReportPicture::image() const
{
    if (!m_decoded) {
        // Set before decoding, so undecodable bytes are tried only once and the null image stays
        // cached.
        m_decoded = true;
        if (!m_bmp.isEmpty())
            m_image = QImage::fromData(m_bmp, "BMP");
    }
    return m_image;
}

void ReportPicture::clear()
{
    m_bmp.clear();
    m_image = QImage();
    m_decoded = false;
}
