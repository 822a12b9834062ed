#pragma once
// The users, password and company windows as an administrator (A01) or a
// plain user (B02) meets them: a fresh database with the shipped program
// groups and programs, two users, B02's rights in one program, and the
// message recorder in place of the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <ostream>

#include "core/GlobalVarUnit.h"
#include "core/PasswordHash.h"
#include "framework/VelBaseForm.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

using testing_support::u8;

// Gives `user` every right in every program, so that every window opens for him.
inline void grantEveryProgram(Database &db, const QString &user)
{
    db.exec(QStringLiteral("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = ") + quoteSql(user));
    db.exec(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,"
                           "DELETE_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,CURRENCY_RIGHT) SELECT ")
            + quoteSql(user)
            + QStringLiteral(",COMPOSE_ID,PROGRAM_ID,'是','是','是','是','是','是','是' FROM SYS_PROGRAM_TABLE"));
}

class UserWindowsTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        QFile::remove(SettingsStore::filePath());
        db().open(dbFolder());
        for (const char *t : {"SYS_USER_TABLE", "SYS_RIGHT_TABLE", "SYS_COMPANY_TABLE"})
            db().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        addUser("A01", u8("管理员"), "secret", true);
        addUser("B02", u8("李四"), "pw2", false);
        // B02 may add in 档案类别资料录入编辑 (group 1, program 1).
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT) "
                     "VALUES('B02',1,1,'是','是')"));
        logOn("A01", u8("管理员"), true);
    }
    void TearDown() override
    {
        // A window may own other top-level windows: each is deleted only while alive.
        QList<QPointer<TVelBaseForm>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TVelBaseForm *>(w))
                windows << form;
        for (const QPointer<TVelBaseForm> &w : windows)
            delete w.data();
        db().close();
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }

    static Database &db() { return Database::instance(); }
    static QString text(const QString &sql, const SqlParams &params = {}) { return db().scalar(sql, params).toString(); }
    static int count(const QString &sql) { return db().scalar(sql).toInt(); }

    static void addUser(const QString &id, const QString &name, const QString &password, bool admin)
    {
        db().exec("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
                  "VALUES(:I,:N,:P,:A,:S)",
                  {{"I", id},
                   {"N", name},
                   {"P", PasswordHash::hash(password)},
                   {"A", admin ? u8("是") : u8("否")},
                   {"S", u8("有效")}});
    }
    static void logOn(const QString &id, const QString &name, bool admin)
    {
        CurrentUserID = id;
        CurrentUserName = name;
        CurrentUserIsAdmin = admin;
    }
    static QString storedHash(const QString &id)
    {
        return text("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = :I", {{"I", id}});
    }
    static QString column(const QString &id, const char *name)
    {
        return text(QStringLiteral("SELECT ") + QLatin1String(name) + QStringLiteral(" FROM SYS_USER_TABLE WHERE USE_ID = :I"),
                    {{"I", id}});
    }

    template <class Form>
    Form *open()
    {
        auto *form = TVelBaseForm::Create<Form>(nullptr);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        return form;
    }

    // A key pressed where the user's focus is.
    static void press(QWidget *window, Qt::Key key)
    {
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, key);
    }
    // Text typed into a control one key at a time; Chinese as text-only key events.
    static void type(QWidget *widget, const QString &s)
    {
        if (!widget->hasFocus())
            widget->setFocus(Qt::MouseFocusReason);
        for (QChar ch : s) {
            if (ch.unicode() < 128)
                QTest::keyClick(widget, char(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    // The edit's whole text replaced by typing.
    static void retype(QLineEdit *edit, const QString &s)
    {
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        type(edit, s);
    }
    static void clickRow(QListWidget *list, int row)
    {
        ASSERT_LT(row, list->count());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    static void clickItem(QListWidget *list, const QString &text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        clickRow(list, list->row(found.front()));
    }
    // Chooses an entry of a combo box as its drop-down list reports a choice.
    static void choose(QComboBox *combo, const QString &text)
    {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    testing_support::PromptRecorder prompts;
};
