#include "platform/ChangeClock.h"
#include "platform/DataEngine.h"
#include "platform/EventPasses.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sqlite3.h>

std::shared_ptr<void> ChangeClock::watch(quint64 &since)
{
    since = m_now;
    const auto at = m_watchers.insert(m_now);
    return std::shared_ptr<void>(nullptr, [self = shared_from_this(), at](void *) {
        self->m_watchers.erase(at);
        self->trim();
    });
}

int ChangeClock::tableId(const QString &table)
{
    const QByteArray key = table.toUpper().toUtf8();
    const auto it = m_tableIds.constFind(key);
    if (it != m_tableIds.constEnd())
        return *it;
    const int id = int(m_rows.size());
    m_tableIds.insert(key, id);
    m_rows.emplace_back();
    m_tableChanged.push_back(0);
    m_listedUpTo.push_back(std::numeric_limits<qint64>::min());
    return id;
}

void ChangeClock::listsUpTo(int table, qint64 largest)
{
    if (table >= 0 && std::size_t(table) < m_listedUpTo.size())
        m_listedUpTo[std::size_t(table)] = std::max(m_listedUpTo[std::size_t(table)], largest);
}

bool ChangeClock::tableChangedSince(int table, quint64 since) const
{
    if (m_otherConnection > since)
        return true;
    return table >= 0 && std::size_t(table) < m_tableChanged.size() && m_tableChanged[std::size_t(table)] > since;
}

const ChangeClock::Row *ChangeClock::rowOf(int table, qint64 rowid) const
{
    if (table < 0 || std::size_t(table) >= m_rows.size())
        return nullptr;
    const auto &rows = m_rows[std::size_t(table)];
    const auto it = rows.find(rowid);
    return it == rows.end() ? nullptr : &it->second;
}

bool ChangeClock::changedSince(int table, qint64 rowid, quint64 since) const
{
    return m_otherConnection > since || changedHereSince(table, rowid, since);
}

bool ChangeClock::insertedSince(int table, qint64 rowid, quint64 since) const
{
    const Row *row = rowOf(table, rowid);
    return row && row->inserted > since;
}

bool ChangeClock::changedHereSince(int table, qint64 rowid, quint64 since) const
{
    const Row *row = rowOf(table, rowid);
    return row && row->changed > since;
}

const ChangeClock::Inserted *ChangeClock::lastInserted(int table) const
{
    const bool known = table >= 0 && std::size_t(table) < m_lastInserted.size() && m_lastInserted[std::size_t(table)].at;
    return known ? &m_lastInserted[std::size_t(table)] : nullptr;
}

quint64 ChangeClock::generation(Look look)
{
    if (look == Look::Cached || !m_owner)
        return m_now;
    const quint64 pass = EventPasses::current();
    if (look == Look::OncePerPass && pass != 0 && pass == m_lookedIn)
        return m_now;
    m_lookedIn = pass;
    try {
        lookAtOthers();
    } catch (const EngineError &) {
        // The file cannot be read: the next read of rows looks, and tells.
    }
    return m_now;
}

void ChangeClock::lookAtOthers()
{
    if (!m_owner || !m_db)
        return;
    // Asked of SQLite without waiting: another program's lock fails the look
    // alone (a transaction stays as it was), and the next look asks again.
    Database::NoLockWait quick(*m_owner);
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    const qint64 version = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) {
        if ((rc & 0xFF) == SQLITE_BUSY)
            return;
        m_owner->raise(rc, QStringLiteral("PRAGMA data_version"));
    }
    if (m_dataVersion && *m_dataVersion != version)
        otherConnectionChanged();
    m_dataVersion = version;
}

void ChangeClock::otherConnectionChanged() { m_otherConnection = ++m_now; }

void ChangeClock::levelRolledBack(quint64 mark)
{
    if (m_now == mark)
        return; // nothing happened inside the level
    const quint64 at = ++m_now;
    // A watcher that began inside the level read rows that are gone or
    // different now, none of which were noted for it; and the inserts the
    // level made without a note are known by no rowid.
    if ((!m_watchers.empty() && *m_watchers.rbegin() > mark) || m_insertUnnoted > mark)
        m_otherConnection = at;
    for (auto n = m_noted.rbegin(); n != m_noted.rend() && n->at > mark && n->at != at; ++n) {
        Row &row = m_rows[std::size_t(n->table)][n->rowid];
        if (n->insert && row.inserted == n->at)
            row.inserted = n->insertedBefore;
        row.changed = at;
        m_tableChanged[std::size_t(n->table)] = at;
        n->at = at;
        n->insert = false;
    }
}

void ChangeClock::installOn(sqlite3 *db, Database *owner)
{
    m_db = db;
    m_owner = owner;
    m_dataVersion.reset();
    sqlite3_update_hook(
        db, [](void *self, int op, const char *, const char *table, sqlite3_int64 rowid) {
            static_cast<ChangeClock *>(self)->noted(op, table, qint64(rowid));
        },
        this);
}

void ChangeClock::noted(int op, const char *table, qint64 rowid)
{
    const quint64 at = ++m_now;
    if (m_watchers.empty())
        return;
    if (table != m_lastName || m_lastNameCopy != table) {
        m_lastName = table;
        m_lastNameCopy = QByteArray(table);
        m_lastId = tableId(QString::fromUtf8(table));
    }
    const auto id = std::size_t(m_lastId);
    m_tableChanged[id] = at;
    auto &rows = m_rows[id];
    const bool insert = op == SQLITE_INSERT;
    if (insert) {
        // Kept even for an insert noted nowhere: a list that added the row
        // itself takes its key from here.
        if (m_lastInserted.size() <= id)
            m_lastInserted.resize(id + 1);
        m_lastInserted[id] = {rowid, at};
    }
    // Above every rowid a watcher lists, and not a rowid noted before (one
    // deleted and taken again): no list holds this row.
    if (insert && rowid > m_listedUpTo[id] && rows.find(rowid) == rows.end()) {
        m_insertUnnoted = at;
        return;
    }
    Row &row = rows[rowid];
    m_noted.push_back({m_lastId, rowid, at, row.inserted, insert});
    row.changed = at;
    if (insert)
        row.inserted = at;
}

void ChangeClock::trim()
{
    if (m_watchers.empty()) {
        // Nobody asks any more: the notes go, and their memory with them.
        std::vector<Noted>().swap(m_noted);
        std::vector<Inserted>().swap(m_lastInserted);
        for (auto &rows : m_rows)
            std::unordered_map<qint64, Row>().swap(rows);
        std::fill(m_listedUpTo.begin(), m_listedUpTo.end(), std::numeric_limits<qint64>::min());
        return;
    }
    // What happened before the oldest watcher began concerns nobody.
    const quint64 oldest = *m_watchers.begin();
    std::size_t drop = 0;
    while (drop < m_noted.size() && m_noted[drop].at <= oldest) {
        const Noted &n = m_noted[drop++];
        auto &rows = m_rows[std::size_t(n.table)];
        const auto it = rows.find(n.rowid);
        if (it != rows.end() && it->second.changed <= oldest && it->second.inserted <= oldest)
            rows.erase(it);
    }
    m_noted.erase(m_noted.begin(), m_noted.begin() + std::ptrdiff_t(drop));
    if (m_noted.capacity() > 4 * m_noted.size() + 1024)
        m_noted.shrink_to_fit();
}
