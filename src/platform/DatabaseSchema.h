#pragma once
// The tables of the archives database: every table the program reads or writes,
// with its columns, declared types, keys and indexes, and the rows that an empty
// database starts with. A new database file gets all of it when it is first
// opened; the schema version stored in the file (PRAGMA user_version) lets a
// later program upgrade an older file.
//
// Declared types say what a column holds and how wide it is, so that the
// data-set layer can type its fields from them:
//   VARCHAR(n)  text of at most n GBK bytes (a Chinese character counts 2);
//               SQLite does not enforce the width, the program's input limits do
//   DATE        a date stored as text 'YYYY-MM-DD'
//   INTEGER     a whole number;  FLOAT  a floating-point number;  BLOB  bytes
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class Database;

struct ColumnSpec
{
    QString name;
    QString type;
};

struct TableSpec
{
    QString name;
    QString origin; // where the table comes from, in the program's own words
    QList<ColumnSpec> columns;
    QStringList key;              // primary key columns, empty for none
    QList<QStringList> indexes;   // secondary (non-unique) indexes
    // Indexes of the orders the windows offer: each column under the GBK
    // collation that ORDER BY uses, so a list's first page needs no sort.
    QList<QStringList> sortIndexes = {};
};

namespace DatabaseSchema {

inline constexpr int CurrentVersion = 5;

const QList<TableSpec> &tables();
// The table of that name (any letter case; a ".DB" suffix is ignored), or null.
const TableSpec *find(QStringView name);

// True when some table declares a column of that name (any letter case) as DATE.
bool isDateColumn(QStringView column);

// True when some table declares a column of that name (any letter case) as
// VARCHAR and none declares it otherwise.
bool isTextColumn(QStringView column);

// CREATE TABLE and CREATE INDEX statements of one table.
QString createTableSql(const TableSpec &table);
QStringList createIndexSql(const TableSpec &table);

// Brings an open database up to the current schema in one transaction: creates
// every missing table and index, seeds tables it has just created, runs the
// upgrades from the stored version and stores the current version. A file that
// is already current is left untouched. Raises EngineError.
void apply(Database &db);
int storedVersion(Database &db);

} // namespace DatabaseSchema
