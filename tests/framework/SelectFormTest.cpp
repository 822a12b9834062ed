// The row picker: its column fitting, and choosing or closing with the keys,
// the buttons and the mouse over a real query.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "RunModal.h"
#include "framework/KeyboardFocus.h"
#include "framework/SelectForm.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/DataSetTableModel.h"
#include "platform/Field.h"
#include "platform/SqlQuery.h"
#include "support/TestSupport.h"

namespace {

using testing_support::u8;

// Appends times copies of width to head; for example, repeated({21, 17}, 6, 2) gives {21, 17, 6,
// 6}.
std::vector<int> repeated(std::vector<int> head, int width, int times)
{
    head.insert(head.end(), std::size_t(times), width);
    return head;
}

// The expectations trace this rule. Below a total of 102, each of n columns gains round((102 -
// sum) / n - 1), so {20} gains 81. From 102 up, d = round((sum - 102) / n - 1). A column above
// 10d, 8d, 6d or 3d then loses 4d, 3d, 2d or d. So at a total of 142 over four columns, d = 9, and
// only the 100-wide column, above 90, loses 36.
TEST(SelectFormFitting, FitsColumnWidthsTowardsTheGrid)
{
    const struct {
        const char *what;
        std::vector<int> widths;
        std::vector<int> fitted;
    } cases[] = {
        {"one narrow column widens to 101", {20}, {101}},
        // d = 9: only columns above 3d lose anything, the widest most.
        {"sum 142 over four columns", {100, 20, 12, 10}, {64, 20, 12, 10}},
        // (102 - 97) / 2 - 1 = 1.5 and (102 - 95) / 2 - 1 = 2.5 both round to 2.
        {"half rounds to even (1.5)", {50, 47}, {52, 49}},
        {"half rounds to even (2.5)", {50, 45}, {52, 47}},
        // At exactly 102, d = round(-1) = -1 and every column gains 4.
        {"exactly the grid's width", {51, 51}, {55, 55}},
        // d = 2: above 20 loses 8, above 16 loses 6, above 12 loses 4, above 6 loses 2.
        {"every shrinking step", repeated({21, 17, 13, 7}, 6, 16), repeated({13, 11, 9, 5}, 6, 16)},
        // 100 columns of one character: d = -1 would leave them 0 wide.
        {"a column never vanishes", repeated({2}, 1, 98), repeated({1}, 1, 98)},
        {"no columns", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSelectForm::FitColumnWidths(c.widths), c.fitted) << c.what;
}

// Each test gets its own database with a three-row code table. The form's query reads that
// database, not the shared instance.
class SelectFormTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        db.exec("CREATE TABLE CODES (CODE VARCHAR(8) PRIMARY KEY, NAME VARCHAR(20))");
        db.exec(u8("INSERT INTO CODES VALUES ('01','合同'),('02','图纸'),('03','凭证')"));
        form = std::make_unique<TSelectForm>();
        form->Query_Select->setDatabase(&db);
    }
    void TearDown() override
    {
        form.reset();
        db.close();
        TempFolderTest::TearDown();
    }

    void open(const char *where = "")
    {
        // The optional condition goes between the table and ORDER BY. Without one, the rows come
        // in code order 01, 02, 03.
        form->Query_Select->SQL().setText(QStringLiteral("SELECT CODE, NAME FROM CODES %1 ORDER BY CODE").arg(where));
        form->Query_Select->Open();
    }

    // Runs the form modally. A window the steps leave open is closed with -1, so the result tells
    // which step failed.
    int run(std::function<void()> user) { return runModal(form.get(), std::move(user)); }

    // The CODE of the query's current record: what a caller reads after the window closes.
    QString chosenCode() const { return form->Query_Select->FieldByName("CODE").AsString(); }

    Database db;
    std::unique_ptr<TSelectForm> form;
};

TEST_F(SelectFormTest, ShowsTheListFittedWithTheGridFocused)
{
    open();
    int result = run([this] {
        EXPECT_TRUE(form->DBGrid->hasFocus());
        // 8 + 20 characters widen by round(74 / 2 - 1) = 36 each.
        EXPECT_EQ(form->Query_Select->FieldByName("CODE").DisplayWidth(), 44);
        // NAME widens by the same 36, from 20 to 56.
        EXPECT_EQ(form->Query_Select->FieldByName("NAME").DisplayWidth(), 56);
        const QHeaderView *header = form->DBGrid->horizontalHeader();
        EXPECT_GT(header->sectionSize(1), header->sectionSize(0));
        EXPECT_GT(header->sectionSize(0), 44 * 4);
        // The grid reports 100 rows although the query holds three.
        EXPECT_EQ(form->DBGrid->RowCount(), 100);
        form->Button_Cancel->click();
    });
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(form->windowTitle(), u8("数据选择窗口"));
    EXPECT_EQ(form->size(), QSize(660, 384));
    EXPECT_EQ(form->Button_OK->text(), u8("确认[F3]"));
    EXPECT_EQ(form->Button_Cancel->text(), u8("关闭[F12]"));
}

// Enter chooses the row wherever the focus is, 关闭 included; Esc and F12
// close without a choice.
TEST_F(SelectFormTest, KeysChooseTheRowTheUserMovedToOrCloseFromEveryControl)
{
    KeyboardFocus::install(); // Enter on buttons as the program has it
    enum Control { Grid, Ok, Close };
    const struct {
        Control focus;
        Qt::Key key;
        int result;
    } cases[] = {
        {Grid, Qt::Key_F3, QDialog::Accepted},      {Grid, Qt::Key_Return, QDialog::Accepted},
        {Grid, Qt::Key_Enter, QDialog::Accepted},   {Grid, Qt::Key_F12, QDialog::Rejected},
        {Grid, Qt::Key_Escape, QDialog::Rejected},  {Ok, Qt::Key_Return, QDialog::Accepted},
        {Ok, Qt::Key_Escape, QDialog::Rejected},    {Close, Qt::Key_Return, QDialog::Accepted},
        {Close, Qt::Key_Enter, QDialog::Accepted},  {Close, Qt::Key_Escape, QDialog::Rejected},
        {Close, Qt::Key_F3, QDialog::Accepted},
    };
    // Each case needs a new form, because the previous modal run has already ended it with a
    // result.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.focus << " key " << c.key);
        form = std::make_unique<TSelectForm>();
        form->Query_Select->setDatabase(&db);
        open();
        const int result = run([&] {
            // Down moves the current record from 01 to 02 before the focus is placed, so every
            // case, accepted or rejected, ends on 02.
            QTest::keyClick(form->DBGrid, Qt::Key_Down);
            QWidget *const controls[] = {form->DBGrid, form->Button_OK, form->Button_Cancel};
            controls[c.focus]->setFocus(Qt::TabFocusReason);
            QTest::keyClick(controls[c.focus], c.key);
        });
        EXPECT_EQ(result, c.result);
        // Closing without a choice still leaves the record the user moved to as current, so a
        // caller must check the result first.
        EXPECT_EQ(chosenCode(), "02");
    }
}

TEST_F(SelectFormTest, DoubleClickChoosesOnlyOnAGridWithRows)
{
    open();
    int result = run([this] {
        // Row 2, column 1 is the third code's NAME cell.
        const QRect third = form->DBGrid->visualRect(form->gridModel()->index(2, 1));
        QTest::mouseDClick(form->DBGrid->viewport(), Qt::LeftButton, {}, third.center());
    });
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(chosenCode(), "03");

    form = std::make_unique<TSelectForm>();
    form->Query_Select->setDatabase(&db);
    // No code equals 'none', so the grid has no rows to double-click.
    open("WHERE CODE = 'none'");
    bool stayed = false;
    result = run([&] {
        QTest::mouseDClick(form->DBGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        // Read inside the run, because once exec returns the window is closed either way.
        stayed = form->isVisible();
        // Enter chooses even here; the caller then reads no row.
        QTest::keyClick(form->DBGrid, Qt::Key_Return);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_TRUE(form->Query_Select->IsEmpty());
}

} // namespace
