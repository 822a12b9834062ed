/*
 * Checks the prompt layer that message boxes, dialogs and the file chooser pass through: a test
 * recorder that answers in place of a person, a real message box's width and Chinese buttons, the
 * owner that runs a dialog through the handler and frees it, and the file chooser's Chinese
 * columns. Tests that show a real modal window first queue a zero-delay timer; it fires inside the
 * window's own event loop, reads what the window shows and closes it, so the blocking call can
 * return. The dialog handler is shared by the whole process, so the owned-window test resets it to
 * an empty one at its end.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <stdexcept>

#include "platform/OwnedDialog.h"
#include "platform/QtTranslations.h"
#include "platform/UserPrompts.h"
#include "support/TestSupport.h"

namespace {

TEST(UserPrompts, RecorderAnswersAndRecords)
{
    testing_support::PromptRecorder rec;
    // Only one answer is queued: the first show takes No, and the second, with none left, returns
    // Yes.
    rec.answer(QMessageBox::No);
    UserPrompts::Message q;
    q.kind = UserPrompts::Kind::Question;
    q.title = QString::fromUtf8("提示信息");
    q.text = QString::fromUtf8("是否删除 ?");
    q.buttons = QMessageBox::Yes | QMessageBox::No;
    EXPECT_EQ(UserPrompts::show(q), QMessageBox::No);
    EXPECT_EQ(UserPrompts::show(q), QMessageBox::Yes);
    EXPECT_EQ(rec.texts().size(), 2);
    EXPECT_EQ(rec.lastText(), QString::fromUtf8("是否删除 ?"));

    QDialog dlg;
    // With no dialog answer set the recorder returns Rejected; after onDialog it returns what the
    // callback gives.
    EXPECT_EQ(UserPrompts::execDialog(&dlg), QDialog::Rejected);
    rec.onDialog([](QDialog *) { return int(QDialog::Accepted); });
    EXPECT_EQ(UserPrompts::execDialog(&dlg), QDialog::Accepted);
}

TEST(UserPrompts, MessageBoxIsWideEnoughForItsTitleAndSpeaksChinese)
{
    const QString title = QString::fromUtf8("提示信息：数据库备份文件的保存位置");
    int width = 0, titleWidth = 0;
    QStringList buttons;
    // Runs once the message box's modal loop is spinning, since show blocks until the box closes.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(title);
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        // Ends the modal loop, so show returns Cancel.
        box->done(QMessageBox::Cancel);
    });
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Question;
    m.title = title;
    m.text = QString::fromUtf8("好");
    m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    EXPECT_EQ(UserPrompts::show(m), QMessageBox::Cancel);
    EXPECT_GT(width, titleWidth + 100);
    // Sorted because the order of a message box's buttons follows the platform's layout style.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("取消"), QString::fromUtf8("确定")}));
}

// An owned window runs through the dialog handler over its opener, is read
// back after, and is freed on every path: when running it throws, when its
// opener is destroyed while it runs (taking its child with it), and when it
// deletes itself on close.
TEST(UserPrompts, OwnedWindowIsReadBackAndFreedOnEveryPath)
{
    QWidget opener;
    QPointer<QDialog> seen;
    QStringList steps;
    UserPrompts::setDialogHandler([&](QDialog *d) {
        steps << "run:" + d->objectName();
        EXPECT_EQ(d->parentWidget(), &opener);
        d->setWindowTitle("answer");
        return int(QDialog::Accepted);
    });
    {
        UserPrompts::OwnedDialog dialog(new QDialog(&opener));
        dialog->setObjectName("ready");
        // The QPointer turns null once the dialog is deleted, which is how each path checks the
        // owner freed it.
        seen = dialog.get();
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog->windowTitle(), "answer");
    }
    EXPECT_EQ(steps, QStringList{"run:ready"});
    EXPECT_TRUE(seen.isNull());

    UserPrompts::setDialogHandler([](QDialog *) -> int { throw std::runtime_error("failed"); });
    auto runFailing = [&] {
        UserPrompts::OwnedDialog dialog(new QDialog(&opener));
        seen = dialog.get();
        dialog.exec();
    };
    // The handler's exception leaves exec, and the owner's destructor still deletes the dialog.
    EXPECT_THROW(runFailing(), std::runtime_error);
    EXPECT_TRUE(seen.isNull());

    // The opener goes while the window runs; the owner frees nothing twice.
    auto *doomed = new QWidget;
    UserPrompts::setDialogHandler([&](QDialog *) {
        // Deleting the parent deletes its child dialog with it, so the owner must see the window
        // gone and not delete it again.
        delete doomed;
        return int(QDialog::Rejected);
    });
    {
        UserPrompts::OwnedDialog dialog(new QDialog(doomed));
        seen = dialog.get();
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_TRUE(seen.isNull());
        EXPECT_EQ(dialog.get(), nullptr);
        // With no window left, exec still returns Rejected.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }

    // A window that deletes itself when it closes.
    UserPrompts::setDialogHandler([](QDialog *d) {
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->close();
        // Delivers the deferred delete that close posted, so the dialog is gone before the owner's
        // destructor runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(QDialog::Rejected);
    });
    {
        UserPrompts::OwnedDialog dialog(new QDialog(&opener));
        seen = dialog.get();
        dialog.exec();
    }
    EXPECT_TRUE(seen.isNull());
    UserPrompts::setDialogHandler({});
}

TEST(UserPrompts, TheFileDialogShowsSizesDatesAndFoldersInChinese)
{
    // The default locale is saved here and restored after the chooser returns, so later tests keep
    // it.
    const QLocale before;
    QtTranslations::useChineseLocale();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8("子目录")));
    QFile file(dir.filePath(QString::fromUtf8("说明.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 824 bytes gives the size column the text 824 字节.
    file.write(QByteArray(824, 'x'));
    file.close();
    // The file is reopened because setting its time needs it open; the fixed time makes the date
    // column predictable.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 12, 2), QTime(9, 5)), QFileDevice::FileModificationTime));
    file.close();

    QStringList rows;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel *model = view->model();
        // The file system model lists the folder asynchronously, so the rows are read only once
        // both entries appear.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) == 2; }));
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            QStringList cells;
            // Name, size, type and date.
            for (int c = 0; c < 4; ++c)
                cells << model->index(r, c, view->rootIndex()).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        dialog->reject();
    });
    UserPrompts::FileRequest request;
    request.folder = dir.path();
    EXPECT_EQ(UserPrompts::chooseFile(request), QString());
    QLocale::setDefault(before);

    // Sorted, the folder's row comes first; its size cell is empty.
    rows.sort();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith(QString::fromUtf8("子目录||文件夹|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QString::fromUtf8("说明.txt|824 字节|"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QString::fromUtf8("|2024/12/2 09:05"))) << rows[1].toStdString();
}

} // namespace
