/*
 * Checks the text helpers that write amounts as Chinese money words, read money text back into
 * numbers and round values to text by a named mode. Each test builds a table of inputs with the
 * exact text or value expected and walks it case by case. A PromptRecorder catches any message the
 * functions show, so a test can require either no prompt at all or one exact warning with its
 * title. Amounts are written as whole numbers in groups of four digits, then 元, then the 角 and 分
 * of the fraction, or 整 where the amount ends without cents.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cmath>

#include "core/OtherFunUnit.h"
#include "support/TestSupport.h"

namespace {

using testing_support::u8;

TEST(MoneyToChinese, ReadsAmountsAsStandardMoneyWords)
{
    // Set up before the calls, so any warning raised by a valid amount shows up in the final
    // check.
    testing_support::PromptRecorder rec;
    const struct {
        const char *amount;
        const char *words;
    } cases[] = {
        {"1234.56", "壹仟贰佰叁拾肆元伍角陆分"},
        {"1,200.00", "壹仟贰佰元整"},
        {" 1,000 ", "壹仟元整"},
        {"10.5", "壹拾元伍角整"},
        {"0.05", "零伍分"},
        {"1.05", "壹元零伍分"},
        {"10230", "壹万零贰佰叁拾元整"},
        {"-3", "负叁元整"},
        {"100000", "壹拾万元整"},
        {"10001000", "壹仟万壹仟元整"},
        {"10000001", "壹仟万零壹元整"},
        {"0.5", "伍角整"},
        {"-0.5", "负伍角整"},
        {"-0.05", "负零伍分"},
        // No 万 when the ten-thousands group is empty, one 零 over the gap.
        {"100000000", "壹亿元整"},
        {"-100000000", "负壹亿元整"},
        {"100000001", "壹亿零壹元整"},
        {"100001000", "壹亿零壹仟元整"},
        {"100010000", "壹亿零壹万元整"},
        {"110000000", "壹亿壹仟万元整"},
        {"1001001001.01", "壹拾亿零壹佰万壹仟零壹元零壹分"},
        {"999999999999.99", "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        // Decimal rounding of the cents: these sit just below the tie in binary.
        {"1.005", "壹元零壹分"},
        {"0.125", "壹角叁分"},
        {"0.004", ""},
        {"0", ""},
        {"-0", ""},
        {"", ""},
        {"abc", ""},
    };
    // For example, "10230" splits into the groups "1" and "0230": 壹 with 万, then 零贰佰叁拾 and 元整.
    for (const auto &c : cases)
        EXPECT_EQ(MoneyToChinese(u8(c.amount)), u8(c.words)) << c.amount;
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
}

TEST(MoneyToChinese, AmountsOfTwelveDigitsAndMoreAreRefusedWithAWarning)
{
    // Each amount has at least thirteen integer digits once rounded, and so gets the same
    // out-of-range warning.
    testing_support::PromptRecorder rec;
    // 999999999999.995 rounds up to thirteen integer digits.
    for (const char *amount : {"1000000000000", "-1000000000000.5", "999999999999.995"}) {
        // Cleared before each amount, so each one must raise exactly one prompt of its own.
        rec.clear();
        EXPECT_EQ(MoneyToChinese(u8(amount)), QString()) << amount;
        ASSERT_EQ(rec.texts(), QStringList{u8("所处理数据超出范围!")}) << amount;
        EXPECT_EQ(rec.messages().front().title, u8("提示信息"));
    }
    rec.clear();
    // The integer reader refuses thirteen digits too, with the same warning as the money reader.
    EXPECT_EQ(IntegerToChinese(u8("1234567890123")), QString());
    EXPECT_EQ(rec.texts(), QStringList{u8("所处理数据超出范围!")});
}

TEST(MoneyToChinese, HelpersReadDigitsGroupsAndFractions)
{
    testing_support::PromptRecorder rec;
    QString all;
    // Digits 0 to 9 in order give the ten capital numerals; anything outside that range gives an
    // empty string.
    for (int d = 0; d <= 9; ++d)
        all += DigitToChinese(d);
    EXPECT_EQ(all, u8("零壹贰叁肆伍陆柒捌玖"));
    EXPECT_EQ(DigitToChinese(-1), QString());
    EXPECT_EQ(DigitToChinese(10), QString());

    const struct {
        const char *digits;
        const char *words;
    } groups[] = {
        {"0", ""},          {"7", "柒"},          {"00", "零"},         {"05", "零伍"},
        {"10", "壹拾"},     {"15", "壹拾伍"},     {"000", "零"},        {"023", "零贰拾叁"},
        {"003", "零叁"},    {"100", "壹佰"},      {"103", "壹佰零叁"},  {"0000", ""},
        {"1004", "壹仟零肆"}, {"1030", "壹仟零叁拾"}, {"0230", "零贰佰叁拾"},
        {"0034", "零叁拾肆"}, {"1001", "壹仟零壹"},  {"0001", "零壹"},    {"9999", "玖仟玖佰玖拾玖"},
    };
    // Leading zeros fold into one 零. A lone "0" and an all-zero "0000" give nothing, while "00"
    // and "000" give a single 零.
    for (const auto &g : groups)
        EXPECT_EQ(GroupToChinese(u8(g.digits)), u8(g.words)) << g.digits;

    EXPECT_EQ(FractionToChinese(".00"), QString());
    EXPECT_EQ(FractionToChinese(".05"), u8("零伍分"));
    EXPECT_EQ(FractionToChinese(".50"), u8("伍角"));
    EXPECT_EQ(FractionToChinese(".56"), u8("伍角陆分"));
    EXPECT_TRUE(rec.texts().isEmpty());
    // Too long a fraction: warned about, and only its first two digits read.
    EXPECT_EQ(FractionToChinese(".0599"), u8("零伍分"));
    EXPECT_EQ(rec.texts(), QStringList{u8("数据出错")});
}

TEST(MoneyStrToFloat, ReadsCurrencySignAndCommasAndGivesZeroForAnythingElse)
{
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"￥1,234.50", 1234.5},
        {"￥ 1,234,567.8 ", 1234567.8},
        {"合计：￥12", 12},
        {"1,000", 1000},
        {"-3.5", -3.5},
        {" 42 ", 42},
        {"", 0},
        {"   ", 0},
        {"￥", 0},
        {"abc", 0},
        {"12abc", 0},
        {"1, 000", 0},
        {"nan", 0},
        {"inf", 0},
    };
    // The sign ￥, commas and any text before the sign are stripped. Anything that is then not a
    // plain number gives 0, so "1, 000", "12abc", "nan" and "inf" all come back as 0.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(MoneyStrToFloat(u8(c.text)), c.value) << c.text;
}

TEST(FormatRounded, RoundsByModeDecimallyAndSymmetricallyForNegatives)
{
    // Each row is checked for +value and, mirrored, for -value.
    const struct {
        int decimals;
        const char *mode;
        double value;
        const char *text;
    } cases[] = {
        {2, "五舍六入", 1.235, "1.23"},
        {2, "五舍六入", 1.236, "1.24"},
        {2, "五舍六入", 1.234, "1.23"},
        {2, "五舍六入", 1.23, "1.23"},
        {2, "五舍六入", 9.996, "10.00"},
        {0, "五舍六入", 2.5, "2"},
        {0, "五舍六入", 2.6, "3"},
        {0, "五舍六入", 1, "1"},
        {2, "五舍六入", 0.004, "0.00"},
        {2, "三舍四入", 1.234, "1.24"},
        {2, "三舍四入", 1.233, "1.23"},
        {2, "三舍四入", 0.994, "1.00"},
        {0, "三舍四入", 0.4, "1"},
        {2, "二舍三入", 1.233, "1.24"},
        {2, "二舍三入", 1.232, "1.23"},
        {2, "一舍二入", 1.232, "1.24"},
        {2, "一舍二入", 1.231, "1.23"},
        {2, "一舍二入", 0, "0.00"},
        // Any other mode: half away from zero on the decimal value, even where
        // the binary value lies just below the tie (1.235, 1.005, 2.675).
        {2, "四舍五入", 1.235, "1.24"},
        {2, "", 1.005, "1.01"},
        {2, "", 2.675, "2.68"},
        {2, "", 1.2, "1.20"},
        {0, "", 0.5, "1"},
        {0, "", 2.5, "3"},
        {9, "", 0.1234567895, "0.123456790"},
        {2, "", 123456789012.345, "123456789012.35"},
        {2, "", 1e20, "100000000000000000000.00"},
        // Decimal counts outside 1..9 keep no decimals.
        {10, "", 1.26, "1"},
        {-1, "三舍四入", 1.4, "2"},
        {0, "", 1.6, "2"},
    };
    for (const auto &c : cases) {
        const QString mode = u8(c.mode);
        const QString expected = u8(c.text);
        EXPECT_EQ(FormatRounded(c.decimals, mode, c.value), expected)
            << c.decimals << " " << c.mode << " " << c.value;
        // A value that rounds to zero keeps no minus sign, so 0.004 at two decimals gives "0.00"
        // for both signs.
        const bool zero = expected.toDouble() == 0;
        EXPECT_EQ(FormatRounded(c.decimals, mode, -c.value), zero ? expected : u8("-") + expected)
            << c.decimals << " " << c.mode << " -" << c.value;
    }
    // A NaN input is written as zero at the requested number of decimals.
    EXPECT_EQ(FormatRounded(2, "", std::nan("")), u8("0.00"));
}

} // namespace
