/*
 * Shows a folder together with its ancestors as an indented list and lets the user step into any
 * entry. setDirectory normalises the path, refuses anything that is not a folder, and refills the
 * list through fill. fill lists the chain from the root to the current folder, then that folder's
 * sub-folders, storing each entry's full path under a user data role that ItemPath and OpenCurrent
 * read back. Double click and Enter both go through OpenCurrent.
 */
#include "framework/VelDirectoryListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

#include "core/ExceptionHandler.h"

namespace {

constexpr int kPathRole = Qt::UserRole;

QString normalised(const QString &path)
{
    // A relative path is resolved against the working directory and its "." and ".." parts are
    // removed, so that setDirectory can compare equal folders.
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

VelDirectoryListBox::VelDirectoryListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connectHandled(this, &QListWidget::itemDoubleClicked, this, [this] { OpenCurrent(); });
}

bool VelDirectoryListBox::setDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString dir = normalised(path);
    if (!QFileInfo(dir).isDir())
        return false;
    // The same folder with a filled list is kept as it is, with no refill and no signal; an empty
    // list is filled again.
    if (dir == m_directory && count() > 0)
        return true;
    m_directory = dir;
    fill();
    emit directoryChanged(m_directory);
    return true;
}

QString VelDirectoryListBox::ItemPath(int index) const
{
    const QListWidgetItem *it = item(index);
    return it ? it->data(kPathRole).toString() : QString();
}

void VelDirectoryListBox::OpenCurrent()
{
    const QString path = ItemPath(currentRow());
    if (!path.isEmpty())
        setDirectory(path);
}

void VelDirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenCurrent();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void VelDirectoryListBox::fill()
{
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QString indentUnit = QStringLiteral("  ");

    // The chain of folders from the root down to the current one.
    QStringList chain;
    QDir walk(m_directory);
    chain.prepend(walk.absolutePath());
    // cdUp fails at the root, which ends the chain; for /a/b the chain is /, /a, /a/b.
    while (walk.cdUp())
        chain.prepend(walk.absolutePath());

    // Signals stay blocked while the list is cleared and refilled and while the current row is set
    // below.
    const QSignalBlocker blocker(this);
    clear();
    int depth = 0;
    for (const QString &path : std::as_const(chain)) {
        // The root shows its full native path because its file name is empty; deeper entries show
        // only their name.
        const QString name = depth == 0 ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
        auto *it = new QListWidgetItem(openIcon, indentUnit.repeated(depth) + name, this);
        it->setData(kPathRole, path);
        ++depth;
    }
    // The current folder is the last chain entry, placed before any sub-folder.
    const int currentRow = count() - 1;

    const QDir current(m_directory);
    // Hidden folders are left out because the filter lacks QDir::Hidden.
    const QStringList children =
        current.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::LocaleAware);
    for (const QString &child : children) {
        auto *it = new QListWidgetItem(closedIcon, indentUnit.repeated(depth) + child, this);
        it->setData(kPathRole, current.filePath(child));
    }
    setCurrentRow(currentRow);
}
