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

#include "platform/DataEngine.h"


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

// The steps of deleting one archive record with what it owns, in the order
// they run.
enum class RecordStep {
    Documents,       // the record's documents
    Pictures,        // the record's pictures
    DetailDocuments, // documents of detail records
    DetailPictures,  // pictures of detail records
    Details,         // the record's detail records
    Lendings,        // the record's lendings
    Record,          // the record itself
};

// The engine error of a failing step of the deletions below, with the step.
class RecordStepError : public EngineError
{
public:
    RecordStepError(const EngineError &error, RecordStep step) : EngineError(error), step(step) {}
    RecordStep step;
};

// The rows of one archive record and of everything it owns, in this order:
// its documents and pictures, the documents and pictures of its detail
// records, its detail records, its lendings and the record itself. Runs in
// one transaction, nested in the caller's when there is one; a failing step
// rolls it back and raises RecordStepError (a loss of the transaction raises
// TransactionLostError as it is). `reached`, when given, holds the step
// that ran last. Returns the record ids of the attachment files to remove
// once the outermost transaction has committed (rows with a title only).
QStringList DeleteArchiveRecordRows(Database &db, const QString &recordId, RecordStep *reached = nullptr);

// What goes with an archive record deleted on its own, before its row is
// removed in the caller's transaction: its documents and pictures, its
// detail records, then the documents and pictures of every detail record
// that no longer exists (in the whole table, not only the record's), then
// its lendings. Transaction, failure and result as above.
QStringList DeleteArchiveRecordDependants(Database &db, const QString &recordId, RecordStep *reached = nullptr);

// One archive record with everything it owns in one transaction; then its
// attachment files. Returns the files removed.
QStringList DeleteArchiveRecord(Database &db, const QString &recordId, const QString &attachmentFolder);

// Removes the attachment files named by `ids` from the folder (plain file
// names only); returns those removed. A missing or locked file is skipped.
QStringList RemoveAttachmentFiles(const QStringList &ids, const QString &attachmentFolder);

} // namespace ObsoleteData
