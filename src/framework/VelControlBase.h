#pragma once
// What the program's edit, combo and list controls share: a background colour
// that changes while the control has the focus, a behaviour code (`Tag`) that
// the data source and the query read, the input filter chosen by `EditType`
// with its length rules, a length limit counted in GBK bytes, the
// `OnSelect` callback that Enter fires, and the input-method rule on focus.
//
// Each control subclasses the matching Qt widget through VelFocusWidget<>,
// which adds the focus handling; the mixins VelControlLook, VelTypedInput
// and VelSelectable are what other parts of the program reach the controls
// through (controlLook(), typedInput(), fireOnSelect()).
#include <QColor>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QValidator>
#include <functional>
#include <type_traits>

namespace VelEditTypes {
Q_NAMESPACE
// The input filters, in their stored order (one byte).
enum TEditTypes : quint8 { etString, etInteger, etFloat, etDate, etTime, etPhone };
Q_ENUM_NS(TEditTypes)
} // namespace VelEditTypes

using TEditTypes = VelEditTypes::TEditTypes;

// Fired when Enter is pressed in a text edit: set Value to true to keep the
// focus in the control (a pick list was opened, the value needs correcting).
using TSelectEvent = std::function<void(bool &Value)>;
// Sees every typed character after the filter and may change it; a refused
// character arrives as RefusedKey, and 0 drops the key.
using TKeyPressEvent = std::function<void(QChar &Key)>;

namespace VelKeys {
inline constexpr char16_t Backspace = 8;
inline constexpr char16_t Enter = 13;
inline constexpr char16_t Escape = 27;
// A character refused by a filter is replaced by this control character.
inline constexpr char16_t Refused = 15;
} // namespace VelKeys

// A colour written as the stored $00BBGGRR value of the program's forms.
QColor colorFromBgr(quint32 bgr);
// The focus colour a new control starts with (aqua).
QColor defaultFocusColor();

// The decimal separator a typed "," or "." becomes in a number field.
QChar decimalSeparator();

// The character a key press types, as the edit filters see it: printable text,
// Backspace 8, Enter 13, Escape 27, Ctrl+letter 1..26. A key that types
// nothing (arrows, Delete, function keys, Alt combinations) gives a null QChar.
QChar typedCharacter(const QKeyEvent *event);

// The key filter: returns the key, VelKeys::Refused, or for a decimal point in
// a number field the decimal separator. `text` is the text before the key;
// `selectionFromStart` is true when a selection starts at the first character.
// An integer field's MaxLength of 0 becomes 11 once a minus sign is involved.
QChar filterEditKey(TEditTypes type, QChar key, const QString &text, bool selectionFromStart,
                    int &maxLength);
// The captioned edits also filter time fields: digits, ":", Backspace, Enter.
QChar filterTimeKey(QChar key);
// Ctrl+A, C, V, X, Y and Z (select all, the clipboard, undo and redo): every
// filter lets them through to the edit.
bool isEditingShortcut(QChar key);
// Limits set when a control receives the focus: a number field without a limit
// gets 16 bytes, a date field always 10.
void applyFocusLengthRules(TEditTypes type, int &maxLength);

// Colours and the behaviour code of every control of the family.
class VelControlLook
{
public:
    virtual ~VelControlLook() = default;

    virtual QColor Color() const = 0;
    virtual void setColor(const QColor &color) = 0;

    QColor ColorOnFocus() const { return m_colorOnFocus; }
    void setColorOnFocus(const QColor &color) { m_colorOnFocus = color; }
    bool FocusColorChange() const { return m_focusColorChange; }
    virtual void setFocusColorChange(bool on) { m_focusColorChange = on; }
    // The colour restored when the focus leaves (the colour before the last focus).
    QColor RememberedColor() const { return m_remembered; }
    void setRememberedColor(const QColor &color) { m_remembered = color; }

    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The input-method name the control keeps (stored only on this platform).
    QString ImeName() const { return m_imeName; }
    void setImeName(const QString &name) { m_imeName = name; }

    // True between the control's enter and exit handling.
    bool isEntered() const { return m_entered; }
    // Runs the exit handling of a control still entered.
    virtual void leaveControl() {}

protected:
    QColor m_colorOnFocus = defaultFocusColor();
    bool m_focusColorChange = true;
    QColor m_remembered;
    int m_tag = 0;
    QString m_imeName;
    bool m_entered = false;
    bool m_colorLent = false; // another window took the focus and the focus colour
};

// Leaves every control of `control`'s window that is still entered, but `control`.
void leaveOtherControls(QWidget *control);

// The input filter and the GBK length limit of the edit-like controls.
class VelTypedInput
{
public:
    using enum VelEditTypes::TEditTypes;

    virtual ~VelTypedInput() = default;

    TEditTypes EditType() const { return m_editType; }
    virtual void setEditType(TEditTypes type) { m_editType = type; }
    // Longest text the user may type, in GBK bytes (a Chinese character
    // counts 2); 0 means no limit. Text set by the program is not cut.
    int MaxLength() const { return m_maxLength; }
    virtual void setMaxLength(int bytes) { m_maxLength = bytes < 0 ? 0 : bytes; }

    TKeyPressEvent OnKeyPress;

    // The filter as this control applies it; controls may add rules.
    virtual QChar filterKey(QChar key, const QString &text, bool selectionFromStart);
    // Rules applied after OnKeyPress (a bound control asks its field).
    virtual QChar afterKeyPress(QChar key) { return key; }
    // True when the filter checks each character (number, date and time
    // fields): a paste is then typed into the field character by character.
    virtual bool filtersText() const
    {
        return m_editType == etInteger || m_editType == etFloat || m_editType == etDate;
    }

protected:
    TEditTypes m_editType = etString;
    int m_maxLength = 0;
};

// The text edits whose Enter fires OnSelect.
class VelSelectable
{
public:
    virtual ~VelSelectable() = default;
    TSelectEvent OnSelect;
};

VelControlLook *controlLook(QObject *object);
VelTypedInput *typedInput(QObject *object);
// Fires the control's OnSelect when it has one: returns false when the control
// has none (then `handled` is untouched).
bool fireOnSelect(QObject *control, bool &handled);
// The behaviour code of any object: its `Tag` property, 0 when it has none.
int controlTag(const QObject *object);

// The hint shown when a number longer than its edit's `limit` is refused.
QString numberTooLongText(int limit);

// Enforces a GBK byte limit on what the user types, pastes or drops into a
// line edit, cutting the inserted text at a character boundary as a limited
// edit box does. Into a number edit (etInteger, etFloat) the inserted text
// goes whole or not at all: what does not fit is refused with a beep and the
// hint numberTooLongText beside the edit. Text set by the program passes
// whole.
class GbkLengthValidator : public QValidator
{
public:
    GbkLengthValidator(QLineEdit *edit, std::function<int()> limit);
    State validate(QString &input, int &pos) const override;

private:
    QPointer<QLineEdit> m_edit;
    std::function<int()> m_limit;
    QString m_accepted;
};

// Lets the widget take text from an input method again, as far as it can
// (a read-only line edit or a non-editable combo box takes none).
void allowInputMethod(QWidget *widget);

// The focus handling common to the family, on top of a Qt widget class.
template <class QtBase>
class VelFocusWidget : public QtBase, public VelControlLook
{
public:
    explicit VelFocusWidget(QWidget *parent = nullptr)
        : QtBase(parent)
    {
        m_remembered = Color();
    }

    QColor Color() const override { return this->palette().color(QPalette::Base); }
    void setColor(const QColor &color) override
    {
        QPalette p = this->palette();
        p.setColor(QPalette::Base, color);
        if constexpr (std::is_base_of_v<QComboBox, QtBase>)
            p.setColor(QPalette::Button, color);
        this->setPalette(p);
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // The program may move the focus while another window (a message box)
        // has it: the control it was in is left now, so that only one
        // control of the window shows the focus colour.
        leaveOtherControls(this);
        if (!m_entered) {
            m_entered = true;
            enterControl();
        } else if (m_colorLent) {
            enterColor();
        }
        m_colorLent = false;
        QtBase::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        // A popup or another window taking the focus does not leave the
        // control: the window keeps it as its current control. Another
        // window takes the focus colour along until the focus comes back.
        if (m_entered && event->reason() == Qt::ActiveWindowFocusReason) {
            if (m_focusColorChange && !m_colorLent) {
                exitColor();
                m_colorLent = true;
            }
        } else if (m_entered && event->reason() != Qt::PopupFocusReason) {
            leaveControl();
        }
        QtBase::focusOutEvent(event);
    }

public:
    void leaveControl() override
    {
        if (!m_entered)
            return;
        // With the colour restored already, the exit handling restores it again.
        const bool lent = m_colorLent;
        m_entered = false;
        if (lent) {
            m_colorLent = false;
            m_remembered = Color();
        }
        exitControl();
        if (m_entered && lent) // refused: the focus comes back to correct it
            m_colorLent = true;
    }

protected:

    // What receiving and losing the focus does; the default is the colour.
    virtual void enterControl() { enterColor(); }
    virtual void exitControl() { exitColor(); }

    void enterColor()
    {
        if (m_focusColorChange) {
            m_remembered = Color();
            setColor(m_colorOnFocus);
        }
    }
    void exitColor()
    {
        if (m_focusColorChange)
            setColor(m_remembered);
    }

    // Text fields keep the input method the user is typing with; number and
    // date fields take none.
    void takeActiveInputMethod()
    {
        allowInputMethod(this);
        takeActiveInputMethodName();
    }
    void refuseInputMethod();
    void takeActiveInputMethodName();
    void applyInputMethodRule(TEditTypes type)
    {
        if (type == VelEditTypes::etInteger || type == VelEditTypes::etFloat
            || type == VelEditTypes::etDate)
            refuseInputMethod();
        else
            takeActiveInputMethod();
    }

    // Runs a key press through the control's filter and OnKeyPress handler
    // and hands the (possibly replaced) character to the widget.
    void typedKeyPress(QKeyEvent *event, VelTypedInput &input);
    // Hands a key to the widget as `ch`: unchanged, replaced, or dropped
    // (0 and the refused character). Enter and Escape that the widget does
    // not see go on to the window, whose default and cancel buttons act.
    void deliverKey(QKeyEvent *event, QChar original, QChar ch);

    QLineEdit *editor()
    {
        if constexpr (std::is_base_of_v<QLineEdit, QtBase>)
            return this;
        else if constexpr (std::is_base_of_v<QComboBox, QtBase>)
            return this->lineEdit();
        else
            return nullptr;
    }
};

// Keys given back to a widget after the filter replaced the typed character.
QKeyEvent makeKeyEvent(const QKeyEvent &original, QChar ch);
void refuseInputMethodFor(QWidget *widget, QString &imeName);
void takeActiveInputMethodNameFor(QString &imeName);

template <class QtBase>
void VelFocusWidget<QtBase>::refuseInputMethod()
{
    refuseInputMethodFor(this, m_imeName);
}

template <class QtBase>
void VelFocusWidget<QtBase>::takeActiveInputMethodName()
{
    takeActiveInputMethodNameFor(m_imeName);
}

template <class QtBase>
void VelFocusWidget<QtBase>::typedKeyPress(QKeyEvent *event, VelTypedInput &input)
{
    const QChar original = typedCharacter(event);
    if (original.isNull()) {
        QtBase::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste) && input.filtersText() && editor()) {
        // What is pasted is checked as if it were typed.
        for (const QChar c : QGuiApplication::clipboard()->text()) {
            if (c.unicode() < 32)
                continue;
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            this->keyPressEvent(&typed);
        }
        event->accept();
        return;
    }
    QString text;
    bool fromStart = false;
    if (QLineEdit *edit = editor()) {
        text = edit->text();
        fromStart = edit->hasSelectedText() && edit->selectionStart() == 0;
    }
    QChar ch = input.filterKey(original, text, fromStart);
    if (input.OnKeyPress)
        input.OnKeyPress(ch);
    if (!ch.isNull())
        ch = input.afterKeyPress(ch);
    deliverKey(event, original, ch);
}

template <class QtBase>
void VelFocusWidget<QtBase>::deliverKey(QKeyEvent *event, QChar original, QChar ch)
{
    if (ch == original) {
        QtBase::keyPressEvent(event);
        return;
    }
    if (ch.isNull() || ch.unicode() == VelKeys::Refused) {
        const bool dialogKey = original.unicode() == VelKeys::Enter || original.unicode() == VelKeys::Escape;
        if (dialogKey)
            event->ignore();
        else
            event->accept();
        return;
    }
    QKeyEvent replaced = makeKeyEvent(*event, ch);
    QtBase::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}
