#pragma once
// The few common routines the query component needs: the message boxes and the
// one-statement SQL routines. They follow the program's common routines (same
// titles, texts and results) and sit here, behind one small namespace, so that
// the query can switch to those routines in one place once they are shared.
#include <QString>

class Database;

namespace QueryRoutines {

// "提示信息" warning box.
void ShowWarning(const QString &text);
// "错误信息" error box.
void ShowError(const QString &text);
// Text + " ?" with Yes and No; true for Yes.
bool AskYesNo(const QString &text);

// Runs one statement; false on any failure, without a message.
bool ExecSql(Database &db, const QString &sql);
// First field of the first row as text ("" without a row or for null).
// Errors propagate as EngineError.
QString GetSqlText(Database &db, const QString &sql);
// The first field's text read as a number (thousands commas allowed); 0
// without a row or for text that is no number.
double GetSqlNumber(Database &db, const QString &sql);

} // namespace QueryRoutines
