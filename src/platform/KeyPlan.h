#pragma once
// How a list reads its statement: a pure function of the statement's text and
// what SQLite says about it (StatementFacts).
//
// A plain select from tables is read by key. The statement is wrapped, not
// taken apart, so that its WHERE, joins, ORDER BY and parameters keep their
// meaning; the rowids of its tables follow its own columns (vel_key_0, ...):
//
//   keys     SELECT vel_key_0, ... FROM (<statement with keys>)
//   a row    SELECT * FROM (<statement with keys, no order>)
//                WHERE vel_key_0 IS :VEL_KEY_0 AND ...
//   totals   SELECT <aggregates> FROM (<statement with keys, no order>)
//
// SQLite flattens each wrapper into the statement, so a row read by key is
// read only if it still meets its conditions. A statement whose rows have no
// keys, or whose wrapping could change its rows (DISTINCT, GROUP BY, HAVING,
// LIMIT, compounds, aggregates, sub-selects, views or functions in FROM), is
// read whole. The speed rules (KeyPlan::Rule) change only how SQLite finds
// the same rows; the plan's tests pin each.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// What SQLite says about a prepared statement and the tables it names.
struct StatementFacts
{
    struct Column
    {
        QString name;   // the result column's name
        QString table;  // the table and column it comes from; empty for an expression
        QString origin;
    };
    std::vector<Column> columns;
    // SQLite's plan for the statement (EXPLAIN QUERY PLAN), a line a step.
    QStringList plan;
    // Whether `table` (as SQLite names it, without schema or quotes) has a
    // column named `column`.
    std::function<bool(const QString &table, const QString &column)> tableHasColumn;
};

// A large list of two tables joined on one column, read in two walks (JoinLookup).
struct JoinPlan
{
    QString pairsText;      // the walked and the joined rowid of each row, and the values the order needs
    QString pairsFrom;      // its FROM and WHERE, the end of pairsText
    QString keyText;        // the walked table's rowids in the list's order
    QString listSizeText;   // the walked table's largest rowid
    QString listRowsText;   // and its rows
    QString joinedSizeText; // and the joined table's largest rowid
    bool listFirst = true;  // the walked table comes first in FROM
    QString listQualifier;  // how the walked table's columns are qualified
    QString joinedQualifier; // and the joined table's
    // Where the order needs no joined value: each table walked in its join
    // column's order, column and rowid first (JoinLookup::Table::addMerged).
    QString listWalkHead, listWalkFrom; // further columns go between the two
    QString joinedWalkText;
    QString listColumn, joinedColumn; // the join columns, as SQLite names them
};

struct KeyPlan
{
    // The rules of the planner, as they shaped this plan.
    enum Rule : unsigned {
        // The statement wrapped; its rows listed by the rowids of its tables.
        ByKey = 1u << 0,
        // An outer join: a key may be null (the missing side).
        NullableKeys = 1u << 1,
        // Without an ORDER BY the keys are read with the statement's own
        // columns: the keys alone might come from another index, in another order.
        OwnOrder = 1u << 2,
        // Speed: a WHERE that tests more than joins has its rows found first
        // and then sorted (+column), not every row read in the order's index.
        SortAfterFinding = 1u << 3,
        // Speed: one table, a page of close rowids read in one walk of its range.
        RangeRead = 1u << 4,
        // Speed: totals, rows and ranges read the statement without its
        // order (else an aggregate walks the order's index, a lookup a row).
        Unordered = 1u << 5,
        // Speed: two tables joined on one column, read in two walks (JoinPlan).
        JoinTwoWalks = 1u << 6,
        // Speed: without an ORDER BY, a walk of one table reads its keys
        // alone, in rowid order (that walk's order), not with its columns.
        RowidOrder = 1u << 7,
    };
    // A caller may plan without any of these, to measure what each saves.
    static constexpr unsigned SpeedRules = SortAfterFinding | RangeRead | Unordered | JoinTwoWalks | RowidOrder;
    unsigned rules = 0;
    QString whole;      // why the statement is read whole; empty when it is read by key
    QStringList tables; // the table of each key, as SQLite names it (no schema, no quotes)
    QStringList schemas; // the schema named before each table ("" for none)
    QString keyText;    // the keys in the statement's order; with OwnOrder the statement's columns come first
    QString keyList;    // the keys' names as keyText selects them ("vel_key_0, vel_key_1")
    QString rowText;    // one row by its keys (:VEL_KEY_0, ...), its keys after its columns
    QString rangeText;  // RangeRead: the rows with vel_key_0 between :VEL_KEY_0 and :VEL_KEY_1
    QString totalsFrom; // the statement as a sub-select, for aggregates over its rows
    // The names its sub-selects use (upper case, unquoted); the tables they
    // read are watched whole (tablesRead).
    QStringList subSelectNames;
    std::optional<JoinPlan> join;

    bool byKey() const { return rules & ByKey; }
    bool has(Rule rule) const { return rules & rule; }
};

// The name of the parameters that take the keys: ":VEL_KEY_0", ...
inline constexpr const char *KeyParameterPrefix = "VEL_KEY_";

// `rulesOff`: the speed rules (KeyPlan::SpeedRules) not to apply.
KeyPlan planKeys(const QString &sql, const StatementFacts &facts, unsigned rulesOff = 0);

// The key statement with result columns (`columns`, quoted) after the keys,
// rows in the same order; OwnOrder's as it is; empty for a whole read.
QString keysWithColumns(const KeyPlan &plan, const QStringList &columns);
// The join plan's walk of its walked table with its `columns` (quoted) after
// its rowids; its pairs with further `columns` (qualified SQL) after theirs.
QString joinKeysWithColumns(const JoinPlan &join, const QStringList &columns);
QString joinPairsWithColumns(const JoinPlan &join, const QStringList &columns);
// Whether reading values with the keys adds no row lookup: each step of the
// plan with values (EXPLAIN QUERY PLAN lines) that uses an index is a step of
// the keys' plan (a walk of the table is none: the footers walk it anyway).
bool valuesReadWithoutLookups(const QStringList &keysPlan, const QStringList &withValuesPlan);

// The statement up to its first ';' outside literals, names and comments,
// without the comments and spaces after its last token.
QString statementBody(const QString &sql);

// The named parameters (":NAME", "@NAME", "$NAME") of an SQL text, outside
// literals, quoted names and comments, in order, each once (names compare
// without regard to case).
QStringList statementParameterNames(const QString &sql);

struct sqlite3;
struct sqlite3_stmt;
// Steps `sql` on `db`, handing each row to `row`; false when it cannot be
// prepared or stops before its end.
bool eachRow(sqlite3 *db, const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &row);
// The facts of a prepared statement on its connection.
StatementFacts statementFacts(sqlite3 *db, sqlite3_stmt *stmt);
// The tables a prepared statement reads, as SQLite names them (those of its
// sub-selects and views too), each once; false when that cannot be told.
bool tablesRead(sqlite3 *db, sqlite3_stmt *stmt, QStringList &tables);
// Whether `table` is a table whose rows have rowids reached as `_rowid_`
// (not a view, not WITHOUT ROWID, no column of its own of that name).
bool tableHasRowids(sqlite3 *db, const QString &schema, const QString &table);
