#pragma once
// Data sources and data links: how bound controls and grids follow a data set.
//
// A DataSource names a data set. Controls attach to it through a DataLink,
// which hears every notice of the data set: state changes (opening, closing,
// edit, insert, browse), moves to another record, changes of one field or of
// the whole record, rows inserted or removed, field layout changes, and the
// request to write pending control values back before a post. While the data
// set's controls are disabled (DisableControls) links hear nothing; the last
// EnableControls tells them of a changed state and that the data set changed.
//
// FieldDataLink binds one field by name; a data-aware edit uses it like this:
//   link.setDataSource(source); link.setFieldName("ARCHIVE_NAME");
//   link.OnDataChange = [&] { edit.setText(link.field() ? link.field()->AsString() : QString()); };
//   link.OnUpdateData = [&] { link.field()->setAsString(edit.text()); };
//   when the user types: if (link.Edit()) link.setModified(); else undo the key.
#include <QList>
#include <QObject>
#include <functional>

#include "platform/DataSet.h"

class DataLink;

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(DataSet *dataSet, QObject *parent = nullptr);
    ~DataSource() override;

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);
    // Typing into a bound control may start editing (default true).
    bool AutoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    // A disabled source shows its links an inactive data set.
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);
    // Inactive without a data set, while disabled or while the data set is closed.
    DataSetState State() const;
    // Neither editing nor inserting: a closed data set counts as browsing.
    bool Browsing() const
    {
        const DataSetState s = State();
        return s != DataSetState::Edit && s != DataSetState::Insert;
    }
    // Puts a browsing data set in edit state when AutoEdit allows it.
    void Edit();

    // Events, replaceable so that a component can keep and chain the old one.
    // OnStateChange runs after the links have heard of the change.
    std::function<void(DataSource &)> OnStateChange;
    // The current record or one of its fields (given) changed, or another record became current.
    std::function<void(DataSource &, Field *)> OnDataChange;
    std::function<void(DataSource &)> OnUpdateData;

private:
    friend class DataSet;
    friend class DataLink;
    void dataEvent(DataEvent event, const Field *field, int info);
    void dataSetDestroyed();
    void stateMaybeChanged();

    DataSet *m_dataSet = nullptr;
    bool m_autoEdit = true;
    bool m_enabled = true;
    DataSetState m_lastState = DataSetState::Inactive;
    QList<DataLink *> m_links;
};

// The base of everything bound to a data source. Subclasses override the
// notices they care about; the defaults pass every change on to dataSetChanged,
// and that to recordChanged(nullptr).
class DataLink
{
public:
    DataLink();
    virtual ~DataLink();
    DataLink(const DataLink &) = delete;
    DataLink &operator=(const DataLink &) = delete;

    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    DataSet *dataSet() const;
    // The data set is open (through an enabled source).
    bool Active() const { return m_active; }
    // The data set is in edit or insert state and the link is not read-only.
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // Asks the source to start editing (AutoEdit); true when editing now.
    virtual bool Edit();

protected:
    virtual void activeChanged() {}
    virtual void editingChanged() {}
    // Every state change, after activeChanged/editingChanged.
    virtual void stateChanged() {}
    // The current record changed; field is the one field that changed, or null.
    virtual void recordChanged(const Field *field) { (void)field; }
    virtual void dataSetChanged() { recordChanged(nullptr); }
    virtual void dataSetScrolled(int distance) { (void)distance; dataSetChanged(); }
    virtual void layoutChanged() { dataSetChanged(); }
    virtual void recordInserted(int row) { (void)row; dataSetChanged(); }
    virtual void recordRemoved(int row) { (void)row; dataSetChanged(); }
    // Write pending control values into the fields (before a post).
    virtual void updateData() {}

private:
    friend class DataSource;
    void dataEvent(DataEvent event, const Field *field, int info);
    void updateState();
    void sourceGone();

    DataSource *m_source = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
};

// A link to one field of the data set, for data-aware controls.
class FieldDataLink : public DataLink
{
public:
    QString FieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // The field of that name, or null (closed data set without persistent fields, unknown name).
    Field *field() const;
    // The control's value differs from the field's; it is written back before a post.
    bool Modified() const { return m_modified; }
    void setModified() { m_modified = true; }
    // Shows the field's value again and forgets the control's change.
    void Reset();
    // A field that the control may change now or after Edit.
    bool CanModify() const;
    bool Edit() override;

    std::function<void()> OnDataChange;    // show the field's value
    std::function<void()> OnEditingChange; // editing started or ended
    std::function<void()> OnUpdateData;    // write the control's value into the field
    std::function<void()> OnActiveChange;  // the data set opened or closed
    std::function<void()> OnStateChange;   // any state change

protected:
    void activeChanged() override;
    void editingChanged() override;
    void stateChanged() override;
    void recordChanged(const Field *field) override;
    void layoutChanged() override;
    void updateData() override;

private:
    QString m_fieldName;
    bool m_modified = false;
    mutable Field *m_field = nullptr;
    mutable const DataSet *m_fieldOwner = nullptr;
    mutable quint64 m_fieldStamp = 0;
};
