// A list while another program changes the register's tables: a column
// added under a list that reads `*`, a VACUUM that moves every table to other
// pages before a list opens, or that would give the rows of a table without
// any index new rowids. The list keeps showing the records it listed, each as
// SQLite gives it now.
#include "DataSetFixture.h"

#include <QProcess>

#include "platform/ScopeGuards.h"


namespace {

class ListBesideSchemaChangeTest : public DataSetFixture
{
protected:
    // Another program in a process of its own: the sqlite3 shell with the
    // register's GBK collation runs the statements on the file (outside a
    // transaction, so VACUUM may be among them).
    void otherProcess(const QString &sql)
    {
        QProcess shell;
        shell.start("sqlite3", {"-bail", db.filePath()});
        ASSERT_TRUE(shell.waitForStarted(10000));
        shell.write(QByteArray(".load ") + VEL_GBK_EXTENSION + "\n.timeout 30000\n" + sql.toUtf8() + "\n");
        shell.closeWriteChannel();
        ASSERT_TRUE(shell.waitForFinished(60000));
        ASSERT_EQ(shell.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }
    // Every row of a walk, its cells joined.
    static QStringList walk(DataSet &q)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (Field *f : q.fieldList())
                cells << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
            out << cells.join('|');
        }
        return out;
    }
    QStringList answer(const QString &sql)
    {
        QStringList out;
        auto st = db.prepare(sql);
        while (st->step()) {
            QStringList cells;
            for (int i = 0; i < st->columnCount(); ++i)
                cells << (st->isNull(i) ? QStringLiteral("<null>") : st->value(i).toString());
            out << cells.join('|');
        }
        return out;
    }
    void fill(int rows)
    {
        db.exec("DELETE FROM ARCHIVE");
        inTransaction(db, [&] {
            auto st = db.prepare("INSERT INTO ARCHIVE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_NAME, NUMBER_FIELD1)"
                                 " VALUES (:ID, :TYPE, :NAME, :AMOUNT)");
            for (int i = 1; i <= rows; ++i) {
                st->reset();
                st->bind("ID", QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')));
                st->bind("TYPE", QStringLiteral("00%1").arg(i % 3 + 1));
                st->bind("NAME", QStringLiteral("N%1").arg(i % 17));
                st->bind("AMOUNT", i * 1.25);
                st->step();
            }
        });
    }
};

// Another program adds a column to the listed table: `*` now gives one more
// column, after the table's own and before those of the next table; every
// listed record still shows, with the values of the columns the list opened
// with, whether its page was read before or not.
TEST_F(ListBesideSchemaChangeTest, AColumnAddedUnderTheListLeavesItsRowsAsTheyWere)
{
    const char *statements[] = {
        "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID", // pages read as rowid ranges
        "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_NAME, ARCHIVE_RECORD_ID DESC", // row by row
        ("SELECT A.*, T.* FROM ARCHIVE A JOIN ARCHIVE_TYPE T ON T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID"
         " ORDER BY A.ARCHIVE_RECORD_ID"),
    };
    int added = 0;
    for (const char *sql : statements) {
        for (const bool readBefore : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 / first page read before: %2").arg(sql).arg(readBefore).toStdString());
            fill(300);
            auto q = query(sql);
            q->Open();
            const QStringList listed = answer(sql);
            if (readBefore)
                (void)q->FieldByName("ARCHIVE_NAME").AsString();
            ++added;
            otherProcess(QStringLiteral("ALTER TABLE ARCHIVE ADD COLUMN NOTE%1 VARCHAR(20) DEFAULT 'added';"
                                        "ALTER TABLE ARCHIVE_TYPE ADD COLUMN SHORT%1 VARCHAR(8);")
                             .arg(added));
            EXPECT_EQ(walk(*q), listed);
            EXPECT_EQ(q->RecordCount(), 300);
        }
    }
}

// A list whose sub-select reads another table, opened after another program
// dropped tables and made the file anew (VACUUM moves every table to other
// pages): it watches the table its sub-select reads, so another window's
// change to it shows in the rows read before.
TEST_F(ListBesideSchemaChangeTest, ASubSelectListOpenedAfterAVacuumWatchesTheTablesItReads)
{
    // Tables made before the ones listed, so that their pages come first.
    db.exec("CREATE TABLE OLD_A (X)");
    db.exec("CREATE TABLE OLD_B (X)");
    db.exec("CREATE TABLE OLD_C (X)");
    db.exec("CREATE TABLE KINDS (KIND_ID VARCHAR(8) PRIMARY KEY, KIND_NAME VARCHAR(20))");
    db.exec("CREATE TABLE ITEMS (ITEM_ID VARCHAR(8) PRIMARY KEY, KIND_ID VARCHAR(8), ITEM_NAME VARCHAR(20))");
    db.exec("CREATE TABLE LATER_A (X)");
    db.exec("CREATE TABLE LATER_B (X)");
    db.exec("CREATE TABLE LATER_C (X)");
    db.exec("INSERT INTO KINDS VALUES ('K1', 'first'), ('K2', 'second')");
    db.exec("INSERT INTO ITEMS VALUES ('I1', 'K1', 'one'), ('I2', 'K2', 'two'), ('I3', 'K1', 'three')");
    const QString sql = "SELECT I.*, (SELECT KIND_NAME FROM KINDS K WHERE K.KIND_ID = I.KIND_ID) AS KIND_NAME"
                        " FROM ITEMS I ORDER BY I.ITEM_ID";
    // This connection knows the tables where they were.
    ASSERT_EQ(answer(sql).size(), 3);
    otherProcess("DROP TABLE OLD_A; DROP TABLE OLD_B; DROP TABLE OLD_C; VACUUM;");

    auto q = query(sql);
    q->Open();
    ASSERT_EQ(walk(*q), answer(sql));
    db.exec("UPDATE KINDS SET KIND_NAME = 'renamed' WHERE KIND_ID = 'K1'");
    EXPECT_EQ(walk(*q), answer(sql));
    EXPECT_EQ(q->RecordCount(), 3);
}

// Every table of the register has an index: SQLite's VACUUM gives the rows of
// a table without any index (and without an INTEGER PRIMARY KEY) new rowids,
// so a list over such a table would lose its records when another program
// vacuums the file. A register made before has the index built when opened.
TEST_F(ListBesideSchemaChangeTest, AnotherProgramsVacuumKeepsTheRowsOfEveryTableListed)
{
    auto indexesOf = [this](const QString &table) {
        QStringList out;
        auto st = db.prepare("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = :T AND sql IS NOT NULL");
        st->bind("T", table);
        while (st->step())
            out << st->value(0).toString();
        return out;
    };
    // Neither an index nor an INTEGER PRIMARY KEY (whose rowids are its values).
    QStringList bare;
    {
        auto tables = db.prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        while (tables->step()) {
            const QString table = tables->value(0).toString();
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_index_list('%1')").arg(table)).toInt() == 0
                && db.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('%1') WHERE pk > 0 AND upper(type) = 'INTEGER'")
                                 .arg(table))
                           .toInt()
                       == 0)
                bare << table;
        }
    }
    EXPECT_EQ(bare, QStringList());

    // A table of the register with gaps in its rowids, listed, then vacuumed
    // by another program.
    for (int i = 1; i <= 40; ++i)
        db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_NODE_NAME_TABLE (ORDER_ID, NODE_NAME) VALUES (%1, 'N%1')").arg(i));
    db.exec("DELETE FROM VEL_ARCHIVE_NODE_NAME_TABLE WHERE ORDER_ID % 3 = 0");
    const QString sql = "SELECT NODE_NAME FROM VEL_ARCHIVE_NODE_NAME_TABLE ORDER BY ORDER_ID";
    auto q = query(sql);
    q->Open();
    const QStringList listed = answer(sql);
    ASSERT_EQ(listed.size(), 27);
    otherProcess("VACUUM;");
    EXPECT_EQ(walk(*q), listed);
    q->Close();

    // A register made without that index gets it when it is opened.
    const QStringList indexes = indexesOf("VEL_ARCHIVE_NODE_NAME_TABLE");
    ASSERT_FALSE(indexes.isEmpty());
    for (const QString &index : indexes)
        db.exec("DROP INDEX " + index);
    db.close();
    db.open(dbFolder());
    EXPECT_EQ(indexesOf("VEL_ARCHIVE_NODE_NAME_TABLE"), indexes);
}

// A list closed and opened again inside one transaction (as an import does
// every 51 rows) shows what the file holds at each open: a column this
// connection added since, rows written since, and a record whose rowid was
// taken by another one; and a list of other text or with expressions is
// never read with the layout of the one before.
TEST_F(ListBesideSchemaChangeTest, AListOpenedAgainInOneTransactionShowsTheFileAsItIsAtEachOpen)
{
    fill(120);
    const QString sql = "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_NAME, ARCHIVE_RECORD_ID";
    auto q = query(sql);
    db.begin();
    const auto rollback = onScopeExit([&] {
        if (db.transactionDepth() > 0)
            db.rollback();
    });
    struct Step
    {
        const char *name;
        const char *sql; // run before the list opens again
        const char *field; // a column the list then has
    };
    const Step steps[] = {
        {"nothing changed", nullptr, "DATE_FIELD1"},
        {"rows added", "INSERT INTO ARCHIVE (ARCHIVE_RECORD_ID, ARCHIVE_NAME) VALUES ('C0001', 'N3'), ('C0002', 'N0')",
         "DATE_FIELD1"},
        {"the last row's rowid taken again",
         "DELETE FROM ARCHIVE WHERE _rowid_ = (SELECT max(_rowid_) FROM ARCHIVE);"
         "INSERT INTO ARCHIVE (ARCHIVE_RECORD_ID, ARCHIVE_NAME) VALUES ('D0001', 'N5')",
         "DATE_FIELD1"},
        {"a column renamed", "ALTER TABLE ARCHIVE RENAME COLUMN DATE_FIELD1 TO DATE_SEEN", "DATE_SEEN"},
        {"a column added", "ALTER TABLE ARCHIVE ADD COLUMN LATER VARCHAR(8) DEFAULT 'later'", "LATER"},
        {"the same again", nullptr, "LATER"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.sql)
            for (const QString &statement : QString::fromUtf8(step.sql).split(';'))
                db.exec(statement);
        q->Open();
        EXPECT_EQ(walk(*q), answer(sql));
        EXPECT_EQ(q->RecordCount(), answer("SELECT count(*) FROM ARCHIVE").front().toInt());
        EXPECT_NE(q->FindField(step.field), nullptr);
        q->Close();
    }

    // Another text, then one whose column is an expression, on the same query.
    const QString other = "SELECT ARCHIVE_RECORD_ID, ARCHIVE_NAME FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID";
    q->SQL().setText(other);
    q->Open();
    EXPECT_EQ(walk(*q), answer(other));
    q->Close();
    const QString expression = "SELECT ARCHIVE_RECORD_ID, NUMBER_FIELD1 * 2 AS TWICE FROM ARCHIVE ORDER BY 1";
    q->SQL().setText(expression);
    for (int i = 0; i < 2; ++i) {
        q->Open();
        EXPECT_EQ(walk(*q), answer(expression));
        q->Close();
    }
    db.commit();
}

} // namespace
