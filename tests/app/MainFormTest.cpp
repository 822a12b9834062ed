// The main window: its menus, tool bar and desktop icons, the protocol by
// which a function window is opened (once, with the right checked, registered
// with the window manager), the guards of the other commands, help, about,
// exit and the desktop's placement.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include "app/AboutForm.h"
#include "core/GlobalVarUnit.h"
#include "app/MainForm.h"
#include "app/HelpWindow.h"
#include <QLineEdit>
#include <QTextBrowser>
#include "app/ProgramEntry.h"
#include "core/VelFun.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelMain.h"
#include "framework/WindowMessages.h"
#include "framework/WindowRoutines.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "platform/ShellOpen.h"
#include "platform/SqlQuery.h"
#include "definitions/ArchiveTypeForm.h"
#include <QToolButton>
#include "support/SystemTables.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Fixture for the main-window tests. Each test starts from a freshly prepared database, with shell
// opens captured into `opened` rather than performed, and with the main window already started.
// The helpers find children by object name; findChild searches recursively and returns nullptr
// when nothing matches.
class MainWindowTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the database preparation and the start-up below depend
        // on it.
        MainWindowFixture::SetUp();
        prepareDatabase(dbFolder());
        Database::instance().close();
        // The handler is installed before start(), so anything opened during start-up is recorded
        // too. Returning true reports the open as succeeded.
        ShellOpen::setHandler([this](const QString &path) {
            opened << path;
            return true;
        });
        start();
    }
    void TearDown() override
    {
        // The handler is reset after the base teardown. Its lambda captures `this`, so it must not
        // outlive the fixture that owns `opened`.
        MainWindowFixture::TearDown();
        ShellOpen::setHandler({});
    }

    QAction *action(const char *name) const { return main->findChild<QAction *>(name); }
    QMenu *menu(const char *name) const { return main->findChild<QMenu *>(name); }
    QLabel *icon(const char *name) const { return main->findChild<QLabel *>(name); }
    // Function windows are looked up with FindTopLevelWindow rather than under `main`, even though
    // the lifecycle test shows they have `main` as their parent widget.
    QWidget *window(const QString &name) const { return FindTopLevelWindow(name); }

    // The user U1 gets the browse right in a program of a group.
    void grant(int group, int program)
    {
        // Binds the group to :G and the program to :P. Every grant is for user U1 and sets only
        // the browse right.
        Database::instance().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) "
                                     "VALUES('U1',:G,:P,'是')"),
                                  {{"G", group}, {"P", program}});
    }

    // Wires a fake window to a menu item; counts creations and shows.
    void wire(const char *item, const QString &windowName)
    {
        // The three-part registration holds a factory, a show routine that returns the window id,
        // and an empty third member. The counters let a test tell a new creation apart from a
        // window that was only brought forward again.
        main->SetFunctionWindow(action(item), {[this, windowName](TMainForm *owner) -> QWidget * {
                                                   ++created[windowName];
                                                   return new FakeFunctionWindow(owner, windowName);
                                               },
                                               [this, windowName](QWidget *w) -> quintptr {
                                                   ++shown[windowName];
                                                   w->show();
                                                   // This id is what the window manager registers; the
                                                   // lifecycle test compares Entries()[0].id with
                                                   // WindowId(w).
                                                   return WindowId(w);
                                               },
                                               {}});
    }

    // Only a left-button double click opens a window. The lock test checks that a single click and
    // a right double click do nothing.
    void doubleClick(QLabel *label) { QTest::mouseDClick(label, Qt::LeftButton); }

    // Captures message boxes and dialogs instead of showing them, so the tests can read their
    // texts and choose their results.
    PromptRecorder prompts;
    QStringList opened;
    // Both maps are keyed by window name; operator[] yields 0 for a name that was never created or
    // shown.
    std::map<QString, int> created, shown;
};

// Each menu as "item" per entry, "-" per separator, hidden ones in brackets.
QString layout(QMenu *menu)
{
    // For example, the actions A, a separator and a hidden B give "A - (B)". A hidden separator
    // gives "(-)", as the system menu expects.
    QStringList out;
    for (QAction *a : menu->actions()) {
        const QString name = a->isSeparator() ? QStringLiteral("-") : a->objectName();
        out << (a->isVisible() ? name : "(" + name + ")");
    }
    return out.join(' ');
}

TEST_F(MainWindowTest, MenusToolBarAndDesktopAsDesigned)
{
    QStringList titles;
    for (QAction *top : main->findChild<QMenuBar *>("MainMenu")->actions())
        titles << top->text();
    // The fourth top-level entry has a single space as its title.
    EXPECT_EQ(titles, (QStringList{u8("档案管理"), u8("系统管理"), u8("帮助[F1]"), " "}));
    EXPECT_EQ(layout(menu("MenuArchive")), "MenuArchiveType - N13 - N1 - N24 - EXCEL1 - N16");
    // N10, N6 and N11 and the separator before them exist but are hidden.
    EXPECT_EQ(layout(menu("SYSMENU")),
              "USERMENU - CHANGEPASSWORDMENU - N5 - N22 - N7 - N26 (-) (N10) (N6) (N11) - N28 - EXITMENU");
    EXPECT_EQ(layout(menu("N9")), "F11 N2");
    // N3 is the open-windows menu; it has no entries until a function window registers.
    EXPECT_TRUE(menu("N3")->actions().isEmpty());

    const std::pair<const char *, const char *> captions[] = {
        {"MenuArchiveType", "档案类别资料录入编辑"}, {"N13", "档案资料录入编辑管理"}, {"N1", "档案明细资料查询管理"},
        {"N24", "档案借阅记录查询管理"}, {"EXCEL1", "EXCEL资料导入管理"}, {"N16", "单位名称录入编辑"},
        {"USERMENU", "用户管理"}, {"CHANGEPASSWORDMENU", "用户口令修改"}, {"N5", "数据备份管理"},
        {"N22", "数据恢复管理"}, {"N7", "过时数据删除"}, {"N26", "数据修复管理"}, {"N10", "设置输入法"},
        {"N6", "改变主窗口图像"}, {"N11", "改变主窗口颜色"}, {"N28", "编号方式设置修改"}, {"EXITMENU", "退出[T]"},
        {"F11", "帮助"}, {"N2", "关于"}};
    for (const auto &[name, caption] : captions)
        EXPECT_EQ(action(name)->text(), u8(caption)) << name;
    EXPECT_EQ(action("EXITMENU")->shortcut(), QKeySequence("Ctrl+T"));
    EXPECT_EQ(action("F11")->shortcut(), QKeySequence(Qt::Key_F1));
    // Only these stored Tag values are checked here; what they are used for is not shown.
    EXPECT_EQ(action("N13")->property("Tag").toInt(), 100);
    EXPECT_EQ(action("N28")->property("Tag").toInt(), 300);

    QStringList buttons;
    for (QAction *a : main->findChild<QToolBar *>("ToolBar1")->actions())
        buttons << a->objectName() + ":" + a->toolTip();
    EXPECT_EQ(buttons, (QStringList{u8("ToolButton2:档案管理"), u8("ToolButton5:档案明细资料查询管理"),
                                    u8("ToolButton1:档案借阅记录查询管理"), u8("ToolButton3:数据备份"),
                                    u8("ToolButton4:退出系统")}));
    // ToolButton2's text differs from its tool tip; both are checked.
    EXPECT_EQ(action("ToolButton2")->text(), u8("档案资料录入编辑管理"));

    const std::pair<const char *, const char *> icons[] = {{"Image17", "Label17"}, {"Image13", "Label13"},
                                                           {"Image22", "Label22"}, {"Image20", "Label20"},
                                                           {"Image8", "Label8"}};
    QStringList iconCaptions;
    for (const auto &[image, label] : icons) {
        // Every desktop icon must carry a pixmap, the same double-click tool tip and the
        // pointing-hand cursor.
        EXPECT_FALSE(icon(image)->pixmap().isNull()) << image;
        EXPECT_EQ(icon(image)->toolTip(), u8("用鼠标左键双击图标"));
        EXPECT_EQ(icon(image)->cursor().shape(), Qt::PointingHandCursor);
        iconCaptions << icon(label)->text();
    }
    EXPECT_EQ(iconCaptions, (QStringList{u8("档案类别资料录入编辑"), u8("档案资料录入编辑管理"),
                                         u8("档案明细资料查询管理"), u8("档案借阅记录查询管理"), u8("EXCEL资料导入管理")}));
    // Only visible items must have icons, so the hidden N10, N6 and N11 are exempt.
    for (const auto &[name, caption] : captions)
        if (action(name)->isVisible()) {
            EXPECT_FALSE(action(name)->icon().isNull()) << name;
        }
    for (QAction *a : main->findChild<QToolBar *>("ToolBar1")->actions())
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();

    // Until the functions are wired in, only help, about, exit, the main
    // window's own backup and restore and the windows start-up wires (users,
    // password, company, archive types, archive records, detail query,
    // workbook import, deletion, repair, numbering, the lending query) are on
    // (hidden items count as off).
    QStringList enabled;
    // Unnamed actions and the actions that open submenus are skipped. Sorting makes the comparison
    // independent of creation order.
    for (QAction *a : main->findChildren<QAction *>())
        if (!a->objectName().isEmpty() && !a->menu() && a->isEnabled())
            enabled << a->objectName();
    enabled.sort();
    EXPECT_EQ(enabled, (QStringList{"CHANGEPASSWORDMENU", "EXCEL1", "EXITMENU", "F11", "MenuArchiveType", "N1", "N13",
                                    "N16", "N2", "N22", "N24", "N26", "N28", "N5", "N7", "ToolButton1", "ToolButton2",
                                    "ToolButton3", "ToolButton4", "ToolButton5", "USERMENU"}));
    // All five names are in the list, so this requires every desktop icon to be enabled at start.
    for (const auto &[image, label] : icons)
        EXPECT_EQ(icon(image)->isEnabled(),
                  QStringList({"Image17", "Image13", "Image22", "Image8", "Image20"}).contains(QLatin1String(image)))
            << image;
}

TEST_F(MainWindowTest, DesktopIconsAreNamedButtonsWhosePressOpensTheirWindow)
{
    for (const auto &[image, label] : {std::pair{"Image17", "Label17"}, {"Image8", "Label8"}, {"Image20", "Label20"}}) {
        // Each icon is exposed as a button whose accessible name is the caption of the label
        // beside it, with the single action "press".
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(icon(image));
        ASSERT_NE(iface, nullptr) << image;
        EXPECT_EQ(iface->role(), QAccessible::Button) << image;
        EXPECT_EQ(iface->text(QAccessible::Name), icon(label)->text()) << image;
        ASSERT_NE(iface->actionInterface(), nullptr) << image;
        EXPECT_EQ(iface->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    }
    wire("N24", "QueryArchiveLendForm");
    // Without this right, the refusals test shows N24 being refused.
    grant(1, 4);
    QAccessible::queryAccessibleInterface(icon("Image20"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Lets any work queued by the press run before the show count is read.
    QApplication::processEvents();
    EXPECT_EQ(shown["QueryArchiveLendForm"], 1);
}

// The keyboard alone: Tab runs over the tool bar's buttons and then the
// desktop's icons, each marked as it has the focus; Enter on an icon opens
// its window; F10 opens the first menu; Alt alone puts the keyboard on the
// menu bar with its first menu drawn as chosen.
TEST_F(MainWindowTest, TheKeyboardReachesTheToolBarTheIconsAndTheMenus)
{
    // Installed before the window is shown, so that markOn can report a focus mark for each widget
    // reached.
    KeyboardFocus::install();
    wire("N24", "QueryArchiveLendForm");
    grant(1, 4);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // The window opens with the keyboard on its first control; Tab goes on.
    QStringList reached;
    // The first pass reads the initial focus without pressing Tab. Each later pass tabs from the
    // focused widget, or from `main` if nothing has focus. Ten stops cover five tool buttons and
    // then five icons.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main, Qt::Key_Tab);
        QWidget *w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        EXPECT_NE(KeyboardFocus::markOn(w), nullptr) << w->objectName().toStdString();
        // Tool-bar buttons are QToolButtons generated for their actions, so they are named after
        // the default action.
        if (auto *b = qobject_cast<QToolButton *>(w))
            reached << (b->defaultAction() ? b->defaultAction()->objectName() : b->objectName());
        else
            reached << w->objectName();
    }
    EXPECT_EQ(reached, (QStringList{"ToolButton2", "ToolButton5", "ToolButton1", "ToolButton3", "ToolButton4",
                                    "Image17", "Image13", "Image22", "Image20", "Image8"}));

    // Return on a focused icon opens its window just as a double click does.
    QTest::keyClick(icon("Image20"), Qt::Key_Return);
    EXPECT_EQ(shown["QueryArchiveLendForm"], 1);
    ASSERT_NE(window("QueryArchiveLendForm"), nullptr);
    window("QueryArchiveLendForm")->close();
    QCoreApplication::processEvents();
    // Closing the function window moves activation away, so `main` is reactivated before the menu
    // keys are sent to it.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    auto *bar = main->findChild<QMenuBar *>("MainMenu");
    ASSERT_NE(bar, nullptr);
    icon("Image8")->setFocus();
    QTest::keyClick(icon("Image8"), Qt::Key_F10);
    QMenu *first = bar->actions().first()->menu();
    ASSERT_NE(first, nullptr);
    // The popup opens through the event loop, so the test waits up to a second for it to appear.
    EXPECT_TRUE(QTest::qWaitFor([first] { return first->isVisible(); }, 1000));
    EXPECT_EQ(bar->activeAction(), bar->actions().first());
    first->close();
    QCoreApplication::processEvents();

    // Alt alone: the first menu is the chosen one and drawn as chosen (as
    // the mouse over it draws it), not as the bar's other items.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    icon("Image8")->setFocus();
    // The first item is grabbed before and after the lone Alt tap; a different image shows that it
    // is drawn as chosen.
    const QImage before = bar->grab(bar->actionGeometry(bar->actions().first())).toImage();
    // Alt is pressed with its modifier and released without it, the way a real lone tap arrives.
    QTest::keyPress(icon("Image8"), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(icon("Image8"), Qt::Key_Alt);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->activeAction(), bar->actions().first());
    EXPECT_EQ(QApplication::focusWidget(), bar);
    const QImage chosen = bar->grab(bar->actionGeometry(bar->actions().first())).toImage();
    EXPECT_NE(chosen, before);
    // Escape takes the keyboard off the menu bar.
    QTest::keyClick(bar, Qt::Key_Escape);
}

TEST_F(MainWindowTest, AFunctionWindowOpensOnceAndComesForwardAfterwards)
{
    wire("N24", "QueryArchiveLendForm");
    grant(1, 4);
    EXPECT_TRUE(action("N24")->isEnabled());
    EXPECT_TRUE(action("ToolButton1")->isEnabled());
    EXPECT_TRUE(icon("Image20")->isEnabled());

    action("N24")->trigger();
    QWidget *w = window("QueryArchiveLendForm");
    ASSERT_NE(w, nullptr);
    // The window is parented to `main` and registered exactly once with the window manager.
    EXPECT_EQ(w->parentWidget(), main);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(main->VelMain->Entries().size(), 1u);
    EXPECT_EQ(main->VelMain->Entries()[0].id, WindowId(w));
    QAction *openWindows = menu("N3")->menuAction();
    EXPECT_EQ(openWindows->text(), u8("打开的窗口"));
    ASSERT_EQ(menu("N3")->actions().size(), 1);
    // The open-window entry is captioned with the program name, not the window's object name.
    EXPECT_EQ(menu("N3")->actions()[0]->text(), u8("档案借阅记录查询管理"));

    // Again from the menu, the tool button, the desktop icon and the open-window entry.
    action("N24")->trigger();
    action("ToolButton1")->trigger();
    doubleClick(icon("Image20"));
    menu("N3")->actions()[0]->trigger();
    EXPECT_EQ(created["QueryArchiveLendForm"], 1);
    EXPECT_EQ(shown["QueryArchiveLendForm"], 5);
    EXPECT_EQ(main->VelMain->Entries().size(), 1u);
    EXPECT_TRUE(prompts.messages().empty());

    // Closed, it is forgotten; the next choice opens it anew.
    w->close();
    // Pending events and deferred deletions are flushed before checking that closing removed the
    // registration.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main->VelMain->Entries().empty());
    // With no window open, the open-windows menu is hidden.
    EXPECT_FALSE(openWindows->isVisible());
    doubleClick(icon("Image20"));
    EXPECT_EQ(created["QueryArchiveLendForm"], 2);
}

TEST_F(MainWindowTest, RefusalsNameTheProgram)
{
    // Each item without a right, the window it would open, and the program name its refusal must
    // quote. USERMENU's program name is not its menu caption.
    const struct
    {
        const char *item, *window, *program;
    } cases[] = {
        {"MenuArchiveType", "ArchiveTypeForm", "档案类别资料录入编辑"},
        {"N13", "ArchiveForm", "档案资料录入编辑管理"},
        {"N1", "QueryArchiveDetailForm", "档案明细资料查询管理"},
        {"N24", "QueryArchiveLendForm", "档案借阅记录查询管理"},
        {"EXCEL1", "IntoArchiveForm", "EXCEL资料导入管理"},
        {"N16", "CompanyForm", "单位名称录入编辑"},
        {"USERMENU", "UserForm", "人员管理"}, // administrators only
    };
    for (const auto &c : cases) {
        // The window is wired first, so any creation despite the refusal would show up in
        // `created`.
        wire(c.item, u8(c.window));
        // Cleared for each case, so texts() holds only this item's refusal.
        prompts.clear();
        action(c.item)->trigger();
        EXPECT_EQ(prompts.texts(), QStringList{u8("您没有在程序\"") + u8(c.program) + u8("\"中的权限")}) << c.item;
        EXPECT_EQ(created[u8(c.window)], 0) << c.item;
    }

    // Everybody may change his own password.
    wire("CHANGEPASSWORDMENU", "PasswordChangeForm");
    prompts.clear();
    action("CHANGEPASSWORDMENU")->trigger();
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_NE(window("PasswordChangeForm"), nullptr);

    // An administrator opens the users window.
    CurrentUserIsAdmin = true;
    action("USERMENU")->trigger();
    EXPECT_NE(window("UserForm"), nullptr);

    // The detail query's program name follows a changed detail title.
    Database::instance().exec(u8("UPDATE SYS_PROGRAM_TABLE SET PROGRAM_NAME = '案卷明细查询管理' "
                                 "WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 3"));
    grant(1, 3);
    DetailTitle = u8("案卷明细");
    action("N1")->trigger();
    // The title is read from the renamed program row, not from the old caption.
    EXPECT_EQ(DetailQueryTitle, u8("案卷明细查询管理"));
    EXPECT_NE(window("QueryArchiveDetailForm"), nullptr);
}

TEST_F(MainWindowTest, CommandsCheckAdministratorOpenWindowsAndRightsInTheirOrder)
{
    // The five commands are replaced by counters, so the test only sees whether a guard let the
    // command run.
    std::map<std::string, int> ran;
    for (const char *item : {"N5", "N22", "N7", "N26", "N28"})
        main->SetCommand(action(item), [&ran, item] { ++ran[item]; });
    wire("CHANGEPASSWORDMENU", "PasswordChangeForm");

    const QString closeOthers = u8("请先关闭其它的窗口");
    // The cases fix the order of the checks for each command. N28 checks the administrator first,
    // then open windows, and never rights. N26 checks windows, then rights, but an administrator
    // skips the rights check. N7 checks windows, then rights, even for an administrator. N22
    // checks only the administrator. N5 checks only rights.
    const struct
    {
        const char *item;
        bool admin, windowOpen, rights;
        QString expected; // the refusal, or empty when the command runs
    } cases[] = {
        {"N28", false, true, true, u8("只有系统管理员才能有设置修改编号方式的权限")},
        {"N28", true, true, true, closeOthers},
        {"N28", true, false, false, {}},
        {"N26", false, true, true, closeOthers},
        {"N26", false, false, true, u8("您没有在程序\"数据修复\"中的权限")},
        {"N26", true, false, false, {}},
        {"N7", true, true, true, closeOthers},
        {"N7", true, false, false, u8("您没有在程序\"过时数据删除\"中的权限")},
        {"N7", false, false, true, {}},
        {"N22", false, false, true, u8("只有系统管理员才能有恢复数据库的权限")},
        {"N22", true, true, false, {}},
        {"N5", true, false, false, u8("您没有在程序\"数据备份管理\"中的权限")},
        {"N5", false, true, true, {}},
        {"ToolButton3", false, false, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.admin ? " admin" : "") + (c.windowOpen ? " window" : "")
                     + (c.rights ? " rights" : ""));
        CurrentUserIsAdmin = c.admin;
        // Rights are cleared for every case; the two grants in group 2 are enough for every
        // command that needs a right.
        Database::instance().exec("DELETE FROM SYS_RIGHT_TABLE");
        if (c.rights) {
            grant(2, 1);
            grant(2, 2);
        }
        // The password window is the open window. It is opened or deleted to match the case, and
        // the state is asserted before the command is tried.
        QWidget *open = window("PasswordChangeForm");
        if (c.windowOpen && !open)
            action("CHANGEPASSWORDMENU")->trigger();
        if (!c.windowOpen && open)
            delete open;
        ASSERT_EQ(window("PasswordChangeForm") != nullptr, c.windowOpen);

        // ToolButton3 runs N5's command, so its run is counted under N5.
        const std::string target = c.item == std::string("ToolButton3") ? "N5" : c.item;
        const int before = ran[target];
        prompts.clear();
        action(c.item)->trigger();
        if (c.expected.isEmpty()) {
            // Printing the last prompt shows which guard refused unexpectedly.
            EXPECT_TRUE(prompts.messages().empty()) << prompts.lastText().toStdString();
            EXPECT_EQ(ran[target], before + 1);
        } else {
            EXPECT_EQ(prompts.texts(), QStringList{c.expected});
            EXPECT_EQ(ran[target], before);
        }
    }
}

TEST_F(MainWindowTest, ALockedItemsIconAsksToCloseTheOtherWindows)
{
    wire("N13", "ArchiveForm");
    grant(1, 2);
    // An open data window locks the master group.
    EnableMenuGroup(main->findChild<QToolBar *>("ToolBar1"), main->findChild<QMenuBar *>("MainMenu"), false, false,
                    DetailMenuLocks, MasterMenuLocks);
    EXPECT_FALSE(action("N13")->isEnabled());
    EXPECT_FALSE(action("ToolButton2")->isEnabled());
    doubleClick(icon("Image13"));
    // A locked item's icon refuses with its own text, not the commands' close-others text.
    EXPECT_EQ(prompts.texts(), QStringList{u8("请先关闭打开的其它窗口")});
    EXPECT_EQ(created["ArchiveForm"], 0);

    // With the first flag true, the tool button is enabled again and the icon opens the window.
    EnableMenuGroup(main->findChild<QToolBar *>("ToolBar1"), main->findChild<QMenuBar *>("MainMenu"), true, false,
                    DetailMenuLocks, MasterMenuLocks);
    EXPECT_TRUE(action("ToolButton2")->isEnabled());
    doubleClick(icon("Image13"));
    EXPECT_EQ(created["ArchiveForm"], 1);
    // A single click, or a double click of another button, does nothing.
    QTest::mouseClick(icon("Image13"), Qt::LeftButton);
    QTest::mouseDClick(icon("Image13"), Qt::RightButton);
    // Still the single show from the successful double click.
    EXPECT_EQ(shown["ArchiveForm"], 1);
}

TEST_F(MainWindowTest, HelpAboutAndExit)
{
    action("F11")->trigger();
    EXPECT_TRUE(opened.isEmpty()); // nothing outside the program is opened
    THelpForm *help = nullptr;
    // The help window is found among the visible top-level windows, since it is not a child of
    // `main`.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *h = qobject_cast<THelpForm *>(w); h && h->isVisible())
            help = h;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->Browser->source(), QUrl("qrc:/help/MainForm.html"));
    EXPECT_TRUE(help->Browser->toPlainText().contains(u8("档案资料录入编辑管理")));

    // F1 in a function window opens that window's page; a window without a
    // page of its own gets the start page.
    for (const auto &[name, page] : {std::pair{"ArchiveForm", "qrc:/help/ArchiveForm.html"},
                                     std::pair{"EditIntoArchivesForm", "qrc:/help/EditIntoArchivesForm.html"},
                                     std::pair{"NoSuchForm", "qrc:/help/index.html"}}) {
        // A throwaway window named after the function window. Pressing F1 in its focused editor
        // picks the help page by the window's object name, and an unknown name falls back to the
        // index page.
        QWidget window;
        window.setObjectName(name);
        auto *edit = new QLineEdit(&window);
        window.show();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F1);
        EXPECT_EQ(help->Browser->source(), QUrl(page)) << name;
        EXPECT_FALSE(help->Browser->toPlainText().isEmpty()) << name;
    }
    help->close();

    QDialog *seen = nullptr;
    // The recorder accepts any dialog and remembers it, so the About box's modal run returns at
    // once.
    prompts.onDialog([&](QDialog *d) {
        seen = d;
        return int(QDialog::Accepted);
    });
    action("N2")->trigger();
    EXPECT_EQ(seen, AboutForm);

    // Exit is refused while a function window is open; closing closes the data sets.
    wire("CHANGEPASSWORDMENU", "PasswordChangeForm");
    action("CHANGEPASSWORDMENU")->trigger();
    // Owned by `main`; whether it is still active shows whether exit closed the data sets.
    auto *query = new SqlQuery(main);
    query->SQL().setText("SELECT * FROM SYS_USER_TABLE");
    query->Open();
    main->show();
    action("EXITMENU")->trigger();
    // While the password window is open, exit is refused, the window stays shown and the query
    // stays open.
    EXPECT_EQ(prompts.lastText(), u8("请先关闭打开的全部子程序后,才能退出系统"));
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(query->Active());

    delete window("PasswordChangeForm");
    // The exit tool button closes the window and the query once no function window remains.
    action("ToolButton4")->trigger();
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(query->Active());
}

TEST_F(MainWindowTest, ShowingSetsTheCaptionAndCentresTheDesktop)
{
    // The caption is this name followed by the fixed system suffix.
    CompanyName = u8("新单位"); // as enrolment leaves it
    main->show();
    // Puts the window in its normal state so that the later resizes take effect.
    main->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(main->windowTitle(), u8("新单位档案管理系统"));
    for (QSize size : {QSize(1000, 700), QSize(1181, 803)}) {
        main->resize(size);
        QCoreApplication::processEvents();
        QWidget *panelMain = main->findChild<QWidget *>("PanelMain");
        QWidget *show = main->findChild<QWidget *>("PanelShow");
        QWidget *icons = main->findChild<QWidget *>("PanelArchives");
        // The show panel sits 20 pixels down and is 20 pixels narrower and 40 pixels shorter than
        // the main panel.
        EXPECT_EQ(show->geometry(), QRect(0, 20, panelMain->width() - 20, panelMain->height() - 40));
        // Centring allows a 1-pixel remainder. For a panel 981 wide and icons 400 wide, x = 290
        // gives 2·290 + 400 − 981 = −1.
        EXPECT_LE(std::abs(2 * icons->x() + icons->width() - show->width()), 1);
        EXPECT_LE(std::abs(2 * icons->y() + icons->height() - show->height()), 1);
    }
}

} // namespace

namespace {

TEST_F(MainWindowTest, TheArchiveTypeMenuOpensTheTypeEditor)
{
    // Group 1, program 1 grants only the browse right to the type editor.
    grant(1, 1);
    action("MenuArchiveType")->trigger();
    auto *editor = dynamic_cast<TArchiveTypeForm *>(window("ArchiveTypeForm"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CurrentTypeId, "G001");
    // With the browse right only, adding a type is disabled.
    EXPECT_FALSE(editor->button_add->isEnabled()); // browse right only
    action("MenuArchiveType")->trigger(); // brought forward, not opened twice
    int editors = 0;
    // Every top-level widget is counted, so a second editor would show even if it had a different
    // name.
    for (QWidget *w : QApplication::topLevelWidgets())
        editors += dynamic_cast<TArchiveTypeForm *>(w) != nullptr;
    EXPECT_EQ(editors, 1);
    // Deleted directly so that no editor is left over after the test.
    delete editor;
}

} // namespace
