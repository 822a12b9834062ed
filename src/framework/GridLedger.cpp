/*
 * Draws ledger money cells and does the footer arithmetic. An amount becomes a digit string
 * through "0.00" formatting. listBoxCount decides how many boxes a cell gets, layout places them
 * leftwards from the right edge, and drawBoxes paints digits and lines. Footer sums go through
 * TextSum, whose roundHalfAway rounds on the value's decimal text instead of its binary value, so
 * decimal amounts add without stray fractions.
 */
#include "framework/GridLedger.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/OtherFunUnit.h"
#include "core/VelFun.h"
#include "platform/Field.h"

namespace ledger {

namespace {

const QChar Yuan(0xFFE5); // ￥

// A strict number reading: blanks and thousands commas allowed, nothing else.
bool readNumber(const QString &text, double &value)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    value = QLocale::c().toDouble(t, &ok);
    // Requiring a finite value rejects texts such as "inf" or "nan", so roundFooterText leaves
    // such a footer untouched.
    return ok && std::isfinite(value);
}

} // namespace

MoneyText moneyTextOf(const QString &formatted)
{
    MoneyText m;
    QString t = formatted;
    // Only the first point is removed, and the sign is checked after that: "-12.30" gives "1230"
    // with negative set.
    const int point = int(t.indexOf(QLatin1Char('.')));
    if (point >= 0)
        t.remove(point, 1);
    if (t.startsWith(QLatin1Char('-'))) {
        m.negative = true;
        t = t.mid(1).trimmed();
    }
    m.digits = t;
    return m;
}

MoneyText moneyText(double amount) { return moneyTextOf(fieldformat::formatFloat(QStringLiteral("0.00"), amount)); }

int listBoxCount(int cellWidth, int digitCount, int moneyDigits)
{
    // Example: width 100, 12 digits, minimum 10 gives n = 12; 100 / 11 = 9.09 < 12, so 9 boxes.
    // Both counts 0 gives 0 boxes.
    int n = std::max(digitCount, moneyDigits);
    const double fit = double(cellWidth) / 11.0;
    if (fit < n)
        n = int(std::nearbyint(fit)); // the default rounding mode: halves to even
    return n;
}

QColor edgeColor(int k)
{
    // Boxes 1 and 2 hold the cents, so k = 3 is the line right of the units. 6, 9, 12, 15 and 18
    // follow every third box after it. Lines past 18 are all grey.
    switch (k) {
    case 1:
    case 6:
    case 9:
    case 12:
    case 15:
    case 18:
        return QColor(0, 128, 0); // green
    case 3:
        return QColor(255, 0, 0); // red
    default:
        return QColor(128, 128, 128); // grey text
    }
}

std::vector<Box> layout(int right, int zeroWidth, const QString &digits, int boxCount)
{
    std::vector<Box> boxes;
    if (boxCount <= 0)
        return boxes;
    const int pitch = zeroWidth + 4;
    boxes.reserve(std::size_t(boxCount));
    for (int k = 1; k <= boxCount; ++k) {
        Box b;
        b.k = k;
        // Example: zeroWidth 8 gives pitch 12; right 199 gives edges 199, 187, 175. Digits
        // "987654" put '4' in box 1, and boxes 7 and up get a null digit.
        b.edgeX = right - (k - 1) * pitch;
        b.edgeColor = edgeColor(k);
        if (k <= digits.size())
            b.digit = digits.at(digits.size() - k);
        boxes.push_back(b);
    }
    return boxes;
}

void drawBoxes(QPainter &painter, const QRect &cell, const MoneyText &money, int boxCount, bool blank,
               const QColor &textColor)
{
    if (boxCount <= 0)
        return;
    const QFontMetrics fm(painter.font());
    const int zeroWidth = fm.horizontalAdvance(QLatin1Char('0'));
    const int textHeight = fm.height();
    // The line right of the first box lies on the cell's last pixel column.
    const int right = cell.left() + cell.width() - 1;
    const int y = cell.top() + (cell.height() - textHeight) / 2;
    // save and restore keep the pens set per box from leaking into the caller's painter.
    painter.save();
    const QColor digitColor = money.negative ? QColor(255, 0, 0) : textColor;
    for (const Box &b : layout(right, zeroWidth, money.digits, boxCount)) {
        // The text rectangle ends just left of its own edge line and starts 2 pixels right of the
        // neighbour's line (pitch zeroWidth + 4).
        const int x = b.edgeX - zeroWidth - 2;
        // A blank cell draws a space in every box. A box past the digits draws no text but still
        // gets its line.
        const QString text = blank ? QStringLiteral(" ") : (b.digit.isNull() ? QString() : QString(b.digit));
        if (!text.isEmpty()) {
            painter.setPen(digitColor);
            painter.drawText(QRect(x, y, zeroWidth + 2, textHeight), Qt::AlignLeft | Qt::AlignTop, text);
        }
        painter.setPen(b.edgeColor);
        painter.drawLine(b.edgeX, cell.top(), b.edgeX, cell.top() + cell.height() - 1);
    }
    painter.restore();
}

int decimalsOf(const QString &text)
{
    const int point = int(text.indexOf(QLatin1Char('.')));
    return point < 0 ? 0 : int(text.size()) - point - 1;
}

double roundHalfAway(double value, int places)
{
    if (!std::isfinite(value))
        value = 0;
    places = std::clamp(places, 0, 9);
    // The shortest decimal text that reads back as |value|, rounded on its digits.
    char buf[400];
    // Fixed format without a precision writes the shortest text that reads back exactly, in full
    // digits. The largest double needs about 310 characters, within the 400-byte buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    const std::string_view text(buf, std::size_t(r.ptr - buf));
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view frac = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const std::size_t kept = std::min(frac.size(), std::size_t(places));
    std::string units;
    units.reserve(whole.size() + std::size_t(places) + 2);
    units.append(whole).append(frac.substr(0, kept)).append(std::size_t(places) - kept, '0');
    // Example: 2.675 prints "2.675"; with 2 places units is "267", the next digit '5' rounds it to
    // "268", giving 2.68. For 9.995, the carry turns "999" into "000" and then "1000", giving
    // 10.00.
    if (frac.size() > std::size_t(places) && frac[std::size_t(places)] >= '5') {
        std::size_t i = units.size();
        while (i > 0 && units[i - 1] == '9')
            units[--i] = '0';
        if (i == 0)
            units.insert(units.begin(), '1');
        else
            ++units[i - 1];
    }
    if (places > 0)
        units.insert(units.size() - std::size_t(places), 1, '.');
    double magnitude = 0;
    std::from_chars(units.data(), units.data() + units.size(), magnitude);
    // The sign is restored only for a non-zero magnitude, so a negative value that rounds to
    // nothing returns plain 0, not -0.
    return value < 0 && magnitude != 0 ? -magnitude : magnitude;
}

void TextSum::add(const QString &fieldText)
{
    // The running sum's own decimals never raise the width: it was rounded
    // to the width in force, and the width only grows.
    m_decimals = std::min(8, std::max(m_decimals, decimalsOf(fieldText)));
    // Example: adding "0.1" then "0.2" gives 0.1 + 0.1 + 0.2 ≈ 0.30000000000000004, re-rounded at
    // 1 decimal to 0.3.
    m_sum = roundHalfAway(MoneyToFloat(fieldText) + m_sum, m_decimals);
}

QString roundFooterText(const QString &footerText, const QString &decimals, const QString &roundMode)
{
    double value = 0;
    double places = 0;
    if (footerText.isEmpty() || !readNumber(footerText, value) || !readNumber(decimals, places))
        return footerText;
    // A fractional count is rounded to the nearest whole and held to -1..99 before FormatRounded.
    // Its text is read back through MoneyToFloat, which gives 0 for unreadable text.
    const int n = int(std::clamp(std::nearbyint(places), -1.0, 99.0));
    const double rounded = MoneyToFloat(FormatRounded(n, roundMode, value));
    return fieldformat::floatToString(rounded);
}

MoneyText footerMoneyText(const QString &footerText, bool &blank)
{
    // Only an empty footer counts as blank. A footer that is just "￥" gives empty digits but is
    // not blank, so its boxes are drawn empty.
    blank = footerText.isEmpty();
    QString rest = footerText;
    if (rest.startsWith(Yuan))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return moneyTextOf(QString());
    // Example: "￥1,234.5" reads as 1234.5 and gives the digits "123450".
    return moneyText(MoneyToFloat(rest));
}

} // namespace ledger
