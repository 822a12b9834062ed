/*
 * Implements the unbound edit, masked edit, combo and list controls on top of VelFocusWidget. Each
 * line edit gets a GbkLengthValidator that reads its limit through a lambda at validation time, so
 * a later change to MaxLength applies without a new validator. Entering a control runs its length,
 * colour and input-method rules, in the order each enterControl lists them.
 */
#include "framework/VelEdit.h"

#include <QEvent>

// ---- TVelEdit ----

TVelEdit::TVelEdit(QWidget *parent)
    : VelFocusWidget<QLineEdit>(parent)
{
    // The lambda reads m_maxLength at each validation, so setMaxLength needs no new validator.
    setValidator(new GbkLengthValidator(this, [this] { return m_maxLength; }));
}

void TVelEdit::enterControl()
{
    applyFocusLengthRules(m_editType, m_maxLength);
    enterColor();
    applyInputMethodRule(m_editType);
}

void TVelEdit::keyPressEvent(QKeyEvent *event)
{
    typedKeyPress(event, *this);
}

void TVelEdit::changeEvent(QEvent *event)
{
    VelFocusWidget<QLineEdit>::changeEvent(event);
    // Qt turns input methods back on when a line edit becomes writable.
    if (event->type() == QEvent::ReadOnlyChange && m_entered)
        applyInputMethodRule(m_editType);
}

// ---- TVelMEdit ----

TVelMEdit::TVelMEdit(QWidget *parent)
    : VelFocusWidget<QLineEdit>(parent)
{
    // The limit passed is 0 while an input mask is set, and m_maxLength otherwise.
    setValidator(new GbkLengthValidator(this, [this] { return inputMask().isEmpty() ? m_maxLength : 0; }));
}

void TVelMEdit::enterControl()
{
    enterColor();
    takeActiveInputMethod();
}

// ---- TVelComboBox ----

TVelComboBox::TVelComboBox(QWidget *parent)
    : VelFocusWidget<QComboBox>(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    ensureLengthLimit();
}

void TVelComboBox::setMaxLength(int bytes)
{
    VelTypedInput::setMaxLength(bytes);
    ensureLengthLimit();
}

void TVelComboBox::ensureLengthLimit()
{
    QLineEdit *edit = lineEdit();
    // m_limitedEdit records which line edit already has the validator, so repeated calls add none;
    // a combo without a line edit is skipped.
    if (!edit || edit == m_limitedEdit)
        return;
    m_limitedEdit = edit;
    edit->setValidator(new GbkLengthValidator(edit, [this] { return m_maxLength; }));
}

bool TVelComboBox::event(QEvent *event)
{
    // A new line edit (after `editable` is switched on) gets the limit too.
    if (event->type() == QEvent::ChildPolished)
        ensureLengthLimit();
    return VelFocusWidget<QComboBox>::event(event);
}

void TVelComboBox::enterControl()
{
    // Checked again on entry, before the length rules use the line edit.
    ensureLengthLimit();
    applyFocusLengthRules(m_editType, m_maxLength);
    enterColor();
    applyInputMethodRule(m_editType);
}

void TVelComboBox::keyPressEvent(QKeyEvent *event)
{
    typedKeyPress(event, *this);
}

// ---- TVelListBox ----

TVelListBox::TVelListBox(QWidget *parent)
    : VelFocusWidget<QListWidget>(parent)
{
}
