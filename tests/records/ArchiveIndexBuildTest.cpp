// The archive window on a register whose indexes are built when the program
// opens it: the window's first open builds nothing; a field offered for
// sorting after the start gets its index when the window next opens, under
// the busy window, or is told that the disk is full and opens without it.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/IndexBuildWindow.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "records/ArchiveForm.h"
#include "support/IndexBuildWatch.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include "support/FindAnswers.h"

namespace {

using testing_support::u8;

class ArchiveIndexBuildTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = "2024-03-15";
        ProgramFolder = dbFolder();
        db().exec("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, BROWSE_RIGHT) VALUES ('u01', 1, 2, '是')");
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                     "TEXT_FIELD3) VALUES ('A1', '001', 'W-2', '采购合同', '第2卷'), ('A2', '001', 'W-1', '公文', '第1卷')"));
    }
    void TearDown() override
    {
        delete form;
        IndexBuildWindow::uninstall();
        SignedInTest::TearDown();
    }
    // Opens the window listing every record; the sort chooser is closed.
    void open()
    {
        delete form;
        prompts.onDialog(answerFindWithAllData);
        form = TVelBaseForm::Create<TArchiveForm>();
        form->show();
        QApplication::processEvents();
    }

    TArchiveForm *form = nullptr;
    testing_support::PromptRecorder prompts;
};

TEST_F(ArchiveIndexBuildTest, TheFirstOpenBuildsNothingAndAFieldSortableLaterIsIndexedUnderTheBusyWindow)
{
    testing_support::takeBackToPreviousRelease(db());
    db().close();
    IndexBuildWindow::install();
    testing_support::BusyWindowWatch watch;
    db().open(dbFolder()); // as the program opens it at the start
    EXPECT_EQ(watch.shown, QStringList{IndexBuildWindow::caption()});
    const QStringList built = testing_support::indexNames(db());
    EXPECT_TRUE(built.contains("IX_SORT_TEXT_FIELD2"));

    watch.shown.clear();
    open();
    EXPECT_EQ(form->Query->RecordCount(), 2);
    EXPECT_TRUE(watch.shown.isEmpty());
    EXPECT_EQ(testing_support::indexNames(db()), built);
    EXPECT_TRUE(prompts.messages().empty());

    // 案卷号 is defined and offered for sorting while the program runs.
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE) "
                 "VALUES ('TEXT_FIELD3', '案卷号', 'String', 'T', 50, 20, 8, '是')"));
    // With no room on the disk the window says so and lists without it.
    watch.onShow = [] {
        db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(db().scalar("PRAGMA page_count").toInt()));
    };
    open();
    EXPECT_EQ(watch.shown, QStringList{IndexBuildWindow::caption()});
    EXPECT_EQ(prompts.texts(), QStringList{IndexBuildWindow::diskFullText()});
    EXPECT_EQ(testing_support::indexNames(db()), built);
    EXPECT_EQ(form->Query->RecordCount(), 2);
    EXPECT_TRUE(form->SortFields.contains("TEXT_FIELD3"));

    db().exec("PRAGMA max_page_count = 1073741823");
    watch.onShow = nullptr;
    watch.shown.clear();
    prompts.clear();
    open();
    EXPECT_EQ(watch.shown, QStringList{IndexBuildWindow::caption()});
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(testing_support::indexNames(db()).contains("IX_SORT_TEXT_FIELD3"));
    EXPECT_EQ(watch.eventsInTransaction, 0);
}

// Another program, in a process of its own, reads the register while a sort
// index the window wants is due: the window opens whole (its tree, its list)
// without the index and says nothing untrue; the next open builds it.
TEST_F(ArchiveIndexBuildTest, AnotherProgramsReadLeavesTheIndexForLaterAndTheWindowOpensWhole)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE) "
                 "VALUES ('TEXT_FIELD3', '案卷号', 'String', 'T', 50, 20, 8, '是')"));
    IndexBuildWindow::install();
    {
        testing_support::OtherProgramReading reader(db().filePath());
        open();
        EXPECT_TRUE(prompts.messages().empty()) << prompts.texts().join('\n').toStdString();
        EXPECT_FALSE(testing_support::indexNames(db()).contains("IX_SORT_TEXT_FIELD3"));
        EXPECT_GT(form->VelTreeView->topLevelItemCount(), 0);
        EXPECT_EQ(form->Query->RecordCount(), 2);
        EXPECT_TRUE(form->SortFields.contains("TEXT_FIELD3"));
        EXPECT_EQ(db().transactionDepth(), 0);
        reader.release();
    }
    open();
    EXPECT_TRUE(testing_support::indexNames(db()).contains("IX_SORT_TEXT_FIELD3"));
    EXPECT_EQ(form->Query->RecordCount(), 2);
}

} // namespace
