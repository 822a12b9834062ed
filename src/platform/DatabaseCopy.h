#pragma once
// Whole copies of a database file taken and put back through SQLite itself,
// under the file's own lock, so that another program on the file can neither
// spoil a copy (half of its commit in it) nor lose its work to a replacement.
//
// Nothing here opens the database file except through SQLite: the file's
// locks are POSIX record locks, which belong to the process, and closing any
// descriptor of ours on the file would drop every lock this process holds on
// it. A caller that holds a lock here must not open the file otherwise.
#include <QString>
#include <QStringList>
#include <memory>

struct sqlite3;

namespace DatabaseCopy {

// The endings of SQLite's side files beside a database file: its rollback
// journal, or the write-ahead log and its index another program keeps.
inline const QStringList SideFileSuffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

struct Result
{
    enum Kind {
        Done,
        InUse,  // another program held the file past the wait
        Failed, // SQLite refused (the file cannot be opened, is no database, a full disk, ...)
    };
    Kind kind = Done;
    int sqliteCode = 0; // SQLite's extended result code of a failure
    QString message;    // SQLite's own message of a failure, for logs and tests only
    bool ok() const { return kind == Done; }
    bool inUse() const { return kind == InUse; }
    // The disk (or the file's page limit) had no room for what had to be written.
    bool diskFull() const;
};

// Writes `target` as a copy of the database `source` at one moment: the copy
// is read under one read transaction of `source`, which waits at most `waitMs`
// for another program's write to let go (InUse after that). The copy is the
// file byte for byte (a file whose write-ahead log holds part of it is copied
// page by page through SQLite's backup instead). `target` is written under
// the temporary name `target`.part and renamed into place, so it is either as
// it was or a whole copy; the folder is flushed after the rename.
Result copyOut(const QString &source, const QString &target, int waitMs);

// The exclusive lock of a database file, taken at construction and held until
// destruction: meanwhile no other program reads or writes the file. Taking it
// waits at most `waitMs`; held() is false (result() InUse) when another
// program kept any lock on the file past that, and the file is unchanged.
// SQLite's own journal of an interrupted write is rolled back on the way in.
class ExclusiveHold
{
public:
    ExclusiveHold(const QString &file, int waitMs);
    ~ExclusiveHold();
    ExclusiveHold(const ExclusiveHold &) = delete;
    ExclusiveHold &operator=(const ExclusiveHold &) = delete;

    bool held() const { return m_db != nullptr; }
    const Result &result() const { return m_result; }

    // Writes `target` as a copy of the held file (as copyOut does).
    Result copyTo(const QString &target);
    // Replaces the whole content of the held file with the database `source`
    // in one write transaction of the held file: its journal takes the file
    // back whole should the write fail or the machine stop meanwhile.
    Result replaceFrom(const QString &source);

private:
    sqlite3 *m_db = nullptr;
    Result m_result;
};

} // namespace DatabaseCopy
