#pragma once
// The five reports a register starts with: their rows in SYS_PRINT_NAME_TABLE
// (written by enrolment) and their template bodies, files named by PRINT_ID in
// the database folder. The bodies are this program's own designs, laid out
// here with the template model and written with the template writer, so they
// are ordinary templates: the designer opens them, and what the office saves
// replaces them.
//
//   200700000007  ArchiveForm               档案资料             list of archive records (landscape)
//   200700000008  QueryArchiveDetail        档案明细资料查询报表  list of details with their archive (landscape)
//   200700000009  SelectArchivesDetailForm  档案明细资料报表      one archive record above its details
//   200700000010  SelectArchivesLend        档案借阅单            slip of the current lending
//   200700000011  QueryArchiveLendForm      档案借阅资料查询报表  list of lendings, overdue ones marked (landscape)
//
// A template names its fields by their captions, as the designer writes them
// ("[档案编号]"), so the designs take the captions and the columns of the
// register's field definitions at the time they are written (the default
// definitions while a table is still empty): the standard columns first, then
// the office's further fields as far as the page is wide. Fields an office
// defines or renames later are not added to a design already written.
//
// A body is written only where none exists, to a temporary name that is then
// renamed into place without replacing anything, so a body the office has
// changed is never overwritten.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Database;

namespace default_reports {

// One report every register starts with.
struct SeededReport
{
    const char *id;    // PRINT_ID, also the name of its body file
    const char *index; // PRINT_INDEX: the list window that prints it
    const char *name;  // PRINT_NAME
    const char *type;  // PRINT_TYPE: "M" or "MD"
};

// The five, in the order enrolment writes them.
const QList<SeededReport> &seeded();

// The template body of a seeded report, laid out for the field definitions
// `db` holds; empty for any other id.
QByteArray templateBody(const QString &id, Database &db);

// Writes the body of each seeded report that has its row in
// SYS_PRINT_NAME_TABLE and no body file in `folder`. The ids written go to
// `written`. False when a body could not be written or the register could not
// be read (the reason is logged); an empty folder writes nothing.
bool deliverMissing(Database &db, const QString &folder, QStringList *written = nullptr);

} // namespace default_reports
