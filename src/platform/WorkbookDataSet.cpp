#include "platform/WorkbookDataSet.h"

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
    const int n = m_table->columnCount();
    // Text fields as wide as their longest value in GBK bytes, at least 255
    // (the width a spreadsheet text column has).
    std::vector<int> widths(std::size_t(n), 255);
    for (int r = 0; r < m_table->rowCount(); ++r)
        for (int c = 0; c < n; ++c) {
            const QString v = m_table->value(r, c);
            if (v.size() > 127) // shorter texts fit 255 bytes anyway
                widths[std::size_t(c)] = std::max(widths[std::size_t(c)], int(Gbk::byteLength(v)));
        }
    columns.assign(std::size_t(n), ColumnInfo());
    for (int c = 0; c < n; ++c) {
        columns[std::size_t(c)].name = m_table->columnNames().at(c);
        columns[std::size_t(c)].type = FieldType::String;
        columns[std::size_t(c)].size = widths[std::size_t(c)];
    }
    m_next = 0;
}

const char *WorkbookDataSet::fetchRow(rowstore::Arena &arena)
{
    if (!m_table || m_next >= m_table->rowCount())
        return nullptr;
    const QStringList values = m_table->rowValues(m_next++);
    std::vector<QVariant> cells;
    cells.reserve(std::size_t(values.size()));
    for (const QString &v : values)
        cells.emplace_back(v);
    return rowstore::encode(arena, cells.data(), int(cells.size()));
}

void WorkbookDataSet::closeCursor() { m_next = 0; }

void WorkbookDataSet::applyChange(UpdateKind, const char *, const char *)
{
    error(QStringLiteral("A workbook is read only"));
}
