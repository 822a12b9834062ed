#include "core/ObsoleteData.h"

#include <QDir>
#include <QFile>

#include "core/GlobalVarUnit.h"
#include "platform/DataEngine.h"

namespace ObsoleteData {

namespace {

const QString orphanOfMaster =
    QStringLiteral(" WHERE NOT(ARCHIVE_RECORD_ID IN( SELECT ARCHIVE_RECORD_ID FROM  VEL_ARCHIVE_MASTER_TABLE))");
const QString orphanOfDetail =
    QStringLiteral(" WHERE NOT(DETAIL_RECORD_ID IN( SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE))");

struct AttachmentTable
{
    const char *table;
    const char *idColumn;
    const char *titleColumn;
    bool ofDetail;
};

const AttachmentTable attachmentTables[] = {
    {"VEL_MARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "FILE_TITLE_NAME", false},
    {"VEL_MARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "PICTURE_TITLE_NAME", false},
    {"VEL_DARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "FILE_TITLE_NAME", true},
    {"VEL_DARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "PICTURE_TITLE_NAME", true},
};

} // namespace

QString AttachmentFolder() { return ProgramFolder + QStringLiteral("/DataFile"); }

bool PlainAttachmentName(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
           && !id.contains(QLatin1Char('\\'));
}

QStringList RemoveAttachmentFiles(const QString &attachmentFolder, const QStringList &ids)
{
    QStringList removed;
    const QDir folder(attachmentFolder);
    for (const QString &id : ids)
        if (PlainAttachmentName(id) && QFile::remove(folder.filePath(id)))
            removed << id;
    return removed;
}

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
        for (const AttachmentTable &t : attachmentTables) {
            auto st = db.prepare(QStringLiteral("SELECT %1,%2 FROM %3").arg(t.idColumn, t.titleColumn, t.table)
                                 + (t.ofDetail ? orphanOfDetail : orphanOfMaster));
            while (st->step()) {
                const QString id = st->value(0).toString();
                if (!st->value(1).toString().isEmpty() && PlainAttachmentName(id))
                    files << id;
            }
        }
        for (const AttachmentTable &t : attachmentTables)
            db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(t.table)
                    + (t.ofDetail ? orphanOfDetail : orphanOfMaster));
        db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_LEND_TABLE") + orphanOfMaster);
    });
    // Only now that the rows are gone for good do their files go.
    return RemoveAttachmentFiles(attachmentFolder, files);
}

void DeleteAllArchives(Database &db, const QString &attachmentFolder)
{
    inTransaction(db, [&] {
        for (const char *table : {"VEL_ARCHIVE_DETAIL_TABLE", "VEL_ARCHIVE_MASTER_TABLE", "VEL_MARCHIVE_MASTER_FILE_TABLE",
                                  "VEL_DARCHIVE_MASTER_FILE_TABLE", "VEL_MARCHIVE_MASTER_PICTURE_TABLE",
                                  "VEL_DARCHIVE_MASTER_PICTURE_TABLE", "VEL_ARCHIVE_LEND_TABLE"})
            db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    });
    // Made again when the next attachment is stored.
    QDir(attachmentFolder).removeRecursively();
}

} // namespace ObsoleteData
