#pragma once
// The one way to own a modal window:
//
//     UserPrompts::OwnedDialog form(new TSomeForm(this));
//     form->Field = ...;
//     if (form.exec() == QDialog::Accepted) ... read form->...
//
// The window is made on the heap with its opener as parent (so execDialog
// places it centred over and above the opener and a test's dialog handler
// drives it), run through execDialog, and freed when the owner goes out of
// scope, on every path, an exception included. The owner holds a guarded
// pointer: when the opener is destroyed while the window runs (and takes its
// child with it), or the window deletes itself on close, the owner frees
// nothing twice.
#include <QDialog>
#include <QPointer>

#include "platform/UserPrompts.h"

namespace UserPrompts {

template <class Dialog>
class OwnedDialog
{
public:
    explicit OwnedDialog(Dialog *dialog)
        : m_dialog(dialog)
    {
    }
    ~OwnedDialog() { delete m_dialog.data(); }
    OwnedDialog(const OwnedDialog &) = delete;
    OwnedDialog &operator=(const OwnedDialog &) = delete;

    // Runs the window modally through execDialog; its result (QDialog::Accepted
    // or Rejected, or the code it was closed with). A window already gone
    // counts as rejected.
    int exec() { return m_dialog ? execDialog(m_dialog.data()) : int(QDialog::Rejected); }

    Dialog *get() const { return m_dialog.data(); }
    Dialog *operator->() const { return m_dialog.data(); }
    Dialog &operator*() const { return *m_dialog; }

private:
    QPointer<Dialog> m_dialog;
};

} // namespace UserPrompts
