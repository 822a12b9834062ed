// Every prompt comes above the window it serves, also above the program's own
// stay-on-top windows (the busy window, the report preview).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/UserPrompts.h"

namespace {

struct Seen
{
    QWidget *parent = nullptr;
    QWindow *transientParent = nullptr;
    bool onTop = false;
};

// Looks at the modal prompt once it runs, then closes it.
void inspectNextModal(Seen &seen)
{
    QTimer::singleShot(0, [&seen] {
        QWidget *prompt = QApplication::activeModalWidget();
        ASSERT_NE(prompt, nullptr);
        seen.parent = prompt->parentWidget();
        seen.transientParent = prompt->windowHandle() ? prompt->windowHandle()->transientParent() : nullptr;
        seen.onTop = prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (auto *box = qobject_cast<QMessageBox *>(prompt))
            box->done(QMessageBox::Ok);
        else if (auto *dialog = qobject_cast<QDialog *>(prompt))
            dialog->reject();
    });
}

TEST(PromptPlacement, PromptsWithoutAParentComeAboveTheStayOnTopWindowOfTheProgram)
{
    QWidget busy;
    busy.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    busy.setWindowTitle(QStringLiteral("正在恢复数据....."));
    busy.show();

    Seen message;
    inspectNextModal(message);
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Error;
    m.title = QStringLiteral("错误信息");
    m.text = QStringLiteral("无效的备份文件");
    UserPrompts::show(m);
    EXPECT_EQ(message.parent, &busy);
    EXPECT_TRUE(message.onTop);

    Seen file;
    inspectNextModal(file);
    UserPrompts::FileRequest r;
    r.mode = UserPrompts::FileRequest::SaveFile;
    r.title = QStringLiteral("打印到PDF文件");
    UserPrompts::chooseFile(r);
    EXPECT_EQ(file.parent, &busy);
    EXPECT_TRUE(file.onTop);

    // A dialog made without a parent is the stay-on-top window's transient child.
    Seen dialog;
    inspectNextModal(dialog);
    QDialog window;
    UserPrompts::execDialog(&window);
    EXPECT_EQ(dialog.transientParent, busy.windowHandle());
    EXPECT_TRUE(dialog.onTop);
}

TEST(PromptPlacement, APromptForAnOrdinaryWindowStaysAnOrdinaryChildOfIt)
{
    QWidget owner;
    owner.show();
    QWidget child(&owner);
    Seen seen;
    inspectNextModal(seen);
    UserPrompts::Message m;
    m.text = QStringLiteral("提示");
    m.parent = &child;
    UserPrompts::show(m);
    EXPECT_EQ(seen.parent, &owner);
    EXPECT_FALSE(seen.onTop);

    // While a busy window stands on top, a message for the ordinary window
    // belongs to the busy window: the window manager keeps it above that one.
    QWidget busy;
    busy.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    busy.show();
    Seen failure;
    inspectNextModal(failure);
    m.text = QStringLiteral("备份的数据库文件恢复失败");
    UserPrompts::show(m);
    EXPECT_EQ(failure.parent, &busy);
    EXPECT_EQ(failure.transientParent, busy.windowHandle());
    EXPECT_TRUE(failure.onTop);
}

// When a prompt closes, the keyboard is back in the window it served, even
// when something gave another window of the program the focus meanwhile (the
// window manager does, for a dialog made without a parent).
TEST(PromptPlacement, TheKeyboardGoesBackToTheWindowThePromptServed)
{
    QWidget mainWindow, opener;
    mainWindow.show();
    opener.show();
    opener.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));

    auto elsewhereThenClose = [&mainWindow] {
        QTimer::singleShot(0, [&mainWindow] {
            QWidget *prompt = QApplication::activeModalWidget();
            ASSERT_NE(prompt, nullptr);
            mainWindow.activateWindow();
            // Checked but not asserted: the prompt is closed below either way.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
            if (auto *box = qobject_cast<QMessageBox *>(prompt))
                box->done(QMessageBox::Ok);
            else
                static_cast<QDialog *>(prompt)->reject();
        });
    };
    elsewhereThenClose();
    QDialog parentless;
    UserPrompts::execDialog(&parentless);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&opener, 1000));
    EXPECT_EQ(QApplication::activeWindow(), &opener);

    elsewhereThenClose();
    UserPrompts::Message m;
    m.text = QStringLiteral("数据删除完成");
    m.parent = &opener;
    UserPrompts::show(m);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&opener, 1000));
    EXPECT_EQ(QApplication::activeWindow(), &opener);
}

} // namespace
