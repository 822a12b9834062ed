/*
 * Data-aware controls: a line edit and a combo box whose text is bound to one field through
 * VelTextBinding, and a look-up list box and combo box that show rows of a list data set and write
 * the chosen row's key into their own field. VelLookupList reads key and text pairs from the list
 * source and calls back when they change; VelLookupBinding writes a chosen key through the field
 * link and shows the field again on failure. Before letting a choice key, the wheel, a popup or a
 * click through, the controls call Edit() on the link and check that it is writable. m_showing
 * keeps the look-up controls from writing the field while the program fills or positions them.
 */
#include "framework/VelDBEdit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include "core/ExceptionHandler.h"
#include "platform/Field.h"

namespace {

// Keys that move a closed combo box or list to another item.
bool isChoiceKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- TVelDBEdit ----

TVelDBEdit::TVelDBEdit(QWidget *parent)
    : VelFocusWidget<QLineEdit>(parent)
    , m_binding(m_link, VelTextBinding::Access{
                            this,
                            [this] { return QLineEdit::text(); },
                            [this](const QString &t) { QLineEdit::setText(t); },
                            [this] { QLineEdit::selectAll(); },
                            [this](bool ro) { QLineEdit::setReadOnly(ro); },
                            [this] { return QLineEdit::alignment(); },
                            [this](Qt::Alignment a) { QLineEdit::setAlignment(a); },
                            this,
                        })
{
    // The limit is read through the lambda on each validation, so later setMaxLength calls and the
    // focus length rules take effect without a new validator.
    setValidator(new GbkLengthValidator(this, [this] { return m_maxLength; }));
    // Every change of the text, typed or set by the program, is reported to the binding.
    connect(this, &QLineEdit::textChanged, this, [this] { m_binding.textChanged(); });
}

TVelDBEdit::~TVelDBEdit() = default;

void TVelDBEdit::setReadOnly(bool on)
{
    m_link.setReadOnly(on);
    // Only the link keeps the flag; editingChanged lets the binding decide whether the text itself
    // is read-only.
    m_binding.editingChanged();
}

void TVelDBEdit::enterControl()
{
    // The length rules run on every entry, so a date field is set back to 10 each time it takes
    // the focus.
    applyFocusLengthRules(m_editType, m_maxLength);
    enterColor();
    applyInputMethodRule(m_editType);
    m_binding.enter();
}

void TVelDBEdit::exitControl()
{
    // When the field refuses the text, m_entered is set again so that leaveControl sees the
    // refusal; the focus colour stays because exitColor is skipped.
    if (!m_binding.leave()) {
        m_entered = true; // the focus comes back to correct the value
        return;
    }
    exitColor();
}

void TVelDBEdit::keyPressEvent(QKeyEvent *event)
{
    // The binding sees the raw key (such as Escape, which puts the field's value back) before the
    // filter runs.
    m_binding.editKey(event);
    typedKeyPress(event, *this);
}

void TVelDBEdit::changeEvent(QEvent *event)
{
    VelFocusWidget<QLineEdit>::changeEvent(event);
    // allowInputMethod depends on isReadOnly, so a read-only change while entered runs the rule
    // again.
    if (event->type() == QEvent::ReadOnlyChange && m_entered)
        applyInputMethodRule(m_editType);
}

void TVelDBEdit::showEvent(QShowEvent *event)
{
    VelFocusWidget<QLineEdit>::showEvent(event);
    bindOnShow();
}

// ---- TVelDBComboBox ----

TVelDBComboBox::TVelDBComboBox(QWidget *parent)
    : VelFocusWidget<QComboBox>(parent)
    , m_binding(m_link, VelTextBinding::Access{
                            this,
                            [this] { return currentText(); },
                            [this](const QString &t) {
                                // An editable combo shows any text; a non-editable one selects the
                                // matching item, and findText gives -1 for unknown text, which
                                // clears the selection.
                                if (isEditable())
                                    setEditText(t);
                                else
                                    setCurrentIndex(findText(t));
                            },
                            [this] {
                                if (QLineEdit *edit = lineEdit())
                                    edit->selectAll();
                            },
                            [this](bool ro) { applyTextReadOnly(ro); },
                            {},
                            {},
                            this,
                        })
{
    // Editable is forced so that a line edit exists to carry the byte-limit validator.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    ensureEditor();
    connect(this, &QComboBox::currentTextChanged, this, [this] { m_binding.textChanged(); });
    connectHandled(this, &QComboBox::activated, this, [this] { userChoseItem(); });
}

TVelDBComboBox::~TVelDBComboBox() = default;

void TVelDBComboBox::setMaxLength(int bytes)
{
    VelTypedInput::setMaxLength(bytes);
    // The validator reads m_maxLength on each validation; ensureEditor only hooks a line edit that
    // has not been hooked yet.
    ensureEditor();
}

void TVelDBComboBox::setReadOnly(bool on)
{
    m_link.setReadOnly(on);
    m_binding.editingChanged();
}

void TVelDBComboBox::applyTextReadOnly(bool readOnly)
{
    m_textReadOnly = readOnly;
    // m_textReadOnly is kept so that a line edit created later gets the same state in
    // ensureEditor.
    if (QLineEdit *edit = lineEdit())
        edit->setReadOnly(readOnly);
}

void TVelDBComboBox::ensureEditor()
{
    QLineEdit *edit = lineEdit();
    // m_hookedEdit keeps a second validator off the same editor; a line edit that replaced it is
    // hooked anew.
    if (!edit || edit == m_hookedEdit)
        return;
    m_hookedEdit = edit;
    edit->setValidator(new GbkLengthValidator(edit, [this] { return m_maxLength; }));
    edit->setReadOnly(m_textReadOnly);
}

bool TVelDBComboBox::event(QEvent *event)
{
    // ChildPolished arrives for new children, which catches a line edit created after
    // construction.
    if (event->type() == QEvent::ChildPolished)
        ensureEditor();
    return VelFocusWidget<QComboBox>::event(event);
}

void TVelDBComboBox::userChoseItem()
{
    // A choice made while the data set browses is undone.
    if (!m_binding.writable())
        m_link.Reset();
}

QChar TVelDBComboBox::afterKeyPress(QChar key)
{
    key = m_binding.fieldKey(key);
    // A pick-only list would jump to the item typed: not while browsing.
    if (!key.isNull() && key.unicode() >= 32 && !isEditable() && !m_binding.writable())
        return {};
    // Characters below 32, such as Backspace and Enter, pass even while the data set browses.
    return key;
}

void TVelDBComboBox::showPopup()
{
    // Edit() asks the data set to start editing; when the text is still not writable afterwards,
    // no popup opens.
    m_link.Edit();
    if (!m_binding.writable())
        return;
    VelFocusWidget<QComboBox>::showPopup();
}

void TVelDBComboBox::keyPressEvent(QKeyEvent *event)
{
    m_binding.editKey(event);
    // A choice key would change the item without the data set editing, so it first tries to start
    // editing and is swallowed when that fails.
    if (isChoiceKey(event)) {
        m_link.Edit();
        if (!m_binding.writable()) {
            event->accept();
            return;
        }
    }
    typedKeyPress(event, *this);
}

void TVelDBComboBox::wheelEvent(QWheelEvent *event)
{
    // Ignored rather than accepted, so the wheel event goes on to the parent.
    if (!m_binding.writable()) {
        event->ignore();
        return;
    }
    VelFocusWidget<QComboBox>::wheelEvent(event);
}

void TVelDBComboBox::enterControl()
{
    // The line edit may have been replaced since construction, so it is checked again before the
    // binding enters.
    ensureEditor();
    applyFocusLengthRules(m_editType, m_maxLength);
    enterColor();
    applyInputMethodRule(m_editType);
    m_binding.enter();
}

void TVelDBComboBox::exitControl()
{
    if (!m_binding.leave()) {
        m_entered = true;
        return;
    }
    exitColor();
}

void TVelDBComboBox::showEvent(QShowEvent *event)
{
    VelFocusWidget<QComboBox>::showEvent(event);
    bindOnShow();
}

// ---- VelLookupList ----

VelLookupList::VelLookupList(std::function<void()> changed)
    : m_changed(std::move(changed))
{
    m_link.owner = this;
}

VelLookupList::~VelLookupList()
{
    // The callback and owner are cleared before the source is detached, so detaching cannot call
    // back into a list being destroyed.
    m_link.owner = nullptr;
    m_changed = nullptr;
    m_link.setDataSource(nullptr);
}

void VelLookupList::setKeyField(const QString &name)
{
    m_keyField = name;
    // Each field change reloads the items at once.
    reload();
}

void VelLookupList::setListField(const QString &name)
{
    m_listField = name;
    reload();
}

void VelLookupList::bindSourceByName(QWidget *owner, const QString &name)
{
    // Nothing happens for an empty name or when the source already has that name; an unknown name
    // keeps the current source.
    if (name.isEmpty() || (listSource() && listSource()->objectName() == name))
        return;
    if (DataSource *source = findDataSource(owner, name))
        setListSource(source);
}

int VelLookupList::indexOf(const QVariant &key) const
{
    // Keys are compared by their string form, so 1 and "1" match; with duplicate keys the first
    // item wins.
    if (key.isNull() || !key.isValid())
        return -1;
    const QString wanted = key.toString();
    for (int i = 0; i < m_items.size(); ++i)
        if (!m_items[i].key.isNull() && m_items[i].key.toString() == wanted)
            return i;
    return -1;
}

void VelLookupList::reload()
{
    m_items.clear();
    DataSet *ds = m_link.Active() ? m_link.dataSet() : nullptr;
    if (ds) {
        const Field *key = ds->FindField(m_keyField);
        // With no list field, the key field's display text is shown.
        const Field *shown = ds->FindField(m_listField.isEmpty() ? m_keyField : m_listField);
        // When either field is missing, the list stays empty, but the stamp is still taken and the
        // callback still runs.
        if (key && shown) {
            const int rows = ds->RecordCount();
            for (int row = 0; row < rows; ++row)
                m_items.append({ds->valueAt(row, key), ds->displayTextAt(row, shown)});
        }
        m_stamp = ds->changeStamp();
    }
    if (m_changed)
        m_changed();
}

void VelLookupList::reloadIfChanged()
{
    const DataSet *ds = m_link.Active() ? m_link.dataSet() : nullptr;
    // With no active data set the list is always reloaded, which leaves it empty.
    if (ds && ds->changeStamp() == m_stamp)
        return;
    reload();
}

// ---- VelLookupBinding ----

VelLookupBinding::VelLookupBinding(QWidget *control, VelFieldLink &link, std::function<void()> show)
    : m_control(control)
    , m_link(link)
    , m_show(std::move(show))
{
    // This replaces any OnDataChange the link had; the destructor clears it because the lambda
    // captures this.
    m_link.OnDataChange = [this] { m_show(); };
}

VelLookupBinding::~VelLookupBinding()
{
    m_link.OnDataChange = nullptr;
}

bool VelLookupBinding::mayChoose()
{
    // Edit() may be refused, so Editing and CanModify are checked afterwards.
    if (m_link.ReadOnly())
        return false;
    m_link.Edit();
    return m_link.Editing() && m_link.CanModify();
}

void VelLookupBinding::choose(const QVariant &key)
{
    Field *f = m_link.activeField();
    // When no choice can be made, the control shows the field again, which undoes the user's pick
    // on screen.
    if (!f || !mayChoose()) {
        m_show();
        return;
    }
    try {
        // A value the field refuses throws; the control then shows the field's value again and the
        // error is reported for this control.
        f->setValue(key);
    } catch (...) {
        m_show();
        reportControlError(m_control, std::current_exception());
    }
}

QVariant VelLookupBinding::currentKey() const
{
    const Field *f = m_link.activeField();
    return f ? f->Value() : QVariant();
}

// ---- the look-up controls ----

template <class QtBase>
VelDBLookupControl<QtBase>::VelDBLookupControl(QWidget *parent)
    : VelFocusWidget<QtBase>(parent)
    , m_list([this] { fill(); })
    , m_binding(this, m_link, [this] { showKey(); })
{
}

template <class QtBase>
VelDBLookupControl<QtBase>::~VelDBLookupControl()
{
    // Set while the items are torn down, so that current-change signals from the base widget
    // cannot reach chooseAt.
    m_showing = true;
}

template <class QtBase>
void VelDBLookupControl<QtBase>::setListSourceName(const QString &name)
{
    m_listSourceName = name;
    // A hidden control binds later, in showEvent.
    if (this->isVisible())
        bindDataSource();
}

template <class QtBase>
bool VelDBLookupControl<QtBase>::bindDataSource()
{
    m_list.bindSourceByName(this, m_listSourceName);
    return VelDataAware::bindDataSource();
}

template <class QtBase>
void VelDBLookupControl<QtBase>::chooseAt(int index)
{
    // Changes made while the program fills or positions the control are ignored, as is any index
    // outside the list, such as -1.
    if (m_showing || index < 0 || index >= m_list.items().size())
        return;
    m_binding.choose(m_list.items()[index].key);
}

template <class QtBase>
void VelDBLookupControl<QtBase>::fill()
{
    // clear() and addItem() emit current-change signals; m_showing keeps them from writing the
    // field.
    m_showing = true;
    this->clear();
    for (const VelLookupList::Item &item : m_list.items())
        this->addItem(item.text);
    m_showing = false;
    showKey();
}

template <class QtBase>
void VelDBLookupControl<QtBase>::showKey()
{
    m_showing = true;
    // A key that is not in the list gives -1, which shows no item.
    showCurrent(m_list.indexOf(m_binding.currentKey()));
    m_showing = false;
}

template <class QtBase>
void VelDBLookupControl<QtBase>::showEvent(QShowEvent *event)
{
    VelFocusWidget<QtBase>::showEvent(event);
    if (!m_listSourceName.isEmpty() || !m_sourceName.isEmpty())
        bindDataSource();
}

// Explicitly instantiated for the two bases the look-up controls use.
template class VelDBLookupControl<QListWidget>;
template class VelDBLookupControl<QComboBox>;

// ---- TVelDBLookupListBox ----

TVelDBLookupListBox::TVelDBLookupListBox(QWidget *parent) : VelDBLookupControl<QListWidget>(parent)
{
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) { chooseAt(row); });
}

void TVelDBLookupListBox::showCurrent(int index)
{
    setCurrentRow(index);
    // The selection is cleared too when no row matches.
    if (index < 0)
        clearSelection();
}

void TVelDBLookupListBox::keyPressEvent(QKeyEvent *event)
{
    if (isChoiceKey(event) && !m_binding.mayChoose()) {
        event->accept();
        return;
    }
    VelFocusWidget<QListWidget>::keyPressEvent(event);
}

void TVelDBLookupListBox::mousePressEvent(QMouseEvent *event)
{
    // Clicks cannot change the row while no choice is allowed.
    if (!m_binding.mayChoose()) {
        event->accept();
        return;
    }
    VelFocusWidget<QListWidget>::mousePressEvent(event);
}

// ---- TVelDBLookupComboBox ----

TVelDBLookupComboBox::TVelDBLookupComboBox(QWidget *parent) : VelDBLookupControl<QComboBox>(parent)
{
    // Not editable, so a value can only come from the list.
    setEditable(false);
    connectHandled(this, &QComboBox::activated, this, [this](int index) { chooseAt(index); });
}

void TVelDBLookupComboBox::showCurrent(int index)
{
    setCurrentIndex(index);
}

void TVelDBLookupComboBox::showPopup()
{
    if (!m_binding.mayChoose())
        return;
    VelFocusWidget<QComboBox>::showPopup();
}

void TVelDBLookupComboBox::enterControl()
{
    enterColor();
    // Keeps the name of the active input method without enabling or disabling input methods,
    // unlike the text fields.
    takeActiveInputMethodName();
}

void TVelDBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    // In a non-editable combo, printable text would jump to a matching item, so it is guarded like
    // a choice key.
    const bool typed = !event->text().isEmpty() && event->text().front().isPrint();
    if ((isChoiceKey(event) || typed) && !m_binding.mayChoose()) {
        event->accept();
        return;
    }
    VelFocusWidget<QComboBox>::keyPressEvent(event);
}

void TVelDBLookupComboBox::wheelEvent(QWheelEvent *event)
{
    if (!m_binding.mayChoose()) {
        // Ignored so that the wheel event goes on to the parent.
        event->ignore();
        return;
    }
    VelFocusWidget<QComboBox>::wheelEvent(event);
}
