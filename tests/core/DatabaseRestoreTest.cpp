// The restore job: the archive's database must be a sound database of the
// program before anything in the folder is replaced.
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include "core/DataModule.h"
#include "core/DatabaseRestore.h"
#include "core/VelBackupFile.h"
#include "platform/DataEngine.h"
#include <sqlite3.h>
#include "support/TestSupport.h"

namespace {

class DatabaseRestoreTest : public testing_support::TempFolderTest
{
protected:
    QString working() const { return filePath(Database::FileName); }

    // A database in `folder` holding one company row named `company`.
    static void makeDatabase(const QString &folder, const QString &company)
    {
        Database db;
        db.open(folder);
        db.exec("DELETE FROM SYS_COMPANY_TABLE");
        db.exec("INSERT INTO SYS_COMPANY_TABLE (COMPANY_ID, COMPANY_NAME) VALUES ('000001', :N)", {{"N", company}});
    }
    static QString companyOf(const QString &folder)
    {
        Database db;
        db.open(folder);
        return db.scalar("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE").toString();
    }
    // An archive of a folder whose database file holds `bytes` (or a real
    // database of `company` when `bytes` is empty).
    QString archiveOf(const QByteArray &bytes, const QString &company = {})
    {
        if (bytes.isEmpty())
            return archiveOfFiles({}, company);
        return archiveOfFiles({{QString(Database::FileName), bytes}});
    }
    // An archive of a new source folder holding `files` (name -> bytes); a
    // database of `company` goes in too when `company` is not empty.
    QString archiveOfFiles(const std::map<QString, QByteArray> &files, const QString &company = {})
    {
        const QString source = m_sources.path() + "/" + QString::number(++m_count);
        QDir().mkpath(source);
        if (!company.isEmpty())
            makeDatabase(source, company);
        for (const auto &[name, bytes] : files) {
            QFile f(QDir(source).filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const QString archive = m_sources.path() + "/backup" + QString::number(m_count) + ".vel";
        TVelBackupFile backup;
        EXPECT_TRUE(backup.Backup(source + "/", archive, true));
        return archive;
    }
    // Every file under `folder` (relative path -> bytes), sub-folders included.
    static std::map<QString, QByteArray> contents(const QString &folder)
    {
        std::map<QString, QByteArray> out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            out[QDir(folder).relativeFilePath(path)] = f.readAll();
        }
        return out;
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_sources;
    int m_count = 0;
};

TEST_F(DatabaseRestoreTest, AnArchiveWithoutTheProgramsDatabaseIsRefusedAndChangesNothing)
{
    makeDatabase(dbFolder(), "Working");
    const auto before = contents(dbFolder());
    const QString copy = QString(Database::FileName) + ".before-restore";
    const struct
    {
        const char *what;
        std::map<QString, QByteArray> files;
    } cases[] = {
        {"another folder's files", {{"notes.txt", "minutes of a meeting"}, {"ledger.xls", QByteArray(5000, 'x')}}},
        {"an empty folder", {}},
        // Only what a restore never takes from an archive.
        {"side files and a safety copy", {{QString(Database::FileName) + "-journal", "journal"}, {copy, "old copy"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TVelBackupFile backup;
        QString refusal;
        EXPECT_FALSE(DatabaseRestore::Run(backup, archiveOfFiles(c.files), dbFolder() + "/", refusal));
        EXPECT_EQ(refusal, QString::fromUtf8("备份文件中没有本系统的数据库文件,不是本系统的数据备份文件"));
        EXPECT_EQ(contents(dbFolder()), before);
    }
    EXPECT_EQ(companyOf(dbFolder()), "Working");
}

TEST_F(DatabaseRestoreTest, TheSafetyCopyIsTheDatabaseJustReplacedAndNeverTravelsInAnArchive)
{
    makeDatabase(dbFolder(), "Working");
    const QByteArray working = bytesOf(this->working());
    // A copy left in the database folder itself by an earlier version.
    const QString copyName = QString(Database::FileName) + ".before-restore";
    {
        QFile legacy(filePath(copyName));
        ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
        legacy.write("legacy copy");
    }
    // The archive carries a safety copy of its own day, under the lower-case
    // name archives keep and under its own name.
    const QString archive = archiveOfFiles({{copyName, "stale copy"}}, "Restored");

    TVelBackupFile backup;
    QString refusal;
    ASSERT_TRUE(DatabaseRestore::Run(backup, archive, dbFolder() + "/", refusal)) << refusal.toStdString();
    EXPECT_EQ(companyOf(dbFolder()), "Restored");
    EXPECT_EQ(bytesOf(DatabaseRestore::previousCopyPath(dbFolder())), working);
    EXPECT_EQ(QDir(dbFolder()).entryList({"*before-restore*"}, QDir::Files), QStringList{});

    // A backup of the folder's files carries the database alone.
    const QString next = m_sources.path() + "/after-restore.vel";
    ASSERT_TRUE(backup.Backup(dbFolder() + "/", next, true));
    QStringList names;
    TVelBackupFile reader;
    reader.OnRestoreFile = [&](TVelBackupFile *, QString &target, qint32, bool &doRestore) {
        names << QFileInfo(target).fileName();
        doRestore = false;
    };
    ASSERT_TRUE(reader.Restore(next, m_sources.path() + "/unpacked"));
    EXPECT_EQ(names, QStringList{QString(Database::FileName).toLower()});

    // The next restore keeps the database it replaces in its turn.
    const QByteArray restored = bytesOf(this->working());
    ASSERT_TRUE(DatabaseRestore::Run(backup, next, dbFolder() + "/", refusal)) << refusal.toStdString();
    EXPECT_EQ(bytesOf(DatabaseRestore::previousCopyPath(dbFolder())), restored);
}

TEST_F(DatabaseRestoreTest, AnArchiveWhoseDatabaseIsNotOneIsRefusedAndNothingIsReplaced)
{
    makeDatabase(dbFolder(), "Working");
    QFile original(working());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    QByteArray sqliteHeaderThenJunk("SQLite format 3");
    sqliteHeaderThenJunk.append('\0').append(QByteArray(8192, 'x'));
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {{"plain text", QByteArray("not a database at all\n").repeated(400)},
                 {"damaged database", sqliteHeaderThenJunk}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TVelBackupFile backup;
        backup.OnError = [](TVelBackupFile *, int, const QString &) {};
        QString refusal;
        EXPECT_FALSE(DatabaseRestore::Run(backup, archiveOf(c.bytes), dbFolder() + "/", refusal));
        EXPECT_FALSE(refusal.isEmpty());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), before);
        original.close();
        EXPECT_FALSE(QFile::exists(DatabaseRestore::previousCopyPath(dbFolder())));
    }

    // Another program's SQLite file is a database, but not one of ours.
    {
        const QString source = m_sources.path() + "/foreign";
        QDir().mkpath(source);
        Database foreign;
        foreign.open(source);
        foreign.close();
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(m_sources.path() + "/plain.sqlite").constData(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE NOTES (X)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        EXPECT_FALSE(DatabaseRestore::unusableReason(m_sources.path() + "/plain.sqlite").isEmpty());
        EXPECT_TRUE(DatabaseRestore::unusableReason(QDir(source).filePath(Database::FileName)).isEmpty());
    }
    EXPECT_EQ(companyOf(dbFolder()), "Working");
}

TEST_F(DatabaseRestoreTest, AGoodArchiveReplacesTheDatabaseAndKeepsTheOldOneBesideIt)
{
    makeDatabase(dbFolder(), "Working");
    // A stale journal of the file being replaced must not be rolled into the
    // restored one.
    QFile stale(working() + "-journal");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(4096, '\x7f'));
    stale.close();

    TVelBackupFile backup;
    QString refusal;
    ASSERT_TRUE(DatabaseRestore::Run(backup, archiveOf({}, "Restored"), dbFolder() + "/", refusal)) << refusal.toStdString();
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_FALSE(QFile::exists(working() + "-journal"));
    EXPECT_EQ(companyOf(dbFolder()), "Restored");

    // The replaced database is kept whole beside it, and can be put back.
    QTemporaryDir kept;
    ASSERT_TRUE(QFile::copy(DatabaseRestore::previousCopyPath(dbFolder()), QDir(kept.path()).filePath(Database::FileName)));
    EXPECT_EQ(companyOf(kept.path()), "Working");
    ASSERT_TRUE(DatabaseRestore::PutPreviousBack(dbFolder()));
    EXPECT_EQ(companyOf(dbFolder()), "Working");
}


// A safety copy that an earlier build left in the database folder itself goes
// into before-restore/ when the register opens, so that no backup of the
// folder carries it; one that a later restore superseded goes.
TEST_F(DatabaseRestoreTest, OpeningTheRegisterMovesAnEarlierBuildsSafetyCopyOutOfTheFolder)
{
    makeDatabase(dbFolder(), "Working");
    const QString stale = filePath(QString(Database::FileName) + ".before-restore");
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // The program opens the register, a stale copy lying beside it.
    auto openWith = [&](const QByteArray &staleBytes) {
        write(stale, staleBytes);
        TDatabase register_;
        register_.Open();
        register_.Close();
        EXPECT_FALSE(QFile::exists(stale)) << staleBytes.constData();
    };
    openWith("the register of an earlier day");
    EXPECT_EQ(bytesOf(DatabaseRestore::previousCopyPath(dbFolder())), "the register of an earlier day");
    openWith("older still");
    EXPECT_EQ(bytesOf(DatabaseRestore::previousCopyPath(dbFolder())), "the register of an earlier day");
    EXPECT_EQ(QDir(dbFolder()).entryList(QDir::Files), QStringList{Database::FileName});
}

} // namespace
