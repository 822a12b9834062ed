/*
 * Keeps the main window's list of open function windows, mirrors that list in a submenu of the
 * menu bar, and limits the program to one running copy per title. TVelMain filters the owner's
 * events: it refuses a close while any listed window still exists, and after Attach three
 * registered message types mark an entry hidden, shown or closed. Panels and toolbars stay hidden
 * while any entry is visible. Attach takes over a TRunningCopy claimed earlier or creates one, and
 * a later copy's request reaches comeForward through it.
 */
#include "framework/VelMain.h"
#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "framework/WindowMessages.h"
#include "platform/AppPaths.h"
#include "platform/SettingsStore.h"
#include "platform/UserPrompts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWindow>
#include <QWidget>
#include <stdexcept>

// The first copy only checks that the data starts with "forward", so the trailing newline is not
// needed.
static const char *kForwardRequest = "forward\n";

TVelMain::TVelMain(QWidget *owner) : QObject(nullptr), m_owner(owner)
{
    // The constructor throws if the owner already holds a TVelMain, and it scans before this
    // object becomes a child, which is why setParent comes after the scan.
    if (owner) {
        for (QObject *c : owner->children())
            if (qobject_cast<TVelMain *>(c))
                throw std::logic_error("TVelMain");
    }
    setParent(owner);
    setObjectName(QStringLiteral("VelMain"));
    IsHidePanel = true;
    // The main window's close passes through here first (see eventFilter).
    if (owner)
        owner->installEventFilter(this);
}

TVelMain::~TVelMain() = default;

void TVelMain::Attach()
{
    // eventFilter compares against these event types, and it ignores them until m_attached is set.
    m_hideMessage = RegisterWindowMessage(QLatin1String(HideFormMessageName));
    m_showMessage = RegisterWindowMessage(QLatin1String(ShowFormMessageName));
    m_closeMessage = RegisterWindowMessage(QLatin1String(CloseFormMessageName));
    m_attached = true;
    singleInstanceCheck(ApplicationTitle);
}

// ---- single running copy ---------------------------------------------------------

static QString instanceServerName(const QString &lockPath)
{
    // The lock path is hashed to SHA-1 and cut to 20 hex characters, so copies sharing one lock
    // file reach the same server name.
    const QByteArray h = QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("VelArchives-") + QString::fromLatin1(h.left(20));
}

TRunningCopy::TRunningCopy(const QString &title)
{
    const QString folder = AppPaths::configFolder();
    QDir().mkpath(folder);
    const QString lockPath = QDir(folder).filePath(QStringLiteral("Vel") + title + QStringLiteral(".lock"));
    const QString serverName = instanceServerName(lockPath);

    m_lock = std::make_unique<QLockFile>(lockPath);
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (m_lock->tryLock(0)) {
        // tryLock(0) does not wait; the winner first clears any server name left by a copy that
        // ended without closing it, since a leftover name can make listen fail.
        QLocalServer::removeServer(serverName);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = m_server->nextPendingConnection()) {
                connect(s, &QLocalSocket::readyRead, this, [this, s] {
                    if (s->readAll().startsWith("forward"))
                        emit forwardRequested();
                    // Each request gets one read and is then disconnected, and the disconnected
                    // connection below deletes the socket.
                    s->disconnectFromServer();
                });
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        if (!m_server->listen(serverName))
            qWarning("single instance: cannot listen on %s", qPrintable(serverName));
        return;
    }
    // Only LockFailedError means another process holds the lock; any other error is about the
    // folder itself.
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The folder cannot hold a lock: run without the check rather than not at all.
        qWarning("single instance: cannot create %s", qPrintable(lockPath));
        m_lock.reset();
        return;
    }
    m_lock.reset();
    m_secondCopy = true;
    ShowOwnedWarning(nullptr, QStringLiteral("程序已经运行"));
    // Connecting and writing each wait up to 2 seconds; if the first copy is not listening, the
    // request is dropped.
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (socket.waitForConnected(2000)) {
        socket.write(kForwardRequest);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
    }
}

TRunningCopy::~TRunningCopy()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

std::unique_ptr<TRunningCopy> &TVelMain::claimedCopy()
{
    static std::unique_ptr<TRunningCopy> copy;
    return copy;
}

void TVelMain::SetClaimedCopy(std::unique_ptr<TRunningCopy> copy) { claimedCopy() = std::move(copy); }

void TVelMain::singleInstanceCheck(const QString &title)
{
    // Taking over a claimed copy keeps the lock and server it already holds instead of claiming a
    // second time.
    m_copy = claimedCopy() ? std::move(claimedCopy()) : std::make_unique<TRunningCopy>(title);
    m_secondCopy = m_copy->IsSecondCopy();
    // A second copy holds no lock and no server, so nothing is kept.
    if (m_secondCopy)
        m_copy.reset();
    else
        connect(m_copy.get(), &TRunningCopy::forwardRequested, this, &TVelMain::comeForward);
}

void TVelMain::comeForward()
{
    // An active modal dialog takes priority, so the main window is never raised above a dialog
    // that blocks it.
    QWidget *target = QApplication::activeModalWidget();
    if (!target && m_owner) {
        // A main window that is no longer on the screen comes back: a copy
        // without a window would lock the office out. Hidden by the program,
        // it is simply shown; unmapped from outside (the window manager took
        // it away), it still counts as shown but is not exposed, so it is
        // hidden and shown again in the state it had.
        QWindow *handle = m_owner->windowHandle();
        // Visible and minimised counts as on screen; visible and not minimised counts only if
        // exposed. A window the window manager unmapped is visible, not minimised and not exposed,
        // so it is re-shown.
        const bool onScreen = m_owner->isVisible() && (m_owner->isMinimized() || (handle && handle->isExposed()));
        if (!onScreen) {
            const Qt::WindowStates state = m_owner->windowState() & ~Qt::WindowMinimized;
            // Hiding first makes show map the window again, because show on a widget Qt already
            // treats as visible does nothing.
            if (m_owner->isVisible())
                m_owner->hide();
            m_owner->setWindowState(state);
            m_owner->show();
        }
        target = m_owner;
    }
    if (target) {
        // Back to the state it had before it was minimised (maximised stays
        // maximised).
        if (target->isMinimized())
            target->setWindowState((target->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        target->raise();
        target->activateWindow();
    }
    qInfo("single instance: brought forward");
    emit broughtForward();
}

// ---- rights -----------------------------------------------------------------------

bool TVelMain::HasBrowseRight(const QString &groupName, const QString &programName, const QString &userId)
{
    return GetRights(groupName, programName, userId).Browse;
}

TProgramRights TVelMain::GetRights(const QString &groupName, const QString &programName, const QString &userId)
{
    return ReadProgramRights(DataBaseName, groupName, programName, userId);
}

// ---- the open-window list ---------------------------------------------------------

int TVelMain::findById(quintptr id) const
{
    // Both finds return the first match, so with a duplicate id or name the newest entry wins.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return int(i);
    return -1;
}

int TVelMain::findByName(const QString &name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name)
            return int(i);
    return -1;
}

bool TVelMain::anyVisible() const
{
    for (const auto &e : m_entries)
        if (e.visible)
            return true;
    return false;
}

QAction *TVelMain::openWindowsItem() const
{
    if (!MainMenu)
        return nullptr;
    const auto items = MainMenu->actions();
    // An out-of-range MainMenuIndex gives no item, and the list is then kept without menu entries.
    return MainMenuIndex >= 0 && MainMenuIndex < items.size() ? items.at(MainMenuIndex) : nullptr;
}

void TVelMain::removeEntry(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    // The action is read before erase removes the entry; the QPointer is null if the action was
    // already deleted.
    QPointer<QAction> item = m_entries[size_t(index)].menuItem;
    m_entries.erase(m_entries.begin() + index);
    if (item) {
        if (QMenu *m = qobject_cast<QMenu *>(item->parent()))
            m->removeAction(item);
        delete item.data();
    }
    QAction *top = openWindowsItem();
    if (top && top->menu() && top->menu()->actions().isEmpty()) {
        top->setText(QString());
        top->setVisible(false);
    }
}

void TVelMain::hidePanels()
{
    if (!IsHidePanel || !m_owner)
        return;
    // Only frames that are exactly QFrame or inherit TVelPanel are hidden, so QFrame subclasses
    // such as labels stay.
    for (QFrame *f : m_owner->findChildren<QFrame *>())
        if (f->inherits("TVelPanel") || qstrcmp(f->metaObject()->className(), "QFrame") == 0)
            f->hide();
}

void TVelMain::setToolBarsVisible(bool visible)
{
    if (!HideToolBar || !m_owner)
        return;
    for (QToolBar *t : m_owner->findChildren<QToolBar *>())
        t->setVisible(visible);
    if (!visible)
        if (QWidget *p = m_owner->findChild<QWidget *>(QStringLiteral("MainPanel")))
            p->hide();
}

int TVelMain::ActivateIfOpen(const QString &name)
{
    const int index = findByName(name);
    if (index < 0)
        return 0;
    // A list entry alone is not enough; only a window still found by name is restored to normal
    // size and raised.
    if (QWidget *w = FindTopLevelWindow(name)) {
        w->showNormal();
        w->raise();
        w->activateWindow();
        return 1;
    }
    // The window went without telling: forget it, so the function opens anew.
    removeEntry(index);
    return 0;
}

void TVelMain::AddChildWindow(const QString &name, quintptr id, std::function<void()> click, const QString &caption)
{
    hidePanels();
    setToolBarsVisible(false);
    TChildForm entry;
    entry.id = id;
    entry.name = name;
    entry.visible = true;
    if (QAction *top = openWindowsItem()) {
        QMenu *menu = top->menu();
        if (!menu) {
            menu = new QMenu(MainMenu);
            top->setMenu(menu);
        }
        top->setText(QStringLiteral("打开的窗口"));
        top->setVisible(true);
        QAction *item = menu->addAction(caption);
        if (click)
            connectHandled(item, &QAction::triggered, this, [click] { click(); });
        entry.menuItem = item;
    }
    // Inserting at the front makes index 0 the newest entry.
    m_entries.insert(m_entries.begin(), std::move(entry));
}

void TVelMain::AddChild(TVelChild *, const QString &name, std::function<void()> click, const QString &caption,
                        quintptr id)
{
    // The child pointer is not used; windows are tracked by id and name only.
    AddChildWindow(name, id, std::move(click), caption);
}

bool TVelMain::CanCloseMainWindow()
{
    // Every entry counts, not only the newest: a stale head entry must not let
    // the program end while an older function window is still open.
    for (const auto &e : m_entries)
        if (WindowById(e.id) || FindTopLevelWindow(e.name))
            return false;
    return true;
}

bool TVelMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_owner)
        return false;
    if (event->type() == QEvent::Close) {
        if (!CanCloseMainWindow()) {
            ShowOwnedWarning(nullptr, QStringLiteral("请先关闭打开的全部子程序后,才能退出系统"));
            event->ignore();
            return true;
        }
        return false;
    }
    // Before Attach the message types are still QEvent::None; the QEvent::User test lets Qt's
    // built-in events pass before the three comparisons.
    if (!m_attached || event->type() < QEvent::User)
        return false;
    const QEvent::Type t = event->type();
    if (t != m_hideMessage && t != m_showMessage && t != m_closeMessage)
        return false;
    const quintptr id = static_cast<TVelWindowMessage *>(event)->LParam;
    const int index = findById(id);
    if (t == m_hideMessage) {
        if (index >= 0)
            m_entries[size_t(index)].visible = false;
        // The toolbars return only when the last visible entry hides; with two entries visible,
        // hiding one changes nothing.
        if (!anyVisible())
            setToolBarsVisible(true);
    } else if (t == m_showMessage) {
        if (index >= 0) {
            // Panels and toolbars are hidden only on the change from no visible entry to one.
            if (!anyVisible()) {
                hidePanels();
                setToolBarsVisible(false);
            }
            m_entries[size_t(index)].visible = true;
        }
    } else if (index >= 0) {
        // The entry is marked hidden before removal so anyVisible no longer counts it.
        m_entries[size_t(index)].visible = false;
        if (!anyVisible())
            setToolBarsVisible(true);
        removeEntry(index);
    }
    // All three messages are consumed, even when the id is not in the list.
    return true;
}

// ---- background picture -----------------------------------------------------------

static void keyFailed()
{
    ShowOwnedWarning(nullptr, QStringLiteral("DUDIVOVOROZ键打开或建立错误"));
}

QString TVelMain::GetImageFile()
{
    if (ImageFile.isEmpty())
        return QString();
    QString path;
    if (!SettingsStore::readString(ImageFile, path)) {
        keyFailed();
        return QString();
    }
    // A stored path that is empty or no longer names a file gives an empty result, with no
    // warning.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    return path;
}

QString TVelMain::ChooseImageFile()
{
    if (ImageFile.isEmpty())
        return QString();
    UserPrompts::FileRequest r;
    r.mode = UserPrompts::FileRequest::OpenFile;
    r.filter = QStringLiteral("BMP,JPG,JPEG (*.bmp *.jpg *.jpeg *.BMP *.JPG *.JPEG *.Bmp *.Jpg *.Jpeg)");
    r.parent = m_owner;
    const QString chosen = UserPrompts::chooseFile(r);
    if (chosen.isEmpty())
        return QString();
    if (!QFileInfo(chosen).isFile()) {
        ShowWarning(QStringLiteral("图像文件不存在"));
        return QString();
    }
    // The absolute path is stored so the picture is found whatever the working directory is at the
    // next start.
    const QString full = QFileInfo(chosen).absoluteFilePath();
    if (!SettingsStore::writeString(ImageFile, full)) {
        keyFailed();
        return QString();
    }
    return full;
}

void TVelMain::ClearImageFile()
{
    if (ImageFile.isEmpty())
        return;
    if (!SettingsStore::writeString(ImageFile, QString()))
        keyFailed();
}
