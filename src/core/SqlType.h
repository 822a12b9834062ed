#pragma once
// The SQL dialect a query, find dialog or counter statement is written in.
enum class TSqlType {
    urStandard,   // the program's own local SQL
    urSql_Server,
    urAccess,
};
