// The detail query window opened from the main window: its menu item
// (captioned with the detail title), tool button and desktop icon.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>

#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "core/GlobalVarUnit.h"
#include "framework/VelMain.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "queries/QueryArchiveDetailForm.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Starts the application on a fresh database and settings file, where user U1 holds one browse
// right (PROGRAM_ID 3), then checks the main window's detail query entry. SetUp empties the user
// and right tables, seeds that row and installs a start-up hook that logs U1 in before
// StartApplication runs. TearDown finishes the application and clears the hook before the
// temporary folder goes. The test triggers menu item N1 with two rejecting dialog handlers queued,
// checks the opened window, then triggers N1 again.
class DetailQueryWiringTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        QFile::remove(SettingsStore::filePath());
        Database &db = Database::instance();
        db.open(dbFolder());
        // Clearing both tables leaves the inserted row as the only right on record.
        db.exec("DELETE FROM SYS_USER_TABLE");
        db.exec("DELETE FROM SYS_RIGHT_TABLE");
        db.exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('U1',1,3,'是')"));
        db.close();
        // Runs during StartApplication; it sets U1 as the current user, matching the right row's
        // USE_ID, and returns true.
        SetStartupChoiceHook([](StartupChoice) {
            CurrentUserID = "U1";
            CurrentUserName = u8("用户一");
            return true;
        });
        ASSERT_TRUE(StartApplication());
    }
    void TearDown() override
    {
        FinishApplication();
        SetStartupChoiceHook({});
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }
};

TEST_F(DetailQueryWiringTest, TheDetailQueryItemOpensTheWindowOnce)
{
    auto *item = MainForm->findChild<QAction *>("N1");
    auto *tool = MainForm->findChild<QAction *>("ToolButton5");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(tool->isEnabled());
    EXPECT_EQ(item->text(), DetailQueryTitle);
    EXPECT_EQ(tool->toolTip(), DetailQueryTitle);

    // The first find is cancelled: the window opens showing no rows.
    PromptRecorder prompts;
    // Both handlers reject the dialog they are given and return its result, QDialog::Rejected.
    prompts.onDialog([](QDialog *d) {
        d->reject();
        return d->result();
    });
    prompts.onDialog([](QDialog *d) {
        d->reject();
        return d->result();
    });
    item->trigger();
    QApplication::processEvents();
    // The lookup searches MainForm's children by object name, so the window is found only if the
    // main window owns it.
    auto *window = MainForm->findChild<TQueryArchiveDetailForm *>("QueryArchiveDetailForm");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), DetailTitle + u8("查询窗口"));
    EXPECT_EQ(window->ProgramName, DetailQueryTitle);

    // A second choice brings the same window forward.
    item->trigger();
    QApplication::processEvents();
    // All children of this type are counted, so a second window built by the second trigger would
    // make this 2.
    EXPECT_EQ(MainForm->findChildren<TQueryArchiveDetailForm *>().size(), 1);
    window->close();
    QApplication::processEvents();
}

} // namespace
