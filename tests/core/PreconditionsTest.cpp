// A fault of the program that drives the query of a data window or a job in
// commit groups stops it, naming the broken condition, in the build the tests
// run, instead of a message to the clerk or a statement run outside its
// transaction.
#include "VelQueryFixture.h"
#include "core/CommitGroups.h"

namespace {

class Preconditions : public VelQueryFixture
{
protected:
    void SetUp() override
    {
        // The program's threads are running: the child process starts afresh.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        VelQueryFixture::SetUp();
    }
};

} // namespace

TEST_F(Preconditions, TheQuerysOwnDeleteNamesItsRowAndRunsInATransaction)
{
    TVelQuery *q = masterQuery();
    q->OpenQuery();
    EXPECT_DEATH(q->OwnDelete(""), "Check failed: .*keyCondition");
    EXPECT_DEATH(q->OwnDelete("ARCHIVE_RECORD_ID = 'A1'"), "Check failed: connection\\(\\).transactionDepth\\(\\) > 0");
    // Inside one, with a key: the one row goes.
    inTransaction(db, [&] { q->OwnDelete("ARCHIVE_RECORD_ID = 'A1'"); });
    EXPECT_EQ(masterIds(), QStringList({"A2", "A3"}));
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(Preconditions, ACheckStatementIsBuiltForARuleTheWindowHas)
{
    TVelQuery *q = masterQuery();
    q->OpenQuery();
    bool changed = false;
    EXPECT_DEATH(q->BuildCheckSql(0, changed), "Check failed: m_checks");
    q->SetCheckData(makeSharedArray<TCheckData>(1));
    EXPECT_DEATH(q->BuildCheckSql(1, changed), "Check failed: m_checks");
}

TEST_F(Preconditions, AJobInCommitGroupsStartsWithNoTransactionOpen)
{
    int records = 0;
    CommitGroups::Job job;
    job.more = [&] { return records < 3; };
    job.record = [&](QStringList &) {
        ++records;
        return CommitGroups::Step::Done;
    };
    db.begin();
    EXPECT_DEATH(CommitGroups::run(db, job), "Check failed: db.isOpen\\(\\) && db.transactionDepth\\(\\) == 0");
    db.rollback();
    CommitGroups::Job withoutRecord;
    withoutRecord.more = job.more;
    EXPECT_DEATH(CommitGroups::run(db, withoutRecord), "Check failed: job.more && job.record");
    EXPECT_EQ(CommitGroups::run(db, job).committed, 3);
}
