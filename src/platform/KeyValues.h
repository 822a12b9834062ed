#pragma once
// The primary key values that name a listed record, kept exactly as SQLite
// stored them, one after another in a byte string: a list compares a row's
// values with the kept ones to tell its record from another stored under the
// same rowid (SQLite hands the rowid of a deleted last row out again).
#include <string>

struct sqlite3_stmt;

namespace KeyValues {

// Keeps the statement's value in `column` (read after the row's other
// values were taken, in the type SQLite stored: nothing converts it).
void append(std::string &out, sqlite3_stmt *h, int column);
// Keeps `count` nulls: the null side of an outer join.
void appendNulls(std::string &out, int count);
// Moves `at` past one kept value.
void skip(const char *&at);
// Whether the kept value at `at` is the statement's value in `column`,
// type and bytes alike; `at` moves past the kept value.
bool same(const char *&at, sqlite3_stmt *h, int column);

} // namespace KeyValues
