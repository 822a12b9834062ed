// The code-list editor: choosing a value, keeping the list (add, edit,
// delete) with its repetition check and audit columns, searching, and the
// keys and refusals of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "core/GlobalVarUnit.h"
#include "framework/SelectEditForm.h"
#include "core/VelQuery.h"
#include "framework/KeyTyping.h"
#include "framework/RunModal.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/DataSetTableModel.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::u8;

class SelectEditFormTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The user name and session date set here are what a save writes into the
        // CREATE_NAME/CREATE_DATE and EDIT_NAME/EDIT_DATE columns, as the later stored()
        // expectations show.
        ResetGlobalState();
        CurrentUserName = u8("张三");
        SessionDate = "2024-03-15";
        db().open(dbFolder());
        // The rows are inserted out of order and created by another user on earlier dates. Listing
        // them as A, B, C therefore shows the sort, and their audit columns stay apart from the
        // stamps a save in a test makes.
        db().exec(u8("INSERT INTO VEL_TEXT_FIELD3_TABLE (TEXT_FIELD3, CREATE_NAME, CREATE_DATE) VALUES "
                     "('B区架', '李四', '2023-01-02'), ('A区1号柜', '李四', '2023-01-02'), ('C区2号柜', '李四', '2023-01-03')"));
    }
    void TearDown() override
    {
        // The form and its query are deleted before the database they read is closed.
        form.reset();
        db().close();
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }

    // The window as the record editors open it, shown (not modally).
    TSelectEditForm *open()
    {
        form = std::make_unique<TSelectEditForm>();
        // The table is passed with blanks around it, as the record editors pass it; Table() gives
        // it back unchanged (see the last test).
        form->SetCodeTable("TEXT_FIELD3", u8("存放位置"), " VEL_TEXT_FIELD3_TABLE ");
        form->Query->OpenQuery();
        form->show();
        form->activateWindow();
        // press() sends keys to the focus widget, so the window must be active before any key is
        // sent.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form.get();
    }
    // ASSERT_NE in a void helper returns from this helper only, so a missing focus widget fails
    // the test but does not stop it.
    static void press(Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }
    // The values the list shows, top to bottom.
    QStringList listed() const
    {
        QStringList out;
        const DataSetTableModel *model = form->DBGrid->tableModel();
        // The column is looked up by field name rather than taken to be column 0.
        const int column = form->DBGrid->ColumnOfField("TEXT_FIELD3");
        for (int r = 0; r < form->Query->RecordCount(); ++r)
            out << model->data(model->index(r, column)).toString();
        return out;
    }
    // The stored rows: value, created by and on, edited by and on.
    QStringList stored()
    {
        QStringList out;
        // Reads straight from the database, not through the form's query, so it shows what a save
        // really wrote.
        auto st = db().prepare("SELECT TEXT_FIELD3, CREATE_NAME, CREATE_DATE, EDIT_NAME, EDIT_DATE FROM VEL_TEXT_FIELD3_TABLE");
        while (st->step()) {
            QStringList cells;
            for (int i = 0; i < 5; ++i)
                cells << (st->isNull(i) ? QStringLiteral("-") : st->value(i).toString());
            out << cells.join('|');
        }
        // Sorted, so the comparison does not depend on the order the database returns rows in.
        out.sort();
        return out;
    }
    // Makes the row with this value current, as a click in the list does.
    void choose(const QString &value)
    {
        // The value's position in listed() is taken as the row to click.
        const int row = int(listed().indexOf(value));
        ASSERT_GE(row, 0) << value.toStdString();
        QTest::mouseClick(form->DBGrid->viewport(), Qt::LeftButton, {},
                          form->DBGrid->visualRect(form->DBGrid->tableModel()->index(row, 0)).center());
        // The click must also move the query to that record, since the keys act on the query's
        // current record.
        ASSERT_EQ(form->Query->FieldByName("TEXT_FIELD3").AsString(), value);
    }
    void typeValue(const QString &text)
    {
        // The current text is selected first so the typed text replaces it instead of being added
        // to it.
        form->VelDBEdit1->selectAll();
        typeText(form->VelDBEdit1, text);
    }

    std::unique_ptr<TSelectEditForm> form;
    // Records the texts of the messages the form raises; answer() sets the reply the next question
    // gets.
    PromptRecorder prompts;
};

TEST_F(SelectEditFormTest, AddingRefusesARepeatedValueAndStampsTheNewOne)
{
    TSelectEditForm *f = open();
    EXPECT_EQ(f->windowTitle(), u8("存放位置数据选择编辑窗口"));
    EXPECT_EQ(f->Label1->text(), u8("按回车键进行查找"));
    EXPECT_TRUE(f->VelEdit1->isVisible());
    EXPECT_FALSE(f->VelDBEdit1->isVisible());
    EXPECT_EQ(listed(), (QStringList{u8("A区1号柜"), u8("B区架"), u8("C区2号柜")}));

    // F5 starts an insert: the bound edit takes the search edit's place, and OK and close stay off
    // until the insert is saved or cancelled.
    press(Qt::Key_F5);
    ASSERT_EQ(f->Query->State(), DataSetState::Insert);
    EXPECT_EQ(f->Label1->text(), u8("存放位置"));
    EXPECT_TRUE(f->VelDBEdit1->isVisible());
    EXPECT_FALSE(f->VelEdit1->isVisible());
    EXPECT_FALSE(f->VelDBEdit1->ReadOnly());
    EXPECT_FALSE(f->button_Ok->isEnabled());
    EXPECT_FALSE(f->button_close->isEnabled());
    // F3 while adding does nothing.
    press(Qt::Key_F3);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->Query->State(), DataSetState::Insert);

    // B区架 already exists, so the save is refused with the repetition message and the insert stays
    // open for another value.
    typeValue(u8("B区架"));
    press(Qt::Key_F8);
    EXPECT_EQ(prompts.texts(), QStringList{u8("存放位置重复")});
    EXPECT_EQ(f->Query->State(), DataSetState::Insert);

    typeValue(u8("D区3号柜"));
    press(Qt::Key_F8);
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_TRUE(f->VelDBEdit1->ReadOnly());
    EXPECT_EQ(f->VelEdit1->text(), u8("D区3号柜"));
    // The new row carries the session user and date in its create columns; its edit columns stay
    // NULL.
    EXPECT_EQ(stored(), (QStringList{u8("A区1号柜|李四|2023-01-02|-|-"), u8("B区架|李四|2023-01-02|-|-"),
                                     u8("C区2号柜|李四|2023-01-03|-|-"), u8("D区3号柜|张三|2024-03-15|-|-")}));
    // After saving, F3 picks the saved value.
    press(Qt::Key_F3);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), int(QDialog::Accepted));
    EXPECT_EQ(f->Query->FieldByName("TEXT_FIELD3").AsString(), u8("D区3号柜"));
    // The only message is still the one from the refused repetition.
    EXPECT_EQ(prompts.texts().size(), 1);
}

TEST_F(SelectEditFormTest, AChangedValueKeepsWhenItWasAddedAndRecordsTheChange)
{
    TSelectEditForm *f = open();
    choose(u8("B区架"));
    press(Qt::Key_F6);
    ASSERT_EQ(f->Query->State(), DataSetState::Edit);
    // Saved unchanged: no repetition with itself.
    press(Qt::Key_F8);
    EXPECT_TRUE(prompts.texts().isEmpty());

    choose(u8("B区架"));
    press(Qt::Key_F6);
    typeValue(u8("A区1号柜"));
    press(Qt::Key_F8);
    EXPECT_EQ(prompts.texts(), QStringList{u8("存放位置重复")});
    typeValue(u8("B区2号架"));
    press(Qt::Key_F8);
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    // The edited row keeps its create columns (李四, 2023-01-02) and gets the session user and date
    // in its edit columns.
    EXPECT_EQ(stored(), (QStringList{u8("A区1号柜|李四|2023-01-02|-|-"), u8("B区2号架|李四|2023-01-02|张三|2024-03-15"),
                                     u8("C区2号柜|李四|2023-01-03|-|-")}));
    // The renamed value shows at once, and the list stays in order.
    EXPECT_EQ(listed(), (QStringList{u8("A区1号柜"), u8("B区2号架"), u8("C区2号柜")}));
}

TEST_F(SelectEditFormTest, DeletingAsksAndAnEmptyListOffersNothingToChoose)
{
    TSelectEditForm *f = open();
    choose(u8("C区2号柜"));
    // Answering No to the delete question leaves the row stored; the Yes below removes it.
    prompts.answer(QMessageBox::No);
    press(Qt::Key_F7);
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(prompts.lastText(), u8("请确认是否删除 ?"));
    prompts.answer(QMessageBox::Yes);
    press(Qt::Key_F7);
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(listed(), (QStringList{u8("A区1号柜"), u8("B区架")}));

    // A search that finds nothing: nothing to edit, delete or choose.
    f->VelEdit1->setFocus();
    f->VelEdit1->clear();
    typeText(f->VelEdit1, u8("无此值"));
    press(Qt::Key_Return);
    ASSERT_TRUE(f->Query->IsEmpty());
    // Cleared so the checks below see only the messages these keys cause.
    prompts.clear();
    press(Qt::Key_F6);
    press(Qt::Key_F7);
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_TRUE(prompts.texts().isEmpty());
    press(Qt::Key_F3);
    // Choosing from an empty list is refused with a message, and the window stays open.
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择一个记录")});
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(SelectEditFormTest, EnterListsTheValuesContainingTheTextAndAllDataListsThemAgain)
{
    // In SQL, '' stands for one quote, so the stored value is E区'南'柜.
    db().exec(u8("INSERT INTO VEL_TEXT_FIELD3_TABLE (TEXT_FIELD3) VALUES ('E区''南''柜')"));
    TSelectEditForm *f = open();
    const struct
    {
        const char *typed;
        QStringList found;
    } cases[] = {
        {"  号柜 ", {u8("A区1号柜"), u8("C区2号柜")}},
        {"架", {u8("B区架")}},
        // A quote is text to look for, never part of the statement.
        {"'南'", {u8("E区'南'柜")}},
        {"' OR ''='", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        f->VelEdit1->setFocus();
        f->VelEdit1->clear();
        typeText(f->VelEdit1, u8(c.typed));
        // The keypad Enter searches here; the Return key in the delete test does the same.
        press(Qt::Key_Enter);
        EXPECT_EQ(listed(), c.found);
        EXPECT_TRUE(f->VelEdit1->hasFocus());
        // The search edit shows the current value.
        EXPECT_EQ(f->VelEdit1->text(), c.found.isEmpty() ? QString() : c.found.first());
    }
    EXPECT_TRUE(prompts.texts().isEmpty());
    // 全部 lists every row again, the quoted one included, in the same order.
    QTest::mouseClick(f->button_All, Qt::LeftButton);
    EXPECT_EQ(listed(), (QStringList{u8("A区1号柜"), u8("B区架"), u8("C区2号柜"), u8("E区'南'柜")}));
    EXPECT_EQ(f->Query->FindField("TEXT_FIELD3")->DisplayWidth(), 60);
}

TEST_F(SelectEditFormTest, TheWindowStaysWhileAValueIsAddedOrEdited)
{
    TSelectEditForm *f = open();
    press(Qt::Key_F5);
    typeValue(u8("F区"));
    // Neither Esc nor F12 leaves the window while the insert is open.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_F12}) {
        press(key);
        EXPECT_TRUE(f->isVisible());
    }
    f->close();
    EXPECT_TRUE(f->isVisible());
    // The three attempts to leave (Esc, F12 and close()) produce two copies of the same refusal.
    EXPECT_EQ(prompts.texts(),
              (QStringList{u8("必须保存或取消新增、修改的数据"), u8("必须保存或取消新增、修改的数据")}));
    // F9 cancels the insert: the data set returns to browsing and nothing is stored. After that,
    // F12 closes the window with Rejected.
    press(Qt::Key_F9);
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_EQ(stored().size(), 3);
    press(Qt::Key_F12);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), int(QDialog::Rejected));
}

TEST_F(SelectEditFormTest, ThePickHandsBackTheChosenValueAndKeepsWhatWasChanged)
{
    // A double click on a row chooses it.
    prompts.onDialog([](QDialog *d) {
        auto *w = static_cast<TSelectEditForm *>(d);
        return runModal(d, [w] {
            EXPECT_EQ(w->Query->RecordCount(), 3);
            // Row 1 is B区架, the second value in the sorted list.
            const QModelIndex second = w->DBGrid->tableModel()->index(1, 0);
            const QPoint at = w->DBGrid->visualRect(second).center();
            QTest::mouseClick(w->DBGrid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(w->DBGrid->viewport(), Qt::LeftButton, {}, at);
        });
    });
    QString value = "old";
    // The chosen value replaces "old", and the call returns true.
    EXPECT_TRUE(SelectCodeValue("TEXT_FIELD3", u8("存放位置"), " VEL_TEXT_FIELD3_TABLE ", value));
    EXPECT_EQ(value, u8("B区架"));

    // A value added and the window closed without a choice: the value stays.
    prompts.onDialog([](QDialog *d) {
        auto *w = static_cast<TSelectEditForm *>(d);
        return runModal(d, [w] {
            QTest::mouseClick(w->button_add, Qt::LeftButton);
            typeText(w->VelDBEdit1, u8("G区"));
            QTest::mouseClick(w->button_save, Qt::LeftButton);
            QTest::mouseClick(w->button_close, Qt::LeftButton);
        });
    });
    // The table passed without blanks is accepted too. Closing without a choice returns false and
    // leaves value as it was, although the added G区 is stored.
    EXPECT_FALSE(SelectCodeValue("TEXT_FIELD3", u8("存放位置"), "VEL_TEXT_FIELD3_TABLE", value));
    EXPECT_EQ(value, u8("B区架"));
    EXPECT_EQ(stored().size(), 4);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(SelectEditFormTest, EveryColumnIsWideEnoughForItsTitle)
{
    open();
    // No column title is clipped, so the list reports no clipped titles.
    EXPECT_EQ(testing_support::clippedTitles(*form->DBGrid), QStringList());
}

TEST_F(SelectEditFormTest, OnlyACodeTableColumnIsAccepted)
{
    // The window is never shown; SetCodeTable checks each name against the open database on its
    // own.
    TSelectEditForm w;
    const struct
    {
        const char *field;
        const char *table;
    } refused[] = {
        {"TEXT_FIELD3", "VEL_TEXT_FIELD3_TABLE; DROP TABLE SYS_USER_TABLE"},
        {"TEXT_FIELD3", "VEL_TEXT_FIELD4_TABLE"},
        {"TEXT_FIELD3 FROM SYS_USER_TABLE --", "VEL_TEXT_FIELD3_TABLE"},
        {"TEXT_FIELD3", "NO_SUCH_TABLE"},
    };
    // Each refusal throws std::invalid_argument: a statement added to the table name, a column
    // that belongs to another table, a query added to the column name, and a table that does not
    // exist.
    for (const auto &c : refused)
        EXPECT_THROW(w.SetCodeTable(c.field, "x", c.table), std::invalid_argument) << c.field << ' ' << c.table;
    w.SetCodeTable("LEND_NAME", u8("借阅人员"), " VEL_LEND_NAME_TABLE ");
    // The statement uses the table without its blanks and orders by the code column; Table() still
    // returns the name as given.
    EXPECT_EQ(w.SelectSql(), "SELECT *  FROM VEL_LEND_NAME_TABLE ORDER BY LEND_NAME");
    EXPECT_EQ(w.Table(), " VEL_LEND_NAME_TABLE ");
    // The DROP inside the refused table name never ran.
    EXPECT_TRUE(db().tableExists("SYS_USER_TABLE"));
}

} // namespace
