#pragma once
// The application's main window: the menus, the tool bar, the desktop icons and
// the status bar from which every function is opened, and the window manager
// TVelMain that keeps the open function windows.
//
// Its creation (FormCreate) fixes the date conventions, connects the database,
// finds the folders, removes stray table files, attaches the window manager and
// reads the caption, titles, reminder settings, numbering scope, background
// picture and colour.
//
// Functions are opened by protocol: a function window already open is brought
// forward; otherwise the user's right is checked (the refusal names the
// program), the window is created with the main window as owner, shown and
// registered with TVelMain. The windows themselves come from the subsystems
// that build them: each wires itself in with SetFunctionWindow or SetCommand,
// and until then its menu item, tool button and desktop icon are disabled.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QColorDialog;
class QLabel;
class TVelBackupFile;
class TVelChild;
class TVelMain;
class TVelPackTable;
class TVelThread;

namespace Ui {
class MainForm;
}

class TMainForm;

// A function window as the main window opens it.
struct TFunctionWindow
{
    // Creates the window with `owner` as its owner, stores it in its global
    // variable and sets its controller's NotTopShow (for the archive window
    // also its MainToolBar and MainMenu from the owner).
    std::function<QWidget *(TMainForm *owner)> Create;
    // Shows the window through its controller with ChildShowMode and returns
    // its id; without one the window is shown and its WindowId returned.
    std::function<quintptr(QWidget *window)> ShowForm;
    // The archive window's controller, registered with TVelMain::AddChild;
    // without one the window is registered with AddChildWindow.
    std::function<TVelChild *(QWidget *window)> Child;
};

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Held so that it is freed as well when the constructor throws.
    std::unique_ptr<Ui::MainForm> ui;
    TVelMain *VelMain;
    // The backup archive component, the packing of the tables after a backup
    // and the busy window of the backup and restore jobs, with their designed
    // settings.
    TVelBackupFile *VelBackupFile;
    TVelPackTable *VelPackTable;
    TVelThread *VelThread;
    // The colour command's dialog.
    QColorDialog *ColorDialog1;
    // The two panels of the status bar.
    QLabel *StatusPanel0;
    QLabel *StatusPanel1;

    void FormCreate();
    // Each time the window becomes visible: the caption and the desktop.
    void FormShow();
    // The window closes: every data set of the database is closed.
    void FormClose();
    // Places the white desktop in its panel and the icons in its middle.
    void CenterDesktop();

signals:
    // The window has closed (退出, or its close button): the program ends.
    void Closed();
public:

    // ---- the main window's own jobs ----
    // Run once, just after the window first appears: the automatic backup
    // offer, the date reminder and the overdue-lending reminder.
    void FirstShowJobs();
    // The backup of the database folder (N5); true when it was written and packed.
    bool BackupDatabase();
    // The restore of the database folder from an archive the user picks (N22);
    // true when the whole archive was restored.
    bool RestoreDatabase();
    // The input method (N10), background picture (N6) and colour (N11) commands.
    void N10Click();
    void N6Click();
    void N11Click();

    // How the reminders open their windows with a preset condition: the
    // archive window and the lending query set these when they wire themselves
    // in. The reminder creates the window through its menu item's
    // TFunctionWindow, hands it the condition here, then shows and registers it.
    std::function<void(QWidget *window, const QString &conditionCaption, const QString &condition)>
        PresetArchiveCondition;
    std::function<void(QWidget *window, const QString &condition)> PresetLendCondition;

    // Wires a function window to its menu item (MenuArchiveType, N13, N1, N24,
    // EXCEL1, N16, USERMENU, CHANGEPASSWORDMENU) and enables the item.
    void SetFunctionWindow(QAction *item, TFunctionWindow window);
    // Wires what a command does once its guards have passed (N5 backup, N22
    // restore, N7 deletion, N26 repair, N28 numbering; N10, N6, N11) and
    // enables the item.
    void SetCommand(QAction *item, std::function<void()> run);

    // The menu handlers.
    void MenuArchiveTypeClick();
    void N13Click();
    void N1Click();
    void N24Click();
    void EXCEL1Click();
    void N16Click();
    void USERMENUClick();
    void CHANGEPASSWORDMENUClick();
    void N5Click();
    void N22Click();
    void N7Click();
    void N26Click();
    void N28Click();
    void F11Click();
    void N2Click();
    void EXITMENUClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class RightTest { Browse, Administrator, None };
    struct FunctionSpec
    {
        QAction *item;
        QString windowName;
        RightTest test;
        QString program; // the program of the browse right, and the refusal's name
    };
    void openFunction(const FunctionSpec &fn, void (TMainForm::*handler)());
    // Any function window open: "请先关闭其它的窗口".
    bool refuseWhileWindowsOpen();
    // After a restore the session has no user and no rights until the program
    // starts again: every function and command says so (RestartAfterRestoreText)
    // instead of answering that the user lacks a right.
    bool refuseUntilRestart();
    bool m_restartNeeded = false;
    // While a job runs (JobEvents: a backup, a restore, a deletion, an import)
    // every command, whatever delivers it, answers JobEvents::refusalText().
    bool refuseWhileJobRuns();
    // Runs a menu handler unless a job runs: the one way the menu items, their
    // tool buttons, keys and icons and the "打开的窗口" entries reach one.
    void dispatch(void (TMainForm::*handler)());
    // Opens the connection after a job that closed it: empty when it is open;
    // otherwise what the clerk is told (the register another program holds,
    // or a file that cannot be opened), and the connection is tried again
    // every second until it opens.
    QString Reconnect();
    class QTimer *m_reconnectTimer = nullptr;
    void runCommand(QAction *item);
    void buildPictures();
    void connectMenu();

    // Jobs (MainFormJobs.cpp).
    void automaticBackup();
    // Whether the current user holds the right of the menu's backup.
    bool mayBackUp();
    void dateReminder();
    void overdueLendReminder();
    // Creates the window of `item` through its wiring, lets `preset` give it
    // its condition, shows it and registers it under `windowName`.
    void openPresetWindow(QAction *item, const QString &windowName, void (TMainForm::*handler)(),
                          const std::function<void(QWidget *)> &preset);
    // Writes the archive of the database folder, the register as it stood at
    // one moment (core/DatabaseBackup); true when the archive is complete.
    // Otherwise `refusal` says why the register could not be had (empty when
    // the archive could not be written).
    bool writeDatabaseArchive(const QString &archive, QString &refusal);

    bool m_firstShowQueued = false;

    std::map<QAction *, TFunctionWindow> m_windows;
    std::map<QAction *, std::function<void()>> m_commands;
    // Desktop icon -> the menu item its double click chooses.
    std::map<QObject *, QPointer<QAction>> m_desktopIcons;
};

// The main window of the running program.
extern TMainForm *MainForm;

// The program folder for a database folder: its parent, from a path cleaned of
// any trailing separator (so it never equals the database folder itself,
// except for the root, which has no parent).
QString ProgramFolderOf(const QString &databaseFolder);

// "您没有在程序\"<program>\"中的权限"
QString NoRightText(const QString &program);

// What every function and command of the main window answers once the
// register has been restored, until the program starts again.
QString RestartAfterRestoreText();
