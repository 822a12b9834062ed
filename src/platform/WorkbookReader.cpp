#include "platform/WorkbookReader.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "platform/WorkbookReaderParts.h"

namespace WorkbookReader {

namespace {

// What QString::number(value, 'g', 15) gives, made from the shortest digits
// that read back as the value, when there are at most 15 of them: then
// rounding the value to 15 digits gives those digits (15 decimal digits are
// coarser than the spacing of normal doubles), and Qt's general format lays
// them out as below. Empty when the shortest form is longer or the value is
// subnormal; QString::number's own exact path is slow.
QString shortGeneral(double value)
{
    if (std::fabs(value) < std::numeric_limits<double>::min())
        return QString();
    char sci[32];
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (ec != std::errc())
        return QString();
    // [-]d[.ddd]e(+|-)XX
    const char *p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[15];
    int count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        if (count == 15)
            return QString();
        digits[count++] = *p;
    }
    int exponent = 0;
    if (end - p < 3 || std::from_chars(p + 2, end, exponent).ec != std::errc())
        return QString();
    if (p[1] == '-')
        exponent = -exponent;
    if (exponent < -4 || exponent >= 15)
        return QString::fromLatin1(sci, end - sci); // to_chars writes the exponent as Qt does
    char out[40];
    int n = 0;
    if (negative)
        out[n++] = '-';
    if (exponent < 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int i = -1; i > exponent; --i)
            out[n++] = '0';
        for (int i = 0; i < count; ++i)
            out[n++] = digits[i];
    } else {
        for (int i = 0; i <= exponent; ++i)
            out[n++] = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            out[n++] = '.';
            for (int i = exponent + 1; i < count; ++i)
                out[n++] = digits[i];
        }
    }
    return QString::fromLatin1(out, n);
}

} // namespace

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Every whole number below 2^53 is a double of its own: its digits, so
    // that 16-digit numbers stay apart. Any other number as a spreadsheet
    // shows it, to 15 significant digits: the digits beyond are those of the
    // binary fraction (0.1 + 0.2 is 0.30000000000000004), not of the number
    // the user sees.
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(qint64(value));
    const QString fast = shortGeneral(value);
    return fast.isEmpty() ? QString::number(value, 'g', 15) : fast;
}

NumberFormatKind builtinFormatKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57
        || id == 58)
        return NumberFormatKind::Date;
    if (id == 22)
        return NumberFormatKind::DateTime;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || id == 45 || id == 47 || id == 55 || id == 56)
        return NumberFormatKind::TimeOfDay;
    if (id == 46) // [h]:mm:ss
        return NumberFormatKind::ElapsedHour;
    return NumberFormatKind::Plain;
}

QString serialText(double serial, bool date1904, NumberFormatKind kind)
{
    if (kind == NumberFormatKind::Plain || !std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return QString();
    const bool oneLetter = kind == NumberFormatKind::ElapsedHour || kind == NumberFormatKind::ElapsedMinute
                           || kind == NumberFormatKind::ElapsedSecond;
    if (oneLetter || kind == NumberFormatKind::Elapsed || kind == NumberFormatKind::ElapsedMinutes
        || kind == NumberFormatKind::ElapsedSeconds) {
        // An elapsed time is rounded to the second it shows, as a
        // spreadsheet shows it (36:00:00 for 35:59:59.9), and counted in
        // the unit of its bracket, whose letters give the first number's
        // least width.
        const qint64 total = std::llround(serial * 86400.0);
        const auto digits = [](qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
        const int first = oneLetter ? 1 : 2;
        if (kind == NumberFormatKind::ElapsedSeconds || kind == NumberFormatKind::ElapsedSecond)
            return digits(total, first);
        if (kind == NumberFormatKind::ElapsedMinutes || kind == NumberFormatKind::ElapsedMinute)
            return digits(total / 60, first) + u':' + digits(total % 60, 2);
        return digits(total / 3600, first) + u':' + digits(total / 60 % 60, 2) + u':' + digits(total % 60, 2);
    }
    double whole = std::floor(serial);
    qint64 seconds;
    if (kind == NumberFormatKind::Date || kind == NumberFormatKind::TimeOfDay) {
        // The serial taken to the millisecond (so that 23:59:59.9996 is the
        // next day, as a sum of days that should be whole is), then cut to
        // what the format shows, never rounded up: a format of a date only
        // shows the day, a time format the seconds begun (0.999999 is
        // 23:59:59).
        const qint64 ms = std::llround(serial * 86400000.0);
        whole = double(ms / 86400000);
        seconds = kind == NumberFormatKind::Date ? 0 : ms % 86400000 / 1000;
    } else {
        seconds = std::llround((serial - whole) * 86400.0);
        if (seconds >= 86400) {
            whole += 1;
            seconds -= 86400;
        }
    }
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (kind != NumberFormatKind::Date && kind != NumberFormatKind::DateTime)
        return time;
    QDate date;
    const qint64 days = qint64(whole);
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts a 29 February 1900 that never was (serial 60).
        if (days == 0)
            return QString();
        if (days == 60)
            return seconds ? QStringLiteral("1900-02-29 ") + time : QStringLiteral("1900-02-29");
        date = QDate(1899, 12, days < 60 ? 31 : 30).addDays(days);
    }
    if (!date.isValid() || date.year() > 9999)
        return QString();
    const QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    return seconds ? text + u' ' + time : text;
}

NumberFormatKind numberFormatKind(const QString &code)
{
    bool date = false, time = false, month = false;
    std::optional<NumberFormatKind> elapsed;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown or repeated as it stands
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time; anything else is a colour, a
            // condition or a locale.
            if (!elapsed && !inner.isEmpty()) {
                const bool one = inner.size() == 1;
                if (inner.count(u'h') == inner.size())
                    elapsed = one ? NumberFormatKind::ElapsedHour : NumberFormatKind::Elapsed;
                else if (inner.count(u'm') == inner.size())
                    elapsed = one ? NumberFormatKind::ElapsedMinute : NumberFormatKind::ElapsedMinutes;
                else if (inner.count(u's') == inner.size())
                    elapsed = one ? NumberFormatKind::ElapsedSecond : NumberFormatKind::ElapsedSeconds;
            }
            i = end;
        } else if (c == u';') {
            break; // the first section decides
        } else {
            switch (c.toLower().unicode()) {
            case u'y':
            case u'd':
                date = true;
                break;
            case u'h':
            case u's':
                time = true;
                break;
            case u'm':
                month = true;
                break;
            default:
                break;
            }
        }
    }
    if (date)
        return time ? NumberFormatKind::DateTime : NumberFormatKind::Date;
    if (elapsed)
        return *elapsed;
    if (time)
        return NumberFormatKind::TimeOfDay; // an "m" beside h or s is minutes
    return month ? NumberFormatKind::Date : NumberFormatKind::Plain;
}

namespace {

using detail::Failure;
using detail::fail;

template <typename Fn>
Result guarded(Fn &&fn)
{
    Result result;
    try {
        result.table = fn();
    } catch (const Failure &f) {
        result.error = f.kind;
        result.limit = f.limit;
        result.detail = f.detail;
    } catch (const std::bad_alloc &) {
        result.error = ErrorKind::TooLarge;
        result.limit = Limit::HeldBytes;
        result.detail = QStringLiteral("out of memory");
    }
    return result;
}

} // namespace

Format detectFormat(const QByteArray &head)
{
    static const char cfbf[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head.startsWith(QByteArray::fromRawData(cfbf, 8)))
        return Format::Xls;
    // A bare BIFF stream: a BOF record (type 0x0809) of 8 (BIFF5 and this
    // program's export) to 16 (BIFF8) bytes.
    if (head.size() >= 4 && head[0] == '\x09' && head[1] == '\x08' && head[3] == 0 && head[2] >= 8 && head[2] <= 16)
        return Format::Xls;
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Format::Xlsx;
    return Format::Unknown;
}

Result readXlsx(const QByteArray &bytes, const Limits &limits)
{
    return guarded([&] {
        if (bytes.size() > limits.maxFileBytes)
            detail::failBeyond(Limit::FileBytes, QStringLiteral("the file is larger than %1 bytes").arg(limits.maxFileBytes));
        return detail::readXlsxPackage(bytes, limits);
    });
}

Result readXls(const QByteArray &bytes, const Limits &limits)
{
    return guarded([&] { return detail::readXlsBytes(bytes, limits); });
}

Result readFile(const QString &path, const Limits &limits)
{
    QFile file(path);
    Result result;
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        result.error = ErrorKind::CannotRead;
        result.detail = QStringLiteral("%1 cannot be opened").arg(path);
        return result;
    }
    if (file.size() > limits.maxFileBytes) {
        result.error = ErrorKind::TooLarge;
        result.limit = Limit::FileBytes;
        result.detail = QStringLiteral("the file is larger than %1 bytes").arg(limits.maxFileBytes);
        return result;
    }
    const Format format = detectFormat(file.peek(8));
    if (format == Format::Unknown) {
        result.error = ErrorKind::NotAWorkbook;
        result.detail = QStringLiteral("%1 is not an Excel workbook").arg(path);
        return result;
    }
    const QByteArray bytes = file.read(limits.maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = ErrorKind::CannotRead;
        result.detail = QStringLiteral("%1 cannot be read").arg(path);
        return result;
    }
    return format == Format::Xls ? readXls(bytes, limits) : readXlsx(bytes, limits);
}

} // namespace WorkbookReader
