// A fault of the program that drives a data set stops it, naming the broken
// condition, in the build the tests run: it never goes on with a broken list
// nor reaches the clerk as a message.
#include <functional>
#include <utility>
#include <vector>

#include "DataSetFixture.h"

namespace {

class DataSetPreconditions : public DataSetFixture
{
protected:
    void SetUp() override
    {
        // The program's threads are running: the child process starts afresh.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        DataSetFixture::SetUp();
    }
};

} // namespace

TEST_F(DataSetPreconditions, NoMoveOrChangeFromOnCalcFields)
{
    // OnCalcFields computes one row's values in passing: the state it runs in
    // is put back afterwards, over whatever such an operation left.
    const std::vector<std::pair<const char *, std::function<void(DataSet &)>>> operations = {
        {"Next", [](DataSet &ds) { ds.Next(); }},
        {"Delete", [](DataSet &ds) { ds.Delete(); }},
        {"Close", [](DataSet &ds) { ds.Close(); }},
        {"CancelUpdates", [](DataSet &ds) { ds.CancelUpdates(); }},
    };
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        auto q = archives();
        q->setCachedUpdates(true);
        q->addField("ARCHIVE_RECORD_ID", FieldType::String);
        q->addCalculatedField("LABEL", FieldType::String, 20);
        q->OnCalcFields = operation;
        EXPECT_DEATH(q->Open(), "Check failed: .*m_state != DataSetState::CalcFields");
    }
}

TEST_F(DataSetPreconditions, AFieldReadOrTotalledIsTheDataSetsOwn)
{
    auto q = archives();
    auto other = archives();
    q->Open();
    other->Open();
    const Field *foreign = &other->FieldByName("NUMBER_FIELD1");
    // Its own fields read as always.
    EXPECT_EQ(q->textAt(1, &q->FieldByName("NUMBER_FIELD1")), "20");
    DataSet::Totals totals;
    EXPECT_DEATH(q->valueAt(0, foreign), "Check failed: !field \\|\\| field->m_dataSet == this");
    EXPECT_DEATH(q->displayTextAt(0, foreign), "field->m_dataSet == this");
    EXPECT_DEATH(q->TotalsOf(foreign, totals), "field->m_dataSet == this");
}

TEST_F(DataSetPreconditions, CachedUpdatesAreNotCommittedWhileTheyAreApplied)
{
    auto q = archives();
    auto statements = archiveStatements();
    q->setCachedUpdates(true);
    q->setUpdateObject(statements.get());
    q->Open();
    q->Edit();
    q->FieldByName("ARCHIVE_NAME").setAsString("改");
    q->Post();
    db.exec("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A1'"); // the update finds no row
    q->OnUpdateError = [](DataSet &ds, const std::exception &, UpdateKind, UpdateAction &) { ds.CommitUpdates(); };
    EXPECT_DEATH(q->ApplyUpdates(), "Check failed: !m_applying");
}
