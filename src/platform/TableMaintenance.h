#pragma once
// Maintenance of the tables of an open database: verifying and rebuilding one
// table, and packing (re-indexing every table, then reclaiming free space).
// Table names may carry a ".DB" suffix, as table lists of the program write
// them. Nothing here raises: every result says whether it succeeded and, when
// not, which kind of failure stopped it, so that the caller can choose its
// message.
#include <QString>
#include <QStringList>

class Database;

namespace TableMaintenance {

enum class Failure {
    None,
    NotOpen,       // the database is not open
    TableInUse,    // a transaction or a running statement holds the database
    NoDefinition,  // the table, or its stored definition, cannot be found or read
    Damaged,       // verification found damage (listed in problems)
    RebuildFailed, // the rebuild could not be completed; the table is as it was
    Other,         // any other engine failure (message says which)
};

struct Result
{
    Failure failure = Failure::None;
    QString message;        // the engine's message for a failure
    int sqliteCode = 0;     // SQLite's extended result code behind a failure, when it had one
    QStringList problems;   // what verification found
    int rowsKept = 0;       // rebuild: rows written back
    int rowsSetAside = 0;   // rebuild: rows that violated a key or a required column
    QString setAsideTable;  // rebuild: where those rows went, when there were some
    bool ok() const { return failure == Failure::None; }
    // The failure came of a disk without room for what had to be written.
    bool diskFull() const;
    // The failure came of another program's lock on the file, past the wait.
    bool lockedByOtherProgram() const;
};

// The tables of the database in name order.
QStringList listTables(Database &db);

// Checks one table and its indexes (PRAGMA integrity_check on the table).
Result verifyTable(Database &db, const QString &table);

// Rebuilds one table from its stored definition in one transaction: its rows
// are read straight from the table (no index is trusted), the table and its
// indexes are dropped and created again from the definition, and the rows are
// written back. A row that violates a key or a required column goes to the
// table KEYVIOL_<table> (same columns, no key), created when needed.
Result rebuildTable(Database &db, const QString &table);

// Rebuilds the indexes of one table (REINDEX).
Result packTable(Database &db, const QString &table);
// Packs the database: every table but those in `skip` (any letter case, ".DB"
// ignored) is re-indexed, then the whole file is compacted once (VACUUM).
Result packDatabase(Database &db, const QStringList &skip = {});

} // namespace TableMaintenance
