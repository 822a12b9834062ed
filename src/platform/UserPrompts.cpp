#include "platform/UserPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace UserPrompts {

// Room beside a message box's title for the window manager's icon and buttons.
constexpr int TitleBarReserve = 160;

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

static quint64 &promptCounter()
{
    static quint64 n = 0;
    return n;
}

quint64 promptsShown() { return promptCounter(); }

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setFileHandler(FileHandler handler) { fileHandler() = std::move(handler); }
void setDialogHandler(DialogHandler handler) { dialogHandler() = std::move(handler); }

// The window the last prompt gave the keyboard back to, until the program
// is back in its event loop: the prompt that follows at once serves it too.
static QPointer<QWidget> &justServed()
{
    static QPointer<QWidget> w;
    return w;
}

static void keepServed(QWidget *window)
{
    justServed() = window;
    QTimer::singleShot(0, qApp, [] { justServed() = nullptr; });
}

QWidget *servingWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *served = justServed(); served && served->isVisible())
        return served;
    return QApplication::activeWindow();
}

QWidget *promptOwner(QWidget *asked)
{
    if (asked)
        return asked->window();
    if (QWidget *serving = servingWindow())
        return serving;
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
static bool staysOnTop(const QWidget *w) { return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// The program's stay-on-top window that is up (the busy window, a preview),
// if any.
static QWidget *stayOnTopWindow(const QWidget *prompt)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != prompt && w->isVisible() && staysOnTop(w) && w->windowType() != Qt::ToolTip
            && w->windowType() != Qt::Popup)
            return w;
    return nullptr;
}

// A message or file dialog raised while a stay-on-top window is up (the busy
// window of a job) belongs to that window: the window manager keeps a window's
// transient children above it, and only above it.
static QWidget *messageOwner(QWidget *asked)
{
    QWidget *owner = promptOwner(asked);
    if (owner && staysOnTop(owner))
        return owner;
    if (QWidget *top = stayOnTopWindow(nullptr))
        return top;
    return owner;
}

static bool stayOnTopWindowShown(const QWidget *prompt) { return stayOnTopWindow(prompt) != nullptr; }

static void placeAbove(QWidget *prompt, QWidget *owner)
{
    if (!owner || owner == prompt)
        return;
    // Above the owner, and above a stay-on-top window of the program even
    // when it serves another window: a busy window never hides a message.
    if (staysOnTop(owner) || stayOnTopWindowShown(prompt))
        prompt->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!prompt->parentWidget()) {
        prompt->winId();
        owner->winId();
        if (prompt->windowHandle() && owner->windowHandle())
            prompt->windowHandle()->setTransientParent(owner->windowHandle());
    }
}

void returnFocus(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    // Another modal window above it keeps the keyboard.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window)
        return;
    if (QApplication::activeWindow() != window)
        window->activateWindow();
}

void bringForward(QWidget *window)
{
    if (!window)
        return;
    QWidget *top = window->window();
    top->raise();
    top->activateWindow();
}

// Once a prompt has closed, the keyboard is back in the window that opened it
// (the window manager would otherwise pick a window of its own, mostly the
// main window), so that its keys work at once.
// The control that had the keyboard in that window gets it back too: while
// the prompt was up the window may have moved its focus on (a grid is
// disabled while its records are edited, and a disabled control gives the
// focus to the next one).
class FocusReturn
{
public:
    explicit FocusReturn(QWidget *opener, const QWidget *prompt = nullptr)
        : m_opener(opener ? opener->window() : nullptr), m_active(QApplication::activeWindow())
    {
        if (m_opener == prompt)
            m_opener = nullptr;
        if (m_active == prompt)
            m_active = nullptr;
        if (QWidget *window = target())
            m_control = window->focusWidget();
    }
    ~FocusReturn()
    {
        QWidget *window = target();
        returnFocus(window);
        if (window && window->isVisible())
            keepServed(window);
        QWidget *control = m_control.data();
        if (!window || !control || control->window() != window || window->focusWidget() == control)
            return;
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window)
            return;
        if (control->isEnabled() && control->isVisible() && (control->focusPolicy() & Qt::TabFocus))
            control->setFocus(Qt::OtherFocusReason);
    }
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;

private:
    QWidget *target() const { return m_opener && m_opener->isVisible() ? m_opener.data() : m_active.data(); }

    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_active;
    QPointer<QWidget> m_control;
};

// The click that closes a dialog ends over the window below it once the
// dialog has gone: what is left of that click (its release, a move with the
// button still held, a double click) must not reach that window, where a grid
// would take it for the choice of a row. The guard drops such events until
// the next press of a mouse button, which begins a click of its own.
class StrayClickGuard : public QObject
{
public:
    static void arm()
    {
        static QPointer<StrayClickGuard> guard;
        if (!guard) {
            guard = new StrayClickGuard;
            QCoreApplication::instance()->installEventFilter(guard);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
            return false;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return watched->isWidgetType();
        case QEvent::MouseMove:
            return watched->isWidgetType() && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
        default:
            return false;
        }
    }
};

// A short text makes a narrow box, whose title bar would cut the title: the
// box is made wide enough for the title and the title bar's buttons.
static void fitTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + TitleBarReserve;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The buttons speak Chinese whatever the translations loaded.
static void chineseButtons(QMessageBox &box)
{
    static const struct
    {
        QMessageBox::StandardButton button;
        const char *text;
    } texts[] = {
        {QMessageBox::Ok, "确定"},    {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是"},
        {QMessageBox::No, "否"},      {QMessageBox::Abort, "中止"},  {QMessageBox::Retry, "重试"},
        {QMessageBox::Ignore, "忽略"}, {QMessageBox::Close, "关闭"},  {QMessageBox::YesToAll, "全部是"},
        {QMessageBox::NoToAll, "全部否"}, {QMessageBox::Save, "保存"}, {QMessageBox::Discard, "放弃"},
    };
    for (const auto &t : texts)
        if (QAbstractButton *b = box.button(t.button))
            b->setText(QString::fromUtf8(t.text));
}

namespace {

// A box that Esc and its close button leave with NoButton, whatever buttons
// it has (a box with one button would take that button for the answer).
class DecliningBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            done(QMessageBox::NoButton);
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (clickedButton()) {
            QMessageBox::closeEvent(event);
            return;
        }
        event->accept();
        done(QMessageBox::NoButton);
    }
};

} // namespace

QMessageBox::StandardButton show(const Message &m)
{
    ++promptCounter();
    if (messageHandler())
        return messageHandler()(m);
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (m.kind) {
    case Kind::Information: icon = QMessageBox::Information; break;
    case Kind::Warning: icon = QMessageBox::Warning; break;
    case Kind::Error: icon = QMessageBox::Critical; break;
    case Kind::Question: icon = QMessageBox::Question; break;
    }
    QWidget *owner = messageOwner(m.parent);
    FocusReturn focusReturn(promptOwner(m.parent));
    std::unique_ptr<QMessageBox> held = m.closeDeclines
                                            ? std::make_unique<DecliningBox>(icon, m.title, m.text, m.buttons, owner)
                                            : std::make_unique<QMessageBox>(icon, m.title, m.text, m.buttons, owner);
    QMessageBox &box = *held;
    placeAbove(&box, owner);
    fitTitle(box);
    chineseButtons(box);
    if (m.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(m.defaultButton);
    const int answer = box.exec();
    StrayClickGuard::arm();
    return QMessageBox::StandardButton(answer);
}

namespace {

// The file dialog's own columns in the program's locale: the file system model
// formats sizes and dates in the machine's locale and names folders in
// English; the sizes, dates and the folder type are given again here.
class LocalFileTexts : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale locale;
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : locale.formattedDataSize(info.size());
        case 2:
            return info.isDir() ? QStringLiteral("文件夹") : QIdentityProxyModel::data(index, role);
        default:
            return locale.toString(info.lastModified(), QLocale::ShortFormat);
        }
    }
};

} // namespace

QString chooseFile(const FileRequest &r)
{
    ++promptCounter();
    if (fileHandler())
        return fileHandler()(r);
    QWidget *owner = messageOwner(r.parent);
    FocusReturn focusReturn(promptOwner(r.parent));
    QFileDialog dialog(owner, r.title, r.folder, r.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new LocalFileTexts(&dialog));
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
    const int result = dialog.exec();
    StrayClickGuard::arm();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

int execDialog(QDialog *dialog)
{
    ++promptCounter();
    QWidget *opener = promptOwner(dialog->parentWidget());
    FocusReturn focusReturn(opener, dialog);
    if (dialogHandler())
        return dialogHandler()(dialog);
    if (!dialog->isVisible())
        placeAbove(dialog, opener);
    const int result = dialog->exec();
    StrayClickGuard::arm();
    return result;
}

} // namespace UserPrompts
