#pragma once
// Guards that undo something when a scope is left, whether normally or by an
// exception: the one place for the cleanups that recur in the windows.
#include <QPointer>
#include <QWidget>

// Keeps a button disabled while the window, list or job it started runs.
// Disabling the focused button sends the keyboard on to the next control;
// when the scope ends the button is enabled again and, if it had the
// keyboard and the keyboard is still where the disabling sent it (or
// nowhere), the keyboard is back on the button, so Space opens the same
// window again. A focus the window put elsewhere meanwhile stays there.
struct ButtonOffWhile
{
    explicit ButtonOffWhile(QWidget *button);
    ~ButtonOffWhile();
    ButtonOffWhile(const ButtonOffWhile &) = delete;
    ButtonOffWhile &operator=(const ButtonOffWhile &) = delete;
    QPointer<QWidget> button;

private:
    bool m_hadFocus = false;
    QPointer<QWidget> m_astray; // where disabling the button sent the keyboard
};
