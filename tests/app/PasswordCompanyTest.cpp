// The password change and the company window, and the three windows as the
// main window opens them.
#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "UserWindowsFixture.h"
#include "app/CompanyForm.h"
#include "app/LogonForm.h"
#include "app/MainForm.h"
#include "app/PasswordChangeForm.h"
#include "app/ProgramEntry.h"
#include "app/UserForm.h"
#include "core/VelQuery.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelMain.h"
#include "framework/WindowMessages.h"
#include "platform/DataSource.h"
#include "platform/ShellOpen.h"

namespace {

// ---- password change ----------------------------------------------------------------

class PasswordChangeTest : public UserWindowsTest
{
protected:
    // Each test starts logged on as B02, so the form changes B02's stored hash, while A01's row
    // stands as the other user whose hash must stay as it is.
    void SetUp() override
    {
        UserWindowsTest::SetUp();
        logOn("B02", u8("李四"), false);
    }
    // Each edit is cleared before typing so a value from the previous case is never appended to.
    // The pairs follow the form's own numbering: VelEdit3 holds the old password, VelEdit1 the new
    // one and VelEdit2 the confirmation.
    static void fill(TPasswordChangeForm *form, const QString &old, const QString &fresh, const QString &confirm)
    {
        for (auto [edit, value] : {std::pair{form->VelEdit3, old}, std::pair{form->VelEdit1, fresh},
                                   std::pair{form->VelEdit2, confirm}}) {
            edit->clear();
            type(edit, value);
        }
    }
};

// Every refusal must give exactly one prompt, put the keyboard in the edit at fault, leave the
// window open and leave B02's stored hash as it was.
TEST_F(PasswordChangeTest, RefusalsNameTheFirstProblemAndWriteNothing)
{
    auto *form = open<TPasswordChangeForm>();
    EXPECT_EQ(form->windowTitle(), u8("用户口令修改窗口"));
    EXPECT_TRUE(form->VelEdit3->hasFocus());
    EXPECT_EQ(form->VelEdit3->echoMode(), QLineEdit::Password);
    // The hash is taken once, and each refused case below is compared against it.
    const QString before = storedHash("B02");
    // The rows follow the order of the checks: a blank old password (spaces count as blank), a
    // wrong old password (pw2 is B02's and secret is A01's), an empty new password or
    // confirmation, a mismatch, then the default password. The last row shows that blanks are
    // trimmed before comparing: " 907 " and " 907" both become "907", so they pass the mismatch
    // check and fall to the default-password rule.
    const struct
    {
        const char *old, *fresh, *confirm, *message;
        int focus; // 3 old, 1 new, 2 confirmation
    } cases[] = {
        {"", "n1", "n1", "必须输入老口令", 3},
        {"  ", "n1", "n1", "必须输入老口令", 3},
        {"pw", "n1", "n1", "错误的老口令", 3},
        {"secret", "n1", "n1", "错误的老口令", 3}, // another user's password
        {"pw2", "", "n1", "必须输入新口令", 1},
        {"pw2", "n1", "", "必须输入新口令", 2},
        {"pw2", "abc12", "abc13", "新口令与确认的新口令不一致", 1},
        {"pw2", "907", "907", "新口令不能是新用户的默认口令,请输入另外的新口令", 1},
        {"pw2", " 907 ", " 907", "新口令不能是新用户的默认口令,请输入另外的新口令", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // Clearing before each case makes texts() hold only this case's message.
        prompts.clear();
        fill(form, u8(c.old), u8(c.fresh), u8(c.confirm));
        press(form, Qt::Key_F3);
        EXPECT_EQ(prompts.texts(), QStringList{u8(c.message)});
        // This maps the table's focus code to its edit: 3 is the old password, 1 the new and
        // anything else the confirmation.
        TVelEdit *focus = c.focus == 3 ? form->VelEdit3 : c.focus == 1 ? form->VelEdit1 : form->VelEdit2;
        EXPECT_TRUE(focus->hasFocus());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(storedHash("B02"), before);
    }
    // Where the password must change (the logon's forced change), the old
    // one is no new password either.
    form->OldMustChange = true;
    // Here pw2 passes the old-password check, and with OldMustChange set, giving it again as the
    // new password is refused with its own message.
    prompts.clear();
    fill(form, "pw2", "pw2", "pw2");
    press(form, Qt::Key_F3);
    EXPECT_EQ(prompts.texts(), QStringList{u8("新口令不能与老口令相同,请输入另外的新口令")});
    EXPECT_EQ(storedHash("B02"), before);

    // F4 closes the window and changes nothing.
    QPointer<TPasswordChangeForm> alive(form);
    press(form, Qt::Key_F4);
    // Closing only schedules deletion, so the deferred deletes are run here to let the QPointer
    // become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(storedHash("B02"), before);
}

TEST_F(PasswordChangeTest, TheNewPasswordIsStoredWithoutItsBlanksAsAHash)
{
    auto *form = open<TPasswordChangeForm>();
    // Enter moves on through the edits, then presses 确定.
    type(form->VelEdit3, " pw2 ");
    QTest::keyClick(form->VelEdit3, Qt::Key_Return);
    ASSERT_TRUE(form->VelEdit1->hasFocus());
    type(form->VelEdit1, " np1 ");
    QTest::keyClick(form->VelEdit1, Qt::Key_Return);
    ASSERT_TRUE(form->VelEdit2->hasFocus());
    type(form->VelEdit2, "np1");
    QTest::keyClick(form->VelEdit2, Qt::Key_Return);
    // Enter in the confirmation moves to 确定 instead of submitting, and a second Enter on the
    // button presses it.
    ASSERT_TRUE(form->Button_ok->hasFocus());
    QPointer<TPasswordChangeForm> alive(form);
    QTest::keyClick(form->Button_ok, Qt::Key_Return);
    EXPECT_EQ(prompts.texts(), QStringList{u8("口令改变成功")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());

    const QString hash = storedHash("B02");
    // The stored value is not the plain password.
    EXPECT_FALSE(hash.contains("np1"));
    // Only the trimmed "np1" verifies; the untrimmed form and the old pw2 both fail.
    EXPECT_TRUE(PasswordHash::verify(hash, "np1"));
    EXPECT_FALSE(PasswordHash::verify(hash, " np1 "));
    EXPECT_FALSE(PasswordHash::verify(hash, "pw2"));
    // The logon lookup accepts the new password.
    EXPECT_TRUE(FindLogonUser("B02", "np1").has_value());
    // The other user's password is untouched.
    EXPECT_TRUE(PasswordHash::verify(storedHash("A01"), "secret"));
}

// 确定 fails when the users cannot be read: each way of pressing it (F3,
// Enter on the button, the mouse) tells the engine's message once and leaves
// the window up with its keys working; once the users are back it changes
// the password.
TEST_F(PasswordChangeTest, AFailingOkIsToldOnceByEveryWayOfPressingIt)
{
    auto *form = open<TPasswordChangeForm>();
    fill(form, "pw2", "np1", "np1");
    const QString before = storedHash("B02");
    // Renaming the table makes every read of the users fail until it is renamed back.
    db().exec("ALTER TABLE SYS_USER_TABLE RENAME TO SYS_USER_AWAY");
    // These are the three ways of pressing 确定, each tried against the same failure.
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"F3", [&] { press(form, Qt::Key_F3); }},
        {"Enter", [&] {
             form->Button_ok->setFocus();
             QTest::keyClick(form->Button_ok, Qt::Key_Return);
         }},
        {"mouse", [&] { QTest::mouseClick(form->Button_ok, Qt::LeftButton); }},
    };
    for (const auto &[name, pressOk] : ways) {
        SCOPED_TRACE(name);
        prompts.clear();
        pressOk();
        // A count of exactly one catches a single press that reports the error twice. On failure,
        // every prompt is joined into the message.
        EXPECT_EQ(prompts.texts().count(u8("数据库操作错误")), 1) << prompts.texts().join('|').toStdString();
        EXPECT_TRUE(form->isVisible());
    }
    // With the table back and the hash still unchanged, the same open window must now succeed, so
    // the failures left its keys working.
    db().exec("ALTER TABLE SYS_USER_AWAY RENAME TO SYS_USER_TABLE");
    EXPECT_EQ(storedHash("B02"), before);

    prompts.clear();
    QPointer<TPasswordChangeForm> alive(form);
    press(form, Qt::Key_F3);
    EXPECT_EQ(prompts.texts(), QStringList{u8("口令改变成功")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(PasswordHash::verify(storedHash("B02"), "np1"));
}

// ---- company ------------------------------------------------------------------------

class CompanyFormTest : public UserWindowsTest
{
protected:
    // A01's right in 单位名称录入编辑 (group 1, program 6).
    static void grant(const char *add)
    {
        // ADD_RIGHT takes the given value and BROWSE_RIGHT is always 是. CompanyFormTest grants
        // before it opens the form, because the form's buttons follow this row.
        db().exec("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT) "
                  "VALUES('A01',1,6,:A,:B)",
                  {{"A", u8(add)}, {"B", u8("是")}});
    }
};

TEST_F(CompanyFormTest, OneCompanyWithACounterIdAndItsNameRequired)
{
    grant("是");
    auto *form = open<TCompanyForm>();
    EXPECT_EQ(form->windowTitle(), u8("单位资料编辑窗口"));
    // Delete, find and print are hidden on this window.
    for (QToolButton *b : {form->button_delete, form->button_find, form->button_print})
        EXPECT_FALSE(b->isVisible()) << b->text().toStdString();

    // F5 starts a new row and F8 saves it. The saved row gets the counter id 000001 and the
    // creator's name 管理员, and the global CompanyName takes the saved name.
    press(form, Qt::Key_F5);
    type(form->VelDBEdit1, u8("测试单位"));
    type(form->VelDBEdit4, "010-1234");
    press(form, Qt::Key_F8);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_COMPANY_TABLE"), 1);
    EXPECT_EQ(text("SELECT COMPANY_ID FROM SYS_COMPANY_TABLE"), "000001");
    EXPECT_EQ(text("SELECT COMPANY_PHONE FROM SYS_COMPANY_TABLE"), "010-1234");
    EXPECT_EQ(text("SELECT CREATE_NAME FROM SYS_COMPANY_TABLE"), u8("管理员"));
    EXPECT_EQ(CompanyName, u8("测试单位"));

    // A second F5 is refused because only one company may exist, and the query stays in Browse.
    press(form, Qt::Key_F5);
    EXPECT_EQ(prompts.texts(), QStringList{u8("单位名称只能有一个")});
    EXPECT_EQ(form->Query->State(), DataSetState::Browse);

    // The one row is updated in place; its name cannot be emptied.
    prompts.clear();
    // F6 edits the existing row. Emptying its name is refused at F8, and after a valid name the
    // row count stays 1 under the same id.
    press(form, Qt::Key_F6);
    // The keyboard is in the name, ready for typing.
    ASSERT_EQ(QApplication::focusWidget(), form->VelDBEdit1);
    retype(form->VelDBEdit1, QString());
    press(form, Qt::Key_F8);
    EXPECT_EQ(prompts.texts(), QStringList{u8("单位名称必须有一个值")});
    retype(form->VelDBEdit1, u8("新单位"));
    press(form, Qt::Key_F8);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_COMPANY_TABLE"), 1);
    EXPECT_EQ(text("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE WHERE COMPANY_ID = '000001'"), u8("新单位"));
    EXPECT_EQ(text("SELECT EDIT_NAME FROM SYS_COMPANY_TABLE"), u8("管理员"));
    EXPECT_EQ(CompanyName, u8("新单位"));
}

// The refused field's editor is found by what it is bound to, not by the
// names the form gives the editor and its data source.
TEST_F(CompanyFormTest, ARefusedNameGivesItsEditorTheKeyboardWhateverTheControlsAreCalled)
{
    grant("是");
    auto *form = open<TCompanyForm>();
    press(form, Qt::Key_F5);
    // The data source is fetched by its name before both it and the editor are renamed. The
    // refusal must then still reach VelDBEdit1, so it cannot depend on those names.
    DataSource *source = form->findChild<DataSource *>("DS");
    ASSERT_NE(source, nullptr);
    source->setObjectName("CompanySource");
    form->VelDBEdit1->setObjectName("CompanyNameEdit");
    type(form->VelDBEdit4, "010-1234");
    press(form, Qt::Key_F8);
    EXPECT_EQ(prompts.texts(), QStringList{u8("单位名称必须有一个值")});
    // The record stays in Insert and nothing is written.
    EXPECT_EQ(form->Query->State(), DataSetState::Insert);
    EXPECT_EQ(form->focusWidget(), form->VelDBEdit1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_COMPANY_TABLE"), 0);
}

TEST_F(CompanyFormTest, ButtonsFollowTheUsersRight)
{
    // With ADD_RIGHT 否, both add and edit are disabled.
    grant("否");
    auto *form = open<TCompanyForm>();
    EXPECT_FALSE(form->button_add->isEnabled());
    EXPECT_FALSE(form->button_edit->isEnabled());
}

// ---- the main window opens them --------------------------------------------------------

class WiredWindowsTest : public UserWindowsTest
{
protected:
    void SetUp() override
    {
        UserWindowsTest::SetUp();
        // The seeded company name 旧单位 should head the main window once the program starts.
        db().exec(u8("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','旧单位')"));
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT) "
                     "VALUES('A01',1,6,'是','是')"));
        db().close();
        // The startup choice is answered by logging A01 on directly and returning true, so
        // StartApplication goes on with that user.
        SetStartupChoiceHook([](StartupChoice) {
            logOn("A01", QString::fromUtf8("管理员"), true);
            return true;
        });
        // The shell handler reports success without opening anything.
        ShellOpen::setHandler([](const QString &) { return true; });
        ASSERT_TRUE(StartApplication());
    }
    void TearDown() override
    {
        // The application is finished first, then both hooks are reset to empty so they do not
        // carry into other tests.
        FinishApplication();
        SetStartupChoiceHook({});
        ShellOpen::setHandler({});
        UserWindowsTest::TearDown();
    }
    // Menu actions are found by object name; this gives null when none has that name.
    QAction *item(const char *name) const { return MainForm->findChild<QAction *>(name); }
};

TEST_F(WiredWindowsTest, UsersPasswordAndCompanyOpenFromTheMenu)
{
    // The title is the company name followed by 档案管理系统.
    EXPECT_EQ(MainForm->windowTitle(), u8("旧单位档案管理系统"));
    item("USERMENU")->trigger();
    ASSERT_NE(UserForm, nullptr);
    // The user window is registered under the name UserForm and is parented to the main window.
    EXPECT_EQ(FindTopLevelWindow("UserForm"), UserForm);
    EXPECT_EQ(UserForm->parentWidget(), MainForm);
    item("CHANGEPASSWORDMENU")->trigger();
    ASSERT_NE(PasswordChangeForm, nullptr);
    EXPECT_TRUE(PasswordChangeForm->isVisible());
    item("N16")->trigger();
    ASSERT_NE(CompanyForm, nullptr);
    EXPECT_TRUE(prompts.texts().isEmpty());
    // Chosen again, the open window comes forward instead of a second one.
    TCompanyForm *company = CompanyForm;
    // A second trigger must leave the same CompanyForm pointer, with no new window.
    item("N16")->trigger();
    EXPECT_EQ(CompanyForm, company);

    // A saved company name heads the main window at once.
    company->activateWindow();
    // The company window is made active first so that F6 and F8 reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(company));
    press(company, Qt::Key_F6);
    retype(company->VelDBEdit1, u8("新单位"));
    press(company, Qt::Key_F8);
    // Saving the new name retitles the main window without reopening it.
    EXPECT_EQ(MainForm->windowTitle(), u8("新单位档案管理系统"));
}

} // namespace
