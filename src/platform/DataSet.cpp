/*
 * Keeps the open cursor's records as slots whose rows live in arenas, with m_order listing the
 * visible slots in display order and m_cur a position in that list. Navigation (First, Last,
 * MoveBy, setRecNo, Locate, GotoBookmark) goes through dropGone, reach and loadAt to bring rows in
 * and drop rows found gone, fires the Before and After events around each move, and tells attached
 * DataSources through notify. Editing runs Edit, Insert or Append, then setFieldValue into the
 * m_edit buffer, then Post or Cancel. Post writes at once through inWrite and applyChange, or,
 * with cached updates, keeps the change in m_changes and m_pending for ApplyUpdates, CommitUpdates
 * or CancelUpdates. Fields are bound to columns by bindFields, and calculated fields are filled by
 * OnCalcFields into m_calc.
 */
#include "platform/DataSet.h"

#include <QTimer>
#include "platform/Checks.h"
#include "platform/DataSource.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"

// Every check here concerns the data set it runs on: where a failed check
// abandons the operation, the list goes with it.
#undef VEL_ASSERT
#define VEL_ASSERT(cond) VEL_LIST_ASSERT(this, cond)

// Shared by all data sets and starting at 1: each Open and Refresh takes the next value, and Close
// sets m_openId back to 0, so a bookmark from an earlier opening never matches the current one.
quint64 DataSet::s_nextOpenId = 1;
bool DataSet::s_bookkeepingWalks = false;

namespace {

// Splits a semicolon list, trims each name and drops blank ones: "a; ;b" gives {"a", "b"}, since
// the blank part survives SkipEmptyParts and is only dropped after trimming.
QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(';', Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

} // namespace

// Two arenas: fetchNextUni fetches into the spare one and swaps, so the previous row's memory
// becomes the buffer for the next fetch.
DataSet::DataSet(QObject *parent)
    : QObject(parent), m_arena(std::make_unique<rowstore::Arena>()),
      m_spareArena(std::make_unique<rowstore::Arena>())
{
}

DataSet::~DataSet()
{
    // A copy, because dataSetDestroyed may detach the source from m_sources while the loop runs.
    // The fields are owned and deleted here.
    const auto sources = m_sources;
    for (DataSource *s : sources)
        s->dataSetDestroyed();
    m_sources.clear();
    for (Field *f : m_fields)
        delete f;
}

// Always throws DataSetError, prefixing the object name when there is one ("Orders: Field index
// out of range"); callers rely on it not returning normally.
void DataSet::error(const QString &message) const
{
    const QString name = objectName();
    throw DataSetError(name.isEmpty() ? message : name + QStringLiteral(": ") + message);
}

void DataSet::checkInactive() const
{
    if (Active())
        error(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void DataSet::checkActive() const
{
    // No operation that moves or changes records runs from OnCalcFields,
    // which computes one row's values in passing (the state is put back after).
    VEL_ASSERT(m_state != DataSetState::CalcFields);
    if (!Active())
        error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// ---- fields ---------------------------------------------------------------------

Field *DataSet::Fields(int index) const
{
    // Negative or too large indexes throw instead of reading past the vector.
    if (index < 0 || index >= FieldCount())
        error(QStringLiteral("Field index out of range"));
    return m_fields[std::size_t(index)];
}

Field *DataSet::FindField(const QString &name) const
{
    // Exact, case-sensitive match and the first one wins; bindFields matches columns without
    // regard to case.
    for (Field *f : m_fields)
        if (f->m_name == name)
            return f;
    return nullptr;
}

Field &DataSet::FieldByName(const QString &name) const
{
    if (Field *f = FindField(name))
        return *f;
    error(QStringLiteral("Field '%1' not found").arg(name));
}

Field *DataSet::adoptField(Field *field)
{
    // Owned from the first line, so the field is deleted when any check below throws.
    std::unique_ptr<Field> owned(field);
    checkInactive();
    if (field->m_name.trimmed().isEmpty())
        error(QStringLiteral("Field name missing"));
    if (FindField(field->m_name))
        error(QStringLiteral("Duplicate field name '%1'").arg(field->m_name));
    field->m_dataSet = this;
    m_fields.push_back(owned.release());
    // From now on bindFields keeps the declared fields and binds them by name, instead of making
    // one field per column.
    m_persistent = true;
    fieldLayoutChanged();
    return field;
}

Field *DataSet::addField(const QString &name, FieldType type, int size)
{
    return adoptField(new Field(name, type, size, FieldKind::Data));
}

Field *DataSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    return adoptField(new Field(name, type, size, FieldKind::Calculated));
}

Field *DataSet::addLookupField(const QString &name, FieldType type, int size, DataSet *lookupDataSet,
                               const QString &keyFields, const QString &lookupKeyFields,
                               const QString &lookupResultField)
{
    auto *f = new Field(name, type, size, FieldKind::Lookup);
    f->setLookup(lookupDataSet, keyFields, lookupKeyFields, lookupResultField);
    return adoptField(f);
}

// Persistent only when fields exist already; with none, bindFields makes them from the columns.
void DataSet::makeFieldsPersistent() { m_persistent = !m_fields.empty(); }

void DataSet::fieldLayoutChanged()
{
    // The stamp changes with every layout change, so anything keyed to it sees the new field list.
    ++m_fieldsStamp;
    notify(DataEvent::LayoutChanged);
}

// A field not in the list is ignored; the index is clamped into range, so with 3 fields
// moveField(f, 10) puts f last. Erase then insert lands it at its final index in the full list.
void DataSet::moveField(Field *field, int index)
{
    auto it = std::find(m_fields.begin(), m_fields.end(), field);
    if (it == m_fields.end())
        return;
    index = std::clamp(index, 0, FieldCount() - 1);
    if (int(it - m_fields.begin()) == index)
        return;
    m_fields.erase(it);
    m_fields.insert(m_fields.begin() + index, field);
    fieldLayoutChanged();
}

void DataSet::bindFields()
{
    // Dynamic fields: the old ones are deleted and one Data field is made per column, in column
    // order.
    if (!m_persistent) {
        for (Field *f : m_fields)
            delete f;
        m_fields.clear();
        QStringList used;
        for (int i = 0; i < columnCount(); ++i) {
            const ColumnInfo &c = m_columns[std::size_t(i)];
            QString name = c.name;
            // Duplicate column names get a suffix, compared without case: columns "ID", "id", "id"
            // give fields "ID", "id_1" and "id_2".
            for (int n = 1; used.contains(name, Qt::CaseInsensitive); ++n)
                name = c.name + QStringLiteral("_%1").arg(n);
            used << name;
            auto *f = new Field(name, c.type, c.size, FieldKind::Data);
            f->m_dataSet = this;
            f->m_column = i;
            m_fields.push_back(f);
        }
    } else {
        // Each name to its first column, without regard to case: looked up
        // once a field rather than compared with every column.
        auto folded = [](const QString &name) {
            QString out = name;
            for (QChar &c : out) {
                if (c.unicode() >= 128)
                    return name.toCaseFolded();
                if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                    c = QChar(c.unicode() + ('a' - 'A'));
            }
            return out;
        };
        QHash<QString, int> columnOf;
        columnOf.reserve(columnCount());
        // Walks from the last column down, so with duplicate names the first column overwrites the
        // others and wins.
        for (int i = columnCount() - 1; i >= 0; --i)
            columnOf[folded(m_columns[std::size_t(i)].name)] = i;
        for (Field *f : m_fields) {
            // Calculated and lookup fields have no column and keep m_column as it is; a Data field
            // without a matching column makes binding fail.
            if (f->m_kind != FieldKind::Data)
                continue;
            f->m_column = columnOf.value(folded(f->m_name), -1);
            if (f->m_column < 0)
                error(QStringLiteral("Field '%1' not found").arg(f->m_name));
        }
    }
    m_calcCount = 0;
    // Calculated fields are numbered in field order, each indexing m_calc and the temporary calc
    // buffers.
    for (Field *f : m_fields)
        f->m_calcIndex = f->m_kind == FieldKind::Calculated ? m_calcCount++ : -1;
    m_calc.assign(std::size_t(m_calcCount), QVariant());
    // The lookup caches are keyed by Field pointer and dropped whenever binding is done again.
    m_lookups.clear();
    ++m_fieldsStamp;
}

// ---- opening and closing --------------------------------------------------------------

void DataSet::resetRecords()
{
    // Swapping with empty containers gives back their capacity as well as their contents.
    Slots().swap(m_slots);
    m_changes.clear();
    std::vector<quint32>().swap(m_order);
    std::vector<qint64>().swap(m_keys);
    m_keyWidth = 0;
    m_goneCount = 0;
    m_goneInWrite.clear();
    m_totals.clear();
    m_totalsStale = false;
    m_pending.clear();
    m_arena->clear();
    m_spareArena->clear();
    m_pages.clear();
    // Index 0 of m_pages stays taken, so m_pages is never empty after a reset.
    m_pages.emplace_back(); // NoPage
    m_freePages.clear();
    m_held.clear();
    m_cur = -1;
    m_eof = m_bof = true;
    m_edit.clear();
    m_modified = false;
    m_calc.assign(std::size_t(m_calcCount), QVariant());
    m_tmpCalcPos = -1;
    m_uniRecNo = 0;
    m_uniEnd = false;
    m_wanted.clear();
    m_recountWanted = false;
    m_refusals = 0;
    m_failedAt.reset();
    // A pending refill retry would act on records that no longer exist.
    if (m_fillRetry)
        m_fillRetry->stop();
}

// Unidirectional reading keeps exactly one row, at order position 0. At the end m_uniEnd is set
// and the last row stays as it was, since the arenas are only swapped after a successful fetch.
bool DataSet::fetchNextUni()
{
    m_spareArena->clear();
    const char *row = fetchRow(*m_spareArena);
    if (!row) {
        m_uniEnd = true;
        return false;
    }
    std::swap(m_arena, m_spareArena);
    m_slots.assign(1, Slot());
    m_changes.clear();
    m_slots[0].cur = row;
    m_order.assign(1, 0);
    // Counts rows fetched so far; RecNo and RecordCount report it.
    ++m_uniRecNo;
    return true;
}

void DataSet::Open()
{
    // Opening an open data set does nothing and fires no events.
    if (Active())
        return;
    fire(BeforeOpen);
    m_columns.clear();
    {
        const auto undo = onFailure([&] {
            // A failed open releases whatever openRecords took; the state was never set to Browse,
            // so the data set stays inactive.
            forgetRecords();
        });
        openRecords(m_columns, false);
    }
    m_openId = s_nextOpenId++;
    // The first row becomes current, or none when empty: BOF is always set, EOF only for an empty
    // result.
    m_cur = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    touch();
    setState(DataSetState::Browse);
    recalcCurrent();
    fire(AfterOpen);
    fire(AfterScroll);
}

void DataSet::Close()
{
    // Closing from OnCalcFields would pull the records out from under the row being calculated.
    VEL_ASSERT(m_state != DataSetState::CalcFields);
    if (!Active())
        return;
    fire(BeforeClose);
    forgetRecords();
    // Open id 0 makes every bookmark taken before invalid.
    m_openId = 0;
    touch();
    setState(DataSetState::Inactive);
    fire(AfterClose);
}

void DataSet::setActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

// The cursor closed and the list, its columns and its dynamic fields let go.
void DataSet::forgetRecords()
{
    closeCursor();
    resetRecords();
    m_columns.clear();
    for (Field *f : m_fields) {
        if (m_persistent)
            f->m_column = -1;
        else
            delete f;
    }
    if (!m_persistent)
        m_fields.clear();
    m_lookups.clear();
    ++m_fieldsStamp;
}

// Sets the state directly, so no StateChanged notice and no Before or After Close events go out.
void DataSet::destroyCursor()
{
    if (!Active())
        return;
    forgetRecords();
    m_state = DataSetState::Inactive;
}

void DataSet::Refresh()
{
    checkActive();
    CheckBrowseMode();
    // A refresh reloads rows, which would lose the changes cached on them.
    if (UpdatesPending())
        error(QStringLiteral("Cannot refresh while cached updates are pending"));
    if (isUniDirectional())
        error(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    // Keeps the position, not the record: with 5 as position and 3 rows reloaded, the cursor lands
    // on position 2.
    const int keep = m_cur;
    closeCursor();
    // The columns reported on reopening go into this local vector, so m_columns and the field
    // bindings stay as they were.
    std::vector<ColumnInfo> columns;
    {
        // A failed reload leaves nothing half open: records let go, bookmarks invalid and the
        // state Inactive.
        const auto undo = onFailure([&] {
            forgetRecords();
            m_openId = 0;
            touch();
            setState(DataSetState::Inactive);
        });
        openRecords(columns, true);
    }
    m_cur = m_order.empty() ? -1 : std::clamp(keep, 0, int(m_order.size()) - 1);
    // BOF only when at the first row (or none); EOF only when the list is empty.
    m_bof = m_cur <= 0;
    m_eof = m_order.empty();
    m_openId = s_nextOpenId++;
    touch();
    recalcCurrent();
    notify(DataEvent::DataSetChanged);
}

// ---- state and notices ---------------------------------------------------------------

void DataSet::setState(DataSetState state)
{
    // Only a real change of state sends StateChanged.
    if (m_state == state)
        return;
    m_state = state;
    notify(DataEvent::StateChanged);
}

void DataSet::notify(DataEvent event, const Field *field, int info)
{
    // While controls are disabled events are only remembered, for EnableControls to report.
    // UpdateRecord still goes out: Post and CheckBrowseMode send it before reading the edit
    // buffer.
    if (m_disableCount > 0 && event != DataEvent::UpdateRecord) {
        m_eventWhileDisabled = true;
        return;
    }
    // Iterates a copy and checks membership each time, so a source detached by an earlier handler
    // is not called and one attached meanwhile waits for the next event.
    const auto sources = m_sources;
    for (DataSource *s : sources)
        if (m_sources.contains(s))
            s->dataEvent(event, field, info);
}

void DataSet::attachSource(DataSource *source)
{
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void DataSet::detachSource(DataSource *source) { m_sources.removeAll(source); }

void DataSet::DisableControls()
{
    // Calls nest: only the first one records the state and clears the event flag.
    if (m_disableCount++ == 0) {
        m_stateAtDisable = m_state;
        m_eventWhileDisabled = false;
    }
}

void DataSet::EnableControls()
{
    // An unmatched call is ignored and only the outermost one sends anything. For example,
    // Disable, Edit, Post, Enable ends in Browse as it began, but the swallowed events still bring
    // one DataSetChanged.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    const bool stateChanged = m_state != m_stateAtDisable;
    const bool anything = m_eventWhileDisabled || stateChanged;
    m_eventWhileDisabled = false;
    if (stateChanged)
        notify(DataEvent::StateChanged);
    if (anything)
        notify(DataEvent::DataSetChanged);
}

// ---- navigation ---------------------------------------------------------------------

int DataSet::positionOf(quint32 slot) const
{
    // The current row is checked first; otherwise a linear search, and -1 for a slot not in the
    // list (deleted or removed).
    if (m_cur >= 0 && m_cur < int(m_order.size()) && m_order[std::size_t(m_cur)] == slot)
        return m_cur;
    auto it = std::find(m_order.begin(), m_order.end(), slot);
    return it == m_order.end() ? -1 : int(it - m_order.begin());
}

// Moves without Before or After Scroll events; the Scrolled notice carries the signed distance,
// and a move to the same place sends nothing.
void DataSet::silentMove(int pos)
{
    const int old = m_cur;
    m_cur = pos;
    if (old != pos) {
        recalcCurrent();
        notify(DataEvent::Scrolled, nullptr, pos - old);
    }
}

void DataSet::First()
{
    checkActive();
    CheckBrowseMode();
    // A unidirectional data set can go back to its first row only while it has not gone past it.
    if (isUniDirectional() && m_uniRecNo > 1)
        error(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    fire(BeforeScroll);
    generation(ChangeClock::Look::Now); // a walk starts: what others committed so far counts
    dropGone();
    // reach() may drop rows: the list's size is read after it.
    const int first = reach(0);
    // A result at or past the list's end means no row is left.
    if (first < int(m_order.size()))
        moveTo(first);
    else
        leaveGoneCurrent(); // no row left to show
    m_bof = true;
    m_eof = m_order.empty();
    fire(AfterScroll);
}

void DataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    // Fetches until the end; the last row is then the only slot held, and EOF is set whether or
    // not a new row came.
    if (isUniDirectional()) {
        while (fetchNextUni()) {
        }
        m_eof = true;
        m_bof = m_order.empty();
        recalcCurrent();
        notify(DataEvent::DataSetChanged);
        fire(AfterScroll);
        return;
    }
    generation(ChangeClock::Look::Now); // a walk starts: what others committed so far counts
    dropGone();
    moveTo(reach(int(m_order.size()) - 1, true));
    m_eof = true;
    m_bof = m_order.empty();
    fire(AfterScroll);
}

void DataSet::Next() { MoveBy(1); }

void DataSet::Prior() { MoveBy(-1); }

// Returns how many rows the cursor actually moved, signed; a unidirectional data set moves forward
// only.
int DataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    if (isUniDirectional() && distance < 0)
        error(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    fire(BeforeScroll);
    int moved = 0;
    if (m_order.empty()) {
        m_bof = m_eof = true;
    } else if (isUniDirectional()) {
        // Fetches up to `distance` rows; fewer means the end was reached and EOF is set.
        while (moved < distance && !m_uniEnd && fetchNextUni())
            ++moved;
        if (moved < distance)
            m_eof = true;
        if (moved > 0) {
            m_bof = false;
            m_cur = 0;
            recalcCurrent();
            notify(DataEvent::Scrolled, nullptr, moved);
        }
    } else if (distance != 0) {
        const bool back = distance < 0;
        dropGone();
        // In 64 bits, so a distance near the int range cannot overflow m_cur + distance.
        const qint64 want = qint64(m_cur) + distance;
        const bool inList = want >= 0 && want < qint64(m_order.size());
        const int to = inList ? reach(int(want), back) : back ? -1 : int(m_order.size());
        // Past an end: the last row there is, or none. reach() may drop rows
        // before the current one: m_cur is read after it.
        const bool past = back ? to < 0 : to >= int(m_order.size());
        int target = to;
        if (past) {
            const int end = back ? reach(0) : reach(int(m_order.size()) - 1, true);
            // Never turns back past the current row. For example, 10 rows, m_cur 7, MoveBy(5): 12
            // is outside, the last row is 9, so the cursor moves 2 and EOF is set because 2 < 5.
            target = back ? std::min(end, m_cur) : std::max(end, m_cur);
        }
        moved = target - m_cur;
        if (back ? moved < 0 : moved > 0) {
            moveTo(target);
            (back ? m_eof : m_bof) = false;
        } else {
            leaveGoneCurrent(); // nowhere to go: a current row that went leaves all the same
        }
        if (back)
            m_bof = past;
        else
            m_eof = moved < distance;
    }
    fire(AfterScroll);
    return moved;
}

// 1-based position, 0 for a closed data set or no current row; unidirectional reports rows fetched
// so far.
int DataSet::RecNo() const
{
    if (!Active() || m_cur < 0)
        return 0;
    if (isUniDirectional())
        return m_uniRecNo;
    return m_cur + 1;
}

void DataSet::setRecNo(int recNo)
{
    checkActive();
    if (m_order.empty() || isUniDirectional())
        return;
    dropGone();
    // Clamps into 1..count, so setRecNo(0) goes to the first row and a too large number to the
    // last. reach() may drop rows, so emptiness and the end are checked again after it.
    const int at = reach(std::clamp(recNo, 1, int(m_order.size())) - 1);
    if (m_order.empty())
        return;
    recNo = (at < int(m_order.size()) ? at : reach(int(m_order.size()) - 1, true)) + 1;
    if (recNo - 1 == m_cur)
        return;
    // Goes through MoveBy, so the move fires its scroll events like any other.
    MoveBy(recNo - 1 - m_cur);
}

int DataSet::RecordCount() const
{
    if (!Active())
        return 0;
    // Unidirectional: rows fetched so far, not the total the cursor would give.
    if (isUniDirectional())
        return m_uniRecNo;
    return int(m_order.size());
}

bool DataSet::IsEmpty() const { return !Active() || m_order.empty(); }

Bookmark DataSet::GetBookmark() const
{
    Bookmark b;
    // An empty bookmark when there is no current row or reading is unidirectional, where slots do
    // not last.
    if (Active() && m_cur >= 0 && !isUniDirectional()) {
        b.m_slot = m_order[std::size_t(m_cur)];
        b.m_openId = m_openId;
    }
    return b;
}

bool DataSet::BookmarkValid(const Bookmark &bookmark) const
{
    // Slots are only appended during an opening, so a slot index stays valid until the next Open
    // or Refresh; a deleted row is unlisted and no longer valid.
    return !bookmark.isNull() && Active() && bookmark.m_openId == m_openId
           && bookmark.m_slot < m_slots.size() && !m_slots[bookmark.m_slot].unlisted;
}

void DataSet::GotoBookmark(const Bookmark &bookmark)
{
    checkActive();
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        error(QStringLiteral("Record not found"));
    fire(BeforeScroll);
    // Loading may find the row gone and dropGone then unlists it, so validity is checked again and
    // the position looked up afresh, since rows before it may have gone too.
    loadAt(positionOf(bookmark.m_slot));
    dropGone();
    if (!BookmarkValid(bookmark))
        error(QStringLiteral("Record not found"));
    silentMove(positionOf(bookmark.m_slot));
    m_bof = m_eof = false;
    fire(AfterScroll);
}

bool DataSet::Locate(const QString &keyFields, const QVariant &keyValues, LocateOptions options)
{
    checkActive();
    CheckBrowseMode();
    if (isUniDirectional())
        error(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    std::vector<Field *> fields;
    for (const QString &n : splitNames(keyFields))
        fields.push_back(&FieldByName(n));
    if (fields.empty())
        error(QStringLiteral("No fields to locate"));
    // A list value gives one value per field; any other value is the only one.
    const QVariantList values =
        keyValues.typeId() == QMetaType::QVariantList ? keyValues.toList() : QVariantList{keyValues};
    if (values.size() != qsizetype(fields.size()))
        error(QStringLiteral("Locate needs one value for each field"));

    // The values in the fields' own storage form (a bad date raises here).
    std::vector<QVariant> wanted;
    std::vector<QString> wantedText;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Converted to each field's storage form once, with its text form for the text comparisons
        // below.
        const QVariant v = fields[i]->storageOf(values[qsizetype(i)]);
        wanted.push_back(v);
        wantedText.push_back(fields[i]->textOf(v));
    }
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options.testFlag(LocateOption::PartialKey);

    auto matches = [&](int pos) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field *f = fields[i];
            const QVariant have = valueAt(pos, f);
            const bool haveNull = !have.isValid() || have.isNull();
            const bool wantNull = !wanted[i].isValid() || wanted[i].isNull();
            // A null matches only a null.
            if (haveNull || wantNull) {
                if (haveNull != wantNull)
                    return false;
                continue;
            }
            // Numbers compare by value, so stored 1.50 matches 1.5; a value that does not convert
            // falls through to comparing text.
            if (f->IsNumeric() && f->DataType() != FieldType::Boolean) {
                bool ok1 = false, ok2 = false;
                const double a = have.toDouble(&ok1), b = wanted[i].toDouble(&ok2);
                if (ok1 && ok2) {
                    if (a != b)
                        return false;
                    continue;
                }
            }
            const QString text = f->textOf(have);
            // PartialKey compares a prefix: "Smi" matches "Smith". Case is ignored when
            // CaseInsensitive is set.
            if (partial ? !text.startsWith(wantedText[i], cs) : text.compare(wantedText[i], cs) != 0)
                return false;
        }
        return true;
    };

    dropGone();
    for (int pos = 0;; ++pos) {
        // reach() skips to the next row still available and may drop rows on the way; no events
        // fire until a match is found.
        pos = reach(pos);
        if (pos >= int(m_order.size()))
            break;
        if (!matches(pos))
            continue;
        fire(BeforeScroll);
        silentMove(pos);
        m_bof = m_eof = false;
        fire(AfterScroll);
        return true;
    }
    // No match leaves the cursor where it was, with no events.
    return false;
}

// ---- reading values -------------------------------------------------------------------

QVariant DataSet::fieldValue(const Field &field)
{
    switch (field.m_kind) {
    case FieldKind::Data: {
        if (field.m_column < 0)
            return QVariant();
        const int pos = readPos();
        if (pos < 0 || pos >= int(m_order.size()))
            return QVariant();
        // The current row's values come from the edit buffer while editing, so unposted changes
        // are read back.
        if (pos == m_cur && !m_edit.empty()) // the record being edited (also while calculating)
            return m_edit[std::size_t(field.m_column)];
        const char *row = rowAt(pos);
        return row ? rowstore::cellOf(row, field.m_column).toVariant() : QVariant();
    }
    case FieldKind::Calculated: {
        // While OnCalcFields runs, calculated fields read and write the buffer being filled.
        if (m_state == DataSetState::CalcFields && m_calcTarget)
            return (*m_calcTarget)[std::size_t(field.m_calcIndex)];
        const int pos = readPos();
        if (field.m_calcIndex < 0)
            return QVariant();
        if (pos == m_cur)
            return m_calc[std::size_t(field.m_calcIndex)];
        // Another row's values, computed once until the data set changes.
        if (m_tmpCalcPos != pos || m_tmpCalcStamp != m_changeStamp) {
            ResetOnExit<int> keep(m_readPos);
            m_readPos = pos;
            computeCalcFields(m_tmpCalc);
            m_tmpCalcPos = pos;
            m_tmpCalcStamp = m_changeStamp;
        }
        return m_tmpCalc[std::size_t(field.m_calcIndex)];
    }
    case FieldKind::Lookup:
        return lookupValue(field);
    }
    return QVariant();
}

bool DataSet::storedCell(const Field &field, rowstore::Cell &cell)
{
    if (field.m_column < 0)
        return false;
    // Returns false when the caller must read the value another way: unbound field, or the current
    // row being edited. A row out of range gives an empty cell.
    const int pos = readPos();
    if (pos < 0 || pos >= int(m_order.size())) {
        cell = rowstore::Cell();
        return true;
    }
    if (pos == m_cur && !m_edit.empty())
        return false;
    const char *row = rowAt(pos);
    cell = row ? rowstore::cellOf(row, field.m_column) : rowstore::Cell();
    return true;
}

QVariant DataSet::oldFieldValue(const Field &field)
{
    if (field.m_kind != FieldKind::Data || field.m_column < 0)
        return fieldValue(field);
    const int pos = readPos();
    if (pos < 0 || pos >= int(m_order.size()))
        return QVariant();
    // The value before the first cached change, when the record has one; otherwise the row as it
    // is.
    const char *cur = rowAt(pos);
    const char *orig = changeOf(m_order[std::size_t(pos)]).orig;
    const char *row = orig ? orig : cur;
    return row ? rowstore::cellOf(row, field.m_column).toVariant() : QVariant();
}

template <typename Read>
auto DataSet::atRow(int row, const Field *field, Read read)
{
    VEL_ASSERT(!field || field->m_dataSet == this);
    if (!field || field->m_dataSet != this || row < 0 || row >= int(m_order.size()))
        return decltype(read())();
    ResetOnExit<int> keep(m_readPos);
    m_readPos = row;
    return read();
}

QVariant DataSet::valueAt(int row, const Field *field)
{
    return atRow(row, field, [&] { return fieldValue(*field); });
}

QString DataSet::textAt(int row, const Field *field)
{
    return atRow(row, field, [&] { return field->AsString(); });
}

QString DataSet::displayTextAt(int row, const Field *field)
{
    return atRow(row, field, [&] { return field->DisplayText(); });
}

void DataSet::computeCalcFields(std::vector<QVariant> &target)
{
    // Every calculated value starts null; without a handler they all stay null.
    target.assign(std::size_t(m_calcCount), QVariant());
    if (m_calcCount == 0 || !OnCalcFields)
        return;
    // State and target are put back after the handler, even if it throws.
    ResetOnExit<DataSetState> keepState(m_state);
    ResetOnExit<std::vector<QVariant> *> keepTarget(m_calcTarget);
    m_state = DataSetState::CalcFields;
    m_calcTarget = &target;
    OnCalcFields(*this);
}

void DataSet::recalcCurrent()
{
    if (m_calcCount == 0)
        return;
    if (m_cur < 0) {
        m_calc.assign(std::size_t(m_calcCount), QVariant());
        return;
    }
    // Computed into a local vector and swapped in, so a throwing handler leaves m_calc as it was.
    ResetOnExit<int> keep(m_readPos);
    m_readPos = -1;
    std::vector<QVariant> values;
    computeCalcFields(values);
    m_calc.swap(values);
}

// Joined with the ASCII unit separator, so ("a", "bc") and ("ab", "c") give different keys.
static QString joinKey(const QStringList &parts) { return parts.join(QChar(0x1f)); }

QVariant DataSet::lookupValue(const Field &field)
{
    DataSet *src = field.m_lookupDataSet;
    // An inactive source, mismatched key lists or an unknown result field all give null rather
    // than an error.
    if (!src || !src->Active())
        return QVariant();
    const QStringList ownKeys = splitNames(field.m_keyFields);
    const QStringList srcKeys = splitNames(field.m_lookupKeyFields);
    Field *result = src->FindField(field.m_lookupResultField);
    if (ownKeys.isEmpty() || ownKeys.size() != srcKeys.size() || !result)
        return QVariant();

    LookupCache &cache = m_lookups[&field];
    // The map from joined source key texts to result values is rebuilt only when the source or its
    // change stamp differs from the cached one.
    if (cache.source != src || cache.stamp != src->changeStamp()) {
        cache.map.clear();
        cache.source = src;
        cache.stamp = src->changeStamp();
        std::vector<Field *> keyFields;
        for (const QString &k : srcKeys) {
            Field *kf = src->FindField(k);
            if (!kf)
                return QVariant();
            keyFields.push_back(kf);
        }
        const int n = int(src->m_order.size());
        cache.map.reserve(n);
        QStringList parts;
        for (int r = 0; r < n; ++r) {
            parts.clear();
            for (Field *kf : keyFields)
                parts << src->textAt(r, kf);
            const QString key = joinKey(parts);
            // With duplicate keys the first row wins.
            if (!cache.map.contains(key))
                cache.map.insert(key, src->valueAt(r, result));
        }
    }
    QStringList parts;
    for (const QString &k : ownKeys) {
        Field *kf = FindField(k);
        if (!kf)
            return QVariant();
        // Keys are matched by text: each own key's text against the source key fields' text.
        parts << kf->textOf(fieldValue(*kf));
    }
    return cache.map.value(joinKey(parts));
}

// ---- writing values -------------------------------------------------------------------

void DataSet::setFieldValue(Field &field, const QVariant &stored)
{
    // In CalcFields a calculated value goes to the buffer being filled; otherwise only editing may
    // set it, and it goes straight into m_calc.
    if (field.m_kind == FieldKind::Calculated) {
        if (m_state == DataSetState::CalcFields && m_calcTarget) {
            (*m_calcTarget)[std::size_t(field.m_calcIndex)] = stored;
            return;
        }
        if (!editing())
            error(QStringLiteral("Dataset not in edit or insert mode"));
        m_calc[std::size_t(field.m_calcIndex)] = stored;
        notify(DataEvent::FieldChanged, &field, m_cur);
        return;
    }
    // OnCalcFields may set calculated fields only, never stored or lookup ones.
    if (m_state == DataSetState::CalcFields)
        error(QStringLiteral("Field '%1' cannot be modified").arg(field.m_name));
    if (field.m_kind == FieldKind::Lookup) {
        setLookupValue(field, stored);
        return;
    }
    if (!editing())
        error(QStringLiteral("Dataset not in edit or insert mode"));
    if (field.m_readOnly)
        error(QStringLiteral("Field '%1' cannot be modified").arg(field.m_name));
    if (field.m_column < 0 || m_edit.empty())
        error(QStringLiteral("Field '%1' is not bound to a column").arg(field.m_name));
    // The validator runs before anything is stored: a throw rejects the value and leaves the
    // buffer as it was.
    if (field.OnValidate)
        field.OnValidate(field, stored);
    m_edit[std::size_t(field.m_column)] = stored;
    m_modified = true;
    touch();
    if (field.OnChange)
        field.OnChange(field);
    // Recalculated after OnChange, so calculated values see any further changes it made.
    if (m_autoCalcFields)
        recalcCurrent();
    notify(DataEvent::FieldChanged, &field, m_cur);
}

void DataSet::setLookupValue(Field &field, const QVariant &stored)
{
    if (!editing())
        error(QStringLiteral("Dataset not in edit or insert mode"));
    DataSet *src = field.m_lookupDataSet;
    const QStringList ownKeys = splitNames(field.m_keyFields);
    const QStringList srcKeys = splitNames(field.m_lookupKeyFields);
    Field *result = src ? src->FindField(field.m_lookupResultField) : nullptr;
    if (!src || !src->Active() || !result || ownKeys.size() != srcKeys.size())
        error(QStringLiteral("Field '%1' cannot be modified").arg(field.m_name));
    // A null clears every own key field.
    if (!stored.isValid() || stored.isNull()) {
        for (const QString &k : ownKeys)
            FieldByName(k).Clear();
        return;
    }
    const QString wanted = field.textOf(stored);
    const int n = int(src->m_order.size());
    // The first source row whose result text equals the value gives its key values to the own key
    // fields; no match throws.
    for (int r = 0; r < n; ++r) {
        if (src->textAt(r, result) != wanted)
            continue;
        std::vector<QVariant> keys;
        for (const QString &k : srcKeys)
            keys.push_back(src->valueAt(r, &src->FieldByName(k)));
        for (int i = 0; i < ownKeys.size(); ++i)
            FieldByName(ownKeys[i]).setValue(keys[std::size_t(i)]);
        return;
    }
    throw DataSetError(QStringLiteral("'%1' is not a valid value for field '%2'").arg(wanted, field.m_name));
}

// ---- editing --------------------------------------------------------------------------

bool DataSet::CanModify() const
{
    // Cached writing needs m_writesCached as well as cached updates on; direct writing needs
    // m_writesDirect.
    return Active() && !m_readOnly && !isUniDirectional() && (m_writesDirect || (m_cachedUpdates && m_writesCached));
}

void DataSet::insertVisible(int pos, quint32 slot)
{
    m_order.insert(m_order.begin() + pos, slot);
    m_slots[slot].unlisted = false;
}

void DataSet::removeVisible(int pos)
{
    const quint32 slot = m_order[std::size_t(pos)];
    // The record that followed it, before which it goes back (CancelUpdates, a rollback).
    m_changes[slot].anchor = pos + 1 < int(m_order.size()) ? m_order[std::size_t(pos + 1)] : NoSlot;
    m_slots[slot].unlisted = true;
    m_order.erase(m_order.begin() + pos);
}

void DataSet::loadEditBuffer(const char *row)
{
    // One value per column; no row gives all nulls, as for a new record.
    m_edit.assign(std::size_t(columnCount()), QVariant());
    if (row)
        for (int i = 0; i < columnCount(); ++i)
            m_edit[std::size_t(i)] = rowstore::cellOf(row, i).toVariant();
    m_modified = false;
}

void DataSet::removeRecord(quint32 slot, int pos, std::optional<int> cur)
{
    removeVisible(pos);
    m_slots[slot].unposted = false;
    m_slots[slot].status = RecordStatus::Deleted;
    // Without `cur` the row that followed takes its place, or the new last one: removing position
    // 4 of 5 leaves position 3 current; an emptied list gives -1.
    m_cur = cur.value_or(std::min(pos, int(m_order.size()) - 1));
    m_edit.clear();
    m_modified = false;
    m_eof = m_bof = m_order.empty();
    touch();
    setState(DataSetState::Browse);
    checkInvariants();
    notify(DataEvent::RecordRemoved, nullptr, pos);
    recalcCurrent();
}

void DataSet::beginInsertAppend(bool append)
{
    checkActive();
    CheckBrowseMode();
    if (!CanModify())
        error(QStringLiteral("Cannot modify a read-only dataset"));
    fire(BeforeInsert);
    fire(BeforeScroll);
    const int old = m_cur;
    // A new slot at the end of m_slots, with no stored row until Post.
    const quint32 slot = quint32(m_slots.size());
    m_slots.push_back(Slot{.status = RecordStatus::Inserted, .unposted = true, .added = true});
    // Insert puts the record at the current position; Append, or no current row, puts it last.
    const int pos = append || m_cur < 0 ? int(m_order.size()) : m_cur;
    insertVisible(pos, slot);
    m_cur = pos;
    loadEditBuffer(nullptr);
    m_bof = m_eof = false;
    touch();
    notify(DataEvent::RecordInserted, nullptr, pos);
    setState(DataSetState::Insert);
    {
        // A throw from the calculation or OnNewRecord takes the new record out again and puts the
        // cursor back where it was.
        const auto undo = onFailure([&] { removeRecord(slot, pos, old); });
        recalcCurrent();
        fire(OnNewRecord);
    }
    // Values set by OnNewRecord do not count as changes: CheckBrowseMode then cancels such a
    // record rather than posting it.
    m_modified = false;
    checkInvariants();
    fire(AfterInsert);
    fire(AfterScroll);
}

void DataSet::Append() { beginInsertAppend(true); }

void DataSet::Insert() { beginInsertAppend(false); }

void DataSet::Edit()
{
    checkActive();
    if (editing())
        return;
    if (m_order.empty()) {
        // Editing an empty data set starts a new record instead.
        Insert();
        return;
    }
    if (!CanModify())
        error(QStringLiteral("Cannot modify a read-only dataset"));
    VEL_ASSERT(m_cur >= 0 && m_cur < int(m_order.size()));
    // The record as the file holds it (waiting once for another program's
    // lock); a record another window deleted cannot be changed.
    loadAt(m_cur, ReadFor::Change);
    // The row found gone is dropped and the views told before the error is raised.
    if (m_cur >= 0 && m_slots[m_order[std::size_t(m_cur)]].gone) {
        leaveGoneCurrent();
        recalcCurrent();
        notify(DataEvent::DataSetChanged);
        error(QStringLiteral("Record not found"));
    }
    fire(BeforeEdit);
    loadEditBuffer(m_slots[m_order[std::size_t(m_cur)]].cur);
    setState(DataSetState::Edit);
    recalcCurrent();
    notify(DataEvent::RecordChanged, nullptr, m_cur);
    fire(AfterEdit);
}

void DataSet::UpdateRecord()
{
    if (!editing())
        error(QStringLiteral("Dataset not in edit or insert mode"));
    // Sources get the chance to write their pending input into the record.
    notify(DataEvent::UpdateRecord);
}

void DataSet::markPending(quint32 slot)
{
    // The flag keeps each slot in m_pending at most once.
    if (!m_slots[slot].pending) {
        m_slots[slot].pending = true;
        m_pending.push_back(slot);
    }
}

void DataSet::Post()
{
    checkActive();
    UpdateRecord();
    fire(BeforePost);
    // Checked after UpdateRecord, so values still in controls count.
    for (Field *f : m_fields)
        if (f->m_required && f->m_kind == FieldKind::Data && f->IsNull())
            error(QStringLiteral("Field '%1' must have a value").arg(f->DisplayLabel()));

    VEL_ASSERT(m_cur >= 0 && m_cur < int(m_order.size())); // the record being edited
    const quint32 slot = m_order[std::size_t(m_cur)];
    // The edit buffer is encoded into the arena; `before` is null for a new record, which has no
    // stored row.
    const char *row = rowstore::encode(*m_arena, m_edit.data(), int(m_edit.size()));
    const char *before = m_slots[slot].unposted ? nullptr : m_slots[slot].cur;
    if (m_cachedUpdates) {
        Slot &s = m_slots[slot];
        // Cached: a new record becomes Inserted; the first change to an existing one keeps the
        // original and marks it Modified. Later changes keep the first original and status, so a
        // pending insert stays Inserted.
        if (s.unposted) {
            s.unposted = false;
            s.status = RecordStatus::Inserted;
        } else if (!s.pending) {
            m_changes[slot].orig = s.cur;
            s.status = RecordStatus::Modified;
        }
        s.cur = row;
        markPending(slot);
    } else {
        // Written at once; a failure leaves the record in edit or insert state.
        const bool inserting = m_slots[slot].unposted;
        inWrite([&] { applyChange(inserting ? UpdateKind::Insert : UpdateKind::Modify, row, before); });
        Slot &s = m_slots[slot];
        s.cur = row;
        s.unposted = false;
        s.status = RecordStatus::Unmodified;
        readAlone(slot, generation()); // as written
        // Only a new record's key is added.
        if (inserting)
            keyAdded(slot);
    }
    // Totals lose the old row and gain the new one; for a new record `before` is null.
    addToTotals(before, -1);
    addToTotals(row, 1);
    m_edit.clear();
    m_modified = false;
    touch();
    setState(DataSetState::Browse);
    recalcCurrent();
    checkInvariants();
    notify(DataEvent::RecordChanged, nullptr, m_cur);
    fire(AfterPost);
}

void DataSet::Cancel()
{
    if (!editing())
        return;
    fire(BeforeCancel);
    VEL_ASSERT(m_cur >= 0 && m_cur < int(m_order.size()));
    const quint32 slot = m_order[std::size_t(m_cur)];
    m_edit.clear();
    m_modified = false;
    // A new record never posted leaves the list; the following row becomes current.
    if (m_slots[slot].unposted) {
        removeRecord(slot, m_cur);
        fire(AfterCancel);
        fire(AfterScroll);
        return;
    }
    touch();
    setState(DataSetState::Browse);
    recalcCurrent();
    notify(DataEvent::RecordChanged, nullptr, m_cur);
    fire(AfterCancel);
}

void DataSet::Delete()
{
    checkActive();
    // Deleting a record being inserted only cancels it.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_order.empty())
        error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!CanModify())
        error(QStringLiteral("Cannot modify a read-only dataset"));
    // The values as the database holds them now. A row already gone (its own
    // statement or a Before event deleted it) leaves the list all the same;
    // its values left the totals when found gone, and it stays marked until
    // then, so that nothing is read again or taken off twice.
    VEL_ASSERT(m_cur >= 0 && m_cur < int(m_order.size()));
    const quint32 slot = m_order[std::size_t(m_cur)];
    const bool goneBefore = m_slots[slot].gone;
    // Restored on return, also when an event or the write throws.
    ResetOnExit<bool> deleting(m_deleting);
    m_deleting = true;
    loadAt(m_cur);
    {
        const auto undo = onFailure([&] {
            // No delete: a row found gone meanwhile may be back once the caller
            // rolls back; it stays listed and counted, read again when met.
            Slot &s = m_slots[slot];
            if (s.gone && !goneBefore && !s.unlisted) {
                s.gone = false;
                --m_goneCount;
                addToTotals(s.cur, 1);
                if (s.page != NoPage) // read again when next met
                    m_pages[s.page].readAt = std::min(m_pages[s.page].readAt, generation() - 1);
                checkInvariants();
            }
        });
        fire(BeforeDelete);
        fire(BeforeScroll);
    }
    // Whether the row still counts in the totals: a row found gone left them already.
    const bool counted = !m_slots[slot].gone;
    if (!m_cachedUpdates) {
        inWrite([&] { applyChange(UpdateKind::Delete, nullptr, m_slots[slot].cur); });
    } else if (m_slots[slot].status == RecordStatus::Inserted) {
        // Never written: the change leaves the cache altogether.
        std::erase(m_pending, slot);
        m_slots[slot].pending = false;
    } else {
        if (!m_slots[slot].pending)
            m_changes[slot].orig = m_slots[slot].cur;
        markPending(slot);
    }
    if (counted) {
        addToTotals(m_slots[slot].cur, -1);
    } else {
        m_slots[slot].gone = false;
        --m_goneCount;
    }
    // A rising sequence: CancelUpdates restores deleted rows from the last deleted back.
    m_changes[slot].deleteSeq = ++m_deleteCount;
    removeRecord(slot, m_cur);
    fire(AfterDelete);
    fire(AfterScroll);
}

void DataSet::CheckBrowseMode()
{
    // Leaving edit posts a record with changes and cancels one without, after UpdateRecord brings
    // in the sources' input.
    if (!editing())
        return;
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

// ---- cached updates -------------------------------------------------------------------

void DataSet::setCachedUpdates(bool on)
{
    if (on == m_cachedUpdates)
        return;
    if (Active()) {
        CheckBrowseMode();
        // Turning cached updates off while open throws away the changes still pending.
        if (!on)
            CancelUpdates();
    }
    m_cachedUpdates = on;
}

bool DataSet::UpdatesPending() const { return !m_pending.empty(); }

RecordStatus DataSet::UpdateStatus() const
{
    if (!Active() || m_cur < 0)
        return RecordStatus::Unmodified;
    // The current record's status; Unmodified when there is no current record.
    return m_slots[m_order[std::size_t(m_cur)]].status;
}

void DataSet::foldApplied(quint32 slot)
{
    Slot &s = m_slots[slot];
    const bool inserted = s.status == RecordStatus::Inserted;
    s.pending = false;
    if (const auto it = m_changes.find(slot); it != m_changes.end())
        it->second.orig = nullptr;
    readAlone(slot, generation()); // as written: not to be read again for this write
    if (s.status != RecordStatus::Deleted)
        s.status = RecordStatus::Unmodified;
    if (inserted)
        keyAdded(slot);
}

void DataSet::applyOne(quint32 slot, bool &skipped)
{
    // Loops only for Retry, reading the slot's status again each round; every other outcome
    // returns or throws.
    for (;;) {
        const Slot &s = m_slots[slot];
        const UpdateKind kind = s.status == RecordStatus::Inserted  ? UpdateKind::Insert
                                : s.status == RecordStatus::Deleted ? UpdateKind::Delete
                                                                    : UpdateKind::Modify;
        try {
            applyChange(kind, kind == UpdateKind::Delete ? nullptr : s.cur,
                        kind == UpdateKind::Insert ? nullptr : changeOf(slot).orig);
            return;
        } catch (const SilentAbort &) {
            throw;
        } catch (const std::exception &e) {
            if (!OnUpdateError)
                throw;
            // The handler sees the failing record as the current one.
            if (!m_slots[slot].unlisted && m_state == DataSetState::Browse)
                silentMove(positionOf(slot));
            // Fail is the default when the handler leaves the action as it is.
            UpdateAction action = UpdateAction::Fail;
            OnUpdateError(*this, e, kind, action);
            switch (action) {
            case UpdateAction::Fail:
                throw;
            case UpdateAction::Abort:
                SilentAbort::raise();
            case UpdateAction::Skip:
                // A skipped change stays pending; Applied counts it as done without writing it.
                skipped = true;
                return;
            case UpdateAction::Applied:
                return;
            case UpdateAction::Retry:
                break;
            }
        }
    }
}

void DataSet::ApplyUpdates()
{
    checkActive();
    CheckBrowseMode();
    if (m_pending.empty())
        return;
    // Refused while a handler is still inside an earlier ApplyUpdates.
    if (m_applying)
        error(QStringLiteral("Cached updates are being applied already"));
    const Bookmark home = GetBookmark();
    // A copy, since the handlers may change m_pending while the loop runs.
    const std::vector<quint32> todo = m_pending;
    std::vector<quint32> done;
    ResetOnExit<bool> applying(m_applying);
    m_applying = true;
    // All changes go in one write: if any throws, nothing is folded and every change stays
    // pending.
    inWrite([&] {
        for (quint32 slot : todo) {
            bool skipped = false;
            applyOne(slot, skipped);
            if (!skipped)
                done.push_back(slot);
        }
    });
    for (quint32 slot : done)
        foldApplied(slot);
    // Only the skipped changes are left in m_pending.
    std::erase_if(m_pending, [&](quint32 s) { return !m_slots[s].pending; });
    touch();
    // The handlers may have moved the cursor; it goes back to the record that was current, if that
    // is still listed.
    if (m_state == DataSetState::Browse && BookmarkValid(home))
        silentMove(positionOf(home.m_slot));
    checkInvariants();
}

void DataSet::CommitUpdates()
{
    VEL_ASSERT(!m_applying && m_state != DataSetState::CalcFields);
    // Each accepted as written (an insert: its own statements wrote it).
    for (quint32 slot : m_pending)
        foldApplied(slot);
    m_pending.clear();
    touch();
    checkInvariants();
}

void DataSet::CancelUpdates()
{
    VEL_ASSERT(!m_applying && m_state != DataSetState::CalcFields);
    if (!Active())
        return;
    // An edit in progress is cancelled first, so it adds nothing to the cached changes.
    if (editing())
        Cancel();
    if (m_pending.empty())
        return;
    const quint32 current = m_cur >= 0 ? m_order[std::size_t(m_cur)] : NoSlot;

    // Deleted records go back, the last first, each before its follower at
    // the delete (or, that one gone for good, before that one's follower).
    std::vector<quint32> toRestore;
    for (quint32 slot : m_pending)
        if (m_slots[slot].status == RecordStatus::Deleted)
            toRestore.push_back(slot);
    // Last deleted first. For example, rows A B C with B deleted (anchor C) and then C (anchor
    // none): C goes back at the end, then B before C, giving A B C again.
    std::sort(toRestore.begin(), toRestore.end(),
              [&](quint32 a, quint32 b) { return m_changes[a].deleteSeq > m_changes[b].deleteSeq; });
    for (quint32 slot : toRestore) {
        quint32 anchor = changeOf(slot).anchor;
        // An anchor itself deleted is passed over for its own anchor; the guard ends the walk
        // after more steps than there are slots.
        for (std::size_t guard = 0; anchor != NoSlot && m_slots[anchor].unlisted; ++guard)
            anchor = guard > m_slots.size() ? NoSlot : changeOf(anchor).anchor;
        const int pos = anchor == NoSlot ? int(m_order.size()) : positionOf(anchor);
        insertVisible(pos, slot);
        addToTotals(m_slots[slot].cur, 1);
    }
    for (quint32 slot : m_pending) {
        Slot &s = m_slots[slot];
        // A cached insert leaves the list and the totals, marked Deleted.
        if (s.status == RecordStatus::Inserted) {
            if (const int pos = positionOf(slot); pos >= 0)
                removeVisible(pos);
            s.status = RecordStatus::Deleted;
            addToTotals(s.cur, -1);
        } else {
            // A changed or deleted row gets its values from before the first change again, and the
            // totals follow.
            if (const char *orig = changeOf(slot).orig) {
                addToTotals(s.cur, -1);
                addToTotals(orig, 1);
                s.cur = orig;
            }
            s.status = RecordStatus::Unmodified;
        }
        if (const auto it = m_changes.find(slot); it != m_changes.end())
            it->second.orig = nullptr;
        s.pending = false;
    }
    m_pending.clear();
    const int pos = current != NoSlot ? positionOf(current) : -1;
    // Back on the record that was current if still listed, otherwise at the same position clamped
    // into the list.
    m_cur = pos >= 0 ? pos : (m_order.empty() ? -1 : std::clamp(m_cur, 0, int(m_order.size()) - 1));
    m_bof = m_eof = m_order.empty();
    touch();
    checkInvariants();
    recalcCurrent();
    notify(DataEvent::DataSetChanged);
}
