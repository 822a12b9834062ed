#pragma once
// The worksheet part of an .xlsx package, fed as it inflates: its cells go
// into the TableBuilder with their rows and columns, texts, numbers and dates.
//
// The rows of <sheetData> are independent, so a large sheet is scanned on
// several threads: this thread scans up to the end of the first row, then
// cuts what follows into slices, each ending with a row's end tag "</row>",
// and hands them to the workers. Each worker goes on from where this
// thread's scanner stands (the same elements open) with a scanner and a
// handler of its own, and records the rows and cells of its slice in order;
// this thread places them, slice by slice, which numbers the rows and cells
// that carry no position from the ones before them. A slice whose scan does
// not end where it began (between two rows of the sheet data: a cut inside a
// comment, character data or a tag, or elements left open) is scanned again
// by this thread, and so are the slices after it and the rows up to where its
// scanner next stands between two rows; slicing goes on from there. So the
// cells, their order and the first failure are those of one scan from start
// to end. Only the shared strings and the formats, read before the sheet, are
// shared, and only read.
#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/WorkbookReaderParts.h"

namespace WorkbookReader::detail {

// "B12" as 0-based row 11, column 1; false for anything that is no cell of
// Excel's grid.
bool parseCellRef(std::string_view ref, int &row, int &col);

// A formula cell whose result the part does not hold (an empty <v>, or a
// workbook that asks to be computed when it opens): its place, its cell
// format and its text; put aside by the SheetReader for SheetFormulas.
struct SheetFormula
{
    int row = 0;
    int col = 0;
    int style = 0;
    QString text;
};

class SheetReader
{
public:
    // `formulasHeld`: the workbook holds its formulas' results (it does not
    // ask to be computed when it opens). The formulas whose result the part
    // does not hold go into `formulas`, in the order they came.
    SheetReader(const QString &part, TableBuilder &builder, const QStringList &shared,
                const std::vector<NumberFormatKind> &styles, bool date1904, const SheetScan &scan,
                bool formulasHeld, std::vector<SheetFormula> &formulas);
    ~SheetReader();
    SheetReader(const SheetReader &) = delete;
    SheetReader &operator=(const SheetReader &) = delete;

    // The next bytes of the part.
    void feed(const char *data, qsizetype size);
    // Scans and places all that was fed; a failure in it is thrown.
    void flush();
    // Flushes, then fails unless the part was a whole document.
    void finish();

private:
    class Work;
    std::unique_ptr<Work> m_work;
};

// The formulas a SheetReader put aside: each computed where that can be
// done exactly (WorkbookFormula.h), else marked as a value the file does not
// hold, and added to the builder. The cells they refer to are read in a
// second scan of the part (fed as to a SheetReader, on this thread), and
// only those are kept, charged to the limits.
class SheetFormulas
{
public:
    SheetFormulas(const QString &part, std::vector<SheetFormula> formulas, TableBuilder &builder,
                  const QStringList &shared, const std::vector<NumberFormatKind> &styles, bool date1904);
    ~SheetFormulas();
    SheetFormulas(const SheetFormulas &) = delete;
    SheetFormulas &operator=(const SheetFormulas &) = delete;

    // Whether the formulas refer to a cell that is no formula put aside:
    // then the part is fed again before put().
    bool needsValues() const;
    void feed(const char *data, qsizetype size);
    void flush() {}
    void finish();
    // Adds each formula's cell to the builder: its value or the mark.
    void put();

private:
    class Work;
    std::unique_ptr<Work> m_work;
};

} // namespace WorkbookReader::detail
