/*
 * Test helpers that write report template streams and BMP files byte by byte, little-endian, and
 * read fields back at fixed offsets. A StreamSpec holds a list of lines, each a list of CellSpec,
 * and buildStream walks it into one QByteArray through the chainable Bytes appender. Any count or
 * length left at kAuto is taken from the data; any other value is written as given, so a test can
 * make the stored counts disagree with the bytes that follow. cellOffsets reads back a stream
 * built this way, but only for version 3 and only when no cell has a picture.
 */
#pragma once
// Builds template streams field by field (so that tests can write versions 1
// and 2 and damaged streams) and reads fields back at byte offsets.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtEndian>

namespace template_test {

// Each reader takes the value at `offset` with no bounds check, so the caller must make sure
// offset plus the field width is within `b`.
inline int int32At(const QByteArray &b, int offset) { return qFromLittleEndian<qint32>(b.constData() + offset); }
inline int uint16At(const QByteArray &b, int offset) { return qFromLittleEndian<quint16>(b.constData() + offset); }
inline int byteAt(const QByteArray &b, int offset) { return quint8(b.at(offset)); }
inline void setInt32At(QByteArray &b, int offset, int v) { qToLittleEndian<qint32>(v, b.data() + offset); }

// Appends fields to `data` in call order, with no padding between them; each method returns *this
// so a whole record can be written as one chain.
class Bytes
{
public:
    Bytes &u8(int v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes &u16(int v)
    {
        char b[2];
        qToLittleEndian<quint16>(quint16(v), b);
        data.append(b, 2);
        return *this;
    }
    Bytes &i32(int v)
    {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        data.append(b, 4);
        return *this;
    }
    Bytes &raw(const QByteArray &b)
    {
        data.append(b);
        return *this;
    }
    QByteArray data;
};

// Marks a CellSpec or StreamSpec field that buildStream fills from the data. Any other value, even
// one that contradicts the data, is written as given.
constexpr int kAuto = -999;

// Only the stored counts are overridden. The text, format and absorbed pairs are still written
// from their lists, so setting textLength or absorbedCount gives a stream whose length fields do
// not match its bytes.
struct CellSpec
{
    QByteArray text;
    QByteArray format;
    QByteArray picture; // whole BMP file; empty = no picture
    int ownerLine = -1;
    int ownerCell = -1;
    QList<QPair<int, int>> absorbed;
    int textLength = kAuto;     // stored length; kAuto = text.size()
    int formatLength = kAuto;
    int absorbedCount = kAuto;
    int hasPicture = kAuto;     // kAuto = 1 with a picture, else 0
};

struct StreamSpec
{
    // Version 1 writes no display format field, version 2 adds it, and version 3 (the default)
    // also writes the picture flag and picture bytes.
    int version = 3;
    QList<QList<CellSpec>> lines;
    int lineCount = kAuto;
    // When non-empty, these counts are written instead of the real cell counts. The cell records
    // themselves are still written from `lines`.
    QList<int> cellCounts; // empty = from `lines`
    int zoom = 100;
};

// A 60-byte font record: -16, default character set, "宋体".
inline QByteArray fontRecord()
{
    // 5 int32 (20 bytes) + 8 bytes + a 32-byte face padded with zeros = the 60 bytes that
    // cellOffsets skips.
    Bytes f;
    f.i32(-16).i32(0).i32(0).i32(0).i32(0);
    f.u8(0).u8(0).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0);
    QByteArray face("\xCB\xCE\xCC\xE5");
    face.resize(32, '\0');
    f.raw(face);
    return f.data;
}

inline QByteArray buildStream(const StreamSpec &s)
{
    Bytes b;
    // Only 1 and 2 get a word of their own; every other version number, 3 included, writes the
    // third word.
    b.u16(s.version == 1 ? 0xAA55 : (s.version == 2 ? 0xAA56 : 0xAA57));
    b.i32(s.zoom).i32(758).i32(1037).i32(77).i32(77).i32(38).i32(58).i32(20).i32(20).i32(10).i32(15);
    b.u8(1).i32(2000).i32(1);
    b.i32(s.lineCount == kAuto ? int(s.lines.size()) : s.lineCount);
    if (s.cellCounts.isEmpty())
        for (const auto &line : s.lines)
            b.i32(int(line.size()));
    else
        for (int n : s.cellCounts)
            b.i32(n);
    // Each line starts with 8 int32, which is the 32-byte step that cellOffsets takes before a
    // line's cells.
    for (int l = 0; l < s.lines.size(); ++l) {
        b.i32(l).i32(20).i32(0).i32(77 + 20 * l).i32(77).i32(77 + 20 * l).i32(184).i32(97 + 20 * l);
        for (int d = 0; d < s.lines[l].size(); ++d) {
            const CellSpec &c = s.lines[l][d];
            // The fixed part of a cell comes to 4 + 8 + 3 int32 (60 bytes), then four byte+int32
            // pairs (20), then 5 int32 (20): 100 bytes before the text length.
            b.i32(5).i32(d).i32(77 + 107 * d).i32(107);
            b.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
            b.i32(0).i32(20).i32(0);
            for (int k = 0; k < 4; ++k)
                b.u8(1).i32(1);
            b.i32(0).i32(0).i32(0xFFFFFF).i32(0).i32(1);
            b.i32(c.textLength == kAuto ? int(c.text.size()) : c.textLength).raw(c.text);
            if (s.version >= 2)
                b.i32(c.formatLength == kAuto ? int(c.format.size()) : c.formatLength).raw(c.format);
            if (s.version >= 3) {
                b.u8(c.hasPicture == kAuto ? (c.picture.isEmpty() ? 0 : 1) : c.hasPicture);
                b.raw(c.picture);
            }
            b.raw(fontRecord());
            b.i32(c.ownerLine).i32(c.ownerCell);
            // The pairs are written from `absorbed` whatever count is stored.
            b.i32(c.absorbedCount == kAuto ? int(c.absorbed.size()) : c.absorbedCount);
            for (const auto &a : c.absorbed)
                b.i32(a.first).i32(a.second);
        }
    }
    b.i32(9).i32(2).i32(2970).i32(2100).i32(0);
    return b.data;
}

// A BMP file: `infoSize`-byte info header (12 = core header), given fields,
// `tableBytes` of colour table and `pixelBytes` of pixels.
struct BmpSpec
{
    int infoSize = 40;
    int width = 2;
    int height = 2;
    int planes = 1;
    int bitCount = 24;
    int compression = 0;
    int sizeImage = 0;
    int colorsUsed = 0;
    int tableBytes = 0;
    int pixelBytes = 16;
    QByteArray type = "BM";
};

inline QByteArray buildBmp(const BmpSpec &s)
{
    Bytes b;
    b.raw(s.type);
    // The 14-byte file header + the info header + the colour table + the pixels. With the defaults
    // that is 14 + 40 + 0 + 16 = 70.
    const int total = 14 + s.infoSize + s.tableBytes + s.pixelBytes;
    // The file size, a zero reserved field, then the offset of the pixels, which lie just past the
    // headers and the colour table.
    b.i32(total).i32(0).i32(14 + s.infoSize + s.tableBytes);
    b.i32(s.infoSize);
    // A 12-byte core header stores its four fields as 16-bit values. Any other size writes the
    // 40-byte field set.
    if (s.infoSize == 12) {
        b.u16(s.width).u16(s.height).u16(s.planes).u16(s.bitCount);
    } else {
        b.i32(s.width).i32(s.height).u16(s.planes).u16(s.bitCount).i32(s.compression).i32(s.sizeImage);
        b.i32(2835).i32(2835).i32(s.colorsUsed).i32(0);
        // Zero-fills any header size beyond 40. qMax keeps a size below 40 from asking for a
        // negative length.
        b.raw(QByteArray(qMax(0, s.infoSize - 40), '\0'));
    }
    b.raw(QByteArray(s.tableBytes, '\x11'));
    b.raw(QByteArray(s.pixelBytes, '\x22'));
    return b.data;
}

// Offsets of the cell records of a version 3 stream, line by line (cells
// without pictures).
inline QList<int> cellOffsets(const QByteArray &b)
{
    QList<int> out;
    // In buildStream's layout the line count follows the 2-byte magic, 11 int32, one byte and 2
    // int32: 2 + 44 + 1 + 8 = 55. The per-line cell counts start right after it, at 59.
    const int lines = int32At(b, 55);
    QList<int> counts;
    for (int i = 0; i < lines; ++i)
        counts << int32At(b, 59 + 4 * i);
    int at = 59 + 4 * lines;
    for (int l = 0; l < lines; ++l) {
        at += 32;
        for (int d = 0; d < counts[l]; ++d) {
            out << at;
            // Skips the 100-byte fixed part of the cell record to reach the text length.
            int p = at + 100;
            p += 4 + int32At(b, p);        // text
            p += 4 + int32At(b, p);        // display format
            // Assumes the picture flag is 0 and no picture bytes follow, so a stream whose cells
            // carry pictures gives wrong offsets from here on.
            p += 1 + 60;                   // no picture, font
            p += 8;                        // owner
            p += 4 + 8 * int32At(b, p);    // absorbed
            at = p;
        }
    }
    return out;
}

} // namespace template_test
