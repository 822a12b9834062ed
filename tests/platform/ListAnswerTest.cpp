// A list is its statement's answer: walked forward, backward or by jumps,
// it gives the rows SQLite gives for the same statement, and its footers add
// up the rows it shows, also when the statement uses column numbers, result
// names, comments, parameters outside its WHERE or rowids at the ends of
// their range, when rows were read inside a transaction that was rolled
// back, when another connection changed rows before they were read, and when
// a summed number column holds texts.
#include "DataSetFixture.h"

#include <QRandomGenerator>
#include <limits>

namespace {

class ListAnswerTest : public DataSetFixture
{
protected:
    static constexpr int Rows = 250;

    void SetUp() override
    {
        DataSetFixture::SetUp();
        db.exec("DELETE FROM ARCHIVE");
        // Names run against the record ids; every seventh record has no
        // amount, every eleventh a type without a row in ARCHIVE_TYPE.
        inTransaction(db, [&] {
            auto st = db.prepare("INSERT INTO ARCHIVE VALUES (:ID, :TYPE, :NAME, NULL, :AMOUNT)");
            for (int i = 1; i <= Rows; ++i) {
                st->reset();
                st->bind("ID", QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')));
                st->bind("TYPE", i % 11 == 0 ? QStringLiteral("009") : QStringLiteral("00%1").arg(i % 3 + 1));
                st->bind("NAME", QStringLiteral("N%1").arg(Rows - i, 4, 10, QLatin1Char('0')));
                st->bind("AMOUNT", i % 7 == 0 ? QVariant() : QVariant(i * 1.25));
                st->step();
            }
        });
        // A record at the lowest rowid there is.
        db.exec("INSERT INTO ARCHIVE (rowid, ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_NAME, NUMBER_FIELD1) VALUES "
                "(-9223372036854775808, 'A0000', '008', 'Z-low', 7)");
        db.exec("CREATE TABLE W (n INTEGER, u INTEGER, e0 INTEGER)");
        inTransaction(db, [&] {
            auto st = db.prepare("INSERT INTO W VALUES (:N, :U, :E)");
            for (int i = 1; i <= Rows; ++i) {
                st->reset();
                st->bind("N", (i * 37) % 101);
                st->bind("U", i);
                st->bind("E", (i * 53) % 97);
                st->step();
            }
        });
    }

    // The rows SQLite gives for a statement, each as "a|b|c".
    QStringList answer(const QString &sql, const SqlParams &params = {})
    {
        QStringList out;
        auto st = db.prepare(sql);
        st->bindAll(params);
        while (st->step()) {
            QStringList cells;
            for (int i = 0; i < st->columnCount(); ++i)
                cells << (st->isNull(i) ? QStringLiteral("<null>") : st->value(i).toString());
            out << cells.join('|');
        }
        return out;
    }
    // The current record of a list, as its fields hold it.
    static QString current(DataSet &q)
    {
        QStringList cells;
        for (Field *f : q.fieldList())
            cells << (f->IsNull() ? QStringLiteral("<null>") : f->Value().toString());
        return cells.join('|');
    }
    std::unique_ptr<SqlQuery> opened(const QString &sql, const SqlParams &params = {})
    {
        auto q = query(sql);
        for (const auto &[name, value] : params)
            q->ParamByName(name).setValue(value);
        q->setTotalledFields({"NUMBER_FIELD1"});
        q->setRequestLive(true);
        q->Open();
        return q;
    }
    static double footer(DataSet &q, const char *field = "NUMBER_FIELD1")
    {
        DataSet::Totals totals;
        EXPECT_TRUE(q.TotalsOf(&q.FieldByName(field), totals));
        return totals.total;
    }
    // The total of a list's amounts as it shows them, row by row.
    static double shownTotal(DataSet &q)
    {
        double total = 0;
        for (q.First(); !q.Eof(); q.Next())
            total += q.FieldByName("NUMBER_FIELD1").AsFloat();
        return total;
    }
};

// Forward, backward and by jumps, each from a fresh open (pages unread), the
// list gives SQLite's rows in SQLite's order, and its footer their total.
TEST_F(ListAnswerTest, EveryWalkGivesTheRowsSQLiteGives)
{
    const struct
    {
        const char *sql;
        SqlParams params;
    } cases[] = {
        // A column number sorts by that column, not by a rowid.
        {"SELECT ARCHIVE_NAME, ARCHIVE_RECORD_ID, NUMBER_FIELD1 FROM ARCHIVE WHERE ARCHIVE_TYPE_ID <> '002' ORDER BY 1", {}},
        // A result name inside an order expression is the result column.
        {"SELECT u, e0, -u AS n FROM W WHERE u > 3 ORDER BY (n)", {}},
        {"SELECT u, u % 7 AS \"e0\" FROM W WHERE n > 3 ORDER BY (\"e0\") DESC, u", {}},
        // Parameters outside the WHERE: among the columns and in ON.
        {"SELECT ARCHIVE_RECORD_ID, :TAG AS TAG, NUMBER_FIELD1 FROM ARCHIVE ORDER BY ARCHIVE_TYPE_ID, ARCHIVE_RECORD_ID",
         {{"TAG", "t"}}},
        {"SELECT A.ARCHIVE_RECORD_ID, T.ARCHIVE_TYPE_NAME, A.NUMBER_FIELD1 FROM ARCHIVE A JOIN ARCHIVE_TYPE T"
         " ON T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID AND T.ARCHIVE_TYPE_NAME <> :SKIP ORDER BY A.ARCHIVE_RECORD_ID",
         {{"SKIP", QString::fromUtf8("会计")}}},
        // An outer join: the missing side's keys are null, beside a record
        // at the lowest rowid there is.
        {"SELECT A.ARCHIVE_RECORD_ID, T.ARCHIVE_TYPE_NAME, A.NUMBER_FIELD1 FROM ARCHIVE A LEFT JOIN ARCHIVE_TYPE T"
         " ON T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID ORDER BY A.ARCHIVE_NAME DESC",
         {}},
        {"SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID", {}},
        // Comments holding a parenthesis and a quote; a closing semicolon
        // with a comment after it.
        {"SELECT * FROM ARCHIVE WHERE (ARCHIVE_TYPE_ID <> '002' /* ) it's */ AND NUMBER_FIELD1 > 0)\n"
         "ORDER BY ARCHIVE_RECORD_ID; -- done",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const QStringList expected = answer(c.sql, c.params);
        ASSERT_GT(expected.size(), 100);

        auto forward = opened(c.sql, c.params);
        EXPECT_LT(forward->RowsRead(), forward->RecordCount()) << "read by key";
        EXPECT_EQ(forward->RecordCount(), expected.size());
        QStringList rows;
        for (forward->First(); !forward->Eof(); forward->Next())
            rows << current(*forward);
        EXPECT_EQ(rows, expected);
        if (forward->FindField("NUMBER_FIELD1")) {
            EXPECT_DOUBLE_EQ(footer(*forward), shownTotal(*forward));
        }

        auto backward = opened(c.sql, c.params);
        rows.clear();
        for (backward->Last(); !backward->Bof(); backward->Prior())
            rows.prepend(current(*backward));
        EXPECT_EQ(rows, expected);

        auto jumps = opened(c.sql, c.params);
        for (int k = 0; k < 20; ++k) {
            const int at = int(QRandomGenerator::global()->bounded(expected.size()));
            jumps->setRecNo(at + 1);
            if (current(*jumps) != expected[at]) {
                ADD_FAILURE() << "row " << at << ": " << current(*jumps).toStdString();
                break;
            }
        }
    }
}

// Rows read while the connection's transaction had changed them show the
// committed values again once it is rolled back, and the footer with them.
TEST_F(ListAnswerTest, RowsReadInsideATransactionRolledBackShowTheCommittedValues)
{
    const QString sql = "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID";
    auto q = opened(sql);
    db.begin();
    db.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = NUMBER_FIELD1 + 1000, ARCHIVE_NAME = 'changed'");
    for (q->setRecNo(50); q->RecNo() < 180; q->Next()) // a grid painting during the batch
        EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), "changed");
    db.rollback();

    QStringList rows;
    for (q->First(); !q->Eof(); q->Next())
        rows << current(*q);
    EXPECT_EQ(rows, answer(sql));
    EXPECT_DOUBLE_EQ(footer(*q), db.scalar("SELECT TOTAL(NUMBER_FIELD1) FROM ARCHIVE").toDouble());
}

// Another connection changes amounts of rows not read yet: once they are
// read, the footer adds up what the list shows.
TEST_F(ListAnswerTest, RowsAnotherConnectionChangedBeforeTheyWereReadAreTotalledAsShown)
{
    auto q = opened("SELECT * FROM ARCHIVE WHERE ARCHIVE_TYPE_ID <> '002' ORDER BY ARCHIVE_RECORD_ID");
    ASSERT_LT(q->RowsRead(), q->RecordCount());
    Database other;
    other.open(dbFolder());
    other.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = 39 WHERE ARCHIVE_RECORD_ID IN ('B0200', 'B0241')");
    other.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = NULL WHERE ARCHIVE_RECORD_ID = 'B0230'");
    other.close();
    q->Last(); // reads the last page
    EXPECT_DOUBLE_EQ(footer(*q), shownTotal(*q));
}

// A statement with a sub-select among its columns, in IN or in EXISTS, or
// one over the list's own table: another window (this connection) writes
// rows only the sub-select reads, after some rows were read. Walked again,
// the list shows what SQLite answers now, rows and footer: changed values,
// and the records that no longer qualify gone.
TEST_F(ListAnswerTest, AWriteToASubSelectedTableShowsInRowsAndFooter)
{
    const struct
    {
        const char *sql;
        const char *write;
        const char *undo;
    } cases[] = {
        {"SELECT A.ARCHIVE_RECORD_ID, (SELECT T.ARCHIVE_TYPE_NAME FROM ARCHIVE_TYPE T"
         " WHERE T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID) AS TYPE_NAME, A.NUMBER_FIELD1 FROM ARCHIVE A"
         " ORDER BY A.ARCHIVE_RECORD_ID",
         "UPDATE ARCHIVE_TYPE SET ARCHIVE_TYPE_NAME = 'renamed' WHERE ARCHIVE_TYPE_ID = '002'",
         "UPDATE ARCHIVE_TYPE SET ARCHIVE_TYPE_NAME = 'two' WHERE ARCHIVE_TYPE_ID = '002'"},
        {"SELECT * FROM ARCHIVE WHERE ARCHIVE_TYPE_ID IN (SELECT ARCHIVE_TYPE_ID FROM ARCHIVE_TYPE"
         " WHERE ARCHIVE_TYPE_NAME <> 'off') ORDER BY ARCHIVE_NAME",
         "UPDATE ARCHIVE_TYPE SET ARCHIVE_TYPE_NAME = 'off' WHERE ARCHIVE_TYPE_ID = '002'",
         "UPDATE ARCHIVE_TYPE SET ARCHIVE_TYPE_NAME = 'two' WHERE ARCHIVE_TYPE_ID = '002'"},
        {"SELECT * FROM ARCHIVE A WHERE EXISTS (SELECT 1 FROM ARCHIVE_TYPE T WHERE T.ARCHIVE_TYPE_ID ="
         " A.ARCHIVE_TYPE_ID) ORDER BY A.ARCHIVE_RECORD_ID DESC",
         "DELETE FROM ARCHIVE_TYPE WHERE ARCHIVE_TYPE_ID = '003'",
         "INSERT INTO ARCHIVE_TYPE VALUES ('003', 'three')"},
        // The sub-select reads a row of the listed table that is not listed.
        {"SELECT * FROM ARCHIVE WHERE NUMBER_FIELD1 > (SELECT NUMBER_FIELD1 FROM ARCHIVE"
         " WHERE ARCHIVE_RECORD_ID = 'B0100') ORDER BY ARCHIVE_RECORD_ID",
         "UPDATE ARCHIVE SET NUMBER_FIELD1 = 200 WHERE ARCHIVE_RECORD_ID = 'B0100'",
         "UPDATE ARCHIVE SET NUMBER_FIELD1 = 125 WHERE ARCHIVE_RECORD_ID = 'B0100'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        auto q = opened(c.sql);
        ASSERT_EQ(q->RecordCount(), answer(c.sql).size());
        ASSERT_LT(q->RowsRead(), q->RecordCount()) << "read by key";
        for (q->setRecNo(40); !q->Eof() && q->RecNo() < 110; q->Next()) // some rows read, others not
            current(*q);
        db.exec(c.write);
        const QStringList expected = answer(c.sql);
        QStringList rows;
        for (q->First(); !q->Eof(); q->Next())
            rows << current(*q);
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(q->RecordCount(), expected.size());
        EXPECT_DOUBLE_EQ(footer(*q), db.scalar(QStringLiteral("SELECT TOTAL(NUMBER_FIELD1) FROM (%1)").arg(c.sql)).toDouble());
        q->Close();
        db.exec(c.undo);
    }
}

// A number column holding texts: a text is read as an amount (blanks and
// thousands commas dropped), a text that is no number counts as 0, at open
// and in the list's own edits alike; at open whether the totals are read on
// their own or with the keys (rows found by a walk of the table).
TEST_F(ListAnswerTest, TextsInASummedNumberColumnCountTheSameAtOpenAndInEdits)
{
    for (const char *sql : {"SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID",
                            "SELECT * FROM ARCHIVE WHERE ARCHIVE_NAME LIKE '%' ORDER BY ARCHIVE_RECORD_ID"}) {
        SCOPED_TRACE(sql);
        db.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = '12abc' WHERE ARCHIVE_RECORD_ID = 'B0010'");
        db.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = ' 1,000.5 ' WHERE ARCHIVE_RECORD_ID = 'B0200'");
        auto q = opened(sql);
        const double numbers =
            db.scalar("SELECT TOTAL(NUMBER_FIELD1) FROM ARCHIVE WHERE typeof(NUMBER_FIELD1) <> 'text'").toDouble();
        EXPECT_DOUBLE_EQ(footer(*q), numbers + 1000.5);
        DataSet::Totals totals;
        q->TotalsOf(&q->FieldByName("NUMBER_FIELD1"), totals);
        EXPECT_EQ(totals.decimals, 2); // " 1,000.5 " as stored
        EXPECT_EQ(totals.count, db.scalar("SELECT COUNT(NUMBER_FIELD1) FROM ARCHIVE").toInt());
        ASSERT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "B0010"));
        q->Edit();
        q->FieldByName("NUMBER_FIELD1").setAsFloat(5);
        q->Post();
        EXPECT_DOUBLE_EQ(footer(*q), numbers + 1000.5 + 5);
        ASSERT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "B0200"));
        q->Delete();
        EXPECT_DOUBLE_EQ(footer(*q), numbers + 5);
        db.exec("INSERT INTO ARCHIVE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_NAME, NUMBER_FIELD1) VALUES "
                "('B0200', '003', 'N0050', 250)");
    }
}

} // namespace

namespace {

// A walk longer than the pages a list keeps lets the earlier pages go: the
// rows in memory stay few, a row let go is read again when met, and one
// another window changed after it was read and let go is totalled as it
// shows once met again.
TEST_F(ListAnswerTest, ALongWalkLetsEarlierPagesGoAndReadsThemAgain)
{
    inTransaction(db, [&] {
        auto st = db.prepare("INSERT INTO ARCHIVE VALUES (:ID, '001', 'M', NULL, 2)");
        for (int i = 1; i <= 20000; ++i) {
            st->reset();
            st->bind("ID", QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')));
            st->step();
        }
    });
    const QString sql = "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID";
    auto q = opened(sql);
    const int rows = q->RecordCount();
    int most = 0;
    for (q->First(); !q->Eof(); q->Next())
        most = std::max(most, q->RowsRead());
    EXPECT_LT(most, rows / 2);

    db.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = 1000 WHERE ARCHIVE_RECORD_ID IN ('B0002', 'M00010')");
    QStringList walked;
    for (q->Last(); !q->Bof(); q->Prior())
        walked.prepend(current(*q));
    EXPECT_EQ(walked, answer(sql));
    EXPECT_DOUBLE_EQ(footer(*q), shownTotal(*q));
}

} // namespace
