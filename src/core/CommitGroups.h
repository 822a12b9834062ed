#pragma once
// A job over many records (the batch verification of staged records, the
// batch delete of archive records) commits them in groups, one transaction
// each, instead of one per record. This is the one place that runs such a
// job; the rules it keeps:
//
// - every record runs in its own savepoint inside the group, so a refused
//   record leaves the rest of its group alone;
// - a group is committed before the window thread handles messages: the job
//   asks whether to stop (and so lets the busy window and every other window
//   work) only between groups, with no transaction open, so that no other
//   window's save ever runs inside the job's transaction;
// - a group ends when it holds `Limits::records` records or has been open
//   `Limits::milliseconds`, so messages wait at most that long;
// - the files a record leaves behind are removed only after its group has
//   committed;
// - every ending (the records done, Stop, a record that ends the job, a
//   failure, a group SQLite ended or whose commit it refused) leaves no
//   transaction open and is reported once, with the records committed.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class Database;

namespace CommitGroups {

struct Limits
{
    static constexpr int DefaultRecords = 100;
    static constexpr int DefaultMilliseconds = 250;
    int records = DefaultRecords;
    // 0 or less: a group ends by its records only (what a test sets, so that
    // no result depends on how much work fits in a second).
    int milliseconds = DefaultMilliseconds;
};

// What one record's step came to.
enum class Step {
    Done,    // kept: its savepoint is released and it counts once its group commits
    Refused, // its savepoint is rolled back; the job goes on with the next record
    EndJob,  // its savepoint is rolled back; the group so far is committed and the job ends
};

enum class Ending {
    Finished, // no record left
    Stopped,  // asked to stop between groups
    Ended,    // a record's step ended the job (Step::EndJob)
    Failed,   // a record's step threw; `error` holds it, the group so far committed
    Lost,     // SQLite ended a group's transaction, or refused its commit
};

struct Job
{
    // Whether a record is left (called inside a group or between groups;
    // must not move past a record it answered for).
    std::function<bool()> more;
    // One record, inside its own savepoint. Files it names go into `files`,
    // to be removed once the group has committed.
    std::function<Step(QStringList &files)> record;
    // Between groups, with no transaction open: handles the window messages
    // and answers whether the user stopped the job. Optional.
    std::function<bool()> stopRequested;
    // After each group's commit, with the files of its records. Optional.
    std::function<void(const QStringList &files)> committed;
};

struct Outcome
{
    Ending ending = Ending::Finished;
    int committed = 0;   // records of the committed groups
    int lostRecords = 0; // records of the lost group, back as they were
    QString lostCause;   // why the group was lost, in the user's words (TransactionLostError::causeText)
    std::exception_ptr error; // Ending::Failed: to raise again after the job's clean-up
};

// A job that saves its rows itself inside its open transaction (an import,
// whose rows need no savepoint of their own: a refused row leaves nothing
// written) ends its groups with a Pacer, on the same rules: between two rows
// it asks due(), and when the group has been open long enough (or holds
// enough rows) nextGroup() commits it, serves the window thread's events with
// no transaction open (keyboard and mouse input to the windows open before
// the job dropped, JobEvents::serve), and begins the
// next group.
class Pacer
{
public:
    // `db` holds the job's open transaction, and only that (depth 1).
    explicit Pacer(Database &db, const Limits &limits = ImportLimits);
    // A row was done in the open group.
    void rowDone() { ++m_rows; }
    // Whether the open group should end before the next row.
    bool due() const;
    // Commits the open group (a refused commit raises TransactionLostError,
    // the group rolled back), serves the events, begins the next group.
    void nextGroup();
    // The group starts afresh (after the job committed and began itself).
    void restart();

    // An import's groups: time alone ends them in practice (a commit costs
    // a write to the disk, so a group takes every row that fits in the time).
    static const Limits ImportLimits;

private:
    Database &m_db;
    const Limits m_limits;
    QElapsedTimer m_clock;
    int m_rows = 0;
};

// Runs `job` on `db`, which must hold no transaction. Never raises: a
// failure of a record comes back in the outcome, after its group has ended.
Outcome run(Database &db, const Job &job, const Limits &limits = {});

} // namespace CommitGroups
