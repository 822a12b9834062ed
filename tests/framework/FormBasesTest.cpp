// The form bases as real windows: the buttons a user sees by his rights, the
// function keys acting only on enabled buttons, the controls following the
// record's state in the system colours, the working values handed to the
// query, the navigation messages, and the main menu locked while windows are
// open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <ostream>
#include <vector>

#include "KeyTyping.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/VelBaseForm.h"
#include "framework/VelChild.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDForm.h"
#include "framework/VelDataSource.h"
#include "framework/VelEdit.h"
#include "platform/DataEngine.h"
#include "platform/UpdateSql.h"
#include "support/SystemTables.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

const QColor kFormColor(0xE0, 0xF0, 0xE0);
const QColor kEditColor(0xFF, 0xFF, 0xE0);
const QString kGroup = QStringLiteral("档案管理");
const QString kProgram = QStringLiteral("档案类别资料录入编辑");

// What a derived window's form gives it, as a generated form class would.
struct NoteFormUi
{
    TVelDBEdit *IdEdit = nullptr;
    TVelDBEdit *NameEdit = nullptr;
    TVelEdit *KeptEdit = nullptr;

    void setupUi(QWidget *form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName("NoteForm");
        form->setWindowTitle(QStringLiteral("便笺录入编辑窗口"));
        auto *layout = new QVBoxLayout(form);
        IdEdit = new TVelDBEdit(form);
        IdEdit->setObjectName("IdEdit");
        IdEdit->setTag(2);
        IdEdit->setDataSource("DS");
        IdEdit->setDataField("NOTE_ID");
        NameEdit = new TVelDBEdit(form);
        NameEdit->setObjectName("NameEdit");
        NameEdit->setDataSource("DS");
        NameEdit->setDataField("NOTE_NAME");
        NameEdit->setImeName("chosen");
        KeptEdit = new TVelEdit(form);
        KeptEdit->setObjectName("KeptEdit");
        KeptEdit->setTag(100);
        KeptEdit->setImeName("kept");
        for (QWidget *w : {(QWidget *)IdEdit, (QWidget *)NameEdit, (QWidget *)KeptEdit})
            layout->addWidget(w);
    }
};

// A data window over NOTE_TABLE, as the system's windows are built.
class NoteForm : public TVelDForm
{
public:
    NoteForm(bool withNames, bool openQuery)
        : m_withNames(withNames)
        , m_openQuery(openQuery)
    {
        setupClientUi(ui);
    }

    NoteFormUi ui;
    int saveClicks = 0;

    void button_saveClick() override
    {
        ++saveClicks;
        TVelDForm::button_saveClick();
    }

protected:
    void FormCreate() override
    {
        TVelDForm::FormCreate();
        if (m_withNames) {
            ComposeName = kGroup;
            ProgramName = kProgram;
        }
        Query->setTableName("NOTE_TABLE");
        Query->SQL().setText("SELECT * FROM NOTE_TABLE ORDER BY NOTE_ID");
        // The statements as the form designer writes them: the table alone on the first line.
        UpdateSQL1->ModifySQL().setLines({"update NOTE_TABLE", "set", "  NOTE_ID = :NOTE_ID,",
                                          "  NOTE_NAME = :NOTE_NAME", "where", "  NOTE_ID = :OLD_NOTE_ID"});
        UpdateSQL1->InsertSQL().setLines(
            {"insert into NOTE_TABLE", "  (NOTE_ID, NOTE_NAME)", "values", "  (:NOTE_ID, :NOTE_NAME)"});
        UpdateSQL1->DeleteSQL().setLines({"delete from NOTE_TABLE", "where", "  NOTE_ID = :OLD_NOTE_ID"});
    }
    void FormShow() override
    {
        TVelDForm::FormShow();
        if (m_openQuery)
            Query->OpenQuery();
    }

private:
    bool m_withNames;
    bool m_openQuery;
};

class FormBases : public SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        FormColor = kFormColor;
        EditColor = kEditColor;
        Database &db = Database::instance();
        db.exec("DELETE FROM SYS_RIGHT_TABLE");
        db.exec("CREATE TABLE NOTE_TABLE (NOTE_ID VARCHAR(10) PRIMARY KEY, NOTE_NAME VARCHAR(20))");
        db.exec(QString::fromUtf8("INSERT INTO NOTE_TABLE VALUES ('N1','甲'),('N2','乙'),('N3','丙')"));
    }
    void TearDown() override
    {
        for (const QPointer<QWidget> &w : testing_support::guardedTopLevels())
            if (qobject_cast<TVelBaseForm *>(w))
                delete w.data();
        SignedInTest::TearDown();
    }

    // The user's row for the program (group 1, program 1 of the seed rows).
    void grant(const char *add, const char *edit, const char *del, const char *print, const char *verify)
    {
        Database::instance().exec(
            "INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, EDIT_RIGHT, DElETE_RIGHT, "
            "PRINT_RIGHT, VERIFY_RIGHT) VALUES ('u01', 1, 1, :A, :E, :D, :P, :V)",
            {{"A", QString::fromUtf8(add)},
             {"E", QString::fromUtf8(edit)},
             {"D", QString::fromUtf8(del)},
             {"P", QString::fromUtf8(print)},
             {"V", QString::fromUtf8(verify)}});
    }

    NoteForm *open(bool withNames = true, bool openQuery = true)
    {
        auto *form = TVelBaseForm::Create<NoteForm>(withNames, openQuery);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        return form;
    }

    // A key pressed where the user's focus is.
    static void press(QWidget *window, Qt::Key key)
    {
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, key);
    }

    static QString enabled(TVelAppForm *f)
    {
        QStringList on;
        for (QToolButton *b : {f->button_add, f->button_edit, f->button_delete, f->button_save, f->button_cancel,
                               f->button_find, f->button_print, f->button_check, f->button_close})
            if (b->isEnabled())
                on << b->text();
        return on.join(' ');
    }

    PromptRecorder prompts;
};

TEST_F(FormBases, ButtonsFollowTheUsersRights)
{
    struct Case
    {
        const char *what;
        bool names;
        std::vector<const char *> row; // add, edit, delete, print, verify; empty: no row
        const char *browsing;
    };
    const Case cases[] = {
        // Edit and delete follow the add right, whatever their own columns say.
        {"add, verify, no print", true, {"是", "否", "否", "否", "是"}, "增加F5 编辑F6 删除F7 查找F10 确认 关闭F12"},
        {"print only", true, {"否", "是", "是", "是", "否"}, "查找F10 打印F11 关闭F12"},
        {"no rights row", true, {}, "查找F10 关闭F12"},
        {"no names", false, {"否", "否", "否", "是", "是"}, "增加F5 编辑F6 删除F7 查找F10 关闭F12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Database::instance().exec("DELETE FROM SYS_RIGHT_TABLE");
        if (!c.row.empty())
            grant(c.row[0], c.row[1], c.row[2], c.row[3], c.row[4]);
        NoteForm *f = open(c.names);
        EXPECT_EQ(enabled(f), c.browsing);
        // The rights hold through an edit and its end.
        f->Query->Edit();
        EXPECT_EQ(enabled(f), "保存F8 取消F9 关闭F12");
        press(f, Qt::Key_F9);
        EXPECT_EQ(f->Query->State(), DataSetState::Browse);
        EXPECT_EQ(enabled(f), c.browsing);
        // A key whose button is off does nothing.
        const bool mayAdd = f->button_add->isEnabled();
        press(f, Qt::Key_F5);
        EXPECT_EQ(f->Query->State() == DataSetState::Insert, mayAdd);
        delete f;
    }
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(FormBases, SaveKeyActsOnlyWhileSaveIsEnabled)
{
    NoteForm *f = open(false);
    ASSERT_FALSE(f->button_save->isEnabled());
    press(f, Qt::Key_F8);
    EXPECT_EQ(f->saveClicks, 0);

    press(f, Qt::Key_F6);
    ASSERT_EQ(f->Query->State(), DataSetState::Edit);
    EXPECT_TRUE(f->Editing());
    f->ui.NameEdit->setFocus();
    f->ui.NameEdit->selectAll();
    typeText(f->ui.NameEdit, "x");
    press(f, Qt::Key_F8);
    EXPECT_EQ(f->saveClicks, 1);
    EXPECT_EQ(prompts.texts(), QStringList());
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_EQ(Database::instance().scalar("SELECT NOTE_NAME FROM NOTE_TABLE WHERE NOTE_ID = 'N1'").toString(), "x");
    // The tool bar takes the focus for the save, then its first button that
    // can be pressed has it, as when the window opened.
    EXPECT_EQ(f->focusWidget(), f->button_add);
    press(f, Qt::Key_F8);
    EXPECT_EQ(f->saveClicks, 1);
}

TEST_F(FormBases, ControlsFollowTheRecordInTheSystemColours)
{
    NoteForm *f = open(false);
    EXPECT_EQ(f->objectName(), "NoteForm");
    EXPECT_EQ(f->windowTitle(), QStringLiteral("便笺录入编辑窗口"));
    TVelDBEdit *id = f->ui.IdEdit;
    TVelDBEdit *name = f->ui.NameEdit;
    TVelEdit *kept = f->ui.KeptEdit;
    // The bases leave the input method to the user, except where Tag 100 keeps one.
    EXPECT_EQ(name->ImeName(), "");
    EXPECT_EQ(kept->ImeName(), "kept");
    for (TVelDBEdit *e : {id, name}) {
        EXPECT_TRUE(e->ReadOnly());
        EXPECT_EQ(e->Color(), kFormColor);
    }

    press(f, Qt::Key_F6);
    EXPECT_TRUE(id->ReadOnly()); // Tag 2: shown in the edit colour, never typed into
    EXPECT_FALSE(name->ReadOnly());
    EXPECT_EQ(id->Color(), kEditColor);
    // The keyboard is in the first field that takes typing, shown in the
    // focus colour; it takes the edit colour when the keyboard leaves.
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(name->Color(), name->ColorOnFocus());
    id->setFocus();
    EXPECT_EQ(name->Color(), kEditColor);
    id->setFocus();
    typeText(id, "9");
    EXPECT_EQ(id->text(), "N1");

    press(f, Qt::Key_F9);
    EXPECT_TRUE(name->ReadOnly());
    EXPECT_EQ(name->Color(), kFormColor);
}

TEST_F(FormBases, QueryGetsTheWorkingValuesOfTheSession)
{
    auto *f = TVelBaseForm::Create<NoteForm>(false, false);
    SessionDate = "2024-03-15"; // after the creation, which takes today
    f->show();
    EXPECT_EQ(f->Query->YearMonth, "202403");
    EXPECT_EQ(f->Query->DayText, "20240315");
    EXPECT_EQ(f->Query->WorkDate, "2024-03-15");
    EXPECT_EQ(f->Query->UserName, QStringLiteral("张三"));
    EXPECT_EQ(f->Query->DatabaseName(), "VelArchivesDataBase");
}

TEST_F(FormBases, ButtonsOnAClosedOrEmptyQuery)
{
    NoteForm *f = open(false, false);
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7}) {
        press(f, key);
        EXPECT_FALSE(f->Query->Active());
    }
    f->button_next->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("没有数据记录")});
    prompts.clear();

    f->Query->OpenQuery();
    f->button_Prior->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("已到第一个纪录")});
    f->button_Last->click();
    f->button_Prior->click();
    EXPECT_EQ(f->Query->FieldByName("NOTE_ID").AsString(), "N2");
    f->button_next->click();
    f->button_next->click();
    EXPECT_EQ(f->Query->FieldByName("NOTE_ID").AsString(), "N3");
    EXPECT_EQ(prompts.lastText(), QStringLiteral("已到最后一个纪录"));
    EXPECT_EQ(prompts.texts().size(), 2);

    Database::instance().exec("DELETE FROM NOTE_TABLE");
    f->Query->Close();
    f->Query->OpenQuery();
    prompts.clear();
    press(f, Qt::Key_F6);
    press(f, Qt::Key_F7);
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// ---- menu groups ---------------------------------------------------------------------

class MenuLocks : public FormBases
{
protected:
    void SetUp() override
    {
        FormBases::SetUp();
        menu = std::make_unique<QMenuBar>();
        QMenu *archives = menu->addMenu(QStringLiteral("档案"));
        for (int tag : {100, 300, 200, 0}) {
            QAction *a = archives->addAction(QString::number(tag));
            a->setProperty("Tag", tag);
            items << a;
        }
        bar = std::make_unique<QToolBar>();
        QAction *tool = bar->addAction("tool");
        tool->setProperty("Tag", 100);
        items << tool;
    }
    void TearDown() override
    {
        FormBases::TearDown();
        bar.reset();
        menu.reset();
    }

    // Which items (menu 100, 300, 200, 0, tool 100) are enabled.
    QString state() const
    {
        QString s;
        for (QAction *a : items)
            s += a->isEnabled() ? '1' : '0';
        return s;
    }

    TVelBaseForm *window()
    {
        auto *w = TVelBaseForm::Create<TVelBaseForm>();
        w->MainMenu = menu.get();
        w->MainToolBar = bar.get();
        return w;
    }

    static void closeAndFree(QWidget *w)
    {
        QPointer<QWidget> alive(w);
        EXPECT_TRUE(w->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }

    std::unique_ptr<QMenuBar> menu;
    std::unique_ptr<QToolBar> bar;
    QList<QAction *> items;
};

TEST_F(MenuLocks, NestedWindowsKeepTheGroupLockedUntilTheLastCloses)
{
    TVelBaseForm *first = window();
    TVelBaseForm *second = window();
    first->show();
    EXPECT_EQ(state(), "00110");
    second->show();
    closeAndFree(first);
    EXPECT_EQ(state(), "00110");
    closeAndFree(second);
    EXPECT_EQ(state(), "11111");
    EXPECT_EQ(MasterMenuLocks, 0);
}

TEST_F(MenuLocks, WindowsThatNeverLockedReleaseNothing)
{
    TVelBaseForm *open = window();
    open->show();
    // Freed before its first show, closed without being shown.
    delete window();
    TVelBaseForm *unshown = window();
    closeAndFree(unshown);
    EXPECT_EQ(state(), "00110");
    EXPECT_EQ(MasterMenuLocks, 1);
    // Freed without a close: its lock goes with it.
    delete open;
    EXPECT_EQ(state(), "11111");
    EXPECT_EQ(MasterMenuLocks, 0);
}

TEST_F(MenuLocks, DetailKindLocksItsOwnGroup)
{
    TVelBaseForm *w = window();
    w->MenuGroupKind = true;
    w->show();
    EXPECT_EQ(state(), "10011"); // menu 200 and 300; tool buttons of 200 only
    closeAndFree(w);
    EXPECT_EQ(state(), "11111");
}

} // namespace
