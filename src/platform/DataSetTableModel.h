#pragma once
// The item model of the grids: rows are the data set's records in order,
// columns its visible fields (DisplayLabel, DisplayText, the field's
// alignment). It follows the data set row by row through a data link; a
// change of the fields or a reopen resets it.
//
// Records removed one after another within one pass of the event loop (a job
// over many records) are told together: the first at once, the others when
// the window thread next handles messages, one removal a run of neighbouring
// rows (one reset for many runs), as a view with a screen reader rebuilds
// what it tells it at each. Meanwhile their rows show nothing and the view's
// current row waits.
//
// data() reads only the data set's cache (DataSet::CacheReads): a row not
// read yet shows nothing, its header "？", until the reader read it
// (DataSet::rowsFilled). With a selection model attached, the current record
// and the view's current row follow each other; the vertical header marks
// the current record ("▶" browsing, "✎" editing, "*" inserting).
#include <QAbstractTableModel>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/DataSource.h"

class QItemSelectionModel;

class DataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The model follows an existing data source (the window's).
    explicit DataSetTableModel(DataSource *source, QObject *parent = nullptr);
    // The model keeps a data source of its own on the data set.
    explicit DataSetTableModel(DataSet *dataSet, QObject *parent = nullptr);
    ~DataSetTableModel() override;

    DataSource *dataSource() const;
    DataSet *dataSet() const;
    // The field shown in a column.
    Field *fieldAt(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // 0-based row of the current record (-1 when none).
    int currentRow() const { return m_current; }
    // Moves the data set to the record of a row (posting an edited record first).
    void setCurrentRow(int row);
    // The data set's row (0-based) of the record shown in a row; -1 for the
    // row of a removed record the view has not yet been told of.
    int recordAt(int row) const;
    // Keeps a view's selection and the current record together.
    void attachSelectionModel(QItemSelectionModel *selection);

    // An error of a move the selection asked for cannot go back through the
    // selection model's signal: it is raised again from a queued call, to
    // reach the application's exception handler; a test can take it instead.
    static void setErrorReporter(std::function<void(std::exception_ptr)> reporter);

signals:
    void currentRowChanged(int row);

private:
    class Link;
    friend class Link;
    void rebuild();
    void syncCurrent();
    void removed(int record);
    void announceRemovals();
    int rowOfRecord(int record) const;
    void onSelectionRowChanged(const QModelIndex &current);
    void reportError(std::exception_ptr error);
    void filled(int first, int last);
    std::vector<Field *> visibleFields() const;

    std::unique_ptr<DataSource> m_ownSource;
    std::unique_ptr<Link> m_link;
    std::vector<Field *> m_fields;
    quint64 m_fieldsStamp = 0;
    int m_rows = 0;
    int m_current = -1;
    int m_pendingInsert = -1; // row being inserted, while the model announces it
    std::vector<int> m_gone;  // rows of removed records not yet announced, ascending
    bool m_holdRemovals = false;   // a removal was announced in this pass of the event loop
    bool m_releasePosted = false;  // the end of the pass is awaited
    bool m_rowsChanging = false;   // between the begin and end of an insert or a removal
    DataSetState m_state = DataSetState::Inactive;
    QPointer<QItemSelectionModel> m_selection;
    bool m_syncing = false;
    QMetaObject::Connection m_fills; // the data set's rowsFilled
};
