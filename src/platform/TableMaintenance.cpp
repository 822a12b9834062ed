/*
 * Each public operation first turns the given name into the table's stored name: it drops a ".DB"
 * suffix and then looks the name up in sqlite_master without regard to letter case. An EngineError
 * is caught and turned into a Failure through its primary SQLite code. verifyTable and packTable
 * run through onStoredTable. rebuildTable does its own lookup, because it also reads the table and
 * index definitions, and then copies the rows out, recreates the table and puts the rows back in
 * one transaction. packDatabase reindexes each table through packTable before one VACUUM.
 */
#include "platform/TableMaintenance.h"
#include "platform/DataEngine.h"

#include <functional>
#include <sqlite3.h>

namespace TableMaintenance {

// Masking keeps the primary code of an extended one: SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xFF =
// 5, SQLITE_BUSY. A code left over from a success is never counted.
bool Result::diskFull() const { return failure != Failure::None && (sqliteCode & 0xFF) == SQLITE_FULL; }
bool Result::lockedByOtherProgram() const { return failure != Failure::None && (sqliteCode & 0xFF) == SQLITE_BUSY; }

namespace {

QString identifier(const QString &name)
{
    QString n = name;
    // Doubling each quote keeps the name one identifier: a"b becomes "a""b".
    n.replace('"', "\"\"");
    return '"' + n + '"';
}

QString bareName(const QString &table)
{
    // Only a trailing ".DB" in any letter case is cut, after trimming, so " Orders.db " gives
    // "Orders".
    QString n = table.trimmed();
    if (n.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive))
        n.chop(3);
    return n;
}

Failure failureOf(const EngineError &e)
{
    const int primary = e.sqliteCode() & 0xFF;
    // Busy and locked both mean the data is held elsewhere, so the caller sees TableInUse.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return Failure::TableInUse;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return Failure::Damaged;
    return Failure::Other;
}

Result failed(Failure f, const QString &message, int sqliteCode = 0)
{
    Result r;
    r.failure = f;
    r.message = message;
    r.sqliteCode = sqliteCode;
    return r;
}

// The table's name as stored (letter case of the schema), or empty when it does
// not exist.
QString storedName(Database &db, const QString &table)
{
    return db.scalar("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :N COLLATE NOCASE",
                     {{"N", bareName(table)}})
        .toString();
}

// Runs `work` on the table's stored name: refused when the database is not
// open or the table does not exist; an engine error is the result's failure.
Result onStoredTable(Database &db, const QString &table, const std::function<Result(const QString &name)> &work)
{
    if (!db.isOpen())
        return failed(Failure::NotOpen, QString());
    try {
        const QString name = storedName(db, table);
        if (name.isEmpty())
            return failed(Failure::NoDefinition, table);
        return work(name);
    } catch (const EngineError &e) {
        return failed(failureOf(e), e.message(), e.sqliteCode());
    }
}

} // namespace

QStringList listTables(Database &db) { return db.isOpen() ? db.tables() : QStringList(); }

Result verifyTable(Database &db, const QString &table)
{
    return onStoredTable(db, table, [&db](const QString &name) {
        auto st = db.prepare("PRAGMA integrity_check(" + identifier(name) + ")");
        Result r;
        while (st->step()) {
            const QString line = st->value(0).toString();
            if (line != QLatin1String("ok"))
                r.problems << line;
        }
        if (!r.problems.isEmpty()) {
            r.failure = Failure::Damaged;
            r.message = r.problems.first();
        }
        return r;
    });
}

Result rebuildTable(Database &db, const QString &table)
{
    if (!db.isOpen())
        return failed(Failure::NotOpen, QString());
    QString name;
    QString tableSql;
    QStringList indexSql;
    // The definitions are read before the transaction begins, because the table is dropped inside
    // it.
    try {
        name = storedName(db, table);
        if (name.isEmpty())
            return failed(Failure::NoDefinition, table);
        tableSql = db.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :N", {{"N", name}}).toString();
        auto st = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = :N AND sql IS NOT NULL");
        st->bind("N", name);
        while (st->step())
            indexSql << st->value(0).toString();
    } catch (const EngineError &e) {
        // Any engine error while reading definitions is reported as NoDefinition rather than
        // through failureOf.
        return failed(Failure::NoDefinition, e.message());
    }
    if (tableSql.isEmpty())
        return failed(Failure::NoDefinition, name);

    Result r;
    const QString copy = QStringLiteral("temp.vel_rebuild_rows");
    // Built from the stored name, so rows of "Orders" go to KEYVIOL_Orders.
    const QString aside = QStringLiteral("KEYVIOL_") + name;
    try {
        inTransaction(db, [&] {
            db.exec("DROP TABLE IF EXISTS " + copy);
            // "WHERE 0" copies only the column layout into the temp schema: no rows and no
            // constraints, so any row fits.
            db.exec("CREATE TABLE " + copy + " AS SELECT * FROM main." + identifier(name) + " WHERE 0");
            // Rows straight from the table's own b-tree: a damaged index must
            // neither hide rows nor invent them.
            {
                auto read = db.prepare("SELECT * FROM main." + identifier(name) + " NOT INDEXED");
                const int columns = read->columnCount();
                QStringList marks;
                for (int i = 0; i < columns; ++i)
                    marks << QStringLiteral(":c%1").arg(i);
                auto write = db.prepare("INSERT INTO " + copy + " VALUES (" + marks.join(',') + ")");
                while (read->step()) {
                    for (int i = 0; i < columns; ++i)
                        write->bind(QStringLiteral("c%1").arg(i), read->value(i));
                    write->step();
                    write->reset();
                }
            }
            db.exec("DROP TABLE main." + identifier(name));
            // The indexes are recreated before the rows return, so each row is checked against
            // every unique index as well as the table's own constraints.
            db.exec(tableSql);
            for (const QString &sql : indexSql)
                db.exec(sql);
            QList<qlonglong> rejected;
            {
                // Rows go back one at a time, so a failed constraint rejects only that row.
                auto rows = db.prepare("SELECT rowid FROM " + copy + " ORDER BY rowid");
                auto put = db.prepare("INSERT INTO main." + identifier(name) + " SELECT * FROM " + copy
                                      + " WHERE rowid = :R");
                while (rows->step()) {
                    const qlonglong rowid = rows->value(0).toLongLong();
                    put->bind("R", rowid);
                    try {
                        put->step();
                        ++r.rowsKept;
                    } catch (const EngineError &e) {
                        // Only constraint failures are set aside. Any other error is rethrown and
                        // ends the whole rebuild.
                        if ((e.sqliteCode() & 0xFF) != SQLITE_CONSTRAINT)
                            throw;
                        rejected << rowid;
                    }
                    put->reset();
                }
            }
            if (!rejected.isEmpty()) {
                // A set-aside table left by an earlier rebuild receives more rows; it is not
                // replaced.
                if (!db.tableExists(aside))
                    db.exec("CREATE TABLE main." + identifier(aside) + " AS SELECT * FROM " + copy + " WHERE 0");
                auto move = db.prepare("INSERT INTO main." + identifier(aside) + " SELECT * FROM " + copy
                                       + " WHERE rowid = :R");
                for (qlonglong rowid : rejected) {
                    move->bind("R", rowid);
                    move->step();
                    move->reset();
                }
                r.rowsSetAside = int(rejected.size());
                r.setAsideTable = aside;
            }
            db.exec("DROP TABLE " + copy);
        });
    } catch (const EngineError &e) {
        const Failure f = failureOf(e);
        // Lock failures stay TableInUse; any other error, damage included, becomes RebuildFailed.
        return failed(f == Failure::TableInUse ? f : Failure::RebuildFailed, e.message(), e.sqliteCode());
    }
    return r;
}

Result packTable(Database &db, const QString &table)
{
    return onStoredTable(db, table, [&db](const QString &name) {
        db.exec("REINDEX main." + identifier(name));
        return Result();
    });
}

Result packDatabase(Database &db, const QStringList &skip)
{
    if (!db.isOpen())
        return failed(Failure::NotOpen, QString());
    // Refused before any table is reindexed, so an open transaction changes nothing.
    if (db.transactionDepth() > 0)
        return failed(Failure::TableInUse, QStringLiteral("a transaction is open"));
    QStringList skipped;
    for (const QString &s : skip)
        skipped << bareName(s).toUpper();
    for (const QString &t : listTables(db)) {
        if (skipped.contains(t.toUpper()))
            continue;
        const Result r = packTable(db, t);
        // The first table that fails stops the pack: later tables are not reindexed and VACUUM
        // does not run.
        if (!r.ok())
            return r;
    }
    try {
        db.exec("VACUUM");
    } catch (const EngineError &e) {
        // VACUUM refuses while statements run or a transaction is open.
        const Failure f = failureOf(e);
        // The message text decides: an Other error that mentions "progress" or "transaction" is
        // reported as TableInUse.
        const bool held = e.message().contains("progress") || e.message().contains("transaction");
        return failed(f == Failure::Other && held ? Failure::TableInUse : f, e.message(), e.sqliteCode());
    }
    return Result();
}

} // namespace TableMaintenance
