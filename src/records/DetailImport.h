#pragma once
// The import of worksheet rows as detail records of one archive record,
// without windows: the saved column mapping (VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE)
// and the import loop that the import window and the benchmark both run.
//
// The loop appends each non-blank row through the target query (the detail
// list's QyInto), so the row gets the query's insert rules (record id,
// creating user and date, number within the archive record) and passes its
// check rules; mapped worksheet values overwrite the automatic ones. A row
// that fails (a value its field cannot take, a repeated number, a failed
// write, a text longer than its column, an error value of the sheet; the
// cells go in through SheetRowWalk::putCell) is cancelled and listed; the others
// are imported. The import commits its rows in groups (CommitGroups::Pacer):
// the window's events are served between two groups, with no transaction
// open; and where a row's check messages are told as it fails, the rows
// before it are committed first and a new group begins after the message.
// When the database ends a group's transaction (a full disk, an I/O error,
// another program's lock) its rows are lost and the loop stops; what was
// committed before stays, and Lost says how many rows that was.
//
// Blank rows are skipped and counted. A run of BlankRunLimit blank rows in a
// row ends the import there, and the rows holding values below it are
// counted as not read, so the failure list tells the user about them.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/CommitGroups.h"
#include "platform/DataEngine.h"

class Database;
class TVelQuery;
class WorkbookTable;

namespace DetailImport {

inline constexpr int BlankRunLimit = 100;

// One pair of the mapping: a detail column and the worksheet column whose
// values go into it.
struct Pair
{
    QString tableField;
    QString excelField;
    bool operator==(const Pair &) const = default;
};

// The saved pairs in FIELD_ORDER order; rows naming no detail column are left out.
QList<Pair> readMapping(Database &db);
// Replaces the saved pairs in one transaction: on a failure the old ones stay
// and ImportMapping::SaveError says which step failed.
void saveMapping(Database &db, const QList<Pair> &pairs);

struct Result
{
    int imported = 0;
    int failed = 0;
    int blankSkipped = 0;     // blank rows passed over
    bool stoppedAtBlankRun = false;
    int stopRow = 0;          // 1-based worksheet data row where the run ended the import
    int unreadRows = 0;       // rows holding values below the run, not imported
    int notHeldRows = 0;      // rows failed on a value the workbook file does not hold
    int untitledValues = 0;   // values left unread because their column has no title
    QStringList failureLines; // the lines of the failure list
};

// What the user is told when the database ended the import's transaction
// (a full disk, an I/O error): nothing of the import was kept.
inline constexpr const char *LostText =
    "档案明细资料导入过程发生错误(磁盘已满或读写错误)，本次导入的档案明细全部没有保存";

// The same when another program's use of the register refused the import.
inline constexpr const char *LockedText = "档案库正被其它程序使用，不能写入，本次导入的档案明细全部没有保存。"
                                          "请关闭正在使用档案库的其它程序后重新导入";

// Raised when the database ended a group's transaction: the rows of that
// group are lost; `kept` rows were committed before it and stay.
struct Lost : TransactionLostError
{
    Lost(const TransactionLostError &cause, int keptRows) : TransactionLostError(cause), kept(keptRows) {}
    int kept = 0;
};
// What the user is told of a lost import: LostText (LockedText when another
// program's use refused it) when nothing was kept.
QString lostText(const Lost &lost);

// Runs the import; raises Lost when the database ended its transaction.
// `progress` hears the number of rows visited so far; returning false stops
// the import after that row. With `tell`, a row's check messages are told as
// the row fails (the rows before it are committed first, so that no
// transaction is open while the user reads them); without, they are dropped.
// `groups` ends the commit groups.
Result run(TVelQuery &target, const WorkbookTable &table, const QList<Pair> &pairs, const QString &archiveRecordId,
           const std::function<bool(int)> &progress = {}, const std::function<void(const QString &)> &tell = {},
           const CommitGroups::Limits &groups = CommitGroups::Pacer::ImportLimits);

// "Excel文件:" + path + "\r\n该文件打开过程发生错误,数据不能导入", and the
// reason on a line of its own when there is one.
QString unreadableFileText(const QString &path, const QString &reason = QString());

} // namespace DetailImport
