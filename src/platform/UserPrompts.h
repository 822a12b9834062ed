#pragma once
// Every message box, question, file dialog and modal window of the program goes
// through these routines. Each kind has one handler that a test can replace: the
// test records what would have been shown and gives the answer a user would.
#include <QMessageBox>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace UserPrompts {

enum class Kind { Information, Warning, Error, Question };

struct Message
{
    Kind kind = Kind::Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget *parent = nullptr;
    // Esc and the window's close button answer NoButton rather than the
    // box's escape button: a notice whose 确定 goes on with work (a single
    // button is otherwise the answer to Esc as well) is left by them.
    bool closeDeclines = false;
};

struct FileRequest
{
    enum Mode { OpenFile, SaveFile, Directory };
    Mode mode = OpenFile;
    QString title;
    QString folder;
    QString filter;
    QWidget *parent = nullptr;
};

using MessageHandler = std::function<QMessageBox::StandardButton(const Message &)>;
using FileHandler = std::function<QString(const FileRequest &)>;
// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
using DialogHandler = std::function<int(QDialog *)>;

// Every prompt is shown above the window it serves: its `parent`, else the
// program's active (modal) window, else its highest visible window; it is that
// window's transient child and stays on top when that window does. While a
// stay-on-top window (the busy window) is up, messages and file dialogs are
// that window's children instead. When a prompt closes, the keyboard goes back
// to the window it served.
QWidget *promptOwner(QWidget *asked);

// The window a prompt asked for by no window serves: the active modal window,
// else the window the prompt just closed gave the keyboard back to (a question
// and then the error of what was asked serve the same window, whatever the
// window manager made active in between), else the active window; null when
// there is none.
QWidget *servingWindow();

// Gives the keyboard back to a window once what stood above it has gone (a
// prompt, the busy window), unless another modal window is up.
void returnFocus(QWidget *window);

// Brings the window (its top-level window) to the front and gives it the keyboard.
void bringForward(QWidget *window);

QMessageBox::StandardButton show(const Message &message);
QString chooseFile(const FileRequest &request);
int execDialog(QDialog *dialog);

// How many prompts have been raised so far: a caller sees whether something
// it ran asked the user.
quint64 promptsShown();

// Replace a handler; an empty function restores the real one.
void setMessageHandler(MessageHandler handler);
void setFileHandler(FileHandler handler);
void setDialogHandler(DialogHandler handler);

} // namespace UserPrompts
