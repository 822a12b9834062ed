// A data set over more rows than its first page: its list (the keys of its
// rows) is fixed when it opens; values are read by key as navigation, Locate,
// access by row and editing reach them, while the count, the totals and every
// operation see the whole list. Writes beside it change values in place, drop
// deleted rows when they are met, and add nothing until it opens again.
#include "DataSetFixture.h"

#include "platform/DataSetTableModel.h"
#include "platform/JoinLookup.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <algorithm>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

class PagingTest : public DataSetFixture
{
protected:
    static constexpr int Rows = 1000;

    void SetUp() override
    {
        DataSetFixture::SetUp();
        db.exec("DELETE FROM ARCHIVE");
        // B0001..B1000, amounts 1.5, 2.5, ...; every tenth without an amount.
        inTransaction(db, [&] {
            auto st = db.prepare("INSERT INTO ARCHIVE VALUES (:ID, '001', :NAME, NULL, :AMOUNT)");
            for (int i = 1; i <= Rows; ++i) {
                st->reset();
                st->bind("ID", idOf(i));
                st->bind("NAME", QStringLiteral("名称%1").arg(i));
                st->bind("AMOUNT", i % 10 == 0 ? QVariant() : QVariant(i + 0.5));
                st->step();
            }
        });
    }
    static QString idOf(int i) { return QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')); }
    // Every statement the connection runs goes into `list` while the guard lives.
    auto traceInto(std::vector<QString> &list)
    {
        sqlite3_trace_v2(
            db.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *out, void *stmt, void *) {
                static_cast<std::vector<QString> *>(out)->push_back(
                    QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt))));
                return 0;
            },
            &list);
        return qScopeGuard([this] { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    }
    static QString id(const DataSet &q) { return q.FieldByName("ARCHIVE_RECORD_ID").AsString(); }
};

TEST_F(PagingTest, OpenReadsAPageAndCountsTheRest)
{
    auto q = archives();
    q->Open();
    EXPECT_LT(q->RowsRead(), Rows);
    EXPECT_EQ(q->RecordCount(), Rows);
    EXPECT_FALSE(q->IsEmpty());

    // A walk sees every row once, in order, and ends on the last.
    int seen = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        ++seen;
        ASSERT_EQ(id(*q), idOf(seen));
    }
    EXPECT_EQ(seen, Rows);
    EXPECT_EQ(q->RowsRead(), Rows);
    EXPECT_EQ(q->RecNo(), Rows);
    EXPECT_EQ(q->RecordCount(), Rows);
}

TEST_F(PagingTest, JumpsLocateAndBookmarksReachUnreadRows)
{
    auto q = archives();
    q->Open();
    q->setRecNo(700);
    EXPECT_EQ(id(*q), idOf(700));
    EXPECT_LE(q->RowsRead(), 200); // the first page and the page of row 700
    const Bookmark mark = q->GetBookmark();

    ASSERT_TRUE(q->Locate("ARCHIVE_NAME", QStringLiteral("名称950")));
    EXPECT_EQ(q->RecNo(), 950);
    EXPECT_FALSE(q->Locate("ARCHIVE_NAME", QStringLiteral("名称1001")));
    EXPECT_EQ(q->RecNo(), 950); // no move when nothing is found
    EXPECT_EQ(q->RowsRead(), Rows);

    q->GotoBookmark(mark);
    EXPECT_EQ(id(*q), idOf(700));

    auto last = archives();
    last->Open();
    last->Last();
    EXPECT_EQ(id(*last), idOf(Rows));
    EXPECT_EQ(last->RecNo(), Rows);
    EXPECT_TRUE(last->Eof());
    EXPECT_LE(last->RowsRead(), 200); // the last row is reached without the rows between

    // Access by row reads up to the row asked for.
    auto byRow = archives();
    byRow->Open();
    EXPECT_EQ(byRow->textAt(Rows - 1, &byRow->FieldByName("ARCHIVE_RECORD_ID")), idOf(Rows));
    EXPECT_EQ(byRow->textAt(Rows, &byRow->FieldByName("ARCHIVE_RECORD_ID")), QString());
}

TEST_F(PagingTest, DeleteAppendAndApplyWithRowsUnread)
{
    auto q = archives();
    auto updates = archiveStatements();
    q->setCachedUpdates(true);
    q->setUpdateObject(updates.get());
    q->Open();
    const int read = q->RowsRead();

    // Deleting the last row read: the next row (not yet read) takes its place.
    q->setRecNo(read);
    q->Delete();
    EXPECT_EQ(q->RecNo(), read);
    EXPECT_EQ(id(*q), idOf(read + 1));
    EXPECT_EQ(q->RecordCount(), Rows - 1);

    // Append adds after the last row of the result, not after the rows read.
    q->Append();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("C0001");
    q->FieldByName("ARCHIVE_NAME").setAsString(QStringLiteral("新增"));
    q->Post();
    EXPECT_EQ(q->RecNo(), Rows);
    EXPECT_EQ(q->RecordCount(), Rows);
    q->Prior();
    EXPECT_EQ(id(*q), idOf(Rows));

    q->ApplyUpdates();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ARCHIVE").toInt(), Rows);
    EXPECT_TRUE(rows("SELECT ARCHIVE_RECORD_ID FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = '" + idOf(read) + "'").isEmpty());
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'C0001'"), QStringList{"新增"});
}

TEST_F(PagingTest, TotalsCoverTheListedRowsAndFollowTheDataSetsOwnChanges)
{
    auto q = query("SELECT * FROM ARCHIVE WHERE ARCHIVE_TYPE_ID = :T ORDER BY ARCHIVE_RECORD_ID;");
    auto updates = archiveStatements();
    q->ParamByName("T").setAsString("001");
    q->setCachedUpdates(true);
    q->setUpdateObject(updates.get());
    q->setTotalledFields({"NUMBER_FIELD1"});
    q->Open();
    ASSERT_LT(q->RowsRead(), Rows);
    const Field *amount = &q->FieldByName("NUMBER_FIELD1");
    auto expectTotals = [&](qint64 count, double total) {
        DataSet::Totals totals;
        ASSERT_TRUE(q->TotalsOf(amount, totals));
        EXPECT_EQ(totals.count, count);
        EXPECT_DOUBLE_EQ(totals.total, total);
        EXPECT_EQ(totals.decimals, 1);
    };
    const double all = db.scalar("SELECT SUM(NUMBER_FIELD1) FROM ARCHIVE").toDouble();
    expectTotals(900, all);
    EXPECT_EQ(q->RecordCount(), Rows); // the count binds the same parameter
    EXPECT_LT(q->RowsRead(), Rows);    // totalled without reading the rows

    // Its own edit, delete and insert change the totals by their difference;
    // CancelUpdates takes them back.
    q->setRecNo(500); // B0500: no amount
    q->Next();        // B0501: 501.5
    q->Edit();
    q->FieldByName("NUMBER_FIELD1").setAsFloat(1000);
    q->Post();
    expectTotals(900, all + 498.5);
    q->Last();  // B1000: no amount
    q->Prior(); // B0999: 999.5
    q->Delete();
    expectTotals(899, all + 498.5 - 999.5);
    q->Append();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("C0001");
    q->FieldByName("ARCHIVE_NAME").setAsString(QStringLiteral("新增"));
    q->FieldByName("NUMBER_FIELD1").setAsFloat(0.5);
    q->Post();
    expectTotals(900, all + 498.5 - 999.5 + 0.5);
    q->CancelUpdates();
    expectTotals(900, all);

    // A field first asked for after the open is totalled then.
    DataSet::Totals names;
    ASSERT_TRUE(q->TotalsOf(&q->FieldByName("ARCHIVE_NAME"), names));
    EXPECT_EQ(names.count, Rows);
}

// The model reads only what the list holds: a row not read yet shows empty,
// marked "？", and is read after the paint, without a move.
TEST_F(PagingTest, TheGridModelCountsEveryRowAndReadsWhatItShowsAfterThePaint)
{
    auto q = archives();
    q->setRequestLive(true);
    q->Open();
    DataSetTableModel model(q.get());
    EXPECT_EQ(model.rowCount(), Rows);
    const int read = q->RowsRead();
    EXPECT_LT(read, Rows);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(model.data(model.index(Rows - 1, 0)).toString(), QString());
    EXPECT_EQ(model.headerData(Rows - 1, Qt::Vertical).toString(), QStringLiteral("？"));
    EXPECT_EQ(q->RowsRead(), read) << "data() read the database";
    QCoreApplication::processEvents();
    EXPECT_GT(q->RowsRead(), read);
    EXPECT_FALSE(changed.isEmpty()) << "the view was not told of the rows read";
    EXPECT_EQ(model.data(model.index(Rows - 1, 0)).toString(), idOf(Rows));
    EXPECT_EQ(model.headerData(Rows - 1, Qt::Vertical).toString(), QString());
    EXPECT_EQ(q->RecNo(), 1);

    q->First();
    q->Delete(); // not cached: written at once
    EXPECT_EQ(model.rowCount(), Rows - 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), idOf(2));
}

// Whatever the order (an index's, a sort of the whole result, ties, an order
// SQLite cannot repeat), every row comes once, in order.
TEST_F(PagingTest, EveryRowComesOnceInTheOrderOfTheStatement)
{
    struct Case
    {
        const char *order;
        const char *key; // the column the rows must come in the order of; "" for none
    };
    const Case cases[] = {
        {"ORDER BY ARCHIVE_RECORD_ID", "ARCHIVE_RECORD_ID"},
        {"ORDER BY ARCHIVE_TYPE_ID", "ARCHIVE_TYPE_ID"}, // every row sorts equal
        {"ORDER BY NUMBER_FIELD1 IS NULL, ARCHIVE_TYPE_ID", "NO_AMOUNT"},
        {"ORDER BY random()", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        auto q = query(QStringLiteral("SELECT ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, NUMBER_FIELD1 IS NULL AS NO_AMOUNT"
                                      " FROM ARCHIVE ")
                       + QLatin1String(c.order));
        q->Open();
        EXPECT_EQ(q->RecordCount(), Rows);
        QSet<QString> seen;
        QString lastKey;
        for (q->First(); !q->Eof(); q->Next()) {
            const QString at = id(*q);
            ASSERT_FALSE(seen.contains(at)) << "given twice: " << at.toStdString();
            seen.insert(at);
            if (*c.key) {
                const QString key = q->FieldByName(c.key).AsString();
                ASSERT_GE(key, lastKey) << "out of order at " << at.toStdString();
                lastKey = key;
            }
        }
        EXPECT_EQ(seen.size(), Rows);
        EXPECT_EQ(q->RecNo(), Rows);
    }
}

// An order by a result column's name that is also a table column's sorts by
// the result column, as SQLite's own answer does, with a condition or without.
TEST_F(PagingTest, AnOrderByAResultNameSortsByTheResultColumn)
{
    db.exec("CREATE TABLE W (n INTEGER, u INTEGER)");
    inTransaction(db, [&] {
        auto st = db.prepare("INSERT INTO W VALUES (:N, :U)");
        for (int i = 1; i <= 250; ++i) {
            st->reset();
            st->bind("N", (i * 37) % 251);
            st->bind("U", 1000 - i);
            st->step();
        }
    });
    for (const char *text : {"SELECT a.u AS v, a.n AS u FROM W a ORDER BY u",
                             "SELECT a.u AS v, a.n AS u FROM W a WHERE a.n % 2 = 0 ORDER BY u DESC",
                             "SELECT a.u AS v, a.n AS \"u\" FROM W a WHERE a.n > 3 ORDER BY \"u\", v"}) {
        SCOPED_TRACE(text);
        QStringList expected;
        auto st = db.prepare(text);
        while (st->step())
            expected << st->value(0).toString();
        st.reset();
        auto q = query(text);
        q->Open();
        ASSERT_LT(q->RowsRead(), q->RecordCount()); // read by key
        QStringList listed;
        for (q->First(); !q->Eof(); q->Next())
            listed << q->FieldByName("v").AsString();
        EXPECT_EQ(listed, expected);
    }
}

// The list is fixed when the data set opens: a row of the first page
// renumbered to the end stays in its place, a new row is not listed, a row
// changed behind it shows its new values, and a deleted unread row is dropped
// when met, until the data set opens again.
TEST_F(PagingTest, TheListStaysAsItOpenedWhileTheDatabaseChanges)
{
    auto q = query("SELECT * FROM ARCHIVE ORDER BY NUMBER_FIELD1 IS NULL, ARCHIVE_RECORD_ID");
    q->setRequestLive(true);
    q->Open();
    ASSERT_LT(q->RowsRead(), Rows);
    // Through the data set itself (written at once) and behind its back.
    q->First();
    q->Edit();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("Z0001");
    q->Post();
    db.exec("INSERT INTO ARCHIVE VALUES ('B0500A', '001', 'new', NULL, 1)");
    db.exec("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'B0705'");
    db.exec("UPDATE ARCHIVE SET ARCHIVE_NAME = 'renamed' WHERE ARCHIVE_RECORD_ID = 'B0002'");

    QStringList ids;
    for (q->First(); !q->Eof(); q->Next())
        ids << id(*q);
    QStringList expected;
    for (int i = 1; i <= Rows; ++i)
        if (i % 10 != 0 && i != 705)
            expected << idOf(i);
    for (int i = 10; i <= Rows; i += 10)
        expected << idOf(i);
    expected[0] = QStringLiteral("Z0001");
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(q->RecordCount(), Rows - 1);
    q->setRecNo(2);
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), "renamed");

    q->Close();
    q->Open();
    EXPECT_EQ(q->RecordCount(), Rows);
    EXPECT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "B0500A", {}));
    EXPECT_FALSE(q->Locate("ARCHIVE_RECORD_ID", "B0705", {}));
}

// A cached delete of the last row of the first page, taken back, returns to
// its place, not after the rows read.
TEST_F(PagingTest, CancelUpdatesPutsADeletedRowBackInItsPlace)
{
    auto q = archives();
    auto updates = archiveStatements();
    q->setCachedUpdates(true);
    q->setUpdateObject(updates.get());
    q->Open();
    const int read = q->RowsRead();
    ASSERT_LT(read, Rows);
    q->setRecNo(read);
    q->Delete();
    q->CancelUpdates();
    EXPECT_EQ(column(*q, "ARCHIVE_RECORD_ID").mid(read - 2, 3), (QStringList{idOf(read - 1), idOf(read), idOf(read + 1)}));
    EXPECT_EQ(q->RecordCount(), Rows);
}

// A join is listed by the keys of both its tables: an edited row keeps its
// place, a deleted one is dropped with its totals; a statement whose rows
// have no keys is read whole.
TEST_F(PagingTest, JoinsAreListedByTheirTablesKeysAndGroupingsAreReadWhole)
{
    auto q = query("SELECT A.ARCHIVE_RECORD_ID, A.NUMBER_FIELD1, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A, ARCHIVE_TYPE T"
                   " WHERE A.ARCHIVE_TYPE_ID = T.ARCHIVE_TYPE_ID ORDER BY A.ARCHIVE_RECORD_ID DESC");
    q->setTotalledFields({"NUMBER_FIELD1"});
    // Read as a large list: the keys' larger page cache is given back.
    const QVariant cacheSize = db.scalar("PRAGMA cache_size");
    SqlQuery::setLargeListRows(Rows / 2);
    const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
    q->Open();
    ASSERT_EQ(q->RecordCount(), Rows);
    EXPECT_EQ(db.scalar("PRAGMA cache_size"), cacheSize);
    db.exec("UPDATE ARCHIVE SET ARCHIVE_RECORD_ID = 'A0000' WHERE ARCHIVE_RECORD_ID = 'B0999'"); // read: 2nd
    db.exec("UPDATE ARCHIVE SET ARCHIVE_RECORD_ID = 'Z0000' WHERE ARCHIVE_RECORD_ID = 'B0003'"); // unread: 998th
    db.exec("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID IN ('B0998', 'B0500', 'B0501')");     // read, unread
    QStringList ids;
    for (q->First(); !q->Eof(); q->Next())
        ids << id(*q);
    EXPECT_EQ(ids.size(), Rows - 3);
    EXPECT_EQ(ids.count("A0000"), 1);
    EXPECT_EQ(ids.count("Z0000"), 1);
    EXPECT_EQ(ids.mid(0, 3), (QStringList{idOf(1000), "A0000", idOf(997)}));
    EXPECT_EQ(q->RecordCount(), Rows - 3);
    DataSet::Totals totals;
    ASSERT_TRUE(q->TotalsOf(&q->FieldByName("NUMBER_FIELD1"), totals));
    EXPECT_DOUBLE_EQ(totals.total, db.scalar("SELECT SUM(NUMBER_FIELD1) FROM ARCHIVE").toDouble());

    for (const char *sql : {"SELECT ARCHIVE_TYPE_ID, COUNT(*) FROM ARCHIVE GROUP BY ARCHIVE_TYPE_ID",
                            "SELECT DISTINCT ARCHIVE_TYPE_ID FROM ARCHIVE", "SELECT COUNT(*) FROM ARCHIVE"}) {
        SCOPED_TRACE(sql);
        auto whole = query(sql);
        whole->Open();
        EXPECT_EQ(whole->RowsRead(), whole->RecordCount());
        EXPECT_EQ(whole->RecordCount(), rows(sql).size());
    }
}

// The list's own speed rules, seen in the statements it runs: the footers'
// totals come with the keys (no walk of their own), and a large join reads
// its keys with a larger page cache. Without either, the same rows and
// totals are listed.
TEST_F(PagingTest, FootersWithTheKeysAndTheLargeListCacheShowInTheStatementsRun)
{
    std::vector<QString> traced;
    const auto untrace = traceInto(traced);
    SqlQuery::setLargeListRows(1);
    const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
    auto ran = [&](const char *pattern) {
        const QRegularExpression re(QString::fromLatin1(pattern));
        return std::any_of(traced.begin(), traced.end(), [&](const QString &sql) { return re.match(sql).hasMatch(); });
    };
    const QString from = QString::fromUtf8(" FROM ARCHIVE A, ARCHIVE_TYPE T WHERE A.ARCHIVE_TYPE_ID = T.ARCHIVE_TYPE_ID"
                                           " AND A.ARCHIVE_NAME LIKE '名称1%' ORDER BY A.ARCHIVE_RECORD_ID DESC");
    const QString sql = "SELECT A.ARCHIVE_RECORD_ID, A.NUMBER_FIELD1, T.ARCHIVE_TYPE_NAME" + from;
    const QStringList expected = rows("SELECT A.ARCHIVE_RECORD_ID" + from);
    const double sum = db.scalar("SELECT TOTAL(NUMBER_FIELD1) FROM ARCHIVE WHERE ARCHIVE_NAME LIKE '名称1%'").toDouble();
    const struct
    {
        unsigned off;
        bool totalsApart;
        bool cacheRaised;
    } cases[] = {
        {0, false, true},
        {SqlQuery::FootersWithKeys, true, true},
        {SqlQuery::LargeListCache, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.off);
        auto q = query(sql);
        q->setRulesOff(c.off);
        q->setTotalledFields({"NUMBER_FIELD1"});
        traced.clear();
        q->Open();
        DataSet::Totals totals;
        ASSERT_TRUE(q->TotalsOf(&q->FieldByName("NUMBER_FIELD1"), totals));
        EXPECT_EQ(ran("vel_totals\\("), c.totalsApart);
        EXPECT_EQ(ran("^PRAGMA cache_size = -"), c.cacheRaised);
        EXPECT_DOUBLE_EQ(totals.total, sum);
        EXPECT_EQ(column(*q, "ARCHIVE_RECORD_ID"), expected);
    }
}

// A large join whose walked rowids lie far apart for the rows it lists is
// read by its one key statement: the table by rowid that the two walks use
// is refused before its memory is taken.
TEST_F(PagingTest, AFarApartJoinIsReadWithoutTheMemoryItsRowidsWouldTake)
{
    EXPECT_FALSE(JoinLookup::Table().reserve(qint64(1) << 24, 10, 1, 2));
    EXPECT_FALSE(JoinLookup::Table().reserve(qint64(1) << 24, 10, 0, -1)); // not counted
    EXPECT_TRUE(JoinLookup::Table().reserve(1000, qint64(1) << 40, 1, -1)); // small: whatever the rows

    db.exec("CREATE TABLE P (k INTEGER, x TEXT)");
    db.exec("CREATE TABLE Q (k INTEGER, y TEXT)");
    db.exec("INSERT INTO P (rowid, k, x) VALUES (1, 1, 'b'), (16777216, 2, 'a'), (7, 3, 'c')");
    db.exec("INSERT INTO Q (k, y) VALUES (1, 'one'), (2, 'two')");
    SqlQuery::setLargeListRows(1);
    const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    auto q = query("SELECT P.x, Q.y FROM P, Q WHERE P.k = Q.k ORDER BY P.x");
    q->Open();
    QStringList listed;
    for (q->First(); !q->Eof(); q->Next())
        listed << q->FieldByName("x").AsString() + q->FieldByName("y").AsString();
    EXPECT_EQ(listed, QStringList({"atwo", "bone"}));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "KiB more at the peak";
}

// A large list of two tables joined on one column is read as the join without
// its order, then the walked table in the order: it lists the rows, in the
// order, that the statement itself gives. Rows without a joined row, or
// without a value to join on, are not listed; the order may name the joined
// table's columns; a walked row with two joined rows is read as any join.
// The primary keys that name the records (of either table) come with the
// pairs, and the walk in the order reads rowids alone.
TEST_F(PagingTest, ALargeJoinListsWhatTheStatementGivesInItsOrder)
{
    db.exec("UPDATE ARCHIVE SET ARCHIVE_TYPE_ID = CASE WHEN rowid % 13 = 0 THEN '009' WHEN rowid % 3 = 0 THEN '002'"
            " ELSE '001' END");
    // Types with rowids past 32 bits: kept in the wider form.
    db.exec("UPDATE ARCHIVE_TYPE SET rowid = rowid + 5000000000");
    db.exec("CREATE TABLE LENDING (LEND_ID VARCHAR(10), ARCHIVE_RECORD_ID VARCHAR(16), LEND_DATE DATE)");
    inTransaction(db, [&] {
        auto st = db.prepare("INSERT INTO LENDING VALUES (:LEND, :ID, :DATE)");
        for (int i = 1; i <= 1200; ++i) {
            st->reset();
            // Lendings of three archives each, some lent twice; every 50th
            // archive unknown, every 60th without an archive.
            st->bind("LEND", QStringLiteral("L%1").arg(i / 3, 3, 10, QLatin1Char('0')));
            st->bind("ID", i % 60 == 0 ? QVariant() : QVariant(i % 50 == 0 ? QStringLiteral("X%1").arg(i) : idOf(i * 7 % Rows + 1)));
            st->bind("DATE", QStringLiteral("2025-%1-01").arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
            st->step();
        }
    });
    std::vector<QString> traced;
    const auto untrace = traceInto(traced);
    SqlQuery::setLargeListRows(1);
    const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
    // The walked table alone in the order: its rowids, one column.
    static const QRegularExpression walked(QStringLiteral("^SELECT \\w+\\._rowid_\\nFROM "));
    static const QRegularExpression namedPairs(QStringLiteral("^SELECT \\w+\\._rowid_, \\w+\\._rowid_, .*\"ARCHIVE_RECORD_ID\"\\nFROM "));
    const struct
    {
        const char *sql;
        const char *fields;
        bool joinRead;
        bool namesWithPairs;
    } cases[] = {
        {"SELECT A.ARCHIVE_NAME, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A, ARCHIVE_TYPE T"
         " WHERE A.ARCHIVE_TYPE_ID = T.ARCHIVE_TYPE_ID ORDER BY A.ARCHIVE_NAME DESC",
         "ARCHIVE_NAME,ARCHIVE_TYPE_NAME", true, false},
        {"SELECT A.ARCHIVE_RECORD_ID, A.ARCHIVE_NAME, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A, ARCHIVE_TYPE T"
         " WHERE A.ARCHIVE_TYPE_ID = T.ARCHIVE_TYPE_ID ORDER BY A.ARCHIVE_RECORD_ID DESC",
         "ARCHIVE_RECORD_ID,ARCHIVE_NAME,ARCHIVE_TYPE_NAME", true, true},
        {"SELECT L.LEND_ID, A.ARCHIVE_RECORD_ID, A.ARCHIVE_NAME FROM LENDING L, ARCHIVE A"
         " WHERE L.ARCHIVE_RECORD_ID = A.ARCHIVE_RECORD_ID ORDER BY L.LEND_ID, L.LEND_DATE DESC, A.ARCHIVE_NAME",
         "LEND_ID,ARCHIVE_RECORD_ID,ARCHIVE_NAME", true, true},
        {"SELECT A.ARCHIVE_NAME, L.LEND_ID, L.LEND_DATE FROM ARCHIVE A, LENDING L"
         " WHERE A.ARCHIVE_RECORD_ID = L.ARCHIVE_RECORD_ID ORDER BY LEND_DATE, L.LEND_ID COLLATE BINARY, A.ARCHIVE_NAME",
         "ARCHIVE_NAME,LEND_ID,LEND_DATE", true, false},
        // Archives lent twice: read as any join.
        {"SELECT A.ARCHIVE_NAME, L.LEND_ID FROM ARCHIVE A, LENDING L"
         " WHERE A.ARCHIVE_RECORD_ID = L.ARCHIVE_RECORD_ID ORDER BY A.ARCHIVE_NAME, L.LEND_ID",
         "ARCHIVE_NAME,LEND_ID", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        auto q = query(c.sql);
        traced.clear();
        q->Open();
        EXPECT_EQ(std::any_of(traced.begin(), traced.end(), [](const QString &sql) { return walked.match(sql).hasMatch(); }),
                  c.joinRead);
        EXPECT_EQ(std::any_of(traced.begin(), traced.end(), [](const QString &sql) { return namedPairs.match(sql).hasMatch(); }),
                  c.namesWithPairs);
        EXPECT_EQ(q->identityRead(), c.namesWithPairs ? SqlQuery::IdentityRead::WithKeys : SqlQuery::IdentityRead::None);
        const QStringList expected = rows(c.sql);
        ASSERT_EQ(q->RecordCount(), expected.size());
        QStringList listed;
        const QStringList fields = QString::fromLatin1(c.fields).split(',');
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList cells;
            for (const QString &f : fields)
                cells << q->FieldByName(f).AsString();
            listed << cells.join('|');
        }
        EXPECT_EQ(listed, expected);
    }
    // Outside a list's reading the function has nothing to find rows in.
    EXPECT_THROW(db.scalar("SELECT vel_joined(1, -1)"), EngineError);
}

// A large join on two text columns, each with an index, is read from a walk
// of each table in its column's order (merged by the bytes): it pairs what
// SQLite's join pairs (bytes compared unsigned, a text never equal to a blob
// of its bytes, a null to nothing), listed in the statement's order with
// the records' primary keys. A joined value met twice, or a column that
// compares otherwise (NOCASE), is read as before, with the same rows.
TEST_F(PagingTest, AJoinOfTwoIndexedTextColumnsIsMergedAsSQLiteJoinsIt)
{
    db.exec("CREATE TABLE L (ID VARCHAR(8) PRIMARY KEY, X VARCHAR(8), N INTEGER)");
    db.exec("CREATE TABLE J (Y VARCHAR(8), NAME VARCHAR(8))");
    db.exec("CREATE TABLE JN (Y VARCHAR(8) COLLATE NOCASE, NAME VARCHAR(8))");
    db.exec("CREATE INDEX L_X ON L (X)");
    db.exec("CREATE INDEX J_Y ON J (Y)");
    db.exec("CREATE INDEX JN_Y ON JN (Y)");
    const QStringList values = {"", "a", "A", "a ", "ab", "b", "z", QStringLiteral("é"), QStringLiteral("中"), "\x7f"};
    inTransaction(db, [&] {
        for (int i = 0; i < values.size(); ++i)
            for (const char *table : {"J", "JN"})
                db.exec(QStringLiteral("INSERT INTO %1 VALUES (:Y, :NAME)").arg(QLatin1String(table)),
                        {{"Y", values[i]}, {"NAME", QStringLiteral("j%1").arg(i)}});
        db.exec("INSERT INTO J VALUES (NULL, 'jnull'), (x'62', 'jblob'), ('only', 'jonly')");
        // Each value listed twice or three times, in an order of their own.
        int n = 0;
        for (int round = 0; round < 3; ++round)
            for (int i = round; i < values.size(); i += 1 + round)
                db.exec("INSERT INTO L VALUES (:ID, :X, :N)",
                        {{"ID", QStringLiteral("L%1").arg(n)}, {"X", values[i]}, {"N", (n * 7) % 101}}), ++n;
        db.exec("INSERT INTO L VALUES ('LN', NULL, 500), ('LB', x'61', 501), ('LO', 'none', 502)");
    });
    std::vector<QString> traced;
    const auto untrace = traceInto(traced);
    SqlQuery::setLargeListRows(1);
    const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
    static const QRegularExpression merged(QStringLiteral("ORDER BY L\\.X COLLATE BINARY"));
    auto check = [&](const QString &joined, bool merging) {
        const QString sql = "SELECT L.ID, L.X, J.NAME FROM L, " + joined + " J WHERE L.X = J.Y ORDER BY L.N DESC";
        SCOPED_TRACE(sql.toStdString());
        auto q = query(sql);
        traced.clear();
        q->Open();
        EXPECT_EQ(std::any_of(traced.begin(), traced.end(), [](const QString &t) { return merged.match(t).hasMatch(); }),
                  merging);
        QStringList listed;
        for (q->First(); !q->Eof(); q->Next())
            listed << QStringList{q->FieldByName("ID").AsString(), q->FieldByName("X").AsString(),
                                  q->FieldByName("NAME").AsString()}
                          .join('|');
        EXPECT_EQ(listed, rows(sql));
        EXPECT_EQ(q->identityRead(), SqlQuery::IdentityRead::WithKeys);
    };
    check("J", true);
    check("JN", false);
    // A value joined twice: the pairs are refused, the list read by its statement.
    db.exec("INSERT INTO J VALUES ('b', 'jb2')");
    check("J", true);
}

// Read in an index's order, the cursor stays live while the data set writes:
// a record it moved ahead (a new number) or added ahead of the rows read
// would come from the cursor a second time, and is passed over by its key.
TEST_F(PagingTest, ARecordWrittenAheadOfTheRowsReadComesOnce)
{
    db.exec("CREATE INDEX ARCHIVE_ID_GBK ON ARCHIVE (ARCHIVE_RECORD_ID COLLATE GBK)");
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached updates" : "written at once");
        const QString moved = cached ? "Z0002" : "Z0001";
        const QString added = cached ? "Y0002" : "Y0001";
        auto q = archives();
        auto updates = archiveStatements();
        q->setRequestLive(true);
        q->setCachedUpdates(cached);
        if (cached)
            q->setUpdateObject(updates.get());
        q->Open();
        ASSERT_LT(q->RowsRead(), Rows);
        q->First();
        q->Edit();
        q->FieldByName("ARCHIVE_RECORD_ID").setAsString(moved);
        q->Post();
        q->Next();
        q->Insert();
        q->FieldByName("ARCHIVE_RECORD_ID").setAsString(added);
        q->FieldByName("ARCHIVE_NAME").setAsString(QStringLiteral("新增"));
        q->Post();
        if (cached)
            q->ApplyUpdates();

        QStringList ids;
        for (q->First(); !q->Eof(); q->Next())
            ids << id(*q);
        EXPECT_EQ(ids.size(), Rows + 1);
        EXPECT_EQ(ids.count(moved), 1);
        EXPECT_EQ(ids.count(added), 1);
        EXPECT_EQ(ids.mid(0, 3), (QStringList{moved, added, idOf(2)}));
        EXPECT_EQ(ids.last(), idOf(Rows));
        EXPECT_EQ(q->RecordCount(), Rows + 1);
        q->Close();
        // Back to the thousand records for the next case.
        db.exec("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID LIKE 'Y%'");
        db.exec("UPDATE ARCHIVE SET ARCHIVE_RECORD_ID = 'B0001' WHERE ARCHIVE_RECORD_ID LIKE 'Z%'");
    }
}

} // namespace
