#pragma once
// Ledger-style money cells and the arithmetic of the grid footers.
//
// A ledger cell shows an amount digit by digit in boxes, as on accounting
// paper: the digits of the amount with two decimals, without point and sign,
// right-aligned one a box; the line right of the units is red, the lines that
// group thousands, millions and so on are green, the others grey.
#include <QColor>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

namespace ledger {

// The digits of an amount as a ledger shows them: "9876.54" -> "987654".
struct MoneyText
{
    QString digits;
    bool negative = false;
};

// An amount formatted "0.00", the point removed, a leading minus (and blanks
// around it) taken off as the negative flag.
MoneyText moneyText(double amount);
// The same from a text already formatted with two decimals.
MoneyText moneyTextOf(const QString &formatted);

// Boxes of a list-grid cell: the larger of the digit count and the minimum
// `moneyDigits`, cut to width / 11 (rounded, halves to even) when the cell is
// too narrow for them.
int listBoxCount(int cellWidth, int digitCount, int moneyDigits);

// Colour of the line right of box k (1 = the rightmost box).
QColor edgeColor(int k);

struct Box
{
    int k = 0;          // 1 for the rightmost box
    int edgeX = 0;      // x of the line right of the box
    QColor edgeColor;
    QChar digit;        // none beyond the amount's digits
};

// Where the boxes go in a cell whose right edge is `right`, with a digit
// pitch of `zeroWidth` + 4 pixels.
std::vector<Box> layout(int right, int zeroWidth, const QString &digits, int boxCount);

// Draws `boxCount` boxes into `cell` with the painter's font: the digits (in
// red when negative, else in `textColor`), or a blank in each box when
// `blank`, and the coloured vertical lines. Nothing for a count of 0 or less.
void drawBoxes(QPainter &painter, const QRect &cell, const MoneyText &money, int boxCount, bool blank,
               const QColor &textColor);

// Number of characters after the "." of a number text (0 without one).
int decimalsOf(const QString &text);

// A value rounded to `places` decimals (0 to 9) half away from zero, taken
// at its shortest decimal text: FormatRounded without a rounding mode, read
// back as a number.
double roundHalfAway(double value, int places);

// The sum of field texts as the footers compute it: each text is added to the
// running sum and the result re-rounded to the largest number of decimals
// seen so far (in any text or in the running sum), at most 8, so that sums of
// decimal amounts carry no stray binary fractions. One width is shared by
// every sum of one recalculation.
class TextSum
{
public:
    explicit TextSum(int &sharedDecimals) : m_decimals(sharedDecimals) {}
    void add(const QString &fieldText);
    double value() const { return m_sum; }

private:
    int &m_decimals;
    double m_sum = 0;
};

// A footer text of a number column rounded to `decimals` (a number text,
// rounded to the nearest whole count) by the named rounding mode, written as
// the shortest decimal text. A footer that is not a number stays as it is.
QString roundFooterText(const QString &footerText, const QString &decimals, const QString &roundMode);

// The money text of a footer: a leading "￥" is dropped; empty stays empty.
MoneyText footerMoneyText(const QString &footerText, bool &blank);

} // namespace ledger
