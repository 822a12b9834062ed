// The schema a new database file gets, its seed rows, and how an existing file
// is brought up to date.
#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <sqlite3.h>

#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/LocalSql.h"
#include "support/IndexBuildWatch.h"
#include "support/OtherProgram.h"
#include "support/RefusedOpen.h"
#include "support/TestSupport.h"

namespace {

// Every table the program reads or writes, written out here independently of
// the schema source.
QStringList expectedTables()
{
    QStringList t = {
        "SYS_USER_TABLE", "SYS_RIGHT_TABLE", "SYS_COMPOSE_TABLE", "SYS_PROGRAM_TABLE", "SYS_COMPANY_TABLE", "SYS_ID_TABLE",
        "SYS_ARCHIVE_DBGRID_TABLE", "SYS_ARCHIVE_DETAIL_TABLE", "SYS_ARCHIVE_LEND_TABLE",
        "SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE", "SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE", "SYS_SELECT_ARCHIVE_FILE_TABLE",
        "SYS_SELECT_ARCHIVE_PICTURE_TABLE", "SYS_QUERY_ARCHIVE_DETAIL_TABLE", "SYS_QUERY_ARCHIVE_LEND_TABLE",
        "SYS_ARCHIVE_FIELD_TABLE", "SYS_ARCHIVE_DETAIL_FIELD_TABLE",
        "SYS_PRINT_NAME_TABLE", "SYS_PRINT_DATA_TABLE", "SYS_PRINT_ARCHIVE_MASTER_TABLE", "SYS_PRINT_TABLE",
        "VEL_ARCHIVE_TYPE_TABLE", "VEL_ARCHIVE_NODE_NAME_TABLE", "VEL_ARCHIVE_MASTER_TABLE", "VEL_ARCHIVE_DETAIL_TABLE",
        "VEL_ARCHIVE_LEND_TABLE", "VEL_MARCHIVE_MASTER_FILE_TABLE", "VEL_DARCHIVE_MASTER_FILE_TABLE",
        "VEL_MARCHIVE_MASTER_PICTURE_TABLE", "VEL_DARCHIVE_MASTER_PICTURE_TABLE", "VEL_TARCHIVE_MASTER_TABLE",
        "VEL_INTO_ARCHIVE_SHOW_TABLE", "VEL_INTO_ARCHIVE_FIELD_TABLE", "VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE",
        "VEL_ARCHIVE_NAME_TABLE", "VEL_DETAIL_ARCHIVE_NAME_TABLE", "VEL_LEND_NAME_TABLE",
    };
    for (int i = 1; i <= 12; ++i)
        t << QStringLiteral("VEL_TEXT_FIELD%1_TABLE").arg(i) << QStringLiteral("VEL_DETAIL_TEXT_FIELD%1_TABLE").arg(i);
    t.sort();
    return t;
}

class SchemaTest : public testing_support::TempFolderTest
{
protected:
    // column -> declared type, and the primary key columns in key order
    QMap<QString, QString> types(const QString &table)
    {
        QMap<QString, QString> out;
        auto st = db.prepare("SELECT name, type FROM pragma_table_info(:T)");
        st->bind("T", table);
        while (st->step())
            out.insert(st->value(0).toString(), st->value(1).toString());
        return out;
    }
    QStringList key(const QString &table)
    {
        QStringList out;
        auto st = db.prepare("SELECT name FROM pragma_table_info(:T) WHERE pk > 0 ORDER BY pk");
        st->bind("T", table);
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
    QStringList rows(const QString &sql) { return testing_support::statementRows(db, sql); }
    Database db;
};

TEST_F(SchemaTest, NewDatabaseHasEveryTableWithItsColumnsAndKeys)
{
    db.open(dbFolder());
    EXPECT_EQ(db.tables(), expectedTables());
    EXPECT_EQ(DatabaseSchema::storedVersion(db), DatabaseSchema::CurrentVersion);

    const auto master = types("VEL_ARCHIVE_MASTER_TABLE");
    EXPECT_EQ(master.size(), 31);
    EXPECT_EQ(master.value("ARCHIVE_RECORD_ID"), "VARCHAR(16)");
    EXPECT_EQ(master.value("ARCHIVE_ID"), "VARCHAR(80)");
    EXPECT_EQ(master.value("DATE_FIELD4"), "DATE");
    EXPECT_EQ(master.value("TEXT_FIELD11"), "VARCHAR(160)");
    EXPECT_EQ(master.value("NUMBER_FIELD6"), "FLOAT");
    EXPECT_EQ(types("VEL_TARCHIVE_MASTER_TABLE"), master);
    const auto detail = types("VEL_ARCHIVE_DETAIL_TABLE");
    EXPECT_EQ(detail.size(), 31);
    EXPECT_EQ(detail.value("DETAIL_DATE_FIELD1"), "DATE");
    EXPECT_EQ(types("VEL_ARCHIVE_LEND_TABLE").value("RETURN_LIMIT_DATE"), "DATE");
    EXPECT_EQ(types("SYS_PRINT_DATA_TABLE").value("PRINT_TABLE"), "BLOB");
    // Wide enough for a salted password hash.
    EXPECT_EQ(types("SYS_USER_TABLE").value("USE_PASSWORD"), "VARCHAR(128)");

    const QList<std::pair<QString, QStringList>> keys = {
        {"VEL_ARCHIVE_MASTER_TABLE", {"ARCHIVE_RECORD_ID"}},
        {"VEL_ARCHIVE_DETAIL_TABLE", {"ARCHIVE_RECORD_ID", "DETAIL_RECORD_ID"}},
        {"VEL_ARCHIVE_LEND_TABLE", {"LEND_ID", "ARCHIVE_RECORD_ID"}},
        {"SYS_RIGHT_TABLE", {"USE_ID", "COMPOSE_ID", "PROGRAM_ID"}},
        {"SYS_ARCHIVE_DBGRID_TABLE", {"USE_ID", "FORM_NAME", "DBGRID_NAME", "FIELD_NAME"}},
        {"SYS_ID_TABLE", {"NAME_ID"}},
        {"VEL_TEXT_FIELD7_TABLE", {"TEXT_FIELD7"}},
        {"VEL_ARCHIVE_NODE_NAME_TABLE", {}},
    };
    for (const auto &[table, columns] : keys)
        EXPECT_EQ(key(table), columns) << table.toStdString();

    // The columns that lists join and look up by are indexed.
    EXPECT_TRUE(rows("EXPLAIN QUERY PLAN SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '001'")
                    .join(' ')
                    .contains("USING INDEX"));
    EXPECT_TRUE(rows("EXPLAIN QUERY PLAN SELECT * FROM VEL_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = 'A'")
                    .join(' ')
                    .contains("USING INDEX"));
}

TEST_F(SchemaTest, SeedRowsOfTheProgramGroupsAndPrograms)
{
    db.open(dbFolder());
    EXPECT_EQ(rows("SELECT COMPOSE_ID, COMPOSE_NAME FROM SYS_COMPOSE_TABLE ORDER BY COMPOSE_ID"),
              (QStringList{"1|档案管理", "2|系统管理"}));
    // The detail query is program 3 of the first group; its name gives the
    // detail title at start-up.
    EXPECT_EQ(db.scalar("SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 And PROGRAM_ID = 3").toString(),
              "档案明细资料查询管理");
    // Every (group, program) pair that enrolment grants exists, and every
    // program a window looks its rights up by is there under its group.
    EXPECT_EQ(rows("SELECT COMPOSE_ID, PROGRAM_ID FROM SYS_PROGRAM_TABLE ORDER BY 1, 2").join(' '),
              "1|1 1|2 1|3 1|4 1|5 1|6 1|7 2|1 2|2");
    const QList<std::pair<QString, QString>> programs = {
        {"档案管理", "档案类别资料录入编辑"}, {"档案管理", "档案资料录入编辑管理"}, {"档案管理", "档案借阅记录查询管理"},
        {"档案管理", "EXCEL资料导入管理"},    {"档案管理", "单位名称录入编辑"},     {"档案管理", "档案借阅管理"},
        {"系统管理", "数据备份管理"},         {"系统管理", "过时数据删除"},
    };
    for (const auto &[group, program] : programs)
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE P, SYS_COMPOSE_TABLE C WHERE P.COMPOSE_ID = "
                            "C.COMPOSE_ID AND C.COMPOSE_NAME = :G AND P.PROGRAM_NAME = :P",
                            {{"G", group}, {"P", program}})
                      .toInt(),
                  1)
            << program.toStdString();
    // Browsing is offered everywhere; the rights a program offers are 是 or 否.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE BROWSE_RIGHT = '是'").toInt(), 9);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE VERIFY_RIGHT = '是'").toInt(), 1);
    // Nothing else is seeded: users, company and templates come from enrolment.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_USER_TABLE").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE").toInt(), 0);
}

TEST_F(SchemaTest, ExistingFilesAreCompletedNeverSeededTwice)
{
    db.open(dbFolder());
    db.exec("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('档案编号', '是')");
    db.close();
    db.open(dbFolder()); // a current file: untouched
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_COMPOSE_TABLE").toInt(), 2);

    // A file of an earlier version that lacks a table gets it back; its rows
    // and seeds stay as they were.
    db.exec("DROP TABLE VEL_LEND_NAME_TABLE");
    db.exec("DELETE FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 2");
    db.exec("PRAGMA user_version = 0");
    db.close();
    db.open(dbFolder());
    EXPECT_EQ(db.tables(), expectedTables());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE").toInt(), 7);
    EXPECT_EQ(db.scalar("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '档案编号'").toString(), "是");
    EXPECT_EQ(DatabaseSchema::storedVersion(db), DatabaseSchema::CurrentVersion);

    // A file written by a later program is left as it is.
    db.exec("DROP TABLE VEL_LEND_NAME_TABLE");
    db.exec("PRAGMA user_version = 99");
    db.close();
    db.open(dbFolder());
    EXPECT_FALSE(db.tableExists("VEL_LEND_NAME_TABLE"));
    EXPECT_EQ(DatabaseSchema::storedVersion(db), 99);
}

// A file of version 1 had an index on the type alone: it gets the type with
// the number. Files before version 5 get the type with the record id.
TEST_F(SchemaTest, AnEarlierFileGetsTheIndexesOfItsLaterVersions)
{
    for (int version : {1, 4, 5}) {
        SCOPED_TRACE(version);
        db.open(dbFolder());
        db.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE");
        // The detail and lending orders' indexes as files up to version 5 hold them.
        db.exec("DROP INDEX VEL_ARCHIVE_DETAIL_TABLE__DETAIL_ARCHIVE_ID_ARCHIVE_RECORD_ID__GBK");
        db.exec("DROP INDEX VEL_ARCHIVE_LEND_TABLE__LEND_ID_LEND_DATE_ARCHIVE_RECORD_ID__GBK");
        db.exec("DROP INDEX VEL_ARCHIVE_LEND_TABLE__LEND_DATE_LEND_ID_ARCHIVE_RECORD_ID__GBK");
        db.exec("CREATE INDEX VEL_ARCHIVE_DETAIL_TABLE__DETAIL_ARCHIVE_ID__GBK ON VEL_ARCHIVE_DETAIL_TABLE "
                "(DETAIL_ARCHIVE_ID COLLATE GBK)");
        db.exec("CREATE INDEX VEL_ARCHIVE_LEND_TABLE__LEND_ID_LEND_DATE__GBK ON VEL_ARCHIVE_LEND_TABLE "
                "(LEND_ID COLLATE GBK, LEND_DATE COLLATE GBK)");
        db.exec("CREATE INDEX VEL_ARCHIVE_LEND_TABLE__LEND_DATE_LEND_ID__GBK ON VEL_ARCHIVE_LEND_TABLE "
                "(LEND_DATE COLLATE GBK, LEND_ID COLLATE GBK)");
        db.exec("DROP INDEX VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_RECORD_ID_ARCHIVE_ID_ARCHIVE_NAME");
        if (version == 1) {
            db.exec("DROP INDEX VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_ID");
            db.exec("CREATE INDEX VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID ON VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_TYPE_ID)");
        }
        db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID) VALUES ('A1', '001', '7')");
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        db.close();
        db.open(dbFolder());
        // The master table's indexes; of the others, the GBK orders.
        auto indexes = [&](const char *table = "VEL_ARCHIVE_MASTER_TABLE") {
            QStringList names;
            auto st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = :T "
                                 "AND sql IS NOT NULL AND (tbl_name = 'VEL_ARCHIVE_MASTER_TABLE' OR name LIKE '%GBK') ORDER BY name");
            st->bind("T", QString::fromLatin1(table));
            while (st->step())
                names << st->value(0).toString();
            return names;
        };
        EXPECT_EQ(indexes("VEL_ARCHIVE_DETAIL_TABLE"),
                  QStringList{"VEL_ARCHIVE_DETAIL_TABLE__DETAIL_ARCHIVE_ID_ARCHIVE_RECORD_ID__GBK"});
        EXPECT_EQ(indexes("VEL_ARCHIVE_LEND_TABLE"),
                  (QStringList{"VEL_ARCHIVE_LEND_TABLE__LEND_DATE_LEND_ID_ARCHIVE_RECORD_ID__GBK",
                               "VEL_ARCHIVE_LEND_TABLE__LEND_ID_LEND_DATE_ARCHIVE_RECORD_ID__GBK"}));
        EXPECT_EQ(indexes(),
                  (QStringList{"VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_ID", "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_ID__GBK",
                               "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_NAME__GBK",
                               "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_ID",
                               "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_RECORD_ID_ARCHIVE_ID_ARCHIVE_NAME"}));
        EXPECT_EQ(db.scalar("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE").toString(), "7");
        EXPECT_EQ(DatabaseSchema::storedVersion(db), DatabaseSchema::CurrentVersion);
        db.close();
    }
}

// Every index a register lacks is built when it opens, in the transaction of
// the upgrade, shown through the presenter (with no transaction open) when
// there are records to index; a current file that lacks nothing is not
// touched. A window's build of an index defined later goes the same way.
TEST_F(SchemaTest, MissingIndexesAreBuiltAtOpenThroughThePresenter)
{
    const IndexSpec lender{"IX_LENDER", "VEL_LEND_NAME_TABLE",
                           "CREATE INDEX IF NOT EXISTS IX_LENDER ON VEL_LEND_NAME_TABLE (CREATE_NAME)"};
    struct Shown
    {
        bool opening;
        int depth;
    };
    std::vector<Shown> shown;
    DatabaseSchema::setIndexSource([&](Database &) { return QList<IndexSpec>{lender}; });
    DatabaseSchema::setIndexBuildPresenter([&](const std::function<void()> &build, bool opening) {
        shown.push_back({opening, db.transactionDepth()});
        build();
    });
    const auto restore = qScopeGuard([] {
        DatabaseSchema::setIndexSource({});
        DatabaseSchema::setIndexBuildPresenter({});
    });

    db.open(dbFolder()); // a new file: nothing to index, nothing shown
    EXPECT_TRUE(shown.empty());
    const QStringList complete = testing_support::indexNames(db);
    EXPECT_TRUE(complete.contains("IX_LENDER"));

    db.exec("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME, CREATE_NAME) VALUES ('李四', '张三')");
    db.exec("DROP INDEX IX_LENDER");
    testing_support::takeBackToPreviousRelease(db);
    db.close();
    db.open(dbFolder());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].opening);
    EXPECT_EQ(shown[0].depth, 0);
    EXPECT_EQ(testing_support::indexNames(db), complete);
    EXPECT_EQ(DatabaseSchema::storedVersion(db), DatabaseSchema::CurrentVersion);

    const QByteArray file = [&] {
        QFile f(db.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    db.close();
    db.open(dbFolder());
    EXPECT_EQ(shown.size(), 1u);
    QFile f(db.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == file) << "a complete file was written";

    // An index under a wanted name but of another definition: a current file
    // keeps it, an earlier one gets it made again in its upgrade.
    const auto lenderSql = [&] { return db.scalar("SELECT sql FROM sqlite_master WHERE name = 'IX_LENDER'").toString(); };
    db.exec("DROP INDEX IX_LENDER");
    db.exec("CREATE INDEX IX_LENDER ON VEL_LEND_NAME_TABLE (LEND_NAME)");
    db.close();
    db.open(dbFolder());
    EXPECT_EQ(lenderSql(), "CREATE INDEX IX_LENDER ON VEL_LEND_NAME_TABLE (LEND_NAME)");
    db.exec("PRAGMA user_version = 5");
    db.close();
    db.open(dbFolder());
    EXPECT_EQ(lenderSql(), "CREATE INDEX IX_LENDER ON VEL_LEND_NAME_TABLE (CREATE_NAME)");
    EXPECT_EQ(testing_support::indexNames(db), complete);
    ASSERT_EQ(shown.size(), 2u);
    shown.pop_back();

    const IndexSpec lent{"IX_LENT", "VEL_LEND_NAME_TABLE",
                         "CREATE INDEX IF NOT EXISTS IX_LENT ON VEL_LEND_NAME_TABLE (LEND_NAME, CREATE_NAME)"};
    DatabaseSchema::buildIndexes(db, {lender, lent});
    DatabaseSchema::buildIndexes(db, {lender, lent});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[1].opening);
    EXPECT_TRUE(testing_support::indexNames(db).contains("IX_LENT"));
}

// Another program, in a process of its own, reads the register while an index
// is due: the register opens without it and is left byte for byte as it was,
// a window's later build goes on without it, and an earlier register's
// upgrade is refused as a whole; once the reader lets go the next open builds.
TEST_F(SchemaTest, AnotherProgramsReadLeavesADueIndexForTheNextOpen)
{
    const IndexSpec lender{"IX_LENDER", "VEL_LEND_NAME_TABLE",
                           "CREATE INDEX IF NOT EXISTS IX_LENDER ON VEL_LEND_NAME_TABLE (CREATE_NAME)"};
    DatabaseSchema::setIndexSource([&](Database &) { return QList<IndexSpec>{lender}; });
    const auto restore = qScopeGuard([] { DatabaseSchema::setIndexSource({}); });
    const auto bytes = [&] { return testing_support::fileBytes(db.filePath()); };

    db.open(dbFolder());
    db.exec("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME, CREATE_NAME) VALUES ('李四', '张三')");
    db.exec("DROP INDEX IX_LENDER");
    db.close();
    const QByteArray before = bytes();
    {
        testing_support::OtherProgramReading reader(db.filePath());
        db.open(dbFolder());
        EXPECT_FALSE(testing_support::indexNames(db).contains("IX_LENDER"));
        EXPECT_EQ(db.transactionDepth(), 0);
        DatabaseSchema::buildIndexes(db, {lender}); // a window's build
        EXPECT_FALSE(testing_support::indexNames(db).contains("IX_LENDER"));
        EXPECT_EQ(db.scalar("SELECT CREATE_NAME FROM VEL_LEND_NAME_TABLE").toString(), "张三");
        db.close();
        EXPECT_TRUE(bytes() == before) << "the refused build changed the file";
        reader.release();
    }
    // An earlier register: its upgrade cannot be left for later.
    db.open(dbFolder());
    db.exec("DROP INDEX IX_LENDER");
    db.exec("PRAGMA user_version = 5");
    db.close();
    testing_support::expectOpenRefusedWhileAnotherProgramReads(db, dbFolder(), "upgrade");
    db.open(dbFolder());
    EXPECT_TRUE(testing_support::indexNames(db).contains("IX_LENDER"));
    EXPECT_EQ(DatabaseSchema::storedVersion(db), DatabaseSchema::CurrentVersion);
}

// A kill in the middle of the build leaves a hot journal that takes the file
// back to the earlier version; the next open builds again.
TEST_F(SchemaTest, AKillDuringTheBuildLeavesTheEarlierFileAndTheNextOpenBuildsAgain)
{
    db.open(dbFolder());
    inTransaction(db, [&] {
        for (int i = 0; i < 400; ++i)
            db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) VALUES (:R, :A, :N)",
                    {{"R", QStringLiteral("A%1").arg(i)},
                     {"A", QStringLiteral("W-%1").arg(i)},
                     {"N", QStringLiteral("关于第%1号项目资金使用情况的报告").arg(i)}});
    });
    const QStringList complete = testing_support::indexNames(db);
    testing_support::takeBackToPreviousRelease(db);
    db.close();

    // The source's index is built after the schema's: on its first row it
    // copies the file and its journal, as a kill there would leave them.
    struct Cut
    {
        QString path;
        QByteArray file, journal;
    } cut{db.filePath(), {}, {}};
    static const auto cutHere = [](sqlite3_context *context, int, sqlite3_value **values) {
        auto *c = static_cast<Cut *>(sqlite3_user_data(context));
        if (c->journal.isEmpty()) {
            QFile f(c->path), j(c->path + "-journal");
            if (f.open(QIODevice::ReadOnly) && j.open(QIODevice::ReadOnly)) {
                c->file = f.readAll();
                c->journal = j.readAll();
            }
        }
        sqlite3_result_value(context, values[0]);
    };
    DatabaseSchema::setIndexSource([&](Database &d) {
        sqlite3_create_function(d.handle(), "CUT_HERE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &cut, cutHere, nullptr,
                                nullptr);
        return QList<IndexSpec>{{"IX_CUT", "VEL_ARCHIVE_MASTER_TABLE",
                                 "CREATE INDEX IX_CUT ON VEL_ARCHIVE_MASTER_TABLE (CUT_HERE(ARCHIVE_ID))"}};
    });
    // A small page cache: the build's pages reach the file before the commit.
    DatabaseSchema::setIndexBuildPresenter([&](const std::function<void()> &build, bool) {
        db.exec("PRAGMA cache_size = 5");
        build();
    });
    {
        const auto restore = qScopeGuard([] {
            DatabaseSchema::setIndexSource({});
            DatabaseSchema::setIndexBuildPresenter({});
        });
        db.open(dbFolder());
        db.close();
    }
    ASSERT_FALSE(cut.journal.isEmpty());
    for (const auto &[path, bytes] : {std::pair{cut.path, cut.file}, std::pair{cut.path + "-journal", cut.journal}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // What the kill left, read with no program in between: the earlier file.
    sqlite3 *bare = nullptr;
    ASSERT_EQ(sqlite3_open_v2(cut.path.toUtf8().constData(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    LocalSql::registerCollation(bare);
    const auto single = [bare](const char *sql) {
        sqlite3_stmt *st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(bare, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(single("PRAGMA user_version"), "3");
    EXPECT_EQ(single("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), "400");
    EXPECT_EQ(single("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%GBK' OR name = 'IX_CUT'"), "0");
    sqlite3_close(bare);

    db.open(dbFolder());
    EXPECT_EQ(testing_support::indexNames(db), complete);
    EXPECT_EQ(DatabaseSchema::storedVersion(db), DatabaseSchema::CurrentVersion);
}

// The detail and lending lists of a type node find the type's records, join
// them and count from one index of the records, without reading a record.
TEST_F(SchemaTest, ATypeNodesDetailsAndLendingsJoinFromTheRecordIndexAlone)
{
    db.open(dbFolder());
    const QString type = QStringLiteral(" AND (SUBSTRING(B.ARCHIVE_TYPE_ID FROM 1 FOR 6) = '001002')");
    const QString statements[] = {
        "SELECT A.*,B.ARCHIVE_TYPE_ID,B.ARCHIVE_ID,B.ARCHIVE_NAME FROM VEL_ARCHIVE_DETAIL_TABLE A,"
        "VEL_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID"
            + type,
        "SELECT A.*,B.ARCHIVE_ID,B.ARCHIVE_NAME,B.ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_LEND_TABLE A,"
        "VEL_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID"
            + type,
    };
    for (const QString &sql : statements) {
        for (const QString &form : {"SELECT COUNT(*) FROM (" + sql + ")", sql}) {
            QString plan;
            auto st = db.prepare("EXPLAIN QUERY PLAN " + form);
            while (st->step())
                plan += st->value(3).toString() + '\n';
            EXPECT_TRUE(plan.contains("SEARCH B USING COVERING INDEX "
                                      "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_RECORD_ID_ARCHIVE_ID_ARCHIVE_NAME"))
                << form.toStdString() << "\n"
                << plan.toStdString();
        }
    }
}

TEST(DatabaseSchema, DateColumnsAndLookUp)
{
    for (const char *c : {"DATE_FIELD1", "detail_date_field4", "CREATE_DATE", "EDIT_DATE", "LEND_DATE", "RETURN_DATE",
                          "RETURN_LIMIT_DATE"})
        EXPECT_TRUE(DatabaseSchema::isDateColumn(QString::fromLatin1(c))) << c;
    for (const char *c : {"TEXT_FIELD1", "ARCHIVE_ID", "FIELD_TYPE", "NUMBER_FIELD1", ""})
        EXPECT_FALSE(DatabaseSchema::isDateColumn(QString::fromLatin1(c))) << c;
    for (const char *c : {"ARCHIVE_ID", "archive_type_id", "TEXT_FIELD12"})
        EXPECT_TRUE(DatabaseSchema::isTextColumn(QString::fromLatin1(c))) << c;
    for (const char *c : {"NUMBER_FIELD1", "DATE_FIELD1", "ORDER_ID", "NO_SUCH_COLUMN", ""})
        EXPECT_FALSE(DatabaseSchema::isTextColumn(QString::fromLatin1(c))) << c;
    ASSERT_NE(DatabaseSchema::find(u"sys_user_table.DB"), nullptr);
    EXPECT_EQ(DatabaseSchema::find(u"sys_user_table.DB")->name, "SYS_USER_TABLE");
    EXPECT_EQ(DatabaseSchema::find(u"NO_SUCH_TABLE"), nullptr);
}

} // namespace
