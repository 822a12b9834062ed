#pragma once
// Runs a dialog that another window owns and lends (the staging window's type
// picker) over the window that uses it, so that it is never hidden behind
// that window: the dialog is parented to `over` for the run and handed back
// to its owner afterwards.
#include <QDialog>
#include <QPointer>

#include "framework/WindowRoutines.h"
#include "platform/UserPrompts.h"

inline int ExecLentDialog(QDialog *dialog, QWidget *over)
{
    QPointer<QWidget> owner = dialog->parentWidget();
    const Qt::WindowFlags flags = dialog->windowFlags();
    if (over && owner != over)
        dialog->setParent(over, flags);
    ForceForeground(dialog);
    const int result = UserPrompts::execDialog(dialog);
    if (dialog->parentWidget() != owner)
        dialog->setParent(owner, flags);
    return result;
}
