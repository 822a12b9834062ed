// Ledger boxes, footer arithmetic and memo shortening, as pure computations.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <random>
#include <vector>

#include "core/OtherFunUnit.h"
#include "core/VelFun.h"
#include <QStringView>
#include <ostream>

#include "framework/GridLedger.h"
#include "framework/VelDBGrid.h"

namespace {


const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Grey(128, 128, 128);

TEST(LedgerBoxes, AmountInAWideAndANarrowCell)
{
    // 9876.54 with MoneyDigits 8 in a font whose "0" is 7 pixels wide (pitch 11).
    const ledger::MoneyText money = ledger::moneyText(9876.54);
    EXPECT_EQ(money.digits, QStringLiteral("987654"));
    EXPECT_FALSE(money.negative);

    const int wide = ledger::listBoxCount(120, int(money.digits.size()), 8);
    ASSERT_EQ(wide, 8);
    const auto boxes = ledger::layout(119, 7, money.digits, wide);
    QString digits;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        digits += it->digit.isNull() ? QChar('_') : it->digit;
    EXPECT_EQ(digits, QStringLiteral("__987654"));
    EXPECT_EQ(boxes[0].edgeX, 119);      // right of the 4: the cell's edge
    EXPECT_EQ(boxes[0].edgeColor, Green);
    EXPECT_EQ(boxes[2].digit, QChar('6')); // right of the 6: units | tenths
    EXPECT_EQ(boxes[2].edgeColor, Red);
    EXPECT_EQ(boxes[2].edgeX, 119 - 2 * 11);
    EXPECT_EQ(boxes[5].digit, QChar('9')); // right of the 9: thousands
    EXPECT_EQ(boxes[5].edgeColor, Green);
    for (int k : {2, 4, 5, 7, 8})
        EXPECT_EQ(boxes[std::size_t(k - 1)].edgeColor, Grey) << k;

    // 60 / 11 = 5.45: five boxes, the 9 is cut off.
    const int narrow = ledger::listBoxCount(60, int(money.digits.size()), 8);
    ASSERT_EQ(narrow, 5);
    digits.clear();
    const auto cut = ledger::layout(59, 7, money.digits, narrow);
    for (auto it = cut.rbegin(); it != cut.rend(); ++it)
        digits += it->digit;
    EXPECT_EQ(digits, QStringLiteral("87654"));
}

TEST(LedgerBoxes, CountsAndMoneyTexts)
{
    struct Case
    {
        int width, digits, minimum, boxes;
    } cases[] = {
        {120, 6, 8, 8},  // the minimum wins over the text
        {200, 12, 3, 12}, // the text wins over the minimum
        {55, 8, 0, 5},    // 5.0 exactly
        {27, 6, 0, 2},    // 2.45 rounds down
        {28, 6, 0, 3},    // 2.55 rounds up
        {5, 6, 8, 0},     // nothing fits
        {0, 0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ledger::listBoxCount(c.width, c.digits, c.minimum), c.boxes) << c.width << " " << c.digits;

    const ledger::MoneyText negative = ledger::moneyText(-1234.5);
    EXPECT_EQ(negative.digits, QStringLiteral("123450"));
    EXPECT_TRUE(negative.negative);
    EXPECT_EQ(ledger::moneyText(0.004).digits, QStringLiteral("000"));

    bool blank = false;
    EXPECT_EQ(ledger::footerMoneyText(QStringLiteral("￥1,234.5"), blank).digits, QStringLiteral("123450"));
    EXPECT_FALSE(blank);
    EXPECT_TRUE(ledger::footerMoneyText(QString(), blank).digits.isEmpty());
    EXPECT_TRUE(blank);
}

double sumOf(std::initializer_list<const char *> texts, int &decimals)
{
    ledger::TextSum sum(decimals);
    for (const char *t : texts)
        sum.add(QString::fromLatin1(t));
    return sum.value();
}

TEST(FooterSums, FieldTextsAddWithoutStrayFractions)
{
    int decimals = 0;
    EXPECT_EQ(sumOf({"0.1", "0.2", "0.3"}, decimals), 0.6); // exactly, not 0.6000000000000001
    EXPECT_EQ(decimals, 1);

    decimals = 0;
    EXPECT_EQ(sumOf({"1.005", "2"}, decimals), 3.005);
    EXPECT_EQ(decimals, 3);

    decimals = 0;
    EXPECT_EQ(sumOf({"0.1234567891", "1"}, decimals), 1.12345679); // 10 decimals kept to 8
    EXPECT_EQ(decimals, 8);

    decimals = 0;
    EXPECT_EQ(sumOf({"1,000.5", "abc", "2"}, decimals), 1002.5); // commas read, a non-number adds 0

    // The width is shared by every sum of one recalculation.
    int shared = 0;
    ledger::TextSum a(shared), b(shared);
    a.add(QStringLiteral("1.25"));
    b.add(QStringLiteral("1"));
    b.add(QStringLiteral("0.333"));
    EXPECT_EQ(shared, 3);
    a.add(QStringLiteral("0.0004")); // rounded at 4 decimals now
    EXPECT_EQ(a.value(), 1.2504);
}

TEST(FooterSums, TheSumsRoundingIsFormatRoundedReadBack)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(-1e7, 1e7);
    std::vector<double> values = {0, 0.5, -0.5, 2.5, 1.005, 2.675, 0.0049999, 999.9995, -999.9995, 1e-9, 123456789.123456789,
                                  0.1 + 0.2, 1e15, -1e16, 4.35, 8.345};
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::round(any(rng) * 1e4) / 1e4 + any(rng) * 1e-7);
    for (double v : values)
        for (int places = 0; places <= 8; ++places)
            ASSERT_EQ(ledger::roundHalfAway(v, places), MoneyToFloat(FormatRounded(places, QString(), v)))
                << v << " to " << places;
}

TEST(FooterSums, RoundingByTheFieldEntry)
{
    struct Case
    {
        const char *text, *decimals, *mode, *result;
    } cases[] = {
        {"1.235", "2", "五舍六入", "1.23"},
        {"1.236", "2", "五舍六入", "1.24"},
        {"1.234", "2", "三舍四入", "1.24"},
        {"1.5", "0", "", "2"},
        {"1,234.567", "1.6", "", "1234.57"}, // 1.6 decimals: nearest whole count 2
        {"12.30", "2", "", "12.3"},           // shortest text, trailing zeros dropped
        {"合计", "2", "", "合计"},            // not a number: left as it is
        {"", "2", "", ""},
        {"5.55", "x", "", "5.55"},            // a decimal count that is no number
    };
    for (const Case &c : cases)
        EXPECT_EQ(ledger::roundFooterText(QString::fromUtf8(c.text), QString::fromUtf8(c.decimals),
                                          QString::fromUtf8(c.mode)),
                  QString::fromUtf8(c.result))
            << c.text << " " << c.decimals << " " << c.mode;
}

TEST(MemoShortening, OnlyWhatDoesNotFitIsCutAndTheCutIsFoundQuickly)
{
    // Every character 10 pixels wide, "..." 9.
    int calls = 0;
    auto measure = [&calls](QStringView s) {
        ++calls;
        return s == u"..." ? 9 : int(s.size()) * 10;
    };
    // Fits (60 < 100 - 2): shown whole, without "...".
    EXPECT_EQ(TVelDBGrid::ShortenMemoText(QStringLiteral("档案管理系统"), 100, measure), QStringLiteral("档案管理系统"));
    // 100 wide, limit 100 - 9 - 2 = 89: eight characters (80) fit.
    EXPECT_EQ(TVelDBGrid::ShortenMemoText(QStringLiteral("0123456789AB"), 100, measure), QStringLiteral("01234567..."));
    // Exactly the width: not narrower, so it is cut.
    EXPECT_EQ(TVelDBGrid::ShortenMemoText(QStringLiteral("123456789"), 92, measure), QStringLiteral("12345678..."));
    // A cell too narrow for anything keeps the limit at 2 pixels.
    EXPECT_EQ(TVelDBGrid::ShortenMemoText(QStringLiteral("abc"), 5, measure), QStringLiteral("..."));
    EXPECT_EQ(TVelDBGrid::ShortenMemoText(QString(), 40, measure), QString());

    const QString longMemo(100000, QChar(0x5B57));
    calls = 0;
    const QString shown = TVelDBGrid::ShortenMemoText(longMemo, 200, measure);
    EXPECT_EQ(shown, QString(18, QChar(0x5B57)) + QStringLiteral("..."));
    EXPECT_LE(calls, 22); // a binary search: about log2(100000) + 2 measurements
}

} // namespace
