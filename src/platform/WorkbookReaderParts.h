#pragma once
// What the parts of the workbook reader share, and nothing outside it uses:
// the failure that ends a read, the builder that gathers cells into a
// WorkbookTable, and the reader of each workbook kind. Each part throws a
// Failure; WorkbookReader.cpp turns it into the Result.
//
//   WorkbookReader.cpp      the entry points, the file, numbers and dates
//   WorkbookXlsx.cpp        the .xlsx package, its parts and their handlers
//   WorkbookXmlScanner.h    the byte scanner over the large .xlsx parts
//   WorkbookSheet.cpp       the worksheet part: its cells, rows scanned on several threads
//   WorkbookXls.cpp         the .xls reader: BIFF records
//   WorkbookCompound.cpp    the compound file around the BIFF records of an .xls
//   WorkbookBiffCrypt.cpp   the encryption of BIFF records (a workbook saved with the default password)
//   WorkbookTable.cpp       the table and its builder
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/WorkbookReader.h"

namespace WorkbookReader::detail {

// Excel's grid: rows and columns a cell reference may name.
constexpr int GridRows = 1048576;
constexpr int GridColumns = 16384;
// The bytes of one cell's text in an .xlsx part: a cell holds at most 32,767
// characters, and a character takes at most 7 bytes as the part writes it
// (an escape "_xHHHH_"). A text that grows beyond them is refused as it comes.
constexpr std::size_t MaxCellTextBytes = 7 * 32767;

struct Failure
{
    ErrorKind kind;
    QString detail;
    Limit limit = Limit::None;
};

[[noreturn]] void fail(ErrorKind kind, const QString &detail);
// Fails as TooLarge beyond `limit`.
[[noreturn]] void failBeyond(Limit limit, const QString &detail);
// Fails as Stopped when the limits' stop flag is set.
void checkStop(const Limits &limits);

// Collects the cells holding a value, row by row, then cuts the table out of
// them. Every count and size is charged against the limits as it comes.
class TableBuilder
{
public:
    explicit TableBuilder(const Limits &limits) : m_limits(limits) {}

    // Adds a cell (0-based row and column); empty texts hold no value.
    // `error`: the text is that of an error value. A place that held an error
    // value stays marked even when a later cell in the same place replaces it
    // (only a damaged file has two), so such a cell is refused rather than taken.
    void add(int row, int col, QString text, bool error = false);
    // A cell whose text comes later (a formula computed at the end of the
    // sheet), placed now so that its row is gathered once, in the order the
    // cells came. It is counted now; setPending() gives its text, and one
    // left empty holds no value.
    struct Pending
    {
        quint32 row = 0;  // the row as gathered
        quint32 cell = 0; // its place in that row
    };
    Pending addPending(int row, int col);
    void setPending(Pending at, QString text, bool error = false);
    // The text setPending() gave the cell ("" before).
    const QString &pendingText(Pending at) const { return m_rows[at.row].second[at.cell].second; }
    // Counts a cell (or a shared string) against the cell limit.
    void countCell();
    // Counts characters held by the reader against the text limit.
    void chargeText(qint64 chars);
    // Counts memory the reader holds against maxHeldBytes (also what it
    // holds beside the table: formulas, their values, the file's bytes).
    void chargeBytes(qint64 bytes);
    // Gives back what was charged for memory the reader no longer holds.
    void releaseBytes(qint64 bytes) { m_bytes -= bytes; }
    // What a text takes in memory, about: its characters and its header.
    static qint64 textBytes(const QString &text) { return 2 * qint64(text.size()) + 32; }

    WorkbookTable finish(const QString &sheetName);

private:
    using Cell = WorkbookTable::Cell;
    using Cells = WorkbookTable::Cells;
    using RowCells = std::pair<int, Cells>;

    // The cell at that place, in the row gathered last or a new one, its
    // text's characters and bytes charged with it.
    Cell &place(int row, int col, qint64 textChars, qint64 textBytes);
    void mergeRows();
    void dropEmptyCells();
    static void sortCells(Cells &cells);

    const Limits &m_limits;
    std::vector<RowCells> m_rows; // as they came; in order and each once after mergeRows()
    std::vector<WorkbookTable::Place> m_errors; // sheet row and column of the error values
    qint64 m_cells = 0;
    qint64 m_chars = 0;
    qint64 m_bytes = 0;
    qint64 m_emptied = 0; // pending cells left empty
};

// How the rows of a worksheet part are scanned: cut into slices of about
// `sliceBytes` after a row's end tag, each scanned by one of up to `threads`
// threads beside the reading one, their cells placed in order by the reading
// thread. With no threads the reading thread scans it all. The part comes
// inflated in pieces of `pieceBytes`; the first piece is scanned on the
// reading thread (it tells the part's encoding), so slicing begins after it.
struct SheetScan
{
    int threads = 0;
    qsizetype sliceBytes = 0;
    qsizetype pieceBytes = 65536;
};
// Up to 3 threads as the machine has cores for them, slices of 256 KiB,
// pieces of 64 KiB.
SheetScan defaultSheetScan();

// The first worksheet of an .xlsx package held in memory.
WorkbookTable readXlsxPackage(const QByteArray &bytes, const Limits &limits, const SheetScan &scan = defaultSheetScan());
// The first worksheet of an .xls held in memory: a compound file, or a bare
// stream of BIFF records.
WorkbookTable readXlsBytes(const QByteArray &bytes, const Limits &limits);
// The workbook stream ("Workbook", or "Book" of older programs) of a compound file.
QByteArray compoundWorkbookStream(const QByteArray &file);
// A BIFF stream with the records after its FILEPASS in clear (`decrypted`
// set) when it is encrypted with the default password, as a workbook whose
// structure is protected is; a stream without FILEPASS as it is. Fails as
// Encrypted when the workbook asks for a password of its own.
QByteArray decryptedBiffStream(const QByteArray &stream, bool *decrypted);

} // namespace WorkbookReader::detail
