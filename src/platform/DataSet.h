#pragma once
// The data set: an ordered set of records with fields, a current record, a
// state (inactive, browse, edit, insert), events around every operation, and
// a cache of changes (cached updates) that is written to the database on
// ApplyUpdates. SqlQuery fills it from an SQL statement; data sources and
// their data links (DataSource.h) tell bound controls and grids of every change.
//
// Records are held in a compact form (RowStore.h): one block of bytes per
// record, fetched once and never copied again. Rows are read on demand: Open
// reads the first page, and more are read as navigation, Locate or access by
// row reach past what has been read (Last and Append read to the end).
// RecordCount counts the rows not yet read with an aggregate over the same
// statement, so a grid's scroll bar and a footer's count need no walk. Edited records get a new block;
// the fetched block is kept while a cached change is pending, so that
// CancelUpdates brings the fetched values back and ApplyUpdates can bind the
// fetched values to the ":OLD_" parameters.
//
// Which operations fire AfterScroll: Open, First, Last, Next, Prior, MoveBy,
// setRecNo, GotoBookmark, a Locate that finds a record, Append, Insert, Delete,
// and Cancel of an inserted record. Navigation fires BeforeScroll/AfterScroll
// even when it cannot move (Next on the last record), so a handler runs
// once per request. Post, Edit, Cancel of an edit, ApplyUpdates, CancelUpdates and Refresh
// do not fire them.
//
// Moving to another record while editing posts the record first. A Before
// event that raises (SilentAbort, or any other exception) stops the operation
// before anything has changed; the exception goes on to the caller.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/DataSetErrors.h"
#include "platform/Field.h"
#include "platform/RowStore.h"

class DataSource;

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };
enum class UpdateKind { Modify, Insert, Delete };
// What a failed cached change does next, as the OnUpdateError handler decides:
// Fail raises the error (the default), Abort raises a silent abort, Skip leaves
// the change in the cache and goes on, Retry runs it again, Applied counts it
// as written without running it.
enum class UpdateAction { Fail, Abort, Skip, Retry, Applied };
// The cached state of the current record.
enum class RecordStatus { Unmodified, Modified, Inserted, Deleted };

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
    // Fields added while the data set is closed are persistent: opening binds
    // them to the result columns of the same name (a missing column fails the
    // open) and leaves other columns out. Without persistent fields, opening
    // creates one field per column, and closing removes them again.
    Field *addField(const QString &name, FieldType type, int size = 0);
    Field *addCalculatedField(const QString &name, FieldType type, int size = 0);
    Field *addLookupField(const QString &name, FieldType type, int size, DataSet *lookupDataSet,
                          const QString &keyFields, const QString &lookupKeyFields,
                          const QString &lookupResultField);
    void removeField(Field *field);
    void clearFields();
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
    // Rows read from the cursor so far (records of the data set in memory),
    // and whether every row has been read.
    int RowsRead() const { return int(m_order.size()); }
    bool AllRowsRead() const { return m_allRead; }
    // Reads rows until the 0-based row `row` is in memory (or the rows end).
    void ReadTo(int row) const;
    void ReadAll() const { ReadTo(std::numeric_limits<int>::max() - 1); }

    // The count of non-empty values, their total and the most decimals among
    // them, of one data field over the rows not yet read (aggregates over the
    // statement). False when the data set cannot tell: read them instead.
    struct UnreadTotals
    {
        qint64 count = 0;
        double total = 0;
        int decimals = 0;
    };
    bool UnreadTotalsOf(const Field *field, UnreadTotals &totals) const;

    Bookmark GetBookmark() const;
    void GotoBookmark(const Bookmark &bookmark);
    bool BookmarkValid(const Bookmark &bookmark) const;
    void FreeBookmark(Bookmark &bookmark) { bookmark = Bookmark(); }

    // Finds the first record whose fields (";"-separated names) hold the values
    // (one value, or a QVariantList with one value per field) and makes it
    // current; false (and no move) when there is none.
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
    bool AutoCalcFields() const { return m_autoCalcFields; }
    void setAutoCalcFields(bool on) { m_autoCalcFields = on; }

    // ---- cached updates ---------------------------------------------------------
    // With cached updates, Post and Delete go into the cache and show at once;
    // ApplyUpdates writes them. Without, each Post and Delete is written at once.
    bool CachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool on);
    // Writes every pending change, in the order the records were first changed,
    // inside one transaction: a failure that the OnUpdateError handler does not
    // resolve rolls all of them back and leaves the cache as it was. Written
    // changes leave the cache, so a change is never written twice.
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
    QVariant valueAt(int row, const Field *field) const;
    QString textAt(int row, const Field *field) const;
    QString displayTextAt(int row, const Field *field) const;
    // 0-based row of the current record, -1 when there is none.
    int currentRow() const { return m_cur; }
    // Changes whenever records or values change (used to refresh look-ups).
    quint64 changeStamp() const { return m_changeStamp; }

protected:
    // Rows read when the data set opens, and at least as many at a time after.
    static constexpr int PageRows = 100;
    // Each row the data set holds: as read, and as it stands now (edited, added).
    void forEachHeldRow(const std::function<void(const char *row)> &fn) const;
    // ---- the cursor of a concrete data set ------------------------------------
    struct ColumnInfo
    {
        QString name;
        FieldType type = FieldType::String;
        int size = 0;
    };
    // Runs the statement and describes its result columns.
    virtual void openCursor(std::vector<ColumnInfo> &columns) = 0;
    // The next row, encoded into the arena; nullptr after the last.
    virtual const char *fetchRow(rowstore::Arena &arena) = 0;
    virtual void closeCursor() = 0;
    // The number of rows of the open statement (read or not); -1 when unknown.
    virtual qint64 countRows() { return -1; }
    // Totals of a result column over every row of the statement as the
    // database holds it now.
    virtual bool totalRows(int column, UnreadTotals &totals)
    {
        Q_UNUSED(column);
        Q_UNUSED(totals);
        return false;
    }
    // A unidirectional data set keeps only its current record and moves forward.
    virtual bool isUniDirectional() const { return false; }
    // Whether the result can be edited at all (live, cached or with statements).
    virtual bool cursorCanModify() const { return false; }
    // Writes one change. newRow is null for a delete, oldRow for an insert.
    virtual void applyChange(UpdateKind kind, const char *newRow, const char *oldRow) = 0;
    // The transaction around a write of changes.
    virtual void beginWrite() {}
    virtual void commitWrite() {}
    virtual void rollbackWrite() {}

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

    struct Slot
    {
        const char *cur = nullptr;  // present values; null while an insert is unposted
        const char *orig = nullptr; // fetched values while a change is pending
        RecordStatus status = RecordStatus::Unmodified;
        bool pending = false;       // listed in m_pending
        bool unposted = false;      // appended or inserted, not yet posted
        bool visible = false;       // in m_order
        bool fetched = false;       // read from the cursor (not added here)
        quint32 anchor = NoSlot;    // for a deleted record: the record that followed it
        quint32 deleteSeq = 0;      // order of deletion
    };
    static constexpr quint32 NoSlot = std::numeric_limits<quint32>::max();

    // reading and writing field values
    QVariant fieldValue(const Field &field) const;
    QVariant oldFieldValue(const Field &field) const;
    // The stored cell of a data field at the read position; false when the
    // value lives in the edit buffer instead.
    bool storedCell(const Field &field, rowstore::Cell &cell) const;
    void setFieldValue(Field &field, const QVariant &stored);
    void setLookupValue(Field &field, const QVariant &stored);
    QVariant lookupValue(const Field &field) const;
    int readPos() const { return m_readPos >= 0 ? m_readPos : m_cur; }
    bool editing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    const std::vector<QVariant> &calcValuesAt(int pos) const;
    void computeCalcFields(std::vector<QVariant> &target) const;
    void recalcCurrent();

    // fields
    Field *adoptField(Field *field);
    void bindFields();
    void dropDynamicFields();
    void fieldLayoutChanged();
    void moveField(Field *field, int index);

    // records
    bool readRows(int rows);
    void countAfterFirstPage();
    int unreadCount() const;
    bool fetchNextUni();
    void resetRecords();
    quint32 newSlot();
    int positionOf(quint32 slot) const;
    void loadEditBuffer(const char *row);
    const char *encodeEditBuffer();
    void markPending(quint32 slot);
    void foldApplied(quint32 slot);
    void removeVisible(int pos);
    void insertVisible(int pos, quint32 slot);
    void beginInsertAppend(bool append);
    void writeNow(UpdateKind kind, const char *newRow, const char *oldRow);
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
    std::vector<Slot> m_slots;
    std::vector<quint32> m_order; // visible records in order
    std::vector<quint32> m_pending; // slots with a cached change, in order of first change
    quint32 m_deleteCount = 0;
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_uniEnd = false;
    bool m_allRead = true;     // the cursor has given its last row
    qint64 m_rowsFetched = 0;  // rows the cursor has given
    qint64 m_rowsTotal = -1;   // rows of the statement, counted after the first page; -1 unknown
    int m_uniRecNo = 0;
    quint64 m_openId = 0;
    static quint64 s_nextOpenId;
    quint64 m_changeStamp = 1;

    std::vector<QVariant> m_edit; // values of the record being edited, by column
    bool m_modified = false;
    std::vector<QVariant> m_calc; // calculated values of the current record
    mutable std::vector<QVariant> m_tmpCalc;
    mutable int m_tmpCalcPos = -1;
    mutable quint64 m_tmpCalcStamp = 0;
    mutable std::vector<QVariant> *m_calcTarget = nullptr;
    mutable int m_readPos = -1;

    struct LookupCache
    {
        const DataSet *source = nullptr;
        quint64 stamp = 0;
        QHash<QString, QVariant> map;
    };
    mutable QHash<const Field *, LookupCache> m_lookups;

    bool m_cachedUpdates = false;
    bool m_readOnly = false;
    bool m_autoCalcFields = true;
    bool m_applying = false;

    QList<DataSource *> m_sources;
    int m_disableCount = 0;
    DataSetState m_stateAtDisable = DataSetState::Inactive;
    bool m_eventWhileDisabled = false;
};
