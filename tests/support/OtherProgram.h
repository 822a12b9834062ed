#pragma once
// Another program on the register, in a process of its own: python3's sqlite3
// module opens the file the way another program that reads or writes the
// register would.
#include <QProcess>
#include <QString>

namespace testing_support {

// Holds a read transaction (the file's shared lock) until release() or
// `holdSeconds` have passed.
class OtherProgramReading
{
public:
    // Starts the reader and returns once it holds its lock; raises
    // std::runtime_error when python3 is missing or the reader failed.
    explicit OtherProgramReading(const QString &databaseFile, int holdSeconds = 120);
    ~OtherProgramReading();
    OtherProgramReading(const OtherProgramReading &) = delete;
    OtherProgramReading &operator=(const OtherProgramReading &) = delete;

    // True while the reader still holds its read: it lets go only when
    // released or when its time is up.
    bool stillHolding() const { return m_process.state() == QProcess::Running; }
    // Ends the read transaction and waits for the process to end.
    void release();

private:
    QProcess m_process;
};

// Writes the register beside the program, into a table of its own
// (OTHER_PROGRAM_WORK, made when missing), until finish() or `holdSeconds`.
class OtherProgramWriting
{
public:
    enum class Mode {
        // Commits small changes every few milliseconds: rows of up to a few
        // KiB written over, added and deleted, so that pages move all over
        // the file. The table is first filled to `rows` rows.
        Committing,
        // Has written a row and not committed it: the file's reserved lock
        // is held and its journal lies beside the file.
        HoldingWrite,
        // Holds the file's exclusive lock.
        HoldingExclusive,
        // Keeps the file open and holds no lock; when finished, writes a row
        // and says how many archive records it then finds.
        KeepingOpen,
        // Has written more than its page cache holds and not committed:
        // SQLite spilled the pages into the file under its exclusive lock.
        HoldingSpilledWrite,
        // As KeepingOpen, with the file switched to write-ahead-log mode
        // first (as SQLite browsers and scripts open it).
        KeepingOpenInWal,
    };

    // Returns once the program writes (Committing) or holds its lock; raises
    // std::runtime_error when python3 is missing or the program failed.
    OtherProgramWriting(const QString &databaseFile, Mode mode, int holdSeconds = 120, int rows = 4000);
    ~OtherProgramWriting();
    OtherProgramWriting(const OtherProgramWriting &) = delete;
    OtherProgramWriting &operator=(const OtherProgramWriting &) = delete;

    bool stillHolding() const { return m_process.state() == QProcess::Running; }
    // Stops committing, or commits what it holds, and waits for the process
    // to end: what it said last ("commits N" with the number of its commits,
    // "committed", or "committed, N records"). Raises std::runtime_error when a statement of the
    // program failed (its COMMIT among them), with the program's error.
    QString finish();

private:
    QProcess m_process;
};

// Another program runs one statement on the register and commits it, in a
// process of its own; raises std::runtime_error when it failed.
void otherProgramCommits(const QString &databaseFile, const QString &sql);

} // namespace testing_support
