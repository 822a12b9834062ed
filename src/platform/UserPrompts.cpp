#include "platform/UserPrompts.h"

#include <QDialog>
#include <QFileDialog>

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
    QMessageBox box(icon, m.title, m.text, m.buttons, m.parent);
    if (m.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(m.defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

QString chooseFile(const FileRequest &r)
{
    if (fileHandler())
        return fileHandler()(r);
    switch (r.mode) {
    case FileRequest::OpenFile:
        return QFileDialog::getOpenFileName(r.parent, r.title, r.folder, r.filter);
    case FileRequest::SaveFile:
        return QFileDialog::getSaveFileName(r.parent, r.title, r.folder, r.filter);
    case FileRequest::Directory:
        return QFileDialog::getExistingDirectory(r.parent, r.title, r.folder);
    }
    return QString();
}

int execDialog(QDialog *dialog)
{
    if (dialogHandler())
        return dialogHandler()(dialog);
    return dialog->exec();
}

} // namespace UserPrompts
