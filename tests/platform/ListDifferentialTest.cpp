// Lists beside other writers, checked against SQLite at random: statements
// of the windows' shapes, another window (this connection) writing in
// transactions that commit or roll back, inner levels rolled back, another
// program (a connection of its own) committing, the newest rowid deleted and
// taken again, a record replaced under its rowid by one whose primary key
// has the same 32-bit hash, speed rules switched off at random. After each step the list
// is walked (forward, backward or by jumps) and every row and the footer are
// compared with the list's rule, SQLite answering the statement now:
//
//   the list shows the records it listed at open, in their order at open,
//   each as SQLite gives it now, leaving out every record whose row is gone
//   or no longer meets the statement; a record is its primary key under the
//   rowid it had (a rowid taken again names another record); new records
//   appear after the next open; the footer adds up the rows shown.
//
// The writes never bring a record back into the WHERE it left, nor use a
// record id again, so the rule needs no memory of what the list met. Half the
// registers have rowids above 50,000, where the keys of a list in the order
// of an index without the primary key are read without it; some joins are
// read as large ones (in two walks, their pairs merged where the join's
// column has an index). Seeded;
// VEL_LIST_DIFF_SCENARIOS sets the number of scenarios (default 24) and
// VEL_LIST_DIFF_SEED the seed.
#include "DataSetFixture.h"

#include "platform/KeyPlan.h"
#include "support/KeyCollisions.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <cmath>
#include <map>

namespace {

class ListDifferentialTest : public DataSetFixture
{
protected:
    QRandomGenerator rng;
    int nextId = 1;
    struct Counts
    {
        long scenarios = 0, steps = 0, rows = 0, footers = 0, writes = 0, rolledBack = 0, otherProgram = 0,
             rowidsTakenAgain = 0, collidingKeys = 0;
    } counts;
    // Pairs of ids of the same 32-bit hash: a record may be registered
    // under the first of a pair, and replaced under its rowid by the second.
    static const std::vector<std::pair<QString, QString>> &colliding()
    {
        static const auto pairs = testing_support::collidingKeys("C", 40);
        return pairs;
    }
    std::size_t nextColliding = 0;

    int pick(int n) { return int(rng.bounded(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    void fill(int rows, qint64 firstRowid)
    {
        db.exec("DELETE FROM ARCHIVE");
        db.exec("DELETE FROM ARCHIVE_TYPE");
        db.exec(QString::fromUtf8("INSERT INTO ARCHIVE_TYPE VALUES ('001','文书'),('002','科技'),('003','会计')"));
        nextColliding = 0;
        inTransaction(db, [&] {
            for (int i = 0; i < rows; ++i)
                insertRecord(db);
            db.exec(QStringLiteral("UPDATE ARCHIVE SET rowid = rowid + %1").arg(firstRowid - 1));
        });
    }
    // A new record: an id never used before, a type of 001-004 (004 has no
    // type row), a name and an amount at random.
    void insertRecord(Database &on)
    {
        auto st = on.prepare("INSERT INTO ARCHIVE VALUES (:ID, :TYPE, :NAME, NULL, :AMOUNT)");
        st->bind("ID", nextColliding < colliding().size() && chance(15) ? colliding()[nextColliding++].first
                                                                        : QStringLiteral("R%1").arg(nextId++, 5, 10, QLatin1Char('0')));
        st->bind("TYPE", QStringLiteral("00%1").arg(1 + pick(4)));
        st->bind("NAME", QStringLiteral("N%1").arg(pick(1000), 3, 10, QLatin1Char('0')));
        st->bind("AMOUNT", chance(10) ? QVariant() : QVariant(pick(100000) / 100.0));
        st->step();
    }
    QString randomId(Database &on)
    {
        return on.scalar("SELECT ARCHIVE_RECORD_ID FROM ARCHIVE WHERE ARCHIVE_TYPE_ID <> '009' ORDER BY random() LIMIT 1")
            .toString();
    }
    // One write of another window or program on `on`.
    void write(Database &on)
    {
        ++counts.writes;
        const QString id = randomId(on);
        switch (pick(7)) {
        case 0:
            on.exec(QStringLiteral("UPDATE ARCHIVE SET NUMBER_FIELD1 = %1 WHERE ARCHIVE_RECORD_ID = '%2'").arg(pick(5000)).arg(id));
            break;
        case 1:
            on.exec(QStringLiteral("UPDATE ARCHIVE SET ARCHIVE_NAME = 'M%1' WHERE ARCHIVE_RECORD_ID = '%2'").arg(pick(1000)).arg(id));
            break;
        case 2: // out of the WHERE for good
            on.exec(QStringLiteral("UPDATE ARCHIVE SET ARCHIVE_TYPE_ID = '009' WHERE ARCHIVE_RECORD_ID = '%1'").arg(id));
            break;
        case 3:
            on.exec(QStringLiteral("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = '%1'").arg(id));
            break;
        case 4:
            insertRecord(on);
            break;
        case 5: // the newest rowid deleted and taken again
            on.exec("DELETE FROM ARCHIVE WHERE rowid = (SELECT max(rowid) FROM ARCHIVE)");
            insertRecord(on);
            ++counts.rowidsTakenAgain;
            break;
        case 6: // a record replaced under its rowid by one of the same hash
            for (std::size_t i = 0; i < nextColliding; ++i) {
                const auto &[first, second] = colliding()[i];
                const QVariant rowid = on.scalar("SELECT rowid FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = :ID", {{"ID", first}});
                if (rowid.isNull() || on.scalar("SELECT count(*) FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = :ID", {{"ID", second}}).toInt())
                    continue;
                auto was = on.prepare("SELECT ARCHIVE_TYPE_ID, ARCHIVE_NAME, NUMBER_FIELD1 FROM ARCHIVE WHERE rowid = :R");
                was->bind("R", rowid);
                was->step();
                const QVariant type = was->value(0), name = was->value(1), amount = was->value(2);
                was.reset();
                on.exec("DELETE FROM ARCHIVE WHERE rowid = :R", {{"R", rowid}});
                on.exec("INSERT INTO ARCHIVE (rowid, ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_NAME, NUMBER_FIELD1) "
                        "VALUES (:R, :ID, :TYPE, 'X' || :NAME, :AMOUNT)",
                        {{"R", rowid}, {"ID", second}, {"TYPE", type}, {"NAME", name}, {"AMOUNT", amount}});
                ++counts.collidingKeys;
                break;
            }
            break;
        }
    }
    // The list moves as a grid or a job would, between writes.
    void someReads(SqlQuery &q)
    {
        for (int i = pick(4); i > 0 && !q.IsEmpty(); --i) {
            switch (pick(4)) {
            case 0:
                q.setRecNo(1 + pick(q.RecordCount()));
                break;
            case 1:
                q.MoveBy(pick(41) - 20);
                break;
            case 2:
                q.Last();
                break;
            case 3:
                (void)q.textAt(pick(q.RecordCount()), q.Fields(0));
                break;
            }
        }
    }

    // The statement's rows now, by record id (its first column), each as
    // its cells' texts.
    std::map<QString, QString> answerNow(const QString &sql, std::map<QString, double> &amounts)
    {
        std::map<QString, QString> out;
        auto st = db.prepare(sql);
        int amount = -1;
        for (int i = 0; i < st->columnCount(); ++i)
            if (st->columnName(i) == "NUMBER_FIELD1")
                amount = i;
        while (st->step()) {
            QStringList cells;
            for (int i = 0; i < st->columnCount(); ++i)
                cells << (st->isNull(i) ? QStringLiteral("<null>") : st->value(i).toString());
            out[cells.front()] = cells.join('|');
            if (amount >= 0 && !st->isNull(amount))
                amounts[cells.front()] = st->value(amount).toDouble();
        }
        return out;
    }
    static QString current(DataSet &q)
    {
        QStringList cells;
        for (Field *f : q.fieldList())
            cells << (f->IsNull() ? QStringLiteral("<null>") : f->Value().toString());
        return cells.join('|');
    }
    // What the list's rule gives: the records listed at open whose rowid
    // still holds them and that SQLite still answers, as it answers them.
    QStringList expected(const QString &sql, const QStringList &listed, const std::map<QString, qint64> &rowids,
                         double &total)
    {
        std::map<QString, double> amounts;
        const auto now = answerNow(sql, amounts);
        QStringList out;
        total = 0;
        for (const QString &id : listed) {
            const auto row = now.find(id);
            if (row == now.end())
                continue;
            const QVariant rowid = db.scalar(QStringLiteral("SELECT rowid FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = '%1'").arg(id));
            if (rowid.toLongLong() != rowids.at(id))
                continue;
            out << row->second;
            if (amounts.count(id))
                total += amounts[id];
        }
        return out;
    }
    // Walks the list one way at random and compares it with the rule.
    void compare(SqlQuery &q, const QString &sql, const QStringList &listed, const std::map<QString, qint64> &rowids)
    {
        double total = 0;
        const QStringList want = expected(sql, listed, rowids, total);
        QStringList shown;
        switch (pick(3)) {
        case 0:
            for (q.First(); !q.Eof(); q.Next())
                shown << current(q);
            break;
        case 1:
            for (q.Last(); !q.Bof(); q.Prior())
                shown.prepend(current(q));
            break;
        case 2: // jumps first, then the rows in order
            for (int k = 0; k < 10 && !q.IsEmpty(); ++k)
                q.setRecNo(1 + pick(q.RecordCount()));
            for (q.First(); !q.Eof(); q.Next())
                shown << current(q);
            break;
        }
        ASSERT_EQ(shown, want) << "statement: " << sql.toStdString();
        ASSERT_EQ(q.RecordCount(), want.size());
        counts.rows += shown.size();
        if (Field *amount = q.FindField("NUMBER_FIELD1")) {
            DataSet::Totals totals;
            ASSERT_TRUE(q.TotalsOf(amount, totals));
            ASSERT_NEAR(totals.total, total, 1e-6 * std::max(1.0, std::fabs(total))) << sql.toStdString();
            ++counts.footers;
        }
    }

    void scenario(Database &other)
    {
        static const char *shapes[] = {
            "SELECT * FROM ARCHIVE WHERE ARCHIVE_TYPE_ID <> '009' ORDER BY ARCHIVE_RECORD_ID",
            "SELECT * FROM ARCHIVE WHERE ARCHIVE_TYPE_ID <> '009' ORDER BY ARCHIVE_NAME DESC, ARCHIVE_RECORD_ID",
            "SELECT A.*, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A, ARCHIVE_TYPE T WHERE A.ARCHIVE_TYPE_ID = T.ARCHIVE_TYPE_ID"
            " ORDER BY A.NUMBER_FIELD1, A.ARCHIVE_RECORD_ID",
            "SELECT A.ARCHIVE_RECORD_ID, A.ARCHIVE_NAME, A.NUMBER_FIELD1, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A"
            " LEFT JOIN ARCHIVE_TYPE T ON T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID WHERE A.ARCHIVE_TYPE_ID <> '009'"
            " ORDER BY A.ARCHIVE_RECORD_ID DESC",
            "SELECT * FROM ARCHIVE WHERE ARCHIVE_TYPE_ID <> '009'",
            "SELECT * FROM ARCHIVE INDEXED BY ARCHIVE_AMOUNT ORDER BY NUMBER_FIELD1, ARCHIVE_RECORD_ID",
            "SELECT A.*, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A INDEXED BY ARCHIVE_AMOUNT LEFT JOIN ARCHIVE_TYPE T"
            " ON T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID WHERE A.ARCHIVE_TYPE_ID <> '009'"
            " ORDER BY A.NUMBER_FIELD1 DESC, A.ARCHIVE_RECORD_ID",
        };
        const QString sql = QString::fromLatin1(shapes[pick(int(std::size(shapes)))]);
        fill(50 + pick(300), chance(50) ? 50001 + pick(20000) : 1);
        // The join's column indexed in half the registers: a large join's
        // pairs are then merged from a walk of each table.
        db.exec(chance(50) ? "CREATE INDEX IF NOT EXISTS ARCHIVE_TYPE_OF ON ARCHIVE (ARCHIVE_TYPE_ID)"
                           : "DROP INDEX IF EXISTS ARCHIVE_TYPE_OF");
        auto q = query(sql);
        q->setTotalledFields({"NUMBER_FIELD1"});
        unsigned off = 0;
        for (unsigned rule : {unsigned(KeyPlan::SortAfterFinding), unsigned(KeyPlan::RangeRead), unsigned(KeyPlan::Unordered),
                              unsigned(KeyPlan::JoinTwoWalks), unsigned(KeyPlan::RowidOrder),
                              unsigned(SqlQuery::FootersWithKeys), unsigned(SqlQuery::LargeListCache)})
            if (chance(25))
                off |= rule;
        q->setRulesOff(off);
        // A join counted as large at random: read in two walks, its records'
        // primary keys kept with its pairs.
        SqlQuery::setLargeListRows(chance(40) ? 1 : 100000);
        const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
        q->Open();
        std::map<QString, double> amounts;
        QStringList listed;
        std::map<QString, qint64> rowids;
        {
            auto st = db.prepare(sql);
            while (st->step())
                listed << st->value(0).toString();
            auto ids = db.prepare("SELECT ARCHIVE_RECORD_ID, rowid FROM ARCHIVE");
            while (ids->step())
                rowids[ids->value(0).toString()] = ids->value(1).toLongLong();
        }
        ASSERT_EQ(q->RecordCount(), listed.size());
        for (int step = 0, steps = 3 + pick(5); step < steps; ++step) {
            ++counts.steps;
            someReads(*q);
            if (chance(30)) {
                // Another program commits.
                ++counts.otherProgram;
                inTransaction(other, [&] {
                    for (int i = 1 + pick(4); i > 0; --i)
                        write(other);
                });
            } else {
                // Another window: a transaction, the list read while it is open.
                const bool inner = chance(30);
                db.begin();
                if (inner)
                    db.begin();
                for (int i = 1 + pick(5); i > 0; --i) {
                    write(db);
                    if (chance(50))
                        someReads(*q);
                }
                const bool rollback = chance(35);
                counts.rolledBack += rollback;
                if (rollback)
                    db.rollback();
                else
                    db.commit();
                if (inner) {
                    someReads(*q);
                    db.commit();
                }
            }
            if (chance(60))
                compare(*q, sql, listed, rowids);
            if (testing::Test::HasFatalFailure())
                return;
        }
        compare(*q, sql, listed, rowids);
    }
};

TEST_F(ListDifferentialTest, ListsBesideOtherWritersFollowTheirRule)
{
    const int scenarios = qEnvironmentVariableIsSet("VEL_LIST_DIFF_SCENARIOS")
                              ? qEnvironmentVariableIntValue("VEL_LIST_DIFF_SCENARIOS")
                              : 24;
    const quint32 seed = qEnvironmentVariableIsSet("VEL_LIST_DIFF_SEED") ? quint32(qEnvironmentVariableIntValue("VEL_LIST_DIFF_SEED"))
                                                                         : 7402u;
    db.exec("CREATE INDEX ARCHIVE_AMOUNT ON ARCHIVE (NUMBER_FIELD1)");
    Database other;
    other.open(dbFolder());
    for (int s = 0; s < scenarios; ++s) {
        rng.seed(seed + quint32(s));
        SCOPED_TRACE(QStringLiteral("seed %1").arg(seed + quint32(s)).toStdString());
        ++counts.scenarios;
        scenario(other);
        if (HasFatalFailure())
            break;
    }
    other.close();
    std::printf("list differential: %ld scenarios, %ld steps, %ld writes (%ld transactions rolled back, %ld commits of "
                "another program, %ld rowids taken again, %ld records replaced by a key of the same hash), %ld rows and %ld footers compared\n",
                counts.scenarios, counts.steps, counts.writes, counts.rolledBack, counts.otherProgram,
                counts.rowidsTakenAgain, counts.collidingKeys, counts.rows, counts.footers);
}

} // namespace
