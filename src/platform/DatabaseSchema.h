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
#include <functional>

class Database;

struct ColumnSpec
{
    QString name;
    QString type;
};

// Closes an index's columns in TableSpec::indexes: the table's primary key
// columns the index lacks follow, and the index keeps the name its listed
// columns give it. A list whose keys an index gives reads the primary key
// that names each record from the same index then (see SqlQuery).
inline constexpr const char *ThenPrimaryKey = "+PRIMARY KEY";

struct TableSpec
{
    QString name;
    QString origin; // where the table comes from, in the program's own words
    QList<ColumnSpec> columns;
    QStringList key;              // primary key columns, empty for none
    QList<QStringList> indexes;   // secondary (non-unique) indexes
    // Indexes of the orders the windows offer: each column under the GBK
    // collation that ORDER BY uses, so a list's first page needs no sort,
    // then the primary key columns the index lacks (as ThenPrimaryKey).
    QList<QStringList> sortIndexes = {};
};

// One index of a register: its name, its table and the statement that makes it.
struct IndexSpec
{
    QString name;
    QString table;
    QString sql;
    bool operator==(const IndexSpec &) const = default;
};

namespace DatabaseSchema {

inline constexpr int CurrentVersion = 7;

const QList<TableSpec> &tables();
// The table of that name (any letter case; a ".DB" suffix is ignored), or null.
const TableSpec *find(QStringView name);

// True when some table declares a column of that name (any letter case) as DATE.
bool isDateColumn(QStringView column);

// True when some table declares a column of that name (any letter case) as
// VARCHAR and none declares it otherwise.
bool isTextColumn(QStringView column);

// The CREATE TABLE statement of one table, and the indexes the schema gives it.
QString createTableSql(const TableSpec &table);
QList<IndexSpec> indexesOf(const TableSpec &table);

// Brings an open database up to the current schema in one transaction: creates
// every missing table, seeds tables it has just created, runs the upgrades
// from the stored version, builds every index the register lacks (the
// schema's and those of the index source) and stores the current version. A
// file that is current and lacks no index is left untouched; one written by a
// later program too. A failure (a full disk) leaves the file as it was.
// Raises EngineError.
void apply(Database &db);
int storedVersion(Database &db);

// ---- the indexes a register lacks ----------------------------------------------------

// The indexes a register needs beyond its schema's (those its field
// definitions ask for); asked each time a register opens, once its schema
// tables are there or about to be made. Without a source there are none.
using IndexSource = std::function<QList<IndexSpec>(Database &db)>;
void setIndexSource(IndexSource source);

// How the user is shown that indexes are being built. It is given the build,
// which opens and ends its own transaction, and whether the build is part of
// opening the register; it runs the build once and passes on what the build
// raises, unless it has told the user and the caller may go on. It is asked
// only with no transaction open and only when there are records to index.
// Without one, builds run unseen.
using IndexBuildPresenter = std::function<void(const std::function<void()> &build, bool opening)>;
void setIndexBuildPresenter(IndexBuildPresenter presenter);

// The indexes of `wanted` that the register does not hold (by name).
QList<IndexSpec> missingIndexes(Database &db, const QList<IndexSpec> &wanted);
// The indexes of `wanted` the register holds under their name but of another
// definition.
QList<IndexSpec> changedIndexes(Database &db, const QList<IndexSpec> &wanted);
// Builds the indexes of `wanted` that the register lacks, all in one
// transaction, through the presenter. Raises EngineError.
void buildIndexes(Database &db, const QList<IndexSpec> &wanted);

} // namespace DatabaseSchema
