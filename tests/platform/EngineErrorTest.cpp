// Engine errors carry the codes the exception handler translates; nested
// transactions keep or drop exactly what they should.
#include <gtest/gtest.h>

#include <QFile>
#include <sqlite3.h>

#include "platform/DataEngine.h"
#include "support/TestSupport.h"

namespace {

struct Mapping
{
    int sqliteCode;
    int errorCode, category, subCode, nativeCode;
};

TEST(EngineErrors, SqliteResultCodesMapOntoTheHandlersCodes)
{
    const Mapping cases[] = {
        {SQLITE_CONSTRAINT_PRIMARYKEY, 9729, 38, 1, 0},
        {SQLITE_CONSTRAINT_UNIQUE, 9729, 38, 1, 0},
        {SQLITE_CONSTRAINT_NOTNULL, 9732, 38, 4, 0},
        {SQLITE_CONSTRAINT_FOREIGNKEY, 9734, 38, 6, 0},
        {SQLITE_TOOBIG, 10029, 39, 45, 0},
        {SQLITE_BUSY, 10243, 40, 3, 0},
        {SQLITE_LOCKED_SHAREDCACHE, 10243, 40, 3, 0},
        {SQLITE_CANTOPEN_ISDIR, 10770, 42, 18, 0},
        {SQLITE_NOTADB, 10770, 42, 18, 0},
        // unmapped: no code of the handler's table, the SQLite code as native code
        {SQLITE_ERROR, 0, 0, 0, SQLITE_ERROR},
        {SQLITE_CONSTRAINT_CHECK, 0, 0, 0, SQLITE_CONSTRAINT_CHECK},
        {SQLITE_CORRUPT, 0, 0, 0, SQLITE_CORRUPT},
    };
    for (const auto &c : cases) {
        const EngineError e = engineErrorFromSqlite(c.sqliteCode, "m");
        ASSERT_EQ(e.conditions().size(), 1);
        const auto &x = e.conditions().first();
        EXPECT_EQ((std::tuple{x.errorCode, x.category, x.subCode, x.nativeCode}),
                  (std::tuple{c.errorCode, c.category, c.subCode, c.nativeCode}))
            << c.sqliteCode;
        EXPECT_EQ(e.sqliteCode(), c.sqliteCode);
        EXPECT_EQ(x.message, "m");
    }
}

class EngineErrorOnDatabase : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
    }
    EngineErrorCondition failureOf(const QString &sql)
    {
        try {
            db.exec(sql);
        } catch (const EngineError &e) {
            return e.conditions().value(0);
        }
        ADD_FAILURE() << "no error from " << sql.toStdString();
        return {};
    }
    Database db;
};

TEST_F(EngineErrorOnDatabase, FailingStatementsRaiseTranslatableErrors)
{
    db.exec("INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME) VALUES ('A1', '张三')");
    const auto dup = failureOf("INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME) VALUES ('A1', '李四')");
    EXPECT_EQ(dup.errorCode, 9729);
    EXPECT_EQ(dup.nativeCode, 0);
    EXPECT_TRUE(dup.message.contains("SYS_USER_TABLE.USE_ID"));

    const auto required = failureOf("INSERT INTO SYS_USER_TABLE (USE_NAME) VALUES ('王五')");
    EXPECT_EQ(required.errorCode, 9732);

    const auto syntax = failureOf("SELEC * FROM SYS_USER_TABLE");
    EXPECT_EQ(syntax.errorCode, 0);
    EXPECT_NE(syntax.nativeCode, 0); // never translated: shown as an unknown error with its codes
    EXPECT_TRUE(syntax.message.contains("SELEC * FROM SYS_USER_TABLE"));
}

TEST_F(EngineErrorOnDatabase, AFileThatIsNoDatabaseFailsToOpenAndIsLeftAlone)
{
    db.close();
    QFile f(filePath(Database::FileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray junk(8192, 'x');
    f.write(junk);
    f.close();
    try {
        db.open(dbFolder());
        FAIL() << "opened";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.conditions().value(0).errorCode, 10770);
    }
    EXPECT_FALSE(db.isOpen());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
    EXPECT_FALSE(QFile::exists(filePath(QString(Database::FileName) + "-owner")));
}

TEST_F(EngineErrorOnDatabase, NestedTransactions)
{
    auto names = [&] {
        QStringList out;
        auto st = db.prepare("SELECT NAME_ID FROM SYS_ID_TABLE ORDER BY NAME_ID");
        while (st->step())
            out << st->value(0).toString();
        return out.join(',');
    };
    auto add = [&](const char *n) { db.exec("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES (:N)", {{"N", n}}); };

    // An inner failure undoes the inner part only, when the outer part goes on.
    inTransaction(db, [&] {
        add("a");
        try {
            inTransaction(db, [&] {
                add("b");
                add("a"); // key violation
            });
        } catch (const EngineError &) {
        }
        EXPECT_EQ(db.transactionDepth(), 1);
        add("c");
    });
    EXPECT_EQ(names(), "a,c");
    EXPECT_EQ(db.transactionDepth(), 0);

    // An outer failure undoes everything, inner commits included.
    EXPECT_THROW(inTransaction(db, [&] {
                     add("d");
                     inTransaction(db, [&] { add("e"); });
                     throw std::runtime_error("stop");
                 }),
                 std::runtime_error);
    EXPECT_EQ(names(), "a,c");

    // When SQLite has abandoned the transaction already, the next statement
    // is refused (it would run outside the transaction), not a failed ROLLBACK.
    try {
        inTransaction(db, [&] {
            add("f");
            db.exec("ROLLBACK");
            add("h");
        });
        FAIL() << "no error";
    } catch (const TransactionLostError &) {
    }
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(names(), "a,c"); // "h" never ran on its own
    inTransaction(db, [&] { add("g"); });
    EXPECT_EQ(names(), "a,c,g");
}

} // namespace
