// The lendings of an archive record as the user sees them: the colours of
// open and overdue lendings, the moves through the archives, the editor with
// its automatic numbering, its refusals in order and the duplicate check, and
// the print fields handed to lending templates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/KeyTyping.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "platform/SqlQuery.h"
#include "records/LendColours.h"
#include "records/SelectArchivesLendForm.h"
#include "reports/SelectPrintTableForm.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::click;
using testing_support::u8;

// The lists work on the day they are opened.
const QDate Today = QDate::currentDate();
// Formats today shifted by `offset` days as yyyy-MM-dd, the form the editor fields show and the
// lend table returns; for example, day(-1) is yesterday's date in that form.
QString day(int offset = 0) { return Today.addDays(offset).toString("yyyy-MM-dd"); }
// The four-digit year that prefixes automatic lending numbers: the year followed by an eight-digit
// counter, so the seeded lending is year() + "00000007" and the next new one year() + "00000008".
QString year() { return Today.toString("yyyy"); }

// Signed-in fixture in which user u01 holds every right on the lending program, with three archive
// records M1, M2 and M3 open in `master` in record-id order, so next and prior step through them
// in that order.
class LendFormsTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        // The session date is pinned to today so the editor's default lend date and the stored
        // CREATE_DATE and EDIT_DATE can be compared with day().
        SessionDate = Today.toString("yyyy-MM-dd");
        ArchiveIdCaption = u8("档案编号");
        ArchiveNameCaption = u8("档案名称");
        // Emptying the settings table leaves automatic numbering off unless a test calls
        // setting(); emptying the rights table drops any rows other than the single grant inserted
        // below.
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        db().exec("DELETE FROM SYS_ID_TABLE");
        // 档案借阅管理 is program 7 of group 1.
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, EDIT_RIGHT, DElETE_RIGHT, "
                     "BROWSE_RIGHT, PRINT_RIGHT) VALUES ('u01', 1, 7, '是', '是', '是', '是', '是')"));
        // All three records share one archive type, so the list and the numbering see them as
        // siblings.
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                     "VALUES ('M1', '001', 'WS-001', '合同一'), ('M2', '001', 'WS-002', '合同二'), "
                     "('M3', '001', 'WS-003', '合同三')"));
        master.SQL().setText("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID");
        master.Open();
    }
    void TearDown() override
    {
        // The list holds `master` as its MasterDataSet, so it is deleted before the query closes;
        // deleting a null list is a no-op.
        delete list;
        master.Close();
        SignedInTest::TearDown();
    }

    void lend(const char *id, const char *record, const QVariant &limit, const QVariant &returned = {},
              const char *name = "李四")
    {
        // Every lending gets the same fixed lend date; an empty QVariant for `limit` or `returned`
        // stores NULL, which means no due date or not yet returned.
        db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, "
                  "RETURN_LIMIT_DATE, RETURN_DATE) VALUES (:I, :R, :N, '2024-03-01', :L, :B)",
                  {{"I", id}, {"R", record}, {"N", u8(name)}, {"L", limit}, {"B", returned}});
    }
    void setting(const char *name, const char *value)
    {
        // For example, setting("档案借阅编号", "是") turns on automatic lending numbers, which the list
        // reports through AutoNumber.
        db().exec("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (:N, :V)", {{"N", u8(name)}, {"V", u8(value)}});
    }

    // The list over the master's current record, shown as the archive window shows it.
    TSelectArchivesLendForm *open(const QString &record = "M1")
    {
        // EXPECT rather than ASSERT because this helper returns a value; positioning the master
        // first decides which archive's lendings the new list loads.
        EXPECT_TRUE(master.Locate("ARCHIVE_RECORD_ID", record));
        list = TVelAppPopForm::Create<TSelectArchivesLendForm>();
        list->MasterDataSet = &master;
        // A fixed size gives the grid room for every column and for the pixel sampling in the
        // colour test.
        list->resize(800, 440);
        list->show();
        QApplication::processEvents();
        return list;
    }
    QStringList listed() const
    {
        // Reads LEND_ID by row index in display order, without moving the query's cursor.
        QStringList out;
        TVelQuery *q = list->Query;
        for (int r = 0; r < q->RecordCount(); ++r)
            out << q->textAt(r, q->FindField("LEND_ID"));
        return out;
    }
    QStringList stored(const QString &columns = "LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME")
    {
        QStringList out;
        // Reads the table directly, bypassing the form; each row's cells are joined with '|' and
        // NULL reads as an empty string, so two missing dates end a row with "||".
        auto st = db().prepare("SELECT " + columns + " FROM VEL_ARCHIVE_LEND_TABLE ORDER BY LEND_ID");
        while (st->step()) {
            QStringList cells;
            for (int i = 0; i < st->columnCount(); ++i)
                cells << st->value(i).toString();
            out << cells.join('|');
        }
        return out;
    }

    // Runs the lending editor that `button` opens; `user` acts in it.
    void inEditor(QAbstractButton *button, const std::function<void(TEditArchivesLendForm *)> &user)
    {
        // The editor is modal, so clicking `button` would block; the dialog hook shows it, lets
        // `user` act, then cancels any edit still open so no half-made lending survives. `ran`
        // stays false when the click refuses instead of opening the editor.
        bool ran = false;
        prompts.onDialog([&](QDialog *d) {
            auto *editor = qobject_cast<TEditArchivesLendForm *>(d);
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return int(QDialog::Rejected);
            // The editor must be parented to the list it was opened from.
            EXPECT_EQ(editor->parentWidget(), list);
            d->show();
            QApplication::processEvents();
            user(editor);
            ran = true;
            if (editor->EditDataSet->State() != DataSetState::Browse)
                click(editor->button_cancel);
            d->hide();
            return d->result();
        });
        click(button);
        EXPECT_TRUE(ran);
    }
    // Clears the field first (select all plus Delete for line edits, Delete alone for other
    // widgets), then types key by key so the widget's own key handling runs.
    static void type(QWidget *editor, const QString &text)
    {
        editor->setFocus();
        if (auto *e = qobject_cast<QLineEdit *>(editor))
            e->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        typeText(editor, text);
    }

    SqlQuery master;
    TSelectArchivesLendForm *list = nullptr;
    PromptRecorder prompts;
};

TEST_F(LendFormsTest, RowsAreColouredByReturnAndDueDate)
{
    // BGR constants are converted to QColor so they can be compared with grabbed pixels and with
    // the canvas.
    const QColor pink = ColorFromBgr(LendNoLimitBackground), red = ColorFromBgr(LendOverdueBackground);
    const QColor lightRed = ColorFromBgr(LendOverdueSelectedText);
    const struct
    {
        const char *id;
        // 99 is a sentinel turned into NULL by the insert loop below.
        int limit;    // days from today; 99: none
        int returned; // days from today; 99: not returned
        bool plain;   // the grid's own colour
        QColor background;
        QColor selectedText;
    } rows[] = {
        {"L1", -5, -1, true, {}, {}},          // came back late: still the default look
        {"L2", 99, 99, false, pink, ColorFromBgr(LendNoLimitSelectedText)}, // out without a due date
        {"L3", -1, 99, false, red, lightRed},  // due yesterday: overdue
        {"L4", 0, 99, false, red, lightRed},   // due today: overdue, the last day included
        {"L5", 1, 99, true, {}, {}},           // due tomorrow
    };
    for (const auto &r : rows)
        lend(r.id, "M1", r.limit == 99 ? QVariant() : QVariant(Today.addDays(r.limit)),
             r.returned == 99 ? QVariant() : QVariant(Today.addDays(r.returned)));
    TSelectArchivesLendForm *f = open();
    ASSERT_EQ(listed(), (QStringList{"L1", "L2", "L3", "L4", "L5"}));
    TVelNDBGrid *grid = f->DBGrid;
    // Samples column 1 near its right edge at mid-height, away from the text, on a fresh grab of
    // the viewport.
    auto pixel = [grid](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        const QImage image = grid->viewport()->grab().toImage();
        return QColor(image.pixel(cell.right() - 3, cell.center().y()));
    };
    // The first row is the selected one; the colours of the others are their own.
    f->Query->Last();
    QApplication::processEvents();
    // L1 stays plain although its due date has passed because it came back; L4 is red because a
    // due date of today already counts as overdue while the item is out.
    for (int i = 0; i < 4; ++i) {
        const auto &r = rows[i];
        EXPECT_EQ(pixel(i), r.plain ? grid->Color() : r.background) << r.id;
    }
    // In the selected row only the text changes colour.
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    for (int i = 0; i < 5; ++i) {
        const auto &r = rows[i];
        // Feeds the grid's cell-attribute handler a canvas set up as a selected cell; the brush
        // must stay the highlight in every case, plain rows keep DrawSelected, and coloured rows
        // only change the font colour.
        TGridCellCanvas canvas;
        canvas.Row = i;
        canvas.Data = f->Query;
        canvas.Brush = QBrush(highlight);
        canvas.FontColor = Qt::white;
        canvas.DrawSelected = true;
        grid->OnApplyCellAttr(grid, nullptr, canvas, TGridDrawStateFlag::Selected);
        EXPECT_EQ(canvas.Brush.color(), highlight) << r.id;
        if (r.plain)
            EXPECT_TRUE(canvas.DrawSelected) << r.id;
        else
            EXPECT_EQ(canvas.FontColor, r.selectedText) << r.id;
    }
}

TEST_F(LendFormsTest, EveryColumnIsWideEnoughForItsTitle)
{
    open();
    // clippedTitles lists titles that do not fit their column; an empty list means all fit.
    EXPECT_EQ(testing_support::clippedTitles(*list->DBGrid), QStringList());
}

TEST_F(LendFormsTest, MovingThroughTheArchivesReloadsTheLendings)
{
    lend("L1", "M1", {});
    lend("L2", "M2", {});
    lend("L3", "M2", {});
    TSelectArchivesLendForm *f = open("M2");
    // The label joins caption and value with ": " and separates the two pairs with two spaces.
    EXPECT_EQ(f->Label240->text(), u8("档案编号: WS-002  档案名称: 合同二"));
    EXPECT_EQ(listed(), (QStringList{"L2", "L3"}));

    click(f->button1_next);
    EXPECT_EQ(f->Label240->text(), u8("档案编号: WS-003  档案名称: 合同三"));
    EXPECT_EQ(listed(), QStringList());
    // Stepping onto the last record is silent; only trying to step past it prompts.
    EXPECT_TRUE(prompts.texts().isEmpty());
    click(f->button1_next);
    EXPECT_EQ(prompts.texts(), QStringList{u8("已到最后一个纪录")});

    prompts.clear();
    click(f->button1_first);
    EXPECT_EQ(master.FieldByName("ARCHIVE_RECORD_ID").AsString(), "M1");
    EXPECT_EQ(listed(), QStringList{"L1"});
    click(f->button1_prior);
    EXPECT_EQ(prompts.texts(), QStringList{u8("已到第一个纪录")});
    click(f->button1_last);
    EXPECT_EQ(f->Label240->text(), u8("档案编号: WS-003  档案名称: 合同三"));

    // Without a name caption only the number is shown.
    ArchiveNameCaption.clear();
    click(f->button1_prior);
    EXPECT_EQ(f->Label240->text(), u8("档案编号: WS-002"));

    // A right click in the list offers the default column layout again.
    prompts.clear();
    // Answering No keeps the current layout; only the question text is checked.
    prompts.answer(QMessageBox::No);
    QTest::mouseClick(f->DBGrid->viewport(), Qt::RightButton, {}, QPoint(20, 40));
    EXPECT_EQ(prompts.texts(), QStringList{u8("是否恢复默认显示设置 ?")});
}

TEST_F(LendFormsTest, AutomaticNumbersAreReadOnlyAndOneSeriesOverTheTable)
{
    // Seeding number 7 on M3 while opening M1, which has no lendings, shows the counter is shared
    // by every archive and not kept per archive.
    setting("档案借阅编号", "是");
    lend(qPrintable(year() + "00000007"), "M3", {});
    TSelectArchivesLendForm *f = open("M1");
    EXPECT_TRUE(f->AutoNumber);
    inEditor(f->button_add, [&](TEditArchivesLendForm *e) {
        EXPECT_TRUE(e->AutoNumber);
        EXPECT_TRUE(e->VelDBEdit1->ReadOnly());
        // ClickFocus together with ReadOnly keeps Tab from stopping on the generated number, which
        // is why the borrower field gets the first focus.
        EXPECT_EQ(e->VelDBEdit1->focusPolicy(), Qt::ClickFocus);
        EXPECT_EQ(e->VelDBEdit1->text(), year() + "00000008");
        // The lend date defaults to the session date.
        EXPECT_EQ(e->VelDBComboEdit2->text(), day());
        EXPECT_EQ(QApplication::focusWidget(), e->VelDBComboEdit1);
        type(e->VelDBComboEdit1, u8("王五"));
        click(e->button_save);
    });
    // The next archive's lending continues the same series.
    click(f->button1_next);
    inEditor(f->button_add, [&](TEditArchivesLendForm *e) {
        type(e->VelDBComboEdit1, u8("赵六"));
        click(e->button_save);
    });
    // Neither save may raise a prompt; the stream operator prints any that appear.
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(stored(), (QStringList{year() + u8("00000007|M3|李四"), year() + u8("00000008|M1|王五"),
                                     year() + u8("00000009|M2|赵六")}));
    // A new lending records who created it and on which day.
    EXPECT_EQ(stored("CREATE_NAME, CREATE_DATE").last(), u8("张三|") + day());
}

// The refusals in their order: the three empty fields, a due date and a
// return date before the lend date, a repeated number; each leaves the
// keyboard in its field.
TEST_F(LendFormsTest, SavingRefusesEmptyFieldsInOrderAndARepeatedNumber)
{
    lend("J-1", "M2", {});
    TSelectArchivesLendForm *f = open("M1");
    // The settings table is empty here, so the number is typed by hand and gets the first focus.
    EXPECT_FALSE(f->AutoNumber);
    inEditor(f->button_add, [&](TEditArchivesLendForm *e) {
        EXPECT_FALSE(e->VelDBEdit1->ReadOnly());
        EXPECT_EQ(QApplication::focusWidget(), e->VelDBEdit1);
        // Clearing the default lend date makes the second refusal reachable.
        e->EditDataSet->FieldByName("LEND_DATE").Clear();
        const struct
        {
            QWidget *fill; // filled before the next save
            QString text;
            const char *refusal;
            QWidget *focused;
        } steps[] = {
            {nullptr, {}, "必须输入借阅编号", e->VelDBEdit1},
            {e->VelDBEdit1, "J-1", "必须选择借阅日期", e->VelDBComboEdit2},
            {e->VelDBComboEdit2, "2024-03-12", "必须输入借阅人员", e->VelDBComboEdit1},
            // Due the day before it was lent.
            {e->VelDBComboEdit1, u8("王五"), nullptr, nullptr},
            {e->VelDBComboEdit4, "2024-03-11", "归还期限不能早于借阅日期", e->VelDBComboEdit4},
            // Back the day before it was lent.
            {e->VelDBComboEdit4, "2024-03-12", nullptr, nullptr},
            {e->VelDBComboEdit3, "2024-03-11", "归还日期不能早于借阅日期", e->VelDBComboEdit3},
            {e->VelDBComboEdit3, "2024-03-12", "借阅编号重复", nullptr},
        };
        // Steps with no refusal only fill a field without saving, preparing the next check: the
        // borrower is typed, then a due date one day before the lend date is refused; a due date
        // equal to the lend date passes, and so on. After every refusal the record is still in
        // Insert state.
        for (const auto &s : steps) {
            if (s.fill)
                type(s.fill, s.text);
            if (!s.refusal)
                continue;
            prompts.clear();
            click(e->button_save);
            EXPECT_EQ(prompts.texts(), QStringList{u8(s.refusal)});
            if (s.focused) {
                EXPECT_EQ(QApplication::focusWidget(), s.focused) << s.refusal;
            }
            EXPECT_EQ(e->EditDataSet->State(), DataSetState::Insert) << s.refusal;
        }
        // A fresh number is all that was left to correct.
        type(e->VelDBEdit1, "J-2");
        prompts.clear();
        click(e->button_save);
        EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    });
    // J-1 is untouched, and due and return dates equal to the lend date were accepted.
    EXPECT_EQ(stored("LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, RETURN_LIMIT_DATE, RETURN_DATE"),
              (QStringList{u8("J-1|M2|李四|2024-03-01||"), u8("J-2|M1|王五|2024-03-12|2024-03-12|2024-03-12")}));
    EXPECT_EQ(listed(), QStringList{"J-2"});

    // Editing on an empty list is refused; editing keeps the number editable
    // and records the editor.
    click(f->button1_last);
    prompts.clear();
    click(f->button_edit);
    EXPECT_EQ(prompts.texts(), QStringList{u8("没有档案资料")});
    click(f->button1_first);
    inEditor(f->button_edit, [&](TEditArchivesLendForm *e) {
        // Under manual numbering the number field keeps the focus when editing.
        EXPECT_EQ(QApplication::focusWidget(), e->VelDBEdit1);
        type(e->VelDBEdit2, u8("催还"));
        click(e->button_save);
    });
    // The note field is stored in NOTE, and editing records the editor's name and the day.
    EXPECT_EQ(stored("LEND_ID, NOTE, EDIT_NAME, EDIT_DATE").last(), u8("J-2|催还|张三|") + day());
}

// 关闭F12 after 保存F8 closes the lending editor without a new lending.
TEST_F(LendFormsTest, F12AfterASaveClosesTheEditorWithoutANewLending)
{
    TSelectArchivesLendForm *f = open("M1");
    bool closed = false;
    inEditor(f->button_add, [&](TEditArchivesLendForm *e) {
        type(e->VelDBEdit1, "J-7");
        type(e->VelDBComboEdit1, u8("王五"));
        // F8 saves the lending, after which the dataset is back in Browse.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
        ASSERT_EQ(e->EditDataSet->State(), DataSetState::Browse);
        // After the save no widget may have focus, so the key goes to the editor itself in that
        // case.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : e, Qt::Key_F12);
        QApplication::processEvents();
        closed = !e->isVisible();
        // F12 closed the dialog without opening a new insert.
        EXPECT_EQ(e->EditDataSet->State(), DataSetState::Browse);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(listed(), QStringList{"J-7"});
    EXPECT_EQ(stored("LEND_ID"), QStringList{"J-7"});
}

// After 删除F7 the lending that moved up into the deleted row is current (the
// new last one when the last goes), in the query and in the grid.
TEST_F(LendFormsTest, DeletingARowLeavesTheLendingThatMovedIntoItsPlaceCurrent)
{
    const struct
    {
        int row;
        const char *next;
    } cases[] = {{0, "J-2"}, {2, "J-4"}, {4, "J-4"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // Each case starts from the same five lendings and a freshly opened list.
        db().exec("DELETE FROM VEL_ARCHIVE_LEND_TABLE");
        for (const char *id : {"J-1", "J-2", "J-3", "J-4", "J-5"})
            lend(id, "M1", {});
        TSelectArchivesLendForm *f = open("M1");
        f->DBGrid->setFocus();
        for (int i = 0; i < c.row; ++i)
            QTest::keyClick(f->DBGrid, Qt::Key_Down);
        // Confirms the Down keys moved the query's cursor along with the grid.
        ASSERT_EQ(f->Query->FieldByName("LEND_ID").AsString(), QStringLiteral("J-%1").arg(c.row + 1));
        prompts.answer(QMessageBox::Yes);
        QTest::keyClick(f->DBGrid, Qt::Key_F7);
        EXPECT_EQ(stored("LEND_ID").size(), 4);
        EXPECT_EQ(f->Query->FieldByName("LEND_ID").AsString(), u8(c.next));
        // RecNo counts from 1 and grid rows from 0, hence the minus one.
        EXPECT_EQ(f->DBGrid->currentIndex().row(), f->Query->RecNo() - 1);
        // Clearing `list` lets the next case open a new form and keeps TearDown from deleting this
        // one twice.
        delete list;
        list = nullptr;
    }
}

TEST_F(LendFormsTest, PrintingPutsTheLendingFieldsAfterTheMasterFieldsAndClearsTheRest)
{
    lend("L1", "M2", {});
    // The archive window's array after a detail print: master fields before
    // 48, detail fields from 48 to 96.
    TPrintFieldsArray fields = makeSharedArray<TPrintFields>(110);
    (*fields)[0] = {"ARCHIVE_TYPE_NAME", u8("档案类别"), "M", true, false};
    for (int i = 48; i <= 96; ++i)
        (*fields)[i] = {QString("DETAIL_FIELD%1").arg(i), u8("明细"), "D", true, true};
    TSelectArchivesLendForm *f = open("M2");
    f->PrintFields = fields;
    TSelectPrintTableForm *seen = nullptr;
    QStringList excelTitles, excelColumns;
    // The dialog is rejected, so nothing prints; the hook only records what the list hands to the
    // template chooser.
    prompts.onDialog([&](QDialog *d) {
        seen = qobject_cast<TSelectPrintTableForm *>(d);
        if (seen) {
            EXPECT_EQ(seen->parentWidget(), f);
            EXPECT_EQ(seen->GPRINT_INDEX, "SelectArchivesLend");
            EXPECT_EQ(seen->PrintKind, 2);
            EXPECT_EQ(seen->MasterDataSetLine, "M,ArchiveForm.Query");
            EXPECT_EQ(seen->DetailDataSetLine, "D,SelectArchivesLendForm.Query");
            EXPECT_EQ(seen->DetailPrintFields, fields);
            EXPECT_TRUE(seen->Button_Excel->isEnabled());
            for (const auto &t : *seen->ExcelTitles)
                excelTitles << t.Caption + '=' + t.Name;
            for (const auto &c : *seen->ExcelColumns)
                excelColumns << c.Name;
        }
        return int(QDialog::Rejected);
    });
    click(f->Button_Print);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(f->objectName(), "SelectArchivesLendForm");
    EXPECT_EQ(f->Query->objectName(), "Query");
    // The Excel titles pair each caption with the current master record's value.
    EXPECT_EQ(excelTitles, (QStringList{u8("档案编号=WS-002"), u8("档案名称=合同二")}));
    EXPECT_EQ(excelColumns.size(), 11);
    EXPECT_EQ(excelColumns.first(), "LEND_ID");

    // Lists every non-empty slot as index:field:display name:alias.
    auto entries = [&] {
        QStringList out;
        for (int i = 0; i < int(fields->size()); ++i)
            if (!(*fields)[i].FieldName.isEmpty())
                out << QString::number(i) + ':' + (*fields)[i].FieldName + ':' + (*fields)[i].DisplayName + ':'
                           + (*fields)[i].DataSetAlias;
        return out;
    };
    // The slot for the master field keeps its entry, the six lending fields fill 48 to 53, and the
    // other detail slots up to 96 are cleared.
    const QStringList expected{u8("0:ARCHIVE_TYPE_NAME:档案类别:M"),   u8("48:LEND_ID:借阅编号:D"),
                               u8("49:LEND_DATE:借阅日期:D"),          u8("50:LEND_NAME:借阅人员:D"),
                               u8("51:RETURN_LIMIT_DATE:归还期限:D"), u8("52:RETURN_DATE:归还日期:D"),
                               u8("53:NOTE:借阅备注:D")};
    EXPECT_EQ(entries(), expected);
    // A second print writes the same entries.
    click(f->Button_Print);
    EXPECT_EQ(entries(), expected);
}

} // namespace
