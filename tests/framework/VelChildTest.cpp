// The per-window controller on real windows: placement, the messages the main
// window's window manager receives, the close refusal while a data set edits,
// Enter and the arrow keys, the look of the controls, the window's own show
// and destroy handlers, and the rights it reads and writes.
#include <gtest/gtest.h>

#include <QWindow>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <memory>
#include <stdexcept>

#include "core/GlobalVarUnit.h"
#include "framework/FindFormDialog.h"
#include "framework/VelChild.h"
#include "framework/VelComboEdit.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelLEdit.h"
#include "framework/VelMain.h"
#include "framework/WindowMessages.h"
#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "support/SystemTables.h"
#include "support/TestSupport.h"

using namespace testing_support;

// A grid class of its own, made known to the controller as one.
class VelChildTestGrid : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;
};

namespace {

const QString kRefusal = QStringLiteral("必须先保存或取消新增的数据或修改后的数据");

// Counts the window messages that reach the main window, per type.
class MessageLog : public QObject
{
public:
    std::vector<std::pair<QEvent::Type, quintptr>> seen;
    int count(const char *name, quintptr id) const
    {
        const QEvent::Type t = RegisterWindowMessage(QLatin1String(name));
        return int(std::count(seen.begin(), seen.end(), std::make_pair(t, id)));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() >= QEvent::User)
            seen.emplace_back(event->type(), static_cast<TVelWindowMessage *>(event)->LParam);
        return false;
    }
};

// A main window with its window manager, and function windows under it.
class ChildWindowTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        main = std::make_unique<QMainWindow>();
        main->setObjectName("MainForm");
        main->resize(1024, 768);
        toolBar = main->addToolBar("ToolBar1");
        velMain = new TVelMain(main.get());
        velMain->IsHidePanel = false;
        velMain->Attach();
        SetApplicationMainWindow(main.get());
        main->installEventFilter(&log);
    }
    void TearDown() override
    {
        SetApplicationMainWindow(nullptr);
        main.reset();
        if (Database::instance().isOpen())
            Database::instance().close();
        TempFolderTest::TearDown();
    }

    // A function window as the form bases make one: the controller on it,
    // configured, attached.
    std::unique_ptr<QWidget> makeWindow(const QString &name = "UserForm", int width = 400, int height = 300)
    {
        auto w = std::make_unique<QWidget>(nullptr, Qt::Window);
        w->setObjectName(name);
        w->resize(width, height);
        auto *child = new TVelChild(w.get());
        child->DataBaseName = Database::DatabaseName;
        child->Language = "GB";
        return w;
    }
    static TVelChild *childOf(QWidget *w) { return w->findChild<TVelChild *>("VelChild"); }

    void deliver() { QCoreApplication::sendPostedEvents(); }

    void openDatabase()
    {
        Database::instance().open(dbFolder());
        emptySystemTables(Database::instance());
    }
    SqlQuery *queryOn(QWidget *window, int tag)
    {
        auto *q = new SqlQuery(window);
        q->setProperty("Tag", tag);
        q->setRequestLive(true);
        q->SQL().setText("SELECT * FROM SYS_COMPOSE_TABLE");
        return q;
    }

    std::unique_ptr<QMainWindow> main;
    QToolBar *toolBar = nullptr;
    TVelMain *velMain = nullptr;
    MessageLog log;
    PromptRecorder prompts;
};

// ---- placement --------------------------------------------------------------------

TEST_F(ChildWindowTest, ShowFormPlacesTheWindowUnderTheMainWindow)
{
    struct Case
    {
        int mainHeight, mainWidth, height, width, tag, mode;
        bool notTopShow;
        QPoint expected;
        bool staysOnTop;
    };
    const Case cases[] = {
        // (768 - 500) / 2 + 5 = 139 is capped at 90; (1024 - 760) / 2 - 1 = 131.
        {768, 1024, 500, 760, 0, 90, true, {131, 90}, false},
        // 54.5 and 100.5 round to the even 54 and 100; 53.5 and 101.5 up to 54 and 102.
        {200, 300, 101, 97, 0, 90, true, {100, 54}, false},
        {200, 300, 103, 95, 0, 90, true, {102, 54}, false},
        // -0.5 rounds to 0; a window wider than the main window keeps left 2.
        {100, 300, 111, 500, 0, 90, true, {2, 0}, false},
        // Taller than the main window: the top stays within the cap of 90.
        {300, 800, 800, 300, 0, 90, true, {249, -245}, false},
        // Tag 10 windows sit at -4, -4 whatever their size.
        {768, 1024, 500, 760, 10, 90, true, {-4, -4}, false},
        // Stay on top unless the main window asks not to, or mode 1.
        {768, 1024, 500, 760, 0, 90, false, {131, 90}, true},
        {768, 1024, 500, 760, 0, 1, false, {131, 90}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mainHeight << "x" << c.mainWidth << " window " << c.height << "x"
                                        << c.width << " tag " << c.tag << " mode " << c.mode);
        main->resize(c.mainWidth, c.mainHeight);
        auto w = makeWindow("UserForm", c.width, c.height);
        w->setProperty("Tag", c.tag);
        TVelChild *child = childOf(w.get());
        child->NotTopShow = c.notTopShow;
        child->Attach();
        EXPECT_EQ(child->ShowForm(c.mode), WindowId(w.get()));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->pos(), c.expected);
        EXPECT_EQ(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.staysOnTop);
        EXPECT_EQ(child->LastShowMode(), c.mode);
        // The main window is the function window's transient parent, so a click
        // on the main window never buries it.
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), main->windowHandle());
    }
}

// A window as high as the screen, shown under a maximised main window, ends
// with its frame on the screen: its own frame, a dialog's, is not the main
// window's. Only a window manager frames windows: CTest runs it with
// "-platform xcb" under Xvfb (1000 px high) and openbox
// (tests/support/with-window-manager). The waits end as soon as the window
// manager has answered; their bound only keeps a lost answer from hanging.
TEST_F(ChildWindowTest, AFullSizeWindowsFrameEndsOnTheScreenWhateverItsWindowManagerDrawsAroundIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 screen with a window manager (-platform xcb)";
    constexpr int bound = 60000;
    const auto framed = [](QWidget *w) {
        for (int waited = 0; w->frameGeometry() == w->geometry() && waited < bound; waited += 50)
            QTest::qWait(50);
        return w->frameGeometry() != w->geometry();
    };
    main->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), bound));
    if (!framed(main.get()))
        GTEST_SKIP() << "no window manager frames the windows";
    const QRect area = main->screen()->availableGeometry();
    auto w = makeWindow("ArchiveForm", 900, area.height());
    TVelChild *child = childOf(w.get());
    child->Attach();
    ASSERT_NE(child->ShowForm(90), 0u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), bound));
    ASSERT_TRUE(framed(w.get()));
    // The window manager answers the last move and resize in its own time.
    for (int waited = 0; w->frameGeometry().bottom() > area.bottom() && waited < bound; waited += 50)
        QTest::qWait(50);
    EXPECT_LE(w->frameGeometry().bottom(), area.bottom()) << "frame " << w->frameGeometry().top() << ".."
                                                          << w->frameGeometry().bottom() << " on a screen to "
                                                          << area.bottom();
    EXPECT_GT(w->height(), area.height() / 2);
}

// ---- messages to the window manager ------------------------------------------------------

TEST_F(ChildWindowTest, AFunctionWindowIsADialogOfTheMainWindowWithMaximiseOnlyWhenItCanGrow)
{
    for (bool fixed : {true, false}) {
        auto w = makeWindow(fixed ? "CompanyForm" : "UserForm");
        if (fixed)
            w->setFixedSize(400, 300);
        TVelChild *child = childOf(w.get());
        child->Attach();
        ASSERT_NE(child->ShowForm(90), 0u);
        const Qt::WindowFlags flags = w->windowFlags();
        // The window manager keeps a transient window above its main window
        // only for dialog types.
        EXPECT_EQ(w->windowType(), Qt::Dialog);
        EXPECT_EQ(w->windowHandle()->transientParent(), ApplicationMainWindow()->windowHandle());
        EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), !fixed);
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint) && flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_TRUE(w->isVisible());
        w->close();
        deliver();
    }
}

TEST_F(ChildWindowTest, WindowManagerFollowsShowMinimiseRestoreAndClose)
{
    auto w = makeWindow("UserForm");
    TVelChild *child = childOf(w.get());
    child->RestoreTop = 160;
    child->MainMenuChange = true;
    child->Attach();
    const quintptr id = child->ShowForm(90);
    velMain->AddChildWindow("UserForm", id, [] {}, "用户管理");
    deliver();
    ASSERT_EQ(velMain->Entries().size(), 1u);
    EXPECT_TRUE(velMain->Entries()[0].visible);

    toolBar->hide();
    w->setWindowState(Qt::WindowMinimized);
    deliver();
    EXPECT_FALSE(velMain->Entries()[0].visible);
    EXPECT_FALSE(toolBar->isHidden()); // MainMenuChange shows the main window's tool bars

    // A restored record editor comes back with its top at RestoreTop.
    w->setWindowState(Qt::WindowNoState);
    deliver();
    EXPECT_TRUE(velMain->Entries()[0].visible);
    EXPECT_EQ(w->pos().y(), 160);

    w->setWindowState(Qt::WindowMaximized);
    w->setWindowState(Qt::WindowNoState);
    deliver();
    EXPECT_EQ(log.count(ShowFormMessageName, id), 4); // ShowForm, restore, maximise, restore
    EXPECT_EQ(log.count(HideFormMessageName, id), 1);

    // The close is reported once; the window manager drops the entry, and a
    // later close of the same window reports nothing more.
    EXPECT_TRUE(w->close());
    deliver();
    EXPECT_TRUE(velMain->Entries().empty());
    EXPECT_EQ(child->Id(), 0u);
    w->show();
    w->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(w->close());
    deliver();
    EXPECT_EQ(log.count(CloseFormMessageName, id), 1);
    EXPECT_EQ(log.count(HideFormMessageName, id), 1);
}

TEST_F(ChildWindowTest, ShowFormThatFailsReportsTheWindowClosedAndTheError)
{
    auto w = makeWindow();
    TVelChild *child = childOf(w.get());
    child->OnShow = [] { throw std::runtime_error("装载失败"); };
    child->Attach();
    const quintptr id = WindowId(w.get());
    EXPECT_EQ(child->ShowForm(90), 0u);
    deliver();
    EXPECT_EQ(log.count(CloseFormMessageName, id), 1);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.lastText().contains(QStringLiteral("装载失败")));
}

// ---- close refusal and destruction ---------------------------------------------------------

TEST_F(ChildWindowTest, CloseIsRefusedWhileATag0DataSetEdits)
{
    openDatabase();
    Database::instance().exec("INSERT INTO SYS_COMPOSE_TABLE(COMPOSE_ID, COMPOSE_NAME) VALUES (1, '档案管理')");
    auto w = makeWindow();
    SqlQuery *checked = queryOn(w.get(), 0);
    SqlQuery *exempt = queryOn(w.get(), 1);
    int ownQueries = 0;
    bool allowClose = false;
    TVelChild *child = childOf(w.get());
    child->OnCloseQuery = [&](bool &canClose) {
        ++ownQueries;
        canClose = allowClose;
    };
    child->Attach();
    const quintptr id = child->ShowForm(90);
    checked->Open();
    exempt->Open();

    checked->Edit();
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(checked->State(), DataSetState::Edit);
    EXPECT_EQ(prompts.texts(), QStringList{kRefusal});
    EXPECT_EQ(ownQueries, 0); // the window's own handler is not asked

    // Inserting counts as editing; the window's own handler may refuse too.
    checked->Cancel();
    checked->Insert();
    EXPECT_FALSE(w->close());
    checked->Cancel();
    exempt->Edit(); // another Tag does not hold the window
    EXPECT_FALSE(w->close());
    EXPECT_EQ(ownQueries, 1);
    deliver();
    EXPECT_EQ(log.count(CloseFormMessageName, id), 0);

    allowClose = true;
    EXPECT_TRUE(w->close());
    deliver();
    EXPECT_EQ(log.count(CloseFormMessageName, id), 1);
    EXPECT_EQ(prompts.texts(), (QStringList{kRefusal, kRefusal}));
}

TEST_F(ChildWindowTest, DestroyClosesDataSetsSavesGridsThenRunsTheWindowHandler)
{
    openDatabase();
    static std::vector<QObject *> saved;
    saved.clear();
    static const bool registered = [] {
        TVelChild::RegisterDestroyAction("VelChildTestGrid", [](QObject *grid) { saved.push_back(grid); });
        return true;
    }();
    (void)registered;

    auto owned = makeWindow();
    QWidget *w = owned.release();
    w->setAttribute(Qt::WA_DeleteOnClose);
    SqlQuery *q = queryOn(w, 0);
    auto *grid = new VelChildTestGrid(w);
    TVelChild *child = childOf(w);
    int destroyed = 0;
    child->OnDestroy = [&] {
        ++destroyed;
        EXPECT_FALSE(q->Active());
        EXPECT_EQ(saved, std::vector<QObject *>{grid});
    };
    child->Attach();
    child->ShowForm(90);
    q->Open();
    QPointer<QWidget> alive(w);
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(destroyed, 1);

    // A window deleted directly: its base calls the handling first; it runs once.
    auto direct = makeWindow();
    int directRuns = 0;
    childOf(direct.get())->OnDestroy = [&] { ++directRuns; };
    childOf(direct.get())->Attach();
    childOf(direct.get())->WindowDestroying();
    direct.reset();
    EXPECT_EQ(directRuns, 1);

    // Deleted without it, the window still has its grids saved; its own
    // handler, whose window is half gone, is not run.
    saved.clear();
    auto bare = makeWindow();
    auto *bareGrid = new VelChildTestGrid(bare.get());
    int bareRuns = 0;
    childOf(bare.get())->OnDestroy = [&] { ++bareRuns; };
    childOf(bare.get())->Attach();
    bare.reset();
    EXPECT_EQ(saved, std::vector<QObject *>{bareGrid});
    EXPECT_EQ(bareRuns, 0);
}

// ---- the window's own show handler, one controller per window -------------------------------

TEST_F(ChildWindowTest, OwnShowHandlerRunsOnTheFirstShowOnly)
{
    auto w = makeWindow();
    TVelChild *child = childOf(w.get());
    int shows = 0;
    child->OnShow = [&] { ++shows; };
    child->Attach();
    child->ShowForm(90);
    w->hide();
    w->show();
    child->ShowForm(90);
    EXPECT_EQ(shows, 1);

    try {
        new TVelChild(w.get());
        FAIL() << "a second controller was accepted";
    } catch (const std::logic_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("TVelChild控件只能有一个"));
    }
    EXPECT_EQ(w->findChildren<TVelChild *>().size(), 1);
}

// ---- keys -------------------------------------------------------------------------------------

class ChildKeysTest : public ChildWindowTest
{
protected:
    void SetUp() override
    {
        ChildWindowTest::SetUp();
        static const bool registered = (TVelChild::RegisterGridClass("VelChildTestGrid"), true);
        (void)registered;
        window = makeWindow("KeyForm", 500, 400);
        first = place<TVelEdit>("first");
        keeps = place<TVelEdit>("keeps");
        keeps->OnSelect = [this](bool &handled) {
            ++selects;
            handled = true;
        };
        passes = place<TVelEdit>("passes");
        passes->OnSelect = [this](bool &) { ++selects; };
        memo = place<QTextEdit>("memo");
        boundMemo = place<QTextEdit>("boundMemo");
        boundMemo->setProperty("DataField", "NOTE");
        grid = place<VelChildTestGrid>("grid");
        last = place<TVelEdit>("last");
        // A cell editor open inside the grid, out of the tab order.
        cell = new TVelEdit(grid->viewport());
        cell->setObjectName("cell");
        cell->setFocusPolicy(Qt::ClickFocus);
        cell->OnSelect = [this](bool &) { ++selects; };
        child = childOf(window.get());
        child->OnKeyDown = [this](int &key, Qt::KeyboardModifiers) {
            ownKeys << key;
            if (key == Qt::Key_X)
                key = 0;
        };
        child->Attach();
        child->ShowForm(90);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template <class T>
    T *place(const char *name)
    {
        auto *w = new T(window.get());
        w->setObjectName(name);
        w->setGeometry(10, 10 + 40 * int(window->children().size()), 200, 30);
        return w;
    }

    QString press(QWidget *from, Qt::Key key)
    {
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, key);
        return window->focusWidget() ? window->focusWidget()->objectName() : QString();
    }

    std::unique_ptr<QWidget> window;
    TVelChild *child = nullptr;
    TVelEdit *first = nullptr, *keeps = nullptr, *passes = nullptr, *last = nullptr, *cell = nullptr;
    QTextEdit *memo = nullptr, *boundMemo = nullptr;
    VelChildTestGrid *grid = nullptr;
    int selects = 0;
    QList<int> ownKeys;
};

TEST_F(ChildKeysTest, EnterDownAndUpMoveBetweenControlsExceptInsideGridsAndMemos)
{
    struct Case
    {
        QWidget *from;
        Qt::Key key;
        const char *expected;
        int selects;
    };
    const Case cases[] = {
        {first, Qt::Key_Return, "keeps", 0},
        {first, Qt::Key_Enter, "keeps", 0},
        {first, Qt::Key_Down, "keeps", 0},
        {keeps, Qt::Key_Up, "first", 0},
        {first, Qt::Key_Up, "last", 0}, // the tab order wraps round
        // OnSelect runs on Enter only; a handled one keeps the focus.
        {keeps, Qt::Key_Return, "keeps", 1},
        {keeps, Qt::Key_Down, "passes", 0},
        {passes, Qt::Key_Return, "memo", 1},
        // Arrows stay inside memos and grids; Enter leaves a plain memo and a grid.
        {memo, Qt::Key_Down, "memo", 0},
        {memo, Qt::Key_Up, "memo", 0},
        {memo, Qt::Key_Return, "boundMemo", 0},
        {boundMemo, Qt::Key_Return, "boundMemo", 0},
        {grid, Qt::Key_Down, "grid", 0},
        {grid, Qt::Key_Up, "grid", 0},
        {grid, Qt::Key_Return, "last", 0},
        {cell, Qt::Key_Down, "cell", 0}, // an editor inside a grid is part of the grid
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from->objectName().toStdString() << " key " << c.key);
        selects = 0;
        ownKeys.clear();
        EXPECT_EQ(press(c.from, c.key), QLatin1String(c.expected));
        EXPECT_EQ(selects, c.selects);
        EXPECT_EQ(ownKeys, QList<int>{c.key}); // the window's own handler follows with the key
    }
    // Enter in a bound memo makes a new line there.
    EXPECT_EQ(boundMemo->toPlainText(), "\n");
    EXPECT_EQ(memo->toPlainText(), "");
}

TEST_F(ChildKeysTest, MovesFollowTheOptionsAndTheWindowHandlerMayTakeAKey)
{
    child->Options = TVelChild::moEnter;
    EXPECT_EQ(press(first, Qt::Key_Down), "first");
    EXPECT_EQ(press(first, Qt::Key_Return), "keeps");
    child->Options = TVelChild::moUpDn;
    EXPECT_EQ(press(first, Qt::Key_Return), "first");
    EXPECT_EQ(press(first, Qt::Key_Down), "keeps");
    child->Options = {TVelChild::moEnter, TVelChild::moUpDn};
    child->EnterMove = false;
    EXPECT_EQ(press(first, Qt::Key_Return), "first");
    EXPECT_EQ(press(keeps, Qt::Key_Return), "keeps");
    EXPECT_EQ(selects, 0);

    // A key the window's handler clears never reaches the control.
    first->setFocus();
    QTest::keyClicks(first, "axb");
    EXPECT_EQ(first->text(), "ab");
}

// ---- look ---------------------------------------------------------------------------------------

TEST_F(ChildWindowTest, LookGivesEachControlClassItsColoursAndFonts)
{
    auto w = makeWindow();
    TVelChild *child = childOf(w.get());
    child->Color = QColor(0xF1, 0xFA, 0xFE);
    child->LabelColor = QColor(0x10, 0x20, 0x30);
    child->EditColor = QColor(0xFD, 0xFD, 0xEE);
    child->ColorOnFocus = QColor(0xF8, 0xF7, 0xC7);
    child->SqlType = urSql_Server;
    const QColor C = child->Color, L = child->LabelColor, E = child->EditColor, F = child->ColorOnFocus;

    auto add = [&](QWidget *control, int tag, int pointSize = 14) {
        control->setParent(w.get());
        control->setProperty("Tag", tag);
        QFont f("Sans");
        f.setPointSize(pointSize);
        control->setFont(f);
        return control;
    };
    struct Expect
    {
        QWidget *control;
        QColor focus, remembered, color;
        int pointSize;
    };
    // Controls sit on a panel: the look reaches them there too.
    auto *panel = new QWidget(w.get());
    const std::vector<Expect> expected = {
        {add(new TVelEdit, 0), C, C, C, 10},
        {add(new TVelEdit, 3), L, L, L, 10},
        {add(new TVelEdit, 100), F, E, E, 10},
        {add(new TVelEdit, 10), C, C, C, 14},
        {add(new TVelComboBox, 100), F, E, E, 10},
        {add(new TVelListBox, 0), C, C, C, 10},
        {add(new TVelDBEdit, 3), L, L, L, 10},
        {add(new TVelDBEdit, 100), C, C, C, 10}, // Tag 100 is no edit colour here
        {add(new TVelComboEdit, 100), F, E, E, 10},
        {add(new TVelDBComboEdit, 100), C, C, C, 10},
        {add(new TVelLComboEdit, 10), C, C, C, 14},
        {add(new TVelLDBComboEdit, 0), C, C, C, 10},
        {add(new TVelDBComboBox, 0), C, C, C, 10},
        {add(new TVelDBLookupComboBox, 0), C, C, C, 10},
        {add(new TVelDBLookupListBox, 0), C, C, C, 10},
    };
    for (const Expect &e : expected)
        e.control->setParent(panel);
    auto *label = add(new QLabel("名称"), 0);
    auto *taggedLabel = add(new QLabel("单位"), 5);
    auto *tree = add(new QTreeView, 0);
    auto *lEdit = static_cast<TVelLComboEdit *>(expected[10].control);
    auto *ldbEdit = static_cast<TVelLDBComboEdit *>(expected[11].control);
    QFont big("Sans");
    big.setPointSize(14);
    lEdit->setButtonFont(big);
    ldbEdit->setButtonFont(big);
    auto *query = new SqlQuery(w.get());
    auto *find = new TFindFormDialog(w.get());

    child->Attach(); // applies the look

    for (const Expect &e : expected) {
        SCOPED_TRACE(testing::Message() << e.control->metaObject()->className() << " tag "
                                        << controlTag(e.control));
        VelControlLook *look = controlLook(e.control);
        EXPECT_EQ(look->ColorOnFocus(), e.focus);
        EXPECT_EQ(look->RememberedColor(), e.remembered);
        EXPECT_EQ(look->Color(), e.color);
        EXPECT_EQ(e.control->font().family(), QStringLiteral("宋体"));
        EXPECT_EQ(e.control->font().pointSize(), e.pointSize);
    }
    EXPECT_EQ(lEdit->ButtonFont().family(), QStringLiteral("宋体"));
    EXPECT_EQ(lEdit->ButtonFont().pointSize(), 14);
    EXPECT_EQ(ldbEdit->ButtonFont().pointSize(), 10);
    // The caption inside a captioned edit is no label of the window.
    EXPECT_EQ(ldbEdit->captionLabel()->font().pointSize(), 10);
    EXPECT_EQ(label->font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(label->font().pointSize(), 9);
    EXPECT_EQ(taggedLabel->font().family(), QStringLiteral("Sans"));
    EXPECT_EQ(taggedLabel->font().pointSize(), 14);
    EXPECT_EQ(tree->palette().color(QPalette::Base), C);
    EXPECT_EQ(tree->font().pointSize(), 10);
    EXPECT_EQ(query->DatabaseName(), QString(Database::DatabaseName));
    EXPECT_EQ(find->SqlType, urSql_Server);
}

TEST_F(ChildWindowTest, LookRulesOfOtherClassesRunInRowOrderAndFontsFollowTheLanguage)
{
    static QStringList calls;
    calls.clear();
    static const bool registered = [] {
        using R = TVelChild::LookResult;
        TVelChild::RegisterLookRule(40, "VelChildTestGrid", [](const TVelChild &, QObject *) {
            calls << "second";
            return R::Continue;
        });
        TVelChild::RegisterLookRule(30, "VelChildTestGrid", [](const TVelChild &c, QObject *o) {
            calls << "first";
            auto *grid = static_cast<QTableView *>(o);
            grid->setFont(c.ChineseFont(grid->font(), 10));
            return R::Continue;
        });
        return true;
    }();
    (void)registered;

    auto w = makeWindow();
    TVelChild *child = childOf(w.get());
    child->Language = "BIG5";
    auto *grid = new VelChildTestGrid(w.get());
    auto *label = new QLabel("名稱", w.get());
    child->Attach();
    EXPECT_EQ(calls, (QStringList{"first", "second"}));
    EXPECT_EQ(grid->font().family(), QStringLiteral("新細明體"));
    EXPECT_EQ(label->font().family(), QStringLiteral("新細明體"));
    EXPECT_EQ(label->font().pointSize(), 10);
}

// ---- rights ---------------------------------------------------------------------------------------

class ChildRightsTest : public ChildWindowTest
{
protected:
    void SetUp() override
    {
        ChildWindowTest::SetUp();
        openDatabase();
        Database &db = Database::instance();
        db.exec("INSERT INTO SYS_COMPOSE_TABLE(COMPOSE_ID, COMPOSE_NAME) VALUES (1, '档案管理')");
        db.exec("INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID, PROGRAM_ID, PROGRAM_NAME) VALUES (1, 2, '用户管理')");
        window = makeWindow();
        child = childOf(window.get());
    }
    QVariantList row(const QString &user)
    {
        auto st = Database::instance().prepare(
            "SELECT ADD_RIGHT, EDIT_RIGHT, DElETE_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, CURRENCY_RIGHT "
            "FROM SYS_RIGHT_TABLE WHERE USE_ID = :U");
        st->bind("U", user);
        QVariantList out;
        if (st->step())
            for (int i = 0; i < 7; ++i)
                out << st->value(i);
        return out;
    }
    int rowCount()
    {
        return Database::instance().scalar("SELECT COUNT(*) FROM SYS_RIGHT_TABLE").toInt();
    }

    std::unique_ptr<QWidget> window;
    TVelChild *child = nullptr;
};

TEST_F(ChildRightsTest, SetRightInsertsOnlyItsColumnThenUpdatesTheRow)
{
    const QString user = QStringLiteral("O'k");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(child->GetRight(user, "1", "2", i), QStringLiteral("否"));

    child->SetRight(user, "1", "2", 2, QStringLiteral("是"));
    const QVariant null;
    EXPECT_EQ(row(user), (QVariantList{null, null, QStringLiteral("是"), null, null, null, null}));
    EXPECT_EQ(child->GetRight(user, "1", "2", 2), QStringLiteral("是"));
    EXPECT_EQ(child->GetRight(user, "1", "2", 0), QStringLiteral("否")); // an empty column reads 否

    child->SetRight(user, "1", "2", 0, QStringLiteral("是"));
    child->SetRight(user, "1", "2", 2, QStringLiteral("否"));
    EXPECT_EQ(row(user), (QVariantList{QStringLiteral("是"), null, QStringLiteral("否"), null, null, null, null}));
    EXPECT_EQ(rowCount(), 1);

    const TProgramRights r = child->GetRights(QStringLiteral("档案管理"), QStringLiteral("用户管理"), user);
    EXPECT_TRUE(r.Loaded);
    EXPECT_TRUE(r.Add);
    EXPECT_FALSE(r.Delete);
    EXPECT_FALSE(child->GetRights(QStringLiteral("档案管理"), QStringLiteral("用户管理"), "k").Loaded);
}

TEST_F(ChildRightsTest, IdsThatAreNoNumbersAndUnknownIndexesAreRefused)
{
    EXPECT_THROW(child->SetRight("u1", "1 OR 1=1", "2", 0, QStringLiteral("是")), std::invalid_argument);
    EXPECT_THROW(child->GetRight("u1", "1", "2; DELETE FROM SYS_USER_TABLE", 0), std::invalid_argument);
    EXPECT_THROW(child->SetRight("u1", "1", "2", 7, QStringLiteral("是")), std::out_of_range);
    EXPECT_THROW(child->GetRight("u1", "1", "2", -1), std::out_of_range);
    EXPECT_EQ(rowCount(), 0);
    // Ids may come with blanks around, as read from a field.
    child->SetRight("u1", " 1 ", "2 ", 6, QStringLiteral("是"));
    EXPECT_EQ(child->GetRight("u1", "1", "2", 6), QStringLiteral("是"));
}

} // namespace

#include "VelChildTest.moc"
