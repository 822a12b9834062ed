#pragma once
// The common routines as the query component uses them: the message boxes are
// the program's own; the one-statement SQL routines run on the query's own
// connection rather than on a connection named by its database name.
#include <QString>

class Database;

namespace QueryRoutines {

void ShowWarning(const QString &text);
void ShowError(const QString &text);
bool AskYesNo(const QString &text);
// A question about deleting: 否 is the default answer.
bool AskYesNoDefaultNo(const QString &text);

// Runs one statement; false on any failure, without a message.
bool ExecSql(Database &db, const QString &sql);
// First field of the first row as text ("" without a row or for null).
// Errors propagate as EngineError.
QString GetSqlText(Database &db, const QString &sql);
// The first field's text read as a number (thousands commas allowed); 0
// without a row or for text that is no number.
double GetSqlNumber(Database &db, const QString &sql);

} // namespace QueryRoutines
