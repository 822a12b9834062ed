#pragma once
// The change clock of a connection: one generation number that grows with
// every row the connection inserts, updates or deletes (SQLite's update
// hook), every rollback that undid rows, and every commit of another program
// noticed through PRAGMA data_version. A list reads a row again once the
// clock moved for it since the row was read.
//
// While a list watches, each changed row is noted with its generation, so a
// list tells a row changed since read, and a row inserted under a listed
// rowid (SQLite reuses rowids: another record). A rollback takes its level's
// inserts back and counts the rows it undid as changed; another program's
// commit counts as a change of every row. An insert above the largest rowid
// any watcher lists (listsUpTo), under a rowid not noted before, is noted
// nowhere (a million rows added beside a list note none); when the last
// watcher ends, every note goes.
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
    // The generation, after a look at other programs' commits: Cached does
    // not look (a paint), OncePerPass once a pass of the event loop (a walk),
    // Now whenever asked. A look never waits: under a lock it is left for later.
    enum class Look { Cached, OncePerPass, Now };
    quint64 generation(Look look = Look::OncePerPass);
    // Looks at other programs' commits now (under a read transaction of its
    // own, which no lock refuses); raises when the file cannot be read.
    void lookAtOthers();

    // The generation, without a look.
    quint64 now() const { return m_now; }

    // Rows are noted from now on, while the returned handle lives (it keeps
    // this alive); `since` is set to now().
    std::shared_ptr<void> watch(quint64 &since);

    // A number for a table's name (no schema or quotes; any letter case).
    int tableId(const QString &table);
    // Whether the row changed after `since` (undone by a rollback included),
    // or another connection committed since.
    bool changedSince(int table, qint64 rowid, quint64 since) const;
    // Whether a row was inserted under the rowid after `since`.
    bool insertedSince(int table, qint64 rowid, quint64 since) const;
    // Whether any row of the table changed after `since` (a table a sub-select
    // reads, any row of which may decide any listed row).
    bool tableChangedSince(int table, quint64 since) const;
    // A watcher lists rows of the table with rowids up to `largest` (the
    // table's largest rowid when its keys were read).
    void listsUpTo(int table, qint64 largest);

    // Whether this connection changed the row after `since` (another
    // connection's commits left out).
    bool changedHereSince(int table, qint64 rowid, quint64 since) const;
    // The last row this connection inserted into the table while a list
    // watched, and when; null when there is none.
    struct Inserted
    {
        qint64 rowid = 0;
        quint64 at = 0;
    };
    const Inserted *lastInserted(int table) const;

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
    std::vector<Inserted> m_lastInserted; // by table id
    // The table the hook named last: SQLite passes the same name each row.
    const char *m_lastName = nullptr;
    QByteArray m_lastNameCopy;
    int m_lastId = -1;
};
