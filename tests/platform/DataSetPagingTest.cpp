// A data set over more rows than its first page: rows are read as navigation,
// Locate, access by row and editing reach them, while the count, the totals
// of unread rows and every operation see the whole result.
#include "DataSetFixture.h"

#include "platform/DataSetTableModel.h"

#include <QSet>
#include <sqlite3.h>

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
    static QString id(const DataSet &q) { return q.FieldByName("ARCHIVE_RECORD_ID").AsString(); }
};

TEST_F(PagingTest, OpenReadsAPageAndCountsTheRest)
{
    auto q = archives();
    q->Open();
    EXPECT_LT(q->RowsRead(), Rows);
    EXPECT_FALSE(q->AllRowsRead());
    EXPECT_EQ(q->RecordCount(), Rows);
    EXPECT_FALSE(q->IsEmpty());

    // A walk sees every row once, in order, and ends on the last.
    int seen = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        ++seen;
        ASSERT_EQ(id(*q), idOf(seen));
    }
    EXPECT_EQ(seen, Rows);
    EXPECT_TRUE(q->AllRowsRead());
    EXPECT_EQ(q->RecNo(), Rows);
    EXPECT_EQ(q->RecordCount(), Rows);
}

TEST_F(PagingTest, JumpsLocateAndBookmarksReachUnreadRows)
{
    auto q = archives();
    q->Open();
    q->setRecNo(700);
    EXPECT_EQ(id(*q), idOf(700));
    EXPECT_FALSE(q->AllRowsRead());
    const Bookmark mark = q->GetBookmark();

    ASSERT_TRUE(q->Locate("ARCHIVE_NAME", QStringLiteral("名称950")));
    EXPECT_EQ(q->RecNo(), 950);
    EXPECT_FALSE(q->Locate("ARCHIVE_NAME", QStringLiteral("名称1001")));
    EXPECT_EQ(q->RecNo(), 950); // no move when nothing is found
    EXPECT_TRUE(q->AllRowsRead());

    q->GotoBookmark(mark);
    EXPECT_EQ(id(*q), idOf(700));

    auto last = archives();
    last->Open();
    last->Last();
    EXPECT_EQ(id(*last), idOf(Rows));
    EXPECT_EQ(last->RecNo(), Rows);
    EXPECT_TRUE(last->Eof());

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

TEST_F(PagingTest, UnreadTotalsCoverExactlyTheRowsNotRead)
{
    auto q = query("SELECT * FROM ARCHIVE WHERE ARCHIVE_TYPE_ID = :T ORDER BY ARCHIVE_RECORD_ID;");
    q->ParamByName("T").setAsString("001");
    q->Open();
    ASSERT_FALSE(q->AllRowsRead());
    const Field *amount = &q->FieldByName("NUMBER_FIELD1");
    DataSet::UnreadTotals rest;
    ASSERT_TRUE(q->UnreadTotalsOf(amount, rest));
    double readTotal = 0;
    qint64 readCount = 0;
    for (int row = 0; row < q->RowsRead(); ++row) {
        const QString text = q->textAt(row, amount);
        if (!text.isEmpty()) {
            ++readCount;
            readTotal += text.toDouble();
        }
    }
    EXPECT_EQ(readCount + rest.count, 900);
    EXPECT_DOUBLE_EQ(readTotal + rest.total, db.scalar("SELECT SUM(NUMBER_FIELD1) FROM ARCHIVE").toDouble());
    EXPECT_EQ(rest.decimals, 1);
    EXPECT_EQ(q->RecordCount(), Rows); // the count binds the same parameter

    q->ReadAll();
    ASSERT_TRUE(q->UnreadTotalsOf(amount, rest));
    EXPECT_EQ(rest.count, 0);
}

TEST_F(PagingTest, TheGridModelCountsEveryRowAndReadsWhatItShows)
{
    auto q = archives();
    q->setRequestLive(true);
    q->Open();
    DataSetTableModel model(q.get());
    EXPECT_EQ(model.rowCount(), Rows);
    EXPECT_LT(q->RowsRead(), Rows);
    EXPECT_EQ(model.data(model.index(Rows - 1, 0)).toString(), idOf(Rows));

    q->First();
    q->Delete(); // not cached: written at once
    EXPECT_EQ(model.rowCount(), Rows - 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), idOf(2));
}

// Statements the connection runs, as SQLite receives them.
class StatementTrace
{
public:
    explicit StatementTrace(Database &db) : m_db(db.handle())
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementTrace::record, this);
    }
    ~StatementTrace() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    // How many statements containing `part` ran since the last call.
    int take(const QString &part)
    {
        const int n = int(m_texts.filter(part).size());
        m_texts.clear();
        return n;
    }

private:
    static int record(unsigned, void *self, void *, void *text)
    {
        static_cast<StatementTrace *>(self)->m_texts << QString::fromUtf8(static_cast<const char *>(text));
        return 0;
    }
    sqlite3 *m_db;
    QStringList m_texts;
};

// A result SQLite must sort whole gives its first page from a top-N sort (the
// statement with a LIMIT) and runs the whole statement only for the rows after
// it; every row comes once, in order, however the two sorts order equal rows.
TEST_F(PagingTest, ASortedResultGivesItsFirstPageFromATopNSortAndEveryRowOnce)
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
        {"ORDER BY random()", ""}, // the two sorts disagree on every row
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        StatementTrace trace(db);
        auto q = query(QStringLiteral("SELECT ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, NUMBER_FIELD1 IS NULL AS NO_AMOUNT"
                                      " FROM ARCHIVE ")
                       + QLatin1String(c.order));
        q->Open();
        EXPECT_EQ(trace.take("LIMIT 100"), 1);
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
        EXPECT_EQ(trace.take("SELECT ARCHIVE_RECORD_ID"), 1); // the whole statement, once
    }
}

// Before the connection writes, a data set still on its first page takes the
// whole result, so the rows after the page are those of the database it read
// the page from: a row of the page moved to the end, a new row and a deleted
// unread row change nothing of what it shows until it is opened again.
TEST_F(PagingTest, AWriteAfterTheFirstPageLeavesTheRestAsTheFirstPageSawIt)
{
    auto q = query("SELECT * FROM ARCHIVE ORDER BY NUMBER_FIELD1 IS NULL, ARCHIVE_RECORD_ID");
    q->setRequestLive(true);
    q->Open();
    ASSERT_EQ(q->RowsRead(), 100);
    // Through the data set itself (written at once) and behind its back.
    q->First();
    q->Edit();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("Z0001");
    q->Post();
    db.exec("INSERT INTO ARCHIVE VALUES ('B0500A', '001', 'new', NULL, 1)");
    db.exec("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'B0705'");

    QStringList ids;
    for (q->First(); !q->Eof(); q->Next())
        ids << id(*q);
    QStringList expected;
    for (int i = 1; i <= Rows; ++i)
        if (i % 10 != 0)
            expected << idOf(i);
    for (int i = 10; i <= Rows; i += 10)
        expected << idOf(i);
    expected[0] = QStringLiteral("Z0001");
    EXPECT_EQ(ids, expected);

    q->Close();
    q->Open();
    EXPECT_EQ(q->RecordCount(), Rows);
    q->ReadAll();
    EXPECT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "B0500A", {}));
    EXPECT_FALSE(q->Locate("ARCHIVE_RECORD_ID", "B0705", {}));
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
        ASSERT_FALSE(q->AllRowsRead());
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
