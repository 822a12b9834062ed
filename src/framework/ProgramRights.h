#pragma once
// A user's rights in one program, from SYS_RIGHT_TABLE.
#include <QString>

struct TProgramRights
{
    bool Add = false;
    bool Edit = false;
    bool Delete = false;
    bool Browse = false;
    bool Print = false;
    bool Verify = false;
    bool Currency = false;
    // The user's row was found.
    bool Loaded = false;
};

// Looks up the rights of `userId` in the program `programName` of the group
// `groupName` (SYS_COMPOSE_TABLE, SYS_PROGRAM_TABLE, then the user's row of
// SYS_RIGHT_TABLE). An unknown group or program, or no row, gives all false.
// Database errors propagate.
TProgramRights ReadProgramRights(const QString &databaseName, const QString &groupName,
                                 const QString &programName, const QString &userId);
