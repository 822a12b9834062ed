// Enter, Space and Esc pressed on each kind of control of the users window (a
// list window with a tool bar) and of the password window, and where the
// keyboard is after a save.
#include <QPushButton>
#include <QToolButton>

#include "UserWindowsFixture.h"
#include "app/PasswordChangeForm.h"
#include "app/UserForm.h"
#include "core/VelQuery.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "support/KeyOutcome.h"

namespace {

class WindowKeysTest : public UserWindowsTest
{
protected:
    void SetUp() override
    {
        UserWindowsTest::SetUp();
        // The keys on buttons as the program has them.
        KeyboardFocus::install();
    }
};

// In a list window Enter moves on from every control, the tool buttons
// included (one Enter does not start a record); Space presses a tool
// button; Esc does nothing.
TEST_F(WindowKeysTest, ListWindowEnterMovesOnSpacePressesAToolButtonEscDoesNothing)
{
    auto *form = open<TUserForm>();
    // Opened with the first tool button focused, and marked.
    EXPECT_EQ(form->focusWidget(), form->button_add);
    EXPECT_NE(KeyboardFocus::markOn(form->button_add), nullptr);

    using enum testing_support::KeyOutcome;
    const struct
    {
        const char *name;
        QWidget *control;
        Qt::Key key;
        testing_support::KeyOutcome outcome;
    } cases[] = {
        {"Enter on 增加", form->button_add, Qt::Key_Return, MovesOn},
        {"Enter on 编辑", form->button_edit, Qt::Key_Enter, MovesOn},
        {"Enter on 关闭", form->button_close, Qt::Key_Return, MovesOn},
        {"Enter in the grid", form->DBGrid1, Qt::Key_Return, MovesOn},
        {"Enter in an edit", form->VelDBEdit2, Qt::Key_Return, MovesOn},
        {"Space on 增加", form->button_add, Qt::Key_Space, Adds},
        {"Space on 编辑", form->button_edit, Qt::Key_Space, Edits},
        {"Esc on 增加", form->button_add, Qt::Key_Escape, Nothing},
        {"Esc on 关闭", form->button_close, Qt::Key_Escape, Nothing},
        {"Esc in the grid", form->DBGrid1, Qt::Key_Escape, Nothing},
        {"Esc in an edit", form->VelDBEdit2, Qt::Key_Escape, Nothing},
    };
    const int users = count("SELECT COUNT(*) FROM SYS_USER_TABLE");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::expectKeyOutcome(form, c.control, c.key, c.outcome, form->Query);
        if (c.outcome == Adds || c.outcome == Edits)
            press(form, Qt::Key_F9);
    }
    // One Enter on the first tool button moves to the second.
    form->button_add->setFocus(Qt::TabFocusReason);
    press(form, Qt::Key_Return);
    EXPECT_EQ(form->focusWidget(), form->button_edit);
    EXPECT_EQ(form->Query->State(), DataSetState::Browse);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_USER_TABLE"), users);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
}

// After a save the keyboard is on the tool bar's first button, marked, as
// when the window opened; a refused save leaves it on the refused field.
TEST_F(WindowKeysTest, AfterASaveTheFirstToolButtonHasTheKeyboardAndShowsIt)
{
    auto *form = open<TUserForm>();
    ASSERT_TRUE(form->Query->Locate("USE_ID", "B02"));
    press(form, Qt::Key_F6);
    ASSERT_EQ(form->Query->State(), DataSetState::Edit);
    retype(form->VelDBEdit2, u8("王五"));
    press(form, Qt::Key_F8);
    EXPECT_EQ(form->Query->State(), DataSetState::Browse);
    EXPECT_EQ(column("B02", "USE_NAME"), u8("王五"));
    EXPECT_EQ(form->focusWidget(), form->button_add);
    EXPECT_NE(KeyboardFocus::markOn(form->button_add), nullptr);

    // Saved with 保存 itself focused (Space), the same.
    press(form, Qt::Key_F6);
    retype(form->VelDBEdit2, u8("王六"));
    form->button_save->setFocus(Qt::TabFocusReason);
    press(form, Qt::Key_Space);
    EXPECT_EQ(column("B02", "USE_NAME"), u8("王六"));
    EXPECT_EQ(form->focusWidget(), form->button_add);
    EXPECT_NE(KeyboardFocus::markOn(form->button_add), nullptr);

    // A name the checks refuse: the focus stays with the field named.
    press(form, Qt::Key_F6);
    retype(form->VelDBEdit2, QString());
    prompts.clear();
    press(form, Qt::Key_F8);
    EXPECT_EQ(form->Query->State(), DataSetState::Edit);
    EXPECT_EQ(prompts.texts().size(), 1);
    EXPECT_EQ(form->focusWidget(), form->VelDBEdit2);
    press(form, Qt::Key_F9);
}

// The password window gives Enter its own meaning: it moves on from the
// three edits and from 关闭, and presses 确定. Esc does nothing.
TEST_F(WindowKeysTest, PasswordWindowEnterMovesOnAndPressesOnlyOk)
{
    logOn("B02", u8("李四"), false);
    auto *form = open<TPasswordChangeForm>();
    enum Outcome { MovesTo, Refused, Nothing };
    struct Case
    {
        const char *name;
        QWidget *control;
        Qt::Key key;
        Outcome outcome;
        QWidget *next;
    } cases[] = {
        {"Enter in the old password", form->VelEdit3, Qt::Key_Return, MovesTo, form->VelEdit1},
        {"Enter in the new password", form->VelEdit1, Qt::Key_Enter, MovesTo, form->VelEdit2},
        {"Enter in the confirmation", form->VelEdit2, Qt::Key_Return, MovesTo, form->Button_ok},
        {"Enter on 关闭", form->Button_Close, Qt::Key_Return, MovesTo, form->VelEdit3},
        {"Enter on 确定", form->Button_ok, Qt::Key_Return, Refused, form->VelEdit3},
        {"Esc in an edit", form->VelEdit1, Qt::Key_Escape, Nothing, form->VelEdit1},
        {"Esc on 确定", form->Button_ok, Qt::Key_Escape, Nothing, form->Button_ok},
        {"Esc on 关闭", form->Button_Close, Qt::Key_Escape, Nothing, form->Button_Close},
    };
    const QString before = storedHash("B02");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        // The new password typed, the old one not: 确定 refuses.
        form->VelEdit3->clear();
        form->VelEdit1->setText("np1");
        form->VelEdit2->setText("np1");
        c.control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(form->focusWidget(), c.control);
        press(form, c.key);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->focusWidget(), c.next);
        EXPECT_EQ(prompts.texts(), c.outcome == Refused ? QStringList{u8("必须输入老口令")} : QStringList{});
        // 关闭 was not pressed: what was typed is still there.
        EXPECT_EQ(form->VelEdit1->text(), "np1");
        EXPECT_EQ(form->VelEdit2->text(), "np1");
    }
    EXPECT_EQ(storedHash("B02"), before);
}

} // namespace
