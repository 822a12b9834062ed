#pragma once
// Guards that undo something when a scope is left, whether normally or by an
// exception: the one place for the cleanups that recur in the windows.
class QWidget;

// Keeps a button disabled while the window or list it opened is shown.
struct ButtonOffWhile
{
    explicit ButtonOffWhile(QWidget *button);
    ~ButtonOffWhile();
    ButtonOffWhile(const ButtonOffWhile &) = delete;
    ButtonOffWhile &operator=(const ButtonOffWhile &) = delete;
    QWidget *button;
};
