#pragma once
// The walk of an import over the data rows of a worksheet: one call per row
// holding a value, blank rows passed over, the walk given up only after a run
// of MaxBlankRun blank rows in a row, and a count of what became of every row.
// The archive import and the detail import walk their sheets with it; each
// supplies what storing one row means.
//
//     SheetRowWalk::Result r = SheetRowWalk::walk(table, [&](int row) {
//         ... store row `row`; throw (anything) when it cannot be stored ...
//     }, [&](int row) { ... list the failed row ... });
//
// A row is blank when every cell, trimmed, is empty. Rows that hold a value
// after the blank run that ended the walk are not read; they are counted as
// skipped (with the blank rows), never dropped without a word.
//
// Both imports put a mapped cell into its field with putCell, so a cell that
// one refuses the other refuses too.
#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>

class Field;
class WorkbookTable;

namespace SheetRowWalk {

// Blank rows in a row after which the rest of the sheet is taken to be empty.
inline constexpr int MaxBlankRun = 100;

struct Result
{
    int imported = 0;      // rows stored
    int failed = 0;        // rows that could not be stored
    int blank = 0;         // blank rows passed over
    int unread = 0;        // rows holding a value after the blank run that ended the walk
    int notHeld = 0;       // rows failed by a cell whose value the file does not hold
    int firstUnreadRow = -1; // 0-based data row of the first of those, -1 when none
    int untitled = 0;      // values left unread because their column has no title (WorkbookTable::untitledValues())
    int skipped() const { return blank + unread; }
};

// The line of the failure list that tells the rows a blank run left unread:
// `unread` rows holding a value from the sheet row `sheetRow` on (the row
// number the spreadsheet shows, WorkbookTable::sheetRow()).
QString unreadRowsLine(int sheetRow, int unread);

// How the failure list names a failed data row after "档案记录:" or
// "档案明细:": the row number the spreadsheet shows; the value of the sheet
// column `keyColumn`, the one that goes into the record's number (-1 when
// none does), under that column's title; and the text of the row's second
// column (its first when the sheet has one only), as the list always named
// a row. A cell that is empty, or holds an error value rather than a value,
// is left out, and so is the second column when it is the key's.
// For example "第12行，编号:WS-3，合同乙".
QString failedRowName(const WorkbookTable &table, int row, int keyColumn);

// Whether every cell of the data row is empty once trimmed.
bool isBlankRow(const WorkbookTable &table, int row);

// Raised by putCell for a cell that its field may not take; reason() says
// why in the words of the failure list, naming the sheet column.
class CellRefused : public std::runtime_error
{
public:
    explicit CellRefused(const QString &reason);
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};
// Raised by putCell for a cell whose value the workbook file does not hold
// (a formula saved without its result, WorkbookReader::notHeldText()).
class ValueNotHeld : public CellRefused
{
public:
    using CellRefused::CellRefused;
};

// The closing message's line of the values left unread because their
// column has no title in the header row (WorkbookTable::untitledValues());
// "" when there are none.
QString untitledValuesLine(int values);

// The line of the failure list that tells why `rows` rows failed on values
// the file does not hold, and what the user can do about it.
QString notHeldRowsLine(int rows);

// Puts the text of a mapped sheet cell (of the sheet column `column`) into
// its field. Refused (CellRefused), so that the row fails as a row with a
// value its field cannot take does: an error value of the sheet ("#DIV/0!";
// ValueNotHeld for a value the file does not hold), a text longer than a text
// field's width in GBK bytes (nothing is cut short without a word), and a
// value the field cannot convert (a date that is no date, a number its field
// cannot hold).
void putCell(Field &field, const QString &text, bool errorValue, const QString &column = QString());

// Why a row failed, for the failure list: the check messages collected for
// it when there are some, else what `error` (the exception that ended the
// row) says; "" when neither tells.
QString rowFailureReason(std::exception_ptr error, const QString &collectedMessages);
// The failure list's line of a failed row's reason: "原因: " and the reason.
QString reasonLine(const QString &reason);
// The closing message's line of what became of the sheet's rows: imported,
// failed, and skipped (blank, or left unread after a blank run).
QString countsLine(int imported, int failed, int skipped);

// Calls `store` for every row holding a value, in order, and `failed` for
// each row whose `store` threw, with what it threw (the exception is
// swallowed; the walk goes on; a ValueNotHeld is counted in
// Result::notHeld). `progress`, when given, hears the 0-based row about to
// be read.
Result walk(const WorkbookTable &table, const std::function<void(int row)> &store,
            const std::function<void(int row, std::exception_ptr error)> &failed,
            const std::function<void(int row)> &progress = {});

} // namespace SheetRowWalk
