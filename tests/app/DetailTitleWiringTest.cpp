// A detail title stored in the title dialog retitles the running main
// window's detail query entry at once, as start-up wired it.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>

#include "ui_MainForm.h"
#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "core/GlobalVarUnit.h"
#include "definitions/SetTitleNameForm.h"
#include "framework/VelEdit.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Starts the application on a fresh database holding one company row, with a start-up hook that
// returns true. The test then saves a detail title through TSetTitleNameForm and checks that the
// main window's N1 item and ToolButton5 pick it up at once. TearDown clears the static
// TSetTitleNameForm::DetailTitleChanged callback, so it does not outlive the main window it was
// wired to.
class DetailTitleWiringTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        QFile::remove(SettingsStore::filePath());
        Database::instance().open(dbFolder());
        Database::instance().exec(
            u8("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','测试单位')"));
        Database::instance().close();
        SetStartupChoiceHook([](StartupChoice) { return true; });
        ASSERT_TRUE(StartApplication());
    }
    void TearDown() override
    {
        FinishApplication();
        SetStartupChoiceHook({});
        TSetTitleNameForm::DetailTitleChanged = nullptr;
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }
    // As a fixture member, the recorder is constructed before SetUp runs, so it covers start-up as
    // well as the test body.
    PromptRecorder prompts;
};

TEST_F(DetailTitleWiringTest, NewTitleShowsInTheMainMenuAndToolBar)
{
    TSetTitleNameForm dialog(MainForm);
    dialog.show();
    dialog.VelEdit1->setText(u8("卷内"));
    // The handler is called directly, with no click. Stored title 卷内 gives DetailTitle 卷内 and the
    // caption 卷内查询管理 on both N1 and ToolButton5.
    dialog.Button_okClick();

    EXPECT_EQ(MainForm->ui->N1->text(), u8("卷内查询管理"));
    EXPECT_EQ(MainForm->ui->ToolButton5->toolTip(), u8("卷内查询管理"));
    EXPECT_EQ(DetailTitle, u8("卷内"));
}

} // namespace
