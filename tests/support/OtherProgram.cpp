/*
 * Lets tests act as a second program on the register from a separate process: python3 runs a
 * reader or writer script against the file, and the sqlite3 shell runs one committed statement.
 * startHolding launches a script and blocks until it prints "held", so a constructor returns only
 * once the lock or the writing is in place. Each script waits with select on its standard input,
 * so finishProgram closing that input is what makes it stop, commit and exit; it then returns the
 * script's last output line. The two holder classes own one QProcess each, and their destructors
 * kill a process that is still running so its lock ends with the object.
 */
#include "support/OtherProgram.h"

#include <QStringList>
#include <stdexcept>

namespace testing_support {

namespace {
// Holds a read transaction until its input closes or the time is up.
const char *const ReaderScript = R"(
import select, sqlite3, sys
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("BEGIN")
con.execute("SELECT COUNT(*) FROM sqlite_master").fetchall()
print("held", flush=True)
select.select([sys.stdin], [], [], float(sys.argv[2]))
con.execute("COMMIT")
con.close()
)";

// Writes OTHER_PROGRAM_WORK in the way its mode says (see OtherProgramWriting),
// until its input closes or the time is up.
const char *const WriterScript = R"py(
import random, select, sqlite3, sys, time
path, mode, hold, rows = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
con = sqlite3.connect(path, isolation_level=None, timeout=30)
con.execute("CREATE TABLE IF NOT EXISTS OTHER_PROGRAM_WORK (ID INTEGER PRIMARY KEY, BODY BLOB)")
def asked_to_stop(wait):
    return bool(select.select([sys.stdin], [], [], wait)[0])
if mode == "commit":
    con.execute("BEGIN IMMEDIATE")
    have = con.execute("SELECT COUNT(*) FROM OTHER_PROGRAM_WORK").fetchone()[0]
    for i in range(have, rows):
        con.execute("INSERT INTO OTHER_PROGRAM_WORK (BODY) VALUES (randomblob(?))", (random.randrange(100, 3000),))
    con.execute("COMMIT")
    print("held", flush=True)
    commits = 0
    deadline = time.monotonic() + hold
    while not asked_to_stop(0.002) and time.monotonic() < deadline:
        con.execute("BEGIN IMMEDIATE")
        for _ in range(10):
            con.execute("INSERT OR REPLACE INTO OTHER_PROGRAM_WORK VALUES (?, randomblob(?))",
                        (random.randrange(1, rows + 1), random.randrange(100, 3000)))
        con.execute("DELETE FROM OTHER_PROGRAM_WORK WHERE ID = ?", (random.randrange(1, rows + 1),))
        con.execute("COMMIT")
        commits += 1
    print("commits %d" % commits, flush=True)
elif mode == "open" or mode == "wal":
    if mode == "wal" and con.execute("PRAGMA journal_mode = WAL").fetchone()[0] != "wal":
        raise SystemExit("the file stayed out of WAL mode")
    con.execute("SELECT COUNT(*) FROM sqlite_master").fetchall()
    print("held", flush=True)
    asked_to_stop(hold)
    con.execute("CREATE TABLE IF NOT EXISTS OTHER_PROGRAM_WORK (ID INTEGER PRIMARY KEY, BODY BLOB)")
    con.execute("INSERT INTO OTHER_PROGRAM_WORK (BODY) VALUES (randomblob(100))")
    records = con.execute("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE NOT INDEXED").fetchone()[0]
    print("committed, %d records" % records, flush=True)
else:
    con.execute("BEGIN EXCLUSIVE" if mode == "exclusive" else "BEGIN IMMEDIATE")
    if mode == "spill":
        con.execute("PRAGMA cache_size = 10")
        for _ in range(200):
            con.execute("INSERT INTO OTHER_PROGRAM_WORK (BODY) VALUES (randomblob(5000))")
    else:
        con.execute("INSERT INTO OTHER_PROGRAM_WORK (BODY) VALUES (randomblob(5000))")
    print("held", flush=True)
    asked_to_stop(hold)
    con.execute("COMMIT")
    print("committed", flush=True)
con.close()
)py";

// Starts `script` with `arguments` and waits for its line "held".
void startHolding(QProcess &process, const char *script, const QStringList &arguments)
{
    // With -c, python3 puts "-c" in sys.argv[0], so `arguments` arrive as sys.argv[1] onward, the
    // positions the scripts read.
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error("python3 did not start");
    // canReadLine needs a whole line, while waitForReadyRead can return on a partial one, so the
    // loop waits until the first line is complete; a script that dies first leaves a traceback in
    // standard error, which goes into the exception.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000))
            throw std::runtime_error("the other program holds no lock: " + process.readAllStandardError().toStdString());
    }
    // Every mode of both scripts prints "held" as its first line, after its lock, first commit or
    // open is in place.
    if (process.readLine().trimmed() != "held")
        throw std::runtime_error("the other program said something else");
}

// Closes the program's input and waits for it to end; its last line.
QString finishProgram(QProcess &process)
{
    // Closing the input makes select report stdin readable at end of file, so asked_to_stop
    // returns true and the script ends its hold early instead of waiting out holdSeconds.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("the other program failed: " + process.readAllStandardError().toStdString());
    // "held" was already consumed by startHolding; in Committing mode the rest is "commits 57\n",
    // and trimming first keeps split from yielding an empty last element, so "commits 57" is
    // returned.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    return QString::fromUtf8(lines.last().trimmed());
}

} // namespace

OtherProgramWriting::OtherProgramWriting(const QString &databaseFile, Mode mode, int holdSeconds, int rows)
{
    // Indexed by int(mode), so the order must match the Mode enum; "write" and "exclusive" both
    // fall into the script's final branch, differing only in BEGIN IMMEDIATE versus BEGIN
    // EXCLUSIVE.
    const char *const modes[] = {"commit", "write", "exclusive", "open", "spill", "wal"};
    startHolding(m_process, WriterScript,
                 {databaseFile, QString::fromLatin1(modes[int(mode)]), QString::number(holdSeconds), QString::number(rows)});
}

OtherProgramWriting::~OtherProgramWriting()
{
    // After finish() the process has ended, so this only fires when the test stopped early;
    // killing it drops whatever lock it held without committing.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

// Throws when the script exited abnormally or with a nonzero code, e.g. a failed COMMIT.
QString OtherProgramWriting::finish() { return finishProgram(m_process); }

OtherProgramReading::OtherProgramReading(const QString &databaseFile, int holdSeconds)
{
    startHolding(m_process, ReaderScript, {databaseFile, QString::number(holdSeconds)});
}

OtherProgramReading::~OtherProgramReading()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

// The reader's last line carries nothing, so it is dropped; only the failure check matters.
void OtherProgramReading::release() { finishProgram(m_process); }

void otherProgramCommits(const QString &databaseFile, const QString &sql)
{
    // The sqlite3 shell with the register's GBK collation loaded, as the
    // README tells other SQLite tools to; one transaction, stopped at the
    // first error.
    QProcess process;
    // -bail makes the shell exit with an error at the first failing statement, so a failing `sql`
    // never reaches the COMMIT.
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), databaseFile});
    if (!process.waitForStarted(10000))
        throw std::runtime_error("the sqlite3 shell did not start");
    // .timeout sets a 30-second busy wait so the shell waits out the program's locks rather than
    // failing at once; `sql` is sent with its closing semicolon added.
    process.write(QByteArray(".load ") + VEL_GBK_EXTENSION + "\n.timeout 30000\nBEGIN;\n" + sql.toUtf8()
                  + ";\nCOMMIT;\n");
    process.closeWriteChannel();
    // A statement error under -bail shows up here as a nonzero exit code, and the shell's message
    // is taken from standard error.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("the other program's statement failed: " + process.readAllStandardError().toStdString());
}

} // namespace testing_support
