#pragma once
// Money texts and rounding: amounts in Chinese capital numerals for cheques and
// vouchers, money texts with "￥" and thousands commas read back as numbers, and
// the rounding of grid footers by their named rounding modes.
//
// All rounding here is decimal: a value is taken at its shortest exact decimal
// form (what the user typed or sees) and rounded half away from zero, so 1.235
// rounds to 1.24 whatever its binary approximation is.
#include <QString>

// One capital numeral for 0 to 9 ("零", "壹", ... "玖"); empty for other values.
QString DigitToChinese(int digit);

// The reading of one group of 1 to 4 digits ("1004" -> 壹仟零肆, "0230" ->
// 零贰佰叁拾, "0000" -> empty).
QString GroupToChinese(const QString &digits);

// The reading of up to 12 integer digits with 万 and 亿. More digits show the
// warning "所处理数据超出范围!" and give empty text.
QString IntegerToChinese(const QString &digits);

// The reading of a fraction text "." + tenths + hundredths as 角 and 分. A text
// longer than three characters shows "数据出错" and only its first two digits
// after the point are read.
QString FractionToChinese(const QString &fraction);

// An amount in capital numerals with 元, 角, 分, 整 and 负 (1234.56 ->
// 壹仟贰佰叁拾肆元伍角陆分, 100000001 -> 壹亿零壹元整, -0.5 -> 负伍角整).
// Empty text for a zero amount and for an amount of 10^12 or more (after the
// out-of-range warning).
QString MoneyToChinese(const QString &amount);

// Reads a money text that may begin with "￥" and carry thousands commas;
// empty or unreadable text gives 0. Never throws.
double MoneyStrToFloat(const QString &text);

// Rounds value to decimals places (1 to 9; any other count means 0) by the
// named rounding mode "五舍六入", "三舍四入", "二舍三入" or "一舍二入"; any other
// mode rounds half away from zero. The modes act on the magnitude, so a
// negative value rounds exactly as its positive counterpart. Never empty.
QString FormatRounded(int decimals, const QString &mode, double value);
