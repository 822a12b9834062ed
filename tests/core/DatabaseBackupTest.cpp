// The backup of the database folder through a copy of the register taken
// under its own lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/DatabaseBackup.h"
#include "core/VelBackupFile.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

namespace {

class DatabaseBackupTest : public testing_support::TempFolderTest
{
protected:
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// With nobody else on the register, its archive is byte for byte the archive
// of the folder's files as they lie: the format, the register's name, date
// and bytes are what they always were. The private copy goes afterwards.
TEST_F(DatabaseBackupTest, AQuietRegistersArchiveIsTheFoldersArchiveByteForByte)
{
    {
        Database db;
        db.open(dbFolder());
        db.exec("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME, CREATE_NAME) VALUES ('王五', '张三')");
    }
    QFile other(filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("minutes");
    other.close();

    QTemporaryDir archives;
    const QString plain = archives.filePath("plain.vel");
    const QString locked = archives.filePath("locked.vel");
    TVelBackupFile backup;
    ASSERT_TRUE(backup.Backup(dbFolder() + "/", plain, true));
    QString refusal;
    ASSERT_EQ(DatabaseBackup::Run(backup, dbFolder() + "/", locked, refusal), DatabaseBackup::Outcome::Written)
        << refusal.toStdString();
    EXPECT_EQ(bytesOf(locked), bytesOf(plain));
    EXPECT_EQ(QDir(archives.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"locked.vel", "plain.vel"}));
}

// A folder is never copied into itself, whatever name leads there: a path
// through a symbolic link to the folder, or to a folder inside it, is the
// same place. Nothing is made there.
TEST_F(DatabaseBackupTest, AFolderIsNeverCopiedIntoItselfThroughASymbolicLink)
{
    {
        Database db;
        db.open(dbFolder());
    }
    ASSERT_TRUE(QDir().mkpath(filePath("inner")));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(dbFolder(), elsewhere.filePath("toFolder")));
    ASSERT_TRUE(QFile::link(filePath("inner"), elsewhere.filePath("toInner")));
    const auto before = QDir(dbFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &target : {elsewhere.filePath("toFolder/copy"), elsewhere.filePath("toInner/copy"),
                                  elsewhere.filePath("toFolder")}) {
        SCOPED_TRACE(target.toStdString());
        QString refusal;
        EXPECT_FALSE(DatabaseBackup::CopyFolder(dbFolder(), target, refusal));
        EXPECT_EQ(QDir(dbFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(QDir(filePath("inner")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{});
    }
}

} // namespace
