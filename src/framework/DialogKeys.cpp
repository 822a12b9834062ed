/*
 * An event filter, parented to a dialog, that gives the dialog its keyboard rules. F3 and F4 press
 * the OK and close buttons. Up and Down move between the listed line edits, and Enter in a listed
 * control acts as Tab. It watches the dialog and every child that exists when it is built.
 */
#include "framework/DialogKeys.h"
#include "framework/KeyboardFocus.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

TDialogKeys::TDialogKeys(QWidget *dialog, QAbstractButton *okButton, QAbstractButton *closeButton,
                         QList<QWidget *> enterMovesOn)
    : QObject(dialog), m_ok(okButton), m_close(closeButton), m_enterMovesOn(std::move(enterMovesOn))
{
    dialog->installEventFilter(this);
    // Children created later are not filtered.
    for (QWidget *w : dialog->findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool TDialogKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Ctrl and Alt combinations pass through untouched.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    QAbstractButton *button = key->key() == Qt::Key_F3 ? m_ok.data() : key->key() == Qt::Key_F4 ? m_close.data() : nullptr;
    if (button) {
        if (KeyboardFocus::canPress(button))
            button->click();
        // The F key is consumed even when the button cannot be pressed, so it never reaches the
        // focused control.
        return true;
    }
    auto *w = static_cast<QWidget *>(watched);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        // Up and Down move between the listed edits; a combo box keeps its
        // arrows for its items.
        if (key->modifiers() & Qt::ShiftModifier || !qobject_cast<QLineEdit *>(w) || !m_enterMovesOn.contains(w))
            return false;
        const bool down = key->key() == Qt::Key_Down;
        // Down becomes Tab and Up becomes Shift+Backtab. The key is sent to the edit itself, so
        // Qt's focus chain picks the next control.
        QKeyEvent tab(QEvent::KeyPress, down ? Qt::Key_Tab : Qt::Key_Backtab, down ? Qt::NoModifier : Qt::ShiftModifier);
        QCoreApplication::sendEvent(w, &tab);
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The control itself, or the line edit inside a combo box.
    for (QWidget *control : m_enterMovesOn) {
        // The first listed control that is the widget, or an ancestor of it, gets the Tab.
        if (w == control || control->isAncestorOf(w)) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(control, &tab);
            return true;
        }
    }
    return false;
}
