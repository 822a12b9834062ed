// The schema a new database file gets, its seed rows, and how an existing file
// is brought up to date.
#include <gtest/gtest.h>

#include <QSet>

#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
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
    QStringList rows(const QString &sql)
    {
        QStringList out;
        auto st = db.prepare(sql);
        while (st->step()) {
            QStringList cells;
            for (int i = 0; i < st->columnCount(); ++i)
                cells << st->value(i).toString();
            out << cells.join('|');
        }
        return out;
    }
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
    for (int version : {1, 4}) {
        SCOPED_TRACE(version);
        db.open(dbFolder());
        db.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE");
        db.exec("DROP INDEX VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_RECORD_ID_ARCHIVE_ID_ARCHIVE_NAME");
        if (version == 1) {
            db.exec("DROP INDEX VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_ID");
            db.exec("CREATE INDEX VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID ON VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_TYPE_ID)");
        }
        db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID) VALUES ('A1', '001', '7')");
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        db.close();
        db.open(dbFolder());
        auto indexes = [&] {
            QStringList names;
            auto st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                 "'VEL_ARCHIVE_MASTER_TABLE' AND sql IS NOT NULL ORDER BY name");
            while (st->step())
                names << st->value(0).toString();
            return names;
        };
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
