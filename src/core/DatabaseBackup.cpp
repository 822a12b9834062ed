#include "core/DatabaseBackup.h"

#include "core/VelBackupFile.h"
#include "core/VelFun.h"
#include "platform/BesideEvents.h"
#include "platform/DataEngine.h"
#include "platform/DataFolderLock.h"
#include "platform/DatabaseCopy.h"
#include "platform/LeftFiles.h"
#include "platform/ScopeGuards.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace DatabaseBackup {

namespace {

// SQLite's side files of the register: its journal, or a log another program
// keeps beside it. They belong to the transaction under way, never to a copy.
bool isSideFile(const QString &name)
{
    const QString database = QLatin1String(Database::FileName);
    for (const QString &suffix : DatabaseCopy::SideFileSuffixes)
        if (name.compare(database + suffix, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The path with every symbolic link of it resolved: of its deepest part that
// exists, with the parts that do not yet exist after it.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString out = QFileInfo(existing).canonicalFilePath();
    if (out.isEmpty())
        out = existing;
    for (const QString &part : rest)
        out = QDir(out).filePath(part);
    return QDir::cleanPath(out);
}

bool isDatabase(const QString &name) { return name.compare(QLatin1String(Database::FileName), Qt::CaseInsensitive) == 0; }

const QString PrivatePrefix = QStringLiteral(".velarchives-backup-");

// A private folder for the register's copy, locked (flock on the folder
// itself) for as long as it lives, so that the sweep of left folders never
// takes the folder of a backup that is running.
struct PrivateFolder
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<LeftFiles::FolderLock> lock;
    ~PrivateFolder() { dir.reset(); } // removed while still locked
    QString filePath(const QString &name) const { return dir->filePath(name); }
};

std::unique_ptr<PrivateFolder> lockedFolder(const QString &where)
{
    auto folder = std::make_unique<PrivateFolder>();
    folder->dir = std::make_unique<QTemporaryDir>(where + QLatin1Char('/') + PrivatePrefix + QStringLiteral("XXXXXX"));
    if (!folder->dir->isValid())
        return nullptr;
    folder->lock = std::make_unique<LeftFiles::FolderLock>(folder->dir->path());
    if (!folder->lock->held())
        return nullptr;
    return folder;
}

// The bytes free to this user on the file system of `folder`; -1 when unknown.
qint64 freeBytes(const QString &folder)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// The file system a folder lies on; 0 when it cannot be read.
dev_t deviceOf(const QString &folder)
{
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? st.st_dev : 0;
}

// The bytes of the regular files lying directly in `folder`: no archive of it
// is larger (but for a few bytes a file, which the margin covers).
qint64 filesBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        bytes += f.size();
    return bytes;
}

// A private folder for the register's copy, of `copyBytes`, while the
// archive of `folderBytes` at most is written beside it: beside the archive
// when its disk has room for both (the archive needs the room anyway), else
// the system's temporary folder when that has room for the copy (and, on the
// archive's disk, for the archive too); failing that, wherever the copy
// alone fits, and beside the archive as the last resort (the copy then tells
// the full disk). The folders that killed backups left in either place go
// first.
std::unique_ptr<PrivateFolder> privateFolderFor(const QString &archive, qint64 copyBytes, qint64 folderBytes)
{
    const QString beside = QFileInfo(archive).absolutePath();
    const QString temporary = QDir::tempPath();
    RemoveLeftCopies(beside);
    if (resolvedPath(temporary) != resolvedPath(beside))
        RemoveLeftCopies(temporary);
    // Room a folder needs: the copy, and the archive too where it is written
    // on the same disk; a margin for the engine's pages and the file system.
    const qint64 margin = 1 << 20;
    const dev_t archiveDisk = deviceOf(beside);
    const auto roomFor = [&](const QString &where, bool withArchive) {
        const qint64 free = freeBytes(where);
        const bool sharesDisk = archiveDisk != 0 && deviceOf(where) == archiveDisk;
        return free < 0 || free >= copyBytes + margin + (withArchive && sharesDisk ? folderBytes : 0);
    };
    QStringList order;
    for (const bool withArchive : {true, false})
        for (const QString &where : {beside, temporary})
            if (!order.contains(where) && roomFor(where, withArchive))
                order << where;
    for (const QString &where : {beside, temporary})
        if (!order.contains(where))
            order << where;
    for (const QString &where : order)
        if (auto folder = lockedFolder(where))
            return folder;
    return nullptr;
}

// The names of the files a backup writes in its private folder: the copy of
// the register, its temporary name while it is written, and SQLite's side
// files of either.
// Whether `name` is the file `base` or one of SQLite's side files of it.
bool fileOrSideFile(const QString &name, const QString &base)
{
    if (name == base)
        return true;
    for (const QString &suffix : DatabaseCopy::SideFileSuffixes)
        if (name == base + suffix)
            return true;
    return false;
}

const QString CopyPart = QLatin1String(Database::FileName) + QStringLiteral(".part");

bool ownCopyName(const QString &name)
{
    return fileOrSideFile(name, QLatin1String(Database::FileName)) || fileOrSideFile(name, CopyPart);
}

// The setting that names the folder a copy of the database folder is being
// made into, from before the folder is made until the copy ends: what a copy
// killed before its end left is found by it at the next start.
const QString FolderCopyValue = QStringLiteral("VelArchivesFolderCopy");

// The names of the files a copy of the database folder writes before the
// register's copy is whole: its temporary name and SQLite's side files of
// it. The whole copy (the register's own name) is never among them.
bool partOfFolderCopy(const QString &name) { return fileOrSideFile(name, CopyPart); }

} // namespace

int RemoveLeftCopies(const QString &folder)
{
    // QTemporaryDir fills the six X of the pattern with letters and digits.
    static const QRegularExpression left(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(PrivatePrefix) + QStringLiteral("[A-Za-z0-9]{6}")));
    return LeftFiles::removeFolders(folder, left, ownCopyName);
}

QString inUseText()
{
    return QStringLiteral("档案库正被其它程序使用，没有备份数据。请关闭正在使用档案库的其它程序后重新备份");
}

QString refusalText(const DatabaseCopy::Result &result)
{
    if (result.inUse())
        return inUseText();
    if (result.diskFull())
        return QStringLiteral("磁盘空间不足,没有备份数据");
    return QStringLiteral("数据库文件不能读取,没有备份数据");
}

Outcome Run(TVelBackupFile &backup, const QString &folder, const QString &archive, QString &refusal)
{
    refusal.clear();
    const QString database = QDir::cleanPath(QDir(folder).absoluteFilePath(QLatin1String(Database::FileName)));
    std::unique_ptr<PrivateFolder> privateFolder;
    QString copy;
    if (QFileInfo::exists(database)) {
        // A register in write-ahead-log mode is copied with the pages its log holds.
        const qint64 copyBytes = QFileInfo(database).size() + QFileInfo(database + QStringLiteral("-wal")).size();
        privateFolder = privateFolderFor(archive, copyBytes, filesBytes(QFileInfo(database).absolutePath()));
        if (!privateFolder) {
            refusal = QStringLiteral("备份文件夹和临时文件夹都不能写入,没有备份数据");
            return Outcome::Refused;
        }
        copy = privateFolder->filePath(QLatin1String(Database::FileName));
        // The copy runs beside the window's events, on connections of its own.
        DatabaseCopy::Result taken;
        BesideEvents::run([&] { taken = DatabaseCopy::copyOut(database, copy, Database::LockWaitMs); });
        if (!taken.ok()) {
            refusal = refusalText(taken);
            return Outcome::Refused;
        }
    }
    backup.OnBackupFile = [&](TVelBackupFile *, const QString &file, QString &readFrom, bool &doBackup) {
        const QFileInfo info(file);
        if (resolvedPath(info.absolutePath()) != resolvedPath(QFileInfo(database).absolutePath()))
            return;
        if (isSideFile(info.fileName()))
            doBackup = false;
        else if (isDatabase(info.fileName()) && !copy.isEmpty())
            readFrom = copy;
    };
    const bool written = backup.Backup(folder, archive, true);
    backup.OnBackupFile = nullptr;
    return written ? Outcome::Written : Outcome::Failed;
}

bool CopyFolder(const QString &folder, const QString &target, QString &refusal)
{
    refusal.clear();
    const QDir source(folder);
    // A folder is never copied into itself.
    // Compared with every symbolic link resolved: a link to the folder, or
    // into it, names the same place.
    const QString inside = resolvedPath(source.absolutePath()) + QLatin1Char('/');
    if ((resolvedPath(target) + QLatin1Char('/')).startsWith(inside))
        return false;
    const bool made = !QFileInfo::exists(target);
    // A folder this copy makes is remembered until the copy ends, so that
    // the next start removes it when a kill leaves it unfinished (see
    // RemoveLeftFolderCopy). Failing to remember it stops no copy.
    if (made)
        SettingsStore::writeString(FolderCopyValue, QDir(target).absolutePath());
    const auto forget = onScopeExit([made] {
        if (made)
            SettingsStore::writeString(FolderCopyValue, QString());
    });
    if (!QDir().mkpath(target))
        return false;
    // Held while the copy runs: no sweep takes the folder from under it.
    const LeftFiles::FolderLock lock(target);
    const QString database = source.filePath(QLatin1String(Database::FileName));
    if (QFileInfo::exists(database)) {
        const DatabaseCopy::Result taken =
            DatabaseCopy::copyOut(database, QDir(target).filePath(QLatin1String(Database::FileName)), Database::LockWaitMs);
        if (!taken.ok()) {
            refusal = refusalText(taken);
            if (made)
                QDir().rmdir(target);
            return false;
        }
    }
    bool ok = true;
    const QStringList names =
        source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (isDatabase(name) || isSideFile(name) || name == QLatin1String(DataFolderLock::FileName))
            continue;
        ok = CopyFiles(source.filePath(name), QDir(target).filePath(name)) && ok;
    }
    return ok;
}

bool RemoveLeftFolderCopy()
{
    QString target;
    if (!SettingsStore::readString(FolderCopyValue, target) || target.isEmpty())
        return false;
    // A copy still running (in another copy of the program) holds its
    // folder's lock, and forgets the folder itself when it ends.
    if (QFileInfo(target).isDir() && !LeftFiles::FolderLock(target).held())
        return false;
    const QFileInfo folder(target);
    const bool removed = LeftFiles::removeFolder(folder.absolutePath(), folder.fileName(), partOfFolderCopy);
    SettingsStore::writeString(FolderCopyValue, QString());
    return removed;
}

} // namespace DatabaseBackup
