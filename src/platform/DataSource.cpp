/*
 * Sits between a data set and its data links: a DataSource passes the data set's events to each
 * attached link and then to its own handlers, and it reports a state change only when the state it
 * shows (Inactive when disabled or without a data set) really differs. DataLink turns each event
 * into a virtual hook such as activeChanged or recordChanged, and tracks whether it is active and
 * editing. FieldDataLink binds a link to one field by name and looks the field up again whenever
 * the data set or its fieldsStamp changes.
 */
#include "platform/DataSource.h"

// ---- DataSource ---------------------------------------------------------------------

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::DataSource(DataSet *dataSet, QObject *parent) : QObject(parent) { setDataSet(dataSet); }

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->detachSource(this);
    // A link's hooks may attach or detach links, so the loop walks a copy of m_links.
    const auto links = m_links;
    for (DataLink *l : links)
        l->sourceGone();
}

void DataSource::setDataSet(DataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->detachSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->attachSource(this);
    // The state is settled first, so each link's updateState in DataSetChanged already sees the
    // new data set.
    stateMaybeChanged();
    const auto links = m_links;
    for (DataLink *l : links)
        if (m_links.contains(l))
            l->dataEvent(DataEvent::DataSetChanged, nullptr, 0);
}

void DataSource::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    stateMaybeChanged();
}

DataSetState DataSource::State() const
{
    // A disabled source reads as Inactive, so setEnabled(false) makes every link inactive through
    // stateMaybeChanged.
    return m_enabled && m_dataSet ? m_dataSet->State() : DataSetState::Inactive;
}

void DataSource::Edit()
{
    if (m_autoEdit && State() == DataSetState::Browse)
        m_dataSet->Edit();
}

void DataSource::dataSetDestroyed()
{
    // The data set is being destroyed, so it is only forgotten and not detached.
    m_dataSet = nullptr;
    stateMaybeChanged();
}

void DataSource::stateMaybeChanged()
{
    const DataSetState now = State();
    // Repeated StateChanged events that leave the shown state as it was (say Browse to Browse)
    // tell nothing.
    if (now == m_lastState)
        return;
    m_lastState = now;
    const auto links = m_links;
    for (DataLink *l : links)
        if (m_links.contains(l))
            l->dataEvent(DataEvent::StateChanged, nullptr, 0);
    if (OnStateChange)
        OnStateChange(*this);
}

void DataSource::dataEvent(DataEvent event, const Field *field, int info)
{
    // Events are dropped while disabled; setEnabled(true) catches up on the state through
    // stateMaybeChanged.
    if (!m_enabled)
        return;
    // Routed through stateMaybeChanged so links hear only of real changes.
    if (event == DataEvent::StateChanged) {
        stateMaybeChanged();
        return;
    }
    const auto links = m_links;
    for (DataLink *l : links)
        if (m_links.contains(l))
            l->dataEvent(event, field, info);
    // The source's own handlers run after every link has handled the event; only FieldChanged
    // passes a field to OnDataChange.
    switch (event) {
    case DataEvent::FieldChanged:
        if (OnDataChange)
            OnDataChange(*this, const_cast<Field *>(field));
        break;
    case DataEvent::UpdateRecord:
        if (OnUpdateData)
            OnUpdateData(*this);
        break;
    case DataEvent::StateChanged:
        break;
    default:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        break;
    }
}

// ---- DataLink -------------------------------------------------------------------------

DataLink::DataLink() = default;

DataLink::~DataLink()
{
    if (m_source)
        m_source->m_links.removeAll(this);
}

void DataLink::setDataSource(DataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->m_links.removeAll(this);
    m_source = source;
    if (m_source)
        m_source->m_links.append(this);
    // A new source always calls dataSetChanged, even when the state stays the same.
    updateState();
    dataSetChanged();
}

void DataLink::sourceGone()
{
    // The source is going away, so this only clears the pointer; the link is not removed from any
    // list.
    m_source = nullptr;
    updateState();
}

DataSet *DataLink::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

void DataLink::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    updateState();
}

bool DataLink::Edit()
{
    if (!m_readOnly && m_source)
        m_source->Edit();
    // Returns m_editing after the edit request, so it is false when the link is read-only or the
    // data set stays in Browse.
    return m_editing;
}

void DataLink::updateState()
{
    const DataSetState s = m_source ? m_source->State() : DataSetState::Inactive;
    const bool active = s != DataSetState::Inactive;
    // Being read-only masks editing: setReadOnly(true) during an edit raises editingChanged.
    const bool editing = !m_readOnly && (s == DataSetState::Edit || s == DataSetState::Insert);
    const bool activeDiffers = active != m_active;
    const bool editingDiffers = editing != m_editing;
    m_active = active;
    m_editing = editing;
    // activeChanged runs before editingChanged when both change.
    if (activeDiffers)
        activeChanged();
    if (editingDiffers)
        editingChanged();
}

void DataLink::dataEvent(DataEvent event, const Field *field, int info)
{
    switch (event) {
    case DataEvent::StateChanged:
        updateState();
        stateChanged();
        break;
    case DataEvent::Scrolled:
        dataSetScrolled(info);
        break;
    case DataEvent::RecordChanged:
        recordChanged(nullptr);
        break;
    case DataEvent::FieldChanged:
        recordChanged(field);
        break;
    case DataEvent::RecordInserted:
        recordInserted(info);
        break;
    case DataEvent::RecordRemoved:
        recordRemoved(info);
        break;
    case DataEvent::DataSetChanged:
        updateState();
        dataSetChanged();
        break;
    case DataEvent::LayoutChanged:
        layoutChanged();
        break;
    case DataEvent::UpdateRecord:
        updateData();
        break;
    }
}

// ---- FieldDataLink -------------------------------------------------------------------

void FieldDataLink::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    // Clearing the owner makes the next field() look the name up again.
    m_fieldOwner = nullptr;
    Reset();
}

Field *FieldDataLink::field() const
{
    const DataSet *ds = dataSet();
    if (!ds || m_fieldName.isEmpty())
        return nullptr;
    // A lookup that finds no field caches null until the data set or its stamp changes.
    if (m_fieldOwner != ds || m_fieldStamp != ds->fieldsStamp()) {
        m_field = ds->FindField(m_fieldName);
        m_fieldOwner = ds;
        m_fieldStamp = ds->fieldsStamp();
    }
    return m_field;
}

void FieldDataLink::Reset()
{
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

bool FieldDataLink::CanModify() const
{
    const Field *f = field();
    const DataSet *ds = dataSet();
    return !ReadOnly() && f && !f->ReadOnly() && ds && ds->CanModify();
}

bool FieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    return DataLink::Edit();
}

void FieldDataLink::activeChanged()
{
    if (OnActiveChange)
        OnActiveChange();
    Reset();
}

void FieldDataLink::editingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void FieldDataLink::stateChanged()
{
    if (OnStateChange)
        OnStateChange();
}

void FieldDataLink::recordChanged(const Field *changed)
{
    // A null field means the whole record changed.
    if (changed == nullptr || changed == field())
        Reset();
}

void FieldDataLink::layoutChanged()
{
    // Only a replaced field (a reopened data set) needs showing again.
    const Field *before = m_field;
    if (field() != before)
        Reset();
}

void FieldDataLink::updateData()
{
    if (!m_modified)
        return;
    if (field() && OnUpdateData)
        OnUpdateData();
    // The flag is cleared even when there is no field or no handler.
    m_modified = false;
}
