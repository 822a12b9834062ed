#pragma once
// Formulas whose result a workbook does not hold, computed where that can be
// done exactly, for .xls and .xlsx alike. What is computed: text literals,
// numbers, references to cells of the sheet read, "&", CONCATENATE and
// parentheses; a number joined to a text must be whole (below 10^15), since
// only then is its text the same in every spreadsheet program. Anything else
// (arithmetic, other functions, another sheet, a name, a range) gives no
// value, and the cell is marked as one the file does not hold.
//
// A chain of formulas is followed as deep as it goes: where it runs deeper
// than the stack may follow (MaxDepth), the computation begins again from the
// deepest formula reached, so that the result does not depend on the order
// the cells were written in. A formula that comes back to itself has no value.
//
// What the computation keeps (each formula's value, computed texts) is
// charged to the TableBuilder's limits as it grows.
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/WorkbookReaderParts.h"

namespace WorkbookReader::detail {

struct FormulaValue
{
    enum Kind : quint8 { Empty, Text, Number, Other } kind = Empty; // Other: a boolean or an error value
    QString text;
    double number = 0;

    static FormulaValue ofText(QString text)
    {
        FormulaValue v;
        v.kind = Text;
        v.text = std::move(text);
        return v;
    }
    static FormulaValue ofNumber(double number)
    {
        FormulaValue v;
        v.kind = Number;
        v.number = number;
        return v;
    }
    static FormulaValue ofKind(Kind kind)
    {
        FormulaValue v;
        v.kind = kind;
        return v;
    }
};

// One step of an expression in reverse Polish order.
struct FormulaToken
{
    enum Kind : quint8 { Literal, Ref, Join, Concatenate } kind = Literal;
    int row = 0;        // Ref: the cell's 0-based row; Concatenate: the number of its arguments
    int col = 0;        // Ref: the cell's 0-based column
    FormulaValue value; // Literal
};
using FormulaTokens = std::vector<FormulaToken>;

// A formula's text as an .xlsx keeps it (without the leading "="), as
// tokens; none where it uses anything outside what is computed.
std::optional<FormulaTokens> parseFormulaText(QStringView text);

// The sheet as the computation sees it.
class FormulaSheet
{
public:
    struct Cell
    {
        enum Kind : quint8 {
            Value,   // a value the file holds (an empty cell: Empty)
            Formula, // a formula to compute
            Unknown, // a value that is not known exactly
        } kind = Value;
        FormulaValue value;
    };
    struct Expression
    {
        std::optional<FormulaTokens> tokens;     // none: outside what is computed
        std::optional<FormulaValue> held;        // what the formula gives where it cannot be computed, if the file holds it
    };

    virtual Cell cell(int row, int col) = 0;
    // The expression of a cell that cell() called a formula.
    virtual Expression expression(int row, int col) = 0;

protected:
    ~FormulaSheet() = default;
};

class FormulaComputer
{
public:
    // Formulas followed within one run of the stack.
    static constexpr int MaxDepth = 64;
    // The most characters a cell holds.
    static constexpr qsizetype MaxText = 32767;

    FormulaComputer(FormulaSheet &sheet, TableBuilder &builder) : m_sheet(sheet), m_builder(builder) {}

    // The value of the formula in that cell; none where it cannot be computed
    // exactly. A value that is a reference to an empty cell is 0.
    std::optional<FormulaValue> value(int row, int col);

private:
    enum class Outcome { Done, NotHeld, TooDeep };
    struct Entry
    {
        enum State : quint8 { InProgress, Done, Failed } state = InProgress;
        FormulaValue value;
    };
    static std::uint64_t key(int row, int col) { return (std::uint64_t(std::uint32_t(row)) << 32) | std::uint32_t(col); }

    Outcome compute(std::uint64_t at, int depth);
    Outcome evaluate(const FormulaTokens &tokens, int depth, FormulaValue &out);
    void remember(std::uint64_t at, std::optional<FormulaValue> value);

    FormulaSheet &m_sheet;
    TableBuilder &m_builder;
    std::unordered_map<std::uint64_t, Entry> m_memo;
    std::uint64_t m_capped = 0; // the formula where the last run reached MaxDepth
};

} // namespace WorkbookReader::detail
