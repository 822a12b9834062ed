// The register's GBK collation as a loadable SQLite extension (velgbk.so): a
// plain SQLite connection, as the sqlite3 shell or another tool opens the
// register, fails on every statement the engine answers through an index
// made under the collation; with the extension loaded it counts, sorts,
// searches, writes and checks the register, and sorts as the program does.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <sqlite3.h>

#include "platform/DataEngine.h"
#include "support/TestSupport.h"

namespace {

// What a statement gives on a bare connection: its rows joined by "|", or
// its error.
struct Outcome
{
    QStringList rows;
    QString error;
};

Outcome run(sqlite3 *db, const char *sql)
{
    Outcome out;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out.rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE)
        out.error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return out;
}

class GbkExtensionTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        Database &db = Database::instance();
        db.open(dbFolder());
        // The sort index the archive window makes for a date field it offers to sort by.
        db.exec("CREATE INDEX IF NOT EXISTS IX_SORT_DATE_FIELD1 ON VEL_ARCHIVE_MASTER_TABLE (DATE_FIELD1 COLLATE GBK)");
        const QStringList names = {QStringLiteral("北京合同"), QStringLiteral("安全档案"), QStringLiteral("Zeta"),
                                   QStringLiteral("alpha"), QStringLiteral("档案"), QStringLiteral("张三"),
                                   QStringLiteral("𠀀字"), QStringLiteral("€"), QStringLiteral("阿")};
        inTransaction(db, [&] {
            auto st = db.prepare("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                                 "ARCHIVE_ID, ARCHIVE_NAME, DATE_FIELD1) VALUES (:R, '001', :I, :N, :D)");
            for (int i = 0; i < names.size(); ++i) {
                st->bindAll({{"R", QStringLiteral("A%1").arg(i)},
                             {"I", QStringLiteral("W-%1").arg(i)},
                             {"N", names[i]},
                             {"D", QStringLiteral("2024-01-%1").arg(i + 10)}});
                st->step();
                st->reset();
            }
        });
        auto st = db.prepare("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME COLLATE GBK");
        while (st->step())
            programOrder << st->value(0).toString();
        db.close();
    }

    QString path() const { return filePath(Database::FileName); }
    QStringList programOrder;
};

// The statements a tool runs on the register.
const char *const Count = "SELECT count(*) FROM VEL_ARCHIVE_MASTER_TABLE";
const char *const Sort = "SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME COLLATE GBK";
// A search, listed in the register's order as the program lists it.
const char *const Search = "SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '%档案%' "
                           "ORDER BY ARCHIVE_NAME COLLATE GBK";
const char *const Write = "INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                          "ARCHIVE_NAME) VALUES ('B1', '001', 'W-99', '补录档案')";
const char *const Check = "PRAGMA integrity_check";

TEST_F(GbkExtensionTest, APlainConnectionWithTheExtensionCountsSortsSearchesWritesAndChecks)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const auto close = qScopeGuard([db] { sqlite3_close(db); });

    // Without it, every one of them fails for want of the collation.
    for (const char *sql : {Count, Sort, Search, Write, Check})
        EXPECT_EQ(run(db, sql).error, "no such collation sequence: GBK") << sql;

    ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr), SQLITE_OK);
    char *error = nullptr;
    ASSERT_EQ(sqlite3_load_extension(db, VEL_GBK_EXTENSION, nullptr, &error), SQLITE_OK) << (error ? error : "");
    EXPECT_EQ(run(db, Count).rows, QStringList{"9"});
    const Outcome sorted = run(db, Sort);
    EXPECT_EQ(sorted.rows, programOrder);
    EXPECT_EQ(sorted.rows.mid(0, 7), (QStringList{"Zeta", "alpha", "阿", "安全档案", "北京合同", "档案", "张三"}))
        << "bytes, then pinyin";
    EXPECT_EQ(sorted.rows.last(), "𠀀字") << "no GBK form: after every GBK character";
    EXPECT_EQ(run(db, Search).rows, (QStringList{"W-1", "W-4"}));
    EXPECT_EQ(run(db, Write).error, "");
    EXPECT_EQ(run(db, Count).rows, QStringList{"10"});
    EXPECT_EQ(run(db, Check).rows, QStringList{"ok"});
}

// The same in the sqlite3 shell, as the README shows it.
TEST_F(GbkExtensionTest, TheSqliteShellLoadsItWithDotLoad)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        GTEST_SKIP() << "no sqlite3 shell on this machine";
    QProcess p;
    p.start(shell, {path()});
    ASSERT_TRUE(p.waitForStarted());
    p.write(QByteArray(".load ") + VEL_GBK_EXTENSION + "\n" + Count + ";\n" + Sort + ";\n" + Search + ";\n" + Check
            + ";\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), "");
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              QStringList{"9"} + programOrder + QStringList({"W-1", "W-4", "ok"}));
}

} // namespace
