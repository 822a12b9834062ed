// The template list window and the title window as the designer runs them:
// the templates of one group and kind, choosing one, renaming one (the row
// addressed by group and id), deleting one with its body in either store
// (and keeping both when either side fails), and the title that a design is
// saved under.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "reports/SavePrintTableEditForm.h"
#include "reports/SavePrintTableForm.h"
#include "support/TestSupport.h"

namespace {

using testing_support::u8;

// The group that every list in this file is opened on, unless a test names another.
const QString kGroup = QStringLiteral("SelectArchivesLend");

class TemplateListForms : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        // Enter on buttons as the program has it.
        KeyboardFocus::install();
        CurrentUserName = u8("张三");
        Database::instance().open(dbFolder());
    }
    void TearDown() override
    {
        // Loops that delete the list themselves set the pointer to nullptr, which makes this
        // delete a no-op.
        delete list;
        Database::instance().close();
        TempFolderTest::TearDown();
    }

    static Database &db() { return Database::instance(); }

    void addTemplate(const QString &group, const QString &title, const char *type, const QString &id)
    {
        db().exec("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) "
                  "VALUES (:G, :N, :T, :I)",
                  {{"G", group}, {"N", title}, {"T", QString::fromLatin1(type)}, {"I", id}});
    }
    // Rows of one group in id order, as "id=title". Blanks are kept, so the trimmed and untrimmed
    // titles can be compared exactly.
    QStringList rows(const QString &group = kGroup)
    {
        QStringList out;
        auto st = db().prepare("SELECT PRINT_ID, PRINT_NAME FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = :G "
                               "ORDER BY PRINT_ID");
        st->bind("G", group);
        while (st->step())
            out << st->value(0).toString() + "=" + st->value(1).toString();
        return out;
    }

    // The list window as the designer opens it on the file store.
    TSavePrintTableEditForm *create(const char *type = "MD", const QString &group = kGroup)
    {
        // The window reads bodies as files from dbFolder(). The blob cases switch it to a table
        // afterwards by clearing PrintFilePath.
        list = TVelAppPopForm::Create<TSavePrintTableEditForm>();
        list->PrintIndex = group;
        list->PrintType = QString::fromLatin1(type);
        list->PrintFilePath = dbFolder();
        list->DatabaseName = "VelArchivesDataBase";
        list->SessionDate = "2024-05-06";
        list->UserName = CurrentUserName;
        list->FormColor = QColor(0xF0, 0xF0, 0xF0);
        list->FocusColor = QColor(0xFF, 0xFF, 0xC0);
        list->EditColor = QColor(Qt::white);
        return list;
    }

    // Runs a window modally; `user` acts once it is up. A window the steps
    // leave open ends with -1.
    int runModal(QDialog *window, std::function<void()> user)
    {
        // The user steps are posted with a zero timer, so they run inside d->exec()'s loop once it
        // has started. A window still visible after the steps gets result -1 and is hidden, which
        // ends exec.
        prompts.onDialog([user](QDialog *d) {
            QTimer::singleShot(0, d, [d, user] {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
                user();
                if (d->isVisible()) {
                    d->setResult(-1);
                    d->hide();
                }
            });
            return d->exec();
        });
        return UserPrompts::execDialog(window);
    }
    static void press(QWidget *window, Qt::Key key)
    {
        // The key goes to the focused control, the way a real key press does. The window itself
        // gets it when nothing has focus.
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, key);
    }
    // The current record of the list's query. It can still be read after the window closes,
    // because the list is not deleted until later.
    QString currentId() const { return list->Query->FieldByName("PRINT_ID").AsString(); }

    testing_support::PromptRecorder prompts;
    TSavePrintTableEditForm *list = nullptr;
};

TEST_F(TemplateListForms, ListsTheGroupsTemplatesOfItsKindAndReturnsTheOneChosen)
{
    // The group has two MD rows and one M row, and another group has one MD row. A kind MD list of
    // kGroup therefore shows exactly 2 rows.
    addTemplate(kGroup, u8("借阅单"), "MD", "BX0001");
    addTemplate(kGroup, u8("借阅清单"), "MD", "BX0002");
    addTemplate(kGroup, u8("单表"), "M", "BX0003");
    addTemplate("OtherGroup", u8("别组"), "MD", "BX0004");

    const struct
    {
        const char *name;
        std::function<void(TSavePrintTableEditForm *)> choose;
    } ways[] = {
        {"F3", [](TSavePrintTableEditForm *l) { press(l, Qt::Key_F3); }},
        {"Enter", [](TSavePrintTableEditForm *l) { press(l, Qt::Key_Return); }},
        {"double click",
         [](TSavePrintTableEditForm *l) { QTest::mouseDClick(l->DBGrid->viewport(), Qt::LeftButton); }},
    };
    // Each way to choose opens a fresh list, moves to the last row and chooses it. Each must
    // return Accepted with BX0002 current.
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        create();
        int count = 0;
        QStringList shown;
        const int result = runModal(list, [&] {
            count = list->Query->RecordCount();
            // Only the title column is visible.
            for (int c = 0; c < list->DBGrid->ColumnCount(); ++c)
                if (list->DBGrid->ColumnVisible(c))
                    shown << list->DBGrid->ColumnField(c)->DisplayLabel();
            list->Query->Last();
            way.choose(list);
        });
        EXPECT_EQ(result, int(QDialog::Accepted));
        EXPECT_EQ(count, 2) << "only the group's master-detail templates";
        EXPECT_EQ(shown, QStringList{u8("报表名称")});
        EXPECT_EQ(currentId(), "BX0002");
        EXPECT_EQ(list->Query->FieldByName("PRINT_NAME").AsString(), u8("借阅清单"));
        delete list;
        list = nullptr;
    }
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();

    // A kind without templates: OK refuses and the window stays.
    create("M", "OtherGroup");
    bool stayed = false;
    const int result = runModal(list, [&] {
        press(list, Qt::Key_F3);
        stayed = list->isVisible();
        press(list, Qt::Key_F12);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择一个记录")});
}

TEST_F(TemplateListForms, RenamesTheChosenRowOfItsGroupOnly)
{
    addTemplate(kGroup, "Ledger", "MD", "BX0001");
    addTemplate(kGroup, "Slip", "MD", "BX0002");
    // Another group shares id BX0001 and title Ledger, so a rename must match on both group and
    // id.
    addTemplate("OtherGroup", "Ledger", "MD", "BX0001");
    create();
    QStringList enabledWhileEditing;
    const int result = runModal(list, [&] {
        list->Query->First();
        // F6 starts the edit. Of the four buttons checked, only 保存 stays enabled while the edit is
        // open.
        press(list, Qt::Key_F6);
        for (QPushButton *b : {list->button_Ok, list->button_edit, list->button_delete, list->button_save})
            if (b->isEnabled())
                enabledWhileEditing << b->text();

        // A blank title is refused, and so is closing during the edit.
        list->VelDBEdit1->setFocus();
        list->VelDBEdit1->selectAll();
        // F8 on blanks is refused, and so is closing during the edit. The window stays and both
        // messages are recorded.
        QTest::keyClicks(list->VelDBEdit1, "   ");
        press(list, Qt::Key_F8);
        list->close();
        ASSERT_TRUE(list->isVisible());

        list->VelDBEdit1->selectAll();
        // The title is saved as typed, surrounding blanks included, and focus goes back to the
        // grid.
        QTest::keyClicks(list->VelDBEdit1, " Ledger 2 ");
        press(list, Qt::Key_F8);
        EXPECT_EQ(list->focusWidget(), list->DBGrid);

        // Cancelled: nothing changes.
        press(list, Qt::Key_F6);
        list->VelDBEdit1->selectAll();
        QTest::keyClicks(list->VelDBEdit1, "Gone");
        press(list, Qt::Key_F9);
        press(list, Qt::Key_F12);
    });
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(enabledWhileEditing, QStringList{u8("保存[F8]")}) << "确定 waits until the edit ends";
    EXPECT_EQ(prompts.texts(), (QStringList{u8("必须输入报表模板标题"), u8("必须保存或取消新增、修改的数据")}));
    EXPECT_EQ(rows(), (QStringList{"BX0001= Ledger 2 ", "BX0002=Slip"}));
    EXPECT_EQ(rows("OtherGroup"), QStringList{"BX0001=Ledger"});
}

// Enter and Esc on each kind of control of the list: while no row is edited
// Enter chooses the current row wherever the focus is, the buttons included;
// while one is edited a focused button takes it as everywhere. Esc does
// nothing.
TEST_F(TemplateListForms, EnterChoosesTheRowFromEveryControlWhileNoRowIsEdited)
{
    addTemplate(kGroup, "Ledger", "MD", "BX0001");
    addTemplate(kGroup, "Slip", "MD", "BX0002");
    // The enumerators index the controls array below in the same order, so the two must be kept
    // aligned.
    enum Control { Grid, Edit, EditButton, DeleteButton, SaveButton, CancelButton, OkButton, CloseButton };
    enum Outcome { Chosen, Stays, StaysEditing, Saved, Cancelled };
    struct Case
    {
        const char *name;
        bool editing;
        Control focus;
        Qt::Key key;
        Outcome outcome;
    } cases[] = {
        {"Enter on the grid", false, Grid, Qt::Key_Return, Chosen},
        {"Enter on the title", false, Edit, Qt::Key_Enter, Chosen},
        {"Enter on 编辑", false, EditButton, Qt::Key_Return, Chosen},
        {"Enter on 删除", false, DeleteButton, Qt::Key_Return, Chosen},
        {"Enter on 确定", false, OkButton, Qt::Key_Return, Chosen},
        {"Enter on 关闭", false, CloseButton, Qt::Key_Return, Chosen},
        {"Esc on the grid", false, Grid, Qt::Key_Escape, Stays},
        {"Esc on 编辑", false, EditButton, Qt::Key_Escape, Stays},
        {"Esc on 关闭", false, CloseButton, Qt::Key_Escape, Stays},
        {"editing: Enter on the title", true, Edit, Qt::Key_Return, StaysEditing},
        {"editing: Enter on 保存", true, SaveButton, Qt::Key_Return, Saved},
        {"editing: Enter on 取消", true, CancelButton, Qt::Key_Return, Cancelled},
        {"editing: Esc on 保存", true, SaveButton, Qt::Key_Escape, StaysEditing},
    };
    // Each case opens a fresh list on the last row. It optionally starts an edit that types "Slip
    // 2", focuses one control and presses one key, then records whether the window stayed and the
    // query's state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        create();
        bool visible = false;
        DataSetState state = DataSetState::Inactive;
        const int result = runModal(list, [&] {
            list->Query->Last();
            if (c.editing) {
                press(list, Qt::Key_F6);
                list->VelDBEdit1->setFocus();
                list->VelDBEdit1->selectAll();
                QTest::keyClicks(list->VelDBEdit1, "Slip 2");
            }
            QWidget *const controls[] = {list->DBGrid,       list->VelDBEdit1,    list->button_edit,
                                         list->button_delete, list->button_save,  list->button_cancel,
                                         list->button_Ok,     list->button_close};
            // During an edit some buttons are disabled, so each case focuses a control that is
            // enabled at that moment.
            ASSERT_TRUE(controls[c.focus]->isEnabled());
            controls[c.focus]->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(list->focusWidget(), controls[c.focus]);
            press(list, c.key);
            visible = list->isVisible();
            state = list->Query->State();
            // An edit left open is cancelled with F9. Then only a real save changes the row, and
            // the window can be closed by runModal.
            if (visible && state != DataSetState::Browse)
                press(list, Qt::Key_F9);
        });
        EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
        EXPECT_EQ(currentId(), "BX0002");
        if (c.outcome == Chosen) {
            EXPECT_EQ(result, int(QDialog::Accepted));
        } else {
            EXPECT_TRUE(visible);
            EXPECT_EQ(state, c.outcome == StaysEditing ? DataSetState::Edit : DataSetState::Browse);
        }
        EXPECT_EQ(rows(), (QStringList{"BX0001=Ledger", c.outcome == Saved ? "BX0002=Slip 2" : "BX0002=Slip"}));
        delete list;
        list = nullptr;
        // The Saved case leaves "Slip 2" in the table, so the title is put back for the next case.
        db().exec("UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = 'Slip' WHERE PRINT_ID = 'BX0002'");
    }
}

// Deleting in both stores: the row goes with its body, a body already gone
// is no obstacle, and a failure on either side keeps row and body.
TEST_F(TemplateListForms, DeletesTheTemplateWithItsBodyOrKeepsBoth)
{
    enum class Store { Files, Blobs };
    // BodyGone removes the body first. RowRefused makes the row delete fail through a trigger.
    // Declined answers No. BlobTableUnfit names a table that does not exist.
    enum class Trouble { None, BodyGone, RowRefused, Declined, BlobTableUnfit };
    struct Case
    {
        const char *name;
        Store store;
        Trouble trouble;
    } cases[] = {
        {"files", Store::Files, Trouble::None},
        {"file already gone", Store::Files, Trouble::BodyGone},
        {"file, row refused", Store::Files, Trouble::RowRefused},
        {"file, answered No", Store::Files, Trouble::Declined},
        {"blobs", Store::Blobs, Trouble::None},
        {"blob already gone", Store::Blobs, Trouble::BodyGone},
        {"blob, row refused", Store::Blobs, Trouble::RowRefused},
        {"blob table unfit", Store::Blobs, Trouble::BlobTableUnfit},
    };
    const QString blobTable = "SYS_PRINT_ARCHIVE_MASTER_TABLE";
    // A body is a file named by the id in the file store, or a row with that PRINT_ID in the blob
    // table.
    auto hasBody = [&](Store store, const QString &id) {
        if (store == Store::Files)
            return QFile::exists(filePath(id));
        return db().scalar("SELECT COUNT(*) FROM " + blobTable + " WHERE PRINT_ID = :I", {{"I", id}}).toInt() > 0;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The trigger from a RowRefused case is dropped, and both stores are emptied, before each
        // case.
        db().exec("DROP TRIGGER IF EXISTS KEEP_TEMPLATES");
        db().exec("DELETE FROM SYS_PRINT_NAME_TABLE");
        db().exec("DELETE FROM " + blobTable);
        for (const char *id : {"BX0001", "BX0002", "BX0003"}) {
            addTemplate(kGroup, QStringLiteral("T") + id, "MD", id);
            if (c.store == Store::Files) {
                QFile f(filePath(id));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QByteArray("body ") + id);
            } else {
                db().exec("INSERT INTO " + blobTable + " VALUES (:I, :B)",
                          {{"I", QString::fromLatin1(id)}, {"B", QByteArray("body ") + id}});
            }
        }
        // Both the file and the blob of BX0002 are removed, whichever store the case uses.
        if (c.trouble == Trouble::BodyGone) {
            QFile::remove(filePath("BX0002"));
            db().exec("DELETE FROM " + blobTable + " WHERE PRINT_ID = 'BX0002'");
        }
        // The trigger aborts every delete on the name table, so removing the row fails after the
        // confirmation.
        if (c.trouble == Trouble::RowRefused)
            db().exec("CREATE TRIGGER KEEP_TEMPLATES BEFORE DELETE ON SYS_PRINT_NAME_TABLE "
                      "BEGIN SELECT RAISE(ABORT, 'kept'); END");

        create();
        // An empty PrintFilePath and a PrintTableName switch the window to the blob store.
        if (c.store == Store::Blobs) {
            list->PrintFilePath.clear();
            list->PrintTableName = c.trouble == Trouble::BlobTableUnfit ? "NOSUCH_TABLE" : blobTable;
        }
        prompts.clear();
        prompts.answer(c.trouble == Trouble::Declined ? QMessageBox::No : QMessageBox::Yes);
        // BX0002 is located, deleted with F7, and the window is closed with F12.
        runModal(list, [&] {
            list->Query->Locate("PRINT_ID", "BX0002");
            press(list, Qt::Key_F7);
            press(list, Qt::Key_F12);
        });

        // Only None and BodyGone delete the row. In every other case the row stays, and its body
        // stays too unless it was gone already. BX0001 and BX0003 keep their bodies in all cases.
        const bool deleted = c.trouble == Trouble::None || c.trouble == Trouble::BodyGone;
        EXPECT_EQ(rows().size(), deleted ? 2 : 3);
        EXPECT_EQ(hasBody(c.store, "BX0002"), !deleted && c.trouble != Trouble::BodyGone);
        EXPECT_TRUE(hasBody(c.store, "BX0001") && hasBody(c.store, "BX0003"));
        EXPECT_EQ(prompts.texts().value(0), u8("请确认是否删除 ?"));
        // An unfit blob table adds an error message after the confirmation. In the cases other
        // than a refused row, the confirmation is the only message.
        if (c.trouble == Trouble::BlobTableUnfit) {
            EXPECT_EQ(prompts.texts().value(1), u8("报表模板删除过程发生错误"));
        } else if (c.trouble != Trouble::RowRefused) {
            EXPECT_EQ(prompts.texts().size(), 1) << prompts.texts().join('|').toStdString();
        }
        if (c.store == Store::Files && c.trouble == Trouble::RowRefused) {
            // After a refused row delete in the file store, the body file still holds its exact
            // original bytes.
            QFile f(filePath("BX0002"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("body BX0002")) << "the body file is back whole";
        }
        delete list;
        list = nullptr;
    }
}

TEST_F(TemplateListForms, TitleWindowTakesATitleThatIsNotBlankAndEscConfirms)
{
    // The enumerators index the controls array in the same order.
    enum Control { Edit, Ok, Close };
    struct Case
    {
        const char *name;
        const char *typed;
        Control focus;
        Qt::Key key;
        int result;
        bool refused;
    } cases[] = {
        {"F3 on blanks", "   ", Edit, Qt::Key_F3, -1, true},
        {"F3, surrounding blanks kept", "  Ledger  ", Edit, Qt::Key_F3, int(QDialog::Accepted), false},
        {"F12", "Ledger", Edit, Qt::Key_F12, int(QDialog::Rejected), false},
        // Esc leaves as 关闭 does, wherever the focus is: it never saves.
        {"Esc in the edit", "Ledger", Edit, Qt::Key_Escape, int(QDialog::Rejected), false},
        {"Esc on blanks", "", Edit, Qt::Key_Escape, int(QDialog::Rejected), false},
        {"Esc on 关闭", "Ledger", Close, Qt::Key_Escape, int(QDialog::Rejected), false},
        {"Esc on 确定", "Ledger", Ok, Qt::Key_Escape, int(QDialog::Rejected), false},
        // Enter presses the focused button; in the edit, the dialog's default 确定.
        {"Enter on 关闭", "Ledger", Close, Qt::Key_Return, int(QDialog::Rejected), false},
        {"Enter on 确定", "Ledger", Ok, Qt::Key_Enter, int(QDialog::Accepted), false},
        {"Enter in the edit", "Ledger", Edit, Qt::Key_Return, int(QDialog::Accepted), false},
        {"Enter in the edit on blanks", " ", Edit, Qt::Key_Return, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        // A fresh title window for each case. Its edit starts empty and focused.
        TSavePrintTableForm title;
        EXPECT_EQ(title.windowTitle(), u8("报表模板标题录入编辑选择窗口"));
        bool focusBack = false;
        QString startText = QStringLiteral("?");
        const int result = runModal(&title, [&] {
            EXPECT_EQ(title.focusWidget(), title.VelEdit1);
            startText = title.VelEdit1->text();
            QTest::keyClicks(title.VelEdit1, QString::fromUtf8(c.typed));
            QWidget *const controls[] = {title.VelEdit1, title.Button_Ok, title.Button_Close};
            controls[c.focus]->setFocus(Qt::TabFocusReason);
            press(&title, c.key);
            // Recorded after the key: it shows whether a refused title left the window open with
            // focus back in the edit.
            focusBack = title.isVisible() && title.focusWidget() == title.VelEdit1;
        });
        EXPECT_EQ(startText, QString());
        // A refused title leaves the window open, so runModal hides it and the result is -1.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(prompts.texts(), c.refused ? QStringList{u8("必须输入报表模板标题")} : QStringList{});
        if (c.refused) {
            EXPECT_TRUE(focusBack);
        }
        if (result == QDialog::Accepted) {
            // An accepted title keeps its surrounding blanks, just as typed.
            EXPECT_EQ(title.VelEdit1->text(), QString::fromUtf8(c.typed));
        }
    }

    // A title holds at most 50 bytes of the program's code page (25 Chinese
    // characters).
    for (const auto &[typedText, kept] : {std::pair{QString(60, 'x'), QString(50, 'x')},
                                          std::pair{u8("档").repeated(30), u8("档").repeated(25)}}) {
        const QString &typed = typedText; // a lambda cannot capture a structured binding in clang 14
        // Worked limits: 60 ASCII characters keep 50 at one byte each, and 30 Chinese characters
        // keep 25 at two bytes each, which is 50 bytes.
        TSavePrintTableForm title;
        runModal(&title, [&] {
            // Typed through the input method, as Chinese text arrives.
            for (const QChar ch : typed) {
                // Each character is committed as its own input method event, so the limit must
                // also hold for text that does not come from key presses.
                QInputMethodEvent event;
                event.setCommitString(ch);
                QApplication::sendEvent(title.VelEdit1, &event);
            }
            // F3 accepts, and the kept text is read after the window has closed.
            press(&title, Qt::Key_F3);
        });
        EXPECT_EQ(title.VelEdit1->text(), kept);
    }
}

} // namespace
