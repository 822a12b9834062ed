#include "platform/PictureLoader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace PictureLoader {

Format formatForName(const QString &name)
{
    const QString ext = QFileInfo(name).suffix().toUpper();
    if (ext == QLatin1String("BMP"))
        return Format::Bitmap;
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        return Format::Jpeg;
    return Format::None;
}

bool sizeAllowed(qint64 width, qint64 height, const Limits &limits)
{
    return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide
        && width * height <= limits.maxPixels;
}

static Result failure(const QString &text)
{
    Result r;
    r.error = text;
    return r;
}

// ---- BMP ----------------------------------------------------------------------

static quint32 readU32(const uchar *p) { return p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24; }
static quint16 readU16(const uchar *p) { return quint16(p[0] | p[1] << 8); }

Result decodeBitmap(const QByteArray &bytes, const Limits &limits)
{
    // The file header (14 bytes) and the size field of the info header come
    // first; the picture's dimensions are checked here, before Qt's reader
    // allocates anything for them.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n > limits.maxFileBytes)
        return failure(QStringLiteral("bitmap file too large"));
    if (n < 18 || p[0] != 'B' || p[1] != 'M')
        return failure(QStringLiteral("not a bitmap file"));
    const quint32 infoSize = readU32(p + 14);
    qint64 width = 0;
    qint64 height = 0;
    if (infoSize == 12) { // OS/2 core header: 16-bit sizes
        if (n < 14 + 12)
            return failure(QStringLiteral("bitmap header truncated"));
        width = readU16(p + 18);
        height = readU16(p + 20);
    } else if (infoSize >= 16) {
        if (n < 14 + 16)
            return failure(QStringLiteral("bitmap header truncated"));
        width = qint32(readU32(p + 18));
        height = qint32(readU32(p + 22));
        if (height < 0) // a negative height marks rows stored top-down
            height = -height;
    } else {
        return failure(QStringLiteral("unknown bitmap header"));
    }
    if (!sizeAllowed(width, height, limits))
        return failure(QStringLiteral("bitmap size %1 x %2 not allowed").arg(width).arg(height));

    QByteArray data = bytes; // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    // Qt decodes into at most four bytes a pixel; the limit is in megabytes.
    reader.setAllocationLimit(int(limits.maxPixels * 4 / (1024 * 1024) + 1));
    const QSize declared = reader.size();
    if (declared.isValid() && !sizeAllowed(declared.width(), declared.height(), limits))
        return failure(QStringLiteral("bitmap size not allowed"));
    Result r;
    r.image = reader.read();
    if (r.image.isNull())
        return failure(QStringLiteral("bitmap not readable: ") + reader.errorString());
    if (!sizeAllowed(r.image.width(), r.image.height(), limits))
        return failure(QStringLiteral("bitmap size not allowed"));
    return r;
}

// ---- JPEG ---------------------------------------------------------------------
//
// libjpeg reports a fatal error through error_exit, which by default ends the
// process. Here it jumps back to the decoder instead. No object with a
// destructor lives in the frames a jump can leave: the image is owned by the
// caller and only assigned between library calls.

namespace {

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegProgress
{
    jpeg_progress_mgr pub;
    int maxScans;
};

extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt data that libjpeg can step over) are neither printed nor fatal.
extern "C" void jpegEmitMessage(j_common_ptr, int) {}
extern "C" void jpegOutputMessage(j_common_ptr) {}

// A progressive file can hold any number of scans over one coefficient buffer;
// a hostile one uses that to keep the decoder busy. Stop after the limit.
extern "C" void jpegProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto *progress = reinterpret_cast<JpegProgress *>(cinfo->progress);
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > progress->maxScans) {
        auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", progress->maxScans);
        std::longjmp(err->jump, 1);
    }
}

// Fills *out; on failure returns false with the reason in message.
bool runJpegDecoder(const uchar *data, unsigned long size, const Limits &limits, QImage *out,
                    char *message, size_t messageSize)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    JpegProgress progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&err, 0, sizeof err);
    std::memset(&progress, 0, sizeof progress);

    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    err.pub.output_message = jpegOutputMessage;
    progress.pub.progress_monitor = jpegProgress;
    progress.maxScans = limits.maxScans;

    if (setjmp(err.jump)) {
        std::snprintf(message, messageSize, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.pub;
    // Multi-scan files buffer their coefficients in "virtual arrays"; beyond this
    // much memory libjpeg stops with an error instead of allocating more.
    cinfo.mem->max_memory_to_use = long(qMin<qint64>(limits.maxPixels * 8 + (16 << 20), LONG_MAX));
    jpeg_mem_src(&cinfo, data, size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        std::snprintf(message, messageSize, "no image in the file");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height, limits)) {
        std::snprintf(message, messageSize, "picture size %u x %u not allowed", cinfo.image_width,
                      cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    QImage::Format format = QImage::Format_RGB888;
    int components = 3;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        components = 1;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // Four bytes a pixel, turned into RGB in place afterwards.
        cinfo.out_color_space = JCS_CMYK;
        format = QImage::Format_RGB32;
        components = 4;
        break;
    default:
        cinfo.out_color_space = JCS_RGB;
        break;
    }

    jpeg_start_decompress(&cinfo);
    if (int(cinfo.output_components) != components
        || !sizeAllowed(cinfo.output_width, cinfo.output_height, limits)) {
        std::snprintf(message, messageSize, "unexpected output layout");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    *out = QImage(int(cinfo.output_width), int(cinfo.output_height), format);
    if (out->isNull()) {
        std::snprintf(message, messageSize, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->scanLine(int(cinfo.output_scanline));
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            std::snprintf(message, messageSize, "decoding stopped early");
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    if (components == 4) {
        // Files with an Adobe marker store CMYK inverted (the usual case); others plain.
        const bool inverted = cinfo.saw_Adobe_marker;
        for (int y = 0; y < out->height(); ++y) {
            uchar *line = out->scanLine(y);
            for (int x = 0; x < out->width(); ++x) {
                uchar *px = line + 4 * x;
                int c = px[0], m = px[1], yy = px[2], k = px[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                const QRgb rgb = qRgb(c * k / 255, m * k / 255, yy * k / 255);
                std::memcpy(px, &rgb, sizeof rgb);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

Result decodeJpeg(const QByteArray &bytes, const Limits &limits)
{
    if (bytes.isEmpty())
        return failure(QStringLiteral("empty file"));
    if (bytes.size() > limits.maxFileBytes)
        return failure(QStringLiteral("JPEG file too large"));
    Result r;
    char message[JMSG_LENGTH_MAX + 64] = {};
    if (!runJpegDecoder(reinterpret_cast<const uchar *>(bytes.constData()),
                        static_cast<unsigned long>(bytes.size()), limits, &r.image, message,
                        sizeof message)) {
        r.image = QImage();
        r.error = QStringLiteral("JPEG not readable: ") + QString::fromLocal8Bit(message);
    }
    return r;
}

Result decode(const QByteArray &bytes, Format format, const Limits &limits)
{
    switch (format) {
    case Format::Bitmap: return decodeBitmap(bytes, limits);
    case Format::Jpeg: return decodeJpeg(bytes, limits);
    case Format::None: break;
    }
    return failure(QStringLiteral("not a picture format"));
}

Result loadFile(const QString &path, Format format, const Limits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    if (file.size() > limits.maxFileBytes)
        return failure(QStringLiteral("picture file too large"));
    const QByteArray bytes = file.read(limits.maxFileBytes + 1);
    if (bytes.size() > limits.maxFileBytes)
        return failure(QStringLiteral("picture file too large"));
    return decode(bytes, format, limits);
}

} // namespace PictureLoader
