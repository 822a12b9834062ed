#pragma once
// The common routines every window calls: message boxes, one-statement SQL
// routines, folder and text helpers. What drives widgets (bringing a window to
// the front, filling a combo box, the main-menu groups) is the window
// framework's: framework/WindowRoutines.h.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "platform/SqlQuery.h"

class QDate;
class QWidget;
class DataSet;

// ---- message boxes ------------------------------------------------------------
// Titles "提示信息" (warning, question) and "错误信息" (error). The box is owned
// by the active window, brought to the front first.

// Shows Text + " ?" with Yes and No; true when the user answers Yes.
bool AskYesNo(const QString &text);
// The same question with 否 as the default answer: for a question about
// deleting or replacing data, where Enter pressed without reading keeps it.
bool AskYesNoDefaultNo(const QString &text);
void ShowError(const QString &text);
void ShowWarning(const QString &text);
// As above over the given window (none: the application's own).
void ShowOwnedError(QWidget *owner, const QString &text);
void ShowOwnedWarning(QWidget *owner, const QString &text);
// The same warning before work that goes on once it is read: true when the
// clerk answers 确定 (a click or Enter); Esc or the box's close button answer
// false, and the work is left undone.
bool WarnBeforeGoingOn(QWidget *owner, const QString &text);
// The program's title, 档案管理系统, which titles the report engine's messages.
QString ProgramTitle();
// A plain message (no icon) titled with ProgramTitle().
void ShowPlain(const QString &text);

// ---- SQL routines -----------------------------------------------------------------
// The database name of every statement of the program.
inline constexpr const char *MainDatabaseName = "VelArchivesDataBase";

// The connection a database name stands for; raises EngineError for an
// unknown name.
Database &DatabaseByName(const QString &databaseName);

// Opens a new query on the statement (no automatic calculated fields, fetching
// every row, parameters not read from the text) and hands it to the caller.
// A failure frees the query and propagates.
std::unique_ptr<SqlQuery> OpenSql(const QString &databaseName, const QString &sql);
// Runs one statement; false on any failure, without a message.
bool ExecSql(const QString &databaseName, const QString &sql);
bool ExecSqlFmt(const QString &databaseName, const QString &pattern, const QVariantList &args);
// First field of the first row as text ("" without a row, or for null).
// Errors propagate as EngineError.
QString GetSqlText(const QString &databaseName, const QString &sql);
QString GetSqlTextFmt(const QString &databaseName, const QString &pattern, const QVariantList &args);
// The first field's text read with MoneyToFloat (0 without a row).
double GetSqlNumber(const QString &databaseName, const QString &sql);
// The first row: one field gives its value, several a QVariantList of them;
// no row gives a null QVariant.
QVariant GetSqlRow(const QString &databaseName, const QString &sql);
QVariant GetSqlRowFmt(const QString &databaseName, const QString &pattern, const QVariantList &args);

// printf-style formatting with the conversions d, u, x, s, f, e, g, n, m and %%,
// flags "-", width and precision, and "*" taking them from the arguments.
// An argument of the wrong kind or a missing one raises std::invalid_argument.
QString Format(const QString &pattern, const QVariantList &args);

// The text of the named field of every row of the open query, walked from
// its first row to its end with its controls disabled; the query is left
// after its last row. A missing field raises.
QStringList FieldValues(DataSet &query, const QString &fieldName);

// ---- folders and files -------------------------------------------------------------
// The folder an alias points at ("" when the alias is unknown).
QString GetAliasPath(const QString &alias);
bool FolderExists(const QString &path);
// The system's temporary folder, with a trailing separator.
QString GetTempFolder();
// Copies a file or a folder with its contents, creating folders and overwriting
// files: into Destination when that is an existing folder, else as Destination.
bool CopyFiles(const QString &source, const QString &destination);

// ---- texts and numbers ------------------------------------------------------------
// The piece after the N-th separator up to the next one; N = -1 the piece after
// the last separator (the whole text when there is none); N = 0 or missing
// separators give "".
QString ExtractPiece(const QString &text, const QString &separator, int n);
// The last Count characters of "000000000" + Text.
QString PadZeros(const QString &text, int count);
// The number in a money text ("1,234.50", blanks around): 0 when it does not convert.
double MoneyToFloat(const QString &text);
int IntMax(int a, int b);
int IntMin(int a, int b);
// num / den rounded to the nearest integer, halves to even; den > 0.
int roundHalfEven(qint64 num, qint64 den);

// ---- dates --------------------------------------------------------------------------
// Reads a date in the process's short date format (year, month, day with the date
// separator); a two-digit year falls within the century window. Invalid: a null date.
QDate StrToDate(const QString &text);
// Formats a date in the short date format, e.g. "2024-03-05".
QString DateToStr(const QDate &date);
