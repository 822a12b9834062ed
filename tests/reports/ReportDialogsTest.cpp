// The cell and table dialogs of the designer, driven as a user drives them,
// and what their OK writes into the cells of an editor control.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "ControlTestSupport.h"
#include "platform/ConvertError.h"
#include "reports/BorderForm.h"
#include "reports/ColorForm.h"
#include "reports/DiagonalForm.h"
#include "reports/REPmessform.h"
#include "reports/VSplitForm.h"
#include "reports/frmNewTable.h"

using namespace control_test;

namespace {

using ReportDialogsTest = ControlTest;

// Presses OK (or Cancel) of the dialog the next execDialog runs, after `act`.
template <class Form>
std::function<int(QDialog *)> confirm(std::function<void(Form *)> act, bool ok = true)
{
    return [act, ok](QDialog *d) {
        auto *form = static_cast<Form *>(d);
        act(form);
        (ok ? form->BitBtn1 : form->BitBtn2)->click();
        return form->result();
    };
}

// Each dialog must have its exact caption, a size that cannot be changed because minimum and
// maximum are equal, and the starting values checked after the loop.
TEST_F(ReportDialogsTest, CaptionsAndDefaults)
{
    TfrmNewTable newTable;
    TBorderForm border;
    TDiagonalForm diagonal;
    TColorForm color;
    TVSplitForm split;
    TREPmessform wait;
    // The caption string also labels a failing size check, so the failing dialog can be told
    // apart.
    const struct {
        QDialog *dialog;
        const char *caption;
    } dialogs[] = {{&newTable, "请输入表格的行列的数目"}, {&border, "边框线"},    {&diagonal, "斜线设置"},
                   {&color, "颜色设置"},                 {&split, "横向拆分单元格"}, {&wait, "提示"}};
    for (const auto &d : dialogs) {
        EXPECT_EQ(d.dialog->windowTitle(), QString::fromUtf8(d.caption));
        EXPECT_EQ(d.dialog->minimumSize(), d.dialog->maximumSize()) << d.caption;
    }
    EXPECT_EQ(newTable.Edit1->text(), QStringLiteral("10"));
    EXPECT_EQ(newTable.Edit2->text(), QStringLiteral("6"));
    // The border form opens with all four sides checked.
    for (QCheckBox *box : {border.LeftLine, border.TopLine, border.RightLine, border.BottomLine})
        EXPECT_TRUE(box->isChecked());
    // Each of the four width spin boxes runs from 1 to 6 and starts at 1.
    for (QSpinBox *spin : {border.SpinEdit1, border.SpinEdit2, border.SpinEdit3, border.SpinEdit4})
        EXPECT_EQ((QList<int>{spin->minimum(), spin->maximum(), spin->value()}), (QList<int>{1, 6, 1}));
    // With no diagonal box checked, the bit set is 0.
    EXPECT_EQ(diagonal.DiagonalBits(), 0);
    EXPECT_EQ((QList<int>{split.VSplitCount->minimum(), split.VSplitCount->maximum(), split.VSplitCount->value()}),
              (QList<int>{2, 50, 2}));
    // The wait dialog has a fixed 237 by 91 size and no close button in its title bar.
    EXPECT_EQ(wait.size(), QSize(237, 91));
    EXPECT_FALSE(wait.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(newTable.BitBtn1->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(newTable.BitBtn2->text(), QString::fromUtf8("取消"));
}

TEST_F(ReportDialogsTest, NewTableTakesOnlyDigits)
{
    TfrmNewTable form;
    prompts.onDialog(confirm<TfrmNewTable>([](TfrmNewTable *f) {
        f->Edit1->clear();
        // Edit1 is emptied before "1a2" is typed, and the test expects only the digits to survive:
        // "12".
        QTest::keyClicks(f->Edit1, QStringLiteral("1a2"));
        // Edit2 still holds its default "6"; "-x " adds nothing, Backspace removes the 6 and the 3
        // is typed, leaving "3".
        QTest::keyClicks(f->Edit2, QStringLiteral("-x "));
        QTest::keyClick(f->Edit2, Qt::Key_Backspace);
        QTest::keyClick(f->Edit2, Qt::Key_3);
    }));
    ASSERT_EQ(UserPrompts::execDialog(&form), QDialog::Accepted);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("12"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("3"));
    // ColumnCount reads Edit2 and LineCount reads Edit1, so the table gets 12 lines of 3 cells
    // each.
    ASSERT_TRUE(control.NewTable(form.ColumnCount(), form.LineCount()));
    EXPECT_EQ(control.Lines.size(), 12);
    EXPECT_EQ(control.Lines[0]->Cells.size(), 3);

    // An emptied count is not a number.
    form.Edit1->clear();
    // LineCount converts Edit1's text and throws ConvertError when that text is empty.
    EXPECT_THROW(form.LineCount(), ConvertError);
}

// From the keyboard alone: a typed count replaces the one shown, Tab moves
// on to the next count, Ctrl+A selects a count to type over.
TEST_F(ReportDialogsTest, NewTableIsFilledFromTheKeyboard)
{
    TfrmNewTable form;
    prompts.onDialog([](QDialog *d) {
        auto *f = static_cast<TfrmNewTable *>(d);
        // The form is shown and made active so that real focus and Tab order apply, which a hidden
        // dialog would not give.
        f->show();
        QApplication::setActiveWindow(f);
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        // Each key goes to whatever widget holds focus at that moment, and processEvents lets a
        // focus change settle before the next check.
        auto type = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, mods);
            QApplication::processEvents();
        };
        EXPECT_EQ(QApplication::focusWidget(), f->Edit1);
        // Edit1 started with "10" and must end as "3", so typing into the focused count replaces
        // its text instead of adding to it.
        type(Qt::Key_3);
        type(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), f->Edit2);
        type(Qt::Key_4);
        // Ctrl+A selects the "4" just typed, so the 5 replaces it and the final text is "5".
        type(Qt::Key_A, Qt::ControlModifier);
        type(Qt::Key_5);
        type(Qt::Key_Tab);
        // The Tab order runs Edit1, Edit2, then the OK button.
        EXPECT_EQ(QApplication::focusWidget(), f->BitBtn1);
        f->BitBtn1->click();
        return f->result();
    });
    ASSERT_EQ(UserPrompts::execDialog(&form), QDialog::Accepted);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("3"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("5"));
    for (QLineEdit *edit : {form.Edit1, form.Edit2})
        EXPECT_FALSE(edit->accessibleName().isEmpty());
}

TEST_F(ReportDialogsTest, BorderDialogWritesFlagsAndWidths)
{
    makeTable(3, 2);
    cell(0, 1)->SetTopBorderWidth(3);
    cell(0, 1)->SetRightBorder(0);
    select({{0, 1}, {1, 1}});

    TBorderForm form;
    // LoadFromCell copies a cell's border flags and widths into the form; SpinEdit2 mirrors the
    // top width, which is 1 for the current cell and 3 after cell(0, 1) is loaded.
    form.LoadFromCell(*control.CurrentCell);
    EXPECT_TRUE(form.RightLine->isChecked());
    EXPECT_EQ(form.SpinEdit2->value(), 1);
    form.LoadFromCell(*cell(0, 1));
    EXPECT_FALSE(form.RightLine->isChecked());
    EXPECT_EQ(form.SpinEdit2->value(), 3);

    // "取消全部" then OK: no borders, the widths kept.
    prompts.onDialog(confirm<TBorderForm>([](TBorderForm *f) { f->SpeedButton2->click(); }));
    ASSERT_EQ(UserPrompts::execDialog(&form), QDialog::Accepted);
    // ApplyTo writes the form into the selected cells only, so cell(1, 0), which is not selected,
    // keeps its top border.
    form.ApplyTo(control);
    for (const TReportCell *c : {cell(0, 1), cell(1, 1)}) {
        // Both selected cells get the same values, so cell(1, 1) also gets the top width of 3 that
        // was loaded from cell(0, 1).
        EXPECT_EQ((QList<int>{c->LeftBorder, c->TopBorder, c->RightBorder, c->BottomBorder}), (QList<int>{0, 0, 0, 0}));
        EXPECT_EQ((QList<int>{c->LeftBorderWidth, c->TopBorderWidth, c->RightBorderWidth, c->BottomBorderWidth}),
                  (QList<int>{1, 3, 1, 1}));
    }
    EXPECT_EQ(cell(1, 0)->TopBorder, 1);

    // "添加全部" checks all four again and leaves the widths.
    prompts.onDialog(confirm<TBorderForm>([](TBorderForm *f) {
        f->SpeedButton1->click();
        // SpinEdit4 is the bottom width, as the check on BottomBorderWidth below shows.
        f->SpinEdit4->setValue(6);
    }));
    ASSERT_EQ(UserPrompts::execDialog(&form), QDialog::Accepted);
    form.ApplyTo(control);
    EXPECT_EQ(cell(1, 1)->RightBorder, 1);
    EXPECT_EQ(cell(1, 1)->BottomBorderWidth, 6);
    // The top width of 3 written by the first apply is still shown by the form and is written
    // again.
    EXPECT_EQ(cell(1, 1)->TopBorderWidth, 3);
}

TEST_F(ReportDialogsTest, DiagonalDialogBuildsTheBitSet)
{
    TDiagonalForm form;
    const struct {
        QCheckBox *box;
        int bit;
    } boxes[] = {{form.LeftDiagonal1, 0x001},  {form.LeftDiagonal2, 0x002},  {form.LeftDiagonal3, 0x004},
                 {form.RightDiagonal1, 0x100}, {form.RightDiagonal2, 0x200}, {form.RightDiagonal3, 0x400}};
    for (const auto &b : boxes) {
        // Only one box is checked at a time, so each result must be that box's bit alone.
        b.box->setChecked(true);
        EXPECT_EQ(form.DiagonalBits(), b.bit) << b.box->objectName().toStdString();
        b.box->setChecked(false);
    }

    makeTable(2, 1);
    select({{0, 0}});
    // The cell starts with bit 0x001, which the new form does not show.
    control.ApplyDiagonals(0x001);
    TDiagonalForm fresh;
    prompts.onDialog(confirm<TDiagonalForm>([](TDiagonalForm *f) {
        f->LeftDiagonal3->setChecked(true);
        f->RightDiagonal2->setChecked(true);
    }));
    ASSERT_EQ(UserPrompts::execDialog(&fresh), QDialog::Accepted);
    fresh.ApplyTo(control);
    // 0x204 is 0x004 | 0x200 with no 0x001, so ApplyTo replaces the cell's diagonals instead of
    // adding to them.
    EXPECT_EQ(cell(0, 0)->Diagonals, 0x204);
    // The cell that is not selected keeps no diagonals.
    EXPECT_EQ(cell(0, 1)->Diagonals, 0);
}

TEST_F(ReportDialogsTest, ColorDialogAppliesThePanelsColours)
{
    makeTable(2, 1);
    select({{0, 1}});

    // Untouched: the window-text colour on white.
    TColorForm plain;
    prompts.onDialog(confirm<TColorForm>([](TColorForm *) {}));
    ASSERT_EQ(UserPrompts::execDialog(&plain), QDialog::Accepted);
    plain.ApplyTo(control);
    // A form left untouched gives the palette's window-text colour as the text colour and kWhite
    // as the background.
    EXPECT_EQ(cell(0, 1)->TextColor, fromQColor(QApplication::palette().color(QPalette::WindowText)));
    EXPECT_EQ(cell(0, 1)->BackColor, kWhite);

    // A foreground picked; the background's colour dialog cancelled.
    TColorForm form;
    // Each panel button runs a QColorDialog through the same prompts hook, so a handler is set
    // just before each click to give that colour dialog its own answer.
    prompts.onDialog(confirm<TColorForm>([this](TColorForm *f) {
        prompts.onDialog([](QDialog *d) {
            auto *colors = qobject_cast<QColorDialog *>(d);
            EXPECT_NE(colors, nullptr);
            // If the dialog is not a QColorDialog, the handler returns Rejected instead of using a
            // null pointer.
            if (!colors)
                return int(QDialog::Rejected);
            colors->setCurrentColor(QColor(0, 128, 0));
            colors->accept();
            return colors->result();
        });
        f->SpeedButton1->click();
        prompts.onDialog([](QDialog *d) {
            auto *colors = qobject_cast<QColorDialog *>(d);
            EXPECT_NE(colors, nullptr);
            if (!colors)
                return int(QDialog::Rejected);
            colors->setCurrentColor(QColor(0, 0, 255));
            // The colour dialog is rejected after blue was made current, so the background panel
            // must stay white.
            colors->reject();
            return colors->result();
        });
        f->SpeedButton2->click();
    }));
    ASSERT_EQ(UserPrompts::execDialog(&form), QDialog::Accepted);
    EXPECT_EQ(form.PanelTextColor(), colorRef(0, 128, 0));
    EXPECT_EQ(form.PanelBackColor(), kWhite);
    form.ApplyTo(control);
    EXPECT_EQ(cell(0, 1)->TextColor, colorRef(0, 128, 0));
    EXPECT_EQ(cell(0, 1)->BackColor, kWhite);
    // A cell that is not selected keeps its black text.
    EXPECT_EQ(cell(0, 0)->TextColor, kBlack);

    // Cancel: the caller applies nothing.
    TColorForm cancelled;
    prompts.onDialog(confirm<TColorForm>([](TColorForm *) {}, false));
    // A cancelled form returns Rejected, and nothing is applied to the control.
    EXPECT_EQ(UserPrompts::execDialog(&cancelled), QDialog::Rejected);
}

TEST_F(ReportDialogsTest, SplitDialogCountGoesToVSplitCell)
{
    makeTable(6, 1);
    select({{0, 2}});
    TVSplitForm form;
    prompts.onDialog(confirm<TVSplitForm>([](TVSplitForm *f) { f->VSplitCount->setValue(3); }));
    ASSERT_EQ(UserPrompts::execDialog(&form), QDialog::Accepted);
    // VSplitCell takes its count from the spin box value, here 3.
    ASSERT_TRUE(control.VSplitCell(form.VSplitCount->value()));
    // The line had six 107-px cells; the third is split into 35, 37 and 35, which add up to 107,
    // so the line now has eight cells and the same total width.
    EXPECT_EQ(widths(0), (QList<int>{107, 107, 35, 37, 35, 107, 107, 107}));
}

} // namespace
