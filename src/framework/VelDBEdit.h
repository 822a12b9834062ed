#pragma once
// The data-aware edit controls: an edit and a combo box bound to one field,
// and the look-up list and combo box that choose a field's value from the
// records of another data set. They share the focus colour, filters and
// input-method rule of the unbound controls (VelEdit.h).
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "framework/VelControlBase.h"
#include "framework/VelFieldLink.h"

class TVelDBEdit : public VelFocusWidget<QLineEdit>,
                   public VelTypedInput,
                   public VelSelectable,
                   public VelDataAware
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(bool FocusColorChange READ FocusColorChange WRITE setFocusColorChange)
    Q_PROPERTY(VelEditTypes::TEditTypes EditType READ EditType WRITE setEditType)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(int maxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)

public:
    explicit TVelDBEdit(QWidget *parent = nullptr);
    ~TVelDBEdit() override;
    using VelTypedInput::setMaxLength;

    VelFieldLink &dataLink() override { return m_link; }
    // The data link's read-only flag: a read-only control never edits.
    bool ReadOnly() const { return m_link.ReadOnly(); }
    void setReadOnly(bool on);

    QChar afterKeyPress(QChar key) override { return m_binding.fieldKey(key); }

protected:
    QWidget *controlWidget() override { return this; }
    void enterControl() override;
    void exitControl() override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    VelFieldLink m_link;
    VelTextBinding m_binding;
};

// A combo box whose text is a field's value; the list offers values to pick.
class TVelDBComboBox : public VelFocusWidget<QComboBox>, public VelTypedInput, public VelDataAware
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(bool FocusColorChange READ FocusColorChange WRITE setFocusColorChange)
    Q_PROPERTY(VelEditTypes::TEditTypes EditType READ EditType WRITE setEditType)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)

public:
    explicit TVelDBComboBox(QWidget *parent = nullptr);
    ~TVelDBComboBox() override;
    void setMaxLength(int bytes) override;

    VelFieldLink &dataLink() override { return m_link; }
    bool ReadOnly() const { return m_link.ReadOnly(); }
    void setReadOnly(bool on);

    QChar afterKeyPress(QChar key) override;
    void showPopup() override;

protected:
    QWidget *controlWidget() override { return this; }
    void enterControl() override;
    void exitControl() override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ensureEditor();
    void applyTextReadOnly(bool readOnly);
    void userChoseItem();

    VelFieldLink m_link;
    VelTextBinding m_binding;
    QPointer<QLineEdit> m_hookedEdit;
    bool m_textReadOnly = true;
};

// The records a look-up control offers: the key and the shown text of each
// record of its list data source, refreshed when that data set changes.
class VelLookupList
{
public:
    struct Item
    {
        QVariant key;
        QString text;
    };

    explicit VelLookupList(std::function<void()> changed);
    ~VelLookupList();

    DataSource *listSource() const { return m_link.dataSource(); }
    void setListSource(DataSource *source) { m_link.setDataSource(source); }
    // Binds to the data source called `name` in `owner`'s window, unless the
    // list already shows it; an empty name changes nothing.
    void bindSourceByName(QWidget *owner, const QString &name);
    QString KeyField() const { return m_keyField; }
    void setKeyField(const QString &name);
    QString ListField() const { return m_listField; }
    void setListField(const QString &name);

    const QList<Item> &items() const { return m_items; }
    // The position of the item whose key equals `key`, -1 when none.
    int indexOf(const QVariant &key) const;
    void reload();

private:
    class Link : public DataLink
    {
    public:
        VelLookupList *owner = nullptr;

    protected:
        void activeChanged() override { owner->reload(); }
        void dataSetChanged() override { owner->reloadIfChanged(); }
        void recordChanged(const Field *) override { owner->reloadIfChanged(); }
        void dataSetScrolled(int) override {}
        void layoutChanged() override { owner->reload(); }
    };
    void reloadIfChanged();

    Link m_link;
    std::function<void()> m_changed;
    QString m_keyField;
    QString m_listField;
    QList<Item> m_items;
    quint64 m_stamp = 0;
};

// The look-up controls' rule for a choice by the user: the field takes the
// chosen record's key when the control may edit; otherwise the choice is undone.
class VelLookupBinding
{
public:
    VelLookupBinding(QWidget *control, VelFieldLink &link, std::function<void()> show);
    ~VelLookupBinding();
    VelLookupBinding(const VelLookupBinding &) = delete;
    VelLookupBinding &operator=(const VelLookupBinding &) = delete;

    // True when the user may choose now (asks the data set for edit state).
    bool mayChoose();
    // The user chose the record with this key.
    void choose(const QVariant &key);
    // The key the field holds, null when none.
    QVariant currentKey() const;

private:
    QWidget *m_control;
    VelFieldLink &m_link;
    std::function<void()> m_show;
};

// What the look-up list box and the look-up combo box share: the field link,
// the records offered, the rule for a choice, the list source by name, and
// filling the widget's items from the records.
template <class QtBase>
class VelDBLookupControl : public VelFocusWidget<QtBase>, public VelDataAware
{
public:
    explicit VelDBLookupControl(QWidget *parent);
    ~VelDBLookupControl() override;

    VelFieldLink &dataLink() override { return m_link; }
    bool ReadOnly() const { return m_link.ReadOnly(); }
    void setReadOnly(bool on) { m_link.setReadOnly(on); }

    DataSource *listSource() const { return m_list.listSource(); }
    void setListSource(DataSource *source) { m_list.setListSource(source); }
    void setListSource(const QString &name) { setListSourceName(name); }
    QString listSourceName() const { return m_listSourceName; }
    void setListSourceName(const QString &name);
    QString KeyField() const { return m_list.KeyField(); }
    void setKeyField(const QString &name) { m_list.setKeyField(name); }
    QString ListField() const { return m_list.ListField(); }
    void setListField(const QString &name) { m_list.setListField(name); }

    bool bindDataSource() override;

protected:
    QWidget *controlWidget() override { return this; }
    void showEvent(QShowEvent *event) override;
    // The user picked the item at `index`: the field takes its key.
    void chooseAt(int index);
    // Marks the item of the field's key as current (none when it is not listed).
    virtual void showCurrent(int index) = 0;

    VelFieldLink m_link;
    VelLookupList m_list;
    VelLookupBinding m_binding;
    QString m_listSourceName;
    // True while the control itself changes its items or current item, so the
    // widget's change signals are not taken for a choice.
    bool m_showing = false;

private:
    void fill();
    void showKey();
};

class TVelDBLookupListBox : public VelDBLookupControl<QListWidget>
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(bool FocusColorChange READ FocusColorChange WRITE setFocusColorChange)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(QString ListSource READ listSourceName WRITE setListSourceName)
    Q_PROPERTY(QString KeyField READ KeyField WRITE setKeyField)
    Q_PROPERTY(QString ListField READ ListField WRITE setListField)

public:
    explicit TVelDBLookupListBox(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showCurrent(int index) override;
};

class TVelDBLookupComboBox : public VelDBLookupControl<QComboBox>
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(bool FocusColorChange READ FocusColorChange WRITE setFocusColorChange)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(QString ListSource READ listSourceName WRITE setListSourceName)
    Q_PROPERTY(QString KeyField READ KeyField WRITE setKeyField)
    Q_PROPERTY(QString ListField READ ListField WRITE setListField)

public:
    explicit TVelDBLookupComboBox(QWidget *parent = nullptr);

    void showPopup() override;

protected:
    void enterControl() override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showCurrent(int index) override;
};
