#include "core/DatabaseBackup.h"

#include "core/VelBackupFile.h"
#include "core/VelFun.h"
#include "platform/BesideEvents.h"
#include "platform/DataEngine.h"
#include "platform/DataFolderLock.h"
#include "platform/DatabaseCopy.h"

#include "platform/ScopeGuards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    int lock = -1;
    ~PrivateFolder()
    {
        dir.reset(); // removed while still locked
        if (lock >= 0)
            ::close(lock);
    }
    QString filePath(const QString &name) const { return dir->filePath(name); }
};

std::unique_ptr<PrivateFolder> lockedFolder(const QString &where)
{
    auto folder = std::make_unique<PrivateFolder>();
    folder->dir = std::make_unique<QTemporaryDir>(where + QLatin1Char('/') + PrivatePrefix + QStringLiteral("XXXXXX"));
    if (!folder->dir->isValid())
        return nullptr;
    folder->lock = ::open(QFile::encodeName(folder->dir->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder->lock < 0 || ::flock(folder->lock, LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    return folder;
}

// A private folder for the register's copy: beside the archive, where the
// archive needs the room anyway, else the system's temporary folder. The
// folders that killed backups left in either place go first.
std::unique_ptr<PrivateFolder> privateFolderBeside(const QString &archive)
{
    const QString beside = QFileInfo(archive).absolutePath();
    RemoveLeftCopies(beside);
    if (auto folder = lockedFolder(beside))
        return folder;
    RemoveLeftCopies(QDir::tempPath());
    return lockedFolder(QDir::tempPath());
}

// Removes one left folder: this user's own directory (not a link), not
// locked by a running backup, holding regular files only.
bool removeLeftFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto closing = onScopeExit([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    const QDir dir(path);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        struct stat f {};
        if (::fstatat(fd, QFile::encodeName(name).constData(), &f, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(f.st_mode))
            return false;
    }
    for (const QString &name : names)
        if (::unlinkat(fd, QFile::encodeName(name).constData(), 0) != 0)
            return false;
    return ::rmdir(native.constData()) == 0;
}

} // namespace

int RemoveLeftCopies(const QString &folder)
{
    // QTemporaryDir fills the six X of the pattern with letters and digits.
    static const QRegularExpression left(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(PrivatePrefix) + QStringLiteral("[A-Za-z0-9]{6}")));
    int removed = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (left.match(name).hasMatch() && removeLeftFolder(dir.filePath(name)))
            ++removed;
    return removed;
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
        privateFolder = privateFolderBeside(archive);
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
    if (!QDir().mkpath(target))
        return false;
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

} // namespace DatabaseBackup
