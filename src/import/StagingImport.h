#pragma once
// The workbook import into the staging table, without windows: the column
// mapping kept in VEL_INTO_ARCHIVE_FIELD_TABLE (one mapping for the whole
// program: archive column, sheet column, position) and the loop that appends
// one staged record per sheet row through the staged query of the import
// (its insert rules give the record id, creator, date and a year number; its
// check rule refuses a repeated record id).
//
// The import dialog and `velarchives-bench import-staging` both run
// ImportSheet, so what the benchmark measures is what the user gets.
//
// The import commits its rows in groups (CommitGroups::Pacer), the window's
// events served between them with no transaction open: the staged records
// of the top-level type are deleted in the first group. A failure of the
// database (not of a single row) before the first group committed leaves the
// staging table as it was; after it, the rows of the committed groups stay
// and PartlyImported says how many. A row that cannot be stored (a date column
// holding no date, a number column holding no number, a text longer than its
// column, an error value of the sheet: the cells go in through
// SheetRowWalk::putCell, as the detail import's do; a refused check) is
// listed and the others go on.
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <stdexcept>

#include "core/CommitGroups.h"
#include "core/SheetRowWalk.h"
#include "core/VelRecords.h"
#include "platform/DataEngine.h"

class Database;
class TVelQuery;
class WorkbookTable;

namespace StagingImport {

inline constexpr const char *MappingTable = "VEL_INTO_ARCHIVE_FIELD_TABLE";
// Sheet column titles are kept in the mapping in at most this many GBK bytes.
inline constexpr int MaxTitleBytes = 30;

// One saved pair: the archive column a sheet column goes into.
struct ColumnPair
{
    QString tableField; // TABLE_FIELD_NAME
    QString excelField; // EXCEL_FIELD_NAME
    bool operator==(const ColumnPair &) const = default;
};

// A sheet column title as the mapping keeps it: trimmed, cut to
// MaxTitleBytes GBK bytes on a character boundary.
QString mappingTitle(const QString &title);

// The saved pairs in FIELD_ORDER order; pairs naming no archive column are
// left out (column names go into statements).
QList<ColumnPair> readPairs(Database &db);
// Replaces the saved pairs in one transaction, positions from 0; on a failure
// the old pairs stay and ImportMapping::SaveError says which step failed.
void savePairs(Database &db, const QList<ColumnPair> &pairs);

// The staged query of the import: statements over the staging table, no row
// shown, the record-id check and the insert rules (record id, creator, date,
// year number of ARCHIVE_ID).
void configureImportQuery(TVelQuery &query, Database &db);

// Deletes the staged records of a top-level type (the type id's first three
// characters); the id goes in quoted.
void deleteStagedOfTopType(Database &db, const QString &typeId);

// Raised by ImportSheet when the staged records it replaces cannot be deleted.
class ReplaceError : public EngineError
{
public:
    explicit ReplaceError(const EngineError &error) : EngineError(error) {}
};

// Raised by ImportSheet when a failure ended the import after groups of its
// rows had been committed: those `kept` rows stay (and the staged records
// they replaced are gone); `cause` is what ended it.
class PartlyImported : public std::runtime_error
{
public:
    PartlyImported(std::exception_ptr cause, int kept);
    std::exception_ptr cause;
    int kept = 0;
};

struct Result
{
    SheetRowWalk::Result rows;
    QStringList failureLines; // for the message list: four lines per failed row (the row, that it failed, why, a rule)
};

// Appends a staged record of type `typeId` for every row of the sheet that
// holds a value, filling the mapped columns. `query` is set up by
// configureImportQuery. With `replaceTopType` the staged records of the
// type's top-level type are deleted first, in the same transaction
// (ReplaceError when that fails).
// `progress` hears the row about to be read; `groups` ends the commit groups.
Result ImportSheet(Database &db, const WorkbookTable &sheet, const QList<ColumnPair> &pairs, TVelQuery &query,
                   const QString &typeId, bool replaceTopType, const std::function<void(int row)> &progress = {},
                   const CommitGroups::Limits &groups = CommitGroups::Pacer::ImportLimits);

// What the user is told when ImportSheet raised `error`: the staging table is
// as it was (or, for PartlyImported, how many rows it kept), and why (another program's use of the register, the deletion of
// the staged records, or a failed import).
QString failureText(const std::exception &error);

} // namespace StagingImport
