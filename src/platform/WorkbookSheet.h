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
#include <vector>

#include "platform/WorkbookReaderParts.h"

namespace WorkbookReader::detail {

class SheetReader
{
public:
    SheetReader(const QString &part, TableBuilder &builder, const QStringList &shared,
                const std::vector<NumberFormatKind> &styles, bool date1904, const SheetScan &scan);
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

} // namespace WorkbookReader::detail
