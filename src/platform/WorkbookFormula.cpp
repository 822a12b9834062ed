#include "platform/WorkbookFormula.h"

#include <algorithm>
#include <cmath>

#include "platform/WorkbookSheet.h"

namespace WorkbookReader::detail {

namespace {

// A recursive descent over a formula's text:
//   expression := primary ("&" primary)*
//   primary    := "(" expression ")" | text | number | cell | CONCATENATE "(" expression ("," expression)* ")"
// Blanks between the parts are allowed, as spreadsheet programs write them.
class TextParser
{
public:
    explicit TextParser(QStringView text) : m_text(text) {}

    std::optional<FormulaTokens> parse()
    {
        if (!expression(0))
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
    bool take(char16_t c)
    {
        blanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool expression(int nesting)
    {
        if (nesting > MaxNesting || !primary(nesting))
            return false;
        while (take(u'&')) {
            if (!primary(nesting))
                return false;
            m_out.push_back({FormulaToken::Join, 0, 0, {}});
        }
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
            return expression(nesting + 1) && take(u')');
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

    // A cell ("B2", "$B$2") or CONCATENATE(...); any other name is not computed.
    bool name(int nesting)
    {
        const qsizetype from = m_at;
        while (m_at < m_text.size()
               && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'$' || m_text[m_at] == u'_'
                   || m_text[m_at] == u'.'))
            ++m_at;
        const QStringView word = m_text.sliced(from, m_at - from);
        if (word.isEmpty())
            return false;
        if (take(u'(')) {
            if (word.compare(QLatin1String("CONCATENATE"), Qt::CaseInsensitive) != 0)
                return false;
            int count = 0;
            do {
                if (!expression(nesting + 1))
                    return false;
                ++count;
            } while (take(u','));
            if (!take(u')'))
                return false;
            m_out.push_back({FormulaToken::Concatenate, count, 0, {}});
            return true;
        }
        // What follows a cell must not make it part of something else (a
        // range "A1:B2", another sheet's "Sheet2!A1").
        QString bare = word.toString();
        bare.remove(u'$');
        if (word.size() - bare.size() > 2 || word.endsWith(u'$'))
            return false;
        int row = 0, col = 0;
        const QByteArray latin = bare.toLatin1();
        if (!parseCellRef(std::string_view(latin.constData(), std::size_t(latin.size())), row, col))
            return false;
        blanks();
        if (m_at < m_text.size() && (m_text[m_at] == u':' || m_text[m_at] == u'!'))
            return false;
        m_out.push_back({FormulaToken::Ref, row, col, {}});
        return true;
    }

    QStringView m_text;
    qsizetype m_at = 0;
    FormulaTokens m_out;
};

// The text "&" makes of a value: a whole number as its digits.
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
    case FormulaValue::Other:
        break;
    }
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
        if (compute(runs.back(), 0) != Outcome::TooDeep) {
            runs.pop_back();
            continue;
        }
        if (std::find(runs.begin(), runs.end(), m_capped) != runs.end()) {
            // Each of these formulas needs the next one's value, and the last
            // one needs an earlier one's: they come back to themselves.
            for (const std::uint64_t p : runs)
                if (!m_memo.count(p))
                    remember(p, std::nullopt);
            break;
        }
        runs.push_back(m_capped);
    }
    const auto it = m_memo.find(at);
    if (it == m_memo.end() || it->second.state != Entry::Done)
        return std::nullopt;
    return it->second.value;
}

FormulaComputer::Outcome FormulaComputer::compute(std::uint64_t at, int depth)
{
    if (const auto it = m_memo.find(at); it != m_memo.end())
        return it->second.state == Entry::Done ? Outcome::Done : Outcome::NotHeld; // a formula in progress comes back to itself
    if (depth > MaxDepth) {
        m_capped = at;
        return Outcome::TooDeep;
    }
    const FormulaSheet::Expression e = m_sheet.expression(int(at >> 32), int(at & 0xFFFFFFFF));
    m_memo[at]; // in progress
    FormulaValue v;
    Outcome o = e.tokens ? evaluate(*e.tokens, depth, v) : Outcome::NotHeld;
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

FormulaComputer::Outcome FormulaComputer::evaluate(const FormulaTokens &tokens, int depth, FormulaValue &out)
{
    std::vector<FormulaValue> stack;
    for (const FormulaToken &t : tokens) {
        switch (t.kind) {
        case FormulaToken::Literal:
            stack.push_back(t.value);
            break;
        case FormulaToken::Ref: {
            const FormulaSheet::Cell c = m_sheet.cell(t.row, t.col);
            if (c.kind == FormulaSheet::Cell::Unknown)
                return Outcome::NotHeld;
            if (c.kind == FormulaSheet::Cell::Value) {
                stack.push_back(c.value);
                break;
            }
            const std::uint64_t ref = key(t.row, t.col);
            const Outcome o = compute(ref, depth + 1);
            if (o != Outcome::Done)
                return o;
            stack.push_back(m_memo[ref].value);
            break;
        }
        case FormulaToken::Join: {
            if (stack.size() < 2)
                return Outcome::NotHeld;
            const auto b = textOf(stack.back());
            stack.pop_back();
            const auto a = textOf(stack.back());
            if (!a || !b || a->size() + b->size() > MaxText)
                return Outcome::NotHeld;
            stack.back() = FormulaValue::ofText(*a + *b);
            break;
        }
        case FormulaToken::Concatenate: {
            const std::size_t count = std::size_t(t.row);
            if (count == 0 || count > stack.size())
                return Outcome::NotHeld;
            QString s;
            for (std::size_t i = stack.size() - count; i < stack.size(); ++i) {
                const auto part = textOf(stack[i]);
                if (!part || s.size() + part->size() > MaxText)
                    return Outcome::NotHeld;
                s += *part;
            }
            stack.resize(stack.size() - count);
            stack.push_back(FormulaValue::ofText(std::move(s)));
            break;
        }
        }
    }
    if (stack.size() != 1 || stack.back().kind == FormulaValue::Other)
        return Outcome::NotHeld;
    out = std::move(stack.back());
    if (out.kind == FormulaValue::Empty) // a reference to an empty cell gives 0
        out = FormulaValue::ofNumber(0);
    return Outcome::Done;
}

} // namespace WorkbookReader::detail
