#include "platform/WorkbookSheet.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/WorkbookFormula.h"
#include "platform/WorkbookXmlScanner.h"

namespace WorkbookReader::detail {

namespace {

std::uint64_t key(int row, int col) { return (std::uint64_t(std::uint32_t(row)) << 32) | std::uint32_t(col); }

// The characters of a word of a formula, as the formula parser reads one.
bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'$' || c == u'_' || c == u'.'; }
bool blank(QChar c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; }

// A word that is a cell reference written "$A$1", "A$1", "$A1" or "A1".
bool cellWord(QStringView word, PutAsideFormulas::Ref &ref)
{
    qsizetype i = 0;
    char bare[12];
    std::size_t n = 0;
    ref.colFixed = i < word.size() && word[i] == u'$';
    i += ref.colFixed;
    const qsizetype letters = i;
    while (i < word.size() && i - letters < 4 && word[i].unicode() < 128 && std::isalpha(word[i].unicode()))
        bare[n++] = char(word[i++].unicode());
    if (i == letters || i - letters > 3)
        return false;
    ref.rowFixed = i < word.size() && word[i] == u'$';
    i += ref.rowFixed;
    const qsizetype digits = i;
    while (i < word.size() && i - digits < 8 && word[i].unicode() >= '0' && word[i].unicode() <= '9')
        bare[n++] = char(word[i++].unicode());
    if (i == digits || i != word.size())
        return false;
    return parseCellRef(std::string_view(bare, n), ref.row, ref.col);
}

// The shape of a formula's text in that cell: its words that are cell
// references, as the parser reads them (not followed by "(", which makes a
// function's name), taken out; quoted texts and sheet names kept as they are.
void shapeOf(QStringView text, int row, int col, PutAsideFormulas::Shape &shape)
{
    shape.text.truncate(0);
    shape.refs.clear();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && text[j] != c)
                ++j;
            j = std::min(n, j + 1);
            shape.text += text.sliced(i, j - i);
            i = j;
            continue;
        }
        if (!wordChar(c)) {
            shape.text += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && wordChar(text[j]))
            ++j;
        const QStringView word = text.sliced(i, j - i);
        qsizetype k = j;
        while (k < n && blank(text[k]))
            ++k;
        PutAsideFormulas::Ref ref;
        if ((k == n || text[k] != u'(') && cellWord(word, ref)) {
            ref.at = shape.text.size();
            ref.row -= ref.rowFixed ? 0 : row;
            ref.col -= ref.colFixed ? 0 : col;
            shape.refs.push_back(ref);
        } else {
            shape.text += word;
        }
        i = j;
    }
}

// Whether refs k and k + 1 of a shape make a range ("A1:B2", blanks allowed).
bool rangeAt(const PutAsideFormulas::Shape &shape, std::size_t k)
{
    if (k + 1 >= shape.refs.size())
        return false;
    const QStringView between = QStringView(shape.text).sliced(shape.refs[k].at, shape.refs[k + 1].at - shape.refs[k].at);
    return between.trimmed() == u":";
}

// A value a formula refers to, as the second scan read it: a text is held
// beside, by its index.
struct ReadValue
{
    FormulaValue::Kind kind = FormulaValue::Empty;
    quint32 text = 0;
    double number = 0;
};

// The second scan of the worksheet part: the values of the cells in
// `wanted` (ascending), numbered as the SheetReader numbers them (a row or
// cell without a position follows the one before it), into `values` (one
// for each wanted cell) and `texts`.
class ValueCollector
{
public:
    ValueCollector(const std::vector<std::uint64_t> &wanted, const QStringList &shared, TableBuilder &builder,
                   std::vector<ReadValue> &values, std::vector<QString> &texts)
        : m_wanted(wanted), m_shared(shared), m_builder(builder), m_values(values), m_texts(texts)
    {
    }

    void start(std::string_view name, const XmlScanner::Attributes &attributes)
    {
        if (same(name, "sheetData")) {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (same(name, "row")) {
            const int number = indexOf(trimmedBytes(attributeValue(attributes, "r")));
            m_row = number > 0 ? number - 1 : m_lastRow + 1;
            m_lastRow = m_row;
            m_nextCol = 0;
        } else if (same(name, "c")) {
            const std::string_view ref = attributeValue(attributes, "r");
            if (ref.empty() || !parseCellRef(ref, m_cellRow, m_cellCol)) {
                m_cellRow = std::max(m_row, 0);
                m_cellCol = m_nextCol;
            }
            const std::string_view type = attributeValue(attributes, "t");
            m_typeText.assign(type.data(), type.size());
            m_v.clear();
            m_is.clear();
            m_inCell = true;
        } else if (m_inCell && same(name, "v")) {
            m_inV = true;
        } else if (m_inCell && same(name, "t")) {
            m_inT = true;
        } else if (m_inCell && same(name, "rPh")) {
            ++m_phonetic;
        }
    }

    void end(std::string_view name)
    {
        if (same(name, "c") && m_inCell) {
            m_inCell = m_inV = m_inT = false;
            m_phonetic = 0;
            m_nextCol = m_cellCol + 1;
            m_lastRow = std::max(m_lastRow, m_cellRow);
            const auto at = std::lower_bound(m_wanted.begin(), m_wanted.end(), key(m_cellRow, m_cellCol));
            if (at != m_wanted.end() && *at == key(m_cellRow, m_cellCol)) {
                FormulaValue v = value();
                ReadValue &read = m_values[std::size_t(at - m_wanted.begin())];
                read.kind = v.kind;
                read.number = v.number;
                if (v.kind == FormulaValue::Text) {
                    m_builder.chargeBytes(qint64(sizeof(QString)) + TableBuilder::textBytes(v.text));
                    read.text = quint32(m_texts.size());
                    m_texts.push_back(std::move(v.text));
                }
            }
        } else if (same(name, "v")) {
            m_inV = false;
        } else if (same(name, "t")) {
            m_inT = false;
        } else if (same(name, "rPh") && m_phonetic > 0) {
            --m_phonetic;
        } else if (same(name, "sheetData")) {
            m_inData = false;
        }
    }

    void text(std::string_view text)
    {
        if (m_inCell && m_inV)
            m_v.append(text);
        else if (m_inCell && m_inT && m_phonetic == 0)
            m_is.append(text);
    }

private:
    // The value of the cell that ended, as a formula sees it. A date kept as
    // a date, a boolean and an error value are not known exactly.
    FormulaValue value() const
    {
        const std::string_view type = m_typeText;
        if (same(type, "s")) {
            const int index = indexOf(trimmedBytes(m_v));
            return index >= 0 && index < m_shared.size() ? FormulaValue::ofText(m_shared[index])
                                                         : FormulaValue::ofKind(FormulaValue::Other);
        }
        if (same(type, "inlineStr"))
            return FormulaValue::ofText(stringText(m_is));
        if (same(type, "str"))
            return FormulaValue::ofText(stringText(m_v));
        if (same(type, "e") || same(type, "b") || same(type, "d"))
            return FormulaValue::ofKind(FormulaValue::Other);
        const std::string_view n = trimmedBytes(m_v);
        if (n.empty())
            return FormulaValue{};
        bool ok = false;
        const double number = QByteArrayView(n.data(), qsizetype(n.size())).toDouble(&ok);
        return ok ? FormulaValue::ofNumber(number) : FormulaValue::ofText(utf8Text(n));
    }

    const std::vector<std::uint64_t> &m_wanted;
    const QStringList &m_shared;
    TableBuilder &m_builder;
    std::vector<ReadValue> &m_values;
    std::vector<QString> &m_texts;
    bool m_inData = false, m_inCell = false, m_inV = false, m_inT = false;
    int m_phonetic = 0;
    int m_row = -1, m_lastRow = -1, m_nextCol = 0, m_cellRow = 0, m_cellCol = 0;
    std::string m_typeText, m_v, m_is;
};

} // namespace

QString PutAsideFormulas::Shape::textAt(int row, int col) const
{
    QString out;
    out.reserve(text.size() + qsizetype(refs.size()) * 10);
    qsizetype from = 0;
    for (const Ref &r : refs) {
        out += QStringView(text).sliced(from, r.at - from);
        from = r.at;
        if (r.colFixed)
            out += u'$';
        char letters[4];
        int n = 0;
        for (int c = (r.colFixed ? r.col : r.col + col) + 1; c > 0; c = (c - 1) / 26)
            letters[n++] = char('A' + (c - 1) % 26);
        while (n > 0)
            out += QLatin1Char(letters[--n]);
        if (r.rowFixed)
            out += u'$';
        out += QString::number((r.rowFixed ? r.row : r.row + row) + 1);
    }
    out += QStringView(text).sliced(from);
    return out;
}

void PutAsideFormulas::add(int row, int col, int style, QStringView text, std::optional<double> cached)
{
    shapeOf(text, row, col, m_scratch);
    const auto last = m_lastShape.find(col);
    quint32 shape;
    if (last != m_lastShape.end() && m_shapes[last->second].sameAs(m_scratch)) {
        shape = last->second;
    } else {
        // The shape, its text and references, and its place among the columns' last shapes.
        m_builder.chargeBytes(qint64(sizeof(Shape)) + TableBuilder::textBytes(m_scratch.text)
                              + qint64(m_scratch.refs.size() * sizeof(Ref)) + 48);
        shape = quint32(m_shapes.size());
        m_shapes.push_back(m_scratch);
        m_shapes.back().movable = std::none_of(m_scratch.refs.begin(), m_scratch.refs.end(),
                                               [](const Ref &r) { return r.rowFixed || r.colFixed; });
        m_lastShape[col] = shape;
    }
    const TableBuilder::Pending cell = m_builder.addPending(row, col);
    m_builder.chargeBytes(qint64(sizeof(Formula)));
    m_formulas.push_back({row, col, style, shape, cell, quint8(cached ? Formula::HasCached : 0), 0, cached.value_or(0)});
}

class SheetFormulas::Work final : public FormulaSheet
{
public:
    using Formula = PutAsideFormulas::Formula;
    using Shape = PutAsideFormulas::Shape;

    Work(const QString &part, PutAsideFormulas &formulas, TableBuilder &builder, const QStringList &shared,
         const std::vector<NumberFormatKind> &styles, bool date1904, bool textsSaved, QString unsure)
        : m_unsure(std::move(unsure)), m_formulas(formulas.m_formulas), m_shapes(formulas.m_shapes), m_builder(builder), m_styles(styles),
          m_date1904(date1904), m_scanner(part), m_collector(m_wanted, shared, builder, m_values, m_texts)
    {
        const auto byPlace = [](const Formula &a, const Formula &b) { return key(a.row, a.col) < key(b.row, b.col); };
        if (!std::is_sorted(m_formulas.begin(), m_formulas.end(), byPlace))
            std::stable_sort(m_formulas.begin(), m_formulas.end(), byPlace);
        for (const Formula &f : m_formulas)
            m_columns[std::size_t(f.col)] = true;
        m_saved = textsSaved ? Saved::Believed : Saved::Unknown;
        for (const Formula &f : m_formulas) {
            if ((f.flags & Formula::HasCached) && parse(f) == Shape::Text) {
                m_saved = Saved::NotComputed;
                break;
            }
        }
        for (const Formula &f : m_formulas)
            if (!believed(f) && parse(f) != Shape::Fails)
                want(f);
        settleWanted();
        m_values.resize(m_wanted.size());
    }

    bool needsValues() const { return !m_wanted.empty(); }
    void feed(const char *data, qsizetype size) { m_scanner.feed(data, size, m_collector); }
    void finish() { m_scanner.finish(m_collector); }

    void put()
    {
        for (Formula &f : m_formulas)
            if (believed(f))
                settle(f, FormulaValue::ofNumber(f.number));
        FormulaComputer computer(*this, m_builder, m_date1904);
        for (std::size_t i = 0; i < m_formulas.size(); ++i) {
            Formula &f = m_formulas[i];
            if (f.flags & (Formula::Done | Formula::Failed))
                continue;
            if (i + 1 < m_formulas.size() && key(m_formulas[i + 1].row, m_formulas[i + 1].col) == key(f.row, f.col)) {
                // Of two formulas in one place the later one counts.
                f.flags |= Formula::Failed;
                m_builder.setPending(f.cell, QString());
                continue;
            }
            const std::optional<FormulaValue> v = computer.value(f.row, f.col);
            if (!(f.flags & (Formula::Done | Formula::Failed)))
                settle(f, v);
        }
    }

    Cell cell(int row, int col) override
    {
        if (const Formula *f = find(row, col)) {
            if (f->flags & Formula::Failed)
                return {Cell::Unknown, {}};
            if (!(f->flags & Formula::Done))
                return {Cell::Formula, {}};
            FormulaValue v;
            v.kind = FormulaValue::Kind(f->kind);
            v.number = f->number;
            if (v.kind == FormulaValue::Text || v.kind == FormulaValue::Error)
                v.text = m_builder.pendingText(f->cell);
            return {Cell::Value, std::move(v)};
        }
        const auto at = std::lower_bound(m_wanted.begin(), m_wanted.end(), key(row, col));
        if (at == m_wanted.end() || *at != key(row, col))
            return {Cell::Unknown, {}}; // not read again
        const ReadValue &read = m_values[std::size_t(at - m_wanted.begin())];
        switch (read.kind) {
        case FormulaValue::Other:
            return {Cell::Unknown, {}};
        case FormulaValue::Text:
            return {Cell::Value, FormulaValue::ofText(m_texts[read.text])};
        default: {
            FormulaValue v;
            v.kind = read.kind;
            v.number = read.number;
            return {Cell::Value, std::move(v)};
        }
        }
    }

    Expression expression(int row, int col) override
    {
        const Formula *f = find(row, col);
        if (!f || parse(*f) == Shape::Fails)
            return {};
        Shape &shape = m_shapes[f->shape];
        if (!shape.movable)
            return {parseFormulaText(shape.textAt(row, col)), std::nullopt};
        if (m_parsedShape != f->shape || !m_parsed) {
            m_parsed = parseFormulaText(shape.textAt(row, col));
            m_parsedShape = f->shape;
            m_parsedRow = row;
            m_parsedCol = col;
            std::size_t refs = 0;
            for (const FormulaToken &t : *m_parsed)
                refs += t.kind == FormulaToken::Ref ? 1 : t.kind == FormulaToken::Range ? 2 : 0;
            if (refs != shape.refs.size()) {
                shape.movable = false; // a reference read as a value (ROW(A1))
                return {std::exchange(m_parsed, std::nullopt), std::nullopt};
            }
        }
        FormulaTokens tokens = *m_parsed;
        const int rows = row - m_parsedRow, cols = col - m_parsedCol;
        for (FormulaToken &t : tokens) {
            if (t.kind == FormulaToken::Ref || t.kind == FormulaToken::Range) {
                t.row += rows;
                t.col += cols;
                t.lastRow += rows;
                t.lastCol += cols;
            }
        }
        return {std::move(tokens), std::nullopt};
    }

    bool keep(int row, int col, const std::optional<FormulaValue> &value) override
    {
        Formula *f = find(row, col);
        if (!f)
            return false;
        settle(*f, value);
        return true;
    }

private:
    // Whether the saved numbers of the formulas are their results: not
    // where a formula that gives text holds a number (its writer computed
    // nothing); all of them where the writer saved a text result; else
    // those other than 0.
    enum class Saved { Believed, NotComputed, Unknown };
    bool believed(const Formula &f) const
    {
        return (f.flags & Formula::HasCached) && (m_saved == Saved::Believed || (m_saved == Saved::Unknown && f.number != 0));
    }

    // The formula in that place (the later of two), none where there is none.
    Formula *find(int row, int col)
    {
        if (col < 0 || col >= GridColumns || !m_columns[std::size_t(col)])
            return nullptr;
        const std::uint64_t at = key(row, col);
        // Mostly the formula looked for last, or the one after it.
        for (std::size_t i = m_hint; i < std::min(m_hint + 2, m_formulas.size()); ++i) {
            if (key(m_formulas[i].row, m_formulas[i].col) == at
                && (i + 1 == m_formulas.size() || key(m_formulas[i + 1].row, m_formulas[i + 1].col) != at)) {
                m_hint = i;
                return &m_formulas[i];
            }
        }
        const auto it = std::upper_bound(m_formulas.begin(), m_formulas.end(), at,
                                         [](std::uint64_t k, const Formula &f) { return k < key(f.row, f.col); });
        if (it == m_formulas.begin() || key(std::prev(it)->row, std::prev(it)->col) != at)
            return nullptr;
        m_hint = std::size_t(std::prev(it) - m_formulas.begin());
        return &*std::prev(it);
    }

    // What parsing the formula's shape tells, parsed once for all formulas of that shape.
    Shape::Parse parse(const Formula &f)
    {
        Shape &shape = m_shapes[f.shape];
        if (shape.parse == Shape::Unparsed) {
            const std::optional<FormulaTokens> tokens = parseFormulaText(shape.textAt(f.row, f.col));
            if (!tokens) {
                shape.parse = Shape::Fails;
            } else {
                const FormulaResultKind kind = formulaResultKind(*tokens);
                shape.parse = kind == FormulaResultKind::Text     ? Shape::Text
                              : kind == FormulaResultKind::Number ? Shape::Number
                                                                  : Shape::Either;
            }
        }
        return shape.parse;
    }

    // The formula's cell gets its value, or the mark of a value not held.
    void settle(Formula &f, const std::optional<FormulaValue> &v)
    {
        if (!v) {
            f.flags |= Formula::Failed;
            const bool unknown = (f.flags & Formula::HasCached) && m_saved == Saved::Unknown;
            m_builder.setPending(f.cell, unknown ? m_unsure : notHeldText(), true);
            return;
        }
        f.flags |= Formula::Done;
        f.kind = quint8(v->kind);
        f.number = v->number;
        if (v->kind == FormulaValue::Text) {
            m_builder.setPending(f.cell, v->text);
        } else if (v->kind == FormulaValue::Boolean) {
            m_builder.setPending(f.cell, v->number ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        } else if (v->kind == FormulaValue::Error) {
            m_builder.setPending(f.cell, v->text, true);
        } else {
            const NumberFormatKind kind =
                std::size_t(f.style) < m_styles.size() ? m_styles[std::size_t(f.style)] : NumberFormatKind::Plain;
            const QString date = serialText(v->number, m_date1904, kind);
            m_builder.setPending(f.cell, date.isEmpty() ? numberText(v->number) : date);
        }
    }

    // The cells the formula's references name, to be read in the second
    // scan where no formula put aside stands.
    void want(const Formula &f)
    {
        const Shape &shape = m_shapes[f.shape];
        for (std::size_t k = 0; k < shape.refs.size(); ++k) {
            const PutAsideFormulas::Ref &a = shape.refs[k];
            const PutAsideFormulas::Ref &b = rangeAt(shape, k) ? shape.refs[++k] : a;
            const int r1 = a.rowFixed ? a.row : a.row + f.row, c1 = a.colFixed ? a.col : a.col + f.col;
            const int r2 = b.rowFixed ? b.row : b.row + f.row, c2 = b.colFixed ? b.col : b.col + f.col;
            const qint64 cells = qint64(std::abs(r2 - r1) + 1) * (std::abs(c2 - c1) + 1);
            if (cells > FormulaComputer::MaxRangeCells || cells > m_wantBudget)
                continue; // its cells stay unknown: not computed
            m_wantBudget -= cells;
            for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r) {
                for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c) {
                    if (find(r, c))
                        continue;
                    m_builder.chargeBytes(WantedBytes);
                    m_wanted.push_back(key(r, c));
                }
            }
            if (m_wanted.size() >= 2 * m_settled + 65536) {
                settleWanted();
                if (m_settled > MaxWanted)
                    m_wantBudget = 0; // the cells read again are as many as are held
            }
        }
    }
    // The wanted cells ascending, each once; what the repeated ones were
    // charged is given back.
    void settleWanted()
    {
        const std::size_t before = m_wanted.size();
        std::sort(m_wanted.begin(), m_wanted.end());
        m_wanted.erase(std::unique(m_wanted.begin(), m_wanted.end()), m_wanted.end());
        m_builder.releaseBytes(qint64(before - m_wanted.size()) * WantedBytes);
        m_settled = m_wanted.size();
    }

    // A wanted cell: its place and its value as read.
    static constexpr qint64 WantedBytes = qint64(sizeof(std::uint64_t) + sizeof(ReadValue));
    // The cells the formulas' references may name in all, each time named,
    // and the most cells read again.
    qint64 m_wantBudget = 64 * 1024 * 1024;
    static constexpr std::size_t MaxWanted = 4 * 1024 * 1024;

    const QString m_unsure; // the mark of a 0 that cannot be told to be a result
    Saved m_saved = Saved::Unknown;
    std::deque<Formula> &m_formulas; // ascending by place
    std::vector<bool> m_columns = std::vector<bool>(std::size_t(GridColumns)); // the columns holding a formula
    std::size_t m_hint = 0;              // the formula found last
    // The expression parsed last, for a shape that moves, and where.
    std::optional<FormulaTokens> m_parsed;
    quint32 m_parsedShape = 0;
    int m_parsedRow = 0, m_parsedCol = 0;
    std::vector<Shape> &m_shapes;
    TableBuilder &m_builder;
    const std::vector<NumberFormatKind> &m_styles;
    const bool m_date1904;
    std::vector<std::uint64_t> m_wanted; // cells the formulas refer to that are no formula, ascending once settled
    std::size_t m_settled = 0;
    std::vector<ReadValue> m_values;     // the value of each wanted cell
    std::vector<QString> m_texts;        // the texts among them
    XmlScanner m_scanner;
    ValueCollector m_collector;
};

SheetFormulas::SheetFormulas(const QString &part, PutAsideFormulas &formulas, TableBuilder &builder,
                             const QStringList &shared, const std::vector<NumberFormatKind> &styles, bool date1904,
                             bool textsSaved, QString unsure)
    : m_work(std::make_unique<Work>(part, formulas, builder, shared, styles, date1904, textsSaved, std::move(unsure)))
{
}

SheetFormulas::~SheetFormulas() = default;

bool SheetFormulas::needsValues() const { return m_work->needsValues(); }

void SheetFormulas::feed(const char *data, qsizetype size) { m_work->feed(data, size); }

void SheetFormulas::finish() { m_work->finish(); }

void SheetFormulas::put() { m_work->put(); }

} // namespace WorkbookReader::detail
