// The message list window: lines shown, saved as a text file through the save
// dialog, and not shown at all when there is nothing to show.
#include <gtest/gtest.h>

#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "framework/ErrorMsgForm.h"
#include "support/TestSupport.h"

namespace {

class ErrorMsgFormTest : public testing_support::TempFolderTest
{
protected:
    QByteArray readAll(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    void click(TErrorMsgForm &form, const char *button)
    {
        QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
    }
};

TEST_F(ErrorMsgFormTest, SavesTheListAsText)
{
    testing_support::PromptRecorder rec;
    TErrorMsgForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("信息显示窗口"));
    EXPECT_EQ(form.Memo1()->editTriggers(), QAbstractItemView::NoEditTriggers);
    form.addLine(QStringLiteral("第3行: 档案编号重复"));
    form.addLines({QStringLiteral("第7行: 日期错误"), TErrorMsgForm::separatorLine()});
    form.show();
    const QAbstractItemModel *shown = form.Memo1()->model();
    ASSERT_EQ(shown->rowCount(), 3);
    EXPECT_EQ(shown->index(1, 0).data().toString(), QStringLiteral("第7行: 日期错误"));

    const QString path = filePath("errors.txt");
    rec.answerFile(path);
    click(form, "Button_Save");
    EXPECT_EQ(QString::fromUtf8(readAll(path)),
              QStringLiteral("第3行: 档案编号重复\n第7行: 日期错误\n") + QString(50, '-') + "\n");
    EXPECT_TRUE(rec.messages().empty());

    // Cancelling the save dialog leaves the file as it was. A line added
    // while the window is up is shown at once.
    form.addLine("more");
    EXPECT_EQ(shown->rowCount(), 4);
    click(form, "Button_Save");
    EXPECT_EQ(readAll(path).count('\n'), 3);

    click(form, "Button_Close");
    EXPECT_FALSE(form.isVisible());
}

// A line wider than the window is shown whole: the list scrolls sideways to
// its end, whatever line comes first.
TEST_F(ErrorMsgFormTest, AWideLineIsShownWhole)
{
    TErrorMsgForm form;
    const QString wide = QStringLiteral("原因: ") + QString(120, QChar(0x6863));
    form.addLines({QStringLiteral("档案明细:第2行"), wide, TErrorMsgForm::separatorLine()});
    form.show();
    QListView *memo = form.Memo1();
    const int width = memo->fontMetrics().horizontalAdvance(wide);
    ASSERT_GT(width, memo->viewport()->width());
    for (int row = 0; row < 3; ++row)
        EXPECT_GE(memo->visualRect(memo->model()->index(row, 0)).width(), width) << row;
    EXPECT_GE(memo->horizontalScrollBar()->maximum(), width - memo->viewport()->width());
}

TEST_F(ErrorMsgFormTest, EmptyListSavesAnEmptyFileAndIsNotShown)
{
    testing_support::PromptRecorder rec;
    TErrorMsgForm form;
    bool shown = false;
    rec.onDialog([&](QDialog *) {
        shown = true;
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(form.showModalIfAny(), QDialog::Rejected);
    EXPECT_FALSE(shown);

    const QString path = filePath("empty.txt");
    rec.answerFile(path);
    form.Button_SaveClick();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(readAll(path).isEmpty());

    form.addLine("x");
    form.showModalIfAny();
    EXPECT_TRUE(shown);
}

TEST_F(ErrorMsgFormTest, UnwritableTargetIsReported)
{
    testing_support::PromptRecorder rec;
    TErrorMsgForm form;
    form.addLine("x");
    rec.answerFile(filePath("no/such/folder/list.txt"));
    form.Button_SaveClick();
    ASSERT_EQ(rec.messages().size(), 1u);
    EXPECT_EQ(rec.messages()[0].kind, UserPrompts::Kind::Error);
    EXPECT_TRUE(rec.lastText().contains("list.txt"));
}

} // namespace
