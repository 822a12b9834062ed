// Logon and first-run enrolment, driven as a user drives them: the windows
// are shown offscreen, typed into and their keys and buttons pressed; the
// messages and what the database holds afterwards are checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/EnrolForm.h"
#include "app/HelpWindow.h"
#include <QTextBrowser>
#include "core/GlobalVarUnit.h"
#include "app/LogonForm.h"
#include "app/PasswordChangeForm.h"
#include "app/MainForm.h"
#include "core/PasswordHash.h"
#include "app/ProgramEntry.h"
#include "framework/VelThread.h"
#include "framework/VelEdit.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "platform/ShellOpen.h"
#include "platform/SqlQuery.h"
#include "support/ClockSpan.h"
#include "support/SystemTables.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Each test gets an empty settings file and an open database with emptied system tables. Opening a
// file through the shell is caught and recorded, so a test can show that help never leaves the
// program.
class LogonEnrolTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        QFile::remove(SettingsStore::filePath());
        db().open(dbFolder());
        emptySystemTables(db());
        ShellOpen::setHandler([this](const QString &path) {
            opened << path;
            return true;
        });
    }
    void TearDown() override
    {
        ShellOpen::setHandler({});
        // The numbering hook is reset because one test's hook captures a form on that test's
        // stack.
        TEnrolForm::SetNumberingSettingsDialog({});
        db().close();
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }
    static int count(const QString &sql) { return db().scalar(sql).toInt(); }

    // The password is stored only as a hash. The admin and stopped flags are stored as the Chinese
    // yes/no and active/stopped words that logon reads.
    void addUser(const QString &id, const QString &name, const QString &password, bool admin, bool active)
    {
        db().exec("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
                  "VALUES(:I,:N,:P,:A,:S)",
                  {{"I", id},
                   {"N", name},
                   {"P", PasswordHash::hash(password)},
                   {"A", admin ? u8("是") : u8("否")},
                   {"S", active ? u8("有效") : u8("停用")}});
    }

    PromptRecorder prompts;
    QStringList opened;
};

// Returns the browser of the first visible help window, or null when no help is showing.
QTextBrowser *visibleHelp()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<THelpForm *>(w); help && help->isVisible())
            return help->Browser;
    return nullptr;
}

// ---- password hashes ---------------------------------------------------------------

TEST_F(LogonEnrolTest, PasswordHashIsSaltedAndMatchesOnlyItsPassword)
{
    // Hashing the same password twice gives two different strings, yet each one verifies that
    // password.
    const QString a = PasswordHash::hash("907"), b = PasswordHash::hash("907");
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_LT(a.size(), 128); // ASCII, fits USE_PASSWORD
    EXPECT_TRUE(PasswordHash::verify(a, "907"));
    EXPECT_TRUE(PasswordHash::verify(b, "907"));
    // A longer text, a leading space, an empty text and a text in another script all fail to
    // verify.
    for (const QString &wrong : {QString("9070"), QString(" 907"), QString(), u8("九零七")})
        EXPECT_FALSE(PasswordHash::verify(a, wrong)) << wrong.toStdString();
    // Only a hash matches: never a password stored as typed, an empty or a cut value.
    EXPECT_FALSE(PasswordHash::verify("907", "907"));
    EXPECT_FALSE(PasswordHash::verify(QString(), QString()));
    EXPECT_FALSE(PasswordHash::verify(a.left(a.size() - 4), "907"));

    // With no settings file, the new-user password is the default, 907. A stored setting replaces
    // it.
    EXPECT_EQ(PasswordHash::newUserPassword(), "907");
    ASSERT_TRUE(SettingsStore::writeString(PasswordHash::NewUserPasswordSetting, "4711"));
    EXPECT_EQ(PasswordHash::newUserPassword(), "4711");
}

// ---- logon -------------------------------------------------------------------------

class LogonTest : public LogonEnrolTest
{
protected:
    // These four users cover logon by number and by name. C04's name equals B02's number, and S03
    // is stopped. The input-method setting is the one that logon copies into ImeName.
    void SetUp() override
    {
        LogonEnrolTest::SetUp();
        addUser("A01", u8("管理员"), "secret", true, true);
        addUser("B02", u8("李四"), "pw2", false, true);
        addUser("S03", u8("停用者"), "pw3", false, false);
        // A name that equals another user's number.
        addUser("C04", "B02", "other", false, true);
        ASSERT_TRUE(SettingsStore::writeString("VelArchivesImes", u8("拼音")));
    }

    // F3 in the password edit acts as the OK key. Each test reads the form's result or its failure
    // count afterwards.
    void type(TLogonForm &form, const QString &user, const QString &password)
    {
        auto *box = form.findChild<TVelComboBox *>("UserIDBox");
        auto *edit = form.findChild<TVelEdit *>("PasswordEdit");
        box->setEditText(user);
        edit->clear();
        edit->insert(password);
        QTest::keyClick(edit, Qt::Key_F3);
    }
};

// The lookup tries the number before the name. That is why "B02" with pw2 logs on as B02, while
// "B02" with other logs on as C04 by name.
TEST_F(LogonTest, ByNumberOrNameSetsTheCurrentUser)
{
    const struct
    {
        const char *user, *password, *id, *name;
        bool admin;
    } cases[] = {
        {"A01", "secret", "A01", "管理员", true},
        {"管理员", "secret", "A01", "管理员", true},
        {"  李四 ", " pw2  ", "B02", "李四", false}, // both are trimmed
        {"B02", "pw2", "B02", "李四", false},         // the number before a name equal to it
        {"B02", "other", "C04", "B02", false},       // ... but the name still works
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        // Global state is reset each time, so each case's user comes only from its own logon.
        ResetGlobalState();
        TLogonForm form;
        form.show();
        type(form, u8(c.user), u8(c.password));
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(CurrentUserID, u8(c.id));
        EXPECT_EQ(CurrentUserName, u8(c.name));
        EXPECT_EQ(CurrentUserIsAdmin, c.admin);
        EXPECT_EQ(ImeName, u8("拼音"));
    }
    EXPECT_TRUE(prompts.messages().empty());

    // The list offers the names of the active users only.
    TLogonForm form;
    auto *box = form.findChild<TVelComboBox *>("UserIDBox");
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    names.sort();
    // The list holds names, not numbers, for active users only. B02 appears as C04's name, and the
    // stopped user's name is absent.
    EXPECT_EQ(names, (QStringList{"B02", u8("李四"), u8("管理员")}));
}

TEST_F(LogonTest, TheNewUserPasswordMustBeChangedAtTheFirstLogon)
{
    // N05's password equals the default new-user password, so logon forces a change first.
    addUser("N05", u8("新人"), "907", false, true);
    auto passwordWindow = []() -> TPasswordChangeForm * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TPasswordChangeForm *>(w); p && p->isVisible())
                return p;
        return nullptr;
    };
    // Each call queues one answer for the next password window. That answer shows the window,
    // checks that the old password is prefilled, and types the new password twice. It presses OK
    // only when there is text, and closes the window if it is still open. It returns Rejected
    // every time, yet the third logon succeeds.
    auto changeTo = [&](const QString &password) {
        prompts.onDialog([&, password](QDialog *d) {
            auto *form = qobject_cast<TPasswordChangeForm *>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return QDialog::Rejected;
            d->show();
            EXPECT_EQ(passwordWindow(), form);
            EXPECT_EQ(form->VelEdit3->text(), "907"); // the old password is filled in
            form->VelEdit1->setText(password);
            form->VelEdit2->setText(password);
            if (!password.isEmpty())
                form->Button_ok->click();
            if (form->isVisible()) // refused, or nothing typed: the user closes it
                form->Button_Close->click();
            return QDialog::Rejected;
        });
    };

    // Closing the password window without a new password keeps the logon open.
    changeTo(QString());
    TLogonForm form;
    form.show();
    type(form, "N05", "907");
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.texts().contains(u8("必须修改新用户的默认口令后才能登录")));

    // The default password itself is refused as the new one, never told as a
    // change; the logon stays refused.
    prompts.clear();
    // The same form is used again. A refused change leaves the default password in place, so the
    // logon is refused again.
    changeTo("907");
    type(form, "N05", "907");
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.texts().contains(u8("新口令不能是新用户的默认口令,请输入另外的新口令")));
    EXPECT_FALSE(prompts.texts().contains(u8("口令改变成功")));
    EXPECT_TRUE(prompts.texts().contains(u8("必须修改新用户的默认口令后才能登录")));

    changeTo("mine");
    type(form, "N05", "907");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(CurrentUserID, "N05");
    EXPECT_TRUE(prompts.texts().contains(u8("您的口令是新用户的默认口令,请先修改口令")));
    EXPECT_TRUE(prompts.texts().contains(u8("口令改变成功")));
    // The database now matches only the new password.
    EXPECT_FALSE(UserPasswordMatches("N05", "907"));
    EXPECT_TRUE(UserPasswordMatches("N05", "mine"));
}

// After the forced change the check of the old password cannot read the
// users: that is a refusal with the engine's message, never a pass.
TEST_F(LogonTest, AForcedChangeWhoseCheckCannotReadTheUsersRefusesTheLogon)
{
    addUser("N05", u8("新人"), "907", false, true);
    // The user table is renamed while the password window is open. The check that follows the
    // change therefore fails on a database error.
    prompts.onDialog([](QDialog *) {
        db().exec("ALTER TABLE SYS_USER_TABLE RENAME TO SYS_USER_AWAY");
        return int(QDialog::Rejected);
    });
    TLogonForm form;
    form.show();
    type(form, "N05", "907");
    // The table gets its name back before the checks, so the checks and the next test see the
    // usual schema.
    db().exec("ALTER TABLE SYS_USER_AWAY RENAME TO SYS_USER_TABLE");
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_NE(CurrentUserID, "N05");
    EXPECT_TRUE(prompts.texts().contains(u8("数据库操作错误"))) << prompts.texts().join('|').toStdString();
}

TEST_F(LogonTest, ThreeWrongTriesWarnAndTheFourthEndsTheProgram)
{
    TLogonForm form;
    form.show();
    auto *box = form.findChild<TVelComboBox *>("UserIDBox");
    const struct
    {
        const char *user, *password;
    } tries[] = {
        {"S03", "pw3"},             // a stopped user, with the right password
        {"A01", "' OR ''='"},       // text that once turned the check into "any active user"
        {"' OR ''='", "' OR ''='"}, // ... in both boxes
        {"A01", "secrets"},         // the fourth failure
    };
    for (size_t i = 0; i < std::size(tries); ++i) {
        SCOPED_TRACE(tries[i].password);
        type(form, u8(tries[i].user), u8(tries[i].password));
        // After each of the first three failures, the window stays open, the count rises by one,
        // and focus returns to the user box.
        if (i < 3) {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(form.Failures(), int(i) + 1);
            EXPECT_EQ(form.focusWidget(), box);
        }
    }
    EXPECT_EQ(prompts.texts(), (QStringList{u8("错误的用户编号或错误的口令"), u8("错误的用户编号或错误的口令"),
                                            u8("错误的用户编号或错误的口令"), u8("您可能是非法的用户,不能登陆系统")}));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // The user is still the value ResetGlobalState left. The fourth failure hides the window and
    // rejects it without logging anyone on.
    EXPECT_EQ(CurrentUserID, "k");
    EXPECT_FALSE(CurrentUserIsAdmin);
}

TEST_F(LogonTest, EnterMovesOnAndF4Cancels)
{
    TLogonForm form;
    form.show();
    // The window is made active so that focus and key presses act as they would for a user.
    QApplication::setActiveWindow(&form);
    auto *box = form.findChild<TVelComboBox *>("UserIDBox");
    auto *edit = form.findChild<TVelEdit *>("PasswordEdit");
    EXPECT_EQ(form.focusWidget(), box); // on show
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(form.focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(form.focusWidget(), form.findChild<QPushButton *>("ButtonOK"));
    EXPECT_EQ(form.result(), 0); // Enter in the boxes never logs on by itself
    // Up goes back from the password to the user; there the arrows choose
    // a user, they do not move on.
    edit->setFocus();
    // Up moves back from the password edit. Inside the combo box, Down picks another user and
    // keeps the focus.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(form.focusWidget(), box);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(form.focusWidget(), box);
    // F4 in the password edit cancels the form without showing a message.
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(prompts.messages().empty());
}

// ---- enrolment -----------------------------------------------------------------------

class EnrolTest : public LogonEnrolTest
{
protected:
    // Three rows are set up for enrolment to act on: an existing company row to be renamed, an
    // ordinary user U9 with one right, and a stopped, non-admin A01 row under the number to be
    // enrolled.
    void SetUp() override
    {
        LogonEnrolTest::SetUp();
        db().exec(u8("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','旧单位')"));
        // An ordinary user with rights of his own, and an old row under the number to be enrolled.
        addUser("U9", u8("王五"), "x", false, true);
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('U9',1,2,'是')"));
        addUser("A01", u8("旧用户"), "old", false, false);
    }

    struct Input
    {
        QString company, number, name, password, confirm;
    };
    TVelEdit *edit(TEnrolForm &form, const char *name) { return form.findChild<TVelEdit *>(name); }
    // Each field is cleared and focused. A non-empty ASCII text with no surrounding spaces is
    // typed key by key. Any other text is inserted, because the Latin-1 and UTF-8 bytes are equal
    // only for ASCII. So "a01" is typed, while " secret " and 张三 are inserted.
    void fill(TEnrolForm &form, const Input &in)
    {
        const std::pair<const char *, QString> fields[] = {{"VelEdit1", in.company}, {"VelEdit4", in.number},
                                                           {"VelEdit5", in.name},    {"VelEdit2", in.password},
                                                           {"VelEdit3", in.confirm}};
        for (const auto &[name, text] : fields) {
            edit(form, name)->clear();
            edit(form, name)->setFocus();
            if (!text.isEmpty() && text.trimmed() == text && text.toLatin1() == text.toUtf8())
                QTest::keyClicks(edit(form, name), text); // typed where the test keyboard can
            else
                edit(form, name)->insert(text);
        }
    }
    // F3 in the confirm edit acts as the OK key.
    void pressOk(TEnrolForm &form) { QTest::keyClick(edit(form, "VelEdit3"), Qt::Key_F3); }

    // The company and password carry extra spaces, and the number is in lower case. Enrolment
    // still succeeds, so both texts are trimmed, and the password is trimmed before it is compared
    // with its confirmation.
    const Input good{u8(" 新单位 "), "a01", u8("张三"), " secret ", "secret"};
};

TEST_F(EnrolTest, RefusesIncompleteInputInOrder)
{
    TEnrolForm form;
    form.show();
    const struct
    {
        Input input;
        const char *message, *focus;
    } cases[] = {
        {{}, "必须输入单位名称", "VelEdit1"},
        {{"   ", "A1", u8("甲"), "p", "p"}, "必须输入单位名称", "VelEdit1"},
        {{u8("单位"), "", "", "", ""}, "必须输入用户编号", "VelEdit4"},
        {{u8("单位"), "A1", " ", "", ""}, "必须输入用户姓名", "VelEdit5"},
        {{u8("单位"), "A1", u8("甲"), "", "p"}, "必须输入用户口令", "VelEdit2"},
        {{u8("单位"), "A1", u8("甲"), "p", ""}, "必须确认用户口令", "VelEdit3"},
        {{u8("单位"), "A1", u8("甲"), "abc", "abd"}, "口令确认错误", "VelEdit2"},
    };
    // The same form is refilled for each case. Only the first missing or wrong field is reported,
    // with focus on it. A mismatched confirmation sends focus back to the password edit.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        prompts.clear();
        fill(form, c.input);
        pressOk(form);
        EXPECT_EQ(prompts.texts(), QStringList{u8(c.message)});
        EXPECT_EQ(form.focusWidget(), edit(form, c.focus));
        EXPECT_TRUE(form.isVisible());
    }
    // No refused input may write an administrator or touch the company row.
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE SYS_USER = '是'")), 0);
    EXPECT_EQ(db().scalar("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE").toString(), u8("旧单位"));
}

TEST_F(EnrolTest, EnrolsTheFirstAdministrator)
{
    // The create date must be one of the days the span covered, in case midnight passes during the
    // test.
    const testing_support::ClockSpan span; // the enrolment dates the user from the clock
    TEnrolForm form;
    bool hiddenDuringNumbering = false;
    int numbering = 0;
    // The hook counts the calls to the numbering dialog and records whether the form was hidden
    // while it ran.
    TEnrolForm::SetNumberingSettingsDialog([&] {
        ++numbering;
        hiddenDuringNumbering = !form.isVisible();
    });
    form.show();
    fill(form, good);
    // Typing "a01" shows A01, so the number edit changes keystrokes to upper case.
    EXPECT_EQ(edit(form, "VelEdit4")->text(), "A01"); // typed in upper case
    pressOk(form);

    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(numbering, 1);
    EXPECT_TRUE(hiddenDuringNumbering);
    // The confirmation names the user and never shows the password.
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.lastText(), u8("您的用户名称是：张三\n\r用户编号是：A01"));
    // The help opens at its first-start page, inside the program.
    EXPECT_TRUE(opened.isEmpty());
    QTextBrowser *help = visibleHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->source(), QUrl("qrc:/help/EnrolForm.html"));
    EXPECT_TRUE(help->toPlainText().contains(u8("注册窗口")));
    help->window()->close();

    // The company row is updated, not duplicated.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_COMPANY_TABLE"), 1);
    EXPECT_EQ(db().scalar("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE").toString(), u8("新单位"));
    // The administrator replaces the old row of that number; the password is a hash of the trimmed text.
    auto user = db().prepare("SELECT USE_NAME,SYS_USER,STOP_RIGHT,CREATE_NAME,CREATE_DATE,USE_PASSWORD "
                             "FROM SYS_USER_TABLE WHERE USE_ID = 'A01'");
    ASSERT_TRUE(user->step());
    EXPECT_EQ(user->value(0).toString(), u8("张三"));
    EXPECT_EQ(user->value(1).toString(), u8("是"));
    EXPECT_EQ(user->value(2).toString(), u8("有效"));
    EXPECT_EQ(user->value(3).toString(), u8("张三"));
    // CREATE_DATE is compared as text with the span's days.
    EXPECT_THAT(span.days(), testing::Contains(user->value(4).toString()));
    const QString stored = user->value(5).toString();
    EXPECT_FALSE(user->step());
    user.reset();
    EXPECT_FALSE(stored.contains("secret"));
    EXPECT_TRUE(PasswordHash::verify(stored, "secret"));
    // The stored hash verifies the trimmed password only.
    EXPECT_FALSE(PasswordHash::verify(stored, " secret "));

    // Exactly nine rights rows, all the new administrator's, every right granted.
    QStringList rights;
    // The seven right columns are joined into one text. Each expected row then reads as seven yes
    // words.
    auto r = db().prepare("SELECT USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT||EDIT_RIGHT||DElETE_RIGHT||BROWSE_RIGHT||"
                          "PRINT_RIGHT||VERIFY_RIGHT||CURRENCY_RIGHT FROM SYS_RIGHT_TABLE ORDER BY 2,3");
    while (r->step())
        rights << QStringLiteral("%1 %2.%3 %4").arg(r->value(0).toString(), r->value(1).toString(),
                                                   r->value(2).toString(), r->value(3).toString());
    // Nine program pairs belong to A01. U9's own right no longer appears among the rows.
    QStringList expected;
    for (const char *p : {"1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "2.1", "2.2"})
        expected << QStringLiteral("A01 %1 %2").arg(p, u8("是是是是是是是"));
    EXPECT_EQ(rights, expected);

    // The five report names.
    QStringList reports;
    auto p = db().prepare("SELECT PRINT_ID,PRINT_INDEX,PRINT_NAME,PRINT_TYPE FROM SYS_PRINT_NAME_TABLE ORDER BY PRINT_ID");
    while (p->step())
        reports << QStringList{p->value(0).toString(), p->value(1).toString(), p->value(2).toString(),
                               p->value(3).toString()}
                       .join('|');
    EXPECT_EQ(reports, (QStringList{u8("200700000007|ArchiveForm|档案资料|M"),
                                    u8("200700000008|QueryArchiveDetail|档案明细资料查询报表|M"),
                                    u8("200700000009|SelectArchivesDetailForm|档案明细资料报表|MD"),
                                    u8("200700000010|SelectArchivesLend|档案借阅单|MD"),
                                    u8("200700000011|QueryArchiveLendForm|档案借阅资料查询报表|M")}));

    EXPECT_TRUE(CurrentUserIsAdmin);
    EXPECT_EQ(CurrentUserID, "A01");
    EXPECT_EQ(CurrentUserName, u8("张三"));
    EXPECT_EQ(CompanyName, u8("新单位"));
    EXPECT_TRUE(JustEnrolled);
    // ImeName stays empty because no logon ran, and logon is where it is filled in.
    EXPECT_TRUE(ImeName.isEmpty());
    EXPECT_FALSE(form.VelThread->Active());

    // The administrator can log on with what was typed.
    const auto logon = FindLogonUser(u8("张三"), "secret");
    ASSERT_TRUE(logon.has_value());
    EXPECT_EQ(logon->id, "A01");
}

TEST_F(EnrolTest, AFailingStepWritesNothingAndLeavesTheWindowOpenForANewTry)
{
    const struct
    {
        const char *trigger, *message;
    } cases[] = {
        {"BEFORE UPDATE ON SYS_COMPANY_TABLE", "单位名称注册错误"},
        {"BEFORE INSERT ON SYS_USER_TABLE", "用户注册错误"},
        {"BEFORE INSERT ON SYS_RIGHT_TABLE WHEN NEW.PROGRAM_ID = 7", "用户权限注册错误"},
        // Another program reads the register: the commit after the last step
        // is refused, and the message says why.
        {nullptr, "用户权限注册错误\r\n档案库正被其它程序使用，请关闭正在使用档案库的其它程序后重做"},
    };
    // Each case makes one step fail, either through a trigger that aborts it or through another
    // program reading the database file, which makes the commit fail. The checks then show that
    // every step was rolled back and no global value changed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        std::unique_ptr<testing_support::OtherProgramReading> reader;
        if (c.trigger)
            db().exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(c.trigger));
        else
            reader = std::make_unique<testing_support::OtherProgramReading>(db().filePath());
        TEnrolForm form;
        form.show();
        fill(form, good);
        prompts.clear();
        pressOk(form);
        EXPECT_EQ(prompts.texts(), QStringList{u8(c.message)});
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.result(), 0);
        // No transaction may be left open after the failure.
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(db().scalar("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE").toString(), u8("旧单位"));
        EXPECT_EQ(db().scalar("SELECT SYS_USER FROM SYS_USER_TABLE WHERE USE_ID = 'A01'").toString(), u8("否"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'U9'"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_RIGHT_TABLE"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"), 0);
        EXPECT_EQ(CurrentUserID, "k");
        EXPECT_FALSE(JustEnrolled);
        EXPECT_TRUE(opened.isEmpty());

        // The cause removed, the same window enrols.
        if (reader)
            reader->release();
        else
            db().exec("DROP TRIGGER refuse");
        prompts.clear();
        // The same form enrols once the cause is gone, so the typed input survived the failure.
        pressOk(form);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'A01'"), 9);
        // Back to the rows of the fixture for the next case.
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        db().exec("DELETE FROM SYS_PRINT_NAME_TABLE");
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('U9',1,2,'是')"));
        db().exec(u8("UPDATE SYS_COMPANY_TABLE SET COMPANY_NAME = '旧单位'"));
        db().exec(u8("UPDATE SYS_USER_TABLE SET SYS_USER = '否' WHERE USE_ID = 'A01'"));
        // This resets the globals, so the next case's check of the unchanged user starts from the
        // reset value.
        ResetGlobalState();
        opened.clear();
    }
}

TEST_F(EnrolTest, AFailingReportNameIsReportedAndEnrolmentGoesOn)
{
    // The trigger refuses only the fourth report name.
    db().exec("CREATE TRIGGER refuse BEFORE INSERT ON SYS_PRINT_NAME_TABLE WHEN NEW.PRINT_ID = '200700000010' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TEnrolForm form;
    form.show();
    fill(form, good);
    pressOk(form);
    // Two messages are shown, the confirmation and then the report error. The reports are written
    // all together or not at all. The rights stay, and the enrolment is still accepted.
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.lastText(), u8("报表建立过程发生错误"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"), 0); // all five or none
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'A01'"), 9);
    EXPECT_FALSE(form.VelThread->Active());
    EXPECT_FALSE(form.Query->Active());
}

TEST_F(EnrolTest, EnterMovesThroughTheEditsAndF4Closes)
{
    TEnrolForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    EXPECT_EQ(form.focusWidget(), edit(form, "VelEdit1"));
    QStringList order;
    // Return moves through the five edits in form order, then to the OK button. It never submits
    // the form.
    for (int i = 0; i < 5; ++i) {
        order << form.focusWidget()->objectName();
        QTest::keyClick(form.focusWidget(), Qt::Key_Return);
    }
    EXPECT_EQ(order, (QStringList{"VelEdit1", "VelEdit4", "VelEdit5", "VelEdit2", "VelEdit3"}));
    EXPECT_EQ(form.focusWidget()->objectName(), "Button_Ok");
    // Down and Up move between the edits too, as the keys help page says.
    edit(form, "VelEdit1")->setFocus();
    QStringList arrows;
    // Tracing the arrows from VelEdit1: Down goes to 4, Down to 5, Up to 4, then Down to 5, 2 and
    // 3.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(form.focusWidget(), key);
        arrows << form.focusWidget()->objectName();
    }
    EXPECT_EQ(arrows, (QStringList{"VelEdit4", "VelEdit5", "VelEdit4", "VelEdit5", "VelEdit2", "VelEdit3"}));
    EXPECT_EQ(edit(form, "VelEdit1")->text(), QString()); // nothing typed on the way
    EXPECT_TRUE(prompts.messages().empty());
    QTest::keyClick(edit(form, "VelEdit2"), Qt::Key_F4);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// ---- start-up ------------------------------------------------------------------------

// A fresh machine: enrolment, then the main window; the next start shows logon;
// cancelling logon ends start-up.
TEST_F(LogonEnrolTest, StartUpEnrolsOnceThenLogsOn)
{
    // The fixture's database is closed, and the alias points at a new empty folder. The start-up
    // hook is cleared so that the real start-up choice runs.
    db().close();
    const QString data = filePath("Data");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
    SetStartupChoiceHook({});

    QString shown;
    // The enrolment window is filled by insertion and submitted with its button. The handler
    // passes back the form's own result.
    prompts.onDialog([&](QDialog *d) {
        shown = d->metaObject()->className();
        auto *e = qobject_cast<TEnrolForm *>(d);
        if (!e)
            return int(QDialog::Rejected);
        e->findChild<TVelEdit *>("VelEdit1")->insert(u8("档案室"));
        e->findChild<TVelEdit *>("VelEdit4")->insert("ADM");
        e->findChild<TVelEdit *>("VelEdit5")->insert(u8("管理员"));
        e->findChild<TVelEdit *>("VelEdit2")->insert("pw");
        e->findChild<TVelEdit *>("VelEdit3")->insert("pw");
        e->findChild<QPushButton *>("Button_Ok")->click();
        return e->result();
    });
    EXPECT_TRUE(StartApplication());
    EXPECT_EQ(shown, "TEnrolForm");
    ASSERT_NE(visibleHelp(), nullptr);
    ASSERT_NE(MainForm, nullptr);
    // The first-start help belongs to the main window and is still there,
    // above it, once the main window shows.
    QWidget *help = visibleHelp()->window();
    // The help window's parent is the main window. It stays above the main window once that window
    // shows.
    EXPECT_EQ(help->parentWidget(), MainForm);
    MainForm->show();
    QApplication::processEvents();
    EXPECT_EQ(visibleHelp(), help->findChild<QTextBrowser *>());
    ASSERT_NE(help->windowHandle(), nullptr);
    EXPECT_EQ(help->windowHandle()->transientParent(), MainForm->windowHandle());
    help->close();
    // The main window's title is built from the enrolled company name.
    EXPECT_EQ(MainForm->windowTitle(), u8("档案室档案管理系统"));
    FinishApplication();

    ResetGlobalState();
    // On the second start the register exists, so logon is shown. The enrolment flag and the help
    // window both stay off.
    prompts.onDialog([&](QDialog *d) {
        shown = d->metaObject()->className();
        auto *l = qobject_cast<TLogonForm *>(d);
        if (!l)
            return int(QDialog::Rejected);
        l->findChild<TVelComboBox *>("UserIDBox")->setEditText("ADM");
        l->findChild<TVelEdit *>("PasswordEdit")->insert("pw");
        l->findChild<QPushButton *>("ButtonOK")->click();
        return l->result();
    });
    EXPECT_TRUE(StartApplication());
    EXPECT_EQ(shown, "TLogonForm");
    EXPECT_EQ(CurrentUserID, "ADM");
    EXPECT_FALSE(JustEnrolled);
    EXPECT_EQ(visibleHelp(), nullptr);
    FinishApplication();

    // Cancelling logon makes start-up return false.
    prompts.onDialog([&](QDialog *d) {
        d->findChild<QPushButton *>("ButtonCancel")->click();
        return d->result();
    });
    EXPECT_FALSE(StartApplication());
    FinishApplication();
    EXPECT_TRUE(opened.isEmpty()); // the help opens inside the program, after enrolment only
}

} // namespace
