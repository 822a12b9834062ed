#pragma once
// The common routines the grids use (message boxes, one-statement SQL, the
// money-text parser and the logged-on user), reached through one small
// header so that the grids build on their own. Each routine behaves as the
// program's common routine of the same name.
#include <QString>
#include <memory>

class Database;
class SqlQuery;

namespace gridcommon {

// "提示信息" boxes: a question shows Text + " ?" with Yes and No.
bool AskYesNo(const QString &text);
void ShowWarning(const QString &text);

// The connection of a database name ("VelArchivesDataBase"); raises
// EngineError for an unknown name.
Database &DatabaseByName(const QString &databaseName);
// Runs one statement; false on any failure, without a message.
bool ExecSql(const QString &databaseName, const QString &sql);
// Opens a statement and hands the open query to the caller; errors propagate.
std::unique_ptr<SqlQuery> OpenSql(const QString &databaseName, const QString &sql);

// A number text with blanks and thousands commas; 0 when it does not convert.
double MoneyToFloat(const QString &text);

// The logged-on user's id.
QString CurrentUserID();

} // namespace gridcommon
