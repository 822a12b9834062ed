#include "core/DatabaseRestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include "core/VelBackupFile.h"
#include "platform/DataEngine.h"
#include "platform/LocalSql.h"

namespace DatabaseRestore {

namespace {

const QStringList SideFileSuffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

// Tables every database of the program carries since its first version.
const QStringList ProgramTables{QStringLiteral("SYS_USER_TABLE"), QStringLiteral("SYS_RIGHT_TABLE"),
                                QStringLiteral("SYS_ID_TABLE"), QStringLiteral("VEL_ARCHIVE_TYPE_TABLE"),
                                QStringLiteral("VEL_ARCHIVE_MASTER_TABLE")};

bool isDatabaseName(const QString &name)
{
    return name.compare(QLatin1String(Database::FileName), Qt::CaseInsensitive) == 0;
}

// Archives keep names in lower case. The database file is matched without
// regard to case and gets its own name back, so that the connection finds it;
// the engine's side files, which belong to the file as it was when it was
// archived, are not restored.
void mapDatabaseFiles(TVelBackupFile *, QString &target, qint32, bool &doRestore)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    if (isDatabaseName(name)) {
        target = info.dir().filePath(QLatin1String(Database::FileName));
        return;
    }
    const QString database = QLatin1String(Database::FileName);
    for (const QString &suffix : SideFileSuffixes + QStringList{QStringLiteral("-owner")})
        if (name.compare(database + suffix, Qt::CaseInsensitive) == 0)
            doRestore = false;
}

// Copies `from` to `to` through a temporary name, so that `to` is either the
// old copy or a whole new one.
bool copyWhole(const QString &from, const QString &to)
{
    const QString temporary = to + QStringLiteral(".part");
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary))
        return false;
    QFile::remove(to);
    return QFile::rename(temporary, to);
}

} // namespace

QString previousCopyName() { return QLatin1String(Database::FileName) + QStringLiteral(".before-restore"); }

QString unusableReason(const QString &databaseFile)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(databaseFile);
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("备份文件中的数据库文件不能打开");
    }
    // The sort indexes are ordered by the GBK collation: the check needs it.
    LocalSql::registerCollation(db);
    QString reason;
    auto firstText = [&](const char *sql, QString &out) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    QString check;
    if (!firstText("PRAGMA integrity_check", check) || check != QLatin1String("ok")) {
        reason = QStringLiteral("备份文件中的数据库文件已损坏或者不是数据库文件");
    } else {
        for (const QString &table : ProgramTables) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &st, nullptr);
            const QByteArray name = table.toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            const bool found = st && sqlite3_step(st) == SQLITE_ROW;
            sqlite3_finalize(st);
            if (!found) {
                reason = QStringLiteral("备份文件中的数据库文件不是本系统的数据库");
                break;
            }
        }
    }
    sqlite3_close(db);
    return reason;
}

bool Run(TVelBackupFile &backup, const QString &archive, const QString &folder, QString &refusal)
{
    refusal.clear();
    const QString database = QDir(folder).filePath(QLatin1String(Database::FileName));
    backup.OnRestoreFile = mapDatabaseFiles;
    backup.OnCheckStaged = [&](const QString &target, const QString &staged) {
        if (!isDatabaseName(QFileInfo(target).fileName()))
            return true;
        refusal = unusableReason(staged);
        if (!refusal.isEmpty())
            return false;
        // Nothing is replaced until the working database is kept beside it.
        if (QFileInfo::exists(database) && !copyWhole(database, QDir(folder).filePath(previousCopyName()))) {
            refusal = QStringLiteral("不能保存现有数据库文件的副本,数据库没有恢复");
            return false;
        }
        // The side files belong to the file being replaced; no connection is
        // open, so none of them is hot for the restored file.
        for (const QString &suffix : SideFileSuffixes)
            QFile::remove(database + suffix);
        return true;
    };
    const bool restored = backup.Restore(archive, folder);
    backup.OnRestoreFile = nullptr;
    backup.OnCheckStaged = nullptr;
    return restored;
}

bool PutPreviousBack(const QString &folder)
{
    const QString previous = QDir(folder).filePath(previousCopyName());
    if (!QFileInfo::exists(previous))
        return false;
    const QString database = QDir(folder).filePath(QLatin1String(Database::FileName));
    return copyWhole(previous, database);
}

} // namespace DatabaseRestore
