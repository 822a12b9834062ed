/*
 * Serves a workbook table as a read-only data set of text fields. openCursor makes one String
 * column per table column and sizes m_values, the one-row buffer the fetches encode from. readKeys
 * gives every row its index as key, and fetchRow or fetchByKeys encode rows only when asked,
 * through encodeRow. encodeRow writes just the stored cells of a row into m_values and blanks them
 * again afterwards. Any change is refused.
 */
#include "platform/WorkbookDataSet.h"

#include <algorithm>

#include "platform/GbkText.h"

WorkbookDataSet::WorkbookDataSet(QObject *parent) : DataSet(parent) {}

WorkbookDataSet::~WorkbookDataSet() { destroyCursor(); }

void WorkbookDataSet::setTable(std::shared_ptr<const WorkbookTable> table)
{
    Close();
    m_table = std::move(table);
}

void WorkbookDataSet::openCursor(std::vector<ColumnInfo> &columns)
{
    if (!m_table)
        error(QStringLiteral("No workbook table to show"));
    if (!fits(*m_table))
        error(QStringLiteral("The sheet has more cells than a data set holds"));
    const int n = m_table->columnCount();
    // Text fields as wide as their longest value in GBK bytes, at least 255
    // (the width a spreadsheet text column has).
    std::vector<int> widths(std::size_t(n), 255);
    // Texts of up to 127 characters are skipped: GBK takes at most 2 bytes a character, so they
    // fit in 254 bytes. A 300-character Chinese text, for example, widens its column to 600.
    for (const WorkbookTable::Row &row : m_table->storedRows())
        for (const auto &[c, v] : row.cells)
            if (v.size() > 127 && c >= 0 && c < n) // shorter texts fit 255 bytes anyway
                widths[std::size_t(c)] = std::max(widths[std::size_t(c)], int(Gbk::byteLength(v)));
    columns.assign(std::size_t(n), ColumnInfo());
    for (int c = 0; c < n; ++c) {
        columns[std::size_t(c)].name = m_table->columnNames().at(c);
        columns[std::size_t(c)].type = FieldType::String;
        columns[std::size_t(c)].size = widths[std::size_t(c)];
    }
    m_values.assign(std::size_t(n), QVariant(QString()));
    m_next = 0;
}

int WorkbookDataSet::readKeys(std::vector<qint64> &keys)
{
    const int rows = m_table ? m_table->rowCount() : 0;
    keys.resize(std::size_t(rows));
    for (int i = 0; i < rows; ++i)
        keys[std::size_t(i)] = i;
    return 1;
}

void WorkbookDataSet::fetchByKeys(const qint64 *keys, int count, const char **rows, rowstore::Arena &arena)
{
    for (int i = 0; i < count; ++i)
        rows[i] = m_table && keys[i] >= 0 && keys[i] < m_table->rowCount() ? encodeRow(int(keys[i]), arena) : nullptr;
}

const char *WorkbookDataSet::fetchRow(rowstore::Arena &arena)
{
    if (!m_table || m_next >= m_table->rowCount())
        return nullptr;
    return encodeRow(m_next++, arena);
}

const char *WorkbookDataSet::encodeRow(int index, rowstore::Arena &arena)
{
    // Blank rows share the row of empty values; a stored row's cells are
    // put in and taken out again.
    const std::vector<WorkbookTable::Row> &stored = m_table->storedRows();
    // lower_bound needs storedRows sorted by index. With stored indices 2 and 5, index 3 finds row
    // 5, which does not match, so row 3 is encoded blank.
    const auto it = std::lower_bound(stored.begin(), stored.end(), index,
                                     [](const WorkbookTable::Row &r, int i) { return r.index < i; });
    if (it == stored.end() || it->index != index)
        return rowstore::encode(arena, m_values.data(), int(m_values.size()));
    for (const auto &[c, v] : it->cells)
        if (c >= 0 && std::size_t(c) < m_values.size())
            m_values[std::size_t(c)] = v;
    const char *encoded = rowstore::encode(arena, m_values.data(), int(m_values.size()));
    // Blanking the cells again keeps m_values all "" so the next row inherits nothing.
    for (const auto &[c, v] : it->cells)
        if (c >= 0 && std::size_t(c) < m_values.size())
            m_values[std::size_t(c)] = QVariant(QString());
    return encoded;
}

void WorkbookDataSet::closeCursor()
{
    // Reopening then starts fetchRow from row 0 again.
    m_next = 0;
    m_values.clear();
}

void WorkbookDataSet::applyChange(UpdateKind, const char *, const char *)
{
    error(QStringLiteral("A workbook is read only"));
}
