#include "core/DatabaseRestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sqlite3.h>

#include "core/VelBackupFile.h"
#include "platform/BesideEvents.h"
#include "platform/DataEngine.h"
#include "platform/DataFolderLock.h"
#include "platform/DatabaseCopy.h"
#include "platform/FileWrites.h"
#include "platform/LeftFiles.h"
#include "platform/LocalSql.h"

namespace DatabaseRestore {

namespace {

using DatabaseCopy::SideFileSuffixes;

// Tables every database of the program carries since its first version.
const QStringList ProgramTables{QStringLiteral("SYS_USER_TABLE"), QStringLiteral("SYS_RIGHT_TABLE"),
                                QStringLiteral("SYS_ID_TABLE"), QStringLiteral("VEL_ARCHIVE_TYPE_TABLE"),
                                QStringLiteral("VEL_ARCHIVE_MASTER_TABLE")};

bool isDatabaseName(const QString &name)
{
    return name.compare(QLatin1String(Database::FileName), Qt::CaseInsensitive) == 0;
}

QString previousCopyFileName() { return QLatin1String(Database::FileName) + QStringLiteral(".before-restore"); }

// Files of the database folder that an archive may carry but a restore never
// takes: the engine's side files and the owner mark belong to the file as it
// was when it was archived, the lock file to the program that archived it, and
// a safety copy (one that lay in the database folder, or its unfinished
// ".part") is this program's own record of a database replaced on another day.
bool neverRestored(const QString &name)
{
    const QString database = QLatin1String(Database::FileName);
    QStringList names;
    for (const QString &suffix : SideFileSuffixes + QStringList{QStringLiteral("-owner")})
        names << database + suffix;
    names << previousCopyFileName() << previousCopyFileName() + QStringLiteral(".part");
    // The data folder's lock file is the running program's claim: a copy of it
    // never replaces the locked one.
    names << QLatin1String(DataFolderLock::FileName);
    for (const QString &n : names)
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString noDatabaseReason() { return QStringLiteral("备份文件中没有本系统的数据库文件,不是本系统的数据备份文件"); }

// The refusal of a register that another program holds.
QString inUseText()
{
    return QStringLiteral("档案库正被其它程序使用，数据库没有恢复。请关闭正在使用档案库的其它程序后重新恢复");
}

// The refusal of a restored register that could not be written in place.
QString writeFailedText(const DatabaseCopy::Result &r)
{
    if (r.inUse())
        return inUseText();
    if (r.diskFull())
        return QStringLiteral("磁盘空间不足,数据库没有恢复");
    return QStringLiteral("数据库文件不能写入,数据库没有恢复");
}

} // namespace

QString previousCopyFolder(const QString &folder) { return QDir(folder).filePath(QStringLiteral("before-restore")); }

QString previousCopyPath(const QString &folder)
{
    return QDir(previousCopyFolder(folder)).filePath(previousCopyFileName());
}

QString unusableReason(const QString &databaseFile)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(databaseFile);
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("备份文件中的数据库文件不能打开");
    }
    // The file comes from outside until it has passed the check: nothing its
    // schema names (a trigger, a view, a default) may run a function with
    // side effects, and SQL may not write the file's pages behind SQLite's back.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK
        || sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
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
            const QByteArray name = table.toUtf8();
            const bool found =
                sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &st, nullptr)
                    == SQLITE_OK
                && sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW;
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

bool Run(TVelBackupFile &backup, const QString &archive, const QString &folder, QString &refusal, bool *keptPrevious,
         Database *connection, QStringList *notRestored)
{
    refusal.clear();
    if (keptPrevious)
        *keptPrevious = false;
    if (notRestored)
        notRestored->clear();
    const QString database = QDir(folder).filePath(QLatin1String(Database::FileName));
    // The register is this restore's before anything is read: its exclusive
    // lock, refused while another program reads or writes it, is held until
    // the restored register is in place, so no other program's work is lost
    // under it or lands in the copy kept of it.
    // The program's own connection keeps the file in write-ahead-log mode
    // only while another program has it open so: that program is told as
    // one that holds the register.
    if (connection && connection->isOpen() && connection->inWriteAheadLog() && !connection->useRollbackJournal()) {
        refusal = inUseText();
        return false;
    }
    std::optional<DatabaseCopy::ExclusiveHold> hold;
    if (QFileInfo::exists(database)) {
        // The long steps of the job (the lock's wait, the check of the
        // restored register, its copy and its writing) run beside the
        // window's events: on connections of their own, never the window's.
        BesideEvents::run([&] { hold.emplace(database, Database::LockWaitMs); });
        if (!hold->held()) {
            refusal = hold->result().inUse() ? inUseText() : QStringLiteral("数据库文件不能打开,数据库没有恢复");
            return false;
        }
    }
    // Idle, the connection holds no lock of the file; it goes only now that
    // the register is this restore's.
    if (connection)
        connection->close();
    bool archiveHasDatabase = false;
    // Archives keep names in lower case. The database file is matched without
    // regard to case and gets its own name back, so that the connection finds it.
    backup.OnRestoreFile = [&](TVelBackupFile *, QString &target, qint32, bool &doRestore) {
        const QFileInfo info(target);
        const QString name = info.fileName();
        if (isDatabaseName(name)) {
            target = info.dir().filePath(QLatin1String(Database::FileName));
            archiveHasDatabase = true;
        } else if (neverRestored(name)) {
            doRestore = false;
        }
    };
    backup.OnCheckStaged = [&](const QString &target, const QString &staged) {
        // An archive of some other folder is no backup of the register.
        if (!archiveHasDatabase) {
            refusal = noDatabaseReason();
            return false;
        }
        if (!isDatabaseName(QFileInfo(target).fileName()))
            return true;
        BesideEvents::run([&] { refusal = unusableReason(staged); });
        if (!refusal.isEmpty())
            return false;
        // Nothing is replaced until the working database is kept whole.
        if (hold) {
            // A folder made now reaches the disk with the copy in it.
            if (!QDir().mkpath(previousCopyFolder(folder))
                || FileWrites::syncFolder(folder) == FileWrites::Outcome::Failed) {
                refusal = QStringLiteral("不能保存现有数据库文件的副本,数据库没有恢复");
                return false;
            }
            DatabaseCopy::Result kept;
            BesideEvents::run([&] { kept = hold->copyTo(previousCopyPath(folder)); });
            if (!kept.ok()) {
                refusal = kept.diskFull() ? QStringLiteral("磁盘空间不足,不能保存现有数据库文件的副本,数据库没有恢复")
                                          : QStringLiteral("不能保存现有数据库文件的副本,数据库没有恢复");
                return false;
            }
            if (keptPrevious)
                *keptPrevious = true;
            // The copy an earlier version kept in the database folder itself is
            // superseded by this one.
            QFile::remove(QDir(folder).filePath(previousCopyFileName()));
        } else {
            // Without a database file, side files beside its name belong to no
            // file any more: one would be taken for the restored file's own.
            for (const QString &suffix : SideFileSuffixes)
                QFile::remove(database + suffix);
        }
        return true;
    };
    // The held register takes the restored content in one transaction of its
    // own, in place: another program that has the file open finds the
    // restored register there, not a file renamed away under it.
    backup.OnPlaceStaged = [&](const QString &target, const QString &staged, bool &placed) {
        if (!hold || !isDatabaseName(QFileInfo(target).fileName()))
            return true;
        DatabaseCopy::Result written;
        BesideEvents::run([&] { written = hold->replaceFrom(staged); });
        if (!written.ok()) {
            refusal = writeFailedText(written);
            return false;
        }
        placed = true;
        return true;
    };
    bool restored = backup.Restore(archive, folder);
    backup.OnRestoreFile = nullptr;
    backup.OnCheckStaged = nullptr;
    backup.OnPlaceStaged = nullptr;
    // An archive read to its end with nothing to restore changed nothing: it
    // holds no database of the program either.
    if (restored && !archiveHasDatabase) {
        refusal = noDatabaseReason();
        restored = false;
    }
    // The register was restored, and then another file of the archive could
    // not be put in place: the register is the restored one, and the files
    // left as they were are named.
    if (!restored && refusal.isEmpty()) {
        bool registerReplaced = false;
        for (const QString &target : backup.Replaced())
            registerReplaced = registerReplaced || isDatabaseName(QFileInfo(target).fileName());
        if (registerReplaced) {
            if (notRestored)
                for (const QString &target : backup.NotReplaced())
                    *notRestored << QFileInfo(target).fileName();
            restored = true;
        }
    }
    return restored;
}

int RemoveLeftPart(const QString &folder)
{
    const QString part = previousCopyFileName() + QStringLiteral(".part");
    QStringList names{part};
    for (const QString &suffix : SideFileSuffixes)
        names << part + suffix;
    return LeftFiles::removeFiles(previousCopyFolder(folder), names);
}

bool PutPreviousBack(const QString &folder, QString *why)
{
    const QString previous = previousCopyPath(folder);
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!QFileInfo::exists(previous))
        return fail(QStringLiteral("没有找到恢复前的数据库文件的副本"));
    const QString database = QDir(folder).filePath(QLatin1String(Database::FileName));
    // Into the file in place, under its exclusive lock, as the restore wrote it.
    DatabaseCopy::ExclusiveHold hold(database, Database::LockWaitMs);
    if (!hold.held())
        return fail(hold.result().inUse() ? QStringLiteral("档案库正被其它程序使用") : QStringLiteral("数据库文件不能打开"));
    const DatabaseCopy::Result written = hold.replaceFrom(previous);
    if (written.ok())
        return true;
    return fail(written.diskFull() ? QStringLiteral("磁盘空间不足")
                                                          : QStringLiteral("恢复前的数据库文件不能写入数据文件夹"));
}

void TidyPreviousCopy(const QString &folder)
{
    const QString old = QDir(folder).filePath(previousCopyFileName());
    if (!QFileInfo::exists(old))
        return;
    if (QFileInfo::exists(previousCopyPath(folder))) {
        QFile::remove(old); // superseded by the copy a later restore kept
        return;
    }
    if (QDir().mkpath(previousCopyFolder(folder)))
        QFile::rename(old, previousCopyPath(folder));
}

} // namespace DatabaseRestore
