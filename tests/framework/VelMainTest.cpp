// The window manager: the open-window list and its menu following the posted
// show, hide and close messages, bringing windows forward, the close refusal,
// the browse right, the single running copy and the background picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <memory>

#include "core/GlobalVarUnit.h"
#include "framework/VelMain.h"
#include "framework/WindowMessages.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "support/SystemTables.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// A main window laid out as the program's: four top-level menus, the fourth
// (" ") receiving the open windows, and a tool bar.
class WindowManagerTest : public ::testing::Test
{
protected:
    // Each test starts from reset global state and a new main window whose menu bar has four top
    // menus. MainMenuIndex 3 points the manager at the fourth, blank-titled one, which is the menu
    // openItem reads back.
    void SetUp() override
    {
        ResetGlobalState();
        ApplicationTitle = QStringLiteral("档案管理系统");
        main = std::make_unique<QMainWindow>();
        main->setObjectName("MainForm");
        menu = main->menuBar();
        for (const char *t : {"档案管理", "系统管理", "帮助[F1]", " "})
            menu->addMenu(QString::fromUtf8(t));
        tools = main->addToolBar("ToolBar1");
        tools->addAction("x");
        // The manager is created as a child of the main window, and its menu, index and panel
        // setting are all set before Attach is called.
        velMain = new TVelMain(main.get());
        velMain->MainMenu = menu;
        velMain->MainMenuIndex = 3;
        velMain->IsHidePanel = false;
        velMain->Attach();
        // The main window is registered here. TearDown unregisters it before it is destroyed.
        SetApplicationMainWindow(main.get());
    }
    void TearDown() override
    {
        // Function windows go first, then the main window is unregistered, and only then is it
        // freed, so no registered pointer outlives its window.
        windows.clear();
        SetApplicationMainWindow(nullptr);
        main.reset();
    }

    // Opens a function window the way the main window does: create, register.
    quintptr open(const QString &name, const QString &caption, int *clicks = nullptr)
    {
        auto w = std::make_unique<QWidget>();
        w->setObjectName(name);
        w->show();
        const quintptr id = WindowId(w.get());
        velMain->AddChildWindow(name, id, [clicks] { if (clicks) ++*clicks; }, caption);
        windows[name] = std::move(w);
        return id;
    }
    void post(QEvent::Type type, quintptr id)
    {
        // The message is posted, then the events queued for the main window are delivered at once,
        // so the list and menu have already changed when post returns.
        PostWindowMessage(type, id);
        QCoreApplication::sendPostedEvents(main.get());
    }
    // The fourth top-level action holds the open-window submenu, matching MainMenuIndex 3.
    QAction *openItem() const { return menu->actions().at(3); }
    QStringList menuCaptions() const
    {
        QStringList out;
        for (QAction *a : openItem()->menu()->actions())
            out << a->text();
        return out;
    }
    QStringList listNames() const
    {
        QStringList out;
        // Lists each entry's name in the manager's own order, marked "+" when visible and "-" when
        // hidden.
        for (const auto &e : velMain->Entries())
            out << e.name + (e.visible ? "+" : "-");
        return out;
    }
    bool tryClose()
    {
        // The close event is sent straight to the main window, and its accepted flag shows whether
        // the manager let the window close.
        QCloseEvent ev;
        QCoreApplication::sendEvent(main.get(), &ev);
        return ev.isAccepted();
    }

    std::unique_ptr<QMainWindow> main;
    QMenuBar *menu = nullptr;
    QToolBar *tools = nullptr;
    TVelMain *velMain = nullptr;
    std::map<QString, std::unique_ptr<QWidget>> windows;
    // Captures every prompt shown during the test, so its texts and kinds can be read back.
    PromptRecorder prompts;
};

TEST_F(WindowManagerTest, ListAndMenuFollowShowHideAndClose)
{
    const quintptr a = open("ArchiveForm", "档案资料录入编辑管理");
    const quintptr u = open("UserForm", "用户管理");
    EXPECT_EQ(openItem()->text(), QStringLiteral("打开的窗口"));
    EXPECT_TRUE(openItem()->isVisible());
    EXPECT_EQ(menuCaptions(), (QStringList{"档案资料录入编辑管理", "用户管理"}));
    // The list keeps the newest entry first, while the menu lists captions in the order the
    // windows were opened.
    EXPECT_EQ(listNames(), (QStringList{"UserForm+", "ArchiveForm+"})); // newest first

    // Hiding and showing only flip the matching entry's visible flag. Its place in the list stays
    // the same.
    post(velMain->HideFormMessage(), a);
    EXPECT_EQ(listNames(), (QStringList{"UserForm+", "ArchiveForm-"}));
    post(velMain->ShowFormMessage(), a);
    EXPECT_EQ(listNames(), (QStringList{"UserForm+", "ArchiveForm+"}));

    // Messages for ids that are not listed change nothing.
    post(velMain->CloseFormMessage(), 999999);
    post(velMain->ShowFormMessage(), 999999);
    EXPECT_EQ(listNames(), (QStringList{"UserForm+", "ArchiveForm+"}));
    EXPECT_EQ(menuCaptions().size(), 2);

    // Closing one window removes both its entry and its menu item. The open-window item stays
    // visible while one entry remains.
    post(velMain->CloseFormMessage(), u);
    EXPECT_EQ(listNames(), QStringList{"ArchiveForm+"});
    EXPECT_EQ(menuCaptions(), QStringList{"档案资料录入编辑管理"});
    EXPECT_TRUE(openItem()->isVisible());

    // When the last entry goes, the submenu is emptied, the item's text becomes empty and the item
    // is hidden.
    post(velMain->CloseFormMessage(), a);
    EXPECT_TRUE(velMain->Entries().empty());
    EXPECT_TRUE(openItem()->menu()->actions().isEmpty());
    EXPECT_EQ(openItem()->text(), QString());
    EXPECT_FALSE(openItem()->isVisible());
}

TEST_F(WindowManagerTest, MenuEntryRunsTheOpeningHandler)
{
    int clicks = 0;
    open("ArchiveForm", "档案资料录入编辑管理", &clicks);
    // Triggering the first submenu action runs the handler given to AddChildWindow exactly once.
    openItem()->menu()->actions().first()->trigger();
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowManagerTest, ActivateIfOpenBringsForwardOrDropsAStaleEntry)
{
    EXPECT_EQ(velMain->ActivateIfOpen("ArchiveForm"), 0); // empty list
    open("ArchiveForm", "档案资料录入编辑管理");
    open("UserForm", "用户管理");
    // ActivateIfOpen restores the minimised window and returns 1 when the name is listed.
    windows["ArchiveForm"]->showMinimized();
    EXPECT_EQ(velMain->ActivateIfOpen("ArchiveForm"), 1);
    EXPECT_FALSE(windows["ArchiveForm"]->isMinimized());
    EXPECT_EQ(velMain->ActivateIfOpen("CompanyForm"), 0); // not listed

    // The user window goes without its close message: the entry is stale.
    windows.erase("UserForm");
    // The entry's window no longer exists, so ActivateIfOpen returns 0 and drops both the entry
    // and its menu item.
    EXPECT_EQ(velMain->ActivateIfOpen("UserForm"), 0);
    EXPECT_EQ(listNames(), QStringList{"ArchiveForm+"});
    EXPECT_EQ(menuCaptions(), QStringList{"档案资料录入编辑管理"});
    // It opens anew.
    open("UserForm", "用户管理");
    // The reopened window gets a new entry, and ActivateIfOpen finds it again.
    EXPECT_EQ(velMain->ActivateIfOpen("UserForm"), 1);
}

TEST_F(WindowManagerTest, MainWindowStaysOpenWhileAnyFunctionWindowLives)
{
    open("ArchiveForm", "档案资料录入编辑管理");
    open("UserForm", "用户管理"); // the head entry
    // The head's window is gone without a message; the older one is still open.
    windows.erase("UserForm");
    // The close is refused even though the head entry's window is gone, because the older entry's
    // window still lives. The refusal comes as a warning prompt.
    EXPECT_FALSE(tryClose());
    EXPECT_EQ(prompts.lastText(), QStringLiteral("请先关闭打开的全部子程序后,才能退出系统"));
    EXPECT_EQ(prompts.messages().back().kind, UserPrompts::Kind::Warning);

    windows.erase("ArchiveForm");
    prompts.clear();
    // With every function window destroyed, the close is accepted without any close message having
    // been posted, and no prompt appears.
    EXPECT_TRUE(tryClose());
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(WindowManagerTest, ToolBarsHideWhileFunctionWindowsAreVisible)
{
    // HideToolBar is set before the main window is shown and before any function window opens.
    velMain->HideToolBar = true;
    main->show();
    const quintptr a = open("ArchiveForm", "档案资料录入编辑管理");
    // The tool bar stays hidden while a visible function window is listed. It comes back when that
    // window is hidden or closed.
    EXPECT_FALSE(tools->isVisible());
    post(velMain->HideFormMessage(), a);
    EXPECT_TRUE(tools->isVisible());
    post(velMain->ShowFormMessage(), a);
    EXPECT_FALSE(tools->isVisible());
    post(velMain->CloseFormMessage(), a);
    EXPECT_TRUE(tools->isVisible());
}

TEST_F(WindowManagerTest, OneManagerPerWindow)
{
    try {
        // A second manager on the same main window throws std::logic_error whose what() is
        // "TVelMain". Reaching FAIL would mean the constructor returned.
        TVelMain second(main.get());
        FAIL() << "a second manager was accepted";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "TVelMain");
    }
}

TEST_F(WindowManagerTest, SecondCopyIsRefusedAndTheFirstComesForward)
{
    // The spy is attached before the second manager starts, so the first manager's broughtForward
    // signal is caught.
    QSignalSpy forward(velMain, &TVelMain::broughtForward);
    EXPECT_FALSE(velMain->IsSecondCopy());

    QMainWindow other;
    // A second manager on another window runs Attach. It reports IsSecondCopy and shows the
    // prompt. wait(3000) then runs the event loop until the first manager emits broughtForward, or
    // three seconds pass.
    TVelMain second(&other);
    second.Attach();
    EXPECT_TRUE(second.IsSecondCopy());
    EXPECT_EQ(prompts.lastText(), QStringLiteral("程序已经运行"));
    EXPECT_TRUE(forward.wait(3000));
}

// A first copy whose main window is gone from the screen (hidden, or taken
// away from outside) shows it again when a second start asks for it.
TEST_F(WindowManagerTest, ASecondStartBringsBackAHiddenMainWindow)
{
    // The first copy's main window is hidden before the second start.
    main->hide();
    QSignalSpy forward(velMain, &TVelMain::broughtForward);
    QMainWindow other;
    TVelMain second(&other);
    second.Attach();
    ASSERT_TRUE(second.IsSecondCopy());
    ASSERT_TRUE(forward.wait(3000));
    // After broughtForward, the hidden main window is visible again and becomes active within two
    // seconds.
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get(), 2000));
}

// A main window unmapped from outside (its window manager took it away) still
// counts as shown to the program, but is not on the screen: a second start
// maps it again. Only an X11 screen can take a window away from outside: run
// with "-platform xcb" under Xvfb and a window manager, with xdotool.
TEST_F(WindowManagerTest, ASecondStartBringsBackAMainWindowUnmappedFromOutside)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 screen (-platform xcb)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 3000));
    // xdotool unmaps the native window by its winId. Exit code 0 shows the command ran.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), QString::number(main->winId())}),
              0);
    QWindow *handle = main->windowHandle();
    // The unmap arrives asynchronously, so the loop polls every 50 ms, for up to 3000 ms, until
    // the window is no longer exposed.
    for (int waited = 0; handle->isExposed() && waited < 3000; waited += 50)
        QTest::qWait(50);
    ASSERT_FALSE(handle->isExposed());
    // Qt still reports the widget as visible: this is the case under test, shown to the program
    // but not on the screen.
    ASSERT_TRUE(main->isVisible());

    QSignalSpy forward(velMain, &TVelMain::broughtForward);
    QMainWindow other;
    TVelMain second(&other);
    second.Attach();
    ASSERT_TRUE(second.IsSecondCopy());
    ASSERT_TRUE(forward.wait(3000));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get(), 3000));
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get(), 3000));
}

TEST_F(WindowManagerTest, BackgroundPicturePath)
{
    // Removing the settings file means no value is stored, so GetImageFile returns an empty string
    // for the value name VelArchives.
    QFile::remove(SettingsStore::filePath());
    velMain->ImageFile = QStringLiteral("VelArchives");
    EXPECT_EQ(velMain->GetImageFile(), QString());

    // An empty file is written under VEL_TEST_ROOT; only its existence matters to the checks.
    const QString picture = QString::fromUtf8(qgetenv("VEL_TEST_ROOT")) + "/背景.jpg";
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // A chosen path that does not exist yields an empty result and a prompt. A cancelled choice
    // also yields empty. An existing path is returned and stored, so GetImageFile reads it back.
    prompts.answerFile(picture + ".missing");
    EXPECT_EQ(velMain->ChooseImageFile(), QString());
    EXPECT_EQ(prompts.lastText(), QStringLiteral("图像文件不存在"));
    prompts.answerFile(QString()); // cancelled
    EXPECT_EQ(velMain->ChooseImageFile(), QString());
    prompts.answerFile(picture);
    EXPECT_EQ(velMain->ChooseImageFile(), picture);
    EXPECT_EQ(velMain->GetImageFile(), picture);

    QFile::remove(picture); // a stored path whose file has gone reads as none
    EXPECT_EQ(velMain->GetImageFile(), QString());
    // ClearImageFile leaves the value present but empty, so readString succeeds and returns an
    // empty string.
    velMain->ClearImageFile();
    QString stored;
    ASSERT_TRUE(SettingsStore::readString("VelArchives", stored));
    EXPECT_TRUE(stored.isEmpty());

    velMain->ImageFile.clear(); // no value name: nothing is asked
    EXPECT_EQ(velMain->ChooseImageFile(), QString());
    // The settings file is removed again so later tests start without it.
    QFile::remove(SettingsStore::filePath());
}

class BrowseRightTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Each test opens the singleton database in its temporary folder and empties the system
        // tables before adding its own rows. The group and program names contain doubled single
        // quotes, which are stored as one quote each.
        Database &db = Database::instance();
        db.open(dbFolder());
        emptySystemTables(db);
        db.exec("INSERT INTO SYS_COMPOSE_TABLE(COMPOSE_ID,COMPOSE_NAME) VALUES (1, '档案管理')");
        db.exec("INSERT INTO SYS_COMPOSE_TABLE(COMPOSE_ID,COMPOSE_NAME) VALUES (2, 'O''Neil组')");
        db.exec("INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID,PROGRAM_ID,PROGRAM_NAME) VALUES (1, 2, '档案资料录入编辑管理')");
        db.exec("INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID,PROGRAM_ID,PROGRAM_NAME) VALUES (1, 3, '张''s明细查询管理')");
        db.exec("INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID,PROGRAM_ID,PROGRAM_NAME) VALUES (2, 3, '张''s明细查询管理')");
        // The template fills in user, group id, program id and the fourth flag. GetRights below
        // reads the seven flags in the order Add, Edit, Delete, Browse, Print, Verify, Currency,
        // so %4 is the browse flag.
        const char *rights = "INSERT INTO SYS_RIGHT_TABLE VALUES (%1, %2, %3, '是','否','是','%4','否','否','是')";
        db.exec(QString(rights).arg("'A01'").arg(1).arg(2).arg("是"));
        db.exec(QString(rights).arg("'B02'").arg(1).arg(2).arg("否"));
        db.exec(QString(rights).arg("'A01'").arg(1).arg(3).arg("是"));
        // The user x'y is stored with its quote doubled in the literal.
        db.exec(QString(rights).arg("'x''y'").arg(2).arg(3).arg("是"));
    }
    void TearDown() override
    {
        // The database is closed before the base fixture's teardown runs.
        Database::instance().close();
        TempFolderTest::TearDown();
    }
};

TEST_F(BrowseRightTest, LooksUpGroupProgramAndUserWithEveryValueQuoted)
{
    QWidget owner;
    TVelMain vm(&owner);
    vm.DataBaseName = QStringLiteral("VelArchivesDataBase");
    // The last case's user, if pasted unquoted into a condition on the user column, would turn it
    // into one that matches every row. Its false result shows the value stays inside the literal.
    const struct
    {
        const char *group, *program, *user;
        bool expected;
    } cases[] = {
        {"档案管理", "档案资料录入编辑管理", "A01", true},
        {"档案管理", "档案资料录入编辑管理", "B02", false}, // BROWSE_RIGHT '否'
        {"档案管理", "档案资料录入编辑管理", "C03", false}, // no row
        {"档案管理", "没有的程序", "A01", false},
        {"没有的组", "档案资料录入编辑管理", "A01", false},
        {"档案管理", "张's明细查询管理", "A01", true}, // a quote in the program name
        {"O'Neil组", "张's明细查询管理", "x'y", true},
        {"档案管理", "档案资料录入编辑管理", "A01' OR ''='", false}, // no injection
    };
    for (const auto &c : cases)
        EXPECT_EQ(vm.HasBrowseRight(QString::fromUtf8(c.group), QString::fromUtf8(c.program), QString::fromUtf8(c.user)),
                  c.expected)
            << c.group << " " << c.program << " " << c.user;

    // B02's flags are 是,否,是,否,否,否,是, which gives Add, Delete and Currency true and the rest false.
    // A user with no row gives Loaded false.
    const TProgramRights r = vm.GetRights("档案管理", "档案资料录入编辑管理", "B02");
    EXPECT_TRUE(r.Loaded);
    EXPECT_TRUE(r.Add);
    EXPECT_FALSE(r.Edit);
    EXPECT_TRUE(r.Delete);
    EXPECT_FALSE(r.Browse);
    EXPECT_FALSE(r.Print);
    EXPECT_FALSE(r.Verify);
    EXPECT_TRUE(r.Currency);
    EXPECT_FALSE(vm.GetRights("档案管理", "档案资料录入编辑管理", "C03").Loaded);
}

} // namespace
