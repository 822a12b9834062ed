// The list of a data set: the keys its statement gave at open, the values
// read by key a page at a time, rows dropped when their key finds nothing,
// and the totals of its listed records.
#include "platform/DataSet.h"
#include "platform/Checks.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"

#include <QMetaObject>
#include <QTimer>
#include <numeric>
#include <sqlite3.h>
#include <utility>

// ---- the connection: its change clock and its transactions -----------------------------

ChangeClock *DataSet::clock()
{
    Database *db = connection();
    return db ? db->changeClock().get() : nullptr;
}

quint32 DataSet::generation(ChangeClock::Look look)
{
    ChangeClock *c = clock();
    if (!c)
        return 0;
    return quint32(c->generation(m_cacheOnly > 0 ? ChangeClock::Look::Cached : look) - m_clockBase);
}

bool DataSet::changedSince(quint32 slot, quint32 since) const
{
    return keyChangedSince(keyOf(slot), m_clockBase + since);
}

bool DataSet::writeOpen()
{
    const Database *db = connection();
    return db && db->transactionDepth() > 0;
}

void DataSet::inWrite(const std::function<void()> &work)
{
    Database *db = connection();
    if (!db)
        return work();
    db->begin();
    const auto undo = onFailure([&] { db->rollback(); });
    work();
    db->commit();
}

void DataSet::openRecords(std::vector<ColumnInfo> &columns, bool refresh)
{
    if (isUniDirectional()) {
        openCursor(columns);
        bindFields();
        resetRecords();
        fetchNextUni();
        return;
    }
    // The keys, the totals and the first page come from one read transaction.
    inWrite([&] {
        openCursor(columns);
        if (refresh) {
            bool same = columns.size() == m_columns.size();
            for (std::size_t i = 0; same && i < columns.size(); ++i)
                same = columns[i].name.compare(m_columns[i].name, Qt::CaseInsensitive) == 0;
            if (!same)
                error(QStringLiteral("The result columns changed; close and open the data set"));
        } else {
            bindFields();
        }
        resetRecords();
        m_clockBase = clock() ? clock()->now() : 0;
        m_keyWidth = readKeys(m_keys);
        if (m_keyWidth > 0) {
            const std::size_t n = m_keys.size() / std::size_t(m_keyWidth);
            if (n >= std::size_t(std::numeric_limits<int>::max()))
                error(QStringLiteral("Too many records"));
            m_slots = Slots(n); // each a listed row not read yet
            m_order.resize(n);
            std::iota(m_order.begin(), m_order.end(), quint32(0));
            loadAt(0);
        } else {
            while (const char *row = fetchRow(*m_arena)) {
                m_order.push_back(quint32(m_slots.size()));
                m_slots.push_back(Slot{.cur = row});
            }
        }
        openTotals();
        checkInvariants();
    });
}

// ---- the list's bookkeeping ------------------------------------------------------------

void DataSet::checkInvariants() const
{
#ifdef VEL_CHECK_INVARIANTS
    // A longer list goes unwalked: a batch delete over a million records
    // would take milliseconds a record.
    constexpr std::size_t WalkedSlots = 100000;
    if (!s_bookkeepingWalks || m_slots.size() > WalkedSlots) {
        VEL_LIST_ASSERT(this, m_cur >= -1 && m_cur < int(m_order.size()));
        VEL_LIST_ASSERT(this, m_goneCount >= 0 && std::size_t(m_goneCount) <= m_order.size());
        VEL_LIST_ASSERT(this, m_order.size() <= m_slots.size() && m_pending.size() <= m_slots.size());
        return;
    }
    const auto fail = [this](const char *what) { velCheckFailed(what, __FILE__, __LINE__, this); };
    std::size_t visible = 0, pending = 0, unposted = 0;
    int gone = 0;
    for (const Slot &s : m_slots) {
        visible += !s.unlisted;
        pending += s.pending;
        unposted += s.unposted;
        if (s.gone) {
            ++gone;
            if (s.unlisted)
                fail("a slot marked gone is not listed");
        }
        if (s.unposted && s.unlisted)
            fail("an unposted record is not listed");
    }
    // Equal counts and no slot listed twice: each list holds its slots exactly.
    const auto holdsExactly = [&](const std::vector<quint32> &list, std::size_t flagged, auto flag, const char *what) {
        if (flagged != list.size())
            fail(what);
        std::vector<bool> seen(m_slots.size());
        for (quint32 at : list) {
            if (at >= m_slots.size() || !flag(m_slots[at]) || seen[at])
                fail(what);
            seen[at] = true;
        }
    };
    holdsExactly(m_order, visible, [](const Slot &s) { return !s.unlisted; }, "m_order holds not exactly the visible slots");
    holdsExactly(m_pending, pending, [](const Slot &s) { return s.pending; }, "m_pending holds not exactly the pending slots");
    if (gone != m_goneCount)
        fail("m_goneCount is not the number of slots marked gone");
    if (unposted > (m_state == DataSetState::Insert ? 1u : 0u))
        fail("an unposted record outside an insert");
    if (m_cur < -1 || m_cur >= int(m_order.size()))
        fail("the current row lies outside the list");
#endif
}

// ---- rows read by key -------------------------------------------------------------------

void DataSet::keyAdded(quint32 slot)
{
    Slot &s = m_slots[slot];
    if (m_keyWidth == 0 || keyed(slot) || !s.cur || s.status == RecordStatus::Deleted)
        return;
    const std::size_t w = std::size_t(m_keyWidth);
    std::vector<qint64> key(w);
    if (!keyOfInserted(s.cur, key.data()))
        return;
    if (m_keys.size() < (std::size_t(slot) + 1) * w)
        m_keys.resize((std::size_t(slot) + 1) * w, 0);
    std::copy(key.begin(), key.end(), m_keys.begin() + std::ptrdiff_t(slot * w));
    s.ownKey = true;
    readAlone(slot, generation()); // as written
}

bool DataSet::staleAt(int pos)
{
    const quint32 at = m_order[std::size_t(pos)];
    const Slot &slot = m_slots[at];
    // Read before: again when its row changed since its page was read,
    // unless the data set holds a change of its own for it.
    if (slot.page == NoPage || slot.pending || (pos == m_cur && editing()))
        return false;
    const quint32 readAt = m_pages[slot.page].readAt;
    return readAt != generation() && changedSince(at, readAt);
}

std::vector<const char *> DataSet::readByKey(const std::vector<quint32> &at, rowstore::Arena &arena)
{
    std::vector<qint64> keys;
    keys.reserve(at.size() * std::size_t(m_keyWidth));
    for (quint32 slot : at)
        keys.insert(keys.end(), keyOf(slot), keyOf(slot) + m_keyWidth);
    std::vector<const char *> rows(at.size());
    fetchByKeys(keys.data(), int(at.size()), rows.data(), arena);
    return rows;
}

void DataSet::loadAt(int pos, ReadFor why)
{
    if (m_keyWidth == 0 || pos < 0 || pos >= int(m_order.size()))
        return;
    const quint32 at = m_order[std::size_t(pos)];
    if (m_slots[at].gone || !keyed(at))
        return;
    if (m_cacheOnly > 0) {
        askReader(pos);
        return;
    }
    const bool readBefore = m_slots[at].cur != nullptr;
    std::vector<quint32> wanted;
    if (readBefore) {
        if (!staleAt(pos))
            return;
        // The page is read again whole: each of its rows still shown as it
        // read them, but those the data set holds a change of its own for.
        const quint32 page = m_slots[at].page;
        const quint32 current = m_cur >= 0 ? m_order[std::size_t(m_cur)] : NoSlot;
        for (quint32 r : m_pages[page].rows) {
            const Slot &s = m_slots[r];
            if (s.page == page && !s.unlisted && s.cur && !s.gone && !s.pending && !s.unposted
                && s.status == RecordStatus::Unmodified && keyed(r) && !(r == current && editing()))
                wanted.push_back(r);
        }
    } else {
        const int first = pos - pos % PageRows;
        const int last = std::min(first + PageRows, int(m_order.size()));
        for (int p = first; p < last; ++p)
            if (rowUnread(p))
                wanted.push_back(m_order[std::size_t(p)]);
    }
    const quint32 now = generation();
    std::vector<const char *> rows;
    std::unique_ptr<rowstore::Arena> arena = newPageArena();
    // The reader never waits for another program's lock, nor a move to a row
    // read before (shown as read, left to the reader) outside a change or a
    // transaction here (whose unit the refusal is); any other move waits.
    const bool leaveToReader = readBefore && why == ReadFor::Move && !writeOpen();
    std::optional<Database::NoLockWait> atOnce;
    if ((leaveToReader || why == ReadFor::Reader) && connection())
        atOnce.emplace(*connection());
    try {
        rows = readByKey(wanted, *arena);
    } catch (const EngineError &e) {
        arena->clear();
        m_freeArenas.push_back(std::move(arena));
        if (!e.lockedByOtherProgram())
            throw;
        if (leaveToReader) {
            askReader(pos);
            return;
        }
        if (why != ReadFor::Reader)
            m_refusals = std::max(m_refusals, 2); // the move tells the clerk: the reader no more
        throw;
    }
    m_refusals = 0;
    const quint32 page = newPage(now, std::move(arena));
    m_pages[page].rows = wanted;
    bool changed = false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        Slot &s = m_slots[wanted[i]];
        if (!rows[i]) {
            markGone(wanted[i]);
            changed = true;
            continue;
        }
        if (s.cur) {
            addToTotals(s.cur, -1);
            addToTotals(rows[i], 1);
            changed = true;
        } else {
            // The totals counted the row as it was then: changed, count again.
            if (!m_totalsStale && !m_totals.empty() && changedSince(wanted[i], countedAt(s))) {
                m_totalsStale = true;
                changed = true;
            }
        }
        s.cur = rows[i];
        setPage(wanted[i], page);
    }
    // No check here, on every page's path: the drop of a row gone checks.
    if (changed)
        touch();
}

bool DataSet::rowUnread(int row) const
{
    if (m_keyWidth == 0 || row < 0 || row >= int(m_order.size()))
        return false;
    const quint32 at = m_order[std::size_t(row)];
    const Slot &s = m_slots[at];
    return !s.cur && !s.gone && keyed(at);
}

int DataSet::RowsRead() const
{
    return int(std::count_if(m_order.begin(), m_order.end(), [this](quint32 at) { return m_slots[at].cur; }));
}

const char *DataSet::rowAt(int pos)
{
    loadAt(pos);
    const Slot &s = m_slots[m_order[std::size_t(pos)]];
    // A row that went shows nothing, but to its own delete's events.
    return s.gone && !m_deleting ? nullptr : s.cur;
}

// ---- the reader: the rows a paint asked for, read after it ------------------------------

void DataSet::askReader(int pos)
{
    const quint32 at = m_order[std::size_t(pos)];
    if ((m_slots[at].cur && !staleAt(pos)) || !wantFill())
        return;
    if (m_wanted.empty() || m_wanted.back().slot != at)
        m_wanted.push_back({pos, at});
}

bool DataSet::wantFill()
{
    if (m_failedAt == generation())
        return false; // told already: asked again once the database changed
    m_failedAt.reset();
    if (!m_fillRetry || !m_fillRetry->isActive())
        postFill();
    return true;
}

void DataSet::postFill()
{
    if (m_fillPosted)
        return;
    m_fillPosted = true;
    const quint64 openId = m_openId;
    QMetaObject::invokeMethod(
        this,
        [this, openId] {
            m_fillPosted = false;
            if (m_openId == openId)
                fill();
        },
        Qt::QueuedConnection);
}

// A refusal is tried again every RetryMs and told once while the lock lasts;
// another failure is told and not tried again until the database changes.
void DataSet::fill()
{
    if (!Active()) {
        m_wanted.clear();
        m_recountWanted = false;
        return;
    }
    // Rows found gone (by a read, a move or an earlier fill, each of which
    // posted this fill) leave the list here, where no paint is under way.
    if (m_goneCount > 0 && m_state == DataSetState::Browse)
        dropGone(nullptr, false, true);
    const bool recountNow = m_recountWanted && m_totalsStale && !m_totals.empty() && m_keyWidth > 0;
    if (!recountNow)
        m_recountWanted = false;
    if ((m_wanted.empty() || m_keyWidth == 0) && !recountNow)
        return;
    std::vector<Wanted> wanted;
    wanted.swap(m_wanted);
    int first = std::numeric_limits<int>::max(), last = -1;
    // Told in words the clerk can act on: the table or a listed column changed
    // (SQLite's schema errors, or result columns unlike the open's), else the file.
    const auto failed = [&](bool schemaChanged) {
        m_recountWanted = false;
        m_failedAt = generation();
        const QString text = schemaChanged ? QStringLiteral("列表中的记录不能读取：列表所用的表或列已被其它程序改变或删除。"
                                                            "请关闭该窗口后重新打开")
                                           : QStringLiteral("列表中的记录不能读取：档案库文件读写错误或已损坏。"
                                                            "请关闭该窗口后重新打开，仍不能读取时请告知系统维护人员");
        UserPrompts::show({.kind = UserPrompts::Kind::Warning, .title = QStringLiteral("提示信息"), .text = text});
    };
    try {
        for (const Wanted &want : wanted) {
            int pos = want.pos;
            if (pos >= int(m_order.size()) || m_order[std::size_t(pos)] != want.slot)
                pos = positionOf(want.slot); // rows came or went meanwhile
            if (pos < 0)
                continue;
            loadAt(pos, ReadFor::Reader);
            first = std::min(first, pos);
            last = std::max(last, pos);
        }
        if (recountNow) {
            // The totals a paint found stale, counted without waiting for
            // another program's lock (refused: tried again like the rows).
            std::optional<Database::NoLockWait> atOnce;
            if (connection())
                atOnce.emplace(*connection());
            recount();
            m_recountWanted = false;
            m_refusals = 0;
        }
    } catch (const EngineError &e) {
        if (e.lockedByOtherProgram()) {
            // Tried again later, without waiting; told when the lock outlasts
            // the first try (not for a moment's commit, nor after a move told it).
            m_wanted.insert(m_wanted.begin(), wanted.begin(), wanted.end());
            if (!m_fillRetry) {
                m_fillRetry = new QTimer(this);
                m_fillRetry->setSingleShot(true);
                m_fillRetry->setInterval(RetryMs);
                connect(m_fillRetry, &QTimer::timeout, this, [this] { fill(); });
            }
            m_fillRetry->start();
            if (++m_refusals == 2)
                throw;
            return;
        }
        const int primary = e.sqliteCode() & 0xFF;
        failed(primary == SQLITE_ERROR || primary == SQLITE_SCHEMA);
        return;
    } catch (const DataSetError &) {
        failed(true); // the statement's result columns changed under the list
        return;
    }
    if (last >= 0) {
        m_tmpCalcPos = -1; // calculated from rows not read yet
        emit rowsFilled(first, last);
    }
    if (recountNow) {
        touch();
        emit totalsCounted();
    }
}

quint32 DataSet::newPage(quint32 readAt, std::unique_ptr<rowstore::Arena> arena)
{
    quint32 id;
    if (!m_freePages.empty()) {
        id = m_freePages.back();
        m_freePages.pop_back();
    } else {
        id = quint32(m_pages.size());
        m_pages.emplace_back();
    }
    Page &page = m_pages[id];
    page.readAt = readAt;
    page.named = 0;
    page.rows.clear();
    if (arena) {
        page.arena = std::move(arena);
        m_held.push_back(id);
    }
    return id;
}

void DataSet::setPage(quint32 slot, quint32 page)
{
    Slot &s = m_slots[slot];
    const quint32 old = s.page;
    if (old == page)
        return;
    s.page = page;
    if (page != NoPage)
        ++m_pages[page].named;
    // A page of the list's arena goes with its last row; one of its own
    // arena waits for the next page (a value just read from it may be in use).
    if (old != NoPage && --m_pages[old].named == 0 && !m_pages[old].arena)
        freePage(old);
}

void DataSet::readAlone(quint32 slot, quint32 readAt)
{
    const quint32 page = newPage(readAt, nullptr);
    m_pages[page].rows.push_back(slot);
    setPage(slot, page);
}

void DataSet::freePage(quint32 page)
{
    Page &p = m_pages[page];
    if (p.arena) {
        p.arena->clear();
        m_freeArenas.push_back(std::move(p.arena));
        m_held.erase(std::find(m_held.begin(), m_held.end(), page));
    }
    std::vector<quint32>().swap(p.rows);
    m_freePages.push_back(page);
}

std::unique_ptr<rowstore::Arena> DataSet::newPageArena()
{
    // Past MaxPages a page no row names any more gives its arena back, else
    // the oldest page that can go.
    if (m_held.size() >= MaxPages) {
        const auto unnamed = std::find_if(m_held.begin(), m_held.end(), [this](quint32 p) { return m_pages[p].named == 0; });
        if (unnamed != m_held.end()) {
            freePage(*unnamed);
        } else {
            for (std::size_t i = 0; i < m_held.size(); ++i) {
                if (letGo(m_held[i]))
                    break;
            }
        }
    }
    if (m_freeArenas.empty())
        return std::make_unique<rowstore::Arena>(std::size_t(64) << 10); // about a page of rows
    auto arena = std::move(m_freeArenas.back());
    m_freeArenas.pop_back();
    return arena;
}

bool DataSet::letGo(quint32 page)
{
    Page &p = m_pages[page];
    const rowstore::Arena &arena = *p.arena;
    const quint32 current = m_cur >= 0 && m_cur < int(m_order.size()) ? m_order[std::size_t(m_cur)] : NoSlot;
    // Only rows left as read may show this page's values, and no change kept aside.
    for (quint32 at : p.rows) {
        const Slot &s = m_slots[at];
        if (const char *orig = changeOf(at).orig; orig && arena.owns(orig))
            return false;
        if (s.unlisted || !s.cur || !arena.owns(s.cur))
            continue;
        if (at == current || s.pending || s.unposted || s.gone || s.status != RecordStatus::Unmodified)
            return false;
    }
    for (quint32 at : p.rows)
        if (m_slots[at].cur && arena.owns(m_slots[at].cur))
            m_slots[at].cur = nullptr;
    // The rows keep naming the page (when it read them); its arena goes.
    p.arena->clear();
    m_freeArenas.push_back(std::move(p.arena));
    m_held.erase(std::find(m_held.begin(), m_held.end(), page));
    return true;
}

void DataSet::markGone(quint32 at)
{
    Slot &s = m_slots[at];
    if (writeOpen()) {
        if (m_goneInWrite.empty())
            m_clockSeen = generation();
        m_goneInWrite.push_back({at, generation(), s.cur != nullptr});
    }
    if (s.cur)
        addToTotals(s.cur, -1);
    else if (!m_totals.empty() && changedSince(at, countedAt(s)))
        m_totalsStale = true; // counted with values not in memory: the totals are counted again
    s.gone = true;
    ++m_goneCount;
    // Rows cannot leave while a grid paints them: they go at the next move,
    // or in the reader's fill.
    postFill();
}

void DataSet::reviveUndone()
{
    if (m_goneInWrite.empty())
        return;
    // A rollback moved the clock; so did any other change (looked at below).
    const quint32 now = generation();
    const bool open = writeOpen();
    if (now == m_clockSeen && open)
        return; // the clock stands, and the transaction goes on
    m_clockSeen = now;
    std::vector<GoneInWrite> still; // not back, the transaction still open
    std::vector<GoneInWrite> wanted;
    for (const GoneInWrite &g : m_goneInWrite) {
        const Slot &s = m_slots[g.slot];
        // Only a row lost to another's write: the data set's own take their
        // own way back (CancelUpdates, Delete).
        if (s.status != RecordStatus::Unmodified || s.pending || s.unposted || !keyed(g.slot))
            continue;
        if (!s.unlisted && !s.gone)
            continue; // back already (a delete of its own that failed put it back)
        if (changedSince(g.slot, g.at))
            wanted.push_back(g);
        else if (open)
            still.push_back(g);
    }
    // In list order: each goes back before the record that followed it.
    std::sort(wanted.begin(), wanted.end(), [](const GoneInWrite &a, const GoneInWrite &b) { return a.slot < b.slot; });
    if (!wanted.empty()) {
        std::vector<quint32> back;
        for (const GoneInWrite &g : wanted)
            back.push_back(g.slot);
        const std::vector<const char *> rows = readByKey(back, *m_arena);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const GoneInWrite &g = wanted[i];
            if (!rows[i]) {
                if (open)
                    still.push_back({g.slot, now, g.hadValues});
                continue;
            }
            Slot &s = m_slots[g.slot];
            s.cur = rows[i];
            readAlone(g.slot, now);
            if (g.hadValues)
                addToTotals(s.cur, 1);
            else
                m_totalsStale = true; // it left the totals by a count of its own
            if (!s.unlisted) {
                // Marked gone, not dropped yet.
                if (s.gone) {
                    s.gone = false;
                    --m_goneCount;
                }
                touch();
                notify(DataEvent::DataSetChanged);
                continue;
            }
            quint32 anchor = changeOf(g.slot).anchor;
            for (std::size_t guard = 0; anchor != NoSlot && m_slots[anchor].unlisted; ++guard)
                anchor = guard > m_slots.size() ? NoSlot : changeOf(anchor).anchor;
            const int pos = anchor == NoSlot ? int(m_order.size()) : positionOf(anchor);
            insertVisible(pos, g.slot);
            if (m_cur >= pos)
                ++m_cur;
            touch();
            notify(DataEvent::RecordInserted, nullptr, pos);
        }
        if (m_cur < 0 && !m_order.empty()) {
            m_cur = 0;
            m_bof = m_eof = false;
            recalcCurrent();
        }
    }
    m_goneInWrite.swap(still);
    checkInvariants();
}

void DataSet::dropGone(int *follow, bool backward, bool current)
{
    if (!follow) {
        // A move or the reader's fill: the list may change here.
        generation(ChangeClock::Look::OncePerPass);
        reviveUndone();
    }
    if (m_goneCount == 0)
        return; // nothing to drop: every move comes here
    // The current record stays (shown empty) until the data set leaves it,
    // or until control is back in the event loop (`current`).
    bool currentWent = false;
    for (int pos = int(m_order.size()) - 1; pos >= 0 && m_goneCount > 0; --pos) {
        const quint32 at = m_order[std::size_t(pos)];
        if (!m_slots[at].gone || (pos == m_cur && !current))
            continue;
        m_slots[at].gone = false; // out of the list for good
        --m_goneCount;
        removeVisible(pos);
        if (follow && (pos < *follow || (backward && pos == *follow)))
            --*follow;
        if (pos == m_cur) {
            // The record that moves into its place is current.
            m_cur = std::min(pos, int(m_order.size()) - 1);
            currentWent = true;
        } else if (pos < m_cur) {
            --m_cur;
        }
        touch();
        notify(DataEvent::RecordRemoved, nullptr, pos);
    }
    if (currentWent) {
        m_bof = m_eof = m_order.empty();
        recalcCurrent();
    }
    checkInvariants();
}

int DataSet::reach(int pos, bool backward)
{
    for (;;) {
        if (backward)
            pos = std::min(pos, int(m_order.size()) - 1);
        if (pos < 0 || pos >= int(m_order.size()))
            return backward ? -1 : int(m_order.size());
        loadAt(pos);
        if (!m_slots[m_order[std::size_t(pos)]].gone)
            return pos;
        if (pos == m_cur)
            pos += backward ? -1 : 1;
        else
            dropGone(&pos, backward);
    }
}

void DataSet::leaveGoneCurrent()
{
    if (m_cur < 0 || !m_slots[m_order[std::size_t(m_cur)]].gone)
        return;
    dropGone(nullptr, false, true);
    m_bof = m_eof = m_order.empty();
}

void DataSet::moveTo(int pos)
{
    silentMove(pos);
    dropGone(); // the record left, when its row had gone
    if (m_cur < 0 && !m_order.empty())
        silentMove(0);
}

// ---- totals -----------------------------------------------------------------------------------


void DataSet::addToTotals(const char *row, int sign)
{
    if (!row)
        return;
    for (TotalItem &item : m_totals)
        item.totals.add(ListTotals::amountOf(rowstore::cellOf(row, item.column)), sign);
}

void DataSet::openTotals()
{
    m_totals.clear();
    m_totalsStale = false;
    m_totalsAt = generation();
    std::vector<int> columns;
    for (const QString &name : std::as_const(m_totalNames)) {
        const Field *f = FindField(name);
        if (!f || f->m_kind != FieldKind::Data || f->m_column < 0)
            continue;
        if (std::any_of(m_totals.begin(), m_totals.end(), [&](const TotalItem &i) { return i.column == f->m_column; }))
            continue;
        m_totals.push_back({f->m_column, {}});
        columns.push_back(f->m_column);
    }
    if (m_totals.empty())
        return;
    std::vector<ListTotals::Sum> totals;
    if (m_keyWidth == 0 || !totalRows(columns, totals) || totals.size() != m_totals.size()) {
        m_totalsStale = true;
        return;
    }
    for (std::size_t i = 0; i < m_totals.size(); ++i)
        m_totals[i].totals = totals[i];
}

void DataSet::recount()
{
    m_totalsStale = false;
    m_totalsAt = generation();
    for (TotalItem &item : m_totals)
        item.totals = ListTotals::Sum();
    // The rows in memory as they stand; the others as the database holds them.
    std::vector<quint32> unread;
    auto countUnread = [&] {
        rowstore::Arena scratch;
        for (const char *row : readByKey(unread, scratch))
            addToTotals(row, 1);
        unread.clear();
    };
    const auto staleOnFailure = onFailure([&] { m_totalsStale = true; }); // counted again
    for (quint32 at : m_order) {
        const Slot &s = m_slots[at];
        if (s.gone)
            continue; // its values left the totals when it went
        if (s.cur) {
            addToTotals(s.cur, 1);
        } else if (keyed(at)) {
            setPage(at, NoPage); // counted from now on as the database holds it
            unread.push_back(at);
            if (unread.size() >= std::size_t(PageRows) * 10)
                countUnread();
        }
    }
    if (!unread.empty())
        countUnread();
}

bool DataSet::TotalsOf(const Field *field, Totals &totals)
{
    VEL_ASSERT(!field || field->m_dataSet == this);
    totals = Totals();
    if (!Active() || isUniDirectional())
        return true;
    if (!field || field->m_dataSet != this || field->m_kind != FieldKind::Data || field->m_column < 0)
        return false;
    const int column = field->m_column;
    if (std::none_of(m_totals.begin(), m_totals.end(), [&](const TotalItem &i) { return i.column == column; })) {
        m_totals.push_back({column, {}});
        m_totalsStale = true;
    }
    if (m_totalsStale && m_cacheOnly > 0 && m_keyWidth > 0) {
        // A paint reads no database: the reader counts them once it is over.
        totals.counted = false;
        if (wantFill())
            m_recountWanted = true;
        return true;
    }
    if (m_totalsStale)
        recount();
    for (const TotalItem &item : m_totals)
        if (item.column == column && item.totals.count > 0)
            totals = {item.totals.count, item.totals.total(), item.totals.decimals};
    return true;
}
