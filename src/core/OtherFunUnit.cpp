#include "core/OtherFunUnit.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/VelFun.h"

namespace {

const QChar kYuanSign(0xFFE5); // "￥", the full-width currency sign of GBK texts

// ---- exact decimal arithmetic on digit strings -------------------------------
// A magnitude rounded to p places is kept as the integer count of 10^-p units,
// written as a string of decimal digits without leading zeros ("0" for zero).

// The shortest decimal text that reads back as |x| ("1.235", "0.0000001",
// "100000000000000000000").
std::string exactDecimal(double x)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

void stripLeadingZeros(std::string &digits)
{
    const auto first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? std::string("0") : digits.substr(first);
}

// Adds delta (-9..9) to a non-negative digit string; the caller makes sure the
// result is not negative.
void addSmall(std::string &digits, int delta)
{
    int carry = delta;
    for (auto i = digits.size(); i-- > 0 && carry != 0;) {
        int d = digits[i] - '0' + carry;
        carry = 0;
        while (d < 0) {
            d += 10;
            --carry;
        }
        while (d > 9) {
            d -= 10;
            ++carry;
        }
        digits[i] = char('0' + d);
    }
    if (carry > 0)
        digits.insert(digits.begin(), char('0' + carry));
    stripLeadingZeros(digits);
}

// Drops the last place of a unit count, rounding a 5 or more up.
std::string dropPlaceRounded(const std::string &units)
{
    if (units.size() == 1)
        return units[0] >= '5' ? "1" : "0";
    std::string out = units.substr(0, units.size() - 1);
    if (units.back() >= '5')
        addSmall(out, 1);
    return out;
}

// The magnitude of a decimal text rounded half up to places decimals, as units.
std::string roundedUnits(const std::string &decimal, int places)
{
    const auto point = decimal.find('.');
    const std::string whole = decimal.substr(0, point);
    const std::string frac = point == std::string::npos ? std::string() : decimal.substr(point + 1);
    std::string units = whole + frac.substr(0, std::min<size_t>(frac.size(), size_t(places)));
    units.append(size_t(places) - std::min<size_t>(frac.size(), size_t(places)), '0');
    const bool up = frac.size() > size_t(places) && frac[size_t(places)] >= '5';
    stripLeadingZeros(units);
    if (up)
        addSmall(units, 1);
    return units;
}

// Writes a unit count with places decimals ("5", 2 -> "0.05").
QString unitsToText(std::string units, int places)
{
    if (units.size() < size_t(places) + 1)
        units.insert(0, size_t(places) + 1 - units.size(), '0');
    if (places > 0)
        units.insert(units.size() - size_t(places), 1, '.');
    return QString::fromLatin1(units.c_str());
}

// |x| rounded half away from zero to places decimals, always with its point
// and every decimal ("%.*f" done decimally).
QString roundedMagnitude(double x, int places)
{
    return unitsToText(roundedUnits(exactDecimal(x), places), places);
}

bool allZeroDigits(const QString &text)
{
    for (QChar c : text)
        if (c.isDigit() && c != u'0')
            return false;
    return true;
}

int digitAt(const QString &text, qsizetype i)
{
    return i < text.size() && text[i].isDigit() ? text[i].digitValue() : 0;
}

} // namespace

QString DigitToChinese(int digit)
{
    static const char16_t numerals[] = u"零壹贰叁肆伍陆柒捌玖";
    if (digit < 0 || digit > 9)
        return QString();
    return QString(QChar(numerals[digit]));
}

QString GroupToChinese(const QString &digits)
{
    const auto n = digits.size();
    if (n < 1 || n > 4)
        return QString();
    const QString zero = QString::fromUtf8("零");
    if (n == 1)
        return digits == u"0" ? QString() : DigitToChinese(digitAt(digits, 0));
    if (n == 2) {
        const int t = digitAt(digits, 0), o = digitAt(digits, 1);
        if (t == 0)
            return o == 0 ? zero : zero + DigitToChinese(o);
        return DigitToChinese(t) + QString::fromUtf8("拾") + (o == 0 ? QString() : DigitToChinese(o));
    }
    if (allZeroDigits(digits))
        return n == 3 ? zero : QString();

    static const char16_t units4[] = u"仟佰拾";
    QString out;
    bool zeroPending = false;
    for (qsizetype i = 0; i < n; ++i) {
        const int d = digitAt(digits, i);
        if (d == 0) {
            // A leading zero and a zero between non-zero digits both read as
            // one 零 before the next non-zero digit; zeros at the end vanish.
            zeroPending = true;
            continue;
        }
        if (zeroPending)
            out += zero;
        zeroPending = false;
        out += DigitToChinese(d);
        const qsizetype place = n - 1 - i; // 3 thousands, 2 hundreds, 1 tens, 0 ones
        if (place > 0)
            out += QChar(units4[3 - place]);
    }
    return out;
}

QString IntegerToChinese(const QString &digits)
{
    const auto n = digits.size();
    if (n > 12) {
        ShowWarning(QString::fromUtf8("所处理数据超出范围!"));
        return QString();
    }
    if (n <= 4)
        return GroupToChinese(digits);
    const QString wan = QString::fromUtf8("万");
    if (n <= 8)
        return GroupToChinese(digits.left(n - 4)) + wan + GroupToChinese(digits.right(4));

    const QString high = GroupToChinese(digits.left(n - 8)) + QString::fromUtf8("亿");
    const QString middle = GroupToChinese(digits.mid(n - 8, 4));
    const QString low = GroupToChinese(digits.right(4));
    if (!middle.isEmpty())
        return high + middle + wan + low;
    // No ten-thousands at all: no 万, and the gap reads as one 零 before what
    // is left (100000000 壹亿, 100000001 壹亿零壹, 100001000 壹亿零壹仟).
    const QString zero = QString::fromUtf8("零");
    if (low.isEmpty())
        return high;
    return high + (low.startsWith(zero) ? low : zero + low);
}

QString FractionToChinese(const QString &fraction)
{
    if (fraction.size() > 3)
        ShowWarning(QString::fromUtf8("数据出错"));
    const int j = digitAt(fraction, 1);
    const int f = digitAt(fraction, 2);
    if (j == 0 && f == 0)
        return QString();
    const QString jiao = QString::fromUtf8("角"), fen = QString::fromUtf8("分");
    if (j == 0)
        return QString::fromUtf8("零") + DigitToChinese(f) + fen;
    if (f == 0)
        return DigitToChinese(j) + jiao;
    return DigitToChinese(j) + jiao + DigitToChinese(f) + fen;
}

QString MoneyToChinese(const QString &amount)
{
    QString text = amount.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("0");
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text.remove(0, 1);
    }
    double value = MoneyToFloat(text);
    if (value < 0) { // "- -3" and the like
        negative = !negative;
        value = -value;
    }

    const QString fixed = roundedMagnitude(value, 2);
    const qsizetype point = fixed.indexOf(u'.');
    const QString integer = fixed.left(point);
    const QString fraction = fixed.mid(point);
    if (integer == u"0" && fraction == u".00")
        return QString();
    if (integer.size() > 12) {
        IntegerToChinese(integer); // shows the out-of-range warning
        return QString();
    }

    QString result = negative ? QString::fromUtf8("负") : QString();
    // Below one yuan the amount reads as its 角 and 分 alone (伍角整, 负伍角整).
    if (integer != u"0")
        result += IntegerToChinese(integer) + QString::fromUtf8("元");
    if (fraction != u".00")
        result += FractionToChinese(fraction);
    if (!result.contains(QString::fromUtf8("分")))
        result += QString::fromUtf8("整");
    return result;
}

double MoneyStrToFloat(const QString &text)
{
    QString rest = text;
    const qsizetype sign = rest.indexOf(kYuanSign);
    if (sign >= 0)
        rest = rest.mid(sign + 1).trimmed();
    return MoneyToFloat(rest);
}

QString FormatRounded(int decimals, const QString &mode, double value)
{
    const int e = decimals >= 1 && decimals <= 9 ? decimals : 0;
    if (!std::isfinite(value))
        value = 0;

    // Each named mode rounds to one place more, moves that place by a fixed
    // number of units and then rounds half up: -1 unit makes 6 the first digit
    // that rounds up, +1 makes it 4, +2 makes it 3, +3 makes it 2.
    int shift = 0;
    bool named = true;
    if (mode == QString::fromUtf8("五舍六入"))
        shift = -1;
    else if (mode == QString::fromUtf8("三舍四入"))
        shift = 1;
    else if (mode == QString::fromUtf8("二舍三入"))
        shift = 2;
    else if (mode == QString::fromUtf8("一舍二入"))
        shift = 3;
    else
        named = false;

    const std::string decimal = exactDecimal(value);
    std::string units;
    if (named) {
        units = roundedUnits(decimal, e + 1);
        if (units == "0" && shift < 0)
            units = "0"; // -0.1 of the last kept place rounds to nothing
        else
            addSmall(units, shift);
        units = dropPlaceRounded(units);
    } else {
        units = roundedUnits(decimal, e);
    }

    QString out = unitsToText(units, e);
    if (value < 0 && units != "0")
        out.prepend(u'-');
    return out.isEmpty() ? QStringLiteral("0") : out;
}
