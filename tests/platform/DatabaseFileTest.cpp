// The database file on disk: aliases, what a closed connection leaves behind,
// and how leftovers of an interrupted transaction are treated on reopen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include "platform/Checks.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"
#include "support/TestSupport.h"

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes into the existing file (same inode), as the interrupted program left it.
void overwrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void create(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class DatabaseFileTest : public testing_support::TempFolderTest
{
protected:
    QString dbPath() const { return filePath(Database::FileName); }
    QStringList folderFiles() const { return QDir(dbFolder()).entryList(QDir::Files, QDir::Name); }
    int names(Database &db) { return db.scalar("SELECT COUNT(*) FROM VEL_LEND_NAME_TABLE").toInt(); }
    bool intact(Database &db) { return db.scalar("PRAGMA integrity_check").toString() == "ok"; }
    void addNames(Database &db, int from, int count)
    {
        inTransaction(db, [&] {
            auto st = db.prepare("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME, CREATE_NAME) VALUES (:N, :C)");
            for (int i = from; i < from + count; ++i) {
                st->bind("N", QStringLiteral("借阅人%1").arg(i));
                st->bind("C", QString(200, QChar(u'档')));
                st->step();
                st->reset();
            }
        });
    }

    // The files of a transaction cut off in the middle: the database with
    // pages of the unfinished transaction already written and its hot journal.
    // The committed state has 100 names.
    struct Interrupted
    {
        QByteArray database, journal;
    };
    Interrupted interruptedTransaction()
    {
        Interrupted out;
        Database db;
        db.open(dbFolder());
        addNames(db, 0, 100);
        db.exec("PRAGMA cache_size = 5"); // spill pages into the file before commit
        db.begin();
        addNames(db, 1000, 2000);
        out.database = readAll(dbPath());
        out.journal = readAll(dbPath() + "-journal");
        db.rollback();
        db.close();
        EXPECT_FALSE(out.journal.isEmpty());
        // The unfinished transaction did reach the file, so the journal matters.
        EXPECT_NE(out.database, readAll(dbPath()));
        return out;
    }
};

TEST_F(DatabaseFileTest, AliasesAndTheOneFileAClosedConnectionLeaves)
{
    EXPECT_EQ(Database::physicalPath("DodovaroZovi"), dbFolder());
    EXPECT_EQ(Database::physicalPath("NoSuchAlias"), "");
    Database db;
    EXPECT_FALSE(db.openAlias("NoSuchAlias"));
    EXPECT_FALSE(db.isOpen());
    ASSERT_TRUE(db.openAlias("DodovaroZovi"));
    EXPECT_EQ(db.filePath(), dbPath());
    addNames(db, 0, 10);
    db.begin();
    addNames(db, 10, 10);
    EXPECT_TRUE(QFile::exists(dbPath() + "-journal"));
    db.close(); // an open transaction is rolled back
    EXPECT_EQ(folderFiles(), QStringList{Database::FileName});

    // Two connections to the file leave nothing beside it either.
    db.open(dbFolder());
    EXPECT_EQ(names(db), 10);
    {
        Database second;
        second.open(dbFolder());
        db.close();
    }
    EXPECT_EQ(folderFiles(), QStringList{Database::FileName});
}

TEST_F(DatabaseFileTest, InterruptedTransactionOfThisFileIsRolledBack)
{
    const Interrupted cut = interruptedTransaction();
    overwrite(dbPath(), cut.database);
    create(dbPath() + "-journal", cut.journal);

    Database db;
    db.open(dbFolder());
    EXPECT_TRUE(intact(db));
    EXPECT_EQ(names(db), 100);
    db.close();
    EXPECT_EQ(folderFiles(), QStringList{Database::FileName});
}

TEST_F(DatabaseFileTest, HotJournalSurvivesACopyOfTheFolderAndIsRolledBackThere)
{
    // A crash in the middle of a write, then the data folder copied elsewhere
    // (a new inode): the journal is what undoes the half-written pages.
    const Interrupted cut = interruptedTransaction();
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    create(QDir(copy.path()).filePath(Database::FileName), cut.database);
    create(QDir(copy.path()).filePath(QString(Database::FileName) + "-journal"), cut.journal);

    Database db;
    db.open(copy.path());
    EXPECT_TRUE(intact(db));
    EXPECT_EQ(names(db), 100);
    db.close();
    EXPECT_EQ(QDir(copy.path()).entryList(QDir::Files), QStringList{Database::FileName});
}

TEST_F(DatabaseFileTest, TheProgramsConnectionServesOnlyTheWindowThread)
{
    // SQLite does not lock a connection around each call: the program's own
    // connection refuses a statement from another thread, while a job's
    // connection, opened here, serves the job's thread.
    Database &program = Database::instance();
    program.open(dbFolder());
    const auto closed = onScopeExit([&] { program.close(); });
    Database job;
    job.open(dbFolder());
    setCheckFailure(CheckFailure::Abandon);
    const auto fatalAgain = onScopeExit([] { setCheckFailure(CheckFailure::Stop); });
    bool refused = false;
    QVariant jobAnswer;
    std::thread([&] {
        try {
            program.prepare(QStringLiteral("SELECT 1"));
        } catch (const CheckFailedError &) {
            refused = true;
        }
        jobAnswer = job.scalar(QStringLiteral("SELECT 2"));
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(jobAnswer.toInt(), 2);
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT 3")).toInt(), 3);
}

} // namespace
