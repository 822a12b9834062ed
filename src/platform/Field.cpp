/*
 * Converts one field's values between the forms callers use (text, numbers, booleans, dates,
 * bytes) and the form the record stores: null, a qlonglong for integer and Boolean fields, a
 * double for float fields, text 'yyyy-MM-dd', 'yyyy-MM-dd hh:mm:ss' or 'hh:mm:ss' for date and
 * time fields, text for strings and bytes for blobs. Every setter passes its value through
 * storageOf or storageOfText and then write, which hands the stored form to the owning DataSet.
 * Every getter reads Value() back from that data set and converts it; AsString reads the stored
 * cell directly where no conversion is needed. The fieldformat helpers render numbers and dates by
 * display patterns and read date texts. Unreadable input raises ConversionError, and writing with
 * no data set raises DataSetError.
 */
#include "platform/Field.h"
#include "platform/DataSet.h"
#include "platform/RowStore.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringView>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Dates as numbers count days from 1899-12-30 (day zero of the date-time
// numbers the stored values and templates use).
const QDate DayZero(1899, 12, 30);

// Whole days come from the floor and the fraction becomes rounded milliseconds, so 45000.5 gives
// DayZero plus 45000 days at 12:00, and -0.25 gives floor -1 with fraction 0.75, that is
// 1899-12-29 18:00.
QDateTime fromSerial(double serial)
{
    const double days = std::floor(serial);
    const qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    return QDateTime(DayZero.addDays(qint64(days)), QTime(0, 0)).addMSecs(ms);
}

// The inverse of fromSerial: 1900-01-01 06:00 is 2 days after DayZero plus 0.25, giving 2.25.
double toSerial(const QDateTime &dt)
{
    const double days = double(DayZero.daysTo(dt.date()));
    return days + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

QString dateText(const QDate &d)
{
    // Written out by hand for the years of four digits: the formatter is slow
    // when a whole worksheet of dates goes through it.
    // One calendar conversion for the three parts.
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    // Invalid dates and years outside 1 to 9999 take the slow formatter, because the text built
    // below always has exactly four year digits.
    if (!d.isValid() || y < 1 || y > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    // Each part becomes zero-padded digits, so year 2024, month 3, day 7 give "2024-03-07".
    const char16_t text[10] = {char16_t(u'0' + y / 1000),     char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),       u'-',                          char16_t(u'0' + m / 10),
                               char16_t(u'0' + m % 10),       u'-',                          char16_t(u'0' + day / 10),
                               char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

// Seconds are the smallest unit kept; milliseconds are dropped.
QString dateTimeText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The whole trimmed text must be an integer, so "1.0" and "12abc" fail; out is overwritten even on
// failure.
bool parseInteger(const QString &text, qint64 &out)
{
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    return ok;
}

bool parseFloat(const QString &text, double &out)
{
    const QString t = text.trimmed();
    // Plain decimal digits with a sign, a point or an exponent, as most
    // numbers are typed and imported, are read directly (correctly rounded,
    // as the locale reads them); anything else, or anything this reading
    // refuses, goes to the C locale.
    char plain[64];
    const qsizetype n = t.size();
    // Only texts of 1 to 63 characters fit the byte buffer; a longer text goes straight to the
    // locale reader.
    bool simple = n > 0 && n < qsizetype(sizeof plain);
    for (qsizetype i = 0; simple && i < n; ++i) {
        const char16_t c = t[i].unicode();
        // Any other character (a '+', a space, a letter of "inf") ends the fast path; the cast to
        // char is used only while every character read so far is plain ASCII.
        simple = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E';
        plain[i] = char(c);
    }
    if (simple) {
        const auto [end, ec] = std::from_chars(plain, plain + n, out);
        // A partial read, a read error or a non-finite result falls through to the locale reader
        // rather than being accepted.
        if (ec == std::errc() && end == plain + n && std::isfinite(out))
            return true;
    }
    bool ok = false;
    out = QLocale::c().toDouble(t, &ok);
    return ok;
}

// 1 true, 0 false, -1 not a Boolean text.
int parseBoolean(const QString &text)
{
    // Lowercased first, so "TRUE", "Yes" and "Y" all match.
    const QString t = text.trimmed().toLower();
    if (t == QStringLiteral("是") || t == "true" || t == "t" || t == "yes" || t == "y" || t == "1")
        return 1;
    // An empty or blank text reads as false, not as an error.
    if (t == QStringLiteral("否") || t == "false" || t == "f" || t == "no" || t == "n" || t == "0" || t.isEmpty())
        return 0;
    return -1;
}

} // namespace

// ---- formatting helpers -------------------------------------------------------

namespace fieldformat {

// NaN and the infinities get fixed names; whole numbers under 1e15 print as integers (-0.0 gives
// "0"). Other values get 15 significant digits, and any exponent is rewritten with an upper-case
// E, no plus sign and no leading zeros: 1.5e-07 becomes "1.5E-7" and 1e20 becomes "1E20".
QString floatToString(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)); // the common case, and much quicker
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf('e');
    if (e < 0)
        return s;
    QString mantissa = s.left(e);
    QString exp = s.mid(e + 1);
    bool negative = exp.startsWith('-');
    if (exp.startsWith('-') || exp.startsWith('+'))
        exp.remove(0, 1);
    while (exp.size() > 1 && exp.startsWith('0'))
        exp.remove(0, 1);
    return mantissa + 'E' + (negative ? QStringLiteral("-") : QString()) + exp;
}

namespace {

// Splits a pattern at semicolons that are outside single or double quotes, keeping the quote marks
// in each section: "0.00;(0.00);'zero'" gives three sections, and a trailing ';' gives an empty
// last one.
QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
            cur += c;
        } else if (c == ';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// The digits of |value| with exactly `decimals` decimals, rounded half away
// from zero on its 15 significant digits (so 2.675 gives 2.68, as a user
// reading the number expects).
QString fixedDigits(double value, int decimals)
{
    // The sign is dropped here; formatSection decides whether a minus is shown.
    value = std::fabs(value);
    if (value == 0 || !std::isfinite(value))
        return decimals > 0 ? QStringLiteral("0.") + QString(decimals, '0') : QStringLiteral("0");
    // Printing to 15 significant digits first removes the binary error beyond them: 2.675 is
    // stored just below 2.675 but prints as 2.67500000000000e+00, so the half-up rule below sees
    // the 5.
    const QString e = QString::number(value, 'e', 14); // d.dddddddddddddde+XX
    const qsizetype ePos = e.indexOf('e');
    QString digits = e.left(ePos);
    digits.remove('.');
    const int exponent = e.mid(ePos + 1).toInt();
    // For 0.0123 the digits are "123000000000000" with exponent -2, so point is -1: the integer
    // part is "0" and the fraction gets one leading zero, "0123...".
    const int point = exponent + 1; // digits before the decimal point
    QString intPart, frac;
    if (point <= 0) {
        intPart = QStringLiteral("0");
        frac = QString(-point, '0') + digits;
    } else if (point >= digits.size()) {
        // Values of more than 15 integer digits are padded with zeros; 1.5e20 gives "15" followed
        // by 19 zeros.
        intPart = digits + QString(point - digits.size(), '0');
    } else {
        intPart = digits.left(point);
        frac = digits.mid(point);
    }
    // Rounding looks only at the first digit past the wanted decimals and is half up on the
    // magnitude, so negative values round away from zero.
    bool roundUp = frac.size() > decimals && frac[decimals] >= '5';
    frac = frac.left(decimals).leftJustified(decimals, '0');
    // The carry runs from the last kept digit leftwards: 9.996 to 2 decimals gives "999", which
    // turns to "000" with the carry left over, so a '1' is prepended and the result is "10.00".
    if (roundUp) {
        QString all = intPart + frac;
        qsizetype i = all.size() - 1;
        for (; i >= 0; --i) {
            if (all[i] == '9') {
                all[i] = '0';
            } else {
                all[i] = QChar(all[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            all.prepend('1');
        intPart = all.left(all.size() - decimals);
        frac = all.right(decimals);
    }
    return decimals > 0 ? intPart + '.' + frac : intPart;
}

// Renders one section of a display pattern for one value. Quoted text is copied literally, without
// its quote marks.
QString formatSection(const QString &section, double value, bool withSign)
{
    // Literal text before the first placeholder is a prefix, literal text after
    // one a suffix; '0' and '#' before the point give the minimum integer
    // digits, after it the minimum and maximum decimals; ',' groups thousands.
    QString prefix, suffix;
    // decZeros records the position of the last '0' after the point, so "0.0#" means at least 1
    // and at most 2 decimals (decZeros 1, decAll 2).
    int intZeros = 0, decZeros = 0, decAll = 0;
    bool thousands = false, point = false, seenDigit = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (seenDigit ? suffix : prefix) += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c == '0' || c == '#') {
            seenDigit = true;
            if (point) {
                ++decAll;
                if (c == '0')
                    decZeros = decAll;
            } else if (c == '0') {
                ++intZeros;
            }
        } else if (c == '.' && !point) {
            point = true;
            // The point counts as a placeholder, so literal text after it goes to the suffix.
            seenDigit = true;
        } else if (c == ',') {
            thousands = true;
        } else {
            (seenDigit ? suffix : prefix) += c;
        }
    }
    // A section without placeholders is shown as its literal text alone, whatever the value:
    // "'zero'" shows zero.
    if (!seenDigit)
        return prefix + suffix;

    // The value is first rounded to the largest number of decimals the section allows.
    QString digits = fixedDigits(value, decAll);
    QString intPart = digits, frac;
    const qsizetype dot = digits.indexOf('.');
    if (dot >= 0) {
        intPart = digits.left(dot);
        frac = digits.mid(dot + 1);
    }
    // Trailing zeros are dropped down to the minimum, so "0.0#" shows 1.5 as "1.5" and 1.25 as
    // "1.25".
    while (frac.size() > decZeros && frac.endsWith('0'))
        frac.chop(1);
    // With no '0' before the point a zero integer part disappears: "#.##" shows 0.5 as ".5".
    if (intPart == "0" && intZeros == 0)
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend('0');
    if (thousands) {
        // Commas are inserted from the right every three digits: "1234567" becomes "1234,567" and
        // then "1,234,567".
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, ',');
    }
    QString body = intPart;
    if (!frac.isEmpty())
        body += '.' + frac;
    // The minus appears only when a non-zero digit is shown, so -0.004 under "0.00" gives "0.00",
    // not "-0.00".
    const bool allZero = !body.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (withSign && value < 0 && !allZero)
        body.prepend('-');
    return prefix + body + suffix;
}

} // namespace

// The third section is used only for an exact zero and the second only for negatives, each only
// when present and non-empty; they get no minus sign. "#,##0.00;(#,##0.00)" shows -1234.5 as
// "(1,234.50)".
QString formatFloat(const QString &pattern, double value)
{
    if (pattern.isEmpty())
        return floatToString(value);
    const QStringList sections = splitSections(pattern);
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(sections[2], value, false);
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(sections[1], value, false);
    return formatSection(sections[0], value, true);
}

// Pattern letters are read without regard to case, in runs of the same letter; text inside quotes
// is copied literally, and an unclosed quote runs to the end of the pattern.
QString formatDateTime(const QString &pattern, const QDateTime &value)
{
    QString out;
    const QDate d = value.date();
    const QTime t = value.time();
    bool afterHour = false;
    const QString p = pattern;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < p.size() && p[i + n].toLower() == c)
            ++n;
        return n;
    };
    while (i < p.size()) {
        const QChar c = p[i];
        const QChar lc = c.toLower();
        if (c == '\'' || c == '"') {
            const qsizetype end = p.indexOf(c, i + 1);
            out += p.mid(i + 1, (end < 0 ? p.size() : end) - i - 1);
            i = end < 0 ? p.size() : end + 1;
            continue;
        }
        qsizetype n = run(lc);
        if (lc == 'y') {
            // One or two 'y' give a two-digit year, three or more give four digits.
            out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, '0')
                          : QString::number(d.year()).rightJustified(4, '0');
        } else if (lc == 'm') {
            // An 'm' run is minutes only when an 'h' run has come before it with no 'm' run since;
            // otherwise it is the month, so "yyyy-mm-dd hh:mm" gives month and then minutes.
            if (afterHour) {
                out += n >= 2 ? QString::number(t.minute()).rightJustified(2, '0') : QString::number(t.minute());
                afterHour = false;
            } else {
                out += n >= 2 ? QString::number(d.month()).rightJustified(2, '0') : QString::number(d.month());
            }
        } else if (lc == 'd') {
            out += n >= 2 ? QString::number(d.day()).rightJustified(2, '0') : QString::number(d.day());
        } else if (lc == 'h') {
            // Hours are always 0 to 23; there is no morning or afternoon marker.
            out += n >= 2 ? QString::number(t.hour()).rightJustified(2, '0') : QString::number(t.hour());
            afterHour = true;
        } else if (lc == 'n') {
            out += n >= 2 ? QString::number(t.minute()).rightJustified(2, '0') : QString::number(t.minute());
        } else if (lc == 's') {
            out += n >= 2 ? QString::number(t.second()).rightJustified(2, '0') : QString::number(t.second());
        } else if (c == '/') {
            out += '-'; // the program's date separator
            n = 1;
        } else {
            // Any other character is copied one at a time, even when it repeats.
            out += c;
            n = 1;
        }
        i += n;
    }
    return out;
}

namespace {

// Reads a run of 1 to maxDigits digits at pos; -1 when there is none.
int readNumber(QStringView t, qsizetype &pos, int maxDigits)
{
    // Reads at most maxDigits digits, so reading a four-digit year from "20240" stops before the
    // last 0; pos is left unchanged when no digit is found.
    int v = 0, n = 0;
    while (pos < t.size() && n < maxDigits && t[pos] >= '0' && t[pos] <= '9') {
        v = v * 10 + (t[pos].unicode() - '0');
        ++pos;
        ++n;
    }
    return n ? v : -1;
}

} // namespace

// Accepts a four-digit year, month and day joined by one separator ('-', '/' or '.'), optionally
// followed by spaces or a 'T' and then h:m or h:m:s, as in "2024/3/7" or "2024-03-07T09:05:30". On
// failure date is untouched, but time may already have been set to midnight.
bool parseDateParts(QStringView text, QDate &date, QTime &time)
{
    // Hand-written rather than a regular expression: dates are read for every
    // record a grid or a report walks.
    QStringView t = text.trimmed();
    qsizetype pos = 0;
    const qsizetype yearStart = pos;
    const int y = readNumber(t, pos, 4);
    // The year must be exactly four digits and must be followed by a separator.
    if (y < 0 || pos - yearStart != 4 || pos >= t.size())
        return false;
    const QChar sep = t[pos];
    if (sep != '-' && sep != '/' && sep != '.')
        return false;
    ++pos;
    const int m = readNumber(t, pos, 2);
    // The second separator must match the first, so "2024-03/07" fails.
    if (m < 0 || pos >= t.size() || t[pos] != sep)
        return false;
    ++pos;
    const int d = readNumber(t, pos, 2);
    // The calendar check rejects days that do not exist, such as 2023-02-29.
    if (d < 0 || !QDate::isValid(y, m, d))
        return false;
    time = QTime(0, 0);
    if (pos < t.size()) {
        if (t[pos] != ' ' && t[pos] != 'T')
            return false;
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == 'T'))
            ++pos;
        const int h = readNumber(t, pos, 2);
        if (h < 0 || pos >= t.size() || t[pos] != ':')
            return false;
        ++pos;
        const int mi = readNumber(t, pos, 2);
        int sec = 0;
        if (mi < 0)
            return false;
        if (pos < t.size() && t[pos] == ':') {
            ++pos;
            sec = readNumber(t, pos, 2);
            if (sec < 0)
                return false;
        }
        // Nothing may follow the time, and the clock check rejects values such as 24:00 or 9:60.
        if (pos != t.size() || !QTime::isValid(h, mi, sec))
            return false;
        time = QTime(h, mi, sec);
    }
    date = QDate(y, m, d);
    return true;
}

QDateTime parseDateTime(const QString &text)
{
    QDate date;
    QTime time;
    // An unreadable text gives an invalid QDateTime rather than an error.
    return parseDateParts(text, date, time) ? QDateTime(date, time) : QDateTime();
}

// True only for exactly ten bytes in the form YYYY-MM-DD made of digits and forming a real date;
// it tests raw stored cells without building a QString.
bool isCanonicalDate(const char *t, std::size_t size)
{
    if (size != 10 || t[4] != '-' || t[7] != '-')
        return false;
    int v[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < lengths[k]; ++i) {
            const char c = t[starts[k] + i];
            if (c < '0' || c > '9')
                return false;
            v[k] = v[k] * 10 + (c - '0');
        }
    return QDate::isValid(v[0], v[1], v[2]);
}

// The same test for text already in a QString.
bool isCanonicalDate(QStringView t)
{
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return false;
    int v[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < lengths[k]; ++i) {
            const QChar c = t[starts[k] + i];
            if (c < '0' || c > '9')
                return false;
            v[k] = v[k] * 10 + (c.unicode() - '0');
        }
    return QDate::isValid(v[0], v[1], v[2]);
}

} // namespace fieldformat

using namespace fieldformat;

// ---- Field ----------------------------------------------------------------------

Field::Field(const QString &name, FieldType type, int size, FieldKind kind)
    : m_name(name), m_type(type), m_kind(kind), m_size(size)
{
}

Field::~Field() = default;

// Boolean counts as numeric here; date and time types do not.
bool Field::IsNumeric() const
{
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::Boolean:
    case FieldType::Float:
    case FieldType::Currency:
        return true;
    default:
        return false;
    }
}

bool Field::IsDateType() const
{
    return m_type == FieldType::Date || m_type == FieldType::Time || m_type == FieldType::DateTime;
}

bool Field::IsTextType() const { return m_type == FieldType::String || m_type == FieldType::Memo; }

// Finds the field's position by pointer in the owning data set's field list; -1 when the field has
// no data set or is not in that list.
int Field::Index() const
{
    if (!m_dataSet)
        return -1;
    const auto &f = m_dataSet->fieldList();
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f[i] == this)
            return int(i);
    return -1;
}

// Without a data set this does nothing; the data set performs the move.
void Field::setIndex(int index)
{
    if (m_dataSet)
        m_dataSet->moveField(this, index);
}

void Field::layoutChanged()
{
    if (m_dataSet)
        m_dataSet->fieldLayoutChanged();
}

// Setting the same label again sends no layout notice, so repeated sets cause no redraw; the other
// display setters below follow the same rule.
void Field::setDisplayLabel(const QString &label)
{
    if (label == m_displayLabel)
        return;
    m_displayLabel = label;
    layoutChanged();
}

// A negative stored width means no width has been set, so the type's default applies; a String
// field uses its declared size, or 20 when the size is zero or less.
int Field::DisplayWidth() const
{
    if (m_displayWidth >= 0)
        return m_displayWidth;
    switch (m_type) {
    case FieldType::String:
        return m_size > 0 ? m_size : 20;
    case FieldType::SmallInt:
        return 6;
    case FieldType::Integer:
        return 11;
    case FieldType::Word:
        return 5;
    case FieldType::LargeInt:
        return 15;
    case FieldType::Boolean:
        return 5;
    case FieldType::Date:
        return 10;
    case FieldType::Time:
        return 8;
    case FieldType::DateTime:
        return 19;
    default:
        return 10;
    }
}

void Field::setDisplayWidth(int width)
{
    if (width == m_displayWidth)
        return;
    m_displayWidth = width;
    layoutChanged();
}

void Field::setDisplayFormat(const QString &format)
{
    if (format == m_displayFormat)
        return;
    m_displayFormat = format;
    layoutChanged();
}

void Field::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    layoutChanged();
}

// An explicitly set alignment wins; otherwise numbers are right-aligned, except Boolean, which is
// left-aligned like text.
Qt::Alignment Field::Alignment() const
{
    if (m_alignmentSet)
        return m_alignment;
    return (IsNumeric() && m_type != FieldType::Boolean) ? Qt::AlignRight : Qt::AlignLeft;
}

DataSet *Field::LookupDataSet() const { return m_lookupDataSet; }

// Only stores the lookup settings; nothing here checks the data set or the field names.
void Field::setLookup(DataSet *lookupDataSet, const QString &keyFields, const QString &lookupKeyFields,
                      const QString &lookupResultField)
{
    m_lookupDataSet = lookupDataSet;
    m_keyFields = keyFields;
    m_lookupKeyFields = lookupKeyFields;
    m_lookupResultField = lookupResultField;
}

// ---- conversions ------------------------------------------------------------------

void Field::conversionError(const QString &text, const char *what) const
{
    // Always throws, so callers never continue past it; the message reads like "'abc' is not a
    // valid integer value".
    throw ConversionError(QStringLiteral("'%1' is not a valid %2").arg(text, QString::fromLatin1(what)));
}

// Gives the plain text of a stored value, with a null giving an empty text. Each type first tries
// its own stored forms and otherwise falls to the generic rendering at the end.
QString Field::textOf(const QVariant &stored) const
{
    if (!stored.isValid() || stored.isNull())
        return QString();
    const int t = stored.typeId();
    switch (m_type) {
    case FieldType::Boolean:
        // A Boolean stored as a number prints as "True" or "False"; stored text falls to the
        // generic rendering.
        if (t == QMetaType::LongLong || t == QMetaType::Double)
            return stored.toDouble() != 0 ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
        if (t == QMetaType::LongLong)
            return QString::number(stored.toLongLong());
        // A double in an integer field is rounded half away from zero, so 2.5 prints as "3".
        if (t == QMetaType::Double)
            return QString::number(qint64(std::llround(stored.toDouble())));
        break;
    case FieldType::Date:
    case FieldType::DateTime: {
        // Text already in canonical date form is returned without parsing.
        if (t == QMetaType::QString && isCanonicalDate(stored.toString()))
            return stored.toString(); // already "yyyy-MM-dd"
        QDateTime dt;
        if (t == QMetaType::LongLong || t == QMetaType::Double)
            dt = fromSerial(stored.toDouble());
        else
            dt = parseDateTime(stored.toString());
        // An unreadable date text is shown as stored, through the generic rendering.
        if (!dt.isValid())
            break;
        // A Date field drops any time, and a DateTime at midnight also prints as a date alone:
        // "2024-03-07 00:00:00" gives "2024-03-07".
        if (m_type == FieldType::Date || dt.time() == QTime(0, 0))
            return dateText(dt.date());
        return dateTimeText(dt);
    }
    default:
        break;
    }
    if (t == QMetaType::LongLong)
        return QString::number(stored.toLongLong());
    if (t == QMetaType::Double)
        return floatToString(stored.toDouble());
    if (t == QMetaType::QByteArray)
        return QString::fromUtf8(stored.toByteArray());
    return stored.toString();
}

// A display format applies only to non-Boolean numbers (stored or readable as numbers) and to Date
// and DateTime values; Time fields and anything unreadable fall back to textOf.
QString Field::displayTextOf(const QVariant &stored) const
{
    if (!stored.isValid() || stored.isNull())
        return QString();
    if (!m_displayFormat.isEmpty()) {
        const int t = stored.typeId();
        if (IsNumeric() && m_type != FieldType::Boolean) {
            double v;
            if (t == QMetaType::LongLong || t == QMetaType::Double)
                return formatFloat(m_displayFormat, stored.toDouble());
            if (parseFloat(stored.toString(), v))
                return formatFloat(m_displayFormat, v);
        } else if (m_type == FieldType::Date || m_type == FieldType::DateTime) {
            const QDateTime dt = (t == QMetaType::LongLong || t == QMetaType::Double)
                                     ? fromSerial(stored.toDouble())
                                     : parseDateTime(stored.toString());
            if (dt.isValid())
                return formatDateTime(m_displayFormat, dt);
        }
    }
    return textOf(stored);
}

QVariant Field::storageOfText(const QString &text) const
{
    switch (m_type) {
    case FieldType::String:
    case FieldType::Memo:
        // An empty text is stored as null: a field is either filled or null.
        return text.isEmpty() ? QVariant() : QVariant(text);
    case FieldType::Blob:
        return text.isEmpty() ? QVariant() : QVariant(text.toUtf8());
    default:
        break;
    }
    // Every other type ignores surrounding blanks, and a blank text is stored as null.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt: {
        qint64 v;
        if (!parseInteger(t, v))
            conversionError(text, "integer value");
        // Passing the parsed number through storageOf applies the type's range, so "70000" for a
        // SmallInt raises the range error.
        return storageOf(QVariant(qlonglong(v)));
    }
    case FieldType::Float:
    case FieldType::Currency: {
        double v;
        if (!parseFloat(t, v))
            conversionError(text, "floating point value");
        // Float and Currency values are stored with no range check.
        return QVariant(v);
    }
    case FieldType::Boolean: {
        const int b = parseBoolean(t);
        if (b < 0)
            conversionError(text, "boolean value");
        return QVariant(qlonglong(b));
    }
    // Read into a date and a time of day, not a QDateTime: a local
    // QDateTime asks the C library for the time zone each time it is made,
    // and an import stores a few dates a row.
    case FieldType::Date: {
        QDate date;
        QTime time;
        if (!parseDateParts(t, date, time))
            conversionError(text, "date");
        // A time part is accepted but dropped: "2024/3/7 10:00" is stored as "2024-03-07".
        return QVariant(dateText(date));
    }
    case FieldType::DateTime: {
        QDate date;
        QTime time;
        if (!parseDateParts(t, date, time))
            conversionError(text, "date and time");
        // A date without a time gets midnight: "2024-03-07" is stored as "2024-03-07 00:00:00".
        return QVariant(dateText(date) + u' ' + time.toString(QStringLiteral("hh:mm:ss")));
    }
    case FieldType::Time: {
        // Seconds are optional and digits need no padding: "9:5" is stored as "09:05:00".
        QTime tm = QTime::fromString(t, QStringLiteral("h:m:s"));
        if (!tm.isValid())
            tm = QTime::fromString(t, QStringLiteral("h:m"));
        if (!tm.isValid())
            conversionError(text, "time");
        return QVariant(tm.toString(QStringLiteral("hh:mm:ss")));
    }
    default:
        // Any type no case covers keeps the text untrimmed.
        return QVariant(text);
    }
}

// Converts a value of any Qt type to the stored form of this field; text always goes through
// storageOfText, so both paths apply the same rules.
QVariant Field::storageOf(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int t = value.typeId();
    if (t == QMetaType::QString)
        return storageOfText(value.toString());
    const bool isNumber = t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::UInt
                          || t == QMetaType::ULongLong || t == QMetaType::Double || t == QMetaType::Float
                          || t == QMetaType::Long || t == QMetaType::ULong || t == QMetaType::Short
                          || t == QMetaType::UShort;
    const bool isDate = t == QMetaType::QDate || t == QMetaType::QDateTime;
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt: {
        // A non-number, such as a QDate, is converted through its text, so it raises the integer
        // conversion error unless that text reads as an integer.
        if (!isNumber && t != QMetaType::Bool)
            return storageOfText(value.toString());
        const double d = value.toDouble();
        // Doubles and floats are rounded half away from zero (2.5 gives 3, -2.5 gives -3); the
        // other numeric types are taken as integers.
        const qint64 v = (t == QMetaType::Double || t == QMetaType::Float) ? qint64(std::llround(d))
                                                                            : value.toLongLong();
        // LargeInt keeps the full 64-bit range; for example 40000 in a SmallInt raises "... The
        // allowed range is -32768 to 32767".
        qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
        if (m_type == FieldType::SmallInt)
            lo = -32768, hi = 32767;
        else if (m_type == FieldType::Word)
            lo = 0, hi = 65535;
        else if (m_type == FieldType::Integer)
            lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
        if (v < lo || v > hi)
            throw ConversionError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                      .arg(v)
                                      .arg(m_name)
                                      .arg(lo)
                                      .arg(hi));
        return QVariant(qlonglong(v));
    }
    case FieldType::Float:
    case FieldType::Currency:
        if (isNumber || t == QMetaType::Bool)
            return QVariant(value.toDouble());
        // Dates become serial day numbers, so 1900-01-01 at midnight is stored as 2.0.
        if (isDate)
            return QVariant(toSerial(value.toDateTime()));
        return storageOfText(value.toString());
    case FieldType::Boolean:
        if (isNumber || t == QMetaType::Bool)
            return QVariant(qlonglong(value.toDouble() != 0 ? 1 : 0));
        return storageOfText(value.toString());
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Time: {
        QDateTime dt;
        // Numbers are read as serial days, and a time of day alone is placed on DayZero, so 0.5 in
        // a Time field is stored as "12:00:00".
        if (isNumber)
            dt = fromSerial(value.toDouble());
        else if (t == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else if (t == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (t == QMetaType::QTime)
            dt = QDateTime(DayZero, value.toTime());
        else
            return storageOfText(value.toString());
        // A date that converts to an invalid QDateTime is stored as null rather than raising an
        // error.
        if (!dt.isValid())
            return QVariant();
        if (m_type == FieldType::Date)
            return QVariant(dateText(dt.date()));
        if (m_type == FieldType::Time)
            return QVariant(dt.time().toString(QStringLiteral("hh:mm:ss")));
        return QVariant(dateTimeText(dt));
    }
    case FieldType::Blob:
        // Bytes are kept as they are; anything else is stored as its text in UTF-8.
        if (t == QMetaType::QByteArray)
            return value;
        return QVariant(value.toString().toUtf8());
    case FieldType::String:
    case FieldType::Memo:
        if (t == QMetaType::Bool)
            return QVariant(value.toBool() ? QStringLiteral("是") : QStringLiteral("否"));
        if (t == QMetaType::QDate)
            return QVariant(dateText(value.toDate()));
        if (t == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return QVariant(dt.time() == QTime(0, 0) ? dateText(dt.date()) : dateTimeText(dt));
        }
        if (t == QMetaType::Double || t == QMetaType::Float)
            return QVariant(floatToString(value.toDouble()));
        if (isNumber)
            return QVariant(QString::number(value.toLongLong()));
        if (t == QMetaType::QByteArray)
            return storageOfText(QString::fromUtf8(value.toByteArray()));
        return storageOfText(value.toString());
    }
    // Field types that no case above names store null.
    return QVariant();
}

// ---- reading and writing the current record ---------------------------------------

void Field::write(const QVariant &stored)
{
    // The value must already be in stored form; setValue and setAsString convert before calling
    // this.
    if (!m_dataSet)
        throw DataSetError(QStringLiteral("Field '%1' has no data set").arg(m_name));
    m_dataSet->setFieldValue(*this, stored);
}

// A field without a data set reads as null.
QVariant Field::Value() const { return m_dataSet ? m_dataSet->fieldValue(*this) : QVariant(); }

QVariant Field::OldValue() const { return m_dataSet ? m_dataSet->oldFieldValue(*this) : QVariant(); }

bool Field::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

// Conversion happens before the write, so a ConversionError leaves the record unchanged.
void Field::setValue(const QVariant &value) { write(storageOf(value)); }

QString Field::AsString() const
{
    // Straight from the stored record where the stored form needs no
    // conversion: this is what grids and reports read for every cell.
    rowstore::Cell c;
    // Only Data fields that the data set can serve from a stored cell take the fast path; other
    // kinds always go through Value().
    if (m_kind == FieldKind::Data && m_dataSet && m_dataSet->storedCell(*this, c)) {
        switch (c.tag) {
        case rowstore::Null:
            return QString();
        case rowstore::Text:
            // Text is returned directly for text and blob fields, and for date fields only when it
            // is a canonical date; other date text goes through textOf.
            if (IsTextType() || m_type == FieldType::Blob
                || ((m_type == FieldType::Date || m_type == FieldType::DateTime) && isCanonicalDate(c.data, c.size)))
                return c.text();
            break;
        case rowstore::Integer:
            // Integer cells of Boolean or date fields need textOf, to give "True"/"False" or to
            // turn a serial into a date.
            if (m_type != FieldType::Boolean && !IsDateType())
                return QString::number(c.integer());
            break;
        case rowstore::Real:
            // A real in an integer field is left to textOf so that it is rounded.
            if (m_type == FieldType::Float || m_type == FieldType::Currency || IsTextType())
                return floatToString(c.real());
            break;
        case rowstore::Blob:
            break;
        }
    }
    return textOf(Value());
}

void Field::setAsString(const QString &text) { write(storageOfText(text)); }

QString Field::DisplayText() const
{
    // Without a format the fast path of AsString is used.
    return m_displayFormat.isEmpty() ? AsString() : displayTextOf(Value());
}

qint64 Field::AsInteger() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0;
    const int t = v.typeId();
    if (t == QMetaType::LongLong)
        return v.toLongLong();
    if (t == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    // Date text is turned into a serial and the time is dropped, so any time on a day gives that
    // day's number.
    if (m_type == FieldType::Date || m_type == FieldType::DateTime)
        return qint64(std::floor(AsFloat()));
    if (m_type == FieldType::Boolean)
        return AsBoolean() ? 1 : 0;
    qint64 i;
    // Integer text is tried first, then decimal text rounded half away from zero ("12.6" gives
    // 13); other text raises a ConversionError.
    if (parseInteger(v.toString(), i))
        return i;
    double d;
    if (parseFloat(v.toString(), d))
        return qint64(std::llround(d));
    conversionError(v.toString(), "integer value");
}

void Field::setAsInteger(qint64 value) { setValue(QVariant(qlonglong(value))); }

double Field::AsFloat() const
{
    const QVariant v = Value();
    // A null field reads as 0.
    if (!v.isValid() || v.isNull())
        return 0;
    const int t = v.typeId();
    if (t == QMetaType::LongLong || t == QMetaType::Double)
        return v.toDouble();
    // Time text goes through AsDateTime on DayZero, so "12:00:00" reads as 0.5.
    if (m_type == FieldType::Date || m_type == FieldType::DateTime || m_type == FieldType::Time) {
        const QDateTime dt = AsDateTime();
        return dt.isValid() ? toSerial(dt) : 0;
    }
    if (m_type == FieldType::Boolean)
        return AsBoolean() ? 1 : 0;
    double d;
    if (!parseFloat(v.toString(), d))
        conversionError(v.toString(), "floating point value");
    return d;
}

void Field::setAsFloat(double value) { setValue(QVariant(value)); }

bool Field::AsBoolean() const
{
    const QVariant v = Value();
    // A null field reads as false; numbers are true when not zero.
    if (!v.isValid() || v.isNull())
        return false;
    const int t = v.typeId();
    if (t == QMetaType::LongLong || t == QMetaType::Double)
        return v.toDouble() != 0;
    // Text must be one of parseBoolean's words, so "否" gives false and "maybe" raises a
    // ConversionError.
    const int b = parseBoolean(v.toString());
    if (b < 0)
        conversionError(v.toString(), "boolean value");
    return b == 1;
}

void Field::setAsBoolean(bool value) { setValue(QVariant(value)); }

QDateTime Field::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return QDateTime();
    const int t = v.typeId();
    // Numbers are read as serial days.
    if (t == QMetaType::LongLong || t == QMetaType::Double)
        return fromSerial(v.toDouble());
    // Time text is placed on DayZero; text that does not match "hh:mm:ss" falls through to the
    // full date reader below.
    if (m_type == FieldType::Time) {
        const QTime tm = QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
        if (tm.isValid())
            return QDateTime(DayZero, tm);
    }
    const QDateTime dt = parseDateTime(v.toString());
    // Unreadable text raises a ConversionError rather than returning an invalid value.
    if (!dt.isValid())
        conversionError(v.toString(), "date");
    return dt;
}

void Field::setAsDateTime(const QDateTime &value)
{
    // An invalid date and time clears the field instead of raising an error.
    setValue(value.isValid() ? QVariant(value) : QVariant());
}

// A null field gives an invalid QDate.
QDate Field::AsDate() const { return AsDateTime().date(); }

void Field::setAsDate(const QDate &value) { setValue(value.isValid() ? QVariant(value) : QVariant()); }

QByteArray Field::AsBytes() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // Non-byte values give the field's text in UTF-8, so a date gives the bytes of "2024-03-07".
    return AsString().toUtf8();
}

void Field::setAsBytes(const QByteArray &value)
{
    // Empty bytes clear the field for every type. A Blob stores the bytes exactly as given, while
    // other types convert them through storageOf.
    if (value.isEmpty())
        write(QVariant());
    else if (m_type == FieldType::Blob)
        write(QVariant(value));
    else
        setValue(QVariant(value));
}

// Writes null directly, so no conversion is done and no ConversionError can arise.
void Field::Clear() { write(QVariant()); }
