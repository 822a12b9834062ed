#pragma once
// Picture files attached to records: BMP through Qt's bitmap reader, JPEG through
// libjpeg called directly. Picture files come from outside the program, so every
// size is checked before memory is taken, and a damaged or hostile file gives an
// error result: the decoder never ends the program and never reads out of bounds.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace PictureLoader {

enum class Format { None, Bitmap, Jpeg };

// Upper bounds for one picture. The defaults admit any photograph or scan a
// desktop program shows and refuse sizes that only a hostile header claims.
struct Limits
{
    int maxSide = 30000;                        // pixels along either edge
    qint64 maxPixels = 64LL * 1024 * 1024;      // width x height
    qint64 maxFileBytes = 256LL * 1024 * 1024;  // bytes read from one file
    int maxScans = 500;                         // scans of a progressive JPEG
};

struct Result
{
    QImage image;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// The format a file name asks for by its extension, compared without regard to
// case: ".BMP" a bitmap, ".JPG" or ".JPEG" a JPEG, anything else (or none) None.
Format formatForName(const QString &name);

// True when a picture of width x height is within the limits.
bool sizeAllowed(qint64 width, qint64 height, const Limits &limits);

Result decodeBitmap(const QByteArray &bytes, const Limits &limits = {});
Result decodeJpeg(const QByteArray &bytes, const Limits &limits = {});
// Decodes bytes as the given format; Format::None is an error.
Result decode(const QByteArray &bytes, Format format, const Limits &limits = {});
// Reads the file (up to limits.maxFileBytes) and decodes it as the given format.
Result loadFile(const QString &path, Format format, const Limits &limits = {});

} // namespace PictureLoader
