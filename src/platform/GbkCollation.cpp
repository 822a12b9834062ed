#include "platform/GbkCollation.h"

#include <QByteArray>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>

namespace {

// Sort key of each BMP character: its GBK bytes as (lead << 8 | trail), or
// (byte << 8) for one byte, which orders like the bytes themselves because a
// GBK lead byte is never an ASCII byte. Characters without a GBK form get
// 0x10000 + code point. Filled lazily, 256 characters at a time.
class GbkKeys
{
public:
    quint32 key(char32_t cp)
    {
        if (cp < 0x80)
            return quint32(cp) << 8;
        if (cp > 0xFFFF)
            return 0x10000u + quint32(cp);
        const size_t block = cp >> 8;
        std::call_once(m_once[block], [&] { fill(block); });
        return m_keys[cp];
    }

private:
    void fill(size_t block)
    {
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        for (char32_t cp = char32_t(block << 8); cp < char32_t((block + 1) << 8); ++cp) {
            quint32 k = 0x10000u + quint32(cp);
            if (cp >= 0x80 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                const QChar ch{char16_t(cp)};
                encoder.resetState();
                const QByteArray bytes = encoder.encode(QStringView(&ch, 1));
                // A '?' stands in for a character the encoder could not map.
                if (!encoder.hasError() && bytes != "?") {
                    if (bytes.size() == 1)
                        k = quint32(uchar(bytes[0])) << 8;
                    else if (bytes.size() == 2)
                        k = (quint32(uchar(bytes[0])) << 8) | uchar(bytes[1]);
                }
            }
            m_keys[cp] = k;
        }
    }

    std::array<std::once_flag, 256> m_once;
    std::array<quint32, 0x10000> m_keys{};
};

GbkKeys &gbkKeys()
{
    static GbkKeys keys;
    return keys;
}

// Next code point of UTF-8 text; malformed bytes are taken one at a time.
char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : (c & 0x1F);
    if (extra == 0 || end - p < extra)
        return 0xFFFD;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return cp;
}

// Two texts from where their bytes part (pa, pb) on: back to the first byte
// of the character they part in (a byte that is no continuation byte, or
// the end, always starts one), then character by character.
int compareParted(const unsigned char *a, const unsigned char *pa, const unsigned char *pb, const unsigned char *ea,
                  const unsigned char *eb)
{
    auto inCharacter = [](const unsigned char *p, const unsigned char *end) { return p < end && (*p & 0xC0) == 0x80; };
    while (pa > a && (inCharacter(pa, ea) || inCharacter(pb, eb))) {
        --pa;
        --pb;
    }
    GbkKeys &keys = gbkKeys();
    while (pa < ea && pb < eb) {
        if (*pa < 0x80 && *pb < 0x80) { // ASCII on both sides: bytes compare as they are
            if (*pa != *pb)
                return *pa < *pb ? -1 : 1;
            ++pa;
            ++pb;
            continue;
        }
        const quint32 ka = keys.key(nextCodePoint(pa, ea));
        const quint32 kb = keys.key(nextCodePoint(pb, eb));
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    return 0;
}

} // namespace

namespace GbkCollation {

int compare(const char *a, int aLength, const char *b, int bLength)
{
    auto *pa = reinterpret_cast<const unsigned char *>(a);
    auto *pb = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *ea = pa + aLength;
    const unsigned char *eb = pb + bLength;
    // Equal bytes decode to equal characters: the common start is passed
    // over, eight bytes at a time where both texts have them (the texts a
    // sort compares share long starts), to the first byte that differs.
    const unsigned char *stop = pa + std::min(aLength, bLength);
    while (stop - pa >= 8) {
        quint64 wa, wb;
        std::memcpy(&wa, pa, 8);
        std::memcpy(&wb, pb, 8);
        if (wa != wb) {
            if constexpr (std::endian::native == std::endian::little) {
                const int same = std::countr_zero(wa ^ wb) / 8;
                pa += same;
                pb += same;
            }
            break;
        }
        pa += 8;
        pb += 8;
    }
    while (pa < stop && *pa == *pb) {
        ++pa;
        ++pb;
    }
    // Where each text goes on with an ASCII byte or ends, that decides (an
    // ASCII byte is a character of its own, and orders as it is); else from
    // the first byte of the character where the texts part.
    const bool aAscii = pa == ea || *pa < 0x80;
    const bool bAscii = pb == eb || *pb < 0x80;
    if (aAscii && bAscii) {
        if (pa < ea && pb < eb)
            return *pa < *pb ? -1 : 1;
        return pa < ea ? 1 : pb < eb ? -1 : 0;
    }
    return compareParted(reinterpret_cast<const unsigned char *>(a), pa, pb, ea, eb);
}

int sqliteCompare(void *, int aLength, const void *a, int bLength, const void *b)
{
    return compare(static_cast<const char *>(a), aLength, static_cast<const char *>(b), bLength);
}

} // namespace GbkCollation
