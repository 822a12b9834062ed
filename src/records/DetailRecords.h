#pragma once
// What the detail record windows share about VEL_ARCHIVE_DETAIL_TABLE: its
// columns (the persistent fields of every query over it), the update
// statements of the list, the rules of the list's queries (record id, user,
// date and number within the archive record; the two repetition checks),
// the copy of a record, and the removal of a detail record's documents and
// pictures.
//
// Every value goes into SQL through quoteSql or a bound parameter.
#include <QString>
#include <QStringList>

#include "core/VelRecords.h"

class DataSet;
class Database;
class UpdateSql;

namespace DetailRecords {

inline constexpr const char *TableName = "VEL_ARCHIVE_DETAIL_TABLE";

// The 31 columns in table order, ARCHIVE_RECORD_ID first.
const QStringList &columnNames();
// Adds the 31 columns as persistent fields of a closed data set.
void addPersistentFields(DataSet &dataSet);
// Insert and update statements over all 31 columns; update and delete find
// the row by the old ARCHIVE_RECORD_ID and DETAIL_RECORD_ID.
void setUpdateStatements(UpdateSql &update);

// "ARCHIVE_RECORD_ID = '<id>'" with the id quoted.
QString archiveCondition(const QString &archiveRecordId);

// Check 0: the number is unique within the archive record (message: the
// number's caption + "重复"); check 1: the record id is unique ("纪录编号重复").
TCheckDataArray makeCheckRules();
// Points check 0 at the archive record.
void setCheckArchive(const TCheckDataArray &checks, const QString &archiveRecordId);

// Record id (T, "C"), the creating user and date, and with `numbered` the
// four-digit number counted within the archive record (rule C).
TInsertDataArray makeInsertRules(bool numbered, const QString &archiveRecordId, const QString &user,
                                 const QString &date);
// Points the number rule (when there is one) at the archive record.
void setInsertArchive(const TInsertDataArray &inserts, const QString &archiveRecordId);
TEditDataArray makeEditRules(const QString &user, const QString &date);

// The texts of every field of the current record, in field order.
QStringList recordTexts(const DataSet &dataSet);
// Writes the kept texts into the fields of the record being added, except
// the named fields; the four audit fields and the record id keep the
// values the insert rules gave the new record.
void copyRecordTexts(DataSet &dataSet, const QStringList &texts, const QStringList &except);

// The documents and pictures of a detail record: deletes their rows (in the
// caller's transaction) and returns the attachment files to remove once
// that transaction has committed. A failing statement shows its message
// ("该" + DetailTitle + "的电子文档记录删除过程发生错误" / "...图片资料删除过程发生错误")
// and ends in a silent abort.
QStringList deleteAttachmentRows(Database &db, const QString &detailRecordId);

} // namespace DetailRecords
