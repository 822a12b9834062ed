// A DELETE without WHERE empties its table without SQLite's update hook
// telling each row: the connection still notes that rows changed, so an open
// list drops its records when it meets them again, whatever runs the delete,
// and takes no row inserted afterwards under a former rowid for its record.
#include "DataSetFixture.h"

#include <functional>

namespace {

class EmptiedTable : public DataSetFixture
{
};

} // namespace

TEST_F(EmptiedTable, AnOpenListLearnsOfIt)
{
    const auto refill = [this] { db.exec("INSERT INTO ARCHIVE VALUES ('N1','001','新一',NULL,1),('N2','001','新二',NULL,2)"); };
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"emptied", [this] { db.exec("DELETE FROM ARCHIVE"); }},
        {"emptied and filled again",
         [&] {
             db.exec("DELETE FROM ARCHIVE");
             refill();
         }},
        {"emptied and filled in one transaction", [&] {
             inTransaction(db, [&] {
                 db.exec("DELETE FROM ARCHIVE");
                 refill();
             });
         }},
    };
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        db.exec("DELETE FROM ARCHIVE");
        db.exec("INSERT INTO ARCHIVE VALUES ('A1','001','合同一','2024-01-05',10.5),('A2','002','图纸二',NULL,20),"
                "('A3','001','报告三',NULL,NULL)");
        auto q = archives();
        q->setTotalledFields({"NUMBER_FIELD1"});
        q->Open();
        ASSERT_EQ(column(*q, "ARCHIVE_RECORD_ID"), QStringList({"A1", "A2", "A3"}));
        change();
        // A move from the end meets every listed record on its way.
        q->Last();
        EXPECT_TRUE(q->IsEmpty());
        EXPECT_EQ(q->RecordCount(), 0);
        DataSet::Totals totals;
        ASSERT_TRUE(q->TotalsOf(&q->FieldByName("NUMBER_FIELD1"), totals));
        EXPECT_EQ(totals.count, 0);
        EXPECT_EQ(totals.total, 0);
    }
}
