#include "core/ObsoleteData.h"

#include <QDir>
#include <QFile>

#include "core/AttachmentStore.h"
#include "platform/DataEngine.h"

namespace ObsoleteData {

namespace {

const QString orphanOfMaster =
    QStringLiteral(" WHERE NOT(ARCHIVE_RECORD_ID IN( SELECT ARCHIVE_RECORD_ID FROM  VEL_ARCHIVE_MASTER_TABLE))");
const QString orphanOfDetail =
    QStringLiteral(" WHERE NOT(DETAIL_RECORD_ID IN( SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE))");

// Runs one step of a record's deletion, noting it in `reached`; an engine
// error names the step. A loss of the transaction is the whole unit's and
// goes on as it is.
template <typename Fn>
void step(RecordStep *reached, RecordStep which, Fn &&fn)
{
    if (reached)
        *reached = which;
    try {
        fn();
    } catch (const RecordStepError &) {
        throw;
    } catch (const TransactionLostError &) {
        throw;
    } catch (const EngineError &e) {
        throw RecordStepError(e, which);
    }
}

// Collects the files of the attachment rows of `kind` chosen by `where`
// (rows with a title only), then deletes those rows.
void deleteAttachmentRows(Database &db, const AttachmentStore::Kind &kind, const QString &where,
                          const SqlParams &params, QStringList &files)
{
    {
        auto st = db.prepare(QStringLiteral("SELECT %1,%2 FROM %3")
                                 .arg(QLatin1String(kind.idColumn), QLatin1String(kind.titleColumn),
                                      QLatin1String(kind.table))
                             + where);
        st->bindAll(params);
        while (st->step()) {
            const QString file = st->value(0).toString();
            if (!st->value(1).toString().isEmpty() && AttachmentStore::PlainId(file))
                files << file;
        }
    }
    db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(kind.table) + where, params);
}

const QString ofRecord = QStringLiteral(" WHERE ARCHIVE_RECORD_ID = :ID");
const QString ofRecordDetails = QStringLiteral(
    " WHERE DETAIL_RECORD_ID IN (SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = :ID)");

// The record's own documents, then its pictures.
void deleteOwnAttachments(Database &db, const SqlParams &id, QStringList &files, RecordStep *reached)
{
    step(reached, RecordStep::Documents, [&] { deleteAttachmentRows(db, AttachmentStore::MasterDocuments, ofRecord, id, files); });
    step(reached, RecordStep::Pictures,
         [&] { deleteAttachmentRows(db, AttachmentStore::MasterPictures, ofRecord, id, files); });
}

} // namespace

int DeleteReturnedLendings(Database &db, int year)
{
    return inTransaction(db, [&] {
        return db.exec(QStringLiteral("DELETE  FROM VEL_ARCHIVE_LEND_TABLE WHERE (NOT(RETURN_DATE IS NULL)) AND   "
                                      "EXTRACT(YEAR FROM LEND_DATE) = :YEAR"),
                       {{QStringLiteral("YEAR"), year}});
    });
}

QStringList DeleteArchives(Database &db, const QString &condition, const QString &attachmentFolder)
{
    QStringList files;
    inTransaction(db, [&] {
        db.exec(condition.trimmed().isEmpty() ? QStringLiteral("DELETE FROM VEL_ARCHIVE_MASTER_TABLE")
                                              : QStringLiteral("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ") + condition);
        db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE") + orphanOfMaster);
        // The orphaned attachment rows and their files (a row without a title has no file).
        for (const AttachmentStore::Kind *t : AttachmentStore::Kinds())
            deleteAttachmentRows(db, *t, t->ofDetail ? orphanOfDetail : orphanOfMaster, {}, files);
        db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_LEND_TABLE") + orphanOfMaster);
    });
    // Only now that the rows are gone for good do their files go.
    return RemoveAttachmentFiles(files, attachmentFolder);
}

void DeleteAllArchives(Database &db, const QString &attachmentFolder)
{
    inTransaction(db, [&] {
        for (const char *table : {"VEL_ARCHIVE_DETAIL_TABLE", "VEL_ARCHIVE_MASTER_TABLE", "VEL_MARCHIVE_MASTER_FILE_TABLE",
                                  "VEL_DARCHIVE_MASTER_FILE_TABLE", "VEL_MARCHIVE_MASTER_PICTURE_TABLE",
                                  "VEL_DARCHIVE_MASTER_PICTURE_TABLE", "VEL_ARCHIVE_LEND_TABLE"})
            db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    });
    // Made again when the next attachment is stored. No folder named: nothing
    // is removed (an empty name would be the working folder).
    if (!attachmentFolder.isEmpty())
        QDir(attachmentFolder).removeRecursively();
}

QStringList DeleteArchiveRecordRows(Database &db, const QString &recordId, RecordStep *reached)
{
    const SqlParams id{{QStringLiteral("ID"), recordId}};
    QStringList files;
    inTransaction(db, [&] {
        deleteOwnAttachments(db, id, files, reached);
        step(reached, RecordStep::DetailDocuments,
             [&] { deleteAttachmentRows(db, AttachmentStore::DetailDocuments, ofRecordDetails, id, files); });
        step(reached, RecordStep::DetailPictures,
             [&] { deleteAttachmentRows(db, AttachmentStore::DetailPictures, ofRecordDetails, id, files); });
        step(reached, RecordStep::Details, [&] { db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE") + ofRecord, id); });
        step(reached, RecordStep::Lendings, [&] { db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_LEND_TABLE") + ofRecord, id); });
        step(reached, RecordStep::Record, [&] { db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_MASTER_TABLE") + ofRecord, id); });
    });
    return files;
}

QStringList DeleteArchiveRecordDependants(Database &db, const QString &recordId, RecordStep *reached)
{
    const SqlParams id{{QStringLiteral("ID"), recordId}};
    QStringList files;
    inTransaction(db, [&] {
        deleteOwnAttachments(db, id, files, reached);
        step(reached, RecordStep::Details, [&] { db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE") + ofRecord, id); });
        // Every detail attachment left without its detail record goes, this
        // record's and any left behind before.
        step(reached, RecordStep::DetailDocuments,
             [&] { deleteAttachmentRows(db, AttachmentStore::DetailDocuments, orphanOfDetail, {}, files); });
        step(reached, RecordStep::DetailPictures,
             [&] { deleteAttachmentRows(db, AttachmentStore::DetailPictures, orphanOfDetail, {}, files); });
        step(reached, RecordStep::Lendings, [&] { db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_LEND_TABLE") + ofRecord, id); });
    });
    return files;
}

QStringList DeleteArchiveRecord(Database &db, const QString &recordId, const QString &attachmentFolder)
{
    // Only once the rows are gone for good do their files go.
    return RemoveAttachmentFiles(DeleteArchiveRecordRows(db, recordId), attachmentFolder);
}

QStringList RemoveAttachmentFiles(const QStringList &ids, const QString &attachmentFolder)
{
    QStringList removed;
    if (attachmentFolder.isEmpty())
        return removed;
    const QDir folder(attachmentFolder);
    for (const QString &id : ids)
        if (AttachmentStore::PlainId(id) && QFile::remove(folder.filePath(id)))
            removed << id;
    return removed;
}

} // namespace ObsoleteData
