// A transaction that SQLite ends underneath its callers (a full disk, a
// refused commit) ends the whole unit of work: nothing after it runs outside
// the transaction, no nested step succeeds, and nothing of it stays. The
// data folder is claimed by the process that has its database open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "platform/DataEngine.h"
#include "platform/DataFolderLock.h"
#include "support/OtherProgram.h"
#include "support/SavepointCount.h"
#include "support/TestSupport.h"

namespace {

class TransactionLoss : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
    }
    int names() { return db.scalar("SELECT COUNT(*) FROM VEL_LEND_NAME_TABLE").toInt(); }
    void addName(const QString &name)
    {
        db.exec("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME, CREATE_NAME) VALUES (:N, :C)",
                {{"N", name}, {"C", QString(3000, QChar(u'档'))}});
    }
    // The file may not grow: the next row that needs a page fails with
    // SQLITE_FULL, and SQLite rolls the whole transaction back.
    void diskFull()
    {
        const int pages = db.scalar("PRAGMA page_count").toInt();
        db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    }
    void diskFreed() { db.exec("PRAGMA max_page_count = 1073741823"); }

    Database db;
};

TEST_F(TransactionLoss, NestedWorkAfterTheLossFailsAndTheOuterCommitKeepsNothing)
{
    const int before = names();
    db.begin();
    addName("甲");
    db.begin(); // a record's own save inside the job
    addName("乙");
    diskFull();
    int added = 0;
    try {
        for (; added < 100; ++added)
            addName(QStringLiteral("满%1").arg(added));
        FAIL() << "the file never filled";
    } catch (const TransactionLostError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("没有保存"));
    }
    ASSERT_TRUE(sqlite3_get_autocommit(db.handle())); // SQLite ended it
    EXPECT_TRUE(db.transactionLost());

    // One more row, a further nesting, the inner commit: all refused, and
    // none of them runs on its own outside the transaction.
    EXPECT_THROW(addName("丙"), TransactionLostError);
    EXPECT_THROW(db.begin(), TransactionLostError);
    EXPECT_THROW(db.commit(), TransactionLostError);
    EXPECT_THROW(db.scalar("SELECT 1"), TransactionLostError);
    db.rollback(); // the inner caller gives up its level
    EXPECT_EQ(db.transactionDepth(), 1);
    EXPECT_TRUE(db.transactionLost());
    EXPECT_THROW(addName("丁"), TransactionLostError);
    EXPECT_THROW(db.commit(), TransactionLostError); // the outer commit fails
    db.rollback();
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_FALSE(db.transactionLost());
    diskFreed();

    EXPECT_EQ(names(), before); // no row of the unit remains
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
    inTransaction(db, [&] { addName("戊"); }); // the next unit works again
    EXPECT_EQ(names(), before + 1);
}

TEST_F(TransactionLoss, AFailureThatKeepsTheTransactionIsAnOrdinaryError)
{
    // A refused row (a repeated key) leaves the transaction open: only that
    // statement failed, and the unit goes on.
    db.begin();
    addName("甲");
    db.begin();
    try {
        addName("甲");
        FAIL() << "a repeated name was taken";
    } catch (const TransactionLostError &) {
        FAIL() << "a refused row is no loss of the transaction";
    } catch (const EngineError &) {
    }
    db.rollback();
    EXPECT_FALSE(db.transactionLost());
    addName("乙");
    db.commit();
    EXPECT_EQ(names(), 2);
}

TEST_F(TransactionLoss, AFailedFinalCommitIsReportedAndLeavesNothingOpen)
{
    // A commit that SQLite turns into a rollback (the hook stands for a
    // commit the disk refuses).
    sqlite3_commit_hook(db.handle(), [](void *) { return 1; }, nullptr);
    EXPECT_THROW(inTransaction(db, [&] {
                     addName("甲");
                     inTransaction(db, [&] { addName("乙"); });
                 }),
                 TransactionLostError);
    sqlite3_commit_hook(db.handle(), nullptr, nullptr);
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_FALSE(db.transactionLost());
    EXPECT_EQ(names(), 0);
    inTransaction(db, [&] { addName("丙"); });
    EXPECT_EQ(names(), 1);
}

TEST_F(TransactionLoss, ACommitRefusedForAnotherProgramsReadLockIsRolledBackAndTheNextUnitIsSaved)
{
    testing_support::OtherReader reader(db.filePath());
    db.begin();
    addName("甲");
    db.begin();
    addName("乙");
    db.commit();
    reader.hold(); // past the busy timeout
    try {
        db.commit();
        FAIL() << "the commit went through the reader's lock";
    } catch (const TransactionLostError &e) {
        EXPECT_TRUE(e.lossText().contains("其它程序")) << e.message().toStdString();
    }
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_FALSE(db.transactionLost());
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle())) << "nothing stays open for a later save to land in";
    reader.release();
    EXPECT_EQ(names(), 0);

    inTransaction(db, [&] { addName("丙"); });
    EXPECT_EQ(reader.value("SELECT GROUP_CONCAT(LEND_NAME) FROM VEL_LEND_NAME_TABLE"), "丙")
        << "the file holds the saved unit and nothing of the refused one";
}

// Another program, in a process of its own, holds the register's exclusive
// lock: a read, alone or as the first step of a unit, is refused with words
// that say the register could not be read, not that changes were lost; a
// unit that wrote and meets another program's read at its commit still hears
// that nothing of it was saved.
TEST_F(TransactionLoss, ARefusedReadSaysTheRegisterCouldNotBeReadNotThatChangesWereLost)
{
    names(); // the schema read before the other program comes
    {
        testing_support::OtherProgramWriting other(db.filePath(),
                                                   testing_support::OtherProgramWriting::Mode::HoldingExclusive);
        for (const bool inUnit : {false, true}) {
            SCOPED_TRACE(inUnit ? "in a unit" : "alone");
            if (inUnit)
                db.begin();
            try {
                names();
                ADD_FAILURE() << "the read went through the other program's lock";
            } catch (const EngineError &e) {
                EXPECT_TRUE(e.refusedRead());
                // What the exception handler shows for it.
                const auto *lost = dynamic_cast<const TransactionLostError *>(&e);
                EXPECT_EQ(lost ? lost->lossText() : TransactionLostError(e).lossText(),
                          QString::fromUtf8("档案库正被其它程序使用，不能读取。请关闭正在使用档案库的其它程序后重做"));
            }
            if (inUnit)
                db.rollback();
        }
        EXPECT_EQ(other.finish(), "committed");
    }
    testing_support::OtherProgramReading reader(db.filePath());
    db.begin();
    addName("甲");
    try {
        db.commit();
        ADD_FAILURE() << "the commit went through the reader's lock";
    } catch (const TransactionLostError &e) {
        EXPECT_FALSE(e.refusedRead());
        EXPECT_TRUE(e.lossText().contains(QString::fromUtf8("本次操作的修改全部没有保存"))) << e.lossText().toStdString();
    }
    reader.release();
    EXPECT_EQ(names(), 0);
}

TEST_F(TransactionLoss, LevelsOfOneStatementTakeNoSavepointAndAnUndoneWriteLosesTheUnit)
{
    const testing_support::SavepointCount savepoints(db.handle());
    db.begin();
    addName("甲");
    {
        // A row the engine refuses leaves nothing and loses nothing.
        Database::StatementLevels levels(db);
        db.begin();
        EXPECT_THROW(addName("甲"), EngineError);
        db.rollback();
        // A row saved, its level nested once more as a data set's write is.
        db.begin();
        db.begin();
        addName("乙");
        db.commit();
        db.commit();
    }
    EXPECT_EQ(savepoints.opened, 0);
    EXPECT_FALSE(db.transactionLost());
    {
        // A level that wrote and is then rolled back cannot undo its row.
        Database::StatementLevels levels(db);
        db.begin();
        addName("丙");
        db.rollback();
    }
    EXPECT_EQ(savepoints.opened, 0);
    EXPECT_TRUE(db.transactionLost());
    try {
        db.commit();
        FAIL() << "the unit was committed with a row its save had given up";
    } catch (const TransactionLostError &e) {
        EXPECT_TRUE(e.lossText().contains("不能单独撤回")) << e.lossText().toStdString();
        EXPECT_FALSE(e.causeText().contains("磁盘")) << e.causeText().toStdString();
    }
    db.rollback();
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(names(), 0);

    // Outside such a scope nested levels are savepoints again, and a rolled
    // back one takes its row back alone.
    db.begin();
    addName("丁");
    db.begin();
    addName("戊");
    db.rollback();
    db.commit();
    EXPECT_EQ(savepoints.opened, 1);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(LEND_NAME) FROM VEL_LEND_NAME_TABLE").toString(), "丁");
}

// Whether another open file description could lock the folder's lock file
// now (the way a second process would try).
bool lockableFromOutside(const QString &folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(DataFolderLock::FileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool ok = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    ::close(fd);
    return ok;
}

TEST_F(TransactionLoss, TheOpenDatabaseHoldsItsFolderAndAClaimOutlivesAClosedConnection)
{
    EXPECT_FALSE(lockableFromOutside(dbFolder()));
    {
        Database second; // the same process may open it twice
        second.open(dbFolder());
        EXPECT_EQ(second.scalar("SELECT 1").toInt(), 1);
    }
    EXPECT_FALSE(lockableFromOutside(dbFolder()));
    {
        const DataFolderLock claim(dbFolder()); // as a backup holds it
        db.close();
        EXPECT_FALSE(lockableFromOutside(dbFolder()));
    }
    EXPECT_TRUE(lockableFromOutside(dbFolder()));
    // The lock file is the program's own: hidden, and never in the listing
    // of the folder's files.
    EXPECT_EQ(QDir(dbFolder()).entryList(QDir::Files), QStringList{Database::FileName});
}

} // namespace
