#include "platform/WorkbookFormula.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/WorkbookSheet.h"

namespace WorkbookReader::detail {

namespace {

// A recursive descent over a formula's text, by the operators' precedence:
//   comparison := join (("=" | "<>" | "<" | "<=" | ">" | ">=") join)*
//   join       := additive ("&" additive)*
//   additive   := term (("+" | "-") term)*
//   term       := unary (("*" | "/") unary)*
//   unary      := ("-" | "+") unary | percent
//   percent    := primary "%"*
//   primary    := "(" comparison ")" | text | number | TRUE | FALSE | cell | cell ":" cell
//                 | name "(" [comparison ("," comparison)*] ")" | another name
// Blanks between the parts are allowed, as spreadsheet programs write them.
class TextParser
{
public:
    explicit TextParser(QStringView text) : m_text(text) {}

    std::optional<FormulaTokens> parse()
    {
        if (!comparison(0))
            return std::nullopt;
        blanks();
        if (m_at != m_text.size())
            return std::nullopt;
        return std::move(m_out);
    }

private:
    static constexpr int MaxNesting = 64;

    void blanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == u' ' || m_text[m_at] == u'\n' || m_text[m_at] == u'\r'
                                        || m_text[m_at] == u'\t'))
            ++m_at;
    }
    bool take(QStringView what)
    {
        blanks();
        if (m_text.sliced(m_at).startsWith(what)) {
            m_at += what.size();
            return true;
        }
        return false;
    }
    bool take(char16_t c) { return take(QStringView(&c, 1)); }
    void op(FormulaOperator o) { m_out.push_back({FormulaToken::Operator, 0, int(o), {}}); }

    bool comparison(int nesting)
    {
        if (nesting > MaxNesting || !join(nesting))
            return false;
        for (;;) {
            FormulaOperator o;
            if (take(u"<>"))
                o = FormulaOperator::NotEqual;
            else if (take(u"<="))
                o = FormulaOperator::LessOrEqual;
            else if (take(u">="))
                o = FormulaOperator::GreaterOrEqual;
            else if (take(u'<'))
                o = FormulaOperator::Less;
            else if (take(u'>'))
                o = FormulaOperator::Greater;
            else if (take(u'='))
                o = FormulaOperator::Equal;
            else
                return true;
            if (!join(nesting))
                return false;
            op(o);
        }
    }
    bool join(int nesting)
    {
        if (!additive(nesting))
            return false;
        while (take(u'&')) {
            if (!additive(nesting))
                return false;
            m_out.push_back({FormulaToken::Join, 0, 0, {}});
        }
        return true;
    }
    // A level of left-associative operators of two characters' choice over
    // operands that `operand` reads.
    bool level(int nesting, bool (TextParser::*operand)(int), char16_t first, FormulaOperator firstOp,
               char16_t second, FormulaOperator secondOp)
    {
        if (!(this->*operand)(nesting))
            return false;
        for (;;) {
            const bool isFirst = take(first);
            if (!isFirst && !take(second))
                return true;
            if (!(this->*operand)(nesting))
                return false;
            op(isFirst ? firstOp : secondOp);
        }
    }
    bool additive(int nesting)
    {
        return level(nesting, &TextParser::term, u'+', FormulaOperator::Add, u'-', FormulaOperator::Subtract);
    }
    bool term(int nesting)
    {
        return level(nesting, &TextParser::unary, u'*', FormulaOperator::Multiply, u'/', FormulaOperator::Divide);
    }
    bool unary(int nesting)
    {
        if (nesting > MaxNesting)
            return false;
        const bool minus = take(u'-');
        if (minus || take(u'+')) {
            if (!unary(nesting + 1))
                return false;
            op(minus ? FormulaOperator::Minus : FormulaOperator::Plus);
            return true;
        }
        if (!primary(nesting))
            return false;
        while (take(u'%'))
            op(FormulaOperator::Percent);
        return true;
    }

    bool primary(int nesting)
    {
        blanks();
        if (m_at >= m_text.size())
            return false;
        const QChar c = m_text[m_at];
        if (c == u'(') {
            ++m_at;
            return comparison(nesting + 1) && take(u')');
        }
        if (c == u'"')
            return text();
        if (c.isDigit() || c == u'.')
            return number();
        return name(nesting);
    }

    // "..." with "" for a quote inside.
    bool text()
    {
        QString s;
        for (++m_at; m_at < m_text.size(); ++m_at) {
            if (m_text[m_at] != u'"') {
                s += m_text[m_at];
                continue;
            }
            if (m_at + 1 < m_text.size() && m_text[m_at + 1] == u'"') {
                s += u'"';
                ++m_at;
                continue;
            }
            ++m_at;
            if (s.size() > FormulaComputer::MaxText)
                return false;
            m_out.push_back({FormulaToken::Literal, 0, 0, FormulaValue::ofText(std::move(s))});
            return true;
        }
        return false; // no closing quote
    }

    bool number()
    {
        const qsizetype from = m_at;
        while (m_at < m_text.size() && (m_text[m_at].isDigit() || m_text[m_at] == u'.'))
            ++m_at;
        if (m_at < m_text.size() && (m_text[m_at] == u'E' || m_text[m_at] == u'e')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == u'+' || m_text[m_at] == u'-'))
                ++m_at;
            while (m_at < m_text.size() && m_text[m_at].isDigit())
                ++m_at;
        }
        bool ok = false;
        const double v = m_text.sliced(from, m_at - from).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        m_out.push_back({FormulaToken::Literal, 0, 0, FormulaValue::ofNumber(v)});
        return true;
    }

    QStringView word()
    {
        const qsizetype from = m_at;
        while (m_at < m_text.size()
               && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'$' || m_text[m_at] == u'_'
                   || m_text[m_at] == u'.'))
            ++m_at;
        return m_text.sliced(from, m_at - from);
    }

    // A cell ("B2", "$B$2").
    static bool cell(QStringView word, int &row, int &col)
    {
        QString bare = word.toString();
        bare.remove(u'$');
        if (word.size() - bare.size() > 2 || word.endsWith(u'$'))
            return false;
        const QByteArray latin = bare.toLatin1();
        return parseCellRef(std::string_view(latin.constData(), std::size_t(latin.size())), row, col);
    }

    // A function, a cell, a range, TRUE or FALSE; another name (a defined
    // name, another sheet's cell) gives no value.
    bool name(int nesting)
    {
        const QStringView w = word();
        if (w.isEmpty())
            return false;
        if (take(u'('))
            return function(w, nesting);
        int row = 0, col = 0;
        if (cell(w, row, col)) {
            blanks();
            if (m_at < m_text.size() && m_text[m_at] == u'!')
                return false;
            if (take(u':')) {
                blanks();
                int lastRow = 0, lastCol = 0;
                if (!cell(word(), lastRow, lastCol))
                    return false;
                m_out.push_back({FormulaToken::Range, std::min(row, lastRow), std::min(col, lastCol), {},
                                 std::max(row, lastRow), std::max(col, lastCol)});
                return true;
            }
            m_out.push_back({FormulaToken::Ref, row, col, {}});
            return true;
        }
        if (w.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
            || w.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
            m_out.push_back({FormulaToken::Literal, 0, 0, FormulaValue::ofBoolean(w.size() == 4)});
            return true;
        }
        blanks();
        if (m_at < m_text.size() && (m_text[m_at] == u'!' || m_text[m_at] == u':'))
            return false;
        m_out.push_back({FormulaToken::Literal, 0, 0, FormulaValue::ofKind(FormulaValue::Other)});
        return true;
    }

    bool function(QStringView w, int nesting)
    {
        static constexpr std::pair<const char *, int> Names[] = {
            {"IF", FormulaFunction::If},          {"SUM", FormulaFunction::Sum},
            {"ROW", FormulaFunction::Row},        {"MID", FormulaFunction::Mid},
            {"LEN", FormulaFunction::Len},        {"TRUE", FormulaFunction::True},
            {"FALSE", FormulaFunction::False},    {"DATE", FormulaFunction::Date},
            {"LEFT", FormulaFunction::Left},      {"RIGHT", FormulaFunction::Right},
            {"CONCATENATE", FormulaFunction::Concatenate}, {"COUNT", FormulaFunction::Count},
            {"COUNTA", FormulaFunction::CountA},  {"MIN", FormulaFunction::Min},
            {"MAX", FormulaFunction::Max},        {"ABS", FormulaFunction::Abs},
            {"INT", FormulaFunction::Int},        {"ROUND", FormulaFunction::Round},
            {"AND", FormulaFunction::And},        {"OR", FormulaFunction::Or},
            {"NOT", FormulaFunction::Not},        {"MOD", FormulaFunction::Mod},
            {"VLOOKUP", FormulaFunction::VLookup}, {"LOWER", FormulaFunction::Lower},
            {"UPPER", FormulaFunction::Upper},    {"TRIM", FormulaFunction::Trim},
            {"ISBLANK", FormulaFunction::IsBlank}, {"IFERROR", FormulaFunction::IfError}};
        int id = FormulaFunction::Unknown;
        for (const auto &[n, f] : Names)
            if (w.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                id = f;
        // ROW of a cell or a range is its (first) row.
        if (id == FormulaFunction::Row) {
            const qsizetype mark = m_at;
            const std::size_t tokens = m_out.size();
            if (!take(u')') && comparison(nesting + 1) && take(u')') && m_out.size() == tokens + 1
                && (m_out.back().kind == FormulaToken::Ref || m_out.back().kind == FormulaToken::Range)) {
                m_out.back() = {FormulaToken::Literal, 0, 0, FormulaValue::ofNumber(m_out.back().row + 1)};
                return true;
            }
            m_at = mark;
            m_out.resize(tokens);
        }
        int count = 0;
        if (!take(u')')) {
            do {
                if (!comparison(nesting + 1))
                    return false;
                ++count;
            } while (take(u','));
            if (!take(u')'))
                return false;
        }
        m_out.push_back({FormulaToken::Function, count, id, {}});
        return true;
    }

    QStringView m_text;
    qsizetype m_at = 0;
    FormulaTokens m_out;
};

// The text "&" makes of a value: a whole number as its digits. A boolean has
// none that every program agrees on (Calc joins TRUE as 1, Excel as TRUE).
std::optional<QString> textOf(const FormulaValue &v)
{
    switch (v.kind) {
    case FormulaValue::Text:
        return v.text;
    case FormulaValue::Empty:
        return QString();
    case FormulaValue::Number:
        if (std::abs(v.number) < 1e15 && v.number == std::trunc(v.number))
            return QString::number(qint64(v.number));
        return std::nullopt;
    case FormulaValue::Boolean:
    case FormulaValue::Other:
    case FormulaValue::Error:
        break;
    }
    return std::nullopt;
}

// Calc's approximate equality of two numbers (within 2^-48 of the first).
bool approxEqual(double a, double b)
{
    if (a == b)
        return true;
    return std::abs(a - b) < std::abs(a) * (1.0 / (16777216.0 * 16777216.0));
}

// Calc's sum and difference: a result within rounding of 0 is 0.
double approxAdd(double a, double b)
{
    if (((a < 0 && b > 0) || (b < 0 && a > 0)) && approxEqual(a, -b))
        return 0;
    return a + b;
}

// A whole number an argument stands for; none where it is not one.
std::optional<qint64> wholeOf(const FormulaValue &v)
{
    if ((v.kind == FormulaValue::Number || v.kind == FormulaValue::Boolean) && std::abs(v.number) < 1e9
        && v.number == std::trunc(v.number))
        return qint64(v.number);
    if (v.kind == FormulaValue::Empty)
        return 0;
    return std::nullopt;
}

} // namespace

std::optional<FormulaTokens> parseFormulaText(QStringView text)
{
    // A formula of an .xlsx is at most 8,192 characters.
    if (text.size() > 8192)
        return std::nullopt;
    return TextParser(text).parse();
}

std::optional<FormulaValue> FormulaComputer::value(int row, int col)
{
    const std::uint64_t at = key(row, col);
    // The formulas where a run began; a run that reaches MaxDepth is begun
    // again from the formula it reached, and the one before it afterwards.
    std::vector<std::uint64_t> runs{at};
    while (!runs.empty()) {
        if (kept(runs.back()) || compute(runs.back(), 0) != Outcome::TooDeep) {
            runs.pop_back();
            continue;
        }
        if (std::find(runs.begin(), runs.end(), m_capped) != runs.end()) {
            // Each of these formulas needs the next one's value, and the last
            // one needs an earlier one's: they come back to themselves.
            for (const std::uint64_t p : runs)
                if (!m_memo.count(p) && !kept(p))
                    remember(p, std::nullopt);
            break;
        }
        runs.push_back(m_capped);
    }
    const auto it = m_memo.find(at);
    if (it == m_memo.end()) {
        const FormulaSheet::Cell c = m_sheet.cell(row, col);
        return c.kind == FormulaSheet::Cell::Value ? std::optional<FormulaValue>(c.value) : std::nullopt;
    }
    if (it->second.state != Entry::Done)
        return std::nullopt;
    return it->second.value;
}

bool FormulaComputer::kept(std::uint64_t at)
{
    return !m_memo.count(at) && m_sheet.cell(int(at >> 32), int(at & 0xFFFFFFFF)).kind != FormulaSheet::Cell::Formula;
}

FormulaValue FormulaComputer::computed(std::uint64_t at)
{
    if (const auto it = m_memo.find(at); it != m_memo.end())
        return it->second.value;
    const FormulaSheet::Cell c = m_sheet.cell(int(at >> 32), int(at & 0xFFFFFFFF));
    return c.kind == FormulaSheet::Cell::Value ? c.value : FormulaValue::ofKind(FormulaValue::Other);
}

FormulaComputer::Outcome FormulaComputer::compute(std::uint64_t at, int depth)
{
    if (const auto it = m_memo.find(at); it != m_memo.end())
        return it->second.state == Entry::Done ? Outcome::Done : Outcome::NotHeld; // a formula in progress comes back to itself
    if (depth > MaxDepth) {
        m_capped = at;
        return Outcome::TooDeep;
    }
    const int row = int(at >> 32);
    const FormulaSheet::Expression e = m_sheet.expression(row, int(at & 0xFFFFFFFF));
    m_memo[at]; // in progress
    FormulaValue v;
    Outcome o = e.tokens ? evaluate(*e.tokens, depth, row, v) : Outcome::NotHeld;
    if (o == Outcome::TooDeep) {
        m_memo.erase(at); // nothing is known of it yet
        return o;
    }
    if (o == Outcome::NotHeld && e.held) {
        v = *e.held;
        o = Outcome::Done;
    }
    remember(at, o == Outcome::Done ? std::optional<FormulaValue>(std::move(v)) : std::nullopt);
    return o;
}

void FormulaComputer::remember(std::uint64_t at, std::optional<FormulaValue> value)
{
    if (m_sheet.keep(int(at >> 32), int(at & 0xFFFFFFFF), value)) {
        m_memo.erase(at);
        return;
    }
    // The entry, the map's node and bucket, and a text's characters.
    m_builder.chargeBytes(qint64(sizeof(std::pair<const std::uint64_t, Entry>)) + 32);
    Entry &e = m_memo[at];
    if (!value) {
        e.state = Entry::Failed;
        return;
    }
    if (value->kind == FormulaValue::Text)
        m_builder.chargeBytes(TableBuilder::textBytes(value->text));
    e.state = Entry::Done;
    e.value = std::move(*value);
}

FormulaComputer::Outcome FormulaComputer::cellValue(int sheet, int row, int col, int depth, FormulaValue &out)
{
    const FormulaSheet::Cell c = sheet < 0 ? m_sheet.cell(row, col) : m_sheet.otherCell(sheet, row, col);
    if (sheet >= 0 && c.kind != FormulaSheet::Cell::Value) {
        out = FormulaValue::ofKind(FormulaValue::Other);
        return Outcome::Done;
    }
    if (c.kind == FormulaSheet::Cell::Unknown) {
        out = FormulaValue::ofKind(FormulaValue::Other);
        return Outcome::Done;
    }
    if (c.kind == FormulaSheet::Cell::Value) {
        out = c.value;
        return Outcome::Done;
    }
    const std::uint64_t ref = key(row, col);
    const Outcome o = compute(ref, depth + 1);
    if (o == Outcome::TooDeep)
        return o;
    out = o == Outcome::Done ? computed(ref) : FormulaValue::ofKind(FormulaValue::Other);
    return Outcome::Done;
}

// The numbers of a range added up as Calc adds them (with the error of each
// addition carried, Neumaier's way); texts, booleans and empty cells of a
// range are passed over.
FormulaComputer::Outcome FormulaComputer::sum(const FormulaToken &range, int depth, double &total, double &carry,
                                              FormulaValue &error)
{
    if (qint64(range.lastRow - range.row + 1) * (range.lastCol - range.col + 1) > MaxRangeCells) {
        error = FormulaValue::ofKind(FormulaValue::Other);
        return Outcome::Done;
    }
    for (int r = range.row; r <= range.lastRow; ++r) {
        for (int c = range.col; c <= range.lastCol; ++c) {
            FormulaValue v;
            if (cellValue(range.sheet, r, c, depth, v) == Outcome::TooDeep)
                return Outcome::TooDeep;
            if (v.kind == FormulaValue::Other) {
                error = std::move(v);
                return Outcome::Done; // the sum is not known, whatever follows
            }
            if (v.kind == FormulaValue::Error) {
                error = std::move(v);
                continue;
            }
            if (v.kind != FormulaValue::Number)
                continue;
            const double t = total + v.number;
            carry += std::abs(total) >= std::abs(v.number) ? (total - t) + v.number : (v.number - t) + total;
            total = t;
        }
    }
    return Outcome::Done;
}

namespace {

// A number an operator takes: Other where the operand is not one (a text is
// not read as a number here: that depends on the program's settings).
FormulaValue numberOf(const FormulaValue &v)
{
    switch (v.kind) {
    case FormulaValue::Number:
    case FormulaValue::Error:
    case FormulaValue::Other:
        return v;
    case FormulaValue::Boolean:
        return FormulaValue::ofNumber(v.number);
    case FormulaValue::Empty:
        return FormulaValue::ofNumber(0);
    case FormulaValue::Text:
        break;
    }
    return FormulaValue::ofKind(FormulaValue::Other);
}

// Of two operands, the one that passes on: a value not known, else an error.
const FormulaValue *failing(const FormulaValue &a, const FormulaValue &b)
{
    if (a.kind == FormulaValue::Other || b.kind == FormulaValue::Other)
        return a.kind == FormulaValue::Other ? &a : &b;
    if (a.kind == FormulaValue::Error)
        return &a;
    if (b.kind == FormulaValue::Error)
        return &b;
    return nullptr;
}

FormulaValue arithmetic(FormulaOperator o, const FormulaValue &left, const FormulaValue &right)
{
    const FormulaValue a = numberOf(left), b = numberOf(right);
    if (const FormulaValue *f = failing(a, b))
        return *f;
    double r = 0;
    switch (o) {
    case FormulaOperator::Add:
        r = approxAdd(a.number, b.number);
        break;
    case FormulaOperator::Subtract:
        r = approxAdd(a.number, -b.number);
        break;
    case FormulaOperator::Multiply:
        r = a.number * b.number;
        break;
    default: // Divide
        if (b.number == 0)
            return FormulaValue::ofError(QStringLiteral("#DIV/0!"));
        r = a.number / b.number;
        break;
    }
    return std::isfinite(r) ? FormulaValue::ofNumber(r) : FormulaValue::ofError(QStringLiteral("#NUM!"));
}

// A comparison as Calc makes it: an empty cell is 0 beside a number and ""
// beside a text, a boolean is a number, a number is less than any text;
// texts are compared only for equality (case aside), since their order
// depends on the collation.
FormulaValue comparison(FormulaOperator o, FormulaValue a, FormulaValue b)
{
    if (const FormulaValue *f = failing(a, b))
        return *f;
    const auto settle = [](FormulaValue &v, const FormulaValue &other) {
        if (v.kind == FormulaValue::Empty)
            v = other.kind == FormulaValue::Text ? FormulaValue::ofText(QString()) : FormulaValue::ofNumber(0);
        else if (v.kind == FormulaValue::Boolean)
            v.kind = FormulaValue::Number;
    };
    settle(a, b);
    settle(b, a);
    int order; // <0, 0, >0
    if (a.kind == FormulaValue::Text && b.kind == FormulaValue::Text) {
        const bool equal = a.text.compare(b.text, Qt::CaseInsensitive) == 0;
        if (o != FormulaOperator::Equal && o != FormulaOperator::NotEqual)
            return FormulaValue::ofKind(FormulaValue::Other);
        order = equal ? 0 : 1;
    } else if (a.kind == FormulaValue::Text || b.kind == FormulaValue::Text) {
        order = a.kind == FormulaValue::Text ? 1 : -1;
    } else {
        order = approxEqual(a.number, b.number) ? 0 : a.number < b.number ? -1 : 1;
    }
    switch (o) {
    case FormulaOperator::Less:
        return FormulaValue::ofBoolean(order < 0);
    case FormulaOperator::LessOrEqual:
        return FormulaValue::ofBoolean(order <= 0);
    case FormulaOperator::Equal:
        return FormulaValue::ofBoolean(order == 0);
    case FormulaOperator::GreaterOrEqual:
        return FormulaValue::ofBoolean(order >= 0);
    case FormulaOperator::Greater:
        return FormulaValue::ofBoolean(order > 0);
    default: // NotEqual
        return FormulaValue::ofBoolean(order != 0);
    }
}

// ROUND as the programs round: half away from zero, at 10^-digits. Where
// the number scaled lies this close to a half without being one, their
// corrections for binary fractions (2.675 is held as 2.67499999...) part,
// and nothing is computed; so too beyond 15 digits.
FormulaValue roundedTo(double x, double digits)
{
    if (digits != std::trunc(digits) || std::abs(digits) > 15)
        return FormulaValue::ofKind(FormulaValue::Other);
    const int d = int(digits);
    if (x == 0 || (d >= 0 && x == std::trunc(x)))
        return FormulaValue::ofNumber(x);
    const double factor = std::pow(10.0, std::abs(d));
    const double y = d >= 0 ? std::abs(x) * factor : std::abs(x) / factor;
    if (!(y < 1e15))
        return FormulaValue::ofKind(FormulaValue::Other);
    const double fraction = y - std::floor(y);
    if (fraction != 0.5 && std::abs(fraction - 0.5) <= std::max(1.0, y) * 1e-9)
        return FormulaValue::ofKind(FormulaValue::Other);
    const double r = std::floor(y) + (fraction >= 0.5 ? 1 : 0);
    const double v = d >= 0 ? r / factor : r * factor;
    return FormulaValue::ofNumber(x < 0 ? -v : v);
}

} // namespace

FormulaValue FormulaComputer::function(int function, std::vector<Argument> &arguments, int row) const
{
    const std::size_t count = arguments.size();
    std::vector<FormulaValue> args;
    args.reserve(count);
    for (Argument &a : arguments) {
        if (a.range)
            return FormulaValue::ofKind(FormulaValue::Other); // a range where a value is taken
        args.push_back(std::move(a.value));
    }
    // The text of an argument; an error or a value not known passes on.
    const auto textArg = [&](std::size_t i, QString &out) -> const FormulaValue * {
        if (args[i].kind == FormulaValue::Other || args[i].kind == FormulaValue::Error)
            return &args[i];
        const auto t = textOf(args[i]);
        if (!t)
            return nullptr;
        out = *t;
        return &args[i];
    };
    const auto unknown = [] { return FormulaValue::ofKind(FormulaValue::Other); };
    switch (function) {
    case FormulaFunction::If: {
        if (count < 2 || count > 3)
            return unknown();
        const FormulaValue &c = args[0];
        if (c.kind == FormulaValue::Other || c.kind == FormulaValue::Error)
            return c;
        if (c.kind == FormulaValue::Text)
            return unknown(); // an error whose code differs between programs
        if (c.number != 0)
            return args[1];
        return count == 3 ? args[2] : FormulaValue::ofBoolean(false);
    }
    case FormulaFunction::Row:
        return count == 0 ? FormulaValue::ofNumber(row + 1) : unknown();
    case FormulaFunction::True:
    case FormulaFunction::False:
        return count == 0 ? FormulaValue::ofBoolean(function == FormulaFunction::True) : unknown();
    case FormulaFunction::Concatenate: {
        QString s;
        for (std::size_t i = 0; i < count; ++i) {
            QString part;
            const FormulaValue *v = textArg(i, part);
            if (!v || v->kind == FormulaValue::Other || v->kind == FormulaValue::Error)
                return v ? *v : unknown();
            if (s.size() + part.size() > MaxText)
                return unknown();
            s += part;
        }
        return count ? FormulaValue::ofText(std::move(s)) : unknown();
    }
    case FormulaFunction::Len:
    case FormulaFunction::Left:
    case FormulaFunction::Right:
    case FormulaFunction::Mid: {
        const std::size_t least = function == FormulaFunction::Mid ? 3 : 1;
        const std::size_t most = function == FormulaFunction::Len ? 1 : function == FormulaFunction::Mid ? 3 : 2;
        if (count < least || count > most)
            return unknown();
        QString t;
        const FormulaValue *v = textArg(0, t);
        if (!v || v->kind == FormulaValue::Other || v->kind == FormulaValue::Error)
            return v ? *v : unknown();
        if (function == FormulaFunction::Len)
            return FormulaValue::ofNumber(double(t.size()));
        for (std::size_t i = 1; i < count; ++i)
            if (args[i].kind == FormulaValue::Other || args[i].kind == FormulaValue::Error)
                return args[i];
        const auto first = count > 1 ? wholeOf(args[1]) : std::optional<qint64>(1);
        if (!first)
            return unknown();
        if (function == FormulaFunction::Mid) {
            const auto length = wholeOf(args[2]);
            if (!length)
                return unknown();
            if (*first < 1 || *length < 0)
                return unknown(); // an error whose code differs between programs (Calc: Err:502)
            return FormulaValue::ofText(*first > t.size() ? QString() : t.mid(*first - 1, *length));
        }
        if (*first < 0)
            return unknown();
        return FormulaValue::ofText(function == FormulaFunction::Left ? t.left(*first) : t.right(*first));
    }
    case FormulaFunction::Date: {
        if (count != 3 || m_date1904)
            return unknown();
        for (const FormulaValue &a : args)
            if (a.kind == FormulaValue::Other || a.kind == FormulaValue::Error)
                return a;
        const auto y = wholeOf(args[0]), m = wholeOf(args[1]), d = wholeOf(args[2]);
        // Years before 1900 (two-digit years among them) are read by each
        // program its own way.
        if (!y || !m || !d || *y < 1900 || *y > 9999)
            return unknown();
        const QDate date = QDate(int(*y), 1, 1).addMonths(int(*m - 1)).addDays(*d - 1);
        if (!date.isValid() || date < QDate(1900, 3, 1) || date.year() > 9999)
            return unknown();
        return FormulaValue::ofNumber(double(QDate(1899, 12, 30).daysTo(date)));
    }
    case FormulaFunction::IfError:
        if (count != 2 || args[0].kind == FormulaValue::Empty)
            return unknown(); // an empty cell: Calc and Excel differ
        return args[0].kind == FormulaValue::Error ? args[1] : args[0];
    case FormulaFunction::And:
    case FormulaFunction::Or:
    case FormulaFunction::Not: {
        if (count == 0 || (function == FormulaFunction::Not && count != 1))
            return unknown();
        bool all = true, any = false;
        for (const FormulaValue &a : args) {
            if (a.kind == FormulaValue::Other || a.kind == FormulaValue::Error)
                return a;
            // A text or an empty cell is read differently by each program.
            if (a.kind != FormulaValue::Number && a.kind != FormulaValue::Boolean)
                return unknown();
            all = all && a.number != 0;
            any = any || a.number != 0;
        }
        return FormulaValue::ofBoolean(function == FormulaFunction::And ? all : function == FormulaFunction::Or ? any : !any);
    }
    case FormulaFunction::IsBlank:
        if (count != 1 || !arguments[0].reference)
            return unknown();
        if (args[0].kind == FormulaValue::Other)
            return args[0];
        return FormulaValue::ofBoolean(args[0].kind == FormulaValue::Empty);
    case FormulaFunction::Abs:
    case FormulaFunction::Int:
    case FormulaFunction::Round:
    case FormulaFunction::Mod: {
        const std::size_t wanted = function == FormulaFunction::Abs || function == FormulaFunction::Int ? 1 : 2;
        if (count != wanted)
            return unknown();
        FormulaValue n[2];
        for (std::size_t i = 0; i < count; ++i) {
            n[i] = numberOf(args[i]);
            if (n[i].kind != FormulaValue::Number)
                return n[i];
        }
        const double x = n[0].number;
        if (function == FormulaFunction::Abs)
            return FormulaValue::ofNumber(std::abs(x));
        if (function == FormulaFunction::Int) {
            // Calc takes the floor of the number rounded to 15 digits: a
            // number that close to a whole one is left alone.
            const double whole = std::round(x);
            if (x != whole && std::abs(x - whole) <= std::abs(x) * 1e-13)
                return unknown();
            return FormulaValue::ofNumber(std::floor(x));
        }
        if (function == FormulaFunction::Mod) {
            // Whole numbers only: their remainder is exact.
            const double y = n[1].number;
            if (x != std::trunc(x) || y != std::trunc(y) || std::abs(x) >= 9007199254740992.0
                || std::abs(y) >= 9007199254740992.0)
                return unknown();
            if (y == 0)
                return FormulaValue::ofError(QStringLiteral("#DIV/0!"));
            double r = std::fmod(x, y);
            if (r != 0 && (r < 0) != (y < 0))
                r += y;
            return FormulaValue::ofNumber(r + 0.0);
        }
        return roundedTo(x, n[1].number);
    }
    case FormulaFunction::Trim:
    case FormulaFunction::Upper:
    case FormulaFunction::Lower: {
        if (count != 1)
            return unknown();
        if (args[0].kind == FormulaValue::Other || args[0].kind == FormulaValue::Error)
            return args[0];
        const auto t = textOf(args[0]);
        if (!t)
            return unknown();
        QString out;
        out.reserve(t->size());
        for (const QChar c : *t) {
            if (function == FormulaFunction::Trim) {
                // Spaces (U+0020 only) at either end go, and a run inside
                // becomes one.
                if (c != u' ' || (!out.isEmpty() && out.back() != u' '))
                    out += c;
            } else if (c.unicode() < 0x80) {
                out += function == FormulaFunction::Upper ? c.toUpper() : c.toLower();
            } else if (c.isLower() || c.isUpper() || c.isTitleCase() || c.toUpper() != c || c.toLower() != c
                       || c.isSurrogate()) {
                return unknown(); // a letter whose case a language decides
            } else {
                out += c;
            }
        }
        if (function == FormulaFunction::Trim && out.endsWith(u' '))
            out.chop(1);
        return FormulaValue::ofText(std::move(out));
    }
    default:
        return unknown();
    }
}

// The functions that take ranges; `out` is left empty for any other.
FormulaComputer::Outcome FormulaComputer::rangeFunction(int function, std::vector<Argument> &args, int depth,
                                                        FormulaValue &out)
{
    switch (function) {
    case FormulaFunction::Sum: {
        // Ranges are added up cell by cell; other arguments must be numbers.
        double total = 0, carry = 0;
        for (const Argument &a : args) {
            FormulaValue n;
            if (a.range) {
                double t = 0, c = 0;
                if (sum(*a.range, depth, t, c, n) == Outcome::TooDeep)
                    return Outcome::TooDeep;
                if (n.kind == FormulaValue::Empty)
                    n = FormulaValue::ofNumber(t + c);
            } else {
                n = numberOf(a.value);
            }
            if (n.kind != FormulaValue::Number) {
                out = n;
                return Outcome::Done;
            }
            const double s = total + n.number;
            carry += std::abs(total) >= std::abs(n.number) ? (total - s) + n.number : (n.number - s) + total;
            total = s;
        }
        out = FormulaValue::ofNumber(total + carry);
        return Outcome::Done;
    }
    case FormulaFunction::Count:
    case FormulaFunction::CountA:
    case FormulaFunction::Max:
    case FormulaFunction::Min:
        return aggregate(function, args, depth, out);
    case FormulaFunction::VLookup:
        return lookup(args, depth, out);
    default:
        return Outcome::Done;
    }
}

// COUNT, COUNTA, MAX and MIN as Calc computes them: in a range, COUNT takes
// the numbers, COUNTA every cell that is not empty (an error, an empty text
// among them), MAX and MIN the numbers (none: 0), passing over texts and
// empty cells; a boolean a formula of the range gives is a number to Calc
// and none to Excel: not computed. A value given as it is counts as a
// number where it is a number or a boolean.
FormulaComputer::Outcome FormulaComputer::aggregate(int function, std::vector<Argument> &args, int depth,
                                                    FormulaValue &out)
{
    const bool extreme = function == FormulaFunction::Max || function == FormulaFunction::Min;
    qint64 counted = 0;
    std::optional<double> best;
    // Takes one value; false where the result is settled in `out`.
    const auto take = [&](const FormulaValue &v, bool inRange) {
        switch (v.kind) {
        case FormulaValue::Other:
            out = v;
            return false;
        case FormulaValue::Empty:
            return true;
        case FormulaValue::Error:
            if (function == FormulaFunction::CountA) {
                ++counted;
                return true;
            }
            if (function == FormulaFunction::Count && inRange)
                return true;
            out = extreme ? v : FormulaValue::ofKind(FormulaValue::Other);
            return false;
        case FormulaValue::Text:
            if (function == FormulaFunction::CountA)
                ++counted;
            else if (!inRange) {
                out = FormulaValue::ofKind(FormulaValue::Other); // a text given as it is may be read as a number
                return false;
            }
            return true;
        case FormulaValue::Boolean:
            if (inRange) {
                out = FormulaValue::ofKind(FormulaValue::Other);
                return false;
            }
            [[fallthrough]];
        case FormulaValue::Number:
            ++counted;
            if (extreme && (!best || (function == FormulaFunction::Max ? v.number > *best : v.number < *best)))
                best = v.number;
            return true;
        }
        return true;
    };
    if (args.empty()) {
        out = FormulaValue::ofKind(FormulaValue::Other);
        return Outcome::Done;
    }
    for (const Argument &a : args) {
        if (!a.range) {
            if (!take(a.value, false))
                return Outcome::Done;
            continue;
        }
        const FormulaToken &r = *a.range;
        if (qint64(r.lastRow - r.row + 1) * (r.lastCol - r.col + 1) > MaxRangeCells) {
            out = FormulaValue::ofKind(FormulaValue::Other);
            return Outcome::Done;
        }
        for (int row = r.row; row <= r.lastRow; ++row)
            for (int col = r.col; col <= r.lastCol; ++col) {
                FormulaValue v;
                if (cellValue(r.sheet, row, col, depth, v) == Outcome::TooDeep)
                    return Outcome::TooDeep;
                if (!take(v, true))
                    return Outcome::Done;
            }
    }
    out = extreme ? FormulaValue::ofNumber(best.value_or(0)) : FormulaValue::ofNumber(double(counted));
    return Outcome::Done;
}

// VLOOKUP as Calc looks up. An exact match (a fourth argument FALSE or 0):
// the first row whose first cell equals the value, texts with case aside,
// numbers within Calc's approximate equality; none gives #N/A. A text with
// a wildcard (* ? ~), which Calc and Excel read as patterns in these files,
// is not looked up. Otherwise (TRUE, or no fourth argument) the nearest
// match below, only where the first column holds numbers that rise, since
// only there every program finds the same row. The value found in an empty
// cell is 0 to Excel and empty to Calc: not computed.
FormulaComputer::Outcome FormulaComputer::lookup(std::vector<Argument> &args, int depth, FormulaValue &out)
{
    out = FormulaValue::ofKind(FormulaValue::Other);
    if (args.size() < 3 || args.size() > 4 || !args[1].range || args[0].range || args[2].range
        || (args.size() == 4 && args[3].range))
        return Outcome::Done;
    const FormulaValue &key = args[0].value;
    const FormulaToken &table = *args[1].range;
    for (const Argument &a : args)
        if (!a.range && (a.value.kind == FormulaValue::Other || a.value.kind == FormulaValue::Error)) {
            out = a.value;
            return Outcome::Done;
        }
    bool exact = false;
    if (args.size() == 4) {
        const FormulaValue &how = args[3].value;
        if (how.kind != FormulaValue::Number && how.kind != FormulaValue::Boolean)
            return Outcome::Done;
        exact = how.number == 0;
    }
    const auto column = wholeOf(args[2].value);
    if (!column || *column < 1 || *column > table.lastCol - table.col + 1 || table.lastRow - table.row >= MaxRangeCells)
        return Outcome::Done;
    if (key.kind == FormulaValue::Text
        && (key.text.contains(u'*') || key.text.contains(u'?') || key.text.contains(u'~')))
        return Outcome::Done;
    if (key.kind != FormulaValue::Number && (key.kind != FormulaValue::Text || !exact))
        return Outcome::Done;
    int found = -1;
    double below = 0;
    for (int row = table.row; row <= table.lastRow; ++row) {
        FormulaValue v;
        if (cellValue(table.sheet, row, table.col, depth, v) == Outcome::TooDeep)
            return Outcome::TooDeep;
        if (v.kind == FormulaValue::Other || v.kind == FormulaValue::Boolean)
            return Outcome::Done;
        if (!exact) {
            if (v.kind != FormulaValue::Number || (row > table.row && !(v.number > below)))
                return Outcome::Done; // not numbers that rise
            below = v.number;
            if (v.number < key.number || approxEqual(v.number, key.number))
                found = row;
            continue;
        }
        const bool match = key.kind == FormulaValue::Text
                               ? v.kind == FormulaValue::Text && v.text.compare(key.text, Qt::CaseInsensitive) == 0
                               : v.kind == FormulaValue::Number && approxEqual(v.number, key.number);
        if (match) {
            found = row;
            break;
        }
    }
    if (found < 0) {
        out = FormulaValue::ofError(QStringLiteral("#N/A"));
        return Outcome::Done;
    }
    FormulaValue v;
    if (cellValue(table.sheet, found, table.col + int(*column) - 1, depth, v) == Outcome::TooDeep)
        return Outcome::TooDeep;
    if (v.kind != FormulaValue::Empty)
        out = std::move(v);
    return Outcome::Done;
}

FormulaComputer::Outcome FormulaComputer::evaluate(const FormulaTokens &tokens, int depth, int row, FormulaValue &out)
{
    // Values not known and errors are carried as values, so that IF passes
    // over the branch it does not take as a spreadsheet does.
    // A range is an argument of a function only: it stands as itself, and
    // any other use of it is not computed.
    std::vector<Argument> stack;
    const auto pop = [&stack] {
        FormulaValue v = std::move(stack.back().value);
        stack.pop_back();
        return v;
    };
    const auto push = [&stack](FormulaValue v) { stack.push_back({std::move(v)}); };
    for (const FormulaToken &t : tokens) {
        switch (t.kind) {
        case FormulaToken::Literal:
            push(t.value);
            break;
        case FormulaToken::Ref: {
            FormulaValue v;
            if (cellValue(t.sheet, t.row, t.col, depth, v) == Outcome::TooDeep)
                return Outcome::TooDeep;
            stack.push_back({std::move(v), nullptr, true});
            break;
        }
        case FormulaToken::Range:
            stack.push_back({FormulaValue::ofKind(FormulaValue::Other), &t});
            break;
        case FormulaToken::Join: {
            if (stack.size() < 2)
                return Outcome::NotHeld;
            const bool range = stack.back().range || stack[stack.size() - 2].range;
            const FormulaValue b = pop();
            const FormulaValue a = pop();
            if (range) {
                push(FormulaValue::ofKind(FormulaValue::Other));
                break;
            }
            if (const FormulaValue *f = failing(a, b)) {
                push(*f);
                break;
            }
            const auto x = textOf(a), y = textOf(b);
            if (!x || !y || x->size() + y->size() > MaxText)
                push(FormulaValue::ofKind(FormulaValue::Other));
            else
                push(FormulaValue::ofText(*x + *y));
            break;
        }
        case FormulaToken::Operator: {
            const auto o = FormulaOperator(t.col);
            if (o == FormulaOperator::Minus || o == FormulaOperator::Plus || o == FormulaOperator::Percent) {
                if (stack.empty())
                    return Outcome::NotHeld;
                if (stack.back().range)
                    stack.back() = {FormulaValue::ofKind(FormulaValue::Other)};
                if (o == FormulaOperator::Plus)
                    break; // the value as it is
                const FormulaValue v = numberOf(pop());
                push(v.kind != FormulaValue::Number ? v
                     : o == FormulaOperator::Minus  ? FormulaValue::ofNumber(-v.number)
                                                    : FormulaValue::ofNumber(v.number / 100));
                break;
            }
            if (stack.size() < 2)
                return Outcome::NotHeld;
            const bool range = stack.back().range || stack[stack.size() - 2].range;
            const FormulaValue b = pop();
            const FormulaValue a = pop();
            push(range                          ? FormulaValue::ofKind(FormulaValue::Other)
                 : o <= FormulaOperator::Divide ? arithmetic(o, a, b)
                                                : comparison(o, a, b));
            break;
        }
        case FormulaToken::Function: {
            const std::size_t count = std::size_t(t.row);
            if (count > stack.size())
                return Outcome::NotHeld;
            std::vector<Argument> args(std::make_move_iterator(stack.end() - qsizetype(count)),
                                       std::make_move_iterator(stack.end()));
            stack.resize(stack.size() - count);
            FormulaValue v;
            if (rangeFunction(t.col, args, depth, v) == Outcome::TooDeep)
                return Outcome::TooDeep;
            if (v.kind == FormulaValue::Empty)
                v = function(t.col, args, row);
            push(std::move(v));
            break;
        }
        }
    }
    if (stack.size() != 1 || stack.back().range || stack.back().value.kind == FormulaValue::Other)
        return Outcome::NotHeld;
    out = std::move(stack.back().value);
    if (out.kind == FormulaValue::Empty) // a reference to an empty cell gives 0
        out = FormulaValue::ofNumber(0);
    return Outcome::Done;
}

FormulaResultKind formulaResultKind(const FormulaTokens &tokens)
{
    if (tokens.empty())
        return FormulaResultKind::Either;
    const FormulaToken &t = tokens.back();
    switch (t.kind) {
    case FormulaToken::Literal:
        return t.value.kind == FormulaValue::Text     ? FormulaResultKind::Text
               : t.value.kind == FormulaValue::Other ? FormulaResultKind::Either
                                                      : FormulaResultKind::Number;
    case FormulaToken::Join:
        return FormulaResultKind::Text;
    case FormulaToken::Operator:
        return FormulaOperator(t.col) == FormulaOperator::Plus ? FormulaResultKind::Either : FormulaResultKind::Number;
    case FormulaToken::Function:
        switch (t.col) {
        case FormulaFunction::Concatenate:
        case FormulaFunction::Left:
        case FormulaFunction::Right:
        case FormulaFunction::Mid:
        case FormulaFunction::Trim:
        case FormulaFunction::Upper:
        case FormulaFunction::Lower:
            return FormulaResultKind::Text;
        case FormulaFunction::Sum:
        case FormulaFunction::Row:
        case FormulaFunction::Len:
        case FormulaFunction::Date:
        case FormulaFunction::True:
        case FormulaFunction::False:
        case FormulaFunction::Count:
        case FormulaFunction::CountA:
        case FormulaFunction::Max:
        case FormulaFunction::Min:
        case FormulaFunction::Abs:
        case FormulaFunction::Int:
        case FormulaFunction::Round:
        case FormulaFunction::Mod:
        case FormulaFunction::And:
        case FormulaFunction::Or:
        case FormulaFunction::Not:
        case FormulaFunction::IsBlank:
            return FormulaResultKind::Number;
        default:
            return FormulaResultKind::Either;
        }
    case FormulaToken::Ref:
    case FormulaToken::Range:
        break;
    }
    return FormulaResultKind::Either;
}

} // namespace WorkbookReader::detail
