#include <gtest/gtest.h>

#include <QDialog>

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

} // namespace
