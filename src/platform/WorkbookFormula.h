#pragma once
// Formulas whose result a workbook does not hold, or holds where its writer
// computed nothing, computed where that can be done exactly, for .xls and
// .xlsx alike. What is computed, each as LibreOffice Calc computes it: text
// literals, numbers, TRUE and FALSE, references to cells and ranges of the
// sheet read (and in an .xls of the workbook's other worksheets, whose
// formulas are not computed: their saved results count where believed),
// parentheses, "&", + - * / and the signs and %, the six
// comparisons (texts only compared for equality, which does not depend on
// a collation), IF, IFERROR, SUM, ROW, LEN, LEFT, RIGHT, MID, DATE,
// CONCATENATE, TRIM, UPPER, LOWER, AND, OR, NOT, ISBLANK, ABS, INT, MOD,
// ROUND, COUNT, COUNTA, MAX, MIN and VLOOKUP (an exact match, or the
// nearest one below in a first column of numbers that rise). Where the
// programs part (a boolean in a range, a number that lies on a rounding's
// edge, a text whose case a language decides), nothing is computed.
// A number joined to a text must be whole (below 10^15), since only then is
// its text the same in every spreadsheet program. Anything else (another
// function, another workbook, a name, a text taken as a number) has no value
// here, and the cell is marked as one the file does not hold. An error a
// computation gives (#DIV/0!, #VALUE!) is its value, as the writer would
// have saved it.
//
// A chain of formulas is followed as deep as it goes: where it runs deeper
// than the stack may follow (MaxDepth), the computation begins again from the
// deepest formula reached, so that the result does not depend on the order
// the cells were written in. A formula that comes back to itself has no value.
//
// What the computation keeps (each formula's value, computed texts) is
// charged to the TableBuilder's limits as it grows; a formula's value the
// sheet keeps itself (FormulaSheet::keep) is not kept here.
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
    // Other: a value not known exactly (a cell the computation cannot read,
    // a formula it cannot compute); Boolean: `number` 0 or 1; Error: `text`
    // is the error value's text.
    enum Kind : quint8 { Empty, Text, Number, Other, Boolean, Error } kind = Empty;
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
    static FormulaValue ofBoolean(bool b)
    {
        FormulaValue v;
        v.kind = Boolean;
        v.number = b ? 1 : 0;
        return v;
    }
    static FormulaValue ofError(QString text)
    {
        FormulaValue v;
        v.kind = Error;
        v.text = std::move(text);
        return v;
    }
    static FormulaValue ofKind(Kind kind)
    {
        FormulaValue v;
        v.kind = kind;
        return v;
    }
};

// The operators of an Operator token.
enum class FormulaOperator : quint8 { Add, Subtract, Multiply, Divide, Less, LessOrEqual, Equal, GreaterOrEqual, Greater, NotEqual, Minus, Plus, Percent };

// The functions of a Function token, by their number in the BIFF function
// table (which the .xls expressions name them by); Unknown: any other.
namespace FormulaFunction {
constexpr int Unknown = -1, Count = 0, If = 1, Sum = 4, Min = 6, Max = 7, Row = 8, Abs = 24, Int = 25, Round = 27,
              Mid = 31, Len = 32, True = 34, False = 35, And = 36, Or = 37, Not = 38, Mod = 39, Date = 65,
              VLookup = 102, Lower = 112, Upper = 113, Left = 115, Right = 116, Trim = 118, IsBlank = 129,
              CountA = 169, Concatenate = 336,
              IfError = 480; // no function of the BIFF8 table: an .xlsx formula's only
}

// One step of an expression in reverse Polish order.
struct FormulaToken
{
    enum Kind : quint8 { Literal, Ref, Range, Join, Operator, Function } kind = Literal;
    int row = 0;        // Ref, Range: the (first) cell's 0-based row; Function: the number of its arguments
    int col = 0;        // Ref, Range: the (first) cell's 0-based column; Operator: a FormulaOperator; Function: a FormulaFunction
    FormulaValue value; // Literal
    int lastRow = 0;    // Range: its last cell
    int lastCol = 0;
    int sheet = -1;     // Ref, Range: another worksheet of the workbook, by its place; -1: the sheet read
};
using FormulaTokens = std::vector<FormulaToken>;

// A formula's text as an .xlsx keeps it (without the leading "="), as
// tokens; none where it is not read (a quoted sheet name, an error literal,
// a part this parser does not know). A function or a name outside what is
// computed is read as a token that gives no value.
std::optional<FormulaTokens> parseFormulaText(QStringView text);

// What a formula gives, as far as its last step tells: always text (a text
// literal, "&", a function of text), always something else, or either.
enum class FormulaResultKind { Number, Text, Either };
FormulaResultKind formulaResultKind(const FormulaTokens &tokens);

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
    // A cell of another worksheet: a value, or Unknown (its formulas are not
    // computed).
    virtual Cell otherCell(int sheet, int row, int col)
    {
        (void)sheet, (void)row, (void)col;
        return {Cell::Unknown, {}};
    }
    // The expression of a cell that cell() called a formula.
    virtual Expression expression(int row, int col) = 0;
    // The value computed for a formula (none: it has none). True when the
    // sheet keeps it and cell() gives it from then on (none as Unknown): the
    // computation then holds nothing of it.
    virtual bool keep(int /*row*/, int /*col*/, const std::optional<FormulaValue> & /*value*/) { return false; }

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
    // The most cells a range of a formula may span to be computed.
    static constexpr qint64 MaxRangeCells = 65536;

    FormulaComputer(FormulaSheet &sheet, TableBuilder &builder, bool date1904 = false)
        : m_sheet(sheet), m_builder(builder), m_date1904(date1904)
    {
    }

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
    Outcome evaluate(const FormulaTokens &tokens, int depth, int row, FormulaValue &out);
    // A cell's value for the expression: Other where it is not known.
    Outcome cellValue(int sheet, int row, int col, int depth, FormulaValue &out);
    // An argument of a function: a range stands as itself; `reference`: a
    // value a cell's reference gave.
    struct Argument
    {
        FormulaValue value;
        const FormulaToken *range = nullptr;
        bool reference = false;
    };
    Outcome sum(const FormulaToken &range, int depth, double &total, double &carry, FormulaValue &error);
    // The functions that take ranges (SUM, COUNT, COUNTA, MAX, MIN, VLOOKUP).
    Outcome rangeFunction(int function, std::vector<Argument> &args, int depth, FormulaValue &out);
    Outcome aggregate(int function, std::vector<Argument> &args, int depth, FormulaValue &out);
    Outcome lookup(std::vector<Argument> &args, int depth, FormulaValue &out);
    FormulaValue function(int function, std::vector<Argument> &args, int row) const;
    void remember(std::uint64_t at, std::optional<FormulaValue> value);
    // Whether the sheet keeps that formula's value (it was computed).
    bool kept(std::uint64_t at);
    // The value computed for a formula, from the memo or the sheet.
    FormulaValue computed(std::uint64_t at);

    FormulaSheet &m_sheet;
    TableBuilder &m_builder;
    const bool m_date1904;
    std::unordered_map<std::uint64_t, Entry> m_memo;
    std::uint64_t m_capped = 0; // the formula where the last run reached MaxDepth
};

} // namespace WorkbookReader::detail
