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

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "platform/WorkbookReaderParts.h"

namespace WorkbookReader::detail {

// "B12" as 0-based row 11, column 1; false for anything that is no cell of
// Excel's grid.
bool parseCellRef(std::string_view ref, int &row, int &col);

// What a workbook's saved formula results are worth, by its writer.
enum class SavedResults {
    Held,    // a spreadsheet program that computes before it saves wrote it
    NotHeld, // it asks to be computed when it opens: its writer computed nothing
    ToCheck, // a writer that also saves what it converted without computing
             // (LibreOffice, gnumeric), or one the package does not name: its
             // numbers are checked at the end
};

// The formula cells whose result the part does not hold (no <v>, or a
// workbook that asks to be computed when it opens), or whose number is to be
// checked, put aside by the SheetReader for SheetFormulas, held compactly.
// Spreadsheet programs write a formula filled down a column again in each
// cell; such formulas differ only in where they stand. So a formula's text is
// held as a shape: its text with each cell reference that carries no "$"
// taken as an offset from the formula's own cell, one shape for each run of
// formulas of a column that share it. Each formula keeps its place, its cell
// format, its saved number to check, and its cell in the TableBuilder (placed
// now and given its text at the end, so that its row is gathered once).
class PutAsideFormulas
{
public:
    explicit PutAsideFormulas(TableBuilder &builder) : m_builder(builder) {}

    void add(int row, int col, int style, QStringView text, std::optional<double> cached);
    bool empty() const { return m_formulas.empty(); }

    // A cell reference of a shape.
    struct Ref
    {
        qsizetype at = 0;        // where it stands in the shape's text
        int row = 0, col = 0;    // the offset from the formula's cell, or the row or column where fixed
        bool rowFixed = false, colFixed = false; // "$"
        bool operator==(const Ref &) const = default;
    };
    struct Shape
    {
        QString text; // the formula's text without its cell references
        std::vector<Ref> refs;
        // What parsing it tells, once known (it is the same wherever it stands).
        enum Parse : quint8 { Unparsed, Fails, Number, Text, Either } parse = Unparsed;
        // Whether its parsed expression moves with it (no "$", no reference
        // the parser takes as a value): then it is parsed once and its
        // references moved for each formula of that shape.
        bool movable = true;
        bool sameAs(const Shape &o) const { return text == o.text && refs == o.refs; }
        // The formula's text in that cell.
        QString textAt(int row, int col) const;
    };
    struct Formula
    {
        int row = 0, col = 0;
        int style = 0;
        quint32 shape = 0;
        TableBuilder::Pending cell;
        enum Flag : quint8 { HasCached = 1, Done = 2, Failed = 4 };
        quint8 flags = 0;
        quint8 kind = 0;  // Done: the FormulaValue::Kind of its value
        double number = 0; // the number to check; Done: its value's number
    };

private:
    friend class SheetFormulas;
    TableBuilder &m_builder;
    std::vector<Shape> m_shapes;
    std::deque<Formula> m_formulas; // in the order they came
    std::unordered_map<int, quint32> m_lastShape; // the shape a column's last formula had
    Shape m_scratch;
};

class SheetReader
{
public:
    // The formulas whose result the part does not hold, or whose number is
    // to be checked, go into `formulas`, in the order they came.
    SheetReader(const QString &part, TableBuilder &builder, const QStringList &shared,
                const std::vector<NumberFormatKind> &styles, bool date1904, const SheetScan &scan,
                SavedResults saved, PutAsideFormulas &formulas);
    ~SheetReader();
    SheetReader(const SheetReader &) = delete;
    SheetReader &operator=(const SheetReader &) = delete;

    // The next bytes of the part.
    void feed(const char *data, qsizetype size);
    // Scans and places all that was fed; a failure in it is thrown.
    void flush();
    // Flushes, then fails unless the part was a whole document.
    void finish();
    // Whether a formula's text result was saved (after finish()).
    bool textsSaved() const;

private:
    class Work;
    std::unique_ptr<Work> m_work;
};

// The formulas a SheetReader put aside: each number to check taken where it
// is believed (below), the others computed where that can be done exactly
// (WorkbookFormula.h), else marked as a value the file does not hold (or,
// where the writer cannot be told to have computed nothing, cannot be told
// to hold), and added to the builder. Of a writer that also saves without
// computing, a formula that gives text holding a number shows that it
// computed nothing; else a saved text result that it computed; else only a
// number other than 0 is believed; a 0 left is marked `unsure`. The cells
// they refer to are read in a second scan of the part (fed as to a
// SheetReader, on this thread), and only those are kept, charged to the
// limits.
class SheetFormulas
{
public:
    SheetFormulas(const QString &part, PutAsideFormulas &formulas, TableBuilder &builder,
                  const QStringList &shared, const std::vector<NumberFormatKind> &styles, bool date1904,
                  bool textsSaved, QString unsure);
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
