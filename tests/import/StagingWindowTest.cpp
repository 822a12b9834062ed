// The staging window and the staged-record editor as their user meets them:
// the list by type and find condition, verifying one and all, the batch
// delete, moving a record to another type, and the editor's add, date
// picker, name editor and focus control.
#include "StagingWindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QTableView>
#include <QToolButton>

#include "framework/DateForm.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/ThreadForm.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "import/EditIntoArchivesForm.h"
#include "import/SelectExcelIntoForm.h"
#include "platform/UserPrompts.h"
#include "reports/SelectPrintTableForm.h"
#include "support/OtherProgram.h"

using namespace staging_test;

namespace {

class StagingListTest : public StagingWindowTest
{
protected:
    // Answers the batch chooser with option 1 (verify) or 2 (delete).
    void answerBatch(int option)
    {
        prompts.onDialog([option](QDialog *d) {
            auto *chooser = qobject_cast<TSelectItemQueryForm *>(d);
            EXPECT_NE(chooser, nullptr);
            if (!chooser)
                return int(QDialog::Rejected);
            d->show();
            chooser->RadioGroup->setItemIndex(option - 1);
            chooser->Button_ok->click();
            return d->result();
        });
    }
    // Picks a type in the type picker.
    void answerType(const QString &id)
    {
        prompts.onDialog([id](QDialog *d) {
            auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
            EXPECT_NE(picker, nullptr);
            if (!picker)
                return int(QDialog::Rejected);
            picker->TypeId = id;
            picker->TypeName = id == "002" ? u8("会计") : u8("合同");
            return int(QDialog::Accepted);
        });
    }
};

TEST_F(StagingListTest, ListShowsNothingUntilAConditionThenTheTypeWithItsSubtypes)
{
    stage("S1", "001", "A-1");
    stage("S2", "001001", "A-2");
    stage("S3", "002", "B-1");
    open(false);
    EXPECT_EQ(window->Vel3DLabel1->text(), u8("查找条件：不显示资料"));
    select("001");
    EXPECT_TRUE(listedIds().isEmpty());

    answerFind(true);
    click(window->button_find);
    EXPECT_EQ(listedIds(), QStringList({"S1", "S2"}));
    select("002");
    EXPECT_EQ(listedIds(), QStringList({"S3"}));
    select("");
    EXPECT_TRUE(listedIds().isEmpty());
}

TEST_F(StagingListTest, TheFooterCountsTheNumbersAndSumsTheNumberFields)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) VALUES "
                 "('NUMBER_FIELD1', '页数', 'Float', 'T', 0, 8, 7, '否', 1)"));
    stage("S1", "001", "A-1");
    stage("S2", "001001", "A-2");
    stage("S3", "002", "B-1");
    db().exec("UPDATE VEL_TARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = CASE ARCHIVE_RECORD_ID WHEN 'S1' THEN 12.5 "
              "WHEN 'S2' THEN 7 ELSE 100 END");
    open(true);
    select("001");
    ASSERT_EQ(listedIds(), QStringList({"S1", "S2"}));
    TVelNDBGrid *grid = window->DBGrid1;
    const struct
    {
        const char *field;
        const char *footer;
    } footers[] = {
        {"ARCHIVE_TYPE_NAME", "合计"},
        {"ARCHIVE_ID", "2"},
        {"NUMBER_FIELD1", "19.5"},
        {"ARCHIVE_NAME", ""},
    };
    for (const auto &f : footers) {
        const int c = grid->ColumnOfField(f.field);
        ASSERT_GE(c, 0) << f.field;
        EXPECT_EQ(grid->FooterText(c), u8(f.footer)) << f.field;
    }
}

// The footers follow the window's own deletes, verifies and moves by their
// difference, also for a record read late and after another window's
// delete is met: after each, they equal SQL over the records listed.
TEST_F(StagingListTest, TheFootersFollowEachOwnWrite)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) VALUES "
                 "('NUMBER_FIELD1', '页数', 'Float', 'T', 0, 8, 7, '否', 1)"));
    const auto pick = [this](int recNo) {
        window->Query->setRecNo(recNo);
        QApplication::processEvents();
    };
    const struct
    {
        const char *name;
        int listed; // records listed afterwards
        std::function<void()> act;
    } cases[] = {
        {"删除", 299, [&] { pick(50); click(window->button_delete); }},
        {"删除 read late", 299, [&] { pick(250); click(window->button_delete); }},
        {"删除 after another window's delete is met", 297,
         [&] {
             db().exec("DELETE FROM VEL_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN ('S049', 'S051')");
             listedIds();
             pick(49);
             click(window->button_delete);
         }},
        {"审核", 299, [&] { pick(70); click(window->button_check); }},
        {"移动", 300, [&] { pick(90); answerType("002"); click(window->button_close); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delete window;
        window = nullptr;
        db().exec("DELETE FROM VEL_TARCHIVE_MASTER_TABLE");
        inTransaction(db(), [&] {
            for (int i = 1; i <= 300; ++i)
                stage(QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')), "001",
                      QStringLiteral("A-%1").arg(i, 3, 10, QLatin1Char('0')));
        });
        db().exec("UPDATE VEL_TARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = 0.25 + substr(ARCHIVE_RECORD_ID, 2)");
        open(true);
        select("001");
        ASSERT_LT(window->Query->RowsRead(), 300);
        prompts.answer(QMessageBox::Yes);
        c.act();
        QApplication::processEvents();
        TVelNDBGrid *grid = window->DBGrid1;
        const double count = grid->FooterText(grid->ColumnOfField("ARCHIVE_ID")).remove(',').toDouble();
        const double pages = grid->FooterText(grid->ColumnOfField("NUMBER_FIELD1")).remove(',').toDouble();
        const QStringList ids = listedIds();
        EXPECT_EQ(ids.size(), c.listed);
        EXPECT_EQ(count, ids.size());
        const double listed = db().scalar("SELECT TOTAL(NUMBER_FIELD1) FROM VEL_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN ('"
                                          + ids.join("','") + "')")
                                  .toDouble();
        EXPECT_DOUBLE_EQ(pages, listed);
    }
}

// 批量删除 asks first, 否 being the default: Enter (or 否) keeps every
// record; 是 deletes exactly the listed ones.
TEST_F(StagingListTest, BatchDeleteAsksFirstAndDeletesExactlyTheListedRows)
{
    stage("S1", "001", "A-1", u8("O'Neil"));
    stage("S2", "001001", "A-2", u8("O'Neil"));
    stage("S3", "001", "A-3", u8("Smith"));
    stage("S4", "002", "B-1", u8("O'Neil"));
    open(false);
    select("001");
    answerFind(u8("档案名称"), u8("等于"), "O'Neil");
    click(window->button_find);
    ASSERT_EQ(listedIds(), QStringList({"S1", "S2"}));

    prompts.clear();
    answerBatch(2);
    click(window->Button_Other); // the question answered by its default
    const QString question = u8("是否删除列出的2条档案临时中转库记录 ?");
    EXPECT_EQ(prompts.texts(), QStringList({question}));
    EXPECT_EQ(prompts.messages().front().defaultButton, QMessageBox::No);
    EXPECT_EQ(stagedIds(), QStringList({"S1", "S2", "S3", "S4"}));
    EXPECT_EQ(listedIds(), QStringList({"S1", "S2"}));

    prompts.clear();
    answerBatch(2);
    prompts.answer(QMessageBox::Yes);
    click(window->Button_Other);
    EXPECT_EQ(prompts.texts(), QStringList({question, u8("数据删除完成")}));
    EXPECT_EQ(stagedIds(), QStringList({"S3", "S4"}));
    EXPECT_TRUE(listedIds().isEmpty());
}

// Another program reads the register: the batch deletion is refused, the
// message says why, and every staged record stays.
TEST_F(StagingListTest, ABatchDeleteThatAnotherProgramRefusesSaysWhy)
{
    stage("S1", "001", "A-1", u8("甲"));
    stage("S2", "001", "A-2", u8("乙"));
    open(false);
    select("001");
    answerFind(u8("档案名称"), u8("等于"), u8("甲"));
    click(window->button_find);
    ASSERT_EQ(listedIds(), QStringList({"S1"}));
    testing_support::OtherProgramReading reader(db().filePath());
    prompts.clear();
    answerBatch(2);
    prompts.answer(QMessageBox::Yes);
    click(window->Button_Other);
    EXPECT_EQ(prompts.texts(), QStringList({u8("是否删除列出的1条档案临时中转库记录 ?"),
                                            u8("数据删除过程发生错误\r\n档案库正被其它程序使用，请关闭正在使用档案库的其它程序后重做")}));
    reader.release();
    EXPECT_EQ(stagedIds(), QStringList({"S1", "S2"}));
    EXPECT_EQ(listedIds(), QStringList({"S1"}));
}

// After a batch job's closing message the keyboard is in the staging window,
// not in whatever window the busy window left it to.
TEST_F(StagingListTest, TheKeyboardComesBackAfterABatchJob)
{
    for (int option : {2, 1}) {
        SCOPED_TRACE(option);
        stage("S1", "001", "A-1");
        stage("S2", "001", "A-2");
        open(true);
        select("001");
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        answerBatch(option);
        prompts.answer(QMessageBox::Yes);
        click(window->Button_Other);
        EXPECT_TRUE(stagedIds().isEmpty());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, 1000));
        EXPECT_EQ(QApplication::activeWindow(), window);
        delete window;
        window = nullptr;
    }
}

// 批量导入审核 when the window manager makes the main window active as the
// busy window goes: the closing message serves the staging window, and
// afterwards the staging window is active with the keyboard on 批处理.
TEST_F(StagingListTest, AfterBatchVerifyTheStagingWindowIsActiveWhateverTheWindowManagerDid)
{
    stage("S1", "001", "A-1");
    stage("S2", "001", "A-2");
    open(true);
    select("001");
    QWidget mainWindow;
    mainWindow.setObjectName("MainForm");
    mainWindow.show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->Button_Other->setFocus(Qt::TabFocusReason);

    // The window manager: when the busy window hides, the main window is
    // made active.
    struct WindowManager : QObject
    {
        QWidget *main = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Hide && qobject_cast<TThreadForm *>(watched)) {
                main->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(main));
            }
            return false;
        }
    } manager;
    manager.main = &mainWindow;
    qApp->installEventFilter(&manager);
    QWidget *servedBy = nullptr;
    prompts.onMessage([&](const UserPrompts::Message &m) { servedBy = m.parent; });
    answerBatch(1);
    QTest::keyClick(window->Button_Other, Qt::Key_Space);
    qApp->removeEventFilter(&manager);

    EXPECT_EQ(archivedNumbers(), QStringList({"A-1", "A-2"}));
    EXPECT_EQ(servedBy, window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, 1000));
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(QApplication::focusWidget(), window->Button_Other);
}

// A click on 关闭 of the import dialog ends over the staging grid once the
// dialog has gone: what is left of it (the release, a move with the button
// still held) chooses no row there. The next click of the user's own does.
TEST_F(StagingListTest, TheClickThatClosesTheImportDialogChoosesNoRow)
{
    for (int i = 1; i <= 5; ++i)
        stage(QStringLiteral("S%1").arg(i), "001", QStringLiteral("A-%1").arg(i));
    open(true);
    select("001");
    QTableView *grid = window->DBGrid1;
    ASSERT_EQ(window->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), "S1");
    const QPoint row4 = grid->visualRect(grid->model()->index(3, 1)).center();
    ASSERT_FALSE(row4.isNull());

    // The dialog runs for real, closed by a click on its button.
    UserPrompts::setDialogHandler({});
    bool closedByClick = false;
    QTimer::singleShot(0, [&closedByClick] {
        auto *dialog = qobject_cast<TSelectExcelIntoForm *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->Button_Close, Qt::LeftButton);
        closedByClick = !dialog->isVisible();
    });
    click(window->button_add);
    ASSERT_TRUE(closedByClick);

    QMouseEvent drag(QEvent::MouseMove, row4, grid->viewport()->mapToGlobal(row4), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, row4, grid->viewport()->mapToGlobal(row4), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &release);
    EXPECT_EQ(window->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), "S1");
    EXPECT_EQ(grid->currentIndex().row(), 0);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row4);
    EXPECT_EQ(window->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), "S4");
}

TEST_F(StagingListTest, VerifyNeedsTheArchiveAddRightAndMovesTheRecord)
{
    stage("S1", "001", "A-1");
    grant(2, false);
    open(true);
    select("001");
    EXPECT_TRUE(window->button_add->isEnabled());
    EXPECT_FALSE(window->button_check->isEnabled());
    click(window->button_check);
    EXPECT_EQ(stagedIds(), QStringList({"S1"}));
    delete window;
    window = nullptr;

    grant(2, true);
    db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID) VALUES ('X', '001', 'A-2')");
    stage("S2", "001", "A-2");
    open(true);
    select("001");
    ASSERT_TRUE(window->button_check->isEnabled());
    ASSERT_EQ(listedIds(), QStringList({"S1", "S2"}));
    click(window->button_check);
    EXPECT_EQ(archivedNumbers(), QStringList({"A-1", "A-2"}));
    EXPECT_EQ(listedIds(), QStringList({"S2"}));
    // The duplicate number is refused and stays staged.
    click(window->button_check);
    EXPECT_EQ(prompts.texts().mid(prompts.texts().size() - 2),
              QStringList({u8("档案编号重复"), u8("数据保存过程发生错误")}));
    EXPECT_EQ(stagedIds(), QStringList({"S2"}));
}

// Deleting or verifying a staged record leaves on the record that moved up
// into its row (the new last row when the last goes), in the data set and on
// screen, so that the next key acts on the very next record.
TEST_F(StagingListTest, ARemovedRowLeavesTheRecordThatMovedIntoItsPlaceCurrent)
{
    struct Case
    {
        bool verify;
        int row;
        const char *next;
    };
    const Case cases[] = {{false, 0, "S2"}, {false, 2, "S4"}, {false, 4, "S4"},
                          {true, 0, "S2"},  {true, 2, "S4"},  {true, 4, "S4"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.verify ? "verify" : "delete") << " row " << c.row);
        db().exec("DELETE FROM VEL_TARCHIVE_MASTER_TABLE");
        db().exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE");
        for (int i = 1; i <= 5; ++i)
            stage(QStringLiteral("S%1").arg(i), "001", QStringLiteral("A-%1").arg(i));
        open(true);
        select("001");
        ASSERT_EQ(listedIds(), QStringList({"S1", "S2", "S3", "S4", "S5"}));
        QTableView *grid = window->DBGrid1;
        grid->setFocus();
        for (int i = 0; i < c.row; ++i)
            QTest::keyClick(grid, Qt::Key_Down);
        ASSERT_EQ(window->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), QStringLiteral("S%1").arg(c.row + 1));
        if (c.verify) {
            click(window->button_check);
        } else {
            prompts.answer(QMessageBox::Yes);
            QTest::keyClick(grid, Qt::Key_F7);
        }
        QApplication::processEvents();
        EXPECT_EQ(stagedIds().size(), 4);
        EXPECT_EQ(window->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), u8(c.next));
        EXPECT_EQ(grid->currentIndex().row(), window->Query->RecNo() - 1);
        delete window;
        window = nullptr;
    }
}

TEST_F(StagingListTest, BatchVerifyMovesRecordsWithoutTestingTheirNumberOrName)
{
    stage("S1", "001", "A-1");
    stage("S2", "001", "", u8("无编号"));
    stage("S3", "001001", "A-3", u8(""));
    stage("S4", "001", "A-4");
    open(true);
    select("001");
    answerBatch(1);
    click(window->Button_Other);
    EXPECT_EQ(archivedNumbers(), QStringList({"-", "A-1", "A-3", "A-4"})); // "-": no number
    EXPECT_TRUE(stagedIds().isEmpty());
    EXPECT_EQ(prompts.lastText(), u8("数据导入审核完成"));
}

// 批量导入审核 of 1,000 staged records tells the grid's view of the removed
// rows a few times a group of records (and once or twice a reload of the
// list), not once a record: a screen reader reading the grid rebuilds what
// it reads at each notice.
TEST_F(StagingListTest, BatchVerifyOfAThousandRecordsTellsTheGridAFewTimesAGroup)
{
    inTransaction(db(), [&] {
        for (int i = 1; i <= 1000; ++i)
            stage(QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')), "001", QStringLiteral("A-%1").arg(i));
    });
    open(true);
    select("001");
    ASSERT_EQ(window->Query->RecordCount(), 1000);
    window->BatchGroups.records = 100;
    window->BatchGroups.milliseconds = 0;
    QAbstractItemModel *model = window->DBGrid1->model();
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    answerBatch(1);
    click(window->Button_Other);
    EXPECT_EQ(prompts.lastText(), u8("数据导入审核完成"));
    EXPECT_TRUE(stagedIds().isEmpty());
    EXPECT_EQ(archivedNumbers().size(), 1000);
    QApplication::processEvents();
    // About two a group of 100 records and three a reload of the list (three
    // reloads): not one a record.
    EXPECT_LE(removed.size() + reset.size(), 40) << removed.size() << " removals, " << reset.size() << " resets";
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(StagingListTest, MoveGivesAnotherTypeAndTheListIsNotReadAgain)
{
    stage("S1", "001", "A-1");
    stage("S2", "001", "A-2");
    open(true);
    select("001");
    answerType("002");
    click(window->button_close); // 移动
    EXPECT_EQ(column("SELECT ARCHIVE_TYPE_ID FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"),
              QStringList({"002", "001"}));
    // The moved record stays listed, showing its new type.
    EXPECT_EQ(listedIds(), QStringList({"S1", "S2"}));
    EXPECT_EQ(window->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), "S1");
    EXPECT_EQ(window->Query->FieldByName("ARCHIVE_TYPE_ID").AsString(), "002");
    EXPECT_EQ(window->Query->FieldByName("ARCHIVE_TYPE_NAME").AsString(), u8("会计"));
    EXPECT_TRUE(window->isVisible());
    window->activateWindow();
    window->DBGrid1->setFocus();
    // Closing frees the window, possibly already in the processEvents() below.
    QPointer<TIntoArchiveForm> closing = window;
    window = nullptr;
    QTest::keyClick(closing->DBGrid1, Qt::Key_F12); // 关闭F12 closes
    QApplication::processEvents();
    EXPECT_TRUE(!closing || !closing->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull()); // freed on close
}

TEST_F(StagingListTest, PrintGivesTheDialogTheWindowsOwnReportGroupAndList)
{
    stage("S1", "001", "A-1");
    open(true);
    select("001");
    QString group, line;
    int fields = 0;
    prompts.onDialog([&](QDialog *d) {
        auto *dialog = qobject_cast<TSelectPrintTableForm *>(d);
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            group = dialog->GPRINT_INDEX;
            line = dialog->MasterDataSetLine;
            fields = int(dialog->MasterPrintFields->size());
        }
        return int(QDialog::Rejected);
    });
    window->activateWindow();
    window->DBGrid1->setFocus();
    QTest::keyClick(window->DBGrid1, Qt::Key_F11);
    EXPECT_EQ(group, "IntoArchiveForm");
    EXPECT_EQ(line, "M,IntoArchiveForm.Query");
    EXPECT_EQ(fields, 1 + 6 + 4);
    // The staging table keeps no verifier: neither the list nor the find
    // dialog offers one.
    for (const TFieldsData &f : *window->FieldsData)
        EXPECT_FALSE(f.FieldName.startsWith("VERIFY_")) << f.FieldName.toStdString();
}

class StagedEditorTest : public StagingListTest
{
protected:
    TEditIntoArchivesForm *editor = nullptr;
    // Opens the editor from the window (double click) and runs `drive` in it.
    void openEditor(const std::function<void(TEditIntoArchivesForm *)> &drive, bool fromEditButton = false)
    {
        prompts.onDialog([=, this](QDialog *d) {
            auto *e = qobject_cast<TEditIntoArchivesForm *>(d);
            EXPECT_NE(e, nullptr);
            if (!e)
                return int(QDialog::Rejected);
            EXPECT_EQ(e->parentWidget(), window);
            e->show();
            QApplication::processEvents();
            drive(e);
            if (e->EditDataSet && (e->EditDataSet->State() == DataSetState::Edit || e->EditDataSet->State() == DataSetState::Insert))
                e->EditDataSet->CancelRecord();
            return int(QDialog::Rejected);
        });
        if (fromEditButton)
            click(window->button_edit);
        else
            window->DBGrid1DblClick();
    }
};

TEST_F(StagedEditorTest, AddAtTheRootAsksForATypeFirst)
{
    open(true);
    select("");
    openEditor([&](TEditIntoArchivesForm *e) {
        prompts.onDialog([](QDialog *) { return int(QDialog::Rejected); }); // type picker closed
        click(e->Button_add);
        EXPECT_EQ(prompts.lastText(), u8("必须选择一个档案类别"));
        EXPECT_EQ(e->EditDataSet->State(), DataSetState::Browse);

        answerType("002");
        click(e->Button_add);
        ASSERT_EQ(e->EditDataSet->State(), DataSetState::Insert);
        EXPECT_EQ(e->EditDataSet->FieldByName("ARCHIVE_TYPE_ID").AsString(), "002");
        EXPECT_EQ(e->Label24->text(), u8("会计"));
        EXPECT_TRUE(e->Button_Type->isEnabled());
        EXPECT_FALSE(e->button_Ok->isEnabled());
        // Saving demands a number and a name.
        click(e->button_save);
        EXPECT_EQ(prompts.lastText(), u8("必须输入档案编号"));
        auto *number = qobject_cast<QLineEdit *>(e->VelDBEdit41());
        ASSERT_NE(number, nullptr);
        number->setText("N-9");
        click(e->button_save);
        EXPECT_EQ(prompts.lastText(), u8("必须输入档案名称"));
        e->Fields()->plainEditor("ARCHIVE_NAME")->setText(u8("新档案"));
        click(e->button_save);
        EXPECT_EQ(e->EditDataSet->State(), DataSetState::Browse);
    });
    EXPECT_EQ(column("SELECT ARCHIVE_TYPE_ID || '|' || ARCHIVE_ID || '|' || ARCHIVE_NAME FROM VEL_TARCHIVE_MASTER_TABLE"),
              QStringList({u8("002|N-9|新档案")}));
}

TEST_F(StagedEditorTest, TheTypeButtonGivesLaterAddsTheNewTypeAndItsName)
{
    stage("S1", "001", "A-1");
    open(true);
    select("001");
    openEditor(
        [&](TEditIntoArchivesForm *e) {
            EXPECT_EQ(e->TypeName, u8("文书"));
            answerType("002");
            click(e->Button_Type);
            EXPECT_EQ(e->EditDataSet->FieldByName("ARCHIVE_TYPE_ID").AsString(), "002");
            EXPECT_EQ(e->Label24->text(), u8("会计"));
            click(e->button_save);
            ASSERT_EQ(e->EditDataSet->State(), DataSetState::Browse);
            click(e->Button_add);
            ASSERT_EQ(e->EditDataSet->State(), DataSetState::Insert);
            EXPECT_EQ(e->EditDataSet->FieldByName("ARCHIVE_TYPE_ID").AsString(), "002");
            EXPECT_EQ(e->EditDataSet->FieldByName("ARCHIVE_TYPE_NAME").AsString(), u8("会计"));
        },
        true);
    EXPECT_EQ(column("SELECT ARCHIVE_TYPE_ID FROM VEL_TARCHIVE_MASTER_TABLE"), QStringList({"002"}));
}

TEST_F(StagedEditorTest, EnterInAnEmptyDateEditorOpensThePickerAndAFilledOneMovesOn)
{
    stage("S1", "001", "A-1");
    open(true);
    select("001");
    openEditor(
        [&](TEditIntoArchivesForm *e) {
            ASSERT_EQ(e->EditDataSet->State(), DataSetState::Edit);
            EXPECT_TRUE(e->VelDBEdit41()->hasFocus() || !QApplication::focusWidget());
            TVelDBComboEdit *date = e->Fields()->buttonEditor("DATE_FIELD1");
            ASSERT_NE(date, nullptr);
            ASSERT_TRUE(date->isVisible());
            int pickers = 0;
            prompts.onDialog([&](QDialog *d) {
                pickers += qobject_cast<TDateForm *>(d) != nullptr;
                return int(QDialog::Rejected);
            });
            date->setFocus();
            QTest::keyClick(date, Qt::Key_Return);
            EXPECT_EQ(pickers, 1);
            EXPECT_EQ(QApplication::focusWidget(), date); // cancelled: the focus stays

            e->EditDataSet->FieldByName("DATE_FIELD1").setAsString("2024-05-01");
            date->setFocus();
            QTest::keyClick(date, Qt::Key_Return);
            EXPECT_EQ(pickers, 1);
            EXPECT_NE(QApplication::focusWidget(), date);
        },
        true);
}

TEST_F(StagedEditorTest, APickListNameHasItsOwnVisibleEditor)
{
    db().exec("UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_FIND_TYPE = 'DT' WHERE FIELD_NAME = 'ARCHIVE_NAME'");
    stage("S1", "001", "A-1", u8("旧名"));
    open(true);
    select("001");
    openEditor(
        [&](TEditIntoArchivesForm *e) {
            QWidget *name = e->Fields()->buttonEditor("ARCHIVE_NAME");
            ASSERT_NE(name, nullptr);
            EXPECT_TRUE(name->isVisible());
            auto *nameEdit = qobject_cast<QLineEdit *>(name);
            ASSERT_NE(nameEdit, nullptr);
            EXPECT_EQ(nameEdit->text(), u8("旧名"));
        },
        true);
}

TEST_F(StagedEditorTest, AFailedCheckAfterTheEditorIsGoneFocusesNothingOfIt)
{
    stage("S1", "001", "A-1");
    db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID) VALUES ('X', '001', 'A-1')");
    open(true);
    select("001");
    QPointer<QObject> lent;
    openEditor([&](TEditIntoArchivesForm *e) {
        answerType("001001");
        click(e->Button_add);
        lent = window->CheckRules->front().FocusControl;
        EXPECT_EQ(lent, e->VelDBEdit41());
    });
    EXPECT_TRUE(lent.isNull());
    EXPECT_TRUE(window->CheckRules->front().FocusControl.isNull());
    // The staged record's number is in the archive: verifying it fails the
    // number check, whose focus control is not the gone editor's.
    click(window->button_check);
    EXPECT_EQ(prompts.lastText(), u8("数据保存过程发生错误"));
    EXPECT_EQ(stagedIds(), QStringList({"S1"}));
}

// With automatic numbering a taken number is numbered again on verifying,
// also after the staged editor has edited a record (its edit does not keep
// the shared number rule from renumbering).
TEST_F(StagedEditorTest, AfterAnEditInTheEditorVerifyGivesATakenNumberTheNextOne)
{
    db().exec(u8("DELETE FROM SYS_ID_TABLE WHERE NAME_ID = '档案编号'"));
    db().exec(u8("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('档案编号', '是')"));
    db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID) VALUES ('X', '001', 'A-1')");
    stage("S1", "001", "A-1", u8("甲"));
    open(true);
    select("001");
    ASSERT_TRUE(window->AutoNumber);
    openEditor([&](TEditIntoArchivesForm *e) { EXPECT_EQ(e->EditDataSet->State(), DataSetState::Edit); }, true);
    prompts.clear();
    click(window->button_check);
    EXPECT_TRUE(prompts.texts().filter(u8("错误")).isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(stagedIds(), QStringList{});
    const QStringList numbers = archivedNumbers();
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers.count("A-1"), 1) << "the taken number stays the other record's";
}

} // namespace

// 编辑 over an empty staging list changes no record but still runs the scope
// step: under the type scope it says the type is wrong.
TEST_F(StagedEditorTest, EditOnAnEmptyListRunsTheScopeStep)
{
    const int scope = ArchiveIdScope;
    const auto restoreScope = qScopeGuard([scope] { ArchiveIdScope = scope; });
    ArchiveIdScope = 2;
    open(true);
    select("001");
    openEditor([&](TEditIntoArchivesForm *e) {
        ASSERT_TRUE(e->EditDataSet->IsEmpty());
        prompts.clear();
        // The button is disabled over no record; its handler is what the
        // window's 编辑F6 runs when it opens the editor to edit.
        e->button_editClick();
        EXPECT_EQ(prompts.texts(), QStringList{u8("错误的档案类别")});
        EXPECT_EQ(e->EditDataSet->State(), DataSetState::Browse);
    });
}

TEST_F(StagedEditorTest, TheEditorScopesTheNumberRuleOnlyAndVerifySpreadsTheScope)
{
    db().exec("UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ITERATION = 1 WHERE FIELD_NAME = 'ARCHIVE_NAME'");
    stage("S1", "001", "A-1");
    const int scope = ArchiveIdScope;
    const auto restoreScope = qScopeGuard([scope] { ArchiveIdScope = scope; });
    ArchiveIdScope = 2;
    open(true);
    select("001");
    ASSERT_EQ(window->CheckRules->size(), 3u); // number, ARCHIVE_NAME, record id
    auto suffixes = [this] {
        return QStringList{(*window->CheckRules)[0].SqlSuffix, (*window->CheckRules)[1].SqlSuffix,
                           (*window->CheckRules)[2].SqlSuffix};
    };
    const QString of001 = " AND ARCHIVE_TYPE_ID = '001'", of002 = " AND ARCHIVE_TYPE_ID = '002'";
    openEditor([&](TEditIntoArchivesForm *e) {
        click(e->Button_add);
        EXPECT_EQ(suffixes(), QStringList({of001, "", ""}));
        click(e->button_cancel);
        ASSERT_EQ(e->EditDataSet->FieldByName("ARCHIVE_RECORD_ID").AsString(), "S1");
        click(e->button_Ok); // verification scopes the repetition rules too
        EXPECT_EQ(archivedNumbers(), QStringList({"A-1"}));
        EXPECT_EQ(suffixes(), QStringList({of001, of001, ""}));
        click(e->Button_add);
        answerType("002");
        click(e->Button_Type);
        EXPECT_EQ(suffixes(), QStringList({of002, of001, ""}));
    });
}
