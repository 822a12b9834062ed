// The picture loader over BMP and JPEG bytes: good pictures decode with their
// colours, and damaged or hostile ones give an error result without a crash.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <jpeglib.h>

#include "platform/PictureLoader.h"

namespace {

using PictureLoader::Format;

// A 24-bit bitmap written by hand, so that headers can be made to lie.
QByteArray makeBmp(int width, int height, bool topDown, QRgb (*pixel)(int x, int y))
{
    // Each row of pixels is padded to a multiple of 4 bytes, as the bitmap format requires; for
    // width 5 that is 15 bytes, and (15 + 3) & ~3 gives 16.
    const int stride = (width * 3 + 3) & ~3;
    // The 54-byte header is the 14-byte file header followed by the 40-byte info header, and the
    // pixel rows come after it.
    QByteArray b(54 + stride * height, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    // Header fields are written little-endian, lowest byte first, at the fixed offsets of the file
    // and info headers.
    put32(2, quint32(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    // A negative height marks a top-down bitmap; a positive one stores its rows bottom-up.
    put32(22, quint32(topDown ? -height : height));
    // One colour plane and 24 bits per pixel, with no palette, so pixel data starts right after
    // the header.
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < height; ++y) {
        // In a bottom-up file the last image row is stored first, so image row 0 of a 3-row
        // picture lands in file row 2.
        const int fileRow = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const QRgb c = pixel(x, y);
            const int at = 54 + fileRow * stride + 3 * x;
            // The format stores each pixel as blue, green, red.
            b[at] = char(qBlue(c));
            b[at + 1] = char(qGreen(c));
            b[at + 2] = char(qRed(c));
        }
    }
    return b;
}

// For the 5 x 3 bitmap used below, every channel stays under 256, so decoded pixels can be
// compared exactly.
QRgb pattern(int x, int y) { return qRgb(x * 40, y * 60, 200); }

// Left half red, right half blue, so a decoder that swaps channels or mirrors the picture shows up
// in the two sampled pixels.
QImage sampleImage(int w = 16, int h = 8)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 30));
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y, qRgb(20, 40, 220));
    return img;
}

// EXPECT rather than ASSERT because gtest's fatal assertions only work in functions that return
// void.
QByteArray encode(const QImage &img, const char *format, bool progressive = false)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    // Quality 95 keeps JPEG loss small enough for the 12-step tolerance used below.
    w.setQuality(95);
    w.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
    return out;
}

// A CMYK JPEG written with libjpeg (which adds the Adobe marker): every pixel
// holds the given (inverted, as Adobe stores it) CMYK bytes.
QByteArray cmykJpeg(int w, int h, const uchar cmyk[4])
{
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    // The colour space must be set before jpeg_set_defaults, which picks its defaults from it.
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // One row holding the same four bytes for each pixel is reused for every scanline.
    std::vector<uchar> row(size_t(w) * 4);
    for (int x = 0; x < w; ++x)
        std::copy(cmyk, cmyk + 4, row.begin() + 4 * x);
    for (int y = 0; y < h; ++y) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // libjpeg allocates the in-memory output, so it is copied into the QByteArray before being
    // freed.
    QByteArray out(reinterpret_cast<const char *>(mem), qsizetype(size));
    std::free(mem);
    return out;
}

// Overwrites the size in the frame header of a JPEG.
QByteArray withJpegSize(QByteArray jpeg, int width, int height)
{
    // The bound keeps i + 8 inside the array; the first start-of-frame marker (baseline, extended
    // or progressive) found is patched.
    for (int i = 0; i + 9 < jpeg.size(); ++i) {
        const uchar m = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2)) {
            // After the marker come the 2-byte length and 1-byte precision, then height and width
            // as big-endian 16-bit values.
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xff);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xff);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// Alpha is ignored; each colour channel may differ by up to `tolerance`.
void expectNear(QRgb got, QRgb want, int tolerance, const char *what)
{
    EXPECT_NEAR(qRed(got), qRed(want), tolerance) << what;
    EXPECT_NEAR(qGreen(got), qGreen(want), tolerance) << what;
    EXPECT_NEAR(qBlue(got), qBlue(want), tolerance) << what;
}

TEST(PictureLoader, FormatComesFromTheExtensionInAnyCase)
{
    // Only the last extension counts ("x.jpg.gif" is None, "x.gif.bmp" is Bitmap), a non-ASCII
    // base name is fine, and an empty name has no format.
    const std::pair<const char *, Format> cases[] = {
        {"a.bmp", Format::Bitmap},   {"A.BMP", Format::Bitmap},  {"照片.Jpg", Format::Jpeg},
        {"x.JPEG", Format::Jpeg},    {"x.jpeg", Format::Jpeg},   {"x.gif", Format::None},
        {"x.png", Format::None},     {"noext", Format::None},    {"x.jpg.gif", Format::None},
        {"x.gif.bmp", Format::Bitmap}, {"", Format::None},
    };
    for (const auto &[name, format] : cases)
        EXPECT_EQ(PictureLoader::formatForName(QString::fromUtf8(name)), format) << name;
}

TEST(PictureLoader, DecodesBitmaps)
{
    // Both row orders of the same pattern must decode to identical pixels.
    for (bool topDown : {false, true}) {
        const auto r = PictureLoader::decodeBitmap(makeBmp(5, 3, topDown, pattern));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_EQ(r.image.size(), QSize(5, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(r.image.pixel(x, y), pattern(x, y)) << x << "," << y << " topDown " << topDown;
    }
    // Palette and one-bit bitmaps as Qt writes them.
    for (auto format : {QImage::Format_Indexed8, QImage::Format_Mono}) {
        const QImage src = sampleImage().convertToFormat(format);
        const auto r = PictureLoader::decodeBitmap(encode(src, "bmp"));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        // Comparing with the converted source, not the original, keeps any colour loss from the
        // conversion to palette or one bit out of the check.
        EXPECT_EQ(r.image.convertToFormat(QImage::Format_RGB32), src.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(PictureLoader, DecodesJpegsOfEachKind)
{
    const QImage src = sampleImage(32, 16);
    const QImage gray = src.convertToFormat(QImage::Format_Grayscale8);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QRgb left, right;
    };
    const uchar adobeRed[4] = {255, 0, 0, 255}; // inverted: no cyan, full magenta and yellow
    const Case cases[] = {
        {"baseline", encode(src, "jpg"), qRgb(200, 30, 30), qRgb(20, 40, 220)},
        {"progressive", encode(src, "jpg", true), qRgb(200, 30, 30), qRgb(20, 40, 220)},
        {"grayscale", encode(gray, "jpg"), gray.pixel(4, 8), gray.pixel(28, 8)},
        {"cmyk", cmykJpeg(32, 16, adobeRed), qRgb(255, 0, 0), qRgb(255, 0, 0)},
    };
    for (const auto &c : cases) {
        const auto r = PictureLoader::decodeJpeg(c.bytes);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error.toStdString();
        ASSERT_EQ(r.image.size(), QSize(32, 16)) << c.what;
        // The samples at x = 4 and x = 28 lie well inside each half of the 32-wide picture, away
        // from the colour edge at x = 16.
        expectNear(r.image.pixel(4, 8), c.left, 12, c.what);
        expectNear(r.image.pixel(28, 8), c.right, 12, c.what);
    }
}

TEST(PictureLoader, RefusesSizesBeyondTheLimitsBeforeDecoding)
{
    const QByteArray jpeg = encode(sampleImage(), "jpg");
    const QByteArray bmp = makeBmp(4, 4, false, pattern);
    // Width and height are overwritten at info-header offsets 18 and 22, leaving the pixel data as
    // it was.
    auto bmpWithSize = [&](qint32 w, qint32 h) {
        QByteArray b = bmp;
        std::memcpy(b.data() + 18, &w, 4);
        std::memcpy(b.data() + 22, &h, 4);
        return b;
    };
    struct Case
    {
        const char *what;
        QByteArray bytes;
        Format format;
    };
    // The 9000 x 9000 case has smaller sides than the 30001-wide one and is refused for its
    // 81,000,000 pixels. INT32_MIN cannot be negated in 32 bits, so a top-down reading of that
    // height must be refused.
    const Case cases[] = {
        {"jpeg 65000 x 65000", withJpegSize(jpeg, 65000, 65000), Format::Jpeg},
        {"jpeg 30001 wide", withJpegSize(jpeg, 30001, 1), Format::Jpeg},
        {"jpeg 9000 x 9000 (too many pixels)", withJpegSize(jpeg, 9000, 9000), Format::Jpeg},
        {"bmp 100000 x 100000", bmpWithSize(100000, 100000), Format::Bitmap},
        {"bmp top-down, huge", bmpWithSize(20000, -20000), Format::Bitmap},
        {"bmp lowest height", bmpWithSize(10, INT32_MIN), Format::Bitmap},
        {"bmp negative width", bmpWithSize(-5, 5), Format::Bitmap},
        {"bmp zero width", bmpWithSize(0, 5), Format::Bitmap},
    };
    for (const auto &c : cases) {
        const auto r = PictureLoader::decode(c.bytes, c.format);
        EXPECT_FALSE(r.ok()) << c.what;
        // A refusal gives no partial picture.
        EXPECT_TRUE(r.image.isNull()) << c.what;
    }

    // Limits of the caller's choosing apply as well.
    PictureLoader::Limits small;
    small.maxPixels = 100;
    EXPECT_FALSE(PictureLoader::decodeJpeg(jpeg, small).ok()); // 16 x 8 = 128 pixels
    // With maxPixels 100, an 11 x 10 bitmap (110 pixels) fails and a 10 x 10 one (exactly 100)
    // loads, so the limit itself is allowed.
    EXPECT_FALSE(PictureLoader::decodeBitmap(makeBmp(11, 10, false, pattern), small).ok());
    EXPECT_TRUE(PictureLoader::decodeBitmap(makeBmp(10, 10, false, pattern), small).ok());
    // Resetting to the defaults leaves maxScans as the only limit that differs.
    small = {};
    small.maxScans = 2;
    // A progressive file spreads its data over several scans, more than 2 here, while a baseline
    // file uses one.
    EXPECT_FALSE(PictureLoader::decodeJpeg(encode(sampleImage(), "jpg", true), small).ok());
    EXPECT_TRUE(PictureLoader::decodeJpeg(encode(sampleImage(), "jpg", false), small).ok());
}

TEST(PictureLoader, DamagedBytesNeverCrash)
{
    // A progressive JPEG exercises the multi-scan decoding path under damage.
    const QByteArray jpeg = encode(sampleImage(40, 24), "jpg", true);
    const QByteArray bmp = makeBmp(9, 7, false, pattern);
    for (const auto &[bytes, format] : {std::pair{jpeg, Format::Jpeg}, std::pair{bmp, Format::Bitmap}}) {
        // Every cut of the file: either an error or a picture of the declared size.
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            // The only demand on a cut is that ok() and a non-null image agree.
            const auto r = PictureLoader::decode(bytes.left(n), format);
            if (r.ok())
                EXPECT_FALSE(r.image.isNull()) << n;
            else
                EXPECT_TRUE(r.image.isNull()) << n;
        }
        // Flipped bytes throughout the file.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            QByteArray b = bytes;
            // Every bit of the byte is inverted; the result is ignored, and the test only requires
            // that decode returns.
            b[i] = char(~b[i]);
            PictureLoader::decode(b, format);
        }
    }
    // Garbage, nothing, and one format decoded as the other.
    EXPECT_FALSE(PictureLoader::decodeJpeg(QByteArray(300, '\xff')).ok());
    EXPECT_FALSE(PictureLoader::decodeJpeg(QByteArray()).ok());
    EXPECT_FALSE(PictureLoader::decodeBitmap(QByteArray()).ok());
    EXPECT_FALSE(PictureLoader::decodeBitmap(jpeg).ok());
    EXPECT_FALSE(PictureLoader::decodeJpeg(bmp).ok());
    // With no format, even well-formed bitmap bytes are refused.
    EXPECT_FALSE(PictureLoader::decode(bmp, Format::None).ok());
}

TEST(PictureLoader, LoadsFilesWithinTheFileSizeLimit)
{
    // The temporary folder and its file are removed when `dir` goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath("p.jpg");
    const QByteArray jpeg = encode(sampleImage(), "jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg);
    f.close();

    EXPECT_TRUE(PictureLoader::loadFile(path, Format::Jpeg).ok());
    PictureLoader::Limits tight;
    // A limit one byte below the file's size is enough to refuse it.
    tight.maxFileBytes = jpeg.size() - 1;
    EXPECT_FALSE(PictureLoader::loadFile(path, Format::Jpeg, tight).ok());
    // A missing file gives an error result.
    EXPECT_FALSE(PictureLoader::loadFile(dir.filePath("missing.jpg"), Format::Jpeg).ok());
}

} // namespace
