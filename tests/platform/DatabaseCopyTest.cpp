// Whole copies of a database file under its own lock.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include "platform/DatabaseCopy.h"
#include "support/TestSupport.h"

namespace {

class DatabaseCopyTest : public testing_support::TempFolderTest
{
protected:
    void TearDown() override
    {
        sqlite3_close(m_db);
        TempFolderTest::TearDown();
    }
    void run(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
            sqlite3_free(error);
        }
    }
    sqlite3 *m_db = nullptr;
};

// A file another program keeps in write-ahead-log mode holds committed rows
// in its log, not yet in the file: the copy holds them all the same.
TEST_F(DatabaseCopyTest, ACopyOfAFileInWriteAheadLogModeHoldsWhatItsLogHolds)
{
    const QString file = filePath("wal.sqlite");
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &m_db), SQLITE_OK);
    run("PRAGMA journal_mode = WAL");
    run("PRAGMA wal_autocheckpoint = 0");
    run("CREATE TABLE T (A)");
    run("INSERT INTO T VALUES (1), (2), (3)");
    ASSERT_GT(QFileInfo(file + "-wal").size(), 0);

    const QString copy = filePath("copy.sqlite");
    const DatabaseCopy::Result r = DatabaseCopy::copyOut(file, copy, 2000);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const QStringList rows = testing_support::databaseContent(copy);
    EXPECT_TRUE(rows.contains("1|1") && rows.contains("2|2") && rows.contains("3|3")) << rows.join('\n').toStdString();
    EXPECT_EQ(rows, testing_support::databaseContent(file));
    EXPECT_FALSE(QFile::exists(copy + ".part"));
}

} // namespace
