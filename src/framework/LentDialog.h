#pragma once
// Runs a dialog that another window owns and lends (the type picker a list
// window lends its editors and its import windows) over the window that uses
// it, so that it is never hidden behind that window: the dialog is parented
// to `over` for the run and handed back to its owner afterwards, however the
// run ends.
#include <QDialog>
#include <QPointer>

#include "framework/WindowRoutines.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"

inline int ExecLentDialog(QDialog *dialog, QWidget *over)
{
    QPointer<QWidget> owner = dialog->parentWidget();
    const Qt::WindowFlags flags = dialog->windowFlags();
    if (over && owner != over)
        dialog->setParent(over, flags);
    const auto givenBack = onScopeExit([&] {
        if (dialog->parentWidget() != owner)
            dialog->setParent(owner, flags);
    });
    ForceForeground(dialog);
    return UserPrompts::execDialog(dialog);
}
