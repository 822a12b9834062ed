// The pop-up list and the record editor as real windows over a small table:
// what OK, close and the function keys do, the buttons a user gets by the
// rights handed in or read, the editor's navigation over its caller's query,
// the edit dropped when an editor that may not save becomes active, and the
// modal run that only hides the window for its caller to read and free.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <ostream>
#include <vector>

#include "KeyTyping.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelAppPopForm.h"
#include "framework/VelBasePopEditShowForm.h"
#include "framework/VelChild.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/WindowMessages.h"
#include "platform/DataEngine.h"
#include "platform/UpdateSql.h"
#include "support/ClockSpan.h"
#include "support/KeyOutcome.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

const QString kGroup = QStringLiteral("档案管理");
const QString kProgram = QStringLiteral("档案类别资料录入编辑");
const QString kChooseOne = QStringLiteral("必须选择一个记录");
const QString kListRefusal = QStringLiteral("必须先保存或取消新增的数据或修改后的数据");
const QString kDeleteQuestion = QStringLiteral("请确认是否删除 ?");
const QString kEditorRefusal = QStringLiteral("必须先按“保存”或“取消”按钮后才能关闭窗口");

void setNoteStatements(UpdateSql *update)
{
    update->ModifySQL().setLines({"update NOTE_TABLE", "set", "  NOTE_ID = :NOTE_ID,", "  NOTE_NAME = :NOTE_NAME",
                                  "where", "  NOTE_ID = :OLD_NOTE_ID"});
    update->InsertSQL().setLines(
        {"insert into NOTE_TABLE", "  (NOTE_ID, NOTE_NAME)", "values", "  (:NOTE_ID, :NOTE_NAME)"});
    update->DeleteSQL().setLines({"delete from NOTE_TABLE", "where", "  NOTE_ID = :OLD_NOTE_ID"});
}

QString noteName(const char *id)
{
    return Database::instance()
        .scalar("SELECT NOTE_NAME FROM NOTE_TABLE WHERE NOTE_ID = :ID", {{"ID", QString::fromUtf8(id)}})
        .toString();
}

int noteCount()
{
    return Database::instance().scalar("SELECT COUNT(*) FROM NOTE_TABLE").toInt();
}

// A key pressed where the user's focus is.
void press(QWidget *window, Qt::Key key)
{
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, key);
}

// The captions of the enabled buttons, in the order given.
QString enabledOf(std::initializer_list<QPushButton *> buttons)
{
    QStringList on;
    for (QPushButton *b : buttons)
        if (b->isEnabled())
            on << b->text();
    return on.join(' ');
}

// Runs a window modally as its caller does; `user` acts once the window is up.
int runModal(PromptRecorder &prompts, QDialog *window, std::function<void()> user)
{
    prompts.onDialog([user](QDialog *d) {
        QTimer::singleShot(0, d, user);
        // Should the window not close, the test fails instead of hanging.
        QTimer::singleShot(5000, d, [d] { d->hide(); });
        return d->exec();
    });
    return UserPrompts::execDialog(window);
}

class PopForms : public SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        Database &db = Database::instance();
        db.exec("DELETE FROM SYS_RIGHT_TABLE");
        db.exec("CREATE TABLE NOTE_TABLE (NOTE_ID VARCHAR(10) PRIMARY KEY, NOTE_NAME VARCHAR(20))");
        db.exec(QString::fromUtf8("INSERT INTO NOTE_TABLE VALUES ('N1','甲'),('N2','乙'),('N3','丙')"));
    }
    void TearDown() override
    {
        // The newest first: editors go before the windows they were opened over.
        for (auto w = windows.rbegin(); w != windows.rend(); ++w)
            delete w->data();
        SetApplicationMainWindow(nullptr);
        SignedInTest::TearDown();
    }

    // The user's row for the program (group 1, program 1 of the seed rows):
    // add, edit, delete, print, verify.
    void grant(const char *add, const char *print)
    {
        Database::instance().exec(
            "INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, EDIT_RIGHT, DElETE_RIGHT, "
            "PRINT_RIGHT, VERIFY_RIGHT) VALUES ('u01', 1, 1, :A, '是', '是', :P, '是')",
            {{"A", QString::fromUtf8(add)}, {"P", QString::fromUtf8(print)}});
    }

    template <class W>
    W *keep(W *w)
    {
        windows.emplace_back(w);
        return w;
    }

    static void showActive(QWidget *w)
    {
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }

    PromptRecorder prompts;
    std::vector<QPointer<QWidget>> windows;
};

// ---- the pop-up list ------------------------------------------------------------------

// The condition strip a derived list puts above its grid.
struct NoteListUi
{
    TVelEdit *NameCondition = nullptr;
    TVelEdit *CountCondition = nullptr;
    TVelEdit *KeptCondition = nullptr;

    void setupUi(QWidget *form)
    {
        form->setObjectName("NoteListForm");
        form->setWindowTitle(QStringLiteral("便笺列表"));
        form->resize(553, 30);
        auto *layout = new QHBoxLayout(form);
        NameCondition = new TVelEdit(form);
        CountCondition = new TVelEdit(form);
        CountCondition->setEditType(VelEditTypes::etInteger);
        KeptCondition = new TVelEdit(form);
        KeptCondition->setTag(100);
        KeptCondition->setImeName("kept");
        for (QWidget *w : {(QWidget *)NameCondition, (QWidget *)CountCondition, (QWidget *)KeptCondition})
            layout->addWidget(w);
    }
};

// A list over NOTE_TABLE, as the system's lists are built.
class NoteList : public TVelAppPopForm
{
public:
    explicit NoteList(bool withNames = false, bool openQuery = true)
        : m_withNames(withNames)
        , m_openQuery(openQuery)
    {
        setupClientUi(ui);
    }

    NoteListUi ui;
    int findClicks = 0;
    int printClicks = 0;
    int doubleClicks = 0;

    void button_findClick() override
    {
        TVelAppPopForm::button_findClick();
        ++findClicks;
    }
    void Button_PrintClick() override
    {
        TVelAppPopForm::Button_PrintClick();
        ++printClicks;
    }
    void DBGridDblClick() override
    {
        TVelAppPopForm::DBGridDblClick();
        ++doubleClicks;
    }

protected:
    void FormCreate() override
    {
        TVelAppPopForm::FormCreate();
        if (m_withNames) {
            ComposeName = kGroup;
            ProgramName = kProgram;
        }
        Query->setTableName("NOTE_TABLE");
        Query->SQL().setText("SELECT * FROM NOTE_TABLE ORDER BY NOTE_ID");
        setNoteStatements(UpdateSQL1);
    }
    void FormShow() override
    {
        TVelAppPopForm::FormShow();
        if (m_openQuery)
            Query->OpenQuery();
    }

private:
    bool m_withNames;
    bool m_openQuery;
};

class PopList : public PopForms
{
protected:
    NoteList *open(bool withNames = false, bool openQuery = true)
    {
        NoteList *l = keep(TVelAppPopForm::Create<NoteList>(withNames, openQuery));
        showActive(l);
        return l;
    }
    static QString enabled(NoteList *l)
    {
        return enabledOf({l->button_add, l->button_edit, l->button_delete, l->button_save, l->button_cancel,
                          l->button_find, l->Button_Print, l->button_Ok, l->button_close});
    }
    static QString currentId(NoteList *l) { return l->Query->FieldByName("NOTE_ID").AsString(); }
};

TEST_F(PopList, ModalRunReturnsOkAndOnlyHidesTheList)
{
    NoteList *l = keep(TVelAppPopForm::Create<NoteList>());
    EXPECT_EQ(l->objectName(), "NoteListForm");
    EXPECT_EQ(l->windowTitle(), QStringLiteral("便笺列表"));
    const int result = runModal(prompts, l, [l] {
        // The grid, not OK, holds the focus after the first show.
        EXPECT_EQ(l->focusWidget(), l->DBGrid);
        l->Query->Last();
        press(l, Qt::Key_F3);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    // Hidden, not freed: the caller reads the chosen record, then frees it.
    EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(currentId(l), "N3");

    // Shown again: close gives Cancel.
    EXPECT_EQ(runModal(prompts, l, [l] { press(l, Qt::Key_F12); }), QDialog::Rejected);
    EXPECT_TRUE(l->Query->Active());
}

TEST_F(PopList, OkWithoutARecordWarnsAndKeepsTheListOpen)
{
    Database::instance().exec("DELETE FROM NOTE_TABLE");
    for (bool openQuery : {false, true}) {
        SCOPED_TRACE(openQuery ? "empty list" : "query not opened");
        prompts.clear();
        NoteList *l = open(false, openQuery);
        press(l, Qt::Key_F3);
        EXPECT_EQ(prompts.texts(), QStringList{kChooseOne});
        EXPECT_TRUE(l->isVisible());
        EXPECT_EQ(l->result(), QDialog::Rejected);
        // Edit and delete on the empty list end silently.
        press(l, Qt::Key_F6);
        press(l, Qt::Key_F7);
        EXPECT_NE(l->Query->State(), DataSetState::Edit);
        EXPECT_EQ(prompts.texts().size(), 1);
    }
}

TEST_F(PopList, ButtonsFollowTheRightsHandedInOrRead)
{
    struct Case
    {
        const char *what;
        bool names;
        bool callerAdd; // what the caller puts into Rights before the show
        bool callerPrint;
        std::vector<const char *> row; // add, print; empty: no row
        const char *browsing;
    };
    const Case cases[] = {
        {"as created", false, true, false, {}, "新增[F5] 编辑[F6] 删除[F7] 查找[F10] 确定[F3] 关闭[F12]"},
        {"caller cleared add", false, false, false, {}, "查找[F10] 确定[F3] 关闭[F12]"},
        {"caller gave print", false, true, true, {},
         "新增[F5] 编辑[F6] 删除[F7] 查找[F10] 打印[F11] 确定[F3] 关闭[F12]"},
        // With its own names the list reads the user's rights, whatever the caller put in.
        {"names, user may add", true, false, true, {"是", "否"},
         "新增[F5] 编辑[F6] 删除[F7] 查找[F10] 确定[F3] 关闭[F12]"},
        {"names, no rights row", true, true, true, {}, "查找[F10] 确定[F3] 关闭[F12]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Database::instance().exec("DELETE FROM SYS_RIGHT_TABLE");
        if (!c.row.empty())
            grant(c.row[0], c.row[1]);
        NoteList *l = keep(TVelAppPopForm::Create<NoteList>(c.names));
        l->Rights.Add = c.callerAdd;
        l->Rights.Print = c.callerPrint;
        showActive(l);
        EXPECT_EQ(enabled(l), c.browsing);
        const bool mayAdd = l->button_add->isEnabled();
        press(l, Qt::Key_F5);
        EXPECT_EQ(l->Query->State() == DataSetState::Insert, mayAdd);
        if (mayAdd) {
            // While a record is added only save and cancel (and OK) work.
            EXPECT_EQ(enabled(l), "保存[F8] 取消[F9] 确定[F3]");
            press(l, Qt::Key_F9);
        }
        EXPECT_EQ(enabled(l), c.browsing);
        press(l, Qt::Key_F11);
        EXPECT_EQ(l->printClicks, l->Button_Print->isEnabled() ? 1 : 0);
    }
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(PopList, KeysWorkTheListQuery)
{
    KeyboardFocus::install();
    NoteList *l = open();
    EXPECT_EQ(l->focusWidget(), l->DBGrid);
    press(l, Qt::Key_F10);
    EXPECT_EQ(l->findClicks, 1);
    QTest::mouseDClick(l->DBGrid->viewport(), Qt::LeftButton);
    EXPECT_EQ(l->doubleClicks, 1);

    // F8 while save is off does nothing; F6 edits, F8 saves.
    press(l, Qt::Key_F8);
    press(l, Qt::Key_F6);
    ASSERT_EQ(l->Query->State(), DataSetState::Edit);
    l->Query->FieldByName("NOTE_NAME").setAsString(QStringLiteral("改"));
    press(l, Qt::Key_F8);
    EXPECT_EQ(l->Query->State(), DataSetState::Browse);
    EXPECT_EQ(noteName("N1"), QStringLiteral("改"));
    // The button row takes the focus for the save, then its first button
    // that can be pressed has it, marked.
    EXPECT_EQ(l->focusWidget(), l->button_add);
    EXPECT_NE(KeyboardFocus::markOn(l->button_add), nullptr);

    // F5 adds, F9 drops the new record.
    press(l, Qt::Key_F5);
    ASSERT_EQ(l->Query->State(), DataSetState::Insert);
    l->Query->FieldByName("NOTE_ID").setAsString("N9");
    press(l, Qt::Key_F9);
    EXPECT_EQ(l->Query->RecordCount(), 3);

    // F7 deletes the current record once the user confirms.
    l->Query->Last();
    prompts.answer(QMessageBox::Yes);
    press(l, Qt::Key_F7);
    EXPECT_EQ(prompts.texts(), QStringList{kDeleteQuestion});
    EXPECT_EQ(noteCount(), 2);
    EXPECT_EQ(noteName("N3"), "");
}

// Enter and Esc on each kind of control of a list: Enter moves on from the
// grid and the edits, presses a focused button; Esc does nothing.
TEST_F(PopList, EnterMovesOnOrPressesTheFocusedButtonAndEscDoesNothing)
{
    KeyboardFocus::install();
    using enum KeyOutcome;
    const struct
    {
        const char *name;
        QWidget *(*control)(NoteList *);
        Qt::Key key;
        KeyOutcome outcome;
    } cases[] = {
        {"Enter on the grid", [](NoteList *l) -> QWidget * { return l->DBGrid; }, Qt::Key_Return, MovesOn},
        {"Enter in a condition", [](NoteList *l) -> QWidget * { return l->ui.NameCondition; }, Qt::Key_Enter, MovesOn},
        {"Enter on 新增", [](NoteList *l) -> QWidget * { return l->button_add; }, Qt::Key_Return, Adds},
        {"Enter on 编辑", [](NoteList *l) -> QWidget * { return l->button_edit; }, Qt::Key_Return, Edits},
        {"Enter on 关闭", [](NoteList *l) -> QWidget * { return l->button_close; }, Qt::Key_Return, Closes},
        {"Esc on the grid", [](NoteList *l) -> QWidget * { return l->DBGrid; }, Qt::Key_Escape, Nothing},
        {"Esc in a condition", [](NoteList *l) -> QWidget * { return l->ui.NameCondition; }, Qt::Key_Escape, Nothing},
        {"Esc on 编辑", [](NoteList *l) -> QWidget * { return l->button_edit; }, Qt::Key_Escape, Nothing},
        {"Esc on 关闭", [](NoteList *l) -> QWidget * { return l->button_close; }, Qt::Key_Escape, Nothing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NoteList *l = open();
        expectKeyOutcome(l, c.control(l), c.key, c.outcome, l->Query);
        l->Query->CancelRecord();
    }
    EXPECT_EQ(noteCount(), 3);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(PopList, CloseIsRefusedWhileARecordIsEdited)
{
    NoteList *l = open();
    press(l, Qt::Key_F6);
    ASSERT_EQ(l->Query->State(), DataSetState::Edit);
    // Close is off while editing; OK and the window's own close are refused.
    press(l, Qt::Key_F12);
    EXPECT_TRUE(prompts.texts().isEmpty());
    press(l, Qt::Key_F3);
    EXPECT_FALSE(l->close());
    EXPECT_EQ(prompts.texts(), QStringList({kListRefusal, kListRefusal}));
    EXPECT_TRUE(l->isVisible());
    EXPECT_EQ(l->Query->State(), DataSetState::Edit);

    press(l, Qt::Key_F9);
    press(l, Qt::Key_F12);
    EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(l->result(), QDialog::Rejected);
}

TEST_F(PopList, CreationAppliesTheInputMethodAndWorkingValues)
{
    ImeName = QStringLiteral("拼音");
    DatabaseSqlType = urStandard;
    SessionDate = "2001-01-01";
    const testing_support::ClockSpan span;
    NoteList *l = open();
    // Text conditions get the configured input method, number ones none, Tag 100 keeps its own.
    EXPECT_EQ(l->ui.NameCondition->ImeName(), QStringLiteral("拼音"));
    EXPECT_EQ(l->ui.CountCondition->ImeName(), "");
    EXPECT_EQ(l->ui.KeptCondition->ImeName(), "kept");
    // The working date is today's; the query gets it without a day text.
    EXPECT_THAT(span.days(), testing::Contains(SessionDate));
    EXPECT_EQ(l->Query->WorkDate, SessionDate);
    EXPECT_EQ(l->Query->YearMonth, SessionDate.left(4) + SessionDate.mid(5, 2));
    EXPECT_EQ(l->Query->UserName, QStringLiteral("张三"));
    EXPECT_EQ(l->Query->DayText, "");
    // The condition strip has the form's height; the grid the rest.
    EXPECT_EQ(l->Panel3->height(), 30);
    EXPECT_EQ(l->height(), 360);

    // Under the server dialect the working date is left as it is.
    DatabaseSqlType = urSql_Server;
    SessionDate = "2001-01-01";
    open();
    EXPECT_EQ(SessionDate, "2001-01-01");
}

// Counts the window messages that reach the main window for one window.
class MessageCount : public QObject
{
public:
    int count = 0;
    quintptr id = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() >= QEvent::User && static_cast<TVelWindowMessage *>(event)->LParam == id)
            ++count;
        return false;
    }
};

TEST_F(PopList, MinimiseAndRestoreAreNotReportedToTheMainWindow)
{
    QWidget main;
    SetApplicationMainWindow(&main);
    MessageCount messages;
    main.installEventFilter(&messages);
    TVelAppPopForm *list = keep(TVelAppPopForm::Create<NoteList>());
    TVelBaseForm *window = keep(TVelBaseForm::Create<TVelBaseForm>());
    for (QWidget *w : {(QWidget *)list, (QWidget *)window}) {
        messages.count = 0;
        messages.id = w->findChild<TVelChild *>()->Id();
        w->show();
        w->setWindowState(Qt::WindowMinimized);
        w->setWindowState(Qt::WindowNoState);
        QCoreApplication::sendPostedEvents(&main);
        EXPECT_EQ(messages.count, w == list ? 0 : 2);
    }
    SetApplicationMainWindow(nullptr);
}

// ---- the record editor -------------------------------------------------------------------

struct NoteEditUi
{
    TVelDBEdit *IdEdit = nullptr;
    TVelDBEdit *NameEdit = nullptr;

    void setupUi(QWidget *form)
    {
        form->setObjectName("NoteEditForm");
        form->setWindowTitle(QStringLiteral("便笺编辑"));
        auto *layout = new QVBoxLayout(form);
        IdEdit = new TVelDBEdit(form);
        IdEdit->setDataSource("DS");
        IdEdit->setDataField("NOTE_ID");
        NameEdit = new TVelDBEdit(form);
        NameEdit->setDataSource("DS");
        NameEdit->setDataField("NOTE_NAME");
        layout->addWidget(IdEdit);
        layout->addWidget(NameEdit);
    }
};

class NoteEditor : public TVelBasePopEditShowForm
{
public:
    // A viewer keeps its save button off whatever the record does.
    explicit NoteEditor(bool viewer = false, bool withNames = false)
        : m_viewer(viewer)
        , m_withNames(withNames)
    {
        setupClientUi(ui);
    }

    NoteEditUi ui;

protected:
    void FormCreate() override
    {
        TVelBasePopEditShowForm::FormCreate();
        if (m_withNames) {
            ComposeName = kGroup;
            ProgramName = kProgram;
        }
        if (m_viewer)
            DS->setWindowStateChange([this](DataSource &) { button_save->setEnabled(false); });
    }

private:
    bool m_viewer;
    bool m_withNames;
};

class PopEditor : public PopForms
{
protected:
    void SetUp() override
    {
        PopForms::SetUp();
        // The calling window and its query, set up and opened by the caller.
        caller = keep(new QWidget);
        caller->setObjectName("NoteForm");
        auto *update = new UpdateSql(caller);
        setNoteStatements(update);
        query = new TVelQuery(caller);
        query->setTableName("NOTE_TABLE");
        query->SQL().setText("SELECT * FROM NOTE_TABLE ORDER BY NOTE_ID");
        query->setCachedUpdates(true);
        query->setUpdateObject(update);
        query->setSqlType(DatabaseSqlType);
        query->setDatabaseName(QLatin1String(MainDatabaseName));
        query->OpenQuery();
    }

    NoteEditor *create(bool viewer = false, bool withNames = false)
    {
        NoteEditor *e = keep(TVelBaseForm::Create<NoteEditor>(viewer, withNames));
        e->EditDataSet = query;
        e->Rights.Add = true;
        return e;
    }
    NoteEditor *open(bool viewer = false)
    {
        NoteEditor *e = create(viewer);
        showActive(e);
        return e;
    }
    static QString enabled(NoteEditor *e)
    {
        return enabledOf({e->Button_add, e->button_edit, e->button_delete, e->button_save, e->button_cancel,
                          e->Button_Print, e->button_Ok, e->button_close, e->button1_first});
    }

    QWidget *caller = nullptr;
    TVelQuery *query = nullptr;
};

TEST_F(PopEditor, NavigationMovesTheCallersQueryAndWarnsAtTheEnds)
{
    NoteEditor *e = open();
    struct Step
    {
        QPushButton *NoteEditor::*button;
        const char *id;
        QString message;
    };
    const Step steps[] = {
        {&NoteEditor::button1_prior, "N1", QStringLiteral("已到第一个纪录")},
        {&NoteEditor::button1_next, "N2", ""},
        {&NoteEditor::button1_last, "N3", ""},
        {&NoteEditor::button1_prior, "N2", ""},
        {&NoteEditor::button1_next, "N3", ""},
        {&NoteEditor::button1_next, "N3", QStringLiteral("已到最后一个纪录")},
        {&NoteEditor::button1_first, "N1", ""},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.id);
        prompts.clear();
        (e->*s.button)->click();
        EXPECT_EQ(query->FieldByName("NOTE_ID").AsString(), s.id);
        EXPECT_EQ(e->ui.IdEdit->text(), s.id); // the editors follow
        EXPECT_EQ(prompts.lastText(), s.message);
    }

    // On an empty or closed data set, or none, the four do nothing.
    Database::instance().exec("DELETE FROM NOTE_TABLE");
    query->Close();
    query->OpenQuery();
    prompts.clear();
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            query->Close();
        if (round == 2)
            e->EditDataSet = nullptr;
        for (QPushButton *b : {e->button1_first, e->button1_prior, e->button1_next, e->button1_last})
            b->click();
    }
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(PopEditor, KeysEditTheCallersRecord)
{
    NoteEditor *e = open();
    EXPECT_EQ(e->objectName(), "NoteEditForm");
    EXPECT_EQ(enabled(e), "增加[F5] 编辑[F6] 删除[F7] 确定[F3] 关闭[F12] 首条");
    // No find key here, and save while browsing does nothing.
    press(e, Qt::Key_F10);
    press(e, Qt::Key_F8);
    EXPECT_EQ(query->State(), DataSetState::Browse);

    press(e, Qt::Key_F6);
    ASSERT_EQ(query->State(), DataSetState::Edit);
    EXPECT_EQ(enabled(e), "保存[F8] 取消[F9] 确定[F3]");
    e->ui.NameEdit->setFocus();
    e->ui.NameEdit->selectAll();
    typeText(e->ui.NameEdit, "x");
    press(e, Qt::Key_F8);
    EXPECT_EQ(query->State(), DataSetState::Browse);
    EXPECT_EQ(noteName("N1"), "x");
    // The panel takes the focus only while saving: it goes on to the first
    // button of the bar, whichever field had it.
    EXPECT_EQ(e->focusWidget(), e->button1_first);

    press(e, Qt::Key_F5);
    ASSERT_EQ(query->State(), DataSetState::Insert);
    press(e, Qt::Key_F9);
    EXPECT_EQ(query->RecordCount(), 3);

    prompts.answer(QMessageBox::Yes);
    press(e, Qt::Key_F7);
    EXPECT_EQ(noteCount(), 2);
    EXPECT_EQ(prompts.texts(), QStringList{kDeleteQuestion});

    // Edit and delete with the caller's query closed end silently.
    query->Close();
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7})
        press(e, key);
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(prompts.texts().size(), 1);
}

// Enter and Esc on each kind of control of an editor: Enter moves on from the
// edits and presses a focused button; Esc does nothing.
TEST_F(PopEditor, EnterMovesOnOrPressesTheFocusedButtonAndEscDoesNothing)
{
    KeyboardFocus::install();
    using enum KeyOutcome;
    const struct
    {
        const char *name;
        QWidget *(*control)(NoteEditor *);
        Qt::Key key;
        KeyOutcome outcome;
    } cases[] = {
        {"Enter in an edit", [](NoteEditor *e) -> QWidget * { return e->ui.IdEdit; }, Qt::Key_Return, MovesOn},
        {"Enter on 增加", [](NoteEditor *e) -> QWidget * { return e->Button_add; }, Qt::Key_Return, Adds},
        {"Enter on 编辑", [](NoteEditor *e) -> QWidget * { return e->button_edit; }, Qt::Key_Enter, Edits},
        {"Enter on 关闭", [](NoteEditor *e) -> QWidget * { return e->button_close; }, Qt::Key_Return, Closes},
        {"Esc in an edit", [](NoteEditor *e) -> QWidget * { return e->ui.IdEdit; }, Qt::Key_Escape, Nothing},
        {"Esc on 编辑", [](NoteEditor *e) -> QWidget * { return e->button_edit; }, Qt::Key_Escape, Nothing},
        {"Esc on 关闭", [](NoteEditor *e) -> QWidget * { return e->button_close; }, Qt::Key_Escape, Nothing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NoteEditor *e = open();
        expectKeyOutcome(e, c.control(e), c.key, c.outcome, query);
        if (c.outcome == MovesOn) {
            EXPECT_EQ(e->focusWidget(), e->ui.NameEdit);
        }
        query->CancelRecord();
        e->hide();
    }
    EXPECT_EQ(noteCount(), 3);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(PopEditor, CloseIsRefusedWhileTheRecordIsEdited)
{
    NoteEditor *e = open();
    press(e, Qt::Key_F6);
    ASSERT_EQ(query->State(), DataSetState::Edit);
    press(e, Qt::Key_F12); // close is off while editing
    EXPECT_TRUE(prompts.texts().isEmpty());
    press(e, Qt::Key_F3);
    EXPECT_FALSE(e->close());
    EXPECT_EQ(prompts.texts(), QStringList({kEditorRefusal, kEditorRefusal}));
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(query->State(), DataSetState::Edit);

    press(e, Qt::Key_F9);
    press(e, Qt::Key_F12);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(e->result(), QDialog::Rejected);
    EXPECT_TRUE(query->Active()); // the caller's query is the caller's
}

TEST_F(PopEditor, OkNeedsARecord)
{
    Database::instance().exec("DELETE FROM NOTE_TABLE");
    query->Close();
    query->OpenQuery();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        NoteEditor *e = create();
        if (round == 1)
            query->Close();
        if (round == 2)
            e->EditDataSet = nullptr;
        showActive(e);
        prompts.clear();
        press(e, Qt::Key_F3);
        EXPECT_EQ(prompts.texts(), QStringList{kChooseOne});
        EXPECT_TRUE(e->isVisible());
    }
}

TEST_F(PopEditor, ModalRunReturnsOkWithTheCallersRecord)
{
    NoteEditor *e = create();
    const int result = runModal(prompts, e, [e] {
        e->button1_next->click();
        press(e, Qt::Key_F3);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(query->FieldByName("NOTE_ID").AsString(), "N2");
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(PopEditor, ButtonsFollowTheCopiedOrTheUsersOwnRights)
{
    grant("否", "是");
    NoteEditor *copied = create();
    copied->Rights.Add = false;
    copied->Rights.Print = true;
    showActive(copied);
    EXPECT_EQ(enabled(copied), "打印[F11] 确定[F3] 关闭[F12] 首条");

    // Its own names: the user's row, whatever was copied in.
    NoteEditor *own = keep(TVelBaseForm::Create<NoteEditor>(false, true));
    own->EditDataSet = query;
    own->Rights.Add = true;
    showActive(own);
    EXPECT_EQ(enabled(own), "打印[F11] 确定[F3] 关闭[F12] 首条");
    press(own, Qt::Key_F5);
    EXPECT_EQ(query->State(), DataSetState::Browse);
}

TEST_F(PopEditor, ActivationDropsAnEditTheEditorMayNotSave)
{
    for (bool viewer : {true, false}) {
        SCOPED_TRACE(viewer ? "viewer" : "editor");
        NoteEditor *e = open(viewer);
        // The user goes to the calling window and starts an edit there.
        caller->show();
        caller->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(caller));
        query->EditRecord();
        query->FieldByName("NOTE_NAME").setAsString(QStringLiteral("改"));
        EXPECT_EQ(e->button_save->isEnabled(), !viewer);

        showActive(e);
        EXPECT_EQ(query->State(), viewer ? DataSetState::Browse : DataSetState::Edit);
        EXPECT_EQ(query->FieldByName("NOTE_NAME").AsString(), viewer ? QStringLiteral("甲") : QStringLiteral("改"));
        query->CancelRecord();
        delete e;
    }
    EXPECT_EQ(noteName("N1"), QStringLiteral("甲"));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

} // namespace
