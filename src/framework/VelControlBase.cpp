/*
 * Implements the shared helpers of the control family: turning key events into the characters the
 * filters see and back into key events, the key filters and focus length rules for each EditType,
 * finding the mixins on a widget, input-method switching, and the GBK byte-limit validator. A
 * typed key goes through typedCharacter, then filterEditKey (reached through
 * VelTypedInput::filterKey), and through makeKeyEvent when a replacement character must reach the
 * widget. GbkLengthValidator keeps the last text the edit reported, so validate can compare the
 * new input with it and find what was inserted.
 */
#include "framework/VelControlBase.h"

#include <QApplication>
#include <QLocale>
#include <QToolTip>
#include <QWidget>

#include "platform/GbkText.h"
#include "platform/InputMethods.h"

QColor colorFromBgr(quint32 bgr)
{
    // The low byte is red: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor defaultFocusColor()
{
    return QColor(0, 255, 255);
}

QChar decimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // Falls back to '.' when the locale reports no decimal point; of a longer separator only the
    // first character is used.
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QChar typedCharacter(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        return QChar(VelKeys::Backspace);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(VelKeys::Enter);
    case Qt::Key_Escape:
        return QChar(VelKeys::Escape);
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    // Alt without Ctrl types nothing, while Ctrl and Alt together fall through to the event's
    // text.
    if (alt && !ctrl)
        return {};
    if (ctrl && !alt) {
        if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            return QChar(char16_t(event->key() - Qt::Key_A + 1));
        return {};
    }
    const QString text = event->text();
    // Control characters below 32 and DEL (127) are dropped, so only printable text reaches the
    // filters.
    if (!text.isEmpty() && text.front().unicode() >= 32 && text.front().unicode() != 127)
        return text.front();
    return {};
}

bool isEditingShortcut(QChar key)
{
    switch (key.unicode()) {
    case 1:  // Ctrl+A
    case 3:  // Ctrl+C
    case 22: // Ctrl+V
    case 24: // Ctrl+X
    case 25: // Ctrl+Y
    case 26: // Ctrl+Z
        return true;
    default:
        return false;
    }
}

QChar filterEditKey(TEditTypes type, QChar key, const QString &text, bool selectionFromStart,
                    int &maxLength)
{
    const QChar refused(VelKeys::Refused);
    const char16_t c = key.unicode();
    // Shortcuts pass before any type check, so number and date fields still get copy, paste, undo
    // and select all.
    if (isEditingShortcut(key))
        return key;
    const bool digit = c >= u'0' && c <= u'9';
    switch (type) {
    case VelEditTypes::etString:
    case VelEditTypes::etTime:
    case VelEditTypes::etPhone:
        return key;
    case VelEditTypes::etInteger:
    case VelEditTypes::etFloat:
        // With the whole text (or its start) selected the key replaces it unfiltered.
        if (selectionFromStart)
            return key;
        // maxLength is the caller's field, changed by reference: in an unlimited integer field the
        // first minus typed, or one already in the text, sets a limit of 11 that stays.
        if (type == VelEditTypes::etInteger && maxLength == 0
            && (text.contains(u'-') || c == u'-'))
            maxLength = 11;
        if (c == VelKeys::Backspace || c == VelKeys::Enter || digit)
            return key;
        if (c == u'-')
            return text.contains(u'-') ? refused : key;
        if (type == VelEditTypes::etFloat && (c == u',' || c == u'.')) {
            if (text.contains(u',') || text.contains(u'.'))
                return refused;
            // Either '.' or ',' becomes the locale's separator; once either one is in the text,
            // both are refused (text "1,5" refuses '.').
            return decimalSeparator();
        }
        return refused;
    case VelEditTypes::etDate:
        if (c == VelKeys::Backspace || c == VelKeys::Enter || digit || c == u'-' || c == u'/')
            return key;
        return refused;
    }
    // Reached only for a value outside the enum, and then the key passes unchanged.
    return key;
}

QChar filterTimeKey(QChar key)
{
    const char16_t c = key.unicode();
    if (isEditingShortcut(key))
        return key;
    if (c == VelKeys::Backspace || c == VelKeys::Enter || (c >= u'0' && c <= u'9') || c == u':')
        return key;
    return QChar(VelKeys::Refused);
}

void applyFocusLengthRules(TEditTypes type, int &maxLength)
{
    // Only a float field without a limit gets 16; a date field gets 10 even when it had another
    // limit.
    if (type == VelEditTypes::etFloat && maxLength == 0)
        maxLength = 16;
    else if (type == VelEditTypes::etDate)
        maxLength = 10;
}

QChar VelTypedInput::filterKey(QChar key, const QString &text, bool selectionFromStart)
{
    return filterEditKey(m_editType, key, text, selectionFromStart, m_maxLength);
}

VelControlLook *controlLook(QObject *object)
{
    // dynamic_cast is used because VelControlLook is not a QObject; a widget outside the family
    // gives null.
    return dynamic_cast<VelControlLook *>(object);
}

void leaveOtherControls(QWidget *control)
{
    // Every descendant of the top-level window is visited, so this costs time in proportion to the
    // window's widget count.
    for (QWidget *w : control->window()->findChildren<QWidget *>())
        if (VelControlLook *look = controlLook(w); look && w != control && look->isEntered())
            look->leaveControl();
}

VelTypedInput *typedInput(QObject *object)
{
    return dynamic_cast<VelTypedInput *>(object);
}

bool fireOnSelect(QObject *control, bool &handled)
{
    auto *selectable = dynamic_cast<VelSelectable *>(control);
    if (!selectable || !selectable->OnSelect)
        return false;
    selectable->OnSelect(handled);
    return true;
}

int controlTag(const QObject *object)
{
    // A missing property gives an invalid QVariant, whose toInt() is 0.
    return object ? object->property("Tag").toInt() : 0;
}

QString numberTooLongText(int limit)
{
    return QStringLiteral("这里的数字最多只能输入%1位(小数点和负号各算一位),多输入的数字没有被接受").arg(limit);
}

GbkLengthValidator::GbkLengthValidator(QLineEdit *edit, std::function<int()> limit)
    : QValidator(edit)
    , m_edit(edit)
    , m_limit(std::move(limit))
    , m_accepted(edit->text())
{
    // m_accepted follows every text change, including text set by the program, so validate always
    // compares against the text before the current edit.
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_accepted = text; });
}

QValidator::State GbkLengthValidator::validate(QString &input, int &pos) const
{
    const int limit = m_limit ? m_limit() : 0;
    // Text set by the program comes with no undo step and is never cut.
    if (limit <= 0 || !m_edit || !m_edit->isUndoAvailable())
        return Acceptable;
    if (Gbk::byteLength(input) <= limit)
        return Acceptable;

    // Find what the user inserted: it ends at the cursor.
    const QString &old = m_accepted;
    // tail starts as the count of characters after the cursor; when they do not match the end of
    // the old text, it becomes the longest common suffix. Example: old "abc", input "abXYc", pos 4
    // gives tail 1, head 2, and "XY" as the inserted text.
    qsizetype tail = input.size() - qBound(qsizetype(0), qsizetype(pos), input.size());
    if (tail > old.size() || QStringView(input).right(tail) != QStringView(old).right(tail)) {
        tail = 0;
        while (tail < input.size() && tail < old.size()
               && input.at(input.size() - 1 - tail) == old.at(old.size() - 1 - tail))
            ++tail;
    }
    qsizetype head = 0;
    // Bounding head by both lengths minus tail keeps the common prefix and suffix from
    // overlapping.
    const qsizetype headMax = qMin(input.size() - tail, old.size() - tail);
    while (head < headMax && input.at(head) == old.at(head))
        ++head;
    const QString inserted = input.mid(head, input.size() - tail - head);
    if (inserted.isEmpty())
        return Acceptable; // a deletion, even in text that was already too long
    const QString rest = input.left(head) + input.right(tail);
    // A number is taken whole or not at all: cut short it would be another
    // number. The key (or the paste) is refused with a beep and a hint.
    const VelTypedInput *typed = typedInput(m_edit.data());
    if (typed && (typed->EditType() == VelEditTypes::etInteger || typed->EditType() == VelEditTypes::etFloat)) {
        QApplication::beep();
        QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), numberTooLongText(limit), m_edit.data());
        return Invalid;
    }
    // The room left is the limit minus the bytes of the untouched text. With limit 6 and rest
    // "ab", two Chinese characters plus "x" (5 bytes) are cut to the two Chinese characters (4
    // bytes).
    const QString kept = Gbk::truncateToBytes(inserted, limit - Gbk::byteLength(rest));
    // When not even one inserted character fits, the whole edit is refused.
    if (kept.isEmpty())
        return Invalid;
    input = input.left(head) + kept + input.right(tail);
    // The cursor goes right after the kept part of the insertion.
    pos = int(head + kept.size());
    return Acceptable;
}

void allowInputMethod(QWidget *widget)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        if (edit->isReadOnly())
            InputMethods::disableFor(edit);
        else
            InputMethods::enableFor(edit);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (combo->isEditable())
            InputMethods::enableFor(combo);
        else
            InputMethods::disableFor(combo);
    } else {
        InputMethods::enableFor(widget);
    }
}

void refuseInputMethodFor(QWidget *widget, QString &imeName)
{
    imeName.clear();
    InputMethods::disableFor(widget);
}

void takeActiveInputMethodNameFor(QString &imeName)
{
    const InputMethods::Layout layout = InputMethods::activeLayout();
    // Stores the name of the installed method that uses the active layout and activates that
    // layout; when none matches, imeName keeps its old value.
    for (const InputMethods::Method &method : InputMethods::installed()) {
        if (method.layout == layout) {
            imeName = method.name;
            InputMethods::activate(layout);
            return;
        }
    }
}

QKeyEvent makeKeyEvent(const QKeyEvent &original, QChar ch)
{
    const char16_t c = ch.unicode();
    // Only the keypad flag is kept, so a replaced character is not taken for a shortcut.
    Qt::KeyboardModifiers mods = original.modifiers() & Qt::KeypadModifier;
    int key = Qt::Key_unknown;
    if (c == VelKeys::Backspace)
        key = Qt::Key_Backspace;
    else if (c == VelKeys::Enter)
        key = Qt::Key_Return;
    else if (c == VelKeys::Escape)
        key = Qt::Key_Escape;
    else if (c >= 1 && c <= 26) {
        // Codes 1 to 26 become Ctrl+A to Ctrl+Z again, the reverse of typedCharacter.
        key = Qt::Key_A + (c - 1);
        mods |= Qt::ControlModifier;
    } else if (c < 128 && ch.isLetterOrNumber())
        key = ch.toUpper().unicode();
    else if (c < 128 && ch.isPrint())
        key = c;
    // Type, auto-repeat and count come from the original event; only the key, the modifiers and
    // the text change.
    return QKeyEvent(original.type(), key, mods, QString(ch), original.isAutoRepeat(),
                     ushort(original.count()));
}
