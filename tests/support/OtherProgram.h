#pragma once
// Another program on the register, in a process of its own: python3's sqlite3
// module opens the file and holds a read transaction (the file's shared lock)
// until release() or `holdSeconds` have passed, the way another program that
// reads the register would.
#include <QProcess>
#include <QString>

namespace testing_support {

class OtherProgramReading
{
public:
    // Starts the reader and returns once it holds its lock; raises
    // std::runtime_error when python3 is missing or the reader failed.
    explicit OtherProgramReading(const QString &databaseFile, int holdSeconds = 120);
    ~OtherProgramReading();
    OtherProgramReading(const OtherProgramReading &) = delete;
    OtherProgramReading &operator=(const OtherProgramReading &) = delete;

    // Ends the read transaction and waits for the process to end.
    void release();

private:
    QProcess m_process;
};

} // namespace testing_support
