#include "core/DatabaseBackup.h"

#include "core/VelBackupFile.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"
#include "platform/DataFolderLock.h"
#include "platform/DatabaseCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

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

bool isDatabase(const QString &name) { return name.compare(QLatin1String(Database::FileName), Qt::CaseInsensitive) == 0; }

// A private folder for the register's copy: beside the archive, where the
// archive needs the room anyway, else the system's temporary folder.
std::unique_ptr<QTemporaryDir> privateFolderBeside(const QString &archive)
{
    auto dir = std::make_unique<QTemporaryDir>(QFileInfo(archive).absolutePath()
                                               + QStringLiteral("/.velarchives-backup-XXXXXX"));
    if (!dir->isValid())
        dir = std::make_unique<QTemporaryDir>();
    return dir->isValid() ? std::move(dir) : nullptr;
}

} // namespace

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
    std::unique_ptr<QTemporaryDir> privateFolder;
    QString copy;
    if (QFileInfo::exists(database)) {
        privateFolder = privateFolderBeside(archive);
        if (!privateFolder) {
            refusal = QStringLiteral("备份文件夹和临时文件夹都不能写入,没有备份数据");
            return Outcome::Refused;
        }
        copy = privateFolder->filePath(QLatin1String(Database::FileName));
        const DatabaseCopy::Result taken = DatabaseCopy::copyOut(database, copy, Database::LockWaitMs);
        if (!taken.ok()) {
            refusal = refusalText(taken);
            return Outcome::Refused;
        }
    }
    backup.OnBackupFile = [&](TVelBackupFile *, const QString &file, QString &readFrom, bool &doBackup) {
        const QFileInfo info(file);
        if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(database).absolutePath()))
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
    const QString inside = QDir::cleanPath(source.absolutePath()) + QLatin1Char('/');
    if ((QDir::cleanPath(QFileInfo(target).absoluteFilePath()) + QLatin1Char('/')).startsWith(inside))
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
