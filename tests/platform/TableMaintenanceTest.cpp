// Verifying, rebuilding and packing tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

#include "platform/DataEngine.h"
#include "platform/TableMaintenance.h"
#include "support/TestSupport.h"

namespace {

using TableMaintenance::Failure;

// Each test opens a fresh Database on its own temporary folder; the base SetUp runs first so that
// folder exists before open.
class TableMaintenanceTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
    }
    // Each row comes back as one string with its columns joined by "|", as in "x|1".
    QStringList rows(const QString &sql) { return testing_support::statementRows(db, sql); }
    // `count` archive records A0, A1, ... with `note`, in one transaction.
    static void addRecords(Database &on, int count, const QString &note)
    {
        // All rows go in one transaction, through one prepared statement; reset after each step
        // lets it run again with new bindings.
        inTransaction(on, [&] {
            auto st = on.prepare("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, TEXT_NOTE) VALUES (:I, :N)");
            for (int i = 0; i < count; ++i) {
                st->bind("I", QStringLiteral("A%1").arg(i));
                st->bind("N", note);
                st->step();
                st->reset();
            }
        });
    }
    // Table T with a unique index on A whose index has lost every entry, while
    // the table holds two rows with the same A: the damage a rebuild repairs.
    void damagedTable()
    {
        testing_support::damageUniqueIndex(db, dbFolder(), "CREATE TABLE T (A TEXT, B TEXT)",
                                           "INSERT INTO T VALUES ('x', '1'), ('x', '2'), ('y', '3')");
    }
    Database db;
};

TEST_F(TableMaintenanceTest, VerifyAndRebuildADamagedTable)
{
    // Before any damage, a real table verifies clean.
    EXPECT_TRUE(TableMaintenance::verifyTable(db, "VEL_ARCHIVE_MASTER_TABLE").ok());
    damagedTable();
    // The broken index hides the rows from look-ups.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM T WHERE A = 'x'").toInt(), 0);

    // Table names are matched without regard to case and with an optional ".DB" suffix, so "T.DB"
    // and "t.db" both mean T.
    const auto verified = TableMaintenance::verifyTable(db, "T.DB");
    EXPECT_EQ(verified.failure, Failure::Damaged);
    EXPECT_FALSE(verified.problems.isEmpty());

    const auto rebuilt = TableMaintenance::rebuildTable(db, "t.db");
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.message.toStdString();
    // Of the three rows, the two with A = 'x' clash under the unique index. The first, "x|1",
    // stays, and "x|2" moves to KEYVIOL_T, giving 2 kept and 1 set aside.
    EXPECT_EQ(rebuilt.rowsKept, 2);
    EXPECT_EQ(rebuilt.rowsSetAside, 1);
    EXPECT_EQ(rebuilt.setAsideTable, "KEYVIOL_T");
    EXPECT_EQ(rows("SELECT A, B FROM T WHERE A = 'x'"), QStringList{"x|1"});
    EXPECT_EQ(rows("SELECT A, B FROM T ORDER BY A"), (QStringList{"x|1", "y|3"}));
    EXPECT_EQ(rows("SELECT A, B FROM KEYVIOL_T"), QStringList{"x|2"});
    EXPECT_TRUE(TableMaintenance::verifyTable(db, "T").ok());
    // The rebuilt index carries its original definition.
    EXPECT_EQ(db.scalar("SELECT sql FROM sqlite_master WHERE name = 'T_A'").toString(), "CREATE UNIQUE INDEX T_A ON T (A)");
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
}

TEST_F(TableMaintenanceTest, FailuresSayWhatKind)
{
    // Each of the three operations reports an unknown table the same way.
    EXPECT_EQ(TableMaintenance::verifyTable(db, "NO_SUCH_TABLE").failure, Failure::NoDefinition);
    EXPECT_EQ(TableMaintenance::rebuildTable(db, "NO_SUCH_TABLE").failure, Failure::NoDefinition);
    EXPECT_EQ(TableMaintenance::packTable(db, "NO_SUCH_TABLE").failure, Failure::NoDefinition);

    // A running statement holds the table: the rebuild backs out and the
    // table keeps its rows.
    db.exec("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('a'), ('b')");
    {
        // The statement is stepped once and left open, so it holds the table; the block ends it
        // before the count below.
        auto reading = db.prepare("SELECT * FROM SYS_ID_TABLE");
        ASSERT_TRUE(reading->step());
        const auto r = TableMaintenance::rebuildTable(db, "SYS_ID_TABLE");
        EXPECT_EQ(r.failure, Failure::TableInUse) << r.message.toStdString();
        EXPECT_EQ(TableMaintenance::packDatabase(db).failure, Failure::TableInUse);
    }
    // The refused rebuild left both rows in place.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_ID_TABLE").toInt(), 2);

    // An open transaction also blocks packing; the rollback leaves the database as it was.
    db.begin();
    EXPECT_EQ(TableMaintenance::packDatabase(db).failure, Failure::TableInUse);
    db.rollback();

    // After close, operations report NotOpen, and listing tables gives an empty list rather than a
    // failure.
    db.close();
    EXPECT_EQ(TableMaintenance::verifyTable(db, "SYS_ID_TABLE").failure, Failure::NotOpen);
    EXPECT_EQ(TableMaintenance::packDatabase(db).failure, Failure::NotOpen);
    EXPECT_TRUE(TableMaintenance::listTables(db).isEmpty());
}

TEST_F(TableMaintenanceTest, PackReclaimsTheSpaceOfDeletedRows)
{
    // 3000 rows with 120-character notes fill many pages, so deleting all but A7 leaves the file
    // mostly free space, which packing must bring below half its size.
    addRecords(db, 3000, QString(120, QChar(u'档')));
    db.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID <> 'A7'");
    const qint64 before = QFileInfo(db.filePath()).size();
    const auto r = TableMaintenance::packDatabase(db, {"SYS_BACK_TABLE.DB"});
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_LT(QFileInfo(db.filePath()).size(), before / 2);
    EXPECT_EQ(db.scalar("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE").toString(), "A7");
}

TEST_F(TableMaintenanceTest, ARegisterTakesPagesOf8KiBWhenMadeOrPacked)
{
    EXPECT_EQ(db.scalar("PRAGMA page_size").toInt(), 8192);

    // A register of 4 KiB pages, as an earlier program made it, keeps them
    // when opened and takes 8 KiB pages when packed, its rows whole.
    const QString folder = QDir(dbFolder()).filePath("earlier");
    ASSERT_TRUE(QDir().mkpath(folder));
    sqlite3 *bare = nullptr;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(Database::FileName));
    ASSERT_EQ(sqlite3_open_v2(path.constData(), &bare, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    const int made = sqlite3_exec(bare, "PRAGMA page_size = 4096; CREATE TABLE EARLIER_TABLE (A TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(bare);
    // The result is checked only after closing, so the handle is released even when the statements
    // failed.
    ASSERT_EQ(made, SQLITE_OK);
    Database earlier;
    earlier.open(folder);
    // Opening through Database keeps the file's existing 4 KiB pages.
    EXPECT_EQ(earlier.scalar("PRAGMA page_size").toInt(), 4096);
    addRecords(earlier, 500, QString(60, QChar(u'档')));
    const auto r = TableMaintenance::packDatabase(earlier);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(earlier.scalar("PRAGMA page_size").toInt(), 8192);
    // All 500 rows, with their notes unchanged, survive the change of page size.
    EXPECT_EQ(earlier.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE TEXT_NOTE = :N", {{"N", QString(60, QChar(u'档'))}}).toInt(), 500);
    EXPECT_EQ(earlier.scalar("PRAGMA integrity_check").toString(), "ok");
}

} // namespace
