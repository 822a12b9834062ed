#pragma once
// The change clock of a connection: one generation number that grows with
// every row the connection inserts, updates or deletes, every rollback that
// undid rows, and every commit of another program that was noticed. A list
// notes the generation its rows were read at and reads them again once the
// clock moved for them; the rows below tell which did.
//
// A list keeps the keys of its rows from its open on (rowids); SQLite may hand
// a rowid out again once its row is deleted (a table without AUTOINCREMENT
// gives the next row the largest rowid + 1). SQLite's update hook tells every
// row the connection inserts, updates or deletes; while a list watches, each
// such row is noted here with the change count at the time, so that a list can
// tell whether the row a key finds is still the record it listed (no row was
// inserted under that rowid since it opened) and whether a row changed since
// it was read. A rollback takes the inserts of its level back and counts the
// rows it undid as changed again. Commits of other connections are noticed
// through PRAGMA data_version, which the clock looks at itself (generation)
// and count as a change of every row, since which rows they changed is not
// known.
//
// Memory: a row is noted only where a watcher may list it. A list tells the
// largest rowid of each of its tables when it opens (listsUpTo); an insert
// above the largest rowid any watcher's table had, under a rowid not noted
// before, names a row no list holds and is counted but not noted (adding a
// million rows beside an open list notes none of them). Once the last
// watcher ends, every note goes and its memory is given back.
//
// A list whose statement reads tables beside the ones it lists (a sub-select
// among its columns or in its WHERE) asks whether anything in such a table
// changed (tableChangedSince): any row of it may decide any listed row.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

struct sqlite3;
class Database;

class ChangeClock : public std::enable_shared_from_this<ChangeClock>
{
public:
    // The generation, after a look at other programs' commits as `look`
    // says: Cached does not look (a paint), OncePerPass looks at most once in
    // a pass of the window thread's event loop (EventPasses), so that a walk
    // of many rows inside one pass looks once, Now looks whenever asked (a
    // walk that starts). A look never waits for another program's lock:
    // while it keeps the file the look is left for later.
    enum class Look { Cached, OncePerPass, Now };
    quint64 generation(Look look = Look::OncePerPass);
    // Looks at other programs' commits now (a read under its own read
    // transaction: its lock cannot refuse the look); raises when the file
    // cannot be read for another cause.
    void lookAtOthers();

    // The changes counted so far: it grows with every row the connection
    // inserts, updates or deletes, every rollback of a level that changed
    // rows, and every commit of another connection that was noticed.
    quint64 now() const { return m_now; }

    // Rows are noted from now on, while the returned handle lives (it keeps
    // this alive); `since` is set to now().
    std::shared_ptr<void> watch(quint64 &since);

    // A number for a table's name (without schema or quotes; letter case
    // does not matter), for the questions below.
    int tableId(const QString &table);
    // Whether the row changed after `since`: inserted, updated, deleted, or
    // undone by a rollback; also after any noticed commit of another connection.
    bool changedSince(int table, qint64 rowid, quint64 since) const;
    // Whether a row was inserted under the rowid after `since`: whatever the
    // rowid named before is gone.
    bool insertedSince(int table, qint64 rowid, quint64 since) const;
    // Whether any row of the table changed after `since` (as changedSince
    // for each of its rows).
    bool tableChangedSince(int table, quint64 since) const;
    // A watcher lists rows of the table with rowids up to `largest` (the
    // table's largest rowid when its keys were read).
    void listsUpTo(int table, qint64 largest);

    // Whether this connection changed the row after `since` (another
    // connection's commits left out).
    bool changedHereSince(int table, qint64 rowid, quint64 since) const;
    // The rowid of the last row this connection inserted into the table
    // while a list watched, and when; false when there is none.
    bool lastInserted(int table, qint64 &rowid, quint64 &at) const;

    // When another connection's commit was last noticed (0: never).
    quint64 otherConnectionAt() const { return m_otherConnection; }

    // Another connection committed: any row may have changed.
    void otherConnectionChanged();

    // A transaction level begins: the mark to give back when it is rolled back.
    quint64 levelBegun() const { return m_now; }
    // The level begun at `mark` was rolled back: its inserts are taken back
    // and every row it changed counts as changed again.
    void levelRolledBack(quint64 mark);

    // Installs the update hook that feeds this on `db`; `owner` is the
    // connection whose transactions and other writers' commits it follows.
    void installOn(sqlite3 *db, Database *owner = nullptr);
    // The connection closes: no look any more.
    void detach() { m_owner = nullptr; }

private:
    static void hook(void *self, int op, const char *database, const char *table, qint64 rowid);
    void noted(int op, const char *table, qint64 rowid);
    void trim();

    struct Row
    {
        quint64 changed = 0;
        quint64 inserted = 0;
    };
    const Row *rowOf(int table, qint64 rowid) const; // null: not noted
    struct Noted
    {
        int table;
        qint64 rowid;
        quint64 at;
        quint64 insertedBefore; // the row's `inserted` before an insert noted here
        bool insert;
    };
    quint64 m_now = 0;
    Database *m_owner = nullptr;
    sqlite3 *m_db = nullptr;
    std::optional<qint64> m_dataVersion; // PRAGMA data_version when last asked
    quint64 m_lookedIn = 0;               // the pass (EventPasses) of the last look
    quint64 m_otherConnection = 0; // when another connection's commit was last noticed
    std::multiset<quint64> m_watchers; // when each watcher began
    QHash<QByteArray, int> m_tableIds; // upper-case UTF-8 name -> id
    std::vector<std::unordered_map<qint64, Row>> m_rows; // by table id
    std::vector<quint64> m_tableChanged; // by table id: when a row of it last changed
    std::vector<qint64> m_listedUpTo; // by table id: the largest rowid a watcher may list
    std::vector<Noted> m_noted; // in order of `at`
    quint64 m_insertUnnoted = 0; // when an insert was last counted and not noted
    struct Inserted
    {
        qint64 rowid = 0;
        quint64 at = 0;
    };
    std::vector<Inserted> m_lastInserted; // by table id
    // The table the hook named last: SQLite passes the same name each row.
    const char *m_lastName = nullptr;
    QByteArray m_lastNameCopy;
    int m_lastId = -1;
};
