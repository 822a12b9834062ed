/*
 * Reads and writes the fields of the stored record in place and converts between it and Qt fonts.
 * The integers are little-endian int32s handled byte by byte and the face name is GBK. pixelSize
 * turns the record's height into the size that toQFont gives Qt, and the face is backed by a CJK
 * family found once per process.
 */
#include "reports/ReportLogFont.h"

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "platform/ChineseFonts.h"
#include "platform/GbkText.h"

// The installed CJK family, looked up once (the font database is slow to ask).
static const QString &cjkFamily()
{
    static const QString family = ChineseFonts::cjkFamily();
    return family;
}

ReportLogFont ReportLogFont::defaultFont(int dpiY)
{
    // Every new cell asks for it: keep the last one made.
    static int cachedDpi = 0;
    static ReportLogFont cached;
    // Only one dpi is cached: asking with another replaces it.
    if (dpiY == cachedDpi)
        return cached;
    ReportLogFont f;
    // 120/720 is 12/72, twelve points in pixels, rounded: 144 dpi gives 24.
    const int height = int(120.0 * dpiY / 720.0 + 0.5);
    f.setHeight(-height);
    f.setCharSet(DefaultCharSet);
    f.setFaceName(QString::fromUtf8("宋体"));
    cachedDpi = dpiY;
    cached = f;
    return f;
}

ReportLogFont ReportLogFont::fromBytes(const char *data)
{
    ReportLogFont f;
    // Copies exactly Size bytes, so data must hold at least 60.
    std::memcpy(f.m_bytes.data(), data, Size);
    return f;
}

ReportLogFont ReportLogFont::fromQFont(const QFont &font)
{
    ReportLogFont f;
    int px = font.pixelSize();
    if (px <= 0)
        px = int(font.pointSizeF() * 96.0 / 72.0 + 0.5);
    f.setHeight(-px);
    f.setWeight(font.weight() == QFont::Normal ? 400 : int(font.weight()));
    f.setItalic(font.italic());
    f.setUnderline(font.underline());
    f.setStrikeOut(font.strikeOut());
    f.setCharSet(DefaultCharSet);
    f.setFaceName(font.family());
    return f;
}

int ReportLogFont::int32At(int offset) const
{
    // The first byte is least significant: bytes F0 FF FF FF read as -16.
    const quint32 v = quint32(m_bytes[offset]) | (quint32(m_bytes[offset + 1]) << 8)
                      | (quint32(m_bytes[offset + 2]) << 16) | (quint32(m_bytes[offset + 3]) << 24);
    return qint32(v);
}

void ReportLogFont::setInt32At(int offset, int v)
{
    const quint32 u = quint32(v);
    for (int i = 0; i < 4; ++i)
        m_bytes[offset + i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
}

QString ReportLogFont::faceName() const
{
    const int start = 28;
    int len = 0;
    // A name filling all 32 bytes with no terminator ends at the record's end.
    while (len < FaceNameSize && m_bytes[start + len] != 0)
        ++len;
    return Gbk::decode(data() + start, len);
}

void ReportLogFont::setFaceName(const QString &name)
{
    // Room is left for the terminator, and every byte from 28 on is zeroed so no tail of the old
    // name remains.
    const QByteArray bytes = Gbk::truncateBytes(Gbk::encode(name), FaceNameSize - 1);
    std::fill(m_bytes.begin() + 28, m_bytes.end(), 0);
    std::memcpy(m_bytes.data() + 28, bytes.constData(), size_t(bytes.size()));
}

int ReportLogFont::pixelSize() const
{
    const qint64 h = height();
    qint64 px;
    if (h < 0) {
        px = -h;
    } else if (h > 0) {
        // A positive height is the cell height (ascent + descent): take the
        // character height that gives a cell that tall in this face.
        QFont probe;
        const QString face = faceName();
        const QString &cjk = cjkFamily();
        probe.setFamilies(cjk.isEmpty() ? QStringList{face} : QStringList{face, cjk});
        probe.setPixelSize(int(qMin<qint64>(h, 4096)));
        const qreal cell = QFontMetricsF(probe).height();
        // The probe size is scaled by wanted over measured cell height: a 20 px probe 25 px tall
        // gives 20 × 20 / 25, 16.
        px = cell > 0 ? qint64(double(qMin<qint64>(h, 4096)) * probe.pixelSize() / cell + 0.5) : h;
    } else {
        px = 16;
    }
    return int(std::clamp<qint64>(px, 1, 4096));
}

QFont ReportLogFont::toQFont() const
{
    QFont font;
    const QString face = faceName();
    const QString &cjk = cjkFamily();
    QStringList families;
    if (!face.isEmpty())
        families << face;
    if (!cjk.isEmpty() && !families.contains(cjk))
        families << cjk;
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setPixelSize(pixelSize());
    const int w = weight();
    font.setWeight(w <= 0 ? QFont::Normal : QFont::Weight(qBound(1, w, 1000)));
    font.setItalic(italic());
    font.setUnderline(underline());
    font.setStrikeOut(strikeOut());
    return font;
}
