#pragma once
// The window manager on the main window: the list of open function windows and
// the "打开的窗口" menu that mirrors it, the browse-right look-up, bringing an
// open function window forward, the main window's close refusal while function
// windows are open, the single running copy, and the background picture path.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "framework/ProgramRights.h"

class QAction;
class QLocalServer;
class QLockFile;
class QMenuBar;
class QWidget;
class TVelChild;

// The one running copy of the program for a title: a lock file in the
// configuration folder marks it, and it listens on a local socket through
// which a later copy asks it to come forward before that later copy ends.
class TRunningCopy : public QObject
{
    Q_OBJECT
public:
    // Claims the lock for `title`. When another copy holds it, shows
    // "程序已经运行", asks that copy to come forward and IsSecondCopy is true.
    explicit TRunningCopy(const QString &title);
    ~TRunningCopy() override;
    bool IsSecondCopy() const { return m_secondCopy; }

signals:
    // A later copy asked this one to come forward.
    void forwardRequested();

private:
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_secondCopy = false;
};

class TVelMain : public QObject
{
    Q_OBJECT
public:
    // One entry of the open-window list.
    struct TChildForm
    {
        quintptr id = 0;
        bool visible = true;
        QString name;
        QPointer<QAction> menuItem;
    };

    // Owner = the main window. Raises std::logic_error("TVelMain") when the owner
    // already holds one.
    explicit TVelMain(QWidget *owner);
    ~TVelMain() override;

    bool HideToolBar = false;
    QString DataBaseName;
    bool IsHidePanel = true;
    QMenuBar *MainMenu = nullptr;
    int MainMenuIndex = 0;
    QString ImageFile;

    // Takes over the main window's messages, registers the three window
    // messages and refuses a second running copy (see IsSecondCopy).
    void Attach();
    // True when Attach found another copy running: it has shown "程序已经运行"
    // and asked the first copy to come forward; this copy must end.
    bool IsSecondCopy() const { return m_secondCopy; }
    // Start-up claims the running copy before it touches the database or the
    // disk; the next Attach takes that claim over instead of claiming again.
    static void SetClaimedCopy(std::unique_ptr<TRunningCopy> copy);

    bool HasBrowseRight(const QString &groupName, const QString &programName, const QString &userId);
    TProgramRights GetRights(const QString &groupName, const QString &programName, const QString &userId);

    // 1 when a window of that name was open and was brought to the front, else 0
    // (a stale entry is dropped).
    int ActivateIfOpen(const QString &name);
    // Registers a newly shown function window; choosing its "打开的窗口" entry
    // runs `click`.
    void AddChildWindow(const QString &name, quintptr id, std::function<void()> click, const QString &caption);
    void AddChild(TVelChild *child, const QString &name, std::function<void()> click, const QString &caption,
                  quintptr id);

    // Background picture: the path kept in the settings value named ImageFile.
    QString ChooseImageFile();
    void ClearImageFile();
    QString GetImageFile();

    // True when no live function window keeps the main window open.
    bool CanCloseMainWindow();

    // The open-window list, newest first.
    const std::vector<TChildForm> &Entries() const { return m_entries; }

    QEvent::Type HideFormMessage() const { return m_hideMessage; }
    QEvent::Type ShowFormMessage() const { return m_showMessage; }
    QEvent::Type CloseFormMessage() const { return m_closeMessage; }

signals:
    // The first copy was asked to come forward by a second one.
    void broughtForward();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *owner() const { return m_owner; }
    int findById(quintptr id) const;
    int findByName(const QString &name) const;
    bool anyVisible() const;
    void removeEntry(int index);
    QAction *openWindowsItem() const;
    void hidePanels();
    void setToolBarsVisible(bool visible);
    void singleInstanceCheck(const QString &title);
    void comeForward();
    static std::unique_ptr<TRunningCopy> &claimedCopy();

    QPointer<QWidget> m_owner;
    bool m_attached = false;
    bool m_secondCopy = false;
    QEvent::Type m_hideMessage = QEvent::None;
    QEvent::Type m_showMessage = QEvent::None;
    QEvent::Type m_closeMessage = QEvent::None;
    std::vector<TChildForm> m_entries; // index 0 is the head (newest)
    std::unique_ptr<TRunningCopy> m_copy;
};
