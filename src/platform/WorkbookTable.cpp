#include "platform/WorkbookTable.h"

#include <QSet>

#include <algorithm>
#include <iterator>

#include "platform/WorkbookReaderParts.h"

WorkbookTable::WorkbookTable(QString sheetName, QStringList columnNames, std::vector<Row> rows, int rowCount,
                             std::vector<Place> errors, int untitledValues)
    : m_sheetName(std::move(sheetName)), m_columnNames(std::move(columnNames)), m_rows(std::move(rows)),
      m_rowCount(rowCount), m_errors(std::move(errors)), m_untitled(untitledValues)
{
    std::sort(m_errors.begin(), m_errors.end());
}

WorkbookTable WorkbookTable::blankSheet(QString sheetName)
{
    WorkbookTable t(std::move(sheetName), {QStringLiteral("F1")}, {}, 0);
    t.m_blank = true;
    return t;
}

bool WorkbookTable::isError(int row, int column) const
{
    return std::binary_search(m_errors.begin(), m_errors.end(), Place(row, column));
}

const WorkbookTable::Row *WorkbookTable::findRow(int row) const
{
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                               [](const Row &r, int index) { return r.index < index; });
    return it != m_rows.end() && it->index == row ? &*it : nullptr;
}

QString WorkbookTable::value(int row, int column) const
{
    const Row *r = findRow(row);
    if (!r)
        return QString();
    auto it = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                               [](const std::pair<int, QString> &c, int col) { return c.first < col; });
    return it != r->cells.end() && it->first == column ? it->second : QString();
}

QStringList WorkbookTable::rowValues(int row) const
{
    QStringList out;
    if (row < 0 || row >= m_rowCount)
        return out;
    out.reserve(columnCount());
    for (int i = 0; i < columnCount(); ++i)
        out << QString();
    if (const Row *r = findRow(row))
        for (const auto &[col, text] : r->cells)
            if (col >= 0 && col < columnCount())
                out[col] = text;
    return out;
}

int WorkbookTable::columnIndex(const QString &name) const { return int(m_columnNames.indexOf(name)); }

namespace WorkbookReader::detail {

void fail(ErrorKind kind, const QString &detail) { throw Failure{kind, detail}; }

void failBeyond(Limit limit, const QString &detail) { throw Failure{ErrorKind::TooLarge, detail, limit}; }

void checkStop(const Limits &limits)
{
    if (limits.stop && limits.stop->load(std::memory_order_relaxed))
        throw Failure{ErrorKind::Stopped, QStringLiteral("the read was stopped")};
}

void TableBuilder::add(int row, int col, QString text, bool error)
{
    if (text.isEmpty())
        return; // formatted but empty cells widen nothing, wherever they lie
    // A shared string's text is counted as if it were the cell's own.
    place(row, col, text.size(), textBytes(text)).second = std::move(text);
    if (error) {
        chargeBytes(qint64(sizeof(WorkbookTable::Place)));
        m_errors.emplace_back(row, col);
    }
}

TableBuilder::Pending TableBuilder::addPending(int row, int col)
{
    place(row, col, 0, 0);
    return {quint32(m_rows.size() - 1), quint32(m_rows.back().second.size() - 1)};
}

void TableBuilder::setPending(Pending at, QString text, bool error)
{
    if (text.isEmpty()) {
        --m_cells;
        ++m_emptied;
        return;
    }
    chargeText(text.size());
    chargeBytes(textBytes(text));
    Cell &cell = m_rows[at.row].second[at.cell];
    cell.second = std::move(text);
    if (error) {
        chargeBytes(qint64(sizeof(WorkbookTable::Place)));
        m_errors.emplace_back(m_rows[at.row].first, cell.first);
    }
}

TableBuilder::Cell &TableBuilder::place(int row, int col, qint64 textChars, qint64 textBytes)
{
    if (row < 0 || col < 0)
        fail(ErrorKind::Damaged, QStringLiteral("negative cell position"));
    if (row >= m_limits.maxRows)
        failBeyond(Limit::Rows, QStringLiteral("more than %1 rows").arg(m_limits.maxRows));
    if (col >= m_limits.maxColumns)
        failBeyond(Limit::Columns, QStringLiteral("more than %1 columns").arg(m_limits.maxColumns));
    chargeText(textChars);
    countCell();
    // The cell, its text, and a place in the table's row.
    chargeBytes(qint64(sizeof(Cell)) + textBytes);
    // Cells come row by row: a new row is started when the row changes,
    // with room for as many cells as the row before it had.
    if (m_rows.empty() || m_rows.back().first != row) {
        // The row as gathered and as the table keeps it.
        chargeBytes(qint64(sizeof(RowCells) + sizeof(WorkbookTable::Row)));
        const std::size_t width = m_rows.empty() ? 0 : m_rows.back().second.size();
        m_rows.emplace_back(row, Cells());
        m_rows.back().second.reserve(width);
    }
    return m_rows.back().second.emplace_back(col, QString());
}

void TableBuilder::countCell()
{
    checkStop(m_limits);
    if (++m_cells > m_limits.maxCells)
        failBeyond(Limit::Cells, QStringLiteral("more than %1 cells").arg(m_limits.maxCells));
}

void TableBuilder::chargeText(qint64 chars)
{
    m_chars += chars;
    if (m_chars > m_limits.maxTextChars)
        failBeyond(Limit::TextChars, QStringLiteral("more than %1 characters of text").arg(m_limits.maxTextChars));
}

void TableBuilder::chargeBytes(qint64 bytes)
{
    checkStop(m_limits);
    m_bytes += bytes;
    if (m_bytes > m_limits.maxHeldBytes)
        failBeyond(Limit::HeldBytes, QStringLiteral("more than %1 bytes held").arg(m_limits.maxHeldBytes));
}

WorkbookTable TableBuilder::finish(const QString &sheetName)
{
    dropEmptyCells();
    if (m_rows.empty())
        return WorkbookTable::blankSheet(sheetName);
    mergeRows();
    // The header row names the columns: they run from its leftmost to its
    // rightmost cell holding a value. A value left or right of them has no
    // column, however far away it lies.
    const auto header = m_rows.begin();
    sortCells(header->second);
    const int headerRow = header->first;
    const int minCol = header->second.front().first;
    const int maxCol = header->second.back().first;
    const int width = maxCol - minCol + 1;

    QStringList names;
    QSet<QString> used;
    names.reserve(width);
    auto cell = header->second.begin();
    for (int j = 0; j < width; ++j) {
        QString name;
        if (cell != header->second.end() && cell->first == minCol + j)
            name = (cell++)->second;
        if (name.trimmed().isEmpty())
            name = QStringLiteral("F%1").arg(j + 1);
        QString unique = name;
        for (int n = 1; used.contains(unique.toLower()); ++n)
            unique = name + QString::number(n);
        used.insert(unique.toLower());
        names << unique;
    }

    std::vector<WorkbookTable::Row> rows;
    rows.reserve(m_rows.size() - 1);
    int untitled = 0; // values outside the columns, counted so that the imports can tell
    for (auto it = std::next(header); it != m_rows.end(); ++it) {
        Cells &cells = it->second;
        sortCells(cells);
        const auto first = std::lower_bound(cells.begin(), cells.end(), minCol,
                                            [](const Cell &c, int col) { return c.first < col; });
        const auto last = std::upper_bound(first, cells.end(), maxCol,
                                           [](int col, const Cell &c) { return col < c.first; });
        untitled += int(cells.size() - std::size_t(last - first));
        if (first == last)
            continue; // a row with values outside the columns only
        WorkbookTable::Row r;
        r.index = it->first - headerRow - 1;
        if (first == cells.begin() && last == cells.end())
            r.cells = std::move(cells);
        else
            r.cells.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        if (minCol > 0)
            for (auto &c : r.cells)
                c.first -= minCol;
        rows.push_back(std::move(r));
    }
    const int rowCount = rows.empty() ? 0 : rows.back().index + 1;
    // Error values of the header only name their columns.
    std::vector<WorkbookTable::Place> errors;
    for (const auto &[row, col] : m_errors)
        if (row > headerRow && col >= minCol && col <= maxCol)
            errors.emplace_back(row - headerRow - 1, col - minCol);
    WorkbookTable table(sheetName, names, std::move(rows), rowCount, std::move(errors), untitled);
    table.setHeaderRow(headerRow);
    return table;
}

// The rows in order, each once: a row that came back later (rows out of
// order, or a cell placed in an earlier row) has its cells joined to the
// cells it had, the later after the earlier.
void TableBuilder::mergeRows()
{
    const auto byRow = [](const RowCells &a, const RowCells &b) { return a.first < b.first; };
    if (std::adjacent_find(m_rows.begin(), m_rows.end(),
                           [](const RowCells &a, const RowCells &b) { return a.first >= b.first; })
        == m_rows.end())
        return;
    std::stable_sort(m_rows.begin(), m_rows.end(), byRow);
    std::vector<RowCells> merged;
    merged.reserve(m_rows.size());
    for (auto &r : m_rows) {
        if (!merged.empty() && merged.back().first == r.first)
            std::move(r.second.begin(), r.second.end(), std::back_inserter(merged.back().second));
        else
            merged.push_back(std::move(r));
    }
    m_rows.swap(merged);
}

// Pending cells left empty hold no value, and a row of nothing else is no row.
void TableBuilder::dropEmptyCells()
{
    if (m_emptied == 0)
        return;
    for (auto &r : m_rows)
        r.second.erase(std::remove_if(r.second.begin(), r.second.end(), [](const Cell &c) { return c.second.isEmpty(); }),
                       r.second.end());
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [](const RowCells &r) { return r.second.empty(); }),
                 m_rows.end());
    m_emptied = 0;
}

// Cells in column order; of two cells in one place the later one counts.
void TableBuilder::sortCells(Cells &cells)
{
    if (std::adjacent_find(cells.begin(), cells.end(),
                           [](const Cell &a, const Cell &b) { return a.first >= b.first; }) == cells.end())
        return;
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.first < b.first; });
    Cells kept;
    kept.reserve(cells.size());
    for (auto &c : cells) {
        if (!kept.empty() && kept.back().first == c.first)
            kept.back() = std::move(c);
        else
            kept.push_back(std::move(c));
    }
    cells.swap(kept);
}

} // namespace WorkbookReader::detail
