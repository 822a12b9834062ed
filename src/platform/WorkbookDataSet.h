#pragma once
// A read-only data set over the table of a workbook (WorkbookTable.h): one
// text field per column, named by the header row, and one record per data
// row, blank rows included. The import windows walk it like any other data
// set (First, Next, Eof, RecordCount, FieldByName(...).AsString) and show it
// in a grid.
#include <memory>
#include <vector>

#include "platform/DataSet.h"
#include "platform/WorkbookTable.h"

class WorkbookDataSet : public DataSet
{
    Q_OBJECT
public:
    explicit WorkbookDataSet(QObject *parent = nullptr);
    ~WorkbookDataSet() override;

    // The most cells (rows times columns, empty ones included) a data set
    // holds: every cell of every row is a field value in memory, about 10
    // bytes an empty one. A larger sheet is refused before it is read into
    // the data set.
    static constexpr qint64 MaxCells = 20'000'000;
    // Whether the table fits in a data set (MaxCells).
    static bool fits(const WorkbookTable &table)
    {
        return qint64(table.rowCount()) * table.columnCount() <= MaxCells;
    }

    // The table shown from the next Open; changing it closes the data set.
    void setTable(std::shared_ptr<const WorkbookTable> table);
    std::shared_ptr<const WorkbookTable> table() const { return m_table; }

protected:
    void openCursor(std::vector<ColumnInfo> &columns) override;
    // Each row's key is its index: the rows are encoded a page at a time as
    // they are shown, so that opening a large sheet holds the window for no
    // longer than its first page.
    int readKeys(std::vector<qint64> &keys) override;
    void fetchByKeys(const qint64 *keys, int count, const char **rows, rowstore::Arena &arena) override;
    const char *fetchRow(rowstore::Arena &arena) override;
    void closeCursor() override;
    void applyChange(UpdateKind, const char *, const char *) override;

private:
    // The encoded values of data row `index`.
    const char *encodeRow(int index, rowstore::Arena &arena);

    std::shared_ptr<const WorkbookTable> m_table;
    int m_next = 0;
    std::vector<QVariant> m_values; // one row's values, all "" between rows
};
