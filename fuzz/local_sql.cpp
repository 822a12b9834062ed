// The local SQL translation and the GBK collation on arbitrary input. Besides
// memory errors, it checks that a statement without anything to translate comes
// back unchanged, and that the collation is a consistent ordering.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/DataEngine.h"
#include "platform/LocalSql.h"

static int sign(int v) { return (v > 0) - (v < 0); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const QString sql = QString::fromUtf8(text, qsizetype(size));
    const QString out = translateLocalSql(sql);
    const bool nothingToDo = !sql.contains(QLatin1String("SUBSTRING"), Qt::CaseInsensitive)
                             && !sql.contains(QLatin1String("EXTRACT"), Qt::CaseInsensitive)
                             && !sql.contains(QLatin1String("ORDER"), Qt::CaseInsensitive)
                             && !sql.contains(QLatin1String("DB"), Qt::CaseInsensitive) && !sql.contains(u'/');
    if (nothingToDo && out != sql)
        abort();

    // Two texts split at the first zero byte.
    const void *zero = std::memchr(data, 0, size);
    const size_t a = zero ? size_t(static_cast<const uint8_t *>(zero) - data) : size / 2;
    const char *b = text + (zero ? a + 1 : a);
    const int bLength = int(size - size_t(b - text));
    const int ab = GbkCollation::compare(text, int(a), b, bLength);
    const int ba = GbkCollation::compare(b, bLength, text, int(a));
    if (sign(ab) != -sign(ba) || GbkCollation::compare(text, int(a), text, int(a)) != 0)
        abort();
    return 0;
}
