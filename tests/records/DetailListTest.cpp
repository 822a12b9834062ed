// The detail list and its editor as real windows over a small register:
// the seeded definitions and columns, numbering within the archive record,
// moving through the archive records, the batch delete with the documents
// and pictures of the rows, the read-only opening, and the editor's copy.
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "framework/VelNDBGrid.h"

#include "DetailFixture.h"
#include "framework/VelDBEdit.h"
#include "platform/SilentAbort.h"
#include "records/EditArchivesDetailForm.h"
#include "definitions/SelectArchiveFieldForm.h"
#include "definitions/SetArchiveFieldForm.h"
#include "definitions/SetTitleNameForm.h"
#include "framework/VelEdit.h"
#include "support/GridArrows.h"

namespace {

// Gtest tests that drive the detail list window and its modal editor through real clicks and keys,
// then check the grid, the prompts and the database tables. Each test seeds rows with the
// fixture's addDetail, opens the shared list with openList and acts on it. A modal window is
// handled by queueing a handler with prompts.onDialog before the click that opens it; the handler
// runs its steps inside the dialog through runModal. Message boxes are answered ahead of time with
// prompts.answer, and prompts.lastText or prompts.texts show what was said. Tests that loop over
// cases delete the window at the end of each pass before opening it again.
TEditArchivesDetailForm *editorOf(QDialog *d)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and so can
    // only be used in functions returning void.
    auto *editor = qobject_cast<TEditArchivesDetailForm *>(d);
    EXPECT_NE(editor, nullptr);
    return editor;
}

// A press whose refusal unwinds to the event loop, as a refused save does.
void clickRefused(QAbstractButton *button)
{
    // A refused save throws SilentAbort out of click(). Catching it here lets the dialog steps go
    // on to check the prompt and the query state afterwards. Any other exception still passes
    // through.
    try {
        button->click();
    } catch (const SilentAbort &) {
    }
}

QString numberText(TEditArchivesDetailForm *editor)
{
    // An empty string comes back when the widget is not a TVelDBEdit, so a comparison fails
    // plainly instead of dereferencing null.
    auto *number = qobject_cast<TVelDBEdit *>(editor->VelDBEdit41);
    return number ? number->text() : QString();
}

} // namespace

// The empty subclass only gives these tests their own suite name while reusing DetailFixture's
// setup and members.
class DetailList : public DetailFixture
{
};

TEST_F(DetailList, FirstShowSeedsDefinitionsAndShowsTheArchiveDetails)
{
    // A1's rows are added in reverse number order, so the ordering check below shows the list
    // sorts by number and not by insertion. A2's row must not appear at all.
    addDetail("A1", "0002", "C1", "乙");
    addDetail("A1", "0001", "C2", "甲");
    addDetail("A2", "0001", "C3", "丙");
    openList();

    // Three definition rows exist once the list has been shown.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE"), 3);
    EXPECT_EQ(list->windowTitle(), DetailTitle + "显示窗口");
    EXPECT_EQ(list->size(), QSize(957, 550));
    EXPECT_EQ(list->Label240->text(), ArchiveIdCaption + ": WS-001  " + ArchiveNameCaption + ": 关于档案整理的通知");
    // Only this archive's rows, ordered by number (no sort chooser for fewer than two sortable fields).
    EXPECT_EQ(column("DETAIL_ARCHIVE_NAME"), QStringList({"甲", "乙"}));
    // Opening shows no prompt; any text that appeared is printed on failure.
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
    // Only the captions of visible columns are collected, so hidden key columns drop out of the
    // comparison.
    QStringList shown;
    for (int c = 0; c < list->DBGrid->model()->columnCount(); ++c)
        if (!list->DBGrid->isColumnHidden(c))
            shown << list->DBGrid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(shown, QStringList({"资料编号", "资料名称", "备注", "修改人员", "修改日期", "建档人员", "建档日期"}));
}

TEST_F(DetailList, DefinitionsThatCannotBeSeededLeaveTheThreeDefaultColumns)
{
    // The trigger aborts every insert into the definition table, so seeding fails. The list must
    // still open and show its row.
    Database::instance().exec("CREATE TRIGGER NO_SEED BEFORE INSERT ON SYS_ARCHIVE_DETAIL_FIELD_TABLE "
                              "BEGIN SELECT RAISE(ABORT, 'no'); END");
    addDetail("A1", "0001", "C1", "甲");
    openList();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE"), 0);
    EXPECT_EQ(column("DETAIL_ARCHIVE_NAME"), QStringList({"甲"}));
    QStringList shown;
    for (int c = 0; c < list->DBGrid->model()->columnCount(); ++c)
        if (!list->DBGrid->isColumnHidden(c))
            shown << list->DBGrid->model()->headerData(c, Qt::Horizontal).toString();
    // Without definitions the audit columns follow in their own order.
    EXPECT_EQ(shown, QStringList({"资料编号", "资料名称", "备注", "建档人员", "建档日期", "修改人员", "修改日期"}));
    // With no definitions there are no sort captions either.
    EXPECT_TRUE(list->SortCaptions.isEmpty());
}

TEST_F(DetailList, NewDetailIsNumberedWithinItsArchiveRecord)
{
    setAutoNumber(true);
    // arg(i, 4, 10, '0') pads to four digits, so A1 holds 0001 to 0009 and its next number is
    // 0010.
    for (int i = 1; i <= 9; ++i)
        addDetail("A1", QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("CA%1").arg(i));
    // A2's single row is 0042. If numbering took the highest number over all records, A1's new row
    // would get 0043 instead of 0010.
    addDetail("A2", "0042", "CB1");
    openList();

    QStringList numbers;
    // Each call queues the editor handler and then presses the add button. The handler records the
    // proposed number, checks that focus starts on the number edit, saves and closes.
    auto addOne = [&] {
        prompts.onDialog([&](QDialog *d) {
            return runModal(d, [&, d] {
                TEditArchivesDetailForm *editor = editorOf(d);
                numbers << numberText(editor);
                EXPECT_EQ(QApplication::focusWidget(), editor->VelDBEdit41);
                editor->button_save->click();
                editor->button_close->click();
            });
        });
        list->button_add->click();
    };
    addOne();
    list->button1_next->click(); // to A2, whose highest number is 0042
    addOne();
    EXPECT_EQ(numbers, QStringList({"0010", "0043"}));
    // The saved row belongs to A1, has the number the editor proposed, and carries 张三 as its
    // creator.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1' AND "
                    "DETAIL_ARCHIVE_ID = '0010' AND CREATE_NAME = '张三'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A2' AND "
                    "DETAIL_ARCHIVE_ID = '0043'"),
              1);
}

TEST_F(DetailList, MovingPastTheLastArchiveWarnsAfterRefreshing)
{
    // A3 holds the only detail of the last archive record. Both the first and the last record are
    // used to check each end of the navigation.
    addDetail("A3", "0001", "C9", "末条的明细");
    openList();
    list->button1_last->click();
    EXPECT_EQ(column("DETAIL_ARCHIVE_NAME"), QStringList({"末条的明细"}));
    // Moving past the last record gives the warning, and the header still names WS-003.
    list->button1_next->click();
    EXPECT_EQ(prompts.lastText(), "已到最后一个纪录");
    EXPECT_TRUE(list->Label240->text().contains("WS-003"));
    list->button1_first->click();
    // At the first record, moving back warns in the same way.
    list->button1_prior->click();
    EXPECT_EQ(prompts.lastText(), "已到第一个纪录");
}

TEST_F(DetailList, BatchDeleteRemovesEveryDetailWithItsAttachmentsAndFiles)
{
    Database &db = Database::instance();
    // Ids run from C0 to C119, so C7 and C99 below belong to A1's rows. A2's row KEEP and its file
    // CF2 must survive the batch delete.
    for (int i = 0; i < 120; ++i)
        addDetail("A1", QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')), QStringLiteral("C%1").arg(i));
    addDetail("A2", "0001", "KEEP");
    db.exec("INSERT INTO VEL_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, FILE_TITLE_NAME) VALUES "
            "('CF1', 'C7', '合同.doc'), ('CF2', 'KEEP', '另一份.doc')");
    db.exec("INSERT INTO VEL_DARCHIVE_MASTER_PICTURE_TABLE (DETAIL_RECORD_ID, PICTURE_RECORD_ID, PICTURE_TITLE_NAME) "
            "VALUES ('C99', 'DP1', '照片.jpg')");
    QDir(dbFolder()).mkpath("DataFile");
    // Empty files under DataFile, named by their record ids, stand for the stored document and
    // picture.
    for (const char *name : {"CF1", "CF2", "DP1"}) {
        QFile f(filePath(QStringLiteral("DataFile/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    openList();
    // All 120 of A1's details are counted in the query before the delete.
    ASSERT_EQ(list->Query->RecordCount(), 120);

    // Yes is answered ahead of time for the confirmation that the batch delete asks.
    prompts.answer(QMessageBox::Yes);
    list->Button_AllDelete->click();

    // The closing message states how many rows were removed, 120 here.
    EXPECT_EQ(prompts.lastText(), QStringLiteral("数据删除完成：已删除列表中的120条") + DetailTitle + QStringLiteral("。"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_FILE_TABLE"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_PICTURE_TABLE"), 0);
    EXPECT_FALSE(QFile::exists(filePath("DataFile/CF1")));
    EXPECT_FALSE(QFile::exists(filePath("DataFile/DP1")));
    EXPECT_TRUE(QFile::exists(filePath("DataFile/CF2")));
    EXPECT_TRUE(list->Query->IsEmpty());
}

TEST_F(DetailList, DeletingOneDetailKeepsItsFileUntilTheDeleteIsConfirmed)
{
    addDetail("A1", "0001", "C1");
    Database::instance().exec("INSERT INTO VEL_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, "
                              "FILE_TITLE_NAME) VALUES ('CF1', 'C1', '合同.doc')");
    QDir(dbFolder()).mkpath("DataFile");
    QFile f(filePath("DataFile/CF1"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    openList();

    // With No answered, F7 deletes nothing, and the file and its attachment row stay.
    prompts.answer(QMessageBox::No);
    QTest::keyClick(list->DBGrid, Qt::Key_F7);
    EXPECT_TRUE(QFile::exists(filePath("DataFile/CF1")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_FILE_TABLE"), 1);

    prompts.answer(QMessageBox::Yes);
    // With Yes, the detail, its file row and the file on disk all go.
    QTest::keyClick(list->DBGrid, Qt::Key_F7);
    EXPECT_FALSE(QFile::exists(filePath("DataFile/CF1")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_FILE_TABLE"), 0);
}

// The arrows move the detail from the first key on, though the list hides
// the column its current cell would start on.
TEST_F(DetailList, TheArrowsMoveTheDetailAsSoonAsTheListOpens)
{
    for (int i = 1; i <= 3; ++i)
        addDetail("A1", QStringLiteral("000%1").arg(i), QStringLiteral("C%1").arg(i));
    openList();
    list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.data()));
    testing_support::expectArrowsMoveAtOnce(list->DBGrid, *list->Query);
}

// After 删除F7 the detail that moved up into the deleted row is current (the
// new last one when the last goes), in the query and in the grid.
TEST_F(DetailList, DeletingARowLeavesTheDetailThatMovedIntoItsPlaceCurrent)
{
    // Each case clicks a row and names the number expected to be current after the delete.
    // Deleting row 0 (0001) leaves 0002; row 2 (0003) leaves 0004; row 4 is the last (0005), so
    // the new last, 0004, is current.
    const struct
    {
        int row;
        const char *next;
    } cases[] = {{0, "0002"}, {2, "0004"}, {4, "0004"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // Emptying the table first gives every pass the same five rows.
        Database::instance().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE");
        for (int i = 1; i <= 5; ++i)
            addDetail("A1", QStringLiteral("000%1").arg(i), QStringLiteral("C%1").arg(i));
        openList();
        list->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(list.data()));
        QTableView *grid = list->DBGrid;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(c.row, 1)).center());
        // The click must have made the query follow the clicked row before F7 is pressed.
        ASSERT_EQ(list->Query->FieldByName("DETAIL_ARCHIVE_ID").AsString(), QStringLiteral("000%1").arg(c.row + 1));
        prompts.answer(QMessageBox::Yes);
        QTest::keyClick(list->DBGrid, Qt::Key_F7);
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), 4);
        EXPECT_EQ(list->Query->FieldByName("DETAIL_ARCHIVE_ID").AsString(), QString::fromUtf8(c.next));
        // RecNo counts from 1 and grid rows from 0, so the two agree when the grid row is RecNo −
        // 1.
        EXPECT_EQ(list->DBGrid->currentIndex().row(), list->Query->RecNo() - 1);
        delete list.data();
    }
}

// The footers follow the list's own deletes by their difference, for a
// detail read late and after another window's delete is met.
TEST_F(DetailList, TheFootersFollowEachDelete)
{
    // Three definitions, one of them a Float field 页数, give the grid a count footer on the name
    // and a sum footer on the number.
    Database::instance().exec(
        "INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_DISPLAY_WIDTH, "
        "FIELD_FIND_TYPE, FIELD_ORDER) VALUES ('DETAIL_ARCHIVE_ID', '资料编号', 'String', 20, 'T', 1), "
        "('DETAIL_ARCHIVE_NAME', '资料名称', 'String', 30, 'T', 2), ('DETAIL_NUMBER_FIELD1', '页数', 'Float', 8, 'T', 3)");
    const struct
    {
        const char *name;
        int recNo;
        QStringList deletedBeside; // by another window first
    } cases[] = {{"a detail read", 20, {}}, {"a detail read late", 140, {}}, {"after another window's delete", 20, {"C019", "C021", "C141"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Database &db = Database::instance();
        db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE");
        inTransaction(db, [&] {
            for (int i = 1; i <= 150; ++i)
                addDetail("A1", QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')));
        });
        // Pages are 0.5 plus the digits of the record id, so C020 holds 20.5.
        db.exec("UPDATE VEL_ARCHIVE_DETAIL_TABLE SET DETAIL_NUMBER_FIELD1 = 0.5 + substr(DETAIL_RECORD_ID, 2)");
        openList();
        // The query has not read all 150 rows, so some rows stay unread when the delete happens.
        ASSERT_LT(list->Query->RowsRead(), 150);
        if (!c.deletedBeside.isEmpty()) {
            db.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID IN ('" + c.deletedBeside.join("','") + "')");
            // Reading the whole column through the list makes it meet the rows deleted from
            // outside.
            column("DETAIL_RECORD_ID"); // meets them
        }
        list->Query->setRecNo(c.recNo);
        prompts.answer(QMessageBox::Yes);
        QTest::keyClick(list->DBGrid, Qt::Key_F7);
        // Pending events are processed so the footers have been updated before they are read.
        QApplication::processEvents();
        TVelNDBGrid *grid = list->DBGrid;
        const QString names = grid->FooterText(grid->ColumnOfField("DETAIL_ARCHIVE_NAME"));
        const double pages = grid->FooterText(grid->ColumnOfField("DETAIL_NUMBER_FIELD1")).remove(',').toDouble();
        const QStringList ids = column("DETAIL_RECORD_ID");
        const QString listed = " FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID IN ('" + ids.join("','") + "')";
        // 150 rows, less the one deleted here and any deleted beside: 149 in the first two cases
        // and 146 in the third.
        EXPECT_EQ(ids.size(), 149 - c.deletedBeside.size());
        // Both footers must match a count and a total computed directly from the table over
        // exactly the ids still listed.
        EXPECT_EQ(names, QString::number(count("SELECT COUNT(*)" + listed)));
        EXPECT_DOUBLE_EQ(pages, db.scalar("SELECT TOTAL(DETAIL_NUMBER_FIELD1)" + listed).toDouble());
        delete list.data();
    }
}

TEST_F(DetailList, ReadOnlyOpeningDisablesEveryChangeButKeepsDocuments)
{
    addDetail("A1", "0001", "C1");
    TProgramRights rights;
    rights.Currency = true;
    // The second argument opens the list read-only.
    openList(rights, true);

    for (QPushButton *b : {list->button_add, list->button_edit, list->button_delete, list->button_find,
                           list->Button_AllDelete, list->Button_Print})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(list->button_Ok->isVisible());
    EXPECT_TRUE(list->button_File->isEnabled());
    EXPECT_TRUE(list->button_Picture->isEnabled());
    // The keys of disabled buttons do nothing.
    QTest::keyClick(list->DBGrid, Qt::Key_F5);
    QTest::keyClick(list->DBGrid, Qt::Key_F10);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), 1);
}

TEST_F(DetailList, CopyWithoutAutoNumberIsRefusedAsDuplicateAndHasItsOwnAuditFields)
{
    addDetail("A1", "0007", "C1", "原件");
    // The edit fields are filled so the copy can be shown to clear them.
    Database::instance().exec("UPDATE VEL_ARCHIVE_DETAIL_TABLE SET EDIT_NAME = '王五', EDIT_DATE = '2021-03-04'");
    openList();
    // The list stamps new rows with the session's working date, which opening it reads.
    const QString workingDate = SessionDate;
    ASSERT_FALSE(workingDate.isEmpty());

    prompts.onDialog([&](QDialog *d) {
        return runModal(d, [&, d] {
            TEditArchivesDetailForm *editor = editorOf(d);
            EXPECT_EQ(editor->Button_Copy->text(), DetailTitle + "复制");
            // Opened by 编辑: copying while editing does nothing.
            editor->Button_Copy->click();
            EXPECT_EQ(list->Query->State(), DataSetState::Edit);
            // Cancel returns the query to browse, after which the copy starts an insert.
            editor->button_cancel->click();
            editor->Button_Copy->click();
            TVelQuery *q = list->Query;
            EXPECT_EQ(q->State(), DataSetState::Insert);
            EXPECT_EQ(q->FieldByName("DETAIL_ARCHIVE_NAME").AsString(), "原件");
            EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A1");
            // The copy keeps the number 0007, which already exists, so the save below is refused.
            EXPECT_EQ(numberText(editor), "0007");
            EXPECT_EQ(q->FieldByName("CREATE_NAME").AsString(), "张三");
            EXPECT_TRUE(q->FieldByName("EDIT_NAME").AsString().isEmpty());
            EXPECT_TRUE(q->FieldByName("EDIT_DATE").AsString().isEmpty());
            // The copy gets a record id of its own.
            EXPECT_NE(q->FieldByName("DETAIL_RECORD_ID").AsString(), "C1");

            clickRefused(editor->button_save);
            EXPECT_EQ(prompts.lastText(), DetailArchiveIdCaption + "重复");
            EXPECT_EQ(q->State(), DataSetState::Insert);

            // A number of its own saves it.
            auto *number = qobject_cast<TVelDBEdit *>(editor->VelDBEdit41);
            ASSERT_NE(number, nullptr);
            number->setFocus();
            number->selectAll();
            QTest::keyClicks(number, "0008");
            editor->button_save->click();
            EXPECT_EQ(q->State(), DataSetState::Browse);
            editor->button_close->click();
        });
    });
    list->button_edit->click();
    // The saved copy has the working date as its creation date and no editor name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_ID = '0008' AND "
                    "CREATE_NAME = '张三' AND CREATE_DATE = " + quoteSql(workingDate) + " AND EDIT_NAME IS NULL"),
              1);
}

TEST_F(DetailList, EditorRefusesAnEmptyNumberAndOpensNothingForUndeliveredWindows)
{
    addDetail("A1", "0001", "C1");
    openList();
    prompts.onDialog([&](QDialog *d) {
        return runModal(d, [&, d] {
            TEditArchivesDetailForm *editor = editorOf(d);
            EXPECT_EQ(list->Query->State(), DataSetState::Edit);
            auto *number = qobject_cast<TVelDBEdit *>(editor->VelDBEdit41);
            ASSERT_NE(number, nullptr);
            // Clearing the number and saving gives the required-field message, and the query stays
            // in edit, so cancel leaves 0001 unchanged.
            number->selectAll();
            QTest::keyClick(number, Qt::Key_Delete);
            clickRefused(editor->button_save);
            EXPECT_EQ(prompts.lastText(), "必须输入" + DetailArchiveIdCaption);
            EXPECT_EQ(list->Query->State(), DataSetState::Edit);
            editor->button_cancel->click();
            editor->button_close->click();
        });
    });
    list->button_edit->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_ID = '0001'"), 1);

    // The file window is not offered here; its button only gives the not-provided message.
    list->button_File->click();
    EXPECT_EQ(prompts.lastText(), "该功能尚未提供");
}

TEST_F(DetailList, SettingsDefineADetailFieldShownAtOnce)
{
    addDetail("A1", "0001", "C1");
    openList();
    // Handlers are used in the order the dialogs open: first the designer, then the field chooser
    // that its button opens.
    prompts.onDialog([this](QDialog *d) {
        auto *designer = qobject_cast<TSetArchiveDetailFieldForm *>(d);
        EXPECT_NE(designer, nullptr);
        if (!designer)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), list.data());
        return runModal(d, [designer] {
            QTest::mouseClick(designer->SpeedButton(5), Qt::LeftButton);
            QTest::mouseClick(designer->Button_Close, Qt::LeftButton);
        });
    });
    prompts.onDialog([](QDialog *d) {
        return runModal(d, [d] {
            auto *slot = qobject_cast<TSelectArchiveDetailFieldForm *>(d);
            ASSERT_NE(slot, nullptr);
            slot->VelEdit1->setText(QStringLiteral("页数"));
            slot->VelComboBox1->setCurrentText(QStringLiteral("1数据字段"));
            slot->Button_ok->click();
        });
    });
    list->button_Ok->click();

    // The new caption reaches the query's field and the grid without reopening the list.
    EXPECT_EQ(list->Query->FieldByName("DETAIL_NUMBER_FIELD1").DisplayLabel(), QStringLiteral("页数"));
    QStringList shown;
    for (int c = 0; c < list->DBGrid->ColumnCount(); ++c)
        if (!list->DBGrid->isColumnHidden(c))
            shown << list->DBGrid->ColumnFieldName(c);
    EXPECT_TRUE(shown.contains("DETAIL_NUMBER_FIELD1")) << shown.join(',').toStdString();
}

TEST_F(DetailList, ARenamedDetailTitleRetitlesTheListAndItsCallerButton)
{
    // The title is changed before the list is built. The list is created by hand so that
    // CallerButton can be set before show.
    DetailTitle = QStringLiteral("档案明细资料");
    QPushButton callerButton(DetailTitle);
    list = TVelAppPopForm::Create<TSelectArchivesDetailForm>();
    list->MasterDataSet = master;
    list->Rights = allRights();
    list->CallerButton = &callerButton;
    list->show();
    prompts.onDialog([](QDialog *d) {
        return runModal(d, [d] {
            auto *designer = qobject_cast<TSetArchiveDetailFieldForm *>(d);
            ASSERT_NE(designer, nullptr);
            // This button opens the title window, which the second handler fills in.
            designer->BitBtn1->click();
        });
    });
    prompts.onDialog([](QDialog *d) {
        return runModal(d, [d] {
            auto *title = qobject_cast<TSetTitleNameForm *>(d);
            ASSERT_NE(title, nullptr);
            title->VelEdit1->setText(QStringLiteral("卷内"));
            title->Button_ok->click();
        });
    });
    list->button_Ok->click();

    // The new title reaches the shared title, the window caption and the caller's button.
    EXPECT_EQ(DetailTitle, QStringLiteral("卷内"));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("卷内显示窗口"));
    EXPECT_EQ(callerButton.text(), QStringLiteral("卷内"));
}

// A screen reader is given the columns the clerk sees, by their captions:
// the two key columns the grid hides are no part of its table.
TEST_F(DetailList, TheGridGivesScreenReadersOnlyTheColumnsShown)
{
    addDetail("A1", "0001", "C1");
    openList();
    QTableView *grid = list->DBGrid;
    QStringList shown;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            shown << grid->model()->headerData(c, Qt::Horizontal).toString();
    ASSERT_FALSE(shown.isEmpty());
    // The accessible table interface is compared with the visible headers collected above.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    QStringList given;
    for (int c = 0; c < table->tableInterface()->columnCount(); ++c)
        given << table->tableInterface()->columnDescription(c);
    EXPECT_EQ(given, shown);
    // The raw names of the two key fields must not appear among the descriptions.
    EXPECT_FALSE(given.contains("ARCHIVE_RECORD_ID"));
    EXPECT_FALSE(given.contains("DETAIL_RECORD_ID"));
}

