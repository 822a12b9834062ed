#pragma once
// The system tables the start-up, rights and settings tests work on, created
// when the database does not have them yet and emptied, so every test starts
// from known rows.
#include "platform/DataEngine.h"

namespace testing_support {

inline void prepareSystemTables(Database &db)
{
    const char *tables[] = {
        "CREATE TABLE IF NOT EXISTS SYS_USER_TABLE (USE_ID VARCHAR(6), USE_NAME VARCHAR(20), "
        "USE_PASSWORD VARCHAR(128), SYS_USER VARCHAR(2), STOP_RIGHT VARCHAR(4), CREATE_NAME VARCHAR(20), "
        "CREATE_DATE DATE)",
        "CREATE TABLE IF NOT EXISTS SYS_COMPANY_TABLE (COMPANY_ID VARCHAR(6), COMPANY_NAME VARCHAR(40))",
        "CREATE TABLE IF NOT EXISTS SYS_COMPOSE_TABLE (COMPOSE_ID INTEGER, COMPOSE_NAME VARCHAR(30))",
        "CREATE TABLE IF NOT EXISTS SYS_PROGRAM_TABLE (COMPOSE_ID INTEGER, PROGRAM_ID INTEGER, "
        "PROGRAM_NAME VARCHAR(40))",
        "CREATE TABLE IF NOT EXISTS SYS_RIGHT_TABLE (USE_ID VARCHAR(6), COMPOSE_ID INTEGER, PROGRAM_ID INTEGER, "
        "ADD_RIGHT VARCHAR(2), EDIT_RIGHT VARCHAR(2), DELETE_RIGHT VARCHAR(2), BROWSE_RIGHT VARCHAR(2), "
        "PRINT_RIGHT VARCHAR(2), VERIFY_RIGHT VARCHAR(2), CURRENCY_RIGHT VARCHAR(2))",
        "CREATE TABLE IF NOT EXISTS SYS_ID_TABLE (NAME_ID VARCHAR(30), AUTO_ID VARCHAR(30))",
    };
    for (const char *sql : tables)
        db.exec(QString::fromUtf8(sql));
    for (const char *t : {"SYS_USER_TABLE", "SYS_COMPANY_TABLE", "SYS_COMPOSE_TABLE", "SYS_PROGRAM_TABLE",
                          "SYS_RIGHT_TABLE", "SYS_ID_TABLE"})
        db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
}

} // namespace testing_support
