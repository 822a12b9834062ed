#include "platform/WorkbookSheet.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/WorkbookFormula.h"
#include "platform/WorkbookXmlScanner.h"

namespace WorkbookReader::detail {

namespace {

std::uint64_t key(int row, int col) { return (std::uint64_t(std::uint32_t(row)) << 32) | std::uint32_t(col); }

// The second scan of the worksheet part: the values of the cells in
// `wanted`, numbered as the SheetReader numbers them (a row or cell without
// a position follows the one before it).
class ValueCollector
{
public:
    ValueCollector(const std::unordered_set<std::uint64_t> &wanted, const QStringList &shared, TableBuilder &builder,
                   std::unordered_map<std::uint64_t, FormulaValue> &values)
        : m_wanted(wanted), m_shared(shared), m_builder(builder), m_values(values)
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
            const std::uint64_t at = key(m_cellRow, m_cellCol);
            if (m_wanted.count(at)) {
                FormulaValue v = value();
                // The value, the map's node and bucket, and a text's characters.
                m_builder.chargeBytes(qint64(sizeof(std::pair<const std::uint64_t, FormulaValue>)) + 32
                                      + (v.kind == FormulaValue::Text ? TableBuilder::textBytes(v.text) : 0));
                m_values[at] = std::move(v);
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

    const std::unordered_set<std::uint64_t> &m_wanted;
    const QStringList &m_shared;
    TableBuilder &m_builder;
    std::unordered_map<std::uint64_t, FormulaValue> &m_values;
    bool m_inData = false, m_inCell = false, m_inV = false, m_inT = false;
    int m_phonetic = 0;
    int m_row = -1, m_lastRow = -1, m_nextCol = 0, m_cellRow = 0, m_cellCol = 0;
    std::string m_typeText, m_v, m_is;
};

} // namespace

class SheetFormulas::Work final : public FormulaSheet
{
public:
    Work(const QString &part, std::vector<SheetFormula> formulas, TableBuilder &builder, const QStringList &shared,
         const std::vector<NumberFormatKind> &styles, bool date1904, bool textsSaved, QString unsure)
        : m_formulas(std::move(formulas)), m_builder(builder), m_styles(styles), m_date1904(date1904),
          m_unsure(std::move(unsure)),
          m_scanner(part), m_collector(m_wanted, shared, builder, m_values)
    {
        for (std::size_t i = 0; i < m_formulas.size(); ++i) {
            const SheetFormula &f = m_formulas[i];
            m_builder.chargeBytes(PlaceBytes);
            m_at[key(f.row, f.col)] = i; // of two formulas in one place the later one counts
        }
        m_saved = textsSaved ? Saved::Believed : Saved::Unknown;
        for (const SheetFormula &f : m_formulas) {
            if (!f.cached)
                continue;
            const std::optional<FormulaTokens> tokens = parseFormulaText(f.text);
            if (tokens && formulaResultKind(*tokens) == FormulaResultKind::Text) {
                m_saved = Saved::NotComputed;
                break;
            }
        }
        // The expressions are parsed here for the cells they use, and again
        // when they are computed: a formula's tokens take many times its text.
        for (const SheetFormula &f : m_formulas)
            if (!believed(f))
                if (const std::optional<FormulaTokens> tokens = parseFormulaText(f.text))
                    for (const FormulaToken &t : *tokens)
                        want(t);
    }

    bool needsValues() const { return !m_wanted.empty(); }
    void feed(const char *data, qsizetype size) { m_scanner.feed(data, size, m_collector); }
    void finish() { m_scanner.finish(m_collector); }

    void put()
    {
        FormulaComputer computer(*this, m_builder, m_date1904);
        for (const SheetFormula &f : m_formulas) {
            const std::optional<FormulaValue> v =
                believed(f) ? std::optional<FormulaValue>(FormulaValue::ofNumber(*f.cached)) : computer.value(f.row, f.col);
            if (!v) {
                const bool unknown = f.cached && m_saved == Saved::Unknown;
                m_builder.add(f.row, f.col, unknown ? m_unsure : notHeldText(), true);
            } else if (v->kind == FormulaValue::Text) {
                m_builder.add(f.row, f.col, v->text);
            } else if (v->kind == FormulaValue::Boolean) {
                m_builder.add(f.row, f.col, v->number ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else if (v->kind == FormulaValue::Error) {
                m_builder.add(f.row, f.col, v->text, true);
            } else {
                const NumberFormatKind kind = std::size_t(f.style) < m_styles.size() ? m_styles[std::size_t(f.style)]
                                                                                     : NumberFormatKind::Plain;
                const QString date = serialText(v->number, m_date1904, kind);
                m_builder.add(f.row, f.col, date.isEmpty() ? numberText(v->number) : date);
            }
        }
    }

    Cell cell(int row, int col) override
    {
        const std::uint64_t at = key(row, col);
        if (const auto f = m_at.find(at); f != m_at.end()) {
            const SheetFormula &formula = m_formulas[f->second];
            if (believed(formula))
                return {Cell::Value, FormulaValue::ofNumber(*formula.cached)};
            return {Cell::Formula, {}};
        }
        if (!m_wanted.count(at))
            return {Cell::Unknown, {}}; // not read again
        const auto it = m_values.find(at);
        if (it == m_values.end())
            return {};
        if (it->second.kind == FormulaValue::Other)
            return {Cell::Unknown, {}};
        return {Cell::Value, it->second};
    }

    Expression expression(int row, int col) override
    {
        const auto it = m_at.find(key(row, col));
        if (it == m_at.end())
            return {};
        return {parseFormulaText(m_formulas[it->second].text), std::nullopt};
    }

private:
    // Whether the saved numbers of the formulas are their results: not
    // where a formula that gives text holds a number (its writer computed
    // nothing); all of them where the writer saved a text result; else
    // those other than 0.
    enum class Saved { Believed, NotComputed, Unknown };
    bool believed(const SheetFormula &f) const
    {
        return f.cached && (m_saved == Saved::Believed || (m_saved == Saved::Unknown && *f.cached != 0));
    }
    // A cell or the cells of a range a formula uses, to be read in the
    // second scan where no formula put aside stands.
    void want(const FormulaToken &t)
    {
        if (t.kind != FormulaToken::Ref && t.kind != FormulaToken::Range)
            return;
        const int lastRow = t.kind == FormulaToken::Ref ? t.row : t.lastRow;
        const int lastCol = t.kind == FormulaToken::Ref ? t.col : t.lastCol;
        const qint64 cells = qint64(lastRow - t.row + 1) * (lastCol - t.col + 1);
        if (cells > FormulaComputer::MaxRangeCells || cells > m_wantBudget)
            return; // its cells stay unknown: not computed
        m_wantBudget -= cells;
        for (int r = t.row; r <= lastRow; ++r)
            for (int c = t.col; c <= lastCol; ++c)
                if (!m_at.count(key(r, c)) && m_wanted.insert(key(r, c)).second)
                    m_builder.chargeBytes(PlaceBytes);
    }

    // Each place in a map: its node and bucket.
    static constexpr qint64 PlaceBytes = qint64(sizeof(std::pair<const std::uint64_t, std::size_t>)) + 32;
    qint64 m_wantBudget = 4 * 1024 * 1024; // the cells the formulas' references may name in all

    Saved m_saved = Saved::Unknown;
    std::vector<SheetFormula> m_formulas;
    TableBuilder &m_builder;
    const std::vector<NumberFormatKind> &m_styles;
    const bool m_date1904;
    const QString m_unsure; // the mark of a 0 that cannot be told to be a result
    std::unordered_map<std::uint64_t, std::size_t> m_at; // formula by place
    std::unordered_set<std::uint64_t> m_wanted;           // cells the formulas refer to that are no formula
    std::unordered_map<std::uint64_t, FormulaValue> m_values;
    XmlScanner m_scanner;
    ValueCollector m_collector;
};

SheetFormulas::SheetFormulas(const QString &part, std::vector<SheetFormula> formulas, TableBuilder &builder,
                             const QStringList &shared, const std::vector<NumberFormatKind> &styles, bool date1904,
                             bool textsSaved, QString unsure)
    : m_work(std::make_unique<Work>(part, std::move(formulas), builder, shared, styles, date1904, textsSaved,
                                    std::move(unsure)))
{
}

SheetFormulas::~SheetFormulas() = default;

bool SheetFormulas::needsValues() const { return m_work->needsValues(); }

void SheetFormulas::feed(const char *data, qsizetype size) { m_work->feed(data, size); }

void SheetFormulas::finish() { m_work->finish(); }

void SheetFormulas::put() { m_work->put(); }

} // namespace WorkbookReader::detail
