#pragma once
// The first worksheet of a workbook as the import windows receive it: the
// sheet's name, the column names and the data rows below the header, every
// cell as text (WorkbookReader.h tells how a workbook becomes one). Only the
// rows and cells holding a value are stored; the rest read as "". A cell
// holding an error value ("#DIV/0!", also as a formula's result) reads as the
// error's text and is marked, so that an import refuses it as a value.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class WorkbookTable
{
public:
    using Cell = std::pair<int, QString>; // (column, text)
    using Cells = std::vector<Cell>;
    struct Row
    {
        int index = 0; // 0-based data row (below the header)
        Cells cells;   // columns ascending
    };

    WorkbookTable() : m_columnNames{QStringLiteral("F1")} {}
    using Place = std::pair<int, int>; // (data row, column)
    // The table of a sheet without any value: one column "F1", no row.
    static WorkbookTable blankSheet(QString sheetName);

    WorkbookTable(QString sheetName, QStringList columnNames, std::vector<Row> rows, int rowCount,
                  std::vector<Place> errors = {}, int untitledValues = 0);

    QString sheetName() const { return m_sheetName; }
    const QStringList &columnNames() const { return m_columnNames; }
    int columnCount() const { return int(m_columnNames.size()); }
    // Data rows below the header row, blank rows between them included.
    int rowCount() const { return m_rowCount; }
    // The text of a cell; "" for an empty cell or one outside the table.
    QString value(int row, int column) const;
    // The texts of one row, one per column.
    QStringList rowValues(int row) const;
    // Whether the cell holds an error value rather than a value.
    bool isError(int row, int column) const;
    // The column of that exact name, -1 when there is none.
    int columnIndex(const QString &name) const;
    // Values below the header row left unread because their column has no
    // title (left of the header's first title or right of its last).
    int untitledValues() const { return m_untitled; }
    // Whether the sheet held no value at all (not even a header row).
    bool isBlank() const { return m_blank; }
    // The row number the spreadsheet shows for a data row (counted from 1,
    // the header row being the sheet's first row holding a value).
    int sheetRow(int row) const { return m_headerRow + row + 2; }
    // The 0-based sheet row of the header (0 unless the sheet's first rows are empty).
    void setHeaderRow(int sheetRow) { m_headerRow = sheetRow; }
    // The rows holding a value, ascending by index, each with its cells in column order.
    const std::vector<Row> &storedRows() const { return m_rows; }

private:
    const Row *findRow(int row) const;

    QString m_sheetName;
    QStringList m_columnNames;
    std::vector<Row> m_rows; // rows holding a value, ascending by index
    int m_rowCount = 0;
    std::vector<Place> m_errors; // cells holding an error value, ascending
    bool m_blank = false;
    int m_untitled = 0;
    int m_headerRow = 0;
};
