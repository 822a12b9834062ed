// Choosing the workbook in the import window: the file is read beside the
// window, which goes on answering under the busy window, and "停止" ends the
// read, leaving the window as it was before the choice.
#include "StagingWindowFixture.h"

#include <QElapsedTimer>
#include <QTimer>

#include <string>

#include "support/BusyWindowStop.h"
#include "framework/VelComboEdit.h"
#include "framework/VelThread.h"
#include "import/SelectExcelIntoForm.h"
#include "platform/JobEvents.h"
#include "platform/WorkbookDataSet.h"

using namespace staging_test;
using testing_support::shownBusyWindow;

namespace {

class WorkbookChoiceTest : public StagingWindowTest
{
protected:
    // `rows` rows of three columns, written as a large book is (constant memory).
    QString writeRows(int rows)
    {
        const QString path = filePath(QStringLiteral("rows.xlsx"));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 0, 0, "编号", nullptr);
        worksheet_write_string(ws, 0, 1, "名称", nullptr);
        worksheet_write_string(ws, 0, 2, "页数", nullptr);
        for (int r = 1; r <= rows; ++r) {
            worksheet_write_string(ws, lxw_row_t(r), 0, ("WS-" + std::to_string(r)).c_str(), nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 1, "关于档案整理工作的通知", nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 2, r % 300, nullptr);
        }
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

    // The import dialog of type 001, shown and active.
    std::unique_ptr<TSelectExcelIntoForm> showDialog()
    {
        auto dialog = std::make_unique<TSelectExcelIntoForm>(window);
        dialog->TypeId = "001";
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

};

// While a 100,000-row book is chosen and read the window thread goes on
// serving its event loop pass after pass (read on the window thread, it
// served none); meanwhile the busy window is up and the job refuses
// commands. The longest wait itself is measured by the bench.
TEST_F(WorkbookChoiceTest, TheWindowAnswersWhileTheBookIsRead)
{
    open();
    const QString book = writeRows(100000);
    const auto dialog = showDialog();

    QElapsedTimer since;
    qint64 longest = 0;
    int busyPasses = 0;
    bool refused = false;
    QTimer pass;
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        longest = std::max(longest, since.restart());
        if (shownBusyWindow()) {
            ++busyPasses;
            refused = refused || JobEvents::running();
        }
    });
    prompts.answerFile(book);
    QElapsedTimer whole;
    whole.start();
    since.start();
    pass.start();
    QTest::keyClick(dialog->VelComboEdit1, Qt::Key_Return);
    longest = std::max(longest, since.elapsed());
    const qint64 elapsed = whole.elapsed();
    pass.stop();

    EXPECT_EQ(dialog->VelComboEdit1->text(), book);
    ASSERT_EQ(dialog->Sheet->RecordCount(), 100000);
    EXPECT_EQ(dialog->Sheet->table()->value(99999, 0), "WS-100000");
    EXPECT_GT(busyPasses, 0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(shownBusyWindow(), nullptr);
    EXPECT_FALSE(JobEvents::running());
    // Read on the window thread, the book left no pass to serve while the
    // busy window was up; beside it, the window thread keeps serving.
    EXPECT_GE(busyPasses, 10) << "longest wait " << longest << " ms of " << elapsed << " ms";
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// "停止" in the busy window ends the read: the workbook chosen before stays
// open and shown, and no message is shown; a choice after it reads as before.
TEST_F(WorkbookChoiceTest, StopEndsTheReadAndLeavesTheWindowAsBefore)
{
    open();
    const QString small = writeBook({u8("编号")}, {{"A-1"}, {"A-2"}});
    const QString big = writeRows(100000);
    const auto dialog = showDialog();
    prompts.answerFile(small);
    QTest::keyClick(dialog->VelComboEdit1, Qt::Key_Return);
    ASSERT_EQ(dialog->Sheet->RecordCount(), 2);

    {
        const testing_support::StopWhenBusy stopper;
        prompts.answerFile(big);
        QTest::keyClick(dialog->VelComboEdit1, Qt::Key_Return);
        EXPECT_EQ(stopper.presses(), 1);
    }
    EXPECT_EQ(dialog->VelComboEdit1->text(), small);
    ASSERT_TRUE(dialog->Sheet->Active());
    EXPECT_EQ(dialog->Sheet->RecordCount(), 2);
    EXPECT_EQ(dialog->Sheet->table()->value(1, 0), "A-2");
    EXPECT_EQ(shownBusyWindow(), nullptr);
    EXPECT_FALSE(JobEvents::running());
    EXPECT_FALSE(TVelThread::IsWindowBusy(dialog.get()));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();

    // Chosen again without "停止", the book is read.
    prompts.answerFile(big);
    QTest::keyClick(dialog->VelComboEdit1, Qt::Key_Return);
    EXPECT_EQ(dialog->VelComboEdit1->text(), big);
    EXPECT_EQ(dialog->Sheet->RecordCount(), 100000);
}

} // namespace
