// The detail record list's 电子文档 and 图片资料 reach the attachment lists
// once the program has wired them: the detail record's own list, 460 high,
// with the list's add right.
#include <gtest/gtest.h>

#include <QDialog>

#include "app/WireAttachmentWindows.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "platform/DataEngine.h"
#include "records/AttachmentListForms.h"
#include "records/SelectArchivesDetailForm.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

class WireAttachmentWindowsTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        // The title written here begins both list titles checked at the end, e.g. 卷内文件 +
        // 电子文档保存浏览窗口.
        DetailTitle = QStringLiteral("卷内文件");
        ProgramFolder = filePath(QStringLiteral("program"));
        Database::instance().open(dbFolder());
        // Gives the details query opened in the test one record, D1 of archive R1.
        Database::instance().exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, "
                                                 "DETAIL_RECORD_ID, DETAIL_ARCHIVE_ID) VALUES ('R1', 'D1', 'J-1')"));
    }
    void TearDown() override
    {
        // The two hooks are statics that outlive the fixture, so they are cleared to keep one
        // test's wiring from reaching the next.
        TSelectArchivesDetailForm::DocumentList = nullptr;
        TSelectArchivesDetailForm::PictureList = nullptr;
        Database::instance().close();
        TempFolderTest::TearDown();
    }
};

TEST_F(WireAttachmentWindowsTest, DetailListOpensTheDocumentAndPictureListsOfItsRecord)
{
    // The hooks are null until wired, which is why both are asserted before any call.
    WireAttachmentWindows();
    ASSERT_TRUE(TSelectArchivesDetailForm::DocumentList);
    ASSERT_TRUE(TSelectArchivesDetailForm::PictureList);
    TVelQuery details;
    details.setDatabase(&Database::instance());
    details.SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE"));
    details.Open();
    QWidget owner;

    PromptRecorder prompts;
    QStringList titles;
    // Called once with the add right and once without, to see that the flag reaches the list's
    // Rights.Add unchanged.
    for (bool rightAdd : {true, false}) {
        // The recorder answers each dialog in place of the user; returning Rejected ends the call,
        // so the list is inspected while it is up.
        prompts.onDialog([&](QDialog *d) {
            auto *list = qobject_cast<TAttachmentListForm *>(d);
            EXPECT_NE(list, nullptr);
            if (!list)
                return int(QDialog::Rejected);
            titles << d->windowTitle();
            EXPECT_EQ(d->parentWidget(), &owner);
            EXPECT_EQ(list->MasterDataSet, &details);
            EXPECT_EQ(list->Rights.Add, rightAdd);
            EXPECT_EQ(list->height(), 460);
            EXPECT_TRUE(list->Kind().ofDetail);
            return int(QDialog::Rejected);
        });
        TSelectArchivesDetailForm::DocumentList(&owner, &details, rightAdd);
    }
    // The picture list is checked by its title alone.
    prompts.onDialog([&](QDialog *d) {
        titles << d->windowTitle();
        return int(QDialog::Rejected);
    });
    TSelectArchivesDetailForm::PictureList(&owner, &details, true);
    // Two document lists, then one picture list; each title is DetailTitle followed by a fixed
    // suffix.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("卷内文件电子文档保存浏览窗口"), QStringLiteral("卷内文件电子文档保存浏览窗口"),
                                   QStringLiteral("卷内文件图片保存浏览窗口")}));
}

} // namespace
