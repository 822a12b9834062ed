#include "platform/UserPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QWindow>

namespace UserPrompts {

static MessageHandler &messageHandler()
{
    static MessageHandler h;
    return h;
}
static FileHandler &fileHandler()
{
    static FileHandler h;
    return h;
}
static DialogHandler &dialogHandler()
{
    static DialogHandler h;
    return h;
}

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setFileHandler(FileHandler handler) { fileHandler() = std::move(handler); }
void setDialogHandler(DialogHandler handler) { dialogHandler() = std::move(handler); }

QWidget *promptOwner(QWidget *asked)
{
    if (asked)
        return asked->window();
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    // Nothing has the focus (offscreen, or another program is active): the
    // program's own window that stands highest, a stay-on-top one first.
    QWidget *best = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
            continue;
        if (!best || (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
                      && !best->windowFlags().testFlag(Qt::WindowStaysOnTopHint)))
            best = w;
    }
    return best;
}

// A prompt comes above the window it serves: it is that window's transient
// child, and stays on top as well when that window does.
static void placeAbove(QWidget *prompt, QWidget *owner)
{
    if (!owner || owner == prompt)
        return;
    if (owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        prompt->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!prompt->parentWidget()) {
        prompt->winId();
        owner->winId();
        if (prompt->windowHandle() && owner->windowHandle())
            prompt->windowHandle()->setTransientParent(owner->windowHandle());
    }
}

QMessageBox::StandardButton show(const Message &m)
{
    if (messageHandler())
        return messageHandler()(m);
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (m.kind) {
    case Kind::Information: icon = QMessageBox::Information; break;
    case Kind::Warning: icon = QMessageBox::Warning; break;
    case Kind::Error: icon = QMessageBox::Critical; break;
    case Kind::Question: icon = QMessageBox::Question; break;
    }
    QWidget *owner = promptOwner(m.parent);
    QMessageBox box(icon, m.title, m.text, m.buttons, owner);
    placeAbove(&box, owner);
    if (m.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(m.defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

QString chooseFile(const FileRequest &r)
{
    if (fileHandler())
        return fileHandler()(r);
    QWidget *owner = promptOwner(r.parent);
    QFileDialog dialog(owner, r.title, r.folder, r.filter);
    placeAbove(&dialog, owner);
    switch (r.mode) {
    case FileRequest::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileRequest::Directory:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

int execDialog(QDialog *dialog)
{
    if (dialogHandler())
        return dialogHandler()(dialog);
    if (!dialog->isVisible())
        placeAbove(dialog, promptOwner(dialog->parentWidget()));
    return dialog->exec();
}

} // namespace UserPrompts
