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
#include <QSpacerItem>
#include <QWindow>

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
static bool staysOnTop(const QWidget *w) { return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// A stay-on-top window of the program is up (the busy window, a preview).
static bool stayOnTopWindowShown(const QWidget *prompt)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != prompt && w->isVisible() && staysOnTop(w) && w->windowType() != Qt::ToolTip
            && w->windowType() != Qt::Popup)
            return true;
    return false;
}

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
    fitTitle(box);
    chineseButtons(box);
    if (m.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(m.defaultButton);
    return QMessageBox::StandardButton(box.exec());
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
    if (fileHandler())
        return fileHandler()(r);
    QWidget *owner = promptOwner(r.parent);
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
