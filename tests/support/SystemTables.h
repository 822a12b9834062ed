#pragma once
// Empties the system tables the start-up, rights and settings tests work on
// (a new database comes with seed rows), so every test starts from known rows.
#include "platform/DataEngine.h"

namespace testing_support {

inline void emptySystemTables(Database &db)
{
    for (const char *t : {"SYS_USER_TABLE", "SYS_COMPANY_TABLE", "SYS_COMPOSE_TABLE", "SYS_PROGRAM_TABLE",
                          "SYS_RIGHT_TABLE", "SYS_ID_TABLE"})
        db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
}

} // namespace testing_support
