#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "platform/UserPrompts.h"
#include "support/TestSupport.h"

namespace {

TEST(UserPrompts, RecorderAnswersAndRecords)
{
    testing_support::PromptRecorder rec;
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
    EXPECT_EQ(UserPrompts::execDialog(&dlg), QDialog::Rejected);
    rec.onDialog([](QDialog *) { return int(QDialog::Accepted); });
    EXPECT_EQ(UserPrompts::execDialog(&dlg), QDialog::Accepted);
}

TEST(UserPrompts, MessageBoxIsWideEnoughForItsTitleAndSpeaksChinese)
{
    const QString title = QString::fromUtf8("提示信息：数据库备份文件的保存位置");
    int width = 0, titleWidth = 0;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(title);
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        box->done(QMessageBox::Cancel);
    });
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Question;
    m.title = title;
    m.text = QString::fromUtf8("好");
    m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    EXPECT_EQ(UserPrompts::show(m), QMessageBox::Cancel);
    EXPECT_GT(width, titleWidth + 100);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("取消"), QString::fromUtf8("确定")}));
}

} // namespace
