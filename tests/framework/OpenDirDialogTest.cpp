// The folder dialog: the folder it hands back, its caption and font, the
// refusal of an empty folder name, and walking the folder list.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "RunModal.h"
#include "framework/DirOpenForm.h"
#include "framework/OpenDirDialog.h"
#include "framework/VelDirectoryListBox.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::u8;

// Gathers ItemPath for each row in display order, so a test can compare the whole list at once or
// find an entry's row with indexOf. An empty list gives an empty result.
QStringList entries(const VelDirectoryListBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->ItemPath(i);
    return out;
}

// Trace of the cases: "  /tmp/backup/  " is trimmed to "/tmp/backup/", which already ends in a
// slash and gets no second one. "/x" gains one slash. "/" stays "/". Blank input gives an empty
// string.
TEST(OpenDirDialog, GetDirectoryEndsTheTrimmedFolderWithOneSlash)
{
    const struct {
        const char *typed;
        const char *folder;
    } cases[] = {
        {"/x", "/x/"},
        {"/", "/"},
        {"  /tmp/backup/  ", "/tmp/backup/"},
        {"/tmp/备份", "/tmp/备份/"},
        // Nothing typed is no folder at all, not the root.
        {"   ", ""},
    };
    // One dialog serves every case. Each case sets Edit1 before reading GetDirectory, so only the
    // typed text decides the result.
    TOpenDirDialog dialog;
    for (const auto &c : cases) {
        dialog.Form()->Edit1->setText(u8(c.typed));
        EXPECT_EQ(dialog.GetDirectory(), u8(c.folder)) << c.typed;
    }
}

TEST(OpenDirDialog, ExecuteCaptionsByTypeAndReportsTheUsersAnswer)
{
    PromptRecorder prompts;
    const struct {
        TOpenDirDialog::TDialogType type;
        TLanguage language;
        const char *caption;
        const char *family;
        int points;
        bool confirm;
    } cases[] = {
        {TOpenDirDialog::Open, GB, "选择要保存的目录", "宋体", 9, true},
        {TOpenDirDialog::Save, BIG5, "选择要存放的目录", "新細明體", 11, false},
    };
    // Each case uses a fresh dialog. The recorder catches the modal dialog, notes its caption and
    // font, and runModal fills in /tmp and clicks OK or close while the dialog is running. Execute
    // must return true only for OK.
    for (const auto &c : cases) {
        TOpenDirDialog dialog;
        dialog.DialogType = c.type;
        dialog.Language = c.language;
        QString caption;
        QFont font;
        prompts.onDialog([&](QDialog *d) {
            caption = d->windowTitle();
            font = d->font();
            return runModal(d, [&] {
                auto *form = dialog.Form();
                form->Edit1->setText("/tmp");
                QTest::mouseClick(c.confirm ? form->button_ok : form->button_close, Qt::LeftButton);
            });
        });
        EXPECT_EQ(dialog.Execute(), c.confirm) << c.caption;
        EXPECT_EQ(caption, u8(c.caption));
        EXPECT_EQ(font.family(), u8(c.family));
        EXPECT_EQ(font.pointSize(), c.points);
    }
    // A non-empty folder must raise no message box in either case.
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST(OpenDirDialog, OkWithAnEmptyFolderNameRefuses)
{
    PromptRecorder prompts;
    TOpenDirDialog dialog;
    bool stayed = false;
    // The blank name is refused. The dialog is still visible right after the OK click, Execute
    // reports false, and exactly one message with the refusal text is recorded.
    prompts.onDialog([&](QDialog *d) {
        return runModal(d, [&] {
            dialog.Form()->Edit1->setText("  ");
            QTest::mouseClick(dialog.Form()->button_ok, Qt::LeftButton);
            stayed = d->isVisible();
        });
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择一个目录")});
}

class FolderListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The canonical path is used because the list's entries are compared as strings with paths
        // built from root.
        root = QDir(temp.path()).canonicalPath();
        // "b" is made before "a", so the expected a-then-b order shows the list sorts its
        // sub-folders. ".hidden" never appears in any expected list.
        for (const char *sub : {"b", "a", "a/inner", ".hidden"})
            ASSERT_TRUE(QDir(root).mkpath(sub));
        form.DirectoryListBox1->setDirectory(root);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // The full path of an entry the user sees, found by its path.
    QRect entryRect(const QString &path)
    {
        VelDirectoryListBox *list = form.DirectoryListBox1;
        const int row = int(entries(list).indexOf(path));
        EXPECT_GE(row, 0) << path.toStdString();
        // Clicks land at the centre of this rectangle. A path that is not listed fails the
        // EXPECT_GE above.
        return list->visualItemRect(list->item(row));
    }

    QTemporaryDir temp;
    QString root;
    TDirOpenForm form;
};

TEST_F(FolderListTest, ListsTheWayFromTheRootThenTheSubFolders)
{
    VelDirectoryListBox *list = form.DirectoryListBox1;
    QStringList expected;
    // The walk from root up to "/" prepends each level. For a root of /tmp/x this gives "/",
    // "/tmp", "/tmp/x", so the current row is 2. The sub-folders a and b follow that row.
    QDir walk(root);
    do
        expected.prepend(walk.absolutePath());
    while (walk.cdUp());
    const int current = int(expected.size()) - 1;
    expected << root + "/a" << root + "/b";
    EXPECT_EQ(entries(list), expected);
    EXPECT_EQ(list->ItemIndex(), current);
    EXPECT_EQ(form.Edit1->text(), root);
    EXPECT_EQ(list->ItemPath(0), "/");
    EXPECT_EQ(form.DriveComboBox1->itemData(0).toString(), "/");
    // A missing folder is refused and leaves the list on root.
    EXPECT_FALSE(list->setDirectory(root + "/missing"));
    EXPECT_EQ(list->Directory(), root);
}

TEST_F(FolderListTest, TheUserWalksTheListAndTheEditFollows)
{
    VelDirectoryListBox *list = form.DirectoryListBox1;
    // A click chooses an entry; a double click opens it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryRect(root + "/b").center());
    EXPECT_EQ(form.Edit1->text(), root + "/b");
    // A double click reaches the list as a click, then the double click.
    const QPoint a = entryRect(root + "/a").center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, a);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, a);
    EXPECT_EQ(list->Directory(), root + "/a");
    EXPECT_EQ(form.Edit1->text(), root + "/a");
    EXPECT_TRUE(entries(list).contains(root + "/a/inner"));

    // Enter opens the chosen entry.
    list->setFocus();
    // Enter opens the chosen row but does not close the form.
    list->setItemIndex(int(entries(list).indexOf(root + "/a/inner")));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(list->Directory(), root + "/a/inner");
    EXPECT_TRUE(form.isVisible());

    // The up button chooses the entry above, and stops at the root.
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(form.Edit1->text(), root + "/a");
    // count()+2 clicks are more than the depth of any root. The extra clicks show that the up
    // button stops at row 0.
    for (int i = 0; i < list->count() + 2; ++i)
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(form.Edit1->text(), "/");

    // The drive box takes the list to the root.
    list->setDirectory(root);
    // Enter in the open drive list chooses its first item, whose data the previous test shows is
    // "/".
    form.DriveComboBox1->showPopup();
    QTest::keyClick(form.DriveComboBox1->view(), Qt::Key_Return);
    EXPECT_EQ(list->Directory(), "/");
    EXPECT_EQ(form.Edit1->text(), "/");
}

} // namespace
