#include "core/CommitGroups.h"

#include <QElapsedTimer>
#include <utility>

#include "platform/JobEvents.h"
#include "platform/Checks.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"

namespace CommitGroups {

namespace {

// The state of one run: the open group, its records and their files.
class Runner
{
public:
    Runner(Database &db, const Job &job, const Limits &limits) : m_db(db), m_job(job), m_limits(limits) {}

    Outcome run()
    {
        try {
            runGroups();
        } catch (const TransactionLostError &e) {
            lose(e.causeText());
        } catch (...) {
            failed(std::current_exception());
        }
        return m_out;
    }

private:
    void runGroups()
    {
        for (;;) {
            // Between groups nothing is open: messages may be handled here.
            if (m_job.stopRequested && m_job.stopRequested()) {
                m_out.ending = Ending::Stopped;
                return;
            }
            if (!m_job.more()) {
                m_out.ending = Ending::Finished;
                return;
            }
            m_db.begin();
            m_open = true;
            QElapsedTimer clock;
            clock.start();
            int tried = 0;
            Step step = Step::Done;
            do {
                step = runRecord();
                ++tried;
            } while (step != Step::EndJob && tried < m_limits.records
                     && (m_limits.milliseconds <= 0 || clock.elapsed() < m_limits.milliseconds) && m_job.more());
            commitGroup();
            if (step == Step::EndJob) {
                m_out.ending = Ending::Ended;
                return;
            }
        }
    }

    Step runRecord()
    {
        QStringList files;
        m_db.begin();
        Step step;
        {
            const RollbackOnFailure rollback(m_db);
            step = m_job.record(files);
        }
        if (step == Step::Done) {
            m_db.commit();
            ++m_inGroup;
            m_files << files;
        } else {
            m_db.rollback();
        }
        // A loss the step met and did not pass on still ends the group.
        m_db.checkTransaction();
        return step;
    }

    // Commits the open group (a refused commit is rolled back by the engine
    // and raises TransactionLostError), then removes its files.
    void commitGroup()
    {
        m_db.commit();
        m_open = false;
        m_out.committed += std::exchange(m_inGroup, 0);
        const QStringList files = std::exchange(m_files, {});
        if (m_job.committed)
            m_job.committed(files);
    }

    // Gives up every level still open; SQLite may have ended them already.
    void unwindTo(int depth)
    {
        while (m_db.transactionDepth() > depth) {
            try {
                m_db.rollback();
            } catch (const EngineError &) {
                // The level is given up all the same; the engine's own
                // rollback at the outermost level ends what is left.
            }
        }
    }

    void lose(const QString &cause)
    {
        unwindTo(0);
        m_open = false;
        m_out.ending = Ending::Lost;
        m_out.lostRecords = std::exchange(m_inGroup, 0);
        m_out.lostCause = cause;
        m_files.clear();
    }

    // A step or a read between records threw: the records of the open group
    // are whole, so they are kept, and the failure goes back to the job.
    void failed(std::exception_ptr error)
    {
        if (m_db.transactionLost()) {
            try {
                m_db.checkTransaction();
            } catch (const TransactionLostError &e) {
                lose(e.causeText());
                return;
            }
        }
        if (m_open) {
            unwindTo(1);
            try {
                commitGroup();
            } catch (const TransactionLostError &e) {
                lose(e.causeText());
                return;
            } catch (...) {
                unwindTo(0);
                m_open = false;
            }
        }
        m_out.ending = Ending::Failed;
        m_out.error = error;
    }

    Database &m_db;
    const Job &m_job;
    const Limits m_limits;
    Outcome m_out;
    bool m_open = false;
    int m_inGroup = 0;
    QStringList m_files;
};

} // namespace

const Limits Pacer::ImportLimits = {10000, Limits::DefaultMilliseconds};

Pacer::Pacer(Database &db, const Limits &limits) : m_db(db), m_limits(limits)
{
    VEL_ASSERT(limits.records > 0);
    m_clock.start();
}

bool Pacer::due() const
{
    return m_rows >= m_limits.records || (m_limits.milliseconds > 0 && m_clock.elapsed() >= m_limits.milliseconds);
}

void Pacer::nextGroup()
{
    // Messages are handled only with nothing of the job open.
    VEL_ASSERT(m_db.transactionDepth() == 1);
    m_db.commit();
    JobEvents::serve();
    m_db.begin();
    restart();
}

void Pacer::restart()
{
    m_rows = 0;
    m_clock.restart();
}

Outcome run(Database &db, const Job &job, const Limits &limits)
{
    // Groups commit between records and messages run between groups: a
    // caller's open transaction would take in both.
    VEL_ASSERT(db.isOpen() && db.transactionDepth() == 0);
    VEL_ASSERT(job.more && job.record && limits.records > 0);
    return Runner(db, job, limits).run();
}

} // namespace CommitGroups
