// A list while something else writes the register under it: another
// connection (another program) or this connection's own transactions (another
// window). Whatever happens beside it, the list never stops the program, never
// shows a record that is not there, and its rows and footers are what SQLite
// answers for the records it listed.
#include "DataSetFixture.h"
#include "support/KeyCollisions.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <cmath>
#include <functional>
#include <limits>

namespace {

class ListBesideAnotherWriterTest : public DataSetFixture
{
protected:
    static constexpr int Rows = 250;

    void SetUp() override
    {
        DataSetFixture::SetUp();
        fill(Rows);
    }
    // Records B0001.. of types 001-003, amounts i * 1.25, every seventh none.
    void fill(int rows)
    {
        db.exec("DELETE FROM ARCHIVE");
        inTransaction(db, [&] {
            auto st = db.prepare("INSERT INTO ARCHIVE VALUES (:ID, :TYPE, 'N', NULL, :AMOUNT)");
            for (int i = 1; i <= rows; ++i) {
                st->reset();
                st->bind("ID", QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')));
                st->bind("TYPE", QStringLiteral("00%1").arg(i % 3 + 1));
                st->bind("AMOUNT", i % 7 == 0 ? QVariant() : QVariant(i * 1.25));
                st->step();
            }
        });
    }

    std::unique_ptr<SqlQuery> opened(const QString &sql)
    {
        auto q = query(sql);
        q->setTotalledFields({"NUMBER_FIELD1"});
        q->setRequestLive(true);
        q->Open();
        return q;
    }
    // Another program: a connection of its own on the register's file.
    void otherProgram(const QString &sql)
    {
        Database other;
        other.open(dbFolder());
        other.exec(sql);
        other.close();
    }
    // Another program in a process of its own: python3's sqlite3 runs the
    // statements on the register's file and commits.
    void otherProcess(const QString &sql)
    {
        QProcess python;
        python.start("python3", {"-c",
                                 "import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1], timeout=10)\n"
                                 "c.executescript(sys.argv[2])\n"
                                 "c.commit()\n"
                                 "c.close()\n",
                                 db.filePath(), sql});
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }
    // The record ids a walk of the list yields.
    static QStringList walk(DataSet &q)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName("ARCHIVE_RECORD_ID").AsString();
        return out;
    }
    QStringList answer(const QString &sql)
    {
        QStringList out;
        auto st = db.prepare(sql);
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
    static double footer(DataSet &q)
    {
        DataSet::Totals totals;
        EXPECT_TRUE(q.TotalsOf(&q.FieldByName("NUMBER_FIELD1"), totals));
        return totals.total;
    }
};

// Every listed row goes away beneath the list (deleted, or changed so that
// none meets the WHERE) while the current record is one read or not: each
// move, in either order, leaves an empty list, and a walk yields nothing.
TEST_F(ListBesideAnotherWriterTest, EveryRowGoneLeavesAnEmptyListWhateverMoveComesFirst)
{
    using Move = std::function<void(DataSet &)>;
    const Move first = [](DataSet &q) { q.First(); };
    const Move last = [](DataSet &q) { q.Last(); };
    const Move prior = [](DataSet &q) { q.Prior(); };
    const Move ahead = [](DataSet &q) { q.MoveBy(7); };
    const Move back = [](DataSet &q) { q.MoveBy(-7); };
    const struct
    {
        const char *name;
        std::vector<Move> moves;
    } orders[] = {{"First Last Prior MoveBy", {first, last, prior, ahead, back}},
                  {"MoveBy Prior Last First", {back, ahead, prior, last, first}},
                  {"Prior First", {prior, first}},
                  {"MoveBy ahead", {ahead}},
                  {"Last", {last}}};
    // Another window (this connection) deletes them (with a WHERE: without
    // one SQLite empties the table without telling the update hook) or
    // moves them out of the WHERE; another program deletes them.
    const struct
    {
        const char *sql;
        bool otherProgram;
    } writes[] = {{"DELETE FROM ARCHIVE WHERE ARCHIVE_NAME IS NOT NULL", false},
                  {"UPDATE ARCHIVE SET ARCHIVE_TYPE_ID = '009'", false},
                  {"DELETE FROM ARCHIVE", true}};
    const QString sql = "SELECT * FROM ARCHIVE WHERE ARCHIVE_TYPE_ID <> '009' ORDER BY ARCHIVE_RECORD_ID";
    for (const auto &write : writes) {
        for (const int listed : {1, Rows}) {
            for (const int current : {1, 50, 150, Rows}) { // read at open, read later, unread, the last
                if (current > listed)
                    continue;
                for (const auto &order : orders) {
                    SCOPED_TRACE(QStringLiteral("%1%2 / %3 rows / current %4 / %5")
                                     .arg(write.otherProgram ? "another program: " : "", write.sql)
                                     .arg(listed).arg(current).arg(order.name).toStdString());
                    fill(listed);
                    auto q = opened(sql);
                    ASSERT_EQ(q->RecordCount(), listed);
                    q->MoveBy(current - 1);
                    if (current == 50)
                        q->setRecNo(120); // a page read, then back
                    q->setRecNo(current);
                    if (write.otherProgram)
                        otherProgram(write.sql);
                    else
                        db.exec(write.sql);
                    // The clerk's next move comes in a pass of the event loop
                    // of its own, where the list looks at other programs' commits.
                    QCoreApplication::processEvents();
                    ASSERT_TRUE(answer(sql).isEmpty());
                    for (const Move &move : order.moves) {
                        move(*q);
                        EXPECT_TRUE(q->IsEmpty());
                        EXPECT_TRUE(q->Eof());
                        EXPECT_TRUE(q->Bof());
                        EXPECT_EQ(q->RecNo(), 0);
                    }
                    EXPECT_EQ(walk(*q), QStringList());
                    EXPECT_EQ(footer(*q), 0);
                }
            }
        }
    }
}

// Another program deletes the current record and two rows before it, and
// another list on the connection looks at its commit. 修改 then finds the
// record gone and is refused: the record that moved into the current row's
// place is current, not one further down by the rows that went before it.
TEST_F(ListBesideAnotherWriterTest, AnEditOfAGoneRecordLeavesTheRecordThatMovedIntoItsPlaceCurrent)
{
    auto q = opened("SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID");
    auto other = opened("SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID DESC");
    q->setRecNo(11);
    ASSERT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "B0011");
    otherProcess("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID IN ('B0003', 'B0004', 'B0011')");
    QCoreApplication::processEvents();
    other->Next();
    EXPECT_THROW(q->Edit(), DataSetError);
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "B0012");
    EXPECT_EQ(q->RecNo(), 9);
    EXPECT_EQ(q->RecordCount(), Rows - 3);
}

// Another window deletes records inside its transaction while the list
// meets them (a grid painting, a walk), then rolls the transaction (or only
// its inner level) back: the records are there again, and the list shows
// them in their places and counts them in its footer; committed, they stay
// out. Read, unread, and the current record alike.
TEST_F(ListBesideAnotherWriterTest, RowsMetWhileAnotherWindowsTransactionHadThemDeletedComeBackWithItsRollback)
{
    const QString sql = "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID";
    enum End { RolledBack, InnerRolledBack, Committed };
    for (const End end : {RolledBack, InnerRolledBack, Committed}) {
        SCOPED_TRACE(int(end));
        fill(Rows);
        auto q = opened(sql);
        q->setRecNo(40);
        db.begin();
        if (end == InnerRolledBack)
            db.begin();
        db.exec("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID IN ('B0001', 'B0040', 'B0041', 'B0042', 'B0200', 'B0250')");
        q->setRecNo(30); // leaves the current record, which went
        QStringList during = walk(*q);
        EXPECT_EQ(during, answer(sql));
        EXPECT_EQ(q->RecordCount(), Rows - 6);
        q->setRecNo(39);
        if (end == Committed)
            db.commit();
        else
            db.rollback();
        EXPECT_EQ(walk(*q), answer(sql));
        EXPECT_EQ(q->RecordCount(), answer(sql).size());
        EXPECT_DOUBLE_EQ(footer(*q), db.scalar("SELECT TOTAL(NUMBER_FIELD1) FROM ARCHIVE").toDouble());
        if (end == InnerRolledBack) {
            db.commit();
            EXPECT_EQ(walk(*q), answer(sql));
        }
        EXPECT_EQ(answer(sql).size(), end == Committed ? Rows - 6 : Rows);
    }
}

// A FLOAT cell holding an infinity (SQLite stores the text '1e400' so): the
// footer is SQLite's TOTAL before and after the row is read again, never
// NaN; the infinity leaves the footer with the value that held it.
TEST_F(ListBesideAnotherWriterTest, AnInfiniteAmountLeavesTheFooterWithTheValueThatHeldIt)
{
    const QString sql = "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID";
    auto total = [&] { return db.scalar("SELECT TOTAL(NUMBER_FIELD1) FROM ARCHIVE").toDouble(); };
    for (const char *read : {"B0001", "B0200"}) { // on the first page, and not read at open
        SCOPED_TRACE(read);
        fill(Rows);
        db.exec(QStringLiteral("UPDATE ARCHIVE SET NUMBER_FIELD1 = '1e400' WHERE ARCHIVE_RECORD_ID = '%1'").arg(read));
        auto q = opened(sql);
        EXPECT_EQ(footer(*q), std::numeric_limits<double>::infinity());
        ASSERT_TRUE(q->Locate("ARCHIVE_RECORD_ID", read));
        // Another window changes the record: its row is read again.
        db.exec(QStringLiteral("UPDATE ARCHIVE SET ARCHIVE_NAME = 'renamed' WHERE ARCHIVE_RECORD_ID = '%1'").arg(read));
        q->Next();
        q->Prior(); // read again
        EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), "renamed");
        EXPECT_EQ(footer(*q), total());
        db.exec(QStringLiteral("UPDATE ARCHIVE SET NUMBER_FIELD1 = 5 WHERE ARCHIVE_RECORD_ID = '%1'").arg(read));
        q->Next();
        q->Prior();
        EXPECT_TRUE(std::isfinite(footer(*q)));
        EXPECT_DOUBLE_EQ(footer(*q), total());
        // Both infinities: no number, as SQLite's TOTAL has none.
        db.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = '1e400' WHERE ARCHIVE_RECORD_ID = 'B0002'");
        db.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = '-1e400' WHERE ARCHIVE_RECORD_ID = 'B0003'");
        walk(*q);
        EXPECT_TRUE(std::isnan(footer(*q)));
        EXPECT_TRUE(db.scalar("SELECT TOTAL(NUMBER_FIELD1) FROM ARCHIVE").isNull());
    }
}

// Another program deletes the newest record and adds one: SQLite gives the
// new row the rowid that is free again. The list neither shows the new
// record in the deleted one's place nor counts it: the deleted record
// leaves, whether its row was read before or not, in a list of one table
// (pages read as rowid ranges) and of two (rows read by their keys).
// Also where the rowids pass 50,000 and the list's order comes from an index
// that holds no primary key (the keys read without one; INDEXED BY holds
// SQLite to the index, which a table this small would not need), where a
// large join is read in two walks (its records' primary keys kept with its
// pairs), and where the new record's id has the deleted one's 32-bit hash.
TEST_F(ListBesideAnotherWriterTest, ARowidTakenAgainByAnotherProgramNamesNoListedRecord)
{
    const auto colliding = testing_support::collidingKeys("B", 1).front();
    db.exec("CREATE INDEX ARCHIVE_AMOUNT ON ARCHIVE (NUMBER_FIELD1)");
    // Every list of two tables joined in FROM counts as large.
    SqlQuery::setLargeListRows(1);
    const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
    const char *statements[] = {
        "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID",
        "SELECT A.*, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A JOIN ARCHIVE_TYPE T ON T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID"
        " ORDER BY A.ARCHIVE_RECORD_ID",
        "SELECT * FROM ARCHIVE INDEXED BY ARCHIVE_AMOUNT ORDER BY NUMBER_FIELD1",
        "SELECT A.*, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A INDEXED BY ARCHIVE_AMOUNT JOIN ARCHIVE_TYPE T"
        " ON T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID ORDER BY A.NUMBER_FIELD1",
        "SELECT A.*, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A, ARCHIVE_TYPE T WHERE A.ARCHIVE_TYPE_ID = T.ARCHIVE_TYPE_ID"
        " ORDER BY A.NUMBER_FIELD1 DESC"};
    for (const bool sameHash : {false, true})
    for (const qint64 firstRowid : {1, 60001}) {
        for (const char *sql : statements) {
            for (const bool readBefore : {false, true}) {
                const QString newest = sameHash ? colliding.first : QStringLiteral("B0250");
                const QString added = sameHash ? colliding.second : QStringLiteral("A0000");
                SCOPED_TRACE(QStringLiteral("%1 / rowids from %2 / newest read before: %3 / %4 replaced by %5")
                                 .arg(sql)
                                 .arg(firstRowid)
                                 .arg(readBefore)
                                 .arg(newest, added)
                                 .toStdString());
                fill(Rows);
                db.exec("UPDATE ARCHIVE SET ARCHIVE_RECORD_ID = :ID WHERE ARCHIVE_RECORD_ID = 'B0250'", {{"ID", newest}});
                db.exec(QStringLiteral("UPDATE ARCHIVE SET rowid = rowid + %1").arg(firstRowid - 1));
                auto q = opened(sql);
                const QStringList listed = answer(sql);
                if (readBefore)
                    q->Last();
                otherProcess(QStringLiteral("DELETE FROM ARCHIVE WHERE rowid = (SELECT max(rowid) FROM ARCHIVE);"
                                            "INSERT INTO ARCHIVE VALUES ('%1', '001', 'new', NULL, 799);")
                                 .arg(added));
                ASSERT_EQ(db.scalar("SELECT rowid FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = :ID", {{"ID", added}}).toLongLong(),
                          firstRowid + Rows - 1);
                ASSERT_TRUE(answer(sql).contains(added));

                QStringList expected = listed;
                expected.removeAll(newest);
                EXPECT_EQ(walk(*q), expected);
                EXPECT_EQ(q->RecordCount(), Rows - 1);
                EXPECT_DOUBLE_EQ(footer(*q), db.scalar("SELECT TOTAL(NUMBER_FIELD1) FROM ARCHIVE WHERE ARCHIVE_RECORD_ID <> :ID",
                                                       {{"ID", added}})
                                                 .toDouble());
            }
        }
    }
}

// A record the list added itself (Append and Post, written at once, applied
// from the cache, or written by statements of its own and then accepted
// into the cache) is read again like a listed one: another window's change
// shows, and its delete elsewhere drops it from the list and the footer.
TEST_F(ListBesideAnotherWriterTest, ARecordTheListAddedIsReadAgainLikeTheListedOnes)
{
    const QString sql = "SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID";
    enum Way { WrittenAtOnce, Applied, OwnStatements };
    for (const Way way : {WrittenAtOnce, Applied, OwnStatements}) {
        SCOPED_TRACE(int(way));
        fill(Rows);
        auto updates = archiveStatements();
        auto q = query(sql);
        q->setTotalledFields({"NUMBER_FIELD1"});
        q->setRequestLive(true);
        q->setCachedUpdates(way != WrittenAtOnce);
        if (way == Applied)
            q->setUpdateObject(updates.get());
        q->Open();
        q->Append();
        q->FieldByName("ARCHIVE_RECORD_ID").setAsString("C0001");
        q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("新增"));
        q->FieldByName("NUMBER_FIELD1").setAsFloat(1000);
        if (way == OwnStatements)
            db.exec("INSERT INTO ARCHIVE (ARCHIVE_RECORD_ID, ARCHIVE_NAME, NUMBER_FIELD1) VALUES ('C0001', '新增', 1000)");
        q->Post();
        if (way == Applied)
            q->ApplyUpdates();
        if (way == OwnStatements)
            q->CommitUpdates();
        const double others = db.scalar("SELECT TOTAL(NUMBER_FIELD1) FROM ARCHIVE WHERE ARCHIVE_RECORD_ID <> 'C0001'").toDouble();
        EXPECT_DOUBLE_EQ(footer(*q), others + 1000);

        db.exec("UPDATE ARCHIVE SET NUMBER_FIELD1 = 7, ARCHIVE_NAME = 'changed' WHERE ARCHIVE_RECORD_ID = 'C0001'");
        q->First();
        ASSERT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "C0001"));
        EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), "changed");
        EXPECT_DOUBLE_EQ(footer(*q), others + 7);

        db.exec("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'C0001'");
        QStringList expected = answer(sql);
        EXPECT_EQ(walk(*q), expected);
        EXPECT_EQ(q->RecordCount(), Rows);
        EXPECT_DOUBLE_EQ(footer(*q), others);
    }
}

} // namespace
