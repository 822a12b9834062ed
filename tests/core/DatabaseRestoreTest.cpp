// The restore job: the archive's database must be a sound database of the
// program before anything in the folder is replaced.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        const QString source = m_sources.path() + "/" + QString::number(++m_count);
        QDir().mkpath(source);
        if (bytes.isEmpty()) {
            makeDatabase(source, company);
        } else {
            QFile f(QDir(source).filePath(Database::FileName));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const QString archive = m_sources.path() + "/backup" + QString::number(m_count) + ".vel";
        TVelBackupFile backup;
        EXPECT_TRUE(backup.Backup(source + "/", archive, true));
        return archive;
    }

    QTemporaryDir m_sources;
    int m_count = 0;
};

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
        EXPECT_FALSE(QFile::exists(filePath(DatabaseRestore::previousCopyName())));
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
    ASSERT_TRUE(QFile::copy(filePath(DatabaseRestore::previousCopyName()), QDir(kept.path()).filePath(Database::FileName)));
    EXPECT_EQ(companyOf(kept.path()), "Working");
    ASSERT_TRUE(DatabaseRestore::PutPreviousBack(dbFolder()));
    EXPECT_EQ(companyOf(dbFolder()), "Working");
}

} // namespace
