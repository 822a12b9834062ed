#pragma once
// The deletions of "过时数据删除": returned lendings of one year, archive
// records chosen by a condition (with their detail records, attachments and
// lendings), or every archive record.
//
// Each deletion runs in one transaction: a failing statement rolls back
// everything it did and raises EngineError. Attachment bodies are files in
// the attachment folder named by their record id; they are removed only
// after the transaction has committed, so a failure never leaves rows that
// point at removed files.
#include <QString>
#include <QStringList>

class Database;

namespace ObsoleteData {

// Deletes the lendings whose LEND_DATE lies in `year` and that have been
// returned; lendings still out are kept. Returns the rows deleted.
int DeleteReturnedLendings(Database &db, int year);

// Deletes the archive records matching `condition` (a WHERE part built by
// the find dialog; empty: every record), then every detail record,
// attachment row and lending that no longer has its archive or detail
// record. Returns the attachment files removed afterwards.
QStringList DeleteArchives(Database &db, const QString &condition, const QString &attachmentFolder);

// Deletes every archive record, detail record, attachment row and lending,
// then removes the attachment folder with everything in it.
void DeleteAllArchives(Database &db, const QString &attachmentFolder);

// The rows of one archive record and of everything it owns: its documents
// and pictures, the documents and pictures of its detail records, its detail
// records, its lendings and, with `withRecord`, the record itself. Runs in
// one transaction, nested in the caller's when there is one (the single
// delete of the archive window removes the record row itself inside it).
// Returns the record ids of the attachment files to remove once the outermost
// transaction has committed (rows with a title only).
QStringList DeleteArchiveRecordRows(Database &db, const QString &recordId, bool withRecord);

// One archive record with everything it owns in one transaction; then its
// attachment files. Returns the files removed.
QStringList DeleteArchiveRecord(Database &db, const QString &recordId, const QString &attachmentFolder);

// Removes the attachment files named by `ids` from the folder (plain file
// names only); returns those removed. A missing or locked file is skipped.
QStringList RemoveAttachmentFiles(const QStringList &ids, const QString &attachmentFolder);

} // namespace ObsoleteData
