// A fault of the program that drives the query of a data window or a job in
// commit groups stops it, naming the broken condition, in the build the tests
// run, instead of a message to the clerk or a statement run outside its
// transaction.
#include "VelQueryFixture.h"
#include "core/CommitGroups.h"
#include "core/ExceptionHandler.h"
#include "platform/Checks.h"
#include "platform/ScopeGuards.h"

#include <QPushButton>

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
    EXPECT_DEATH(q->OwnDelete("ARCHIVE_RECORD_ID = 'A1'"), "Check failed: usedDatabase\\(\\).transactionDepth\\(\\) > 0");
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

// In the program the clerk runs, a failed check abandons the operation and
// not the program: the clerk is told what failed and where, the list the
// check concerns is closed, and every other list goes on with its unsaved
// edit. Where the tests run, the same fault stops the program.
TEST_F(Preconditions, AFailedCheckInTheProgramClosesItsListAndTheRestGoesOn)
{
    TVelQuery *broken = masterQuery();
    broken->OpenQuery();
    TVelQuery *other = masterQuery();
    other->setObjectName("Other");
    other->OpenQuery();
    ASSERT_TRUE(other->Locate("ARCHIVE_RECORD_ID", "A2"));
    other->EditRecord();
    other->FieldByName("ARCHIVE_NAME").setAsString(testing_support::u8("未保存的修改"));
    const Field *foreign = &other->FieldByName("ARCHIVE_NAME");
    EXPECT_DEATH(broken->valueAt(0, foreign), "Check failed: !field \\|\\| field->m_dataSet == this .*in DataSet Query");

    ASSERT_EQ(checkFailure(), CheckFailure::Stop);
    setCheckFailure(CheckFailure::Abandon);
    const auto fatalAgain = onScopeExit([] { setCheckFailure(CheckFailure::Stop); });
    QPushButton button(window.get());
    connectHandled(&button, &QPushButton::clicked, window.get(), [&] { broken->valueAt(0, foreign); });
    button.click();

    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages().front().kind, UserPrompts::Kind::Error);
    const QString text = prompts.lastText();
    for (const char *part : {"程序内部错误", "!field || field->m_dataSet == this", "DataSet.cpp 第 ", "出错的列表已关闭"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_FALSE(broken->Active());
    // The other list and its unsaved edit are untouched, and save.
    EXPECT_EQ(other->State(), DataSetState::Edit);
    other->SaveRecord();
    EXPECT_TRUE(other->Succeeded);
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A2'"),
              QStringList{testing_support::u8("未保存的修改")});
    // The closed list opens again.
    broken->OpenQuery();
    EXPECT_EQ(broken->RecordCount(), 3);
}
