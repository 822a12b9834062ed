#pragma once
// The staging table of the archive import and the verification ("审核") that
// moves a staged record into the archive.
//
// Imported records wait in VEL_TARCHIVE_MASTER_TABLE, which has the columns of
// VEL_ARCHIVE_MASTER_TABLE. Verifying a record appends a row to an archive
// query, copies the staged record into it column by column, saves it under the
// check rules below and deletes the staged row. The save and the delete run in
// one transaction: a refused or failed record stays staged and the archive is
// left as it was, and a record is never left in both tables.
//
// Check rules (one shared array, held by the staged query, the archive query
// and the staged-record editor): the archive-number rule (not with scope 3),
// one warn-only repetition rule per text column marked for it, the record-id
// rule. All of them look in the archive.
#include <QString>
#include <optional>

#include "core/CommitGroups.h"
#include "core/VelRecords.h"

class Database;
class QObject;
class TVelQuery;
class TVelThread;
class UpdateSql;

namespace StagingVerification {

inline constexpr const char *StagingTable = "VEL_TARCHIVE_MASTER_TABLE";
inline constexpr const char *ArchiveTable = "VEL_ARCHIVE_MASTER_TABLE";
inline constexpr const char *SaveFailedMessage = "数据保存过程发生错误";
inline constexpr const char *WrongTypeMessage = "错误的档案类别";
inline constexpr const char *BatchDoneMessage = "数据导入审核完成";
inline constexpr const char *BatchRefusedHead = "数据导入审核完成,没导入的资料是下面的原因造成的\n\r";
// After a lost group: the records moved, then those of the lost group.
inline constexpr const char *BatchLostSummary = "已审核%1条记录；最后一组的%2条记录没有保存，仍在待审核的资料中";

// In a batch the archive query is reopened before every 51st append of a
// pass, and the staged list reloaded after this many records moved.
inline constexpr int AppendsBeforeReopen = 50;
inline constexpr int MovesBeforeReload = 300;

// The archive query's statement: it shows no row and is only appended to.
QString archiveQuerySql();
// The staged list's statement, optionally limited by a condition ("" for all).
QString stagedListSql(const QString &condition = QString());

// Insert, modify and delete statements over every column of a record table,
// keyed by "ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID".
UpdateSql *recordStatements(Database &db, const QString &table, QObject *parent);
// Sets a query up over a record table: the database, the local dialect,
// cached updates written through its own statements, the update statements,
// the table name and the statement text.
void configureRecordQuery(TVelQuery &query, Database &db, const QString &table, const QString &sql);

// The check rules of verification for an archive-number scope (0 to 3),
// the caption of the archive number and automatic numbering.
TCheckDataArray BuildCheckRules(Database &db, int scope, const QString &numberCaption, bool autoNumber);

// The archive-number scope condition of a type id: "" for scopes 0 and 3,
// the top-level type for 1, the type itself for 2; none for scope 2 with an
// empty type id (a wrong type). The ids go in quoted.
std::optional<QString> ScopeCondition(const QString &typeId, int scope);
// Copies the first rule's suffix into the repetition rules (1 to count - 2).
void SpreadScopeCondition(const TCheckDataArray &rules);
// Puts the scope condition of the type into the first rule and spreads it;
// nothing with scope 3. Shows "错误的档案类别" and returns false for a wrong type.
bool ApplyScope(const TCheckDataArray &rules, const QString &typeId, int scope);

// Verifies the current record of the staged query into the archive query
// under the rules (which the archive query already holds) with the
// program's ArchiveIdScope. True when the record was moved.
bool VerifyStagedRecord(const QString &typeId, TVelQuery &staged, TVelQuery &archive, const TCheckDataArray &rules);

struct BatchResult
{
    int moved = 0;          // records moved into the archive
    int passes = 0;         // times the list was gone through from its first record
    int archiveOpens = 0;   // times the archive query was opened
    bool stopped = false;   // the user stopped it
    bool failed = false;    // an append failed and ended it
    bool lost = false;      // a group's transaction ended or its commit refused: its records stay staged
    QString collected;      // the refusing rules' messages, each once
};

// Verifies every record of the staged list ("批量导入审核"). The busy
// window, when given, shows the progress and can stop the run between
// groups; records moved before a stop stay moved. The records are committed
// in groups (core/CommitGroups, with `limits`), each record all-or-nothing
// within its group, the window messages (and Stop) handled only between
// groups; `moved` counts the records of committed groups only. When SQLite
// ends a group's transaction (a full disk, an I/O error) or refuses its
// commit (the file locked by another program) the run ends there with
// "数据保存过程发生错误", the engine's message, how many records moved and
// how many of the last group stay staged; the earlier groups stay moved.
// Ends with the completion message (with the refusing rules' messages when
// there are some) unless it was stopped, an append failed or a group was lost.
BatchResult VerifyAllStagedRecords(const QString &typeId, TVelQuery &staged, TVelQuery &archive,
                                   const TCheckDataArray &rules, TVelThread *busy = nullptr,
                                   const CommitGroups::Limits &limits = {});

} // namespace StagingVerification
