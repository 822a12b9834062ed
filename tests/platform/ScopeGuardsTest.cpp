// The guards that clean up on leaving a scope: when each cleanup runs, which
// error leaves the scope when a cleanup fails too, that a transaction level
// is rolled back only while it is still open, and that a data set's controls
// come on again after a failure.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <stdexcept>

#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "platform/ScopeGuards.h"
#include "support/TestSupport.h"

namespace {

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// What leaves a scope holding the guard `make` gives, when the body does or
// does not fail: "" for nothing, else the error's text.
template <typename Make>
QString leaving(bool bodyFails, Make make)
{
    try {
        const auto guard = make();
        if (bodyFails)
            throw Failure("body");
    } catch (const Failure &e) {
        return QString::fromLatin1(e.what());
    }
    return QString();
}

TEST(ScopeGuards, EachCleanupRunsOnItsWayOutAndTheFirstErrorLeaves)
{
    QStringList ran;
    const auto exit = [&] { return onScopeExit([&] { ran << "exit"; }); };
    const auto failure = [&] { return onFailure([&] { ran << "failure"; }); };
    const auto failingCleanup = [&] { return onScopeExit([&] { ran << "cleanup"; throw Failure("cleanup"); }); };

    const struct
    {
        const char *name;
        bool bodyFails;
        std::function<QString()> run;
        QString leaves;
        QStringList ran;
    } cases[] = {
        {"every way out: normal", false, [&] { return leaving(false, exit); }, "", {"exit"}},
        {"every way out: failing", true, [&] { return leaving(true, exit); }, "body", {"exit"}},
        {"only by an exception: normal", false, [&] { return leaving(false, failure); }, "", {}},
        {"only by an exception: failing", true, [&] { return leaving(true, failure); }, "body", {"failure"}},
        {"a failing cleanup on a normal way out is told", false, [&] { return leaving(false, failingCleanup); },
         "cleanup", {"cleanup"}},
        {"the body's error wins over the cleanup's", true, [&] { return leaving(true, failingCleanup); }, "body",
         {"cleanup"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        EXPECT_EQ(c.run(), c.leaves);
        EXPECT_EQ(ran, c.ran);
    }
}

class RollbackGuard : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
    }
    void add(const QString &name)
    {
        db.exec("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME) VALUES (:N)", {{"N", name}});
    }
    QStringList names()
    {
        QStringList out;
        auto st = db.prepare("SELECT LEND_NAME FROM VEL_LEND_NAME_TABLE");
        while (st->step())
            out << st->value(0).toString();
        out.sort();
        return out;
    }
    Database db;
};

// A job's record in its own level inside the job's transaction: a failure
// takes back the record's level alone; after the record's commit, a failure
// later in the same scope leaves the job's level (and the record) alone.
TEST_F(RollbackGuard, TakesBackOnlyTheLevelStillOpen)
{
    db.begin();
    add("甲");
    EXPECT_THROW(
        {
            db.begin();
            const RollbackOnFailure rollback(db);
            add("乙");
            throw Failure("record");
        },
        Failure);
    EXPECT_EQ(db.transactionDepth(), 1);
    EXPECT_THROW(
        {
            db.begin();
            const RollbackOnFailure rollback(db);
            add("丙");
            db.commit();
            throw Failure("after the record");
        },
        Failure);
    EXPECT_EQ(db.transactionDepth(), 1);
    {
        db.begin();
        const RollbackOnFailure rollback(db);
        add("丁");
        db.commit();
    }
    db.commit();
    QStringList kept{"甲", "丙", "丁"};
    kept.sort();
    EXPECT_EQ(names(), kept);
}

TEST(ScopeGuards, ADataSetsControlsAreOnAgainAfterAFailure)
{
    SqlQuery ds;
    EXPECT_THROW(
        {
            const ControlsOffWhile off(ds);
            EXPECT_TRUE(ds.ControlsDisabled());
            throw Failure("walk");
        },
        Failure);
    EXPECT_FALSE(ds.ControlsDisabled());
}

} // namespace
