/*
 * Binds data-aware text controls to a field. A control finds its data source by name, searching
 * from its window up through the window's parents, and VelTextBinding takes over the link's data,
 * editing and update callbacks to keep the control's text, read-only state, alignment and length
 * limit in step with the field. Entering the control shows the field's edit text, and keys are
 * filtered by the field's type and put the data set into edit state. Leaving writes the text back
 * into the field. When the field refuses the text, refocusing and reporting wait for the event
 * loop, and a shared flag stops a second leave or save from reporting the same refusal again.
 */
#include "framework/VelFieldLink.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTimer>

#include "core/ExceptionHandler.h"
#include "platform/DataSetErrors.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"

// A null widget or an empty name finds nothing. At each level, from the window up, the object
// itself matches when it is a DataSource of that objectName; otherwise the first descendant of
// that name is taken. A source of the control's own window is therefore found before one of an
// owner.
DataSource *findDataSource(QWidget *widget, const QString &name)
{
    if (!widget || name.isEmpty())
        return nullptr;
    for (QObject *o = widget->window(); o; o = o->parent()) {
        if (auto *source = qobject_cast<DataSource *>(o); source && o->objectName() == name)
            return source;
        if (auto *source = o->findChild<DataSource *>(name))
            return source;
    }
    return nullptr;
}

// The limit is dropped only when it equals the previous string field's size, so a limit set to
// another value is kept. For example, a previous field of size 20 with MaxLength 20 goes back to
// 0, and dataChanged can then copy the new field's size.
void VelDataAware::setDataField(const QString &name)
{
    VelFieldLink &link = dataLink();
    if (auto *input = typedInput(controlWidget()); input && input->MaxLength() > 0 && link.dataSet()) {
        const Field *previous = link.dataSet()->FindField(link.FieldName());
        if (previous && previous->DataType() == FieldType::String && previous->Size() == input->MaxLength())
            input->setMaxLength(0);
    }
    link.setFieldName(name);
}

// A hidden control only stores the name; it binds later through bindOnShow or bindDataControls.
void VelDataAware::setDataSourceName(const QString &name)
{
    m_sourceName = name;
    if (controlWidget()->isVisible())
        bindDataSource();
}

// With no name, the answer is whether a source was set directly. A bound source whose objectName
// already matches is kept without searching again.
bool VelDataAware::bindDataSource()
{
    if (m_sourceName.isEmpty())
        return dataSource() != nullptr;
    if (dataSource() && dataSource()->objectName() == m_sourceName)
        return true;
    DataSource *source = findDataSource(controlWidget(), m_sourceName);
    if (source)
        setDataSource(source);
    return source != nullptr;
}

void VelDataAware::bindOnShow()
{
    if (!m_sourceName.isEmpty())
        bindDataSource();
}

VelDataAware *dataAware(QObject *object)
{
    return dynamic_cast<VelDataAware *>(object);
}

// findChildren searches recursively, so nested controls are bound as well as root itself.
void bindDataControls(QWidget *root)
{
    if (!root)
        return;
    if (VelDataAware *control = dataAware(root))
        control->bindDataSource();
    for (QWidget *child : root->findChildren<QWidget *>())
        if (VelDataAware *control = dataAware(child))
            control->bindDataSource();
}

void reportControlError(QObject *control, std::exception_ptr error)
{
    HandleAppException(control, error);
}

// Field types not listed take every character. The decimal separator is compared as a QChar with
// decimalSeparator(), and the other characters by code unit.
bool fieldAcceptsChar(const Field &field, QChar ch)
{
    const char16_t c = ch.unicode();
    const bool digit = c >= u'0' && c <= u'9';
    switch (field.DataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
        return digit || c == u'+' || c == u'-';
    case FieldType::Float:
    case FieldType::Currency:
        return digit || c == u'+' || c == u'-' || ch == decimalSeparator() || c == u'E' || c == u'e';
    default:
        return true;
    }
}

// ---- VelTextBinding ----

VelTextBinding::VelTextBinding(VelFieldLink &link, Access access)
    : m_link(link)
    , m_access(std::move(access))
{
    // Each callback captures this. The destructor clears all three, so the link does not call into
    // a destroyed binding.
    m_link.OnDataChange = [this] { dataChanged(); };
    m_link.OnEditingChange = [this] { editingChanged(); };
    m_link.OnUpdateData = [this] { updateData(); };
    // Nothing is typed until the data set edits.
    m_access.setTextReadOnly(true);
}

VelTextBinding::~VelTextBinding()
{
    m_link.OnDataChange = nullptr;
    m_link.OnEditingChange = nullptr;
    m_link.OnUpdateData = nullptr;
}

bool VelTextBinding::writable() const
{
    return m_link.Editing() && m_link.CanModify();
}

void VelTextBinding::dataChanged()
{
    // While m_showing is set, the text the binding writes is its own, and textChanged does not
    // mark the record modified.
    m_showing = true;
    if (Field *f = m_link.activeField()) {
        if (m_access.setAlignment) {
            const Qt::Alignment wanted = f->Alignment() & Qt::AlignHorizontal_Mask;
            // When the field's horizontal alignment differs, the old text is cleared before the
            // control is realigned, and the field's text is written afterwards.
            if ((m_access.alignment() & Qt::AlignHorizontal_Mask) != wanted) {
                m_access.setText(QString());
                m_access.setAlignment(wanted | Qt::AlignVCenter);
            }
        }
        // The size is copied only when no limit is set (0), which pairs with the reset in
        // setDataField.
        if (m_access.input && f->DataType() == FieldType::String && m_access.input->MaxLength() == 0)
            m_access.input->setMaxLength(f->Size());
        // The edit text is shown only while focused on a modifiable field; otherwise the display
        // text is shown.
        const bool editText = m_focused && m_link.CanModify();
        m_access.setText(editText ? f->AsString() : f->DisplayText());
    } else {
        if (m_access.setAlignment)
            m_access.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_access.setText(QString());
    }
    m_showing = false;
    // Another field (or none) may be modifiable or not.
    editingChanged();
}

void VelTextBinding::editingChanged()
{
    m_access.setTextReadOnly(!writable());
}

void VelTextBinding::updateData()
{
    // The text was refused as the focus left the control and that refusal is
    // being reported: the save that took the focus ends here, quietly,
    // instead of converting the same text again (one warning, not two).
    if (*m_refusalPending)
        SilentAbort::raise();
    Field *f = m_link.activeField();
    if (!f)
        return;
    // Date conversion errors pass on unchanged. Any other ConversionError is replaced by one that
    // begins with the control's accessible name, or the field's display label when that name is
    // empty, followed by a fixed message.
    try {
        f->setAsString(m_access.text());
    } catch (const ConversionError &e) {
        // A date keeps its format warning; any other value the field cannot
        // take is named by the control's caption, as the save's checks name it.
        if (e.message().contains(QLatin1String("is not a valid date")))
            throw;
        QString caption = m_access.widget ? m_access.widget->accessibleName().trimmed() : QString();
        if (caption.isEmpty())
            caption = f->DisplayLabel();
        throw ConversionError(caption + QStringLiteral("是错误的数据"));
    }
}

void VelTextBinding::textChanged()
{
    // Texts set while showing, or outside edit state, leave the record unmodified.
    if (!m_showing && m_link.Editing())
        m_link.setModified();
}

QChar VelTextBinding::fieldKey(QChar ch)
{
    const char16_t c = ch.unicode();
    const Field *f = m_link.activeField();
    // Control characters (below 32) bypass the type filter. A refused printable character beeps
    // and returns a null QChar, unless the whole number text starting at the first character is
    // selected and is being replaced.
    if (c >= 32 && f && !fieldAcceptsChar(*f, ch) && !replacesNumberText()) {
        QApplication::beep();
        return {};
    }
    // Backspace, Ctrl+V, Ctrl+X and printable characters ask for edit state. Escape restores the
    // field's value, selects the text and swallows the key.
    if (c == VelKeys::Backspace || c == 22 /* Ctrl+V */ || c == 24 /* Ctrl+X */ || c >= 32)
        m_link.Edit();
    if (c == VelKeys::Escape) {
        m_link.Reset();
        m_access.selectAll();
        return {};
    }
    return ch;
}

bool VelTextBinding::replacesNumberText() const
{
    // A whole-number or decimal edit whose selection starts at the first
    // character takes any key in place of its text; the save checks it.
    const VelTypedInput *input = m_access.input ? m_access.input : typedInput(m_access.widget);
    if (!input || (input->EditType() != VelEditTypes::etInteger && input->EditType() != VelEditTypes::etFloat))
        return false;
    const QLineEdit *edit = qobject_cast<const QLineEdit *>(m_access.widget);
    if (!edit)
        if (const auto *combo = qobject_cast<const QComboBox *>(m_access.widget))
            edit = combo->lineEdit();
    // A non-editable combo box has no line edit, so it gives false.
    return edit && edit->hasSelectedText() && edit->selectionStart() == 0;
}

void VelTextBinding::editKey(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete
        || (event->key() == Qt::Key_Insert && event->modifiers().testFlag(Qt::ShiftModifier)))
        m_link.Edit();
}

void VelTextBinding::enter()
{
    m_focused = true;
    // m_focused is set before Reset, so the dataChanged that follows shows the edit text.
    m_link.Reset(); // the field's edit text
}

bool VelTextBinding::leave()
{
    // While a refusal is pending, leaving fails without converting the text again.
    if (*m_refusalPending)
        return false;
    try {
        m_link.UpdateRecord();
    } catch (...) {
        // The value stays pending: select it, take the focus back and show
        // why the field refused it.
        const std::exception_ptr error = std::current_exception();
        m_access.selectAll();
        // The deferred call may run after this binding is gone, so it copies the widget pointer as
        // a QPointer, the select function and the shared flag. With the widget as context, the
        // call is dropped if the widget is destroyed first.
        QPointer<QWidget> widget = m_access.widget;
        auto selectAll = m_access.selectAll;
        *m_refusalPending = true;
        // A zero timer runs after the current focus change completes, so setFocus can take the
        // focus back.
        QTimer::singleShot(0, widget, [widget, selectAll, error, pending = m_refusalPending] {
            *pending = false;
            if (!widget)
                return;
            if (widget->isVisible())
                widget->setFocus(Qt::OtherFocusReason);
            selectAll();
            reportControlError(widget, error);
        });
        return false;
    }
    // Only a successful write clears m_focused; Reset then shows the display text.
    m_focused = false;
    m_link.Reset(); // the display text
    return true;
}
