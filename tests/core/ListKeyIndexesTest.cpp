// The indexes a list reads its keys from end with the table's primary key, so
// a list of the program's orders gets the primary key that names each record
// with its keys, from the same index, and reads no row for it; a register
// written with the earlier shapes of those indexes gets them made again when
// it opens, in one transaction, or not at all.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/SqlQuery.h"
#include "support/IndexBuildWatch.h"
#include "support/RefusedOpen.h"
#include "support/TestSupport.h"

namespace {

const QString Master = QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ");
const QString Detail = QStringLiteral("SELECT A.*,B.ARCHIVE_TYPE_ID,B.ARCHIVE_ID,B.ARCHIVE_NAME  FROM VEL_ARCHIVE_DETAIL_TABLE "
                                      "A,VEL_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");

// The lists of the windows: the archive window's orders, a type node and a
// find by number; the detail window's list of one record; the detail query
// over every detail (read in two walks), over one type and in a field's order.
// The type node's keys come from the index of the type with the record id,
// which carried the primary key before.
// The two walks of every detail read the primary key with the pairs, from
// the primary key's own index, whatever shape the order's index has.
const QString TypeNode = Master + "WHERE  SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '001' ORDER BY ARCHIVE_ID";
const QString EveryDetail = Detail + " ORDER BY DETAIL_ARCHIVE_ID";
const QString EveryDetailByField = Detail + " ORDER BY DETAIL_TEXT_FIELD1";
const QString Lists[] = {
    Master + "ORDER BY ARCHIVE_ID",
    Master + "ORDER BY ARCHIVE_NAME",
    Master + "ORDER BY TEXT_FIELD1",
    TypeNode,
    Master + "WHERE (ARCHIVE_ID LIKE 'W-1%') ORDER BY ARCHIVE_ID",
    "SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A0007'  ORDER BY DETAIL_ARCHIVE_ID",
    EveryDetail,
    Detail + "AND (SUBSTRING(B.ARCHIVE_TYPE_ID FROM 1 FOR 3) = '002') ORDER BY DETAIL_ARCHIVE_ID",
    EveryDetailByField,
};

// The indexes as a register of the previous version holds them.
const char *const EarlierShapes[] = {
    "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_ID ON VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_ID)",
    "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_ID__GBK ON VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_ID COLLATE GBK)",
    "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_NAME__GBK ON VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_NAME COLLATE GBK)",
    "VEL_ARCHIVE_DETAIL_TABLE__ARCHIVE_RECORD_ID_DETAIL_ARCHIVE_ID ON VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, "
    "DETAIL_ARCHIVE_ID)",
    "VEL_ARCHIVE_DETAIL_TABLE__DETAIL_ARCHIVE_ID_ARCHIVE_RECORD_ID__GBK ON VEL_ARCHIVE_DETAIL_TABLE (DETAIL_ARCHIVE_ID "
    "COLLATE GBK, ARCHIVE_RECORD_ID COLLATE GBK)",
    "VEL_ARCHIVE_LEND_TABLE__ARCHIVE_RECORD_ID ON VEL_ARCHIVE_LEND_TABLE (ARCHIVE_RECORD_ID)",
    "VEL_TARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID ON VEL_TARCHIVE_MASTER_TABLE (ARCHIVE_TYPE_ID)",
    "IX_SORT_TEXT_FIELD1 ON VEL_ARCHIVE_MASTER_TABLE (TEXT_FIELD1 COLLATE GBK)",
    "IX_SORT_DETAIL_TEXT_FIELD1 ON VEL_ARCHIVE_DETAIL_TABLE (DETAIL_TEXT_FIELD1 COLLATE GBK, ARCHIVE_RECORD_ID)",
};

class ListKeyIndexesTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        // The detail query over every detail reads its keys in two walks.
        SqlQuery::setLargeListRows(50);
        // The field sort indexes of TEXT_FIELD1 and DETAIL_TEXT_FIELD1, as
        // the windows that offer them build them.
        DatabaseSchema::setIndexSource([](Database &d) {
            return FieldDefinitions::sortIndexes(FieldRecordKind::Master, {"TEXT_FIELD1"})
                   + FieldDefinitions::sortIndexes(FieldRecordKind::Detail, {"DETAIL_TEXT_FIELD1"})
                   + FieldDefinitions::definedIndexes(d);
        });
        db.open(dbFolder());
        fill();
    }
    void TearDown() override
    {
        db.close();
        DatabaseSchema::setIndexSource({});
        SqlQuery::setLargeListRows(100000);
        TempFolderTest::TearDown();
    }

    // 120 records under three types, numbers and names repeated (ties in
    // every order), two or three details each, numbers repeated too, and a
    // lending for every fifth record.
    void fill()
    {
        inTransaction(db, [&] {
            for (int i = 1; i <= 120; ++i) {
                const QString id = QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0'));
                db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                        "TEXT_FIELD1) VALUES (:R, :T, :A, :N, :F)",
                        {{"R", id},
                         {"T", i % 3 == 0 ? QStringLiteral("002") : (i % 3 == 1 ? QStringLiteral("001") : QStringLiteral("001002"))},
                         {"A", QStringLiteral("W-%1").arg(i % 40)},
                         {"N", QStringLiteral("关于第%1号项目的报告").arg(i % 17)},
                         {"F", i % 9 == 0 ? QVariant() : QVariant(QStringLiteral("卷%1").arg(i % 7))}});
                for (int d = 0; d < 2 + i % 2; ++d)
                    db.exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, DETAIL_ARCHIVE_ID, "
                            "DETAIL_TEXT_FIELD1) VALUES (:R, :D, :A, :F)",
                            {{"R", id},
                             {"D", QStringLiteral("C%1-%2").arg(i).arg(d)},
                             {"A", QStringLiteral("%1").arg((i + d) % 11)},
                             {"F", QStringLiteral("件%1").arg((i * 7 + d) % 5)}});
                if (i % 5 == 0)
                    db.exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME) VALUES (:L, :R, '张三')",
                            {{"L", QStringLiteral("L%1").arg(i)}, {"R", id}});
            }
        });
    }

    // Every index the register should hold, as its statement makes it.
    QList<IndexSpec> wanted()
    {
        QList<IndexSpec> out = FieldDefinitions::sortIndexes(FieldRecordKind::Master, {"TEXT_FIELD1"})
                               + FieldDefinitions::sortIndexes(FieldRecordKind::Detail, {"DETAIL_TEXT_FIELD1"})
                               + FieldDefinitions::definedIndexes(db);
        for (const TableSpec &t : DatabaseSchema::tables())
            out << DatabaseSchema::indexesOf(t);
        return out;
    }

    // The indexes of the previous version and its version stamp.
    void takeBackToVersion6()
    {
        inTransaction(db, [&] {
            for (const char *shape : EarlierShapes) {
                const QString statement = QString::fromLatin1(shape);
                db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + statement.section(' ', 0, 0));
                db.exec(QStringLiteral("CREATE INDEX ") + statement);
            }
            db.exec("PRAGMA user_version = 6");
        });
    }

    // Each list opened, walked, and compared with SQLite's answer to the
    // same statement: the same rows, and the same values of the order's
    // column row by row (rows of one value may come in any order, as SQLite
    // may walk another index for the statement alone); how the list read
    // its records' primary keys.
    std::vector<SqlQuery::IdentityRead> checkLists()
    {
        std::vector<SqlQuery::IdentityRead> reads;
        for (const QString &sql : Lists) {
            SCOPED_TRACE(sql.toStdString());
            SqlQuery q;
            q.setDatabase(&db);
            q.SQL().setText(sql);
            q.Open();
            reads.push_back(q.identityRead());
            const QString order = sql.section(QStringLiteral("ORDER BY "), 1).trimmed();
            QStringList listed, listedOrder;
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList cells;
                for (Field *f : q.fieldList())
                    cells << (f->IsNull() ? QStringLiteral("<null>") : f->Value().toString());
                listed << cells.join('|');
                listedOrder << q.FieldByName(order).AsString();
            }
            QStringList answer = testing_support::statementRows(db, sql, QStringLiteral("<null>"));
            const QStringList answerOrder = testing_support::statementRows(
                db, QStringLiteral("SELECT ") + order + sql.mid(sql.indexOf(QStringLiteral(" FROM "))));
            EXPECT_GT(answer.size(), 1);
            EXPECT_TRUE(listedOrder == answerOrder) << listedOrder.join(' ').toStdString() << "\n"
                                                    << answerOrder.join(' ').toStdString();
            listed.sort();
            answer.sort();
            EXPECT_TRUE(listed == answer) << listed.size() << " rows listed, " << answer.size() << " in the answer";
        }
        return reads;
    }

    Database db;
};

TEST_F(ListKeyIndexesTest, TheWindowsListsReadTheirRecordsPrimaryKeysWithTheirKeys)
{
    EXPECT_TRUE(DatabaseSchema::changedIndexes(db, wanted()).isEmpty());
    EXPECT_TRUE(DatabaseSchema::missingIndexes(db, wanted()).isEmpty());
    const std::vector<SqlQuery::IdentityRead> reads = checkLists();
    for (std::size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(reads[i], SqlQuery::IdentityRead::WithKeys) << Lists[i].toStdString();
}

// A register of the previous version: its lists read the primary keys
// afterwards, for the rowids listed (the type node's index and the two walks
// of every detail give them with the keys already); its first open makes the earlier
// indexes again in their new shape, in the transaction of the upgrade, and
// its lists then read them with their keys. While another program reads
// the register, the open is refused and the file left as it was.
TEST_F(ListKeyIndexesTest, ARegisterOfTheEarlierVersionGetsItsIndexesMadeAgainWhenItOpens)
{
    takeBackToVersion6();
    const QList<IndexSpec> earlier = DatabaseSchema::changedIndexes(db, wanted());
    EXPECT_EQ(earlier.size(), qsizetype(std::size(EarlierShapes)));
    const std::vector<SqlQuery::IdentityRead> earlierReads = checkLists();
    for (std::size_t i = 0; i < earlierReads.size(); ++i)
        EXPECT_EQ(earlierReads[i], Lists[i] == TypeNode || Lists[i] == EveryDetail || Lists[i] == EveryDetailByField
                                       ? SqlQuery::IdentityRead::WithKeys
                                       : SqlQuery::IdentityRead::Afterwards)
            << Lists[i].toStdString();
    db.close();

    testing_support::expectOpenRefusedWhileAnotherProgramReads(db, dbFolder(), "upgrade");

    std::vector<bool> inTransaction;
    DatabaseSchema::setIndexBuildPresenter([&](const std::function<void()> &build, bool opening) {
        EXPECT_TRUE(opening);
        inTransaction.push_back(db.transactionDepth() > 0);
        build();
    });
    const auto restore = qScopeGuard([] { DatabaseSchema::setIndexBuildPresenter({}); });
    db.open(dbFolder());
    EXPECT_EQ(inTransaction, std::vector<bool>{false});
    EXPECT_EQ(DatabaseSchema::storedVersion(db), DatabaseSchema::CurrentVersion);
    EXPECT_TRUE(DatabaseSchema::changedIndexes(db, wanted()).isEmpty());
    EXPECT_TRUE(DatabaseSchema::missingIndexes(db, wanted()).isEmpty());
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), 120);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE").toInt(), 300);
    for (SqlQuery::IdentityRead read : checkLists())
        EXPECT_EQ(read, SqlQuery::IdentityRead::WithKeys);
}

// A field sort index of the earlier shape that the upgrade did not make
// again (its field was not offered then) is made again when a window offers
// the field and builds its index.
TEST_F(ListKeyIndexesTest, AnEarlierSortIndexOfAFieldOfferedAgainIsMadeAgainByItsWindow)
{
    db.exec("DROP INDEX IX_SORT_TEXT_FIELD1");
    db.exec("CREATE INDEX IX_SORT_TEXT_FIELD1 ON VEL_ARCHIVE_MASTER_TABLE (TEXT_FIELD1 COLLATE GBK)");
    FieldDefinitions::ensureSortIndexes(db, FieldRecordKind::Master, {"TEXT_FIELD1"});
    EXPECT_EQ(db.scalar("SELECT sql FROM sqlite_master WHERE name = 'IX_SORT_TEXT_FIELD1'").toString(),
              "CREATE INDEX IX_SORT_TEXT_FIELD1 ON VEL_ARCHIVE_MASTER_TABLE (TEXT_FIELD1 COLLATE GBK, ARCHIVE_RECORD_ID)");
    SqlQuery q;
    q.setDatabase(&db);
    q.SQL().setText(Master + "ORDER BY TEXT_FIELD1");
    q.Open();
    EXPECT_EQ(q.identityRead(), SqlQuery::IdentityRead::WithKeys);
}

} // namespace
