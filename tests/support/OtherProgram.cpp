#include "support/OtherProgram.h"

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
} // namespace

OtherProgramReading::OtherProgramReading(const QString &databaseFile, int holdSeconds)
{
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"), QString::fromUtf8(ReaderScript), databaseFile, QString::number(holdSeconds)});
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("python3 did not start");
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000))
            throw std::runtime_error("the reader holds no lock: " + m_process.readAllStandardError().toStdString());
    }
    if (m_process.readLine().trimmed() != "held")
        throw std::runtime_error("the reader said something else");
}

OtherProgramReading::~OtherProgramReading()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void OtherProgramReading::release()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000) || m_process.exitStatus() != QProcess::NormalExit
        || m_process.exitCode() != 0)
        throw std::runtime_error("the reader did not end its read: " + m_process.readAllStandardError().toStdString());
}

} // namespace testing_support
