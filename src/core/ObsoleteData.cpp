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
        // The files of the orphaned attachment rows (a row without a title has no file).
        for (const AttachmentStore::Kind *t : AttachmentStore::Kinds()) {
            auto st = db.prepare(QStringLiteral("SELECT %1,%2 FROM %3")
                                     .arg(QLatin1String(t->idColumn), QLatin1String(t->titleColumn),
                                          QLatin1String(t->table))
                                 + (t->ofDetail ? orphanOfDetail : orphanOfMaster));
            while (st->step()) {
                const QString id = st->value(0).toString();
                if (!st->value(1).toString().isEmpty() && AttachmentStore::PlainId(id))
                    files << id;
            }
        }
        for (const AttachmentStore::Kind *t : AttachmentStore::Kinds())
            db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(t->table)
                    + (t->ofDetail ? orphanOfDetail : orphanOfMaster));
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

QStringList DeleteArchiveRecordRows(Database &db, const QString &recordId, bool withRecord)
{
    static const QString ofRecord = QStringLiteral(" WHERE ARCHIVE_RECORD_ID = :ID");
    static const QString ofDetails = QStringLiteral(
        " WHERE DETAIL_RECORD_ID IN (SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = :ID)");
    const SqlParams id{{QStringLiteral("ID"), recordId}};
    QStringList files;
    inTransaction(db, [&] {
        for (const AttachmentStore::Kind *t : AttachmentStore::Kinds()) {
            const QString where = t->ofDetail ? ofDetails : ofRecord;
            auto st = db.prepare(QStringLiteral("SELECT %1,%2 FROM %3")
                                     .arg(QLatin1String(t->idColumn), QLatin1String(t->titleColumn),
                                          QLatin1String(t->table))
                                 + where);
            st->bind(QStringLiteral("ID"), recordId);
            while (st->step()) {
                const QString file = st->value(0).toString();
                if (!st->value(1).toString().isEmpty() && AttachmentStore::PlainId(file))
                    files << file;
            }
            st.reset();
            db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(t->table) + where, id);
        }
        db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE") + ofRecord, id);
        db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_LEND_TABLE") + ofRecord, id);
        if (withRecord)
            db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_MASTER_TABLE") + ofRecord, id);
    });
    return files;
}

QStringList DeleteArchiveRecord(Database &db, const QString &recordId, const QString &attachmentFolder)
{
    // Only once the rows are gone for good do their files go.
    return RemoveAttachmentFiles(DeleteArchiveRecordRows(db, recordId, true), attachmentFolder);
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
