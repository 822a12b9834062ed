#pragma once
// The data set: records in order with fields, a current record, a state,
// events around every operation, and cached updates written on ApplyUpdates.
// SqlQuery fills it from a statement; data sources (DataSource.h) tell bound
// controls and grids of every change. Records are held compactly (RowStore.h);
// the list (DataSetList.cpp) is fixed at open: its keys in order, values read
// by key a page at a time, a result without keys read whole. An edited
// record's fetched values stay while its cached change is pending (":OLD_").
//
// AfterScroll fires after Open, First, Last, Next, Prior, MoveBy, setRecNo,
// GotoBookmark, a Locate that finds, Append, Insert, Delete and the Cancel of
// an insert; after navigation even when it cannot move, once per request.
// Moving off a record being edited posts it first. A Before event that raises
// (SilentAbort or any other) stops the operation before anything changed.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ChangeClock.h"
#include "platform/DataSetErrors.h"
#include "platform/Field.h"
#include "platform/ListTotals.h"
#include "platform/RowStore.h"

class DataSource;
class Database;
class QTimer;

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };
enum class UpdateKind { Modify, Insert, Delete };
// What OnUpdateError decides for a failed cached change: Fail raises it (the
// default), Abort aborts silently, Skip keeps the change cached and goes on,
// Retry runs it again, Applied counts it as written without running it.
enum class UpdateAction { Fail, Abort, Skip, Retry, Applied };
// The cached state of the current record.
enum class RecordStatus : quint8 { Unmodified, Modified, Inserted, Deleted };

enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

// A position that survives inserts and deletes of other records. Valid for the
// data set (and the open) that gave it; freeing it is a no-op kept for callers.
class Bookmark
{
public:
    bool isNull() const { return m_openId == 0; }
    bool operator==(const Bookmark &) const = default;

private:
    friend class DataSet;
    quint32 m_slot = 0;
    quint64 m_openId = 0;
};

// What a data set tells its data sources.
enum class DataEvent {
    StateChanged,   // the state changed (opening and closing included)
    Scrolled,       // another record became current; info = distance
    RecordChanged,  // the current record's values changed (edit start, post, cancel)
    FieldChanged,   // one field of the current record changed; field given
    RecordInserted, // a record appeared at row info (0-based)
    RecordRemoved,  // the record at row info went away
    DataSetChanged, // anything may have changed (also after EnableControls)
    LayoutChanged,  // fields changed: order, visibility, labels, widths
    UpdateRecord,   // controls write their pending values back (before a post)
};

class DataSet : public QObject
{
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(DataSet &)>;
    using UpdateErrorEvent = std::function<void(DataSet &, const std::exception &, UpdateKind, UpdateAction &)>;

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    // ---- fields -------------------------------------------------------------
    int FieldCount() const { return int(m_fields.size()); }
    Field *Fields(int index) const;
    const std::vector<Field *> &fieldList() const { return m_fields; }
    // Exact names. FieldByName raises DataSetError for a missing name.
    Field &FieldByName(const QString &name) const;
    Field *FindField(const QString &name) const;
    // Fields added while closed are persistent: an open binds them to the
    // columns of their names (one missing fails it) and leaves other columns
    // out; without them each open makes a field per column, removed at close.
    Field *addField(const QString &name, FieldType type, int size = 0);
    Field *addCalculatedField(const QString &name, FieldType type, int size = 0);
    Field *addLookupField(const QString &name, FieldType type, int size, DataSet *lookupDataSet,
                          const QString &keyFields, const QString &lookupKeyFields,
                          const QString &lookupResultField);
    bool persistentFields() const { return m_persistent; }
    // Keeps the fields made by the last open (and their settings) from now on.
    void makeFieldsPersistent();
    // Changes whenever fields are created, removed, moved or change how they show.
    quint64 fieldsStamp() const { return m_fieldsStamp; }

    // ---- opening --------------------------------------------------------------
    void Open();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    void setActive(bool active);
    DataSetState State() const { return m_state; }
    // Fetches the records again, keeping the current position where possible.
    // Pending cached changes are lost; the record being edited is posted first.
    void Refresh();

    // ---- navigation -----------------------------------------------------------
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    // 1-based; 0 when there is no current record.
    int RecNo() const;
    void setRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const;
    // Records whose values are in memory (read, edited or added).
    int RowsRead() const;

    // A data field's count of non-empty values, total and most decimals over
    // the listed records as shown: setTotalledFields' fields totalled at open,
    // another when first asked. Stale totals are counted again (not const), at
    // once or, after a paint (CacheReads), by the reader. False: no data field.
    struct Totals
    {
        qint64 count = 0;
        double total = 0;
        int decimals = 0;
        bool counted = true; // false: stale, left to the reader (totalsCounted), shown as not known
    };
    bool TotalsOf(const Field *field, Totals &totals);
    void setTotalledFields(const QStringList &names) { m_totalNames = names; }
    const QStringList &totalledFields() const { return m_totalNames; }

    // Whether every change walks the whole list to check it (checkInvariants):
    // a long list deleted row by row would cost its length squared; tests only.
    static void setBookkeepingWalks(bool on) { s_bookkeepingWalks = on; }

    Bookmark GetBookmark() const;
    void GotoBookmark(const Bookmark &bookmark);
    bool BookmarkValid(const Bookmark &bookmark) const;
    void FreeBookmark(Bookmark &bookmark) { bookmark = Bookmark(); }

    // Makes current the first record whose fields (";"-separated) hold the
    // values (one, or a QVariantList of one a field); false, no move, if none.
    bool Locate(const QString &keyFields, const QVariant &keyValues, LocateOptions options = {});

    // ---- editing --------------------------------------------------------------
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts the record being edited (used before moving and by other operations).
    void CheckBrowseMode();
    // Asks the bound controls to write their pending values into the fields.
    void UpdateRecord();
    bool Modified() const { return m_modified; }
    bool CanModify() const;
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Calculated fields are recomputed after every field change while editing.
    void setAutoCalcFields(bool on) { m_autoCalcFields = on; }

    // ---- cached updates ---------------------------------------------------------
    // With cached updates, Post and Delete go into the cache and show at once;
    // ApplyUpdates writes them. Without, each Post and Delete is written at once.
    bool CachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool on);
    // Writes the pending changes in order of first change, in one transaction:
    // a failure OnUpdateError does not resolve rolls all back, the cache as it
    // was. Written changes leave the cache, so none is written twice.
    void ApplyUpdates();
    // Accepts the cache as it stands: pending changes are dropped from it (not
    // written) and the records keep their present values.
    void CommitUpdates();
    // Discards pending changes: fetched records come back with their fetched
    // values, inserted records go.
    void CancelUpdates();
    bool UpdatesPending() const;
    RecordStatus UpdateStatus() const;

    // ---- bound controls ---------------------------------------------------------
    // Nested: data sources hear nothing until the last EnableControls, which
    // tells them of a changed state and then that the data set changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // ---- events (replaceable; a component keeps the old handler to chain it) ----
    NotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    NotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    NotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    NotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    NotifyEvent OnNewRecord, OnCalcFields;
    UpdateErrorEvent OnUpdateError;

    // ---- access by row, for grids and look-ups (0-based rows in record order) ----
    QVariant valueAt(int row, const Field *field);
    QString textAt(int row, const Field *field);
    QString displayTextAt(int row, const Field *field);
    // 0-based row of the current record, -1 when there is none.
    int currentRow() const { return m_cur; }
    // Changes whenever records or values change (used to refresh look-ups).
    quint64 changeStamp() const { return m_changeStamp; }

    // While it lives (a view's paint) nothing is read from the database: a
    // row not read yet shows no values, a stale one its values as read; the
    // list's reader reads either back in the event loop (rowsFilled).
    class CacheReads
    {
    public:
        explicit CacheReads(DataSet &ds) : m_ds(ds) { ++m_ds.m_cacheOnly; }
        ~CacheReads() { --m_ds.m_cacheOnly; }
        CacheReads(const CacheReads &) = delete;
        CacheReads &operator=(const CacheReads &) = delete;

    private:
        DataSet &m_ds;
    };
    // Whether a listed row (0-based) holds no values yet (a view marks it).
    bool rowUnread(int row) const;
    // How often the reader tries again rows another program's lock refused.
    static constexpr int RetryMs = 1000;

signals:
    // The reader read rows (0-based, first to last) a view asked for.
    void rowsFilled(int first, int last);
    // The reader counted the totals a paint found stale (TotalsOf).
    void totalsCounted();

protected:
    // Rows read at a time by key (the first page at open, and each page after).
    static constexpr int PageRows = 100;
    // ---- the statement of a concrete data set ------------------------------------
    struct ColumnInfo
    {
        QString name;
        FieldType type = FieldType::String;
        int size = 0;
    };
    // Prepares the statement and describes its result columns.
    virtual void openCursor(std::vector<ColumnInfo> &columns) = 0;
    // The keys of the result's rows in order, the returned number of values a
    // row; 0 when its rows have no keys: they are then read whole by fetchRow.
    virtual int readKeys(std::vector<qint64> & /*keys*/) { return 0; }
    // The rows of `count` keys, encoded into the arena; null where a key finds no row.
    virtual void fetchByKeys(const qint64 * /*keys*/, int count, const char **rows, rowstore::Arena & /*arena*/)
    {
        std::fill(rows, rows + count, nullptr);
    }
    // The next row of a result read whole (or unidirectionally); nullptr after the last.
    virtual const char *fetchRow(rowstore::Arena &arena) = 0;
    virtual void closeCursor() = 0;
    // Totals of result columns over every row of the statement as the
    // database holds it now (see ListTotals), one for each column.
    virtual bool totalRows(const std::vector<int> & /*columns*/, std::vector<ListTotals::Sum> & /*totals*/)
    {
        return false;
    }
    // Whether the row of a key may have changed since the clock's generation
    // `since` (its own rows, or any row of a table read beside).
    virtual bool keyChangedSince(const qint64 * /*key*/, quint64 /*since*/) const { return false; }
    // The key, as the database holds it now, of a record written as an insert
    // (`row`: as posted); false when not certain (it then stays as posted).
    virtual bool keyOfInserted(const char * /*row*/, qint64 * /*key*/) { return false; }
    // Writes one change. newRow is null for a delete, oldRow for an insert.
    virtual void applyChange(UpdateKind kind, const char *newRow, const char *oldRow) = 0;
    // The connection: its transactions hold an open's reads and the writes,
    // its change clock tells which rows may differ now. Null: no database.
    virtual Database *connection() { return nullptr; }

    // Set by the concrete data set while it is closed: a unidirectional
    // cursor keeps only its current record and moves forward.
    void setUniDirectionalCursor(bool on) { m_uniDirectional = on; }
    bool isUniDirectional() const { return m_uniDirectional; }
    // Whether the concrete data set writes changes at once, and cached ones.
    void setWritable(bool direct, bool cached)
    {
        m_writesDirect = direct;
        m_writesCached = cached;
    }

    // Column of a data field in the encoded rows; -1 when not bound.
    static int columnOf(const Field &field) { return field.m_column; }
    int columnCount() const { return int(m_columns.size()); }
    const ColumnInfo &column(int i) const { return m_columns[std::size_t(i)]; }

    // Closes without events or notices (for destructors of concrete data sets).
    void destroyCursor();

    [[noreturn]] void error(const QString &message) const;
    void checkInactive() const;
    void checkActive() const;

private:
    friend class Field;
    friend class DataSource;

    static constexpr quint32 NoSlot = std::numeric_limits<quint32>::max();
    static constexpr quint32 NoPage = 0; // m_pages[0] is no page's
    struct Slot
    {
        const char *cur = nullptr;  // present values; null while not read, or an insert is unposted
        quint32 page = NoPage;      // the page of the cache it was read into (when: its generation)
        // A slot per listed row in 16 bytes (what only a changed or removed
        // record holds is kept aside: SlotChange); all zero: listed, not read.
        RecordStatus status : 8 = RecordStatus::Unmodified;
        bool pending : 1 = false;   // listed in m_pending
        bool unposted : 1 = false;  // appended or inserted, not yet posted
        bool unlisted : 1 = false;  // not in m_order
        bool added : 1 = false;     // added here, not listed by the statement
        bool gone : 1 = false;      // its key found no row: dropped when met
        bool ownKey : 1 = false;    // added here, keyed once written (keyAdded)
    };
    static_assert(sizeof(void *) != 8 || sizeof(Slot) == 16);
    // The slots' memory comes zeroed from the system and a slot made without a
    // value is left so: a list of a million rows touches only the pages of the
    // slots it uses (a fresh page costs as much as writing several). Made at
    // their size (Slots(n)) or grown by push_back, never resized up again.
    template <class T>
    struct ZeroedMemory
    {
        using value_type = T;
        ZeroedMemory() = default;
        template <class U>
        ZeroedMemory(const ZeroedMemory<U> &) {}
        T *allocate(std::size_t n)
        {
            if (void *p = std::calloc(n, sizeof(T)))
                return static_cast<T *>(p);
            throw std::bad_alloc();
        }
        void deallocate(T *p, std::size_t) { std::free(p); }
        template <class U>
        void construct(U *) {} // made with a value: by the standard placement new
        bool operator==(const ZeroedMemory &) const = default;
    };
    using Slots = std::vector<Slot, ZeroedMemory<Slot>>;
    struct SlotChange
    {
        const char *orig = nullptr; // fetched values while a change is pending
        quint32 anchor = NoSlot;    // for a removed record: the record that followed it
        quint32 deleteSeq = 0;      // order of deletion
    };
    std::unordered_map<quint32, SlotChange> m_changes; // by slot
    // What is kept aside for a slot (the defaults where nothing is).
    SlotChange changeOf(quint32 slot) const
    {
        const auto it = m_changes.find(slot);
        return it == m_changes.end() ? SlotChange() : it->second;
    }

    // reading and writing field values
    QVariant fieldValue(const Field &field);
    QVariant oldFieldValue(const Field &field);
    // The stored cell of a data field at the read position; false when the
    // value lives in the edit buffer instead.
    bool storedCell(const Field &field, rowstore::Cell &cell);
    void setFieldValue(Field &field, const QVariant &stored);
    void setLookupValue(Field &field, const QVariant &stored);
    QVariant lookupValue(const Field &field);
    int readPos() const { return m_readPos >= 0 ? m_readPos : m_cur; }
    // What `read` gives with row `row` (0-based) as the read position; empty
    // for a row outside the list or a field of another data set.
    template <typename Read>
    auto atRow(int row, const Field *field, Read read);
    bool editing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    void computeCalcFields(std::vector<QVariant> &target);
    void recalcCurrent();

    // fields
    Field *adoptField(Field *field);
    void bindFields();
    void fieldLayoutChanged();
    void moveField(Field *field, int index);

    // records
    void openRecords(std::vector<ColumnInfo> &columns, bool refresh);
    bool keyed(quint32 slot) const
    {
        return m_keyWidth > 0 && std::size_t(slot) * std::size_t(m_keyWidth) < m_keys.size()
               && (!m_slots[slot].added || m_slots[slot].ownKey);
    }
    // A record added here and written: keyed, so that it is read again like
    // the listed ones (another window's change shows, its delete drops it).
    void keyAdded(quint32 slot);
    const qint64 *keyOf(quint32 slot) const { return m_keys.data() + std::ptrdiff_t(slot) * m_keyWidth; }
    // Reads the page of row pos when unread, or again whole when the row
    // changed; marks rows whose key found nothing. Who reads decides whether
    // it waits for another program's lock.
    enum class ReadFor { Move, Change, Reader };
    void loadAt(int pos, ReadFor why = ReadFor::Move);
    // The rows of the slots' keys, read into the arena; null where a key finds no row.
    std::vector<const char *> readByKey(const std::vector<quint32> &at, rowstore::Arena &arena);
    // The present values of row pos (null while an insert is unposted); may
    // read its page, which may change the count and footers: not const.
    const char *rowAt(int pos);
    void markGone(quint32 slot);
    // When the totals counted a row not in memory: when its page read it,
    // for one read and let go, else when the totals were taken.
    quint32 countedAt(const Slot &s) const { return s.page != NoPage ? m_pages[s.page].readAt : m_totalsAt; }
    // The list's cache: pages of rows read by key at a clock generation, each
    // in an arena of its own (a row written here or read again alone: in the
    // list's arena). Past MaxPages the oldest page of rows as read gives its
    // arena to the next: memory stays flat and is not touched anew (a page
    // fault per 4 KiB); a row let go is read again when met.
    struct Page
    {
        std::unique_ptr<rowstore::Arena> arena; // null: the list's arena, or let go
        std::vector<quint32> rows;              // the slots read into it
        quint32 readAt = 0;                     // the generation it was read at
        quint32 named = 0;                      // slots whose page it is
    };
    static constexpr std::size_t MaxPages = 64;
    quint32 newPage(quint32 readAt, std::unique_ptr<rowstore::Arena> arena);
    // Makes `page` the slot's page; a page no slot names any more is freed
    // (an arena's once it is given back for the next page).
    void setPage(quint32 slot, quint32 page);
    // The slot's values were written here, or read again alone, at `readAt`.
    void readAlone(quint32 slot, quint32 readAt);
    std::unique_ptr<rowstore::Arena> newPageArena();
    bool letGo(quint32 page);
    void freePage(quint32 page);
    // Removes the rows marked gone, telling the links; `follow` moves with
    // the rows (backward: onto the row before a removed one). The current row
    // goes only with `current`; the row moving into its place is current.
    void dropGone(int *follow = nullptr, bool backward = false, bool current = false);
    // Makes pos current and drops the record left when its row had gone.
    void moveTo(int pos);
    // A move with no row to go to: a current record whose row went leaves now
    // (the one moving into its place current), so no walk yields a gone record.
    void leaveGoneCurrent();
    // The nearest row at or after pos (before, backward) whose values are read
    // and whose row is still there; past the end (-1) when none.
    int reach(int pos, bool backward = false);
    // Rows found gone inside a transaction: once the clock moved (a rollback)
    // or it ended, each is read again, and one that is back returns to the
    // list before its follower, and to the totals (the moves and the fill).
    struct GoneInWrite
    {
        quint32 slot;
        quint32 at;      // the generation when it was found gone
        bool hadValues;  // its values were in memory (and left the totals)
    };
    std::vector<GoneInWrite> m_goneInWrite;
    quint32 m_clockSeen = 0; // the generation reviveUndone last looked at
    void reviveUndone();
    // The change clock (null without one) and its generation from the open,
    // in 32 bits. Other programs' commits are looked at once a pass by a move,
    // at once where a walk starts, never in a paint (CacheReads).
    ChangeClock *clock();
    quint32 generation(ChangeClock::Look look = ChangeClock::Look::Cached);
    quint64 m_clockBase = 0;
    // Whether the row of a listed slot may have changed since `since`.
    bool changedSince(quint32 slot, quint32 since) const;
    bool writeOpen(); // inside a transaction of the connection that may be rolled back
    // Runs `work` in a transaction of the connection (an open's reads, the
    // writes), rolled back when it raises; without a connection, just runs it.
    void inWrite(const std::function<void()> &work);
    // Aborts when m_order, m_pending, m_goneCount or the current row disagree
    // with the slots (walked with setBookkeepingWalks), after every change but
    // a page read (the drop checks).
    void checkInvariants() const;
    // totals
    struct TotalItem
    {
        int column = -1;
        ListTotals::Sum totals;
    };
    void openTotals();
    void addToTotals(const char *row, int sign);
    void recount();
    bool fetchNextUni();
    void resetRecords();
    void forgetRecords();
    int positionOf(quint32 slot) const;
    void loadEditBuffer(const char *row);
    void markPending(quint32 slot);
    // A pending change written: kept as written (an insert keyed).
    void foldApplied(quint32 slot);
    void removeVisible(int pos);
    // Takes the record of `slot` at `pos` out of the list as deleted (an
    // unposted one for good), makes `cur` current (by default the row that
    // moves into its place, else the one before) and tells the watchers.
    void removeRecord(quint32 slot, int pos, std::optional<int> cur = std::nullopt);
    void insertVisible(int pos, quint32 slot);
    void beginInsertAppend(bool append);
    void applyOne(quint32 slot, bool &skipped);
    void silentMove(int pos);
    void setState(DataSetState state);
    void touch() { ++m_changeStamp; }
    void fire(const NotifyEvent &event) { if (event) event(*this); }

    // notices
    void notify(DataEvent event, const Field *field = nullptr, int info = 0);
    void attachSource(DataSource *source);
    void detachSource(DataSource *source);

    std::vector<Field *> m_fields;
    std::vector<ColumnInfo> m_columns;
    bool m_persistent = false;
    int m_calcCount = 0;
    quint64 m_fieldsStamp = 1;

    DataSetState m_state = DataSetState::Inactive;
    std::unique_ptr<rowstore::Arena> m_arena;
    std::unique_ptr<rowstore::Arena> m_spareArena; // next row of a unidirectional data set
    std::vector<Page> m_pages;              // by number (Slot::page)
    std::vector<quint32> m_freePages;       // numbers free for the next page
    std::deque<quint32> m_held;             // pages holding an arena, oldest first
    std::vector<std::unique_ptr<rowstore::Arena>> m_freeArenas;
    Slots m_slots;
    std::vector<quint32> m_order; // visible records in order
    std::vector<quint32> m_pending; // slots with a cached change, in order of first change
    quint32 m_deleteCount = 0;
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_uniEnd = false;
    std::vector<qint64> m_keys; // m_keyWidth values for each listed slot, in slot order
    int m_keyWidth = 0;
    int m_goneCount = 0; // slots marked gone (listed, their key found no row)
    QStringList m_totalNames;
    std::vector<TotalItem> m_totals;
    bool m_totalsStale = false;
    // The generation when the totals were taken: a row first read later,
    // or found gone, that changed since then was counted with other values.
    quint32 m_totalsAt = 0;
    int m_uniRecNo = 0;
    quint64 m_openId = 0;
    static quint64 s_nextOpenId;
    static bool s_bookkeepingWalks;
    quint64 m_changeStamp = 1;

    std::vector<QVariant> m_edit; // values of the record being edited, by column
    bool m_modified = false;
    std::vector<QVariant> m_calc; // calculated values of the current record
    std::vector<QVariant> m_tmpCalc;
    int m_tmpCalcPos = -1;
    quint64 m_tmpCalcStamp = 0;
    std::vector<QVariant> *m_calcTarget = nullptr;
    int m_readPos = -1;

    // The reader: the rows a paint asked for (CacheReads), read after it
    // without waiting (see fill).
    struct Wanted
    {
        int pos;
        quint32 slot;
    };
    int m_cacheOnly = 0;           // CacheReads alive
    std::vector<Wanted> m_wanted;  // rows asked for, in the order asked
    bool m_fillPosted = false;     // a fill waits for the event loop
    bool m_recountWanted = false;  // a paint found the totals stale: the fill counts them
    int m_refusals = 0;                // fills refused since a read was last made; 2 and above: told
    std::optional<quint32> m_failedAt; // the generation a fill failed at for another cause, told
    QTimer *m_fillRetry = nullptr;
    void askReader(int pos);
    void postFill();
    // Posts a fill, unless one failed at this generation (told already).
    bool wantFill();
    void fill();
    // Whether a row read before changed since its page was read.
    bool staleAt(int pos);

    struct LookupCache
    {
        const DataSet *source = nullptr;
        quint64 stamp = 0;
        QHash<QString, QVariant> map;
    };
    QHash<const Field *, LookupCache> m_lookups;

    bool m_cachedUpdates = false;
    bool m_uniDirectional = false;
    bool m_writesDirect = false;
    bool m_writesCached = false;
    bool m_readOnly = false;
    bool m_autoCalcFields = true;
    bool m_applying = false;
    bool m_deleting = false; // within Delete: the record's values stay readable

    QList<DataSource *> m_sources;
    int m_disableCount = 0;
    DataSetState m_stateAtDisable = DataSetState::Inactive;
    bool m_eventWhileDisabled = false;
};
