#pragma once
// Workbooks chosen by the user for import, read as one table: the first
// worksheet the user sees (hidden and very hidden sheets are passed over),
// its first row holding a value giving the column names, every cell below
// it as text. Both workbook kinds are read: .xls (BIFF records in
// a compound file, or a bare stream of them as this program's own worksheet
// export writes it; read by the reader's own record reader) and .xlsx (a zip package of XML parts,
// through libzip; the small parts read with QXmlStreamReader, the worksheet
// and the shared strings, which grow with the sheet, with a byte scanner of
// the reader's own as they inflate). The kind is told by the file's first
// bytes, not by its name, so a workbook saved under the other extension still
// opens.
//
// Values come back as the import needs them:
//   text                  as stored (shared, inline or formula strings)
//   formula               its cached result, as one of the kinds here, where
//                         the file holds it; where it does not (an .xlsx
//                         formula with an empty result or in a workbook that
//                         asks to be computed on opening; an .xls formula of
//                         text with a number cached, or a 0 the file does not
//                         show its writer saved) it is computed when it joins
//                         texts and cells of its sheet ("&", CONCATENATE,
//                         =C2), else it is an error value, notHeldText() or
//                         notKnownHeldText() (WorkbookFormula.h)
//   number                a whole number below 2^53 as its digits
//                         (2024010100000001), so no two of them read alike;
//                         any other as a spreadsheet shows it, to 15
//                         significant digits (0.1 + 0.2 reads 0.3), in
//                         exponent form below 0.0001 and from 10^15 up
//                         (1e+16, 1e+20, 1.5e-07)
//   date (by the cell's   as the spreadsheet shows it: a format of a date
//   number format)        only "yyyy-mm-dd" (its time of day not shown, the
//                         serial taken to the millisecond); a date and time
//                         "yyyy-mm-dd hh:mm:ss" (rounded to the second,
//                         "yyyy-mm-dd" at midnight); a time format
//                         "hh:mm:ss", its seconds cut, not rounded
//   boolean               "TRUE" or "FALSE"
//   error                 the error's text ("#DIV/0!")
//   empty                 ""
// The header row names the columns: they run from its leftmost to its
// rightmost cell holding a value, and a value left or right of them is not
// read (a stray value far off widens nothing). The rows run from the header
// row to the last row holding a value in those columns; blank rows in
// between stay as blank rows. A
// header cell that is empty names its column "F" + its 1-based position, a
// name that repeats an earlier one (letter case aside) gets the smallest
// number that makes it unique appended. A sheet without any value is one
// column "F1" and no row.
//
// Workbooks come from outside the program: every length, count and index is
// checked, sizes are capped by Limits, and a damaged or hostile file gives an
// error result. The reader never ends the program and never reads out of
// bounds.
#include <QByteArray>
#include <QString>

#include <atomic>

#include "platform/WorkbookTable.h"

namespace WorkbookReader {

enum class Format { Unknown, Xls, Xlsx };

enum class ErrorKind {
    None,
    CannotRead,   // the file cannot be opened or read
    NotAWorkbook, // neither a compound file, a BIFF stream nor a zip package
    Damaged,      // the structure is broken or not that of a workbook
    Encrypted,    // protected by a password
    TooLarge,     // beyond a limit below (Result::limit tells which)
    NoSheet,      // the workbook has no worksheet
    Stopped,      // Limits::stop was set
};

// The bound of Limits a read that was TooLarge went beyond.
enum class Limit {
    None,
    FileBytes,  // maxFileBytes
    PartBytes,  // maxPartBytes
    Parts,      // maxZipEntries, and the relationships and sheets a package lists
    Rows,       // maxRows
    Columns,    // maxColumns
    Cells,      // maxCells
    TextChars,  // maxTextChars
    Styles,     // maxStyles
    HeldBytes,  // maxHeldBytes, or the memory the system gave out
};

// Upper bounds for one workbook. The defaults admit any sheet that Excel
// itself can hold and refuse sizes that only a hostile file claims.
struct Limits
{
    qint64 maxFileBytes = 256LL * 1024 * 1024;  // the workbook file
    qint64 maxPartBytes = 512LL * 1024 * 1024;  // one decompressed XML part of an .xlsx
    int maxZipEntries = 20000;                  // parts of an .xlsx package
    int maxRows = 1048576;                      // rows of the sheet, header included
    int maxColumns = 16384;                     // columns of the sheet
    qint64 maxCells = 5'000'000;                // cells holding a value and shared strings together
    qint64 maxTextChars = 256LL * 1024 * 1024;  // characters of all texts together
    int maxStyles = 65536;                      // cell formats and number formats
    // The memory the read holds at once: the file's bytes, the table's cells
    // and their texts, the shared strings, and the formulas whose results
    // are computed with what the computation keeps (each charged as about
    // what it takes). With the program's own, the read stays under 500 MB.
    qint64 maxHeldBytes = 384LL * 1024 * 1024;

    // No bound: a flag another thread sets to end the read, which then gives
    // Stopped. It is looked at with every cell and every 64 KiB piece of a
    // part, so the read ends within moments of it.
    const std::atomic<bool> *stop = nullptr;
};

struct Result
{
    WorkbookTable table;
    ErrorKind error = ErrorKind::None;
    Limit limit = Limit::None; // TooLarge: the bound the workbook went beyond
    QString detail; // what went wrong, for logs and tests; empty on success
    bool ok() const { return error == ErrorKind::None; }
};

// The kind of workbook the first bytes of a file announce: Xls for a
// compound file and for a bare stream that begins with a BIFF5/BIFF8 BOF
// record, Xlsx for a zip package.
Format detectFormat(const QByteArray &head);

// The text of a cell whose value the file does not hold (a formula of text
// saved without its text); the cell is marked as an error value, so that an
// import fails its row and can say why.
QString notHeldText();
// The text of a formula cell whose file keeps the number 0 as the result of
// every formula: a writer that computed nothing saves that, so the reader
// cannot tell whether the 0 is the result; marked as an error value as
// notHeldText() is.
QString notKnownHeldText();
// The same where the file does not say which program wrote it (an .xlsx
// without the Application of docProps/app.xml).
QString notKnownWriterText();

// Reads the workbook file, .xls or .xlsx by its content.
Result readFile(const QString &path, const Limits &limits = {});
// Reads an .xlsx package held in memory.
Result readXlsx(const QByteArray &bytes, const Limits &limits = {});
// Reads an .xls held in memory: a compound file or a bare BIFF stream.
Result readXls(const QByteArray &bytes, const Limits &limits = {});

// What a number format shows of a number.
enum class NumberFormatKind {
    Plain,     // the number
    Date,      // a date only ("yyyy-mm-dd")
    DateTime,  // a date with a time of day ("yyyy-mm-dd hh:mm")
    TimeOfDay, // a time of day only ("h:mm")
    Elapsed,   // hours that go on past a day, at least two digits ("[hh]:mm:ss")
    ElapsedMinutes, // minutes that go on past an hour, at least two digits ("[mm]:ss")
    ElapsedSeconds, // seconds that go on past a minute, at least two digits ("[ss]")
    // The same with the bracket's one letter: its number without a leading
    // zero ("[h]:mm:ss" shows 5:30:00).
    ElapsedHour,
    ElapsedMinute,
    ElapsedSecond,
};

// The kind of a number format code (its first section decides).
NumberFormatKind numberFormatKind(const QString &code);
// The kind of a built-in number format by its id (the East Asian ids as a
// Chinese Excel defines them).
NumberFormatKind builtinFormatKind(int id);

// The text of a number as the reader gives it.
QString numberText(double value);
// The text of a spreadsheet date serial (days since the epoch of the 1900 or
// 1904 date system, the fraction a time of day) shown with a format of the
// given kind: "yyyy-mm-dd" for a date, "yyyy-mm-dd hh:mm:ss" for a date and
// time with a time of day,
// "hh:mm:ss" for a time of day, total hours "36:00:00" for elapsed time.
// A date and time is rounded to the second as a format that shows both
// rounds it (23:59:59.6 is midnight of the next day); a format of a date
// only shows the day the time of day lies in, without it; a time format
// shows the seconds begun (23:59:59.9 is 23:59:59), as the spreadsheet shows
// them.
// Empty when the serial lies outside the years 1900..9999 or the kind is Plain.
QString serialText(double serial, bool date1904, NumberFormatKind kind);

} // namespace WorkbookReader
