#pragma once
// Counts the savepoints a connection opens while it lives (SQLite's trace of
// the statements run).
#include <sqlite3.h>

#include <QByteArray>

namespace testing_support {

class SavepointCount
{
public:
    explicit SavepointCount(sqlite3 *db) : m_db(db)
    {
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void *self, void *, void *sql) {
                if (QByteArray(static_cast<const char *>(sql)).startsWith("SAVEPOINT"))
                    ++static_cast<SavepointCount *>(self)->opened;
                return 0;
            },
            this);
    }
    ~SavepointCount() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    SavepointCount(const SavepointCount &) = delete;
    SavepointCount &operator=(const SavepointCount &) = delete;

    int opened = 0;

private:
    sqlite3 *m_db;
};

} // namespace testing_support
