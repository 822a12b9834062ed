// The small choice windows worked as a user works them: the option and
// status choices, the input-method list and the option window with one way
// out; refusals without a choice, and what the caller reads back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "RunModal.h"
#include "core/GlobalVarUnit.h"
#include "framework/FindStatusForm.h"
#include "framework/KeyboardFocus.h"
#include "framework/SelectImesForm.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/SelectReportForm.h"
#include "framework/VelEdit.h"
#include "framework/VelRadioGroup.h"
#include "platform/InputMethods.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::u8;

// Collects the entries in index order, empty ones included, so a whole list can be compared with
// one QStringList.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Clicks a radio button on its indicator, where a click takes.
void clickRadio(QRadioButton *button)
{
    // The point is 6 pixels in from the left edge, halfway down the button, which is on the
    // indicator and not on the label text.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// ---- TSelectItemForm / TSelectItemQueryForm ----

TEST(SelectItemForm, ShowSizesTheGroupChoosesTheFirstItemAndFocusesIt)
{
    // Each case pairs an item count with the group height the shown form must have: 2 items give
    // 89 and 3 give 113, while 4, 1 and 6 items all give 129.
    const struct {
        int items;
        int height;
    } cases[] = {{2, 89}, {3, 113}, {4, 129}, {1, 129}, {6, 129}};
    for (const auto &c : cases) {
        // A new form for each case, so no height or choice carries over from the previous item
        // count.
        TSelectItemForm form;
        for (int i = 1; i <= c.items; ++i)
            form.RadioGroup->addItem(QStringLiteral("item %1").arg(i));
        // runModal runs the lambda while the form is shown modally and hands back its result, so
        // these checks see the form after whatever sizing and preselection happen on showing.
        const int result = runModal(&form, [&] {
            EXPECT_EQ(form.RadioGroup->height(), c.height) << c.items;
            EXPECT_EQ(form.RadioGroup->ItemIndex(), 0) << c.items;
            // The focus must be on the first radio button itself, not on the group, for the Return
            // press below to act.
            EXPECT_EQ(QApplication::focusWidget(), form.RadioGroup->button(0)) << c.items;
            pressKey(Qt::Key_Return);
        });
        EXPECT_EQ(result, int(QDialog::Accepted)) << c.items;
        // Choice is 1-based: the first item, index 0, reads back as 1.
        EXPECT_EQ(form.Choice, 1) << c.items;
    }
}

TEST(SelectItemForm, OkHandsBackTheChosenItemNumberAndEscPressesOk)
{
    TSelectItemForm form;
    form.RadioGroup->setItems({u8("按借阅编号排序"), u8("按借阅日期排序"), "c", "d"});
    int result = runModal(&form, [] {
        // The first item is chosen on showing, so two Down presses move from index 0 to index 2;
        // after Return, Choice reports 3.
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Return);
    });
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(form.Choice, 3);
    EXPECT_EQ(form.windowTitle(), u8("打印选择窗口"));

    // A preselected item stays chosen; Esc presses "确定".
    TSelectItemForm preset;
    preset.RadioGroup->setItems({"a", "b"});
    // The index is set before the form is shown; the result below shows that showing keeps it
    // rather than moving back to the first item.
    preset.RadioGroup->setItemIndex(1);
    // For this form Esc ends with Accepted, not Rejected, and the choice made so far is handed
    // back.
    result = runModal(&preset, [] { pressKey(Qt::Key_Escape); });
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(preset.Choice, 2);
}

TEST(SelectItemForm, OkWithNothingChosenRefuses)
{
    PromptRecorder prompts;
    // No items are added, so there is nothing that could be chosen.
    TSelectItemForm form;
    bool stayed = false;
    const int result = runModal(&form, [&] {
        QTest::mouseClick(form.Button_ok, Qt::LeftButton);
        // Read inside the lambda, while the modal run is still going: the refused OK press left
        // the form on screen.
        stayed = form.isVisible();
    });
    EXPECT_TRUE(stayed);
    // With the form still open when the lambda returns, the run reports -1 rather than Accepted or
    // Rejected.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择一个选项")});
    // The refusal leaves Choice at its starting 0.
    EXPECT_EQ(form.Choice, 0);
}

TEST(SelectItemQueryForm, CloseAndEscCancelWithoutAChoice)
{
    const struct {
        const char *what;
        // A std::function per case lets each way out drive the form differently while the checks
        // stay shared.
        std::function<void(TSelectItemQueryForm &)> user;
        int result;
        int choice;
    } cases[] = {
        {"close button", [](TSelectItemQueryForm &f) { QTest::mouseClick(f.Button_Close, Qt::LeftButton); },
         QDialog::Rejected, 0},
        {"Esc", [](TSelectItemQueryForm &) { pressKey(Qt::Key_Escape); }, QDialog::Rejected, 0},
        {"second item, OK", [](TSelectItemQueryForm &f) {
             // button(1) is the second item, so a successful OK reports Choice 2.
             clickRadio(f.RadioGroup->button(1));
             QTest::mouseClick(f.Button_ok, Qt::LeftButton);
         }, QDialog::Accepted, 2},
    };
    for (const auto &c : cases) {
        TSelectItemQueryForm form;
        form.RadioGroup->setItems({u8("不打印序号"), u8("打印序号")});
        EXPECT_EQ(runModal(&form, [&] { c.user(form); }), c.result) << c.what;
        EXPECT_EQ(form.Choice, c.choice) << c.what;
        // The close button's caption is checked on every case, whichever way the form was left.
        EXPECT_EQ(form.Button_Close->text(), u8("关闭"));
    }
}

// A plain dialog, whose window gives Enter no meaning of its own: Enter
// presses the focused button (in the choice, the dialog's 确定); Esc
// closes without a choice from every control.
TEST(SelectItemQueryForm, EnterPressesTheFocusedButtonAndEscCancels)
{
    KeyboardFocus::install(); // Enter on buttons as the program has it
    // The enum values index the controls array built inside each run: Choice 0, Ok 1, Close 2.
    enum Control { Choice, Ok, Close };
    const struct {
        Control focus;
        Qt::Key key;
        int result;
        int choice;
    } cases[] = {
        {Choice, Qt::Key_Return, QDialog::Accepted, 2}, {Ok, Qt::Key_Return, QDialog::Accepted, 2},
        {Ok, Qt::Key_Enter, QDialog::Accepted, 2},      {Close, Qt::Key_Return, QDialog::Rejected, 0},
        {Choice, Qt::Key_Escape, QDialog::Rejected, 0}, {Ok, Qt::Key_Escape, QDialog::Rejected, 0},
        {Close, Qt::Key_Escape, QDialog::Rejected, 0},
    };
    for (const auto &c : cases) {
        // The trace tags any failure with the numeric control and key of the case.
        SCOPED_TRACE(testing::Message() << "control " << c.focus << " key " << c.key);
        TSelectItemQueryForm form;
        form.RadioGroup->setItems({u8("不打印序号"), u8("打印序号")});
        const int result = runModal(&form, [&] {
            // Selecting index 1 inside the run, after the form is shown, makes every accepted case
            // read back Choice 2.
            form.RadioGroup->setItemIndex(1);
            QWidget *const controls[] = {form.RadioGroup->button(1), form.Button_ok, form.Button_Close};
            // TabFocusReason gives the focus as a user tabbing to the control would.
            controls[c.focus]->setFocus(Qt::TabFocusReason);
            pressKey(c.key);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(form.Choice, c.choice);
    }
}

TEST(VelRadioGroup, TwelveItemsShareTheGroupsHeightInOrder)
{
    // Twelve items in a group 166 pixels high.
    VelRadioGroup group;
    QStringList items;
    for (int i = 1; i <= 12; ++i)
        items << QStringLiteral("option %1").arg(i);
    group.setItems(items);
    group.resize(250, 166);
    group.show();
    // Each button must sit lower than the one before and end within the group's 166 pixels, so all
    // twelve stay visible and in order.
    for (int i = 1; i < 12; ++i) {
        EXPECT_GT(group.button(i)->y(), group.button(i - 1)->y()) << i;
        EXPECT_LE(group.button(i)->geometry().bottom(), 166) << i;
    }
    group.setItemIndex(11);
    EXPECT_EQ(group.ItemIndex(), 11);
    // -1 is accepted and clears the choice.
    group.setItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    // Fewer items drop the extra buttons and a choice beyond them.
    group.setItemIndex(5);
    group.setItems({"a", "b"});
    // Index 5 does not exist among two items, so the choice is dropped to -1 and button(2) is
    // nullptr.
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.button(2), nullptr);
}

TEST(VelRadioGroup, TwoColumnsFillTheFirstColumnDownwardsFirst)
{
    VelRadioGroup group;
    group.setItems({"a", "b", "c", "d", "e"});
    // Five items in two columns: a, b and c fill the left column before d and e start the right
    // one.
    group.setColumns(2);
    group.resize(300, 120);
    group.show();
    // a, b, c on the left; d, e on the right, level with a and b.
    for (int i : {1, 2})
        EXPECT_EQ(group.button(i)->x(), group.button(0)->x()) << i;
    // The right column starts past the right edge of the left column's buttons, so the two do not
    // overlap.
    EXPECT_GT(group.button(3)->x(), group.button(2)->geometry().right());
    EXPECT_EQ(group.button(4)->x(), group.button(3)->x());
    EXPECT_EQ(group.button(3)->y(), group.button(0)->y());
    EXPECT_EQ(group.button(4)->y(), group.button(1)->y());
    EXPECT_LE(group.button(3)->geometry().right(), 300);
    group.setColumns(0);
    // A column count of 0 reads back as 1, and the buttons return to a single column.
    EXPECT_EQ(group.Columns(), 1);
    EXPECT_EQ(group.button(4)->x(), group.button(0)->x());
}

// ---- TFindStatusForm ----

TEST(FindStatusForm, OkRefusesUntilAStateIsChosen)
{
    // Records each prompt the form shows instead of displaying it.
    PromptRecorder prompts;
    TFindStatusForm form;
    bool refusedAndFocused = false;
    const int result = runModal(&form, [&] {
        // The state combo starts empty, focused and in FocusColor.
        EXPECT_EQ(form.VelComboBox1->currentText(), QString());
        EXPECT_TRUE(form.VelComboBox1->hasFocus());
        EXPECT_EQ(form.VelComboBox1->Color(), FocusColor);
        QTest::mouseClick(form.Button_ok, Qt::LeftButton);
        // Sampled just after the first OK press: the form must still be open and the focus back in
        // the combo.
        refusedAndFocused = form.isVisible() && form.VelComboBox1->hasFocus();
        // From no text, two Down presses reach the second of the two states.
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Down);
        QTest::mouseClick(form.Button_ok, Qt::LeftButton);
    });
    EXPECT_TRUE(refusedAndFocused);
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择状态")});
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(form.VelComboBox1->currentText(), u8("未归还"));
    // Exactly two entries: no empty entry is offered.
    EXPECT_EQ(itemsOf(form.VelComboBox1), (QStringList{u8("已归还"), u8("未归还")}));
    EXPECT_EQ(form.windowTitle(), u8("状态选择窗口"));
    EXPECT_EQ(form.Label1->text(), u8("状态"));

    TFindStatusForm closed;
    // The close button ends the run with Rejected.
    EXPECT_EQ(runModal(&closed, [&] { QTest::mouseClick(closed.Button_Close, Qt::LeftButton); }),
              int(QDialog::Rejected));
}

// ---- TSelectImesForm ----

TEST(SelectImesForm, ListsTheInstalledMethodsThenThreeEmptyItems)
{
    // This platform lists none.
    TSelectImesForm plain;
    // With no installed methods the list holds only three empty entries, and nothing is selected.
    EXPECT_EQ(itemsOf(plain.VelComboBox1), (QStringList{"", "", ""}));
    EXPECT_EQ(plain.VelComboBox1->currentText(), QString());
    EXPECT_EQ(plain.VelComboBox1->Color(), EditColor);
    EXPECT_EQ(plain.VelComboBox1->ColorOnFocus(), FocusColor);

    InputMethods::Backend backend;
    // A backend whose installed list holds two methods.
    backend.installed = [] {
        return QList<InputMethods::Method>{{u8("五笔型"), 1}, {u8("全拼"), 2}};
    };
    InputMethods::setBackend(backend);
    // The backend is set only while the form is constructed and reset right after; the list below
    // still holds both methods, so the form reads them when it is built.
    TSelectImesForm form;
    InputMethods::setBackend({});
    // The installed names come first, then the three empty entries.
    EXPECT_EQ(itemsOf(form.VelComboBox1), (QStringList{u8("五笔型"), u8("全拼"), "", "", ""}));
    EXPECT_EQ(form.VelComboBox1->currentText(), QString());
    const int result = runModal(&form, [&] {
        form.VelComboBox1->setFocus();
        pressKey(Qt::Key_Down);
        // Two Down presses land on the second installed method.
        pressKey(Qt::Key_Down);
        QTest::mouseClick(form.Button_ok, Qt::LeftButton);
    });
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(form.VelComboBox1->currentText(), u8("全拼"));
    EXPECT_EQ(form.windowTitle(), u8("输入法选择窗口"));
}

TEST(SelectImesForm, EscPressesOkAndCloseCancels)
{
    TSelectImesForm esc;
    // Esc accepts this form as well, while the close button rejects it.
    EXPECT_EQ(runModal(&esc, [] { pressKey(Qt::Key_Escape); }), int(QDialog::Accepted));
    TSelectImesForm closed;
    EXPECT_EQ(runModal(&closed, [&] { QTest::mouseClick(closed.Button_Close, Qt::LeftButton); }),
              int(QDialog::Rejected));
}

// ---- TSelectReportForm ----

TEST(SelectReportForm, TheCallerReadsTheCheckedButtonAfterOk)
{
    TSelectReportForm form;
    // The caller supplies the title and the choice texts; the form itself only reports which
    // button is checked.
    form.setWindowTitle(u8("操作选择窗口"));
    form.RadioButton1->setText(u8("设置新的窗口背景图像"));
    form.RadioButton2->setText(u8("清除窗口背景图像"));
    // The first choice starts checked.
    EXPECT_TRUE(form.RadioButton1->isChecked());
    // The window offers no close button.
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    bool thirdHidden = false;
    int gap = 0, margin = 0;
    int result = runModal(&form, [&] {
        // Only the first two choices were given text, and the third is hidden when shown.
        thirdHidden = !form.RadioButton3->isVisible();
        // "确定" stands right below the last choice shown, the window ends below it.
        gap = form.Button_ok->y() - form.RadioButton2->geometry().bottom();
        // The OK button must sit 1 to 24 pixels below the last visible choice and leave under 25
        // pixels below it, so the window shrinks to the choices it shows.
        margin = form.height() - form.Button_ok->geometry().bottom();
        clickRadio(form.RadioButton2);
        QTest::mouseClick(form.Button_ok, Qt::LeftButton);
    });
    EXPECT_TRUE(thirdHidden);
    EXPECT_GT(gap, 0);
    EXPECT_LT(gap, 25);
    EXPECT_LT(margin, 25);
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_TRUE(form.RadioButton2->isChecked());
    EXPECT_FALSE(form.RadioButton1->isChecked());

    // A request to close is refused; Esc presses "确定".
    TSelectReportForm esc;
    bool stayed = false;
    result = runModal(&esc, [&] {
        // A close request is refused: the form is still visible right after it.
        esc.close();
        stayed = esc.isVisible();
        pressKey(Qt::Key_Escape);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, int(QDialog::Accepted));
    // Esc accepts without changing the checked choice.
    EXPECT_TRUE(esc.RadioButton1->isChecked());
}

TEST(SelectReportForm, OkWithNoButtonCheckedRefuses)
{
    PromptRecorder prompts;
    TSelectReportForm form;
    // Auto-exclusive off is needed because Qt does not let setChecked(false) uncheck the checked
    // button of an auto-exclusive set; with it off, no choice is checked.
    form.RadioButton1->setAutoExclusive(false);
    form.RadioButton1->setChecked(false);
    bool stayed = false;
    // The run's result is not checked; only the refusal matters.
    runModal(&form, [&] {
        QTest::mouseClick(form.Button_ok, Qt::LeftButton);
        stayed = form.isVisible();
    });
    EXPECT_TRUE(stayed);
    // The same prompt as TSelectItemForm gives for OK with nothing chosen.
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择一个选项")});
}

} // namespace
