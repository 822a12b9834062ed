#include "platform/DataSetTableModel.h"
#include "platform/SilentAbort.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <utility>

namespace {

// Removals held before they are told at once: bounds the work of mapping
// rows while they are held (a walk of the held rows per removal).
constexpr std::size_t MaxHeldRemovals = 4096;
// Runs of neighbouring rows told one by one; more are told as one reset.
constexpr std::size_t MaxAnnouncedRuns = 8;

std::function<void(std::exception_ptr)> errorReporter;

} // namespace

class DataSetTableModel::Link : public DataLink
{
public:
    explicit Link(DataSetTableModel *model) : m(model) {}

protected:
    void activeChanged() override { m->rebuild(); }
    void stateChanged() override
    {
        DataSet *ds = dataSet();
        m->m_state = ds ? ds->State() : DataSetState::Inactive;
        if (m->m_current >= 0)
            emit m->headerDataChanged(Qt::Vertical, m->m_current, m->m_current);
    }
    void recordChanged(const Field *) override
    {
        m->syncCurrent();
        const int row = m->m_current;
        if (row >= 0 && row < m->m_rows && !m->m_fields.empty())
            emit m->dataChanged(m->index(row, 0), m->index(row, int(m->m_fields.size()) - 1));
    }
    void dataSetChanged() override { m->rebuild(); }
    void dataSetScrolled(int) override { m->syncCurrent(); }
    void layoutChanged() override
    {
        if (m->visibleFields() != m->m_fields) {
            m->rebuild();
            return;
        }
        if (DataSet *ds = dataSet())
            m->m_fieldsStamp = ds->fieldsStamp();
        const int cols = int(m->m_fields.size());
        if (cols > 0) {
            emit m->headerDataChanged(Qt::Horizontal, 0, cols - 1);
            if (m->m_rows > 0)
                emit m->dataChanged(m->index(0, 0), m->index(m->m_rows - 1, cols - 1));
        }
    }
    void recordInserted(int row) override
    {
        // Removals held so far are told first, so that the row numbers agree.
        m->announceRemovals();
        m->m_holdRemovals = false;
        DataSet *ds = dataSet();
        if (!ds || ds->RecordCount() != m->m_rows + 1 || row < 0 || row > m->m_rows) {
            m->rebuild();
            return;
        }
        // The data set has the row already; until the insert is complete the
        // model shows the rows as they were.
        m->m_pendingInsert = row;
        m->m_rowsChanging = true;
        m->beginInsertRows(QModelIndex(), row, row);
        ++m->m_rows;
        m->m_pendingInsert = -1;
        m->endInsertRows();
        m->m_rowsChanging = false;
        m->syncCurrent();
    }
    void recordRemoved(int row) override { m->removed(row); }

private:
    DataSetTableModel *m;
};

DataSetTableModel::DataSetTableModel(DataSource *source, QObject *parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<Link>(this))
{
    m_link->setDataSource(source);
}

DataSetTableModel::DataSetTableModel(DataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent), m_ownSource(std::make_unique<DataSource>(dataSet)),
      m_link(std::make_unique<Link>(this))
{
    m_link->setDataSource(m_ownSource.get());
}

DataSetTableModel::~DataSetTableModel() = default;

DataSource *DataSetTableModel::dataSource() const { return m_link->dataSource(); }

DataSet *DataSetTableModel::dataSet() const { return m_link->dataSet(); }

std::vector<Field *> DataSetTableModel::visibleFields() const
{
    std::vector<Field *> out;
    const DataSet *ds = dataSet();
    if (ds && dataSource() && dataSource()->State() != DataSetState::Inactive)
        for (Field *f : ds->fieldList())
            if (f->Visible())
                out.push_back(f);
    return out;
}

void DataSetTableModel::rebuild()
{
    DataSet *ds = dataSet();
    beginResetModel();
    m_fields = visibleFields();
    m_fieldsStamp = ds ? ds->fieldsStamp() : 0;
    const bool active = dataSource() && dataSource()->State() != DataSetState::Inactive;
    m_rows = active ? ds->RecordCount() : 0;
    m_state = active ? ds->State() : DataSetState::Inactive;
    m_current = -1;
    m_gone.clear();
    m_holdRemovals = false;
    disconnect(m_fills);
    if (ds)
        m_fills = connect(ds, &DataSet::rowsFilled, this, &DataSetTableModel::filled);
    endResetModel();
    syncCurrent();
}

Field *DataSetTableModel::fieldAt(int column) const
{
    if (column < 0 || column >= int(m_fields.size()))
        return nullptr;
    Field *f = m_fields[std::size_t(column)];
    // Fields changed since the model last looked: the field may be gone.
    const DataSet *ds = dataSet();
    if (!ds || (ds->fieldsStamp() != m_fieldsStamp
                && std::find(ds->fieldList().begin(), ds->fieldList().end(), f) == ds->fieldList().end()))
        return nullptr;
    return f;
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

int DataSetTableModel::recordAt(int row) const
{
    if (m_pendingInsert >= 0 && row >= m_pendingInsert)
        return row + 1;
    if (m_gone.empty())
        return row;
    const auto at = std::lower_bound(m_gone.begin(), m_gone.end(), row);
    if (at != m_gone.end() && *at == row)
        return -1;
    return row - int(at - m_gone.begin());
}

int DataSetTableModel::rowOfRecord(int record) const
{
    if (record < 0)
        return -1;
    int row = record;
    for (const int gone : m_gone) {
        if (gone > row)
            break;
        ++row;
    }
    return row;
}

void DataSetTableModel::removed(int record)
{
    const DataSet *ds = dataSet();
    const int listed = m_rows - int(m_gone.size());
    if (!ds || ds->RecordCount() != listed - 1 || record < 0 || record >= listed) {
        rebuild();
        return;
    }
    const int row = rowOfRecord(record);
    m_gone.insert(std::upper_bound(m_gone.begin(), m_gone.end(), row), row);
    if (m_holdRemovals && m_gone.size() <= MaxHeldRemovals) {
        syncCurrent();
        return;
    }
    announceRemovals();
    // Further removals in this pass of the event loop wait for its end.
    m_holdRemovals = true;
    if (m_releasePosted)
        return;
    m_releasePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_releasePosted = false;
            m_holdRemovals = false;
            announceRemovals();
        },
        Qt::QueuedConnection);
}

void DataSetTableModel::announceRemovals()
{
    if (m_gone.empty())
        return;
    std::vector<std::pair<int, int>> runs;
    for (const int row : m_gone) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (runs.size() > MaxAnnouncedRuns) {
        rebuild();
        return;
    }
    // From the bottom up: telling a run leaves the rows above it as they were
    // numbered, and with them the runs still to tell.
    m_rowsChanging = true;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto [first, last] = *run;
        const int n = last - first + 1;
        beginRemoveRows(QModelIndex(), first, last);
        m_gone.resize(m_gone.size() - std::size_t(n));
        m_rows -= n;
        if (m_current > last)
            m_current -= n;
        else if (m_current >= first)
            m_current = -1; // read again below
        endRemoveRows();
    }
    m_rowsChanging = false;
    syncCurrent();
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    const Field *f = fieldAt(index.column());
    DataSet *ds = dataSet();
    const int row = recordAt(index.row());
    if (!f || !ds || row < 0 || row >= ds->RecordCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(f->Alignment() | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const DataSet::CacheReads cached(*ds);
    try {
        return role == Qt::DisplayRole ? ds->displayTextAt(row, f) : ds->textAt(row, f);
    } catch (...) {
        // Nothing is read here: only a calculated field's handler can fail,
        // and its cell shows empty rather than breaking the paint.
        return QVariant();
    }
}

void DataSetTableModel::filled(int first, int last)
{
    first = rowOfRecord(first);
    last = std::min(rowOfRecord(last), m_rows - 1);
    if (first < 0 || first > last)
        return;
    if (!m_fields.empty())
        emit dataChanged(index(first, 0), index(last, int(m_fields.size()) - 1));
    emit headerDataChanged(Qt::Vertical, first, last);
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        const Field *f = fieldAt(section);
        return f ? QVariant(f->DisplayLabel()) : QVariant();
    }
    if (section != m_current) {
        const DataSet *ds = dataSet();
        return ds && ds->rowUnread(recordAt(section)) ? QStringLiteral("？") : QString();
    }
    switch (m_state) {
    case DataSetState::Edit:
        return QStringLiteral("✎");
    case DataSetState::Insert:
        return QStringLiteral("*");
    default:
        return QStringLiteral("▶");
    }
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DataSetTableModel::setCurrentRow(int row)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->Active() || row < 0 || row >= m_rows)
        return;
    const int record = recordAt(row);
    if (record < 0 || record >= ds->RecordCount())
        return;
    ds->setRecNo(record + 1);
}

void DataSetTableModel::syncCurrent()
{
    const DataSet *ds = dataSet();
    int cur = ds && dataSource() && dataSource()->State() != DataSetState::Inactive ? rowOfRecord(ds->currentRow())
                                                                                   : -1;
    if (cur >= m_rows)
        cur = -1;
    if (cur != m_current) {
        const int old = m_current;
        m_current = cur;
        if (old >= 0 && old < m_rows)
            emit headerDataChanged(Qt::Vertical, old, old);
        if (cur >= 0)
            emit headerDataChanged(Qt::Vertical, cur, cur);
        emit currentRowChanged(cur);
    }
    // While removals are held the view's current row waits for them to be
    // told: moving it row by row would scroll the view once a record.
    if (m_selection && m_current >= 0 && m_gone.empty() && m_selection->currentIndex().row() != m_current) {
        const int column = std::max(0, m_selection->currentIndex().column());
        m_syncing = true;
        m_selection->setCurrentIndex(index(m_current, std::min(column, std::max(0, columnCount() - 1))),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_syncing = false;
    }
}

void DataSetTableModel::attachSelectionModel(QItemSelectionModel *selection)
{
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (!selection)
        return;
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { onSelectionRowChanged(current); });
    syncCurrent();
}

void DataSetTableModel::onSelectionRowChanged(const QModelIndex &current)
{
    // While a row comes or goes, the view moves its current row off it by
    // itself (in the old numbering): the data set, which has chosen its
    // record already, is not moved, and the selection follows it after.
    if (m_rowsChanging || m_syncing || !current.isValid() || current.row() == m_current)
        return;
    // A refused move (a record that cannot be posted, a Before event): the
    // selection goes back, and the error is told outside the signal.
    std::exception_ptr refused;
    try {
        setCurrentRow(current.row());
    } catch (const SilentAbort &) {
        // stopped without a word
    } catch (...) {
        refused = std::current_exception();
    }
    syncCurrent();
    if (refused)
        reportError(refused);
}

void DataSetTableModel::setErrorReporter(std::function<void(std::exception_ptr)> reporter)
{
    errorReporter = std::move(reporter);
}

void DataSetTableModel::reportError(std::exception_ptr error)
{
    if (errorReporter) {
        errorReporter(error);
        return;
    }
    QMetaObject::invokeMethod(
        this, [error] { std::rethrow_exception(error); }, Qt::QueuedConnection);
}
