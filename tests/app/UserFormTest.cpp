// The users window as an administrator uses it: adding users (their checks,
// the password they start with, no rights), editing, stopping, deleting and
// resetting a password, the rights page's boxes, the purge on close, and what
// a user who is not an administrator can (not) do there.
#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTabBar>
#include <QToolButton>
#include <functional>

#include "UserWindowsFixture.h"
#include "app/LogonForm.h"
#include "app/PasswordChangeForm.h"
#include "app/UserForm.h"
#include "core/VelQuery.h"
#include "framework/FindSimpleFormDialog.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelChild.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelPageControl.h"
#include "platform/DataSetTableModel.h"
#include "platform/SilentAbort.h"
#include "reports/ListReport.h"
#include "reports/ListReportPreview.h"
#include "reports/PrevForm.h"
#include "reports/VelExcel.h"

namespace {

class UserFormTest : public UserWindowsTest
{
protected:
    TUserForm *openUsers()
    {
        TUserForm *form = open<TUserForm>();
        prompts.clear();
        return form;
    }
    // Makes the user with this id the current row, as a click in the grid does.
    static void goTo(TUserForm *form, const QString &id)
    {
        ASSERT_TRUE(form->Query->Locate("USE_ID", id));
    }
    // Adds a user through the editors and saves him.
    void addUser(TUserForm *form, const QString &id, const QString &name)
    {
        press(form, Qt::Key_F5);
        type(form->VelDBEdit1, id);
        type(form->VelDBEdit2, name);
        press(form, Qt::Key_F8);
    }
    using UserWindowsTest::addUser;

    // The right `column` of a user in a program, as stored ("" without a row).
    static QString right(const QString &user, int group, int program, const char *column)
    {
        return text(QStringLiteral("SELECT ") + QLatin1String(column)
                        + QStringLiteral(" FROM SYS_RIGHT_TABLE WHERE USE_ID = :U AND COMPOSE_ID = :G AND PROGRAM_ID = :P"),
                    {{"U", user}, {"G", group}, {"P", program}});
    }
    // Picks a user, a group and a program on the rights page, as the user clicks them.
    void pick(TUserForm *form, const QString &user, const QString &group, const QString &program)
    {
        clickItem(form->VelDBListBoxUser, user);
        choose(form->VelDBComboBoxCompose, group);
        clickItem(form->VelDBListBoxProgram, program);
    }
    static QString boxes(TUserForm *form)
    {
        // Each box as "+" checked / "-" unchecked, lower case when disabled.
        QString out;
        for (QCheckBox *b : {form->CB1, form->CB2, form->CB3, form->CB4, form->CB5}) {
            QChar c = b->isChecked() ? QLatin1Char('X') : QLatin1Char('O');
            out += b->isEnabled() ? c : c.toLower();
        }
        return out;
    }
};

TEST_F(UserFormTest, EveryColumnOfTheGridShowsItsWholeCaption)
{
    auto *form = open<TUserForm>();
    TVelNDBGrid *grid = form->DBGrid1;
    QHeaderView *header = grid->horizontalHeader();
    int checked = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        ++checked;
        EXPECT_GE(grid->columnWidth(c), header->sectionSizeHint(c))
            << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    }
    EXPECT_GT(checked, 2);
}

TEST_F(UserFormTest, ANewUserStartsWithTheNewUserPasswordAsAHashAndNoRights)
{
    ASSERT_TRUE(SettingsStore::writeString(PasswordHash::NewUserPasswordSetting, "4711"));
    TUserForm *form = openUsers();
    EXPECT_EQ(form->windowTitle(), u8("用户管理"));

    // Typed in lower case with blanks around: stored in upper case, trimmed.
    addUser(form, " c03 ", u8(" 王五 "));
    EXPECT_EQ(prompts.texts(), QStringList{u8("新用户的口令是: 4711 ")});
    EXPECT_EQ(form->Query->State(), DataSetState::Browse);
    EXPECT_EQ(column("C03", "USE_NAME"), u8("王五"));
    EXPECT_EQ(column("C03", "STOP_RIGHT"), u8("有效"));
    EXPECT_EQ(column("C03", "SYS_USER"), u8("否"));
    EXPECT_EQ(column("C03", "CREATE_NAME"), u8("管理员"));
    EXPECT_EQ(column("C03", "CREATE_DATE"), SessionDate);
    // The password is a salted hash of the setting, never the password itself.
    const QString hash = storedHash("C03");
    EXPECT_FALSE(hash.contains("4711"));
    EXPECT_TRUE(PasswordHash::verify(hash, "4711"));
    EXPECT_FALSE(PasswordHash::verify(hash, "907"));
    // The new user logs on with it.
    const auto logon = FindLogonUser("C03", "4711");
    ASSERT_TRUE(logon.has_value());
    EXPECT_FALSE(logon->isAdmin);
    // A new user has no rights rows: every right reads 否.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'C03'"), 0);
    EXPECT_EQ(form->VelChild->GetRight("C03", "1", "1", 3), u8("否"));

    // A second user gets a hash of his own; an edit shows no password message.
    prompts.clear();
    addUser(form, "D04", u8("赵六"));
    EXPECT_NE(storedHash("D04"), hash);
    EXPECT_TRUE(PasswordHash::verify(storedHash("D04"), "4711"));
    prompts.clear();
    press(form, Qt::Key_F6);
    type(form->VelDBEdit3, u8("备注"));
    press(form, Qt::Key_F8);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(column("D04", "NOTE"), u8("备注"));
}

// No hash, nor the mark of a password still the starting one, reaches a
// model of the window (its grid's hidden columns included) or what the
// accessibility tree tells of it, also after a user was added.
TEST_F(UserFormTest, NoPasswordHashReachesAModelOfTheWindow)
{
    TUserForm *form = openUsers();
    addUser(form, "C03", u8("王五"));
    ASSERT_EQ(count("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'C03'"), 1);
    QStringList hashes;
    for (auto st = db().prepare("SELECT USE_PASSWORD FROM SYS_USER_TABLE"); st->step();)
        hashes << st->value(0).toString();
    ASSERT_EQ(hashes.size(), 3);
    const auto holdsHash = [&](const QString &text) {
        for (const QString &h : hashes)
            if (!h.isEmpty() && text.contains(h.right(20)))
                return true;
        return text.contains(QLatin1String("$argon2"));
    };
    for (QAbstractItemView *view : form->findChildren<QAbstractItemView *>()) {
        const QAbstractItemModel *model = view->model();
        if (!model)
            continue;
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                for (const int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole)})
                    EXPECT_FALSE(holdsHash(model->index(r, c).data(role).toString()))
                        << view->objectName().toStdString() << " row " << r << " column " << c;
        for (int c = 0; c < model->columnCount(); ++c)
            EXPECT_NE(model->headerData(c, Qt::Horizontal).toString(), u8("用户口令")) << view->objectName().toStdString();
    }
    int told = 0;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
        if (!node || depth > 12)
            return;
        ++told;
        for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            EXPECT_FALSE(holdsHash(node->text(t))) << node->text(QAccessible::Name).toStdString();
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(form), 0);
    EXPECT_GT(told, 20);
}

TEST_F(UserFormTest, AUserAddedUnderAnEarlierStartingPasswordStillChoosesHisOwn)
{
    ASSERT_TRUE(SettingsStore::writeString(PasswordHash::NewUserPasswordSetting, "4711"));
    TUserForm *form = openUsers();
    addUser(form, "C03", u8("王五"));
    // The office changes the starting password before C03 first logs on.
    ASSERT_TRUE(SettingsStore::writeString(PasswordHash::NewUserPasswordSetting, "5555"));
    logOn(QString(), QString(), false);

    auto logOnAs = [&](const char *id, const char *password) {
        TLogonForm logon;
        logon.show();
        logon.findChild<QComboBox *>("UserIDBox")->setEditText(QString::fromLatin1(id));
        logon.findChild<QLineEdit *>("PasswordEdit")->setText(QString::fromLatin1(password));
        logon.findChild<QPushButton *>("ButtonOK")->click();
        return logon.result() == QDialog::Accepted;
    };
    int passwordWindows = 0;
    auto chooseOnce = [&](const char *chosen) {
        prompts.onDialog([&, chosen](QDialog *d) {
            ++passwordWindows;
            auto *change = qobject_cast<TPasswordChangeForm *>(d);
            EXPECT_NE(change, nullptr);
            if (!change)
                return int(QDialog::Rejected);
            EXPECT_EQ(change->VelEdit3->text(), "4711");
            change->VelEdit1->setText(QString::fromLatin1(chosen));
            change->VelEdit2->setText(QString::fromLatin1(chosen));
            change->Button_ok->click();
            return int(QDialog::Rejected);
        });
    };

    prompts.clear();
    chooseOnce("mine");
    ASSERT_TRUE(logOnAs("C03", "4711"));
    EXPECT_EQ(passwordWindows, 1);
    EXPECT_EQ(prompts.texts(), (QStringList{u8("您的口令是新用户的默认口令,请先修改口令"), u8("口令改变成功")}));
    EXPECT_EQ(CurrentUserID, "C03");
    EXPECT_TRUE(PasswordHash::verify(storedHash("C03"), "mine"));

    // His own password lets him in without a word; so does an old user's own.
    prompts.clear();
    EXPECT_TRUE(logOnAs("C03", "mine"));
    EXPECT_TRUE(logOnAs("B02", "pw2"));
    EXPECT_EQ(passwordWindows, 1);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_F(UserFormTest, TheChecksRefuseRepeatedAndMissingIdsAndNames)
{
    TUserForm *form = openUsers();
    const struct
    {
        const char *id, *name, *message;
    } cases[] = {
        {"B02", "新人", "用户编号重复"},
        {" b02 ", "新人", "用户编号重复"}, // seen as it will be stored
        {"C03", "李四", "用户名称重复"},
        {"C03", " 李四 ", "用户名称重复"},
        {"", "新人", "用户编号必须有一个值"},
        {"C03", "", "用户姓名必须有一个值"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        prompts.clear();
        addUser(form, u8(c.id), u8(c.name));
        EXPECT_EQ(prompts.texts(), QStringList{u8(c.message)});
        EXPECT_EQ(form->Query->State(), DataSetState::Insert);
        press(form, Qt::Key_F9);
        EXPECT_EQ(form->Query->State(), DataSetState::Browse);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_USER_TABLE"), 2);

    // A refused save that is put right still tells the new user's password.
    prompts.clear();
    addUser(form, "B02", u8("王五"));
    retype(form->VelDBEdit1, "C03");
    press(form, Qt::Key_F8);
    EXPECT_EQ(prompts.texts(),
              (QStringList{u8("用户编号重复"), u8("新用户的口令是: 907 ")}));
    EXPECT_EQ(column("C03", "USE_NAME"), u8("王五"));
}

TEST_F(UserFormTest, EditingKeepsTheIdAndNeverWritesBackAStalePassword)
{
    TUserForm *form = openUsers();
    goTo(form, "B02");
    // B02 changes his password while the list is open.
    ASSERT_EQ(db().exec("UPDATE SYS_USER_TABLE SET USE_PASSWORD = :P WHERE USE_ID = 'B02'",
                        {{"P", PasswordHash::hash("fresh")}}),
              1);

    press(form, Qt::Key_F6);
    EXPECT_TRUE(form->VelDBEdit1->ReadOnly());
    // The keyboard is in the first field that takes typing, the name, its
    // text selected: what is typed replaces it.
    ASSERT_EQ(QApplication::focusWidget(), form->VelDBEdit2);
    EXPECT_EQ(form->VelDBEdit2->selectedText(), form->VelDBEdit2->text());
    type(form->VelDBEdit1, "X");
    EXPECT_EQ(form->VelDBEdit1->text(), "B02");
    retype(form->VelDBEdit2, u8("李四四"));
    press(form, Qt::Key_F8);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(column("B02", "USE_NAME"), u8("李四四"));
    EXPECT_EQ(column("B02", "EDIT_NAME"), u8("管理员"));
    EXPECT_EQ(column("B02", "EDIT_DATE"), SessionDate);
    EXPECT_TRUE(PasswordHash::verify(storedHash("B02"), "fresh"));
    // After the edit, adding makes the id editable again.
    press(form, Qt::Key_F5);
    EXPECT_FALSE(form->VelDBEdit1->ReadOnly());
    press(form, Qt::Key_F9);
}

TEST_F(UserFormTest, AnAdministratorCanBeNeitherStoppedNorDeleted)
{
    TUserForm *form = openUsers();
    // A plain user is stopped; the state is chosen with the arrow keys while editing.
    goTo(form, "B02");
    press(form, Qt::Key_F6);
    form->VelDBComboBox1->setFocus();
    QTest::keyClick(form->VelDBComboBox1, Qt::Key_Down);
    EXPECT_EQ(form->VelDBComboBox1->currentText(), u8("停用"));
    press(form, Qt::Key_F8);
    EXPECT_EQ(column("B02", "STOP_RIGHT"), u8("停用"));

    // An administrator keeps 有效; the rest of his record is saved.
    goTo(form, "A01");
    press(form, Qt::Key_F6);
    type(form->VelDBEdit3, u8("主管"));
    form->VelDBComboBox1->setFocus();
    QTest::keyClick(form->VelDBComboBox1, Qt::Key_Down);
    press(form, Qt::Key_F8);
    EXPECT_EQ(prompts.texts(), QStringList{u8("该用户是系统管理员,不能被停用")});
    EXPECT_EQ(column("A01", "STOP_RIGHT"), u8("有效"));
    EXPECT_EQ(column("A01", "NOTE"), u8("主管"));
    EXPECT_EQ(form->VelDBComboBox1->currentText(), u8("有效"));

    prompts.clear();
    press(form, Qt::Key_F7);
    EXPECT_EQ(prompts.texts(), QStringList{u8("该用户是系统管理员，不能被删除")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'A01'"), 1);
}

TEST_F(UserFormTest, ADeletedUserTakesHisRightsAlong)
{
    db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('A01',1,1,'是')"));
    TUserForm *form = openUsers();
    goTo(form, "B02");
    prompts.answer(QMessageBox::No);
    press(form, Qt::Key_F7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'B02'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'B02'"), 1);

    prompts.clear();
    prompts.answer(QMessageBox::Yes);
    press(form, Qt::Key_F7);
    EXPECT_EQ(prompts.texts(), QStringList{u8("请确认是否删除 ?")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'B02'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'B02'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'A01'"), 1);
}

// After the first or a middle user is deleted the one who moved up into his
// row is current; after the last, the new last one; in the query, the grid and
// the rights page's user list, whether the user was chosen in the grid or in
// that list. The users show as stored: the administrator first, then the
// users in the order they were added.
TEST_F(UserFormTest, DeletingARowLeavesTheUserWhoMovedIntoItsPlaceCurrent)
{
    const QStringList stored{"A01", "001", "002", "B02", "C03"};
    const struct
    {
        const char *deleted;
        const char *next;
    } cases[] = {{"001", "002"}, {"002", "B02"}, {"C03", "B02"}};
    for (const bool inRightsList : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.deleted) + (inRightsList ? " chosen in the rights page's list" : " clicked in the grid"));
            db().exec("DELETE FROM SYS_USER_TABLE WHERE SYS_USER <> :A", {{"A", u8("是")}});
            for (const char *id : {"001", "002", "B02", "C03"})
                addUser(id, u8("用户") + id, "pw", false);
            TUserForm *form = openUsers();
            QTableView *grid = form->DBGrid1;
            QStringList shown;
            for (int row = 0; row < form->Query->RecordCount(); ++row)
                shown << grid->model()->index(row, 0).data().toString();
            ASSERT_EQ(shown, stored);
            const int row = stored.indexOf(QLatin1String(c.deleted));
            if (inRightsList) {
                QTabBar *tabs = form->PageControl1->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                clickItem(form->VelDBListBoxUser, u8("用户") + c.deleted);
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            } else {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  grid->visualRect(grid->model()->index(row, 0)).center());
            }
            ASSERT_EQ(form->Query->FieldByName("USE_ID").AsString(), c.deleted);
            prompts.answer(QMessageBox::Yes);
            press(form, Qt::Key_F7);
            EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_USER_TABLE"), 4);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = '%1'")
                                .arg(QLatin1String(c.deleted))),
                      0);
            EXPECT_EQ(form->Query->FieldByName("USE_ID").AsString(), c.next);
            const int current = form->Query->RecNo() - 1;
            EXPECT_EQ(current, std::min(row, int(stored.size()) - 2));
            EXPECT_EQ(grid->currentIndex().row(), current);
            EXPECT_EQ(grid->currentIndex().data().toString(), c.next);
            EXPECT_EQ(form->VelDBListBoxUser->count(), 4);
            EXPECT_EQ(form->VelDBListBoxUser->currentRow(), current);
            ASSERT_NE(form->VelDBListBoxUser->currentItem(), nullptr);
            EXPECT_EQ(form->VelDBListBoxUser->currentItem()->text(), u8("用户") + c.next);
            delete form;
        }
}

TEST_F(UserFormTest, RightsBoxesShowAndWriteTheChosenProgramsRights)
{
    TUserForm *form = openUsers();
    QTabBar *tabs = form->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(form->PageControl1->currentWidget(), form->SheetUserRight);
    for (QToolButton *b : {form->button_add, form->button_edit, form->button_delete, form->button_find,
                           form->button_print})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(form->Panel6->isEnabled());

    // 档案类别资料录入编辑 offers edit, browse and print; B02 holds edit and browse.
    pick(form, u8("李四"), u8("档案管理"), u8("档案类别资料录入编辑"));
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_TRUE(form->Panel6->isEnabled());
    EXPECT_EQ(boxes(form), "XXOoo");

    // 打印 brings 浏览 along; 浏览 cannot go while 编辑 or 打印 is held.
    form->CB3->click();
    EXPECT_EQ(right("B02", 1, 1, "PRINT_RIGHT"), u8("是"));
    form->CB2->click();
    EXPECT_TRUE(form->CB2->isChecked());
    EXPECT_EQ(right("B02", 1, 1, "BROWSE_RIGHT"), u8("是"));
    for (QCheckBox *b : {form->CB1, form->CB3, form->CB2})
        b->click();
    EXPECT_EQ(boxes(form), "OOOoo");
    EXPECT_EQ(right("B02", 1, 1, "ADD_RIGHT"), u8("否"));
    EXPECT_EQ(right("B02", 1, 1, "PRINT_RIGHT"), u8("否"));
    EXPECT_EQ(right("B02", 1, 1, "BROWSE_RIGHT"), u8("否"));
    form->CB1->click();
    EXPECT_EQ(right("B02", 1, 1, "ADD_RIGHT"), u8("是"));
    EXPECT_EQ(right("B02", 1, 1, "BROWSE_RIGHT"), u8("是"));

    // Another user: the boxes show his rights (none), and a box creates his row.
    clickItem(form->VelDBListBoxUser, u8("管理员"));
    EXPECT_EQ(boxes(form), "OOOoo");
    form->CB2->click();
    EXPECT_EQ(right("A01", 1, 1, "BROWSE_RIGHT"), u8("是"));
    EXPECT_EQ(right("A01", 1, 1, "ADD_RIGHT"), QString());
    EXPECT_EQ(right("B02", 1, 1, "ADD_RIGHT"), u8("是"));
}

// Two users: the rights of 李四 shown, then 管理员 made current on the list
// page. Back on the rights page the list highlights 管理员 and the boxes show
// his rights; a tick writes to him alone, 李四's rights stay as they were.
TEST_F(UserFormTest, TheBoxesShowTheHighlightedUsersRightsAndATickWritesOnlyHis)
{
    TUserForm *form = openUsers();
    QTabBar *tabs = form->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    pick(form, u8("李四"), u8("档案管理"), u8("档案类别资料录入编辑"));
    ASSERT_EQ(boxes(form), "XXOoo");
    const QString rightsOfB02 = text("SELECT GROUP_CONCAT(COMPOSE_ID || '/' || PROGRAM_ID || ':' || IFNULL(ADD_RIGHT, '') || "
                                     "IFNULL(BROWSE_RIGHT, '') || IFNULL(PRINT_RIGHT, ''), ';') FROM SYS_RIGHT_TABLE "
                                     "WHERE USE_ID = 'B02'");

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    goTo(form, "A01");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(form->PageControl1->currentWidget(), form->SheetUserRight);
    ASSERT_NE(form->VelDBListBoxUser->currentItem(), nullptr);
    EXPECT_EQ(form->VelDBListBoxUser->currentItem()->text(), u8("管理员"));
    EXPECT_EQ(boxes(form), "OOOoo");

    form->CB3->click();
    EXPECT_EQ(right("A01", 1, 1, "PRINT_RIGHT"), u8("是"));
    EXPECT_EQ(right("A01", 1, 1, "BROWSE_RIGHT"), u8("是"));
    EXPECT_EQ(text("SELECT GROUP_CONCAT(COMPOSE_ID || '/' || PROGRAM_ID || ':' || IFNULL(ADD_RIGHT, '') || "
                   "IFNULL(BROWSE_RIGHT, '') || IFNULL(PRINT_RIGHT, ''), ';') FROM SYS_RIGHT_TABLE WHERE USE_ID = 'B02'"),
              rightsOfB02);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// The rights page by the keyboard alone, with the administrator as its sole
// user: no arrow moves to the entry that is current already, Space on the
// user list picks him; the group and a program chosen with the keys, the
// 权限 panel is enabled and a box pressed with Space writes his right.
TEST_F(UserFormTest, ASoleUserIsPickedFromTheKeyboard)
{
    KeyboardFocus::install();
    db().exec("DELETE FROM SYS_USER_TABLE WHERE USE_ID = 'B02'");
    TUserForm *form = openUsers();
    auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(QApplication::focusWidget(), k, mods); };
    form->PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Right);
    ASSERT_EQ(form->PageControl1->currentWidget(), form->SheetUserRight);

    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->VelDBListBoxUser);
    ASSERT_EQ(form->VelDBListBoxUser->count(), 1);
    key(Qt::Key_Space);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->VelDBComboBoxCompose);
    key(Qt::Key_Down, Qt::AltModifier);
    key(Qt::Key_Return); // 档案管理, the first group
    ASSERT_EQ(form->VelDBComboBoxCompose->currentText(), u8("档案管理"));
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->VelDBListBoxProgram);
    key(Qt::Key_Space); // 档案类别资料录入编辑, the program current at first
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_TRUE(form->Panel6->isEnabled());
    EXPECT_EQ(boxes(form), "OOOoo");

    // 全选 is the next stop; Space presses it and writes what the program offers.
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->SpeedButton3);
    key(Qt::Key_Space);
    EXPECT_EQ(boxes(form), "XXXoo");
    for (const char *column : {"ADD_RIGHT", "BROWSE_RIGHT", "PRINT_RIGHT"})
        EXPECT_EQ(right("A01", 1, 1, column), u8("是")) << column;
}

TEST_F(UserFormTest, SelectAllAndInvertTouchOnlyTheOfferedRights)
{
    // A program that offers browsing and printing only.
    db().exec(u8("INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID,PROGRAM_ID,PROGRAM_NAME,ADD_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,"
                 "VERIFY_RIGHT,CURRENCY_RIGHT) VALUES(2,9,'报表查看','否','是','是','否','否')"));
    TUserForm *form = openUsers();
    QTabBar *tabs = form->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    pick(form, u8("李四"), u8("系统管理"), u8("报表查看"));
    EXPECT_EQ(boxes(form), "oOOoo");

    QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(boxes(form), "oXXoo");
    EXPECT_EQ(right("B02", 2, 9, "BROWSE_RIGHT"), u8("是"));
    EXPECT_EQ(right("B02", 2, 9, "PRINT_RIGHT"), u8("是"));
    EXPECT_EQ(right("B02", 2, 9, "ADD_RIGHT"), QString());

    // 反选: 打印 goes, then 浏览 (nothing holds it any more).
    QTest::mouseClick(form->SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(boxes(form), "oOOoo");
    EXPECT_EQ(right("B02", 2, 9, "BROWSE_RIGHT"), u8("否"));
    EXPECT_EQ(right("B02", 2, 9, "PRINT_RIGHT"), u8("否"));

    // Another group moves the boxes to its first program.
    choose(form->VelDBComboBoxCompose, u8("档案管理"));
    EXPECT_EQ(form->SelectedComposeId, "1");
    EXPECT_EQ(form->SelectedProgramId, "1");
    EXPECT_EQ(boxes(form), "XXOoo");
}

TEST_F(UserFormTest, ThePageStaysWhileAUserIsBeingAdded)
{
    TUserForm *form = openUsers();
    press(form, Qt::Key_F5);
    QTabBar *tabs = form->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->SheetUser);
    press(form, Qt::Key_F9);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->SheetUserRight);
}

TEST_F(UserFormTest, ClosingPurgesRowsOfUsersThatNoLongerExist)
{
    for (const char *user : {"B02", "ZZ9"}) {
        db().exec("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID) VALUES(:U,2,1)", {{"U", user}});
        for (const char *table : {"SYS_ARCHIVE_DBGRID_TABLE", "SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE"})
            db().exec(QStringLiteral("INSERT INTO ") + QLatin1String(table)
                          + QStringLiteral("(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME,FIELD_WIDTH) VALUES(:U,'F','G','X',40)"),
                      {{"U", user}});
    }
    TUserForm *form = openUsers();
    QPointer<TUserForm> alive(form);
    press(form, Qt::Key_F12);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    for (const char *table : {"SYS_RIGHT_TABLE", "SYS_ARCHIVE_DBGRID_TABLE", "SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) + " WHERE USE_ID = 'ZZ9'"), 0);
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) + " WHERE USE_ID = 'B02'"), 1);
    }
}

TEST_F(UserFormTest, OnlyAnAdministratorChangesUsersRightsOrPasswords)
{
    logOn("B02", u8("李四"), false);
    TUserForm *form = openUsers();
    for (QWidget *b : std::initializer_list<QWidget *>{form->button_add, form->button_edit, form->button_delete,
                                                       form->button_print})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    press(form, Qt::Key_F5);
    EXPECT_EQ(form->Query->State(), DataSetState::Browse);

    // Reached without the buttons, every change is refused.
    const QString refusal = u8("您没有在程序\"人员管理\"中的权限");
    for (auto handler : {&TUserForm::button_addClick, &TUserForm::button_editClick, &TUserForm::button_deleteClick}) {
        prompts.clear();
        EXPECT_THROW((form->*handler)(), SilentAbort);
        EXPECT_EQ(prompts.texts(), QStringList{refusal});
    }
    EXPECT_EQ(form->Query->State(), DataSetState::Browse);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_USER_TABLE"), 2);

    // The rights page shows a user's rights but offers no box to click.
    QTabBar *tabs = form->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    prompts.clear();
    pick(form, u8("李四"), u8("档案管理"), u8("档案类别资料录入编辑"));
    EXPECT_FALSE(form->Panel6->isEnabled());
    EXPECT_TRUE(form->CB1->isChecked());
    prompts.clear();
    form->CB3->setChecked(true);
    EXPECT_EQ(prompts.texts(), QStringList{refusal});
    EXPECT_EQ(right("B02", 1, 1, "PRINT_RIGHT"), QString());
}

TEST_F(UserFormTest, AdministratorsStandOutInTheList)
{
    TUserForm *form = openUsers();
    form->resize(760, 500);
    TVelNDBGrid *grid = form->DBGrid1;
    QCoreApplication::processEvents();
    auto pixel = [grid](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        const QImage image = grid->viewport()->grab().toImage();
        return QColor(image.pixel(cell.right() - 3, cell.center().y()));
    };
    ASSERT_TRUE(form->Query->Locate("USE_ID", "B02"));
    const int admin = form->Query->Locate("USE_ID", "A01") ? form->Query->currentRow() : -1;
    ASSERT_GE(admin, 0);
    // Not selected: the light green of administrators; a plain user keeps the grid's colour.
    ASSERT_TRUE(form->Query->Locate("USE_ID", "B02"));
    EXPECT_EQ(pixel(admin), QColor(0xC8, 0xFF, 0xD6));
    EXPECT_NE(pixel(1 - admin), QColor(0xC8, 0xFF, 0xD6));
}

TEST_F(UserFormTest, FindOpensTheUsersThatMatch)
{
    TUserForm *form = openUsers();
    prompts.onDialog([form](QDialog *d) {
        d->show();
        TVelFindSimpleForm *find = form->FindSimpleFormDialog1->Form();
        find->ComboBox1->setCurrentIndex(find->ComboBox1->findText(QString::fromUtf8("用户姓名")));
        find->ComboBox2->setCurrentIndex(find->ComboBox2->findText(QString::fromUtf8("等于")));
        find->TextEdit->setText(QString::fromUtf8("李四"));
        find->SureButtonClick();
        if (d->isVisible())
            d->reject();
        return d->result();
    });
    press(form, Qt::Key_F10);
    EXPECT_EQ(prompts.texts(), QStringList{u8("共找到 1 个符合条件的纪录")});
    EXPECT_EQ(form->Query->RecordCount(), 1);
    EXPECT_EQ(form->Query->FieldByName("USE_ID").AsString(), "B02");
    EXPECT_TRUE(form->Query->SQL().text().contains("ORDER BY USE_ID"));
}

TEST_F(UserFormTest, PrintPreviewsTheUserListThirtyEightToAPage)
{
    db().exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40) "
              "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, SYS_USER, STOP_RIGHT) "
              "SELECT printf('U%03d', x), 'N' || x, 'N', 'Y' FROM c");
    TUserForm *form = openUsers();
    ASSERT_TRUE(form->button_print->isEnabled());
    press(form, Qt::Key_F11);
    ASSERT_FALSE(PrevForm.isNull());
    QPointer<TPrevForm> preview = PrevForm;
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->parentWidget(), nullptr);
    const auto &printer = preview->OwnQRPre->QRPrinter();
    ASSERT_TRUE(printer);
    ASSERT_EQ(printer->PageCount(), 2);
    const TListPage &first = printer->Pages.front();
    EXPECT_EQ(first.RowCount, 38);
    EXPECT_EQ(first.texts(TListBandKind::PageHeader), QStringList{u8("用户列表")});
    EXPECT_EQ(first.texts(TListBandKind::ColumnHeader),
              (QStringList{u8("用户编号"), u8("用户姓名"), u8("用户状态"), u8("注册日期"), u8("备注")}));
    EXPECT_EQ(first.textOf("QRLabelTotalPageNumber"), u8("共:2"));
    EXPECT_EQ(printer->Pages.back().textOf("QRSysData1"), u8("第:2"));
    EXPECT_EQ(printer->Pages.back().RowCount, 4);
    for (const TListDrawOp &op : first.Ops) {
        if (op.Band == TListBandKind::Detail) {
            EXPECT_EQ(op.Font.family(), u8("宋体"));
        }
    }

    // 导到Excel offers the window's users with a running number.
    EXPECT_TRUE(preview->Button_Excel->isVisibleTo(preview));
    EXPECT_EQ(preview->VelExcel->DataSet, form->Query);
    EXPECT_TRUE(preview->ExcelNumbered);
    QStringList excel;
    for (const TExcelFieldName &c : *preview->ExcelColumns)
        excel << c.Name + ":" + c.Caption;
    EXPECT_EQ(excel, (QStringList{u8("USE_ID:用户编号"), u8("USE_NAME:用户姓名"), u8("STOP_RIGHT:用户状态"),
                                  u8("NOTE:备注"), u8("CREATE_DATE:建档日期")}));

    // The preview stays when the users window goes.
    delete form;
    EXPECT_FALSE(preview.isNull());
    delete preview.data();
}

} // namespace
