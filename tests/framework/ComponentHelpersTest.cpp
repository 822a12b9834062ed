/*
 * Checks the helpers that open small choosers, give a form's controls an input-method name, keep
 * values and a backup folder in the settings file, and open find queries behind a busy window.
 * Each dialog a helper opens is answered through the PromptRecorder's onDialog hook, which stands
 * in for the user and, for choosers, notes what was shown in a Seen record. The settings fixture
 * deletes the settings file around each run and can make it unopenable by putting a folder at its
 * path. The find-query fixture opens a database in a temporary folder holding three master
 * records, two of them named 'x'.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>

#include "framework/ComponentHelpers.h"
#include "framework/FindSimpleFormDialog.h"
#include "framework/OpenDirDialog.h"
#include "framework/DirOpenForm.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelEdit.h"
#include "framework/ThreadForm.h"
#include "core/VelQuery.h"
#include "platform/SilentAbort.h"
#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

namespace {

using testing_support::u8;

// What the user saw in the last chooser.
struct Seen
{
    QStringList items;
    // -1 means no item was selected when the chooser appeared.
    int preselected = -1;
    int groupHeight = 0;
    int windowHeight = 0;
    QString caption;
    // Counts the choosers that appeared, so a call that opens none leaves it unchanged.
    int shown = 0;
};

class ChooserTest : public ::testing::Test
{
protected:
    // The user picks item `n` (1-based) and presses "确定"; 0 closes the window.
    void userPicks(int n)
    {
        // The handler receives each dialog a helper opens, notes what it shows, and returns the
        // dialog's result as the user's answer.
        prompts.onDialog([this, n](QDialog *d) {
            // Both chooser forms are reached through SelectItemDialog here, so its RadioGroup and
            // Button_ok are read without asking which form it is.
            auto *form = static_cast<SelectItemDialog *>(d);
            seen.items = form->RadioGroup->Items();
            seen.preselected = form->RadioGroup->ItemIndex();
            seen.groupHeight = form->RadioGroup->height();
            seen.windowHeight = form->height();
            seen.caption = form->windowTitle();
            ++seen.shown;
            // 0 leaves without a choice: the query form through its own close button, any other
            // through reject, as the close box does.
            if (n == 0) {
                if (auto *query = qobject_cast<TSelectItemQueryForm *>(form))
                    query->Button_Close->click();
                else
                    form->reject(); // the close box
                return form->result();
            }
            // n is 1-based, so item n - 1 is selected before OK.
            form->RadioGroup->setItemIndex(n - 1);
            form->Button_ok->click();
            return form->result();
        });
    }
    testing_support::PromptRecorder prompts;
    Seen seen;
};

TEST_F(ChooserTest, SortOrderOffersAtMostTwelveOptions)
{
    QStringList captions, fields;
    // Thirteen captions with thirteen fields, one more than the chooser offers.
    for (int i = 1; i <= 13; ++i) {
        captions << QStringLiteral("列%1").arg(i);
        fields << QStringLiteral("F%1").arg(i);
    }
    userPicks(12);
    // Picking the 12th option gives its field with a leading space, ready to append to a
    // statement.
    EXPECT_EQ(SelectSortOrder(captions, fields, "", u8("排序方式选择")), " ORDER BY F12");
    EXPECT_EQ(seen.items.size(), 12);
    EXPECT_EQ(seen.items.first(), u8("按列1排序"));
    EXPECT_EQ(seen.items.last(), u8("按列12排序"));
    EXPECT_EQ(seen.caption, u8("排序方式选择"));
    // With twelve options the window is 252 high and the group 166, the height the twelve-button
    // group fits into.
    EXPECT_EQ(seen.windowHeight, 252);
    EXPECT_EQ(seen.groupHeight, 166);

    // Few captions keep the window's own height; an alias prefixes the field.
    userPicks(2);
    // Three captions, second picked: the alias and a dot prefix the field, giving A.F2.
    EXPECT_EQ(SelectSortOrder(captions.mid(0, 3), fields, "A", "x"), " ORDER BY A.F2");
    // Only the twelve-option window is set to 252.
    EXPECT_NE(seen.windowHeight, 252);

    userPicks(0);
    // Closing the chooser gives an empty clause.
    EXPECT_EQ(SelectSortOrder(captions, fields, "", "x"), "");
    // No captions: no window at all.
    EXPECT_EQ(SelectSortOrder({}, fields, "", "x"), "");
    // Three choosers appeared, none for the empty caption list.
    EXPECT_EQ(seen.shown, 3);
    // An option without its field gives no clause.
    EXPECT_EQ(SortOrderClause({"F1"}, "", 2), "");
}

TEST_F(ChooserTest, ItemChoosersPreselectAndAnswer)
{
    userPicks(4);
    // A preselection of 7 is beyond four items, so the chooser opens with none selected; the
    // answer is the 1-based 4.
    EXPECT_EQ(SelectItemOf4(7, "a", "b", "c", "d", u8("排序选择窗口")), 4);
    EXPECT_EQ(seen.items, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(seen.preselected, -1);

    const struct {
        int answer;
        int preselect;
        int expectPreselected;
        int expectResult;
    } cases[] = {{1, 2, 1, 1}, {2, 1, 0, 2}, {0, 1, 0, 0}, {1, 3, -1, 1}, {1, 0, -1, 1}};
    for (const auto &c : cases) {
        userPicks(c.answer);
        EXPECT_EQ(SelectItemOf2(c.preselect, "x", "y", "t"), c.expectResult) << c.preselect;
        EXPECT_EQ(seen.preselected, c.expectPreselected) << c.preselect;
    }

    userPicks(2);
    EXPECT_EQ(SelectItemQueryOf2(u8("不打印序号"), u8("打印序号"), u8("打印选择窗口")), 2);
    EXPECT_EQ(seen.caption, u8("打印选择窗口"));
    userPicks(1);
    EXPECT_EQ(SelectItemQueryOf2Default(1, "x", "y", "t"), 1);
    // Here 1 selects index 1, the second item, unlike SelectItemOf2, where 1 selected the first.
    EXPECT_EQ(seen.preselected, 1);
    userPicks(0);
    EXPECT_EQ(SelectItemQueryOf2Default(5, "x", "y", "t"), 0);
    // 5 is outside two items, so nothing is selected; closing gives 0.
    EXPECT_EQ(seen.preselected, -1);
}

TEST(ImeNames, TextEditsAndListsGetTheNameOthersAnEmptyOne)
{
    QWidget form;
    auto *text = new TVelEdit(&form);
    auto *number = new TVelEdit(&form);
    // An integer edit, which the helper clears instead of naming.
    number->setEditType(VelEditTypes::etInteger);
    auto *kept = new TVelEdit(&form);
    // Tag 100 marks an edit the helper leaves alone.
    kept->setTag(100);
    auto *combo = new TVelComboBox(&form);
    combo->setEditType(VelEditTypes::etDate);
    auto *list = new TVelListBox(&form);
    auto *find = new TFindSimpleFormDialog(&form);
    const QList<QObject *> all{text, number, kept, combo, list};
    // Every control first gets "old", so a kept, set or cleared name can be told apart below.
    for (QObject *c : all)
        c->setProperty("ImeName", "old");

    // Plain text edits and list boxes get the name; the integer edit and date combo are cleared;
    // the Tag 100 edit keeps "old"; the find dialog's ImeName member is set too.
    SetFormImeName(&form, u8("五笔"));
    EXPECT_EQ(text->ImeName(), u8("五笔"));
    EXPECT_EQ(number->ImeName(), "");
    EXPECT_EQ(kept->ImeName(), "old");
    EXPECT_EQ(combo->ImeName(), "");
    EXPECT_EQ(list->ImeName(), u8("五笔"));
    EXPECT_EQ(find->ImeName, u8("五笔"));

    // A find window's controls all get it, whatever their kind or Tag.
    SetFindFormImeName(&form, u8("拼音"));
    // After SetFindFormImeName every control holds the new name, the cleared and the kept ones
    // included.
    for (QObject *c : all)
        EXPECT_EQ(c->property("ImeName").toString(), u8("拼音")) << c->metaObject()->className();
}

class SettingsFileTest : public ::testing::Test
{
protected:
    // The user types a folder into the folder dialog and confirms it.
    void userChoosesFolder(const QString &folder)
    {
        // Stands in for the folder dialog: types the folder into Edit1, confirms, and returns the
        // dialog's result.
        prompts.onDialog([folder](QDialog *d) {
            auto *form = static_cast<TDirOpenForm *>(d);
            form->Edit1->setText(folder);
            form->button_ok->click();
            return form->result();
        });
    }
    // Each run starts without a settings file.
    void SetUp() override { QFile::remove(SettingsStore::filePath()); }
    void TearDown() override
    {
        // Removes the folder breakStore may have made at the file's path, then any settings file.
        QDir(SettingsStore::filePath()).removeRecursively();
        QFile::remove(SettingsStore::filePath());
    }
    // A folder in the settings file's place: the store cannot be opened.
    void breakStore() { ASSERT_TRUE(QDir().mkpath(SettingsStore::filePath())); }
    testing_support::PromptRecorder prompts;
};

TEST_F(SettingsFileTest, RegistryValuesAndNumbers)
{
    // Values are handed over as strings, numbers included.
    WriteRegString("VelArchivesImes", u8("五笔"));
    WriteRegNumber("VelArchivesColor", "12632256");
    EXPECT_EQ(ReadRegString("VelArchivesImes"), u8("五笔"));
    EXPECT_EQ(ReadRegNumber("VelArchivesColor"), "12632256");
    EXPECT_EQ(ReadRegString("Missing"), "");
    WriteRegString("VelArchivesColor", "123a");
    // A stored value that is not all digits reads back as an empty number.
    EXPECT_EQ(ReadRegNumber("VelArchivesColor"), "");
    // Successful reads and writes show no prompt.
    EXPECT_TRUE(prompts.texts().isEmpty());

    // The file is removed first so mkpath can put a folder at its path.
    QFile::remove(SettingsStore::filePath());
    breakStore();
    WriteRegString("VelArchivesImes", "x");
    // A store that cannot be opened gives a warning, not an exception.
    EXPECT_EQ(prompts.lastText(), u8("注册表打开错误"));
    EXPECT_EQ(prompts.messages().back().title, u8("提示信息"));
    EXPECT_EQ(prompts.messages().back().kind, UserPrompts::Kind::Warning);
}

TEST_F(SettingsFileTest, BackupFolderIsConfirmedOrChosen)
{
    QTemporaryDir chosen;
    // Folders come back with a trailing slash, so the expected value adds one to the temporary
    // path.
    const QString chosenFolder = chosen.path() + "/";
    SettingsStore::writeString("VelArchivesData", "/stored/");

    // Confirm, answer Yes: the stored folder as it is.
    prompts.answer(QMessageBox::Yes);
    EXPECT_EQ(GetBackupFolder("VelArchivesData", true), "/stored/");
    // The stored folder is shown in the question exactly as stored.
    EXPECT_EQ(prompts.lastText(), u8("是否备份文件保存到:\n/stored/ ?"));

    // Answer No: a folder is chosen and stored.
    prompts.answer(QMessageBox::No);
    userChoosesFolder(chosen.path());
    // After No, the folder typed without a slash is returned with one.
    EXPECT_EQ(GetBackupFolder("VelArchivesData", true), chosenFolder);
    QString stored;
    SettingsStore::readString("VelArchivesData", stored);
    // The chosen folder also replaces the stored one.
    EXPECT_EQ(stored, chosenFolder);

    // Without confirm, a stored folder is returned unasked.
    prompts.clear();
    EXPECT_EQ(GetBackupFolder("VelArchivesData", false), chosenFolder);
    EXPECT_TRUE(prompts.texts().isEmpty());

    // Nothing stored, no confirm: told to choose; cancelling gives "".
    SettingsStore::writeString("VelArchivesData", "");
    // An empty stored folder cannot be returned unasked, so the user is told to choose one and an
    // empty string comes back.
    EXPECT_EQ(GetBackupFolder("VelArchivesData", false), "");
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择数据备份保存位置")});

    QFile::remove(SettingsStore::filePath());
    breakStore();
    // An unopenable store gives an empty folder and a read-error prompt, even when confirming.
    EXPECT_EQ(GetBackupFolder("VelArchivesData", true), "");
    EXPECT_EQ(prompts.lastText(), u8("数据备份保存位置读取错误"));
}

TEST_F(SettingsFileTest, CheckBackupFolderTakesThePathsFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // A file in an existing folder, the folder itself with a trailing slash,
    // and a path without any slash (tested as a folder itself).
    EXPECT_EQ(CheckBackupFolder("VelArchivesData", folder + "/backup.bak", false), folder + "/");
    EXPECT_EQ(CheckBackupFolder("VelArchivesData", folder + "/", false), folder + "/");
    // The part after the last slash is taken as a file name, so "/x" gives the root folder.
    EXPECT_EQ(CheckBackupFolder("VelArchivesData", "/x", false), "/");
    const QString cwd = QDir::currentPath();
    // The working folder moves into the temporary folder so "rel" is a relative path that exists;
    // it is moved back after the check.
    ASSERT_TRUE(QDir::setCurrent(folder));
    ASSERT_TRUE(QDir().mkdir("rel"));
    EXPECT_EQ(CheckBackupFolder("VelArchivesData", "rel", false), "rel/");
    QDir::setCurrent(cwd);
    EXPECT_TRUE(prompts.texts().isEmpty());

    const QString missing = folder + "/missing";
    // A folder that does not exist gives an empty result, and without permission to choose only
    // the message naming the path is shown.
    EXPECT_EQ(CheckBackupFolder("VelArchivesData", missing + "/a.bak", false), "");
    EXPECT_EQ(prompts.lastText(),
              u8("指定保存数据备份文件的路径是:") + missing + u8("\n此路径不存在,不能保存数据备份文件"));

    // Allowed to choose, but the user declines, then cancels the folder dialog.
    const QString noFolder = u8("没有指定新的保存数据备份文件的路径\n不能备份数据");
    prompts.clear();
    prompts.answer(QMessageBox::No);
    // Allowed to choose, the user is asked whether to pick another folder; No leads to the second
    // message, so both prompts appear in order.
    EXPECT_EQ(CheckBackupFolder("VelArchivesData", missing + "/a.bak", true), "");
    EXPECT_EQ(prompts.texts(),
              (QStringList{u8("指定保存数据备份文件的路径是:") + missing
                               + u8("\n此路径不存在,是否选择新的保存数据备份文件的路径 ?"),
                           noFolder}));
    prompts.clear();
    EXPECT_EQ(CheckBackupFolder("VelArchivesData", missing + "/a.bak", true), "");
    // Only the last prompt is checked: the call still ends with no folder and the same message.
    EXPECT_EQ(prompts.lastText(), noFolder);

    // A chosen folder is stored and returned.
    userChoosesFolder(folder + "/rel");
    // The folder chosen in the dialog, "rel" inside the temporary folder, is returned with a
    // trailing slash.
    EXPECT_EQ(CheckBackupFolder("VelArchivesData", missing + "/a.bak", true), folder + "/rel/");
    QString stored;
    SettingsStore::readString("VelArchivesData", stored);
    EXPECT_EQ(stored, folder + "/rel/");
}

class FindQueryTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        Database::instance().open(dbFolder());
        // Three master records, two of them named 'x', for the counts below.
        Database::instance().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_NAME) VALUES "
                                  "('A1','x'),('A2','y'),('A3','x')");
    }
    void TearDown() override
    {
        Database::instance().close();
        TempFolderTest::TearDown();
    }
    static bool busyWindowShown()
    {
        // Decided by the first visible TThreadForm found: true only if its title is the busy text;
        // false when none is visible.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TThreadForm *>(w) && w->isVisible())
                return w->windowTitle() == QString::fromUtf8("正在读取数据，请稍候.....");
        return false;
    }
};

TEST_F(FindQueryTest, OpensBehindTheBusyWindowAndCountsTheRecords)
{
    testing_support::PromptRecorder prompts;
    SqlQuery query;
    bool busyWhileOpening = false;
    // BeforeOpen runs while the query opens, so the busy window is sampled at that moment.
    query.BeforeOpen = [&](DataSet &) { busyWhileOpening = busyWindowShown(); };
    OpenFindQuery(query, "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = 'x'");
    EXPECT_TRUE(busyWhileOpening);
    // The busy window is gone once the open returns.
    EXPECT_FALSE(busyWindowShown());
    EXPECT_EQ(query.RecordCount(), 2);
    // After opening, the query is on its first record.
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_EQ(prompts.lastText(), u8("共找到 2 个符合条件的纪录"));
    // Any override cursor set while opening has been removed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    OpenFindQuery(query, "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = 'z'");
    // No match gives a different message.
    EXPECT_EQ(prompts.lastText(), u8("没有找到符合条件的纪录"));

    // A failing statement: the error reaches the caller, nothing is left behind.
    prompts.clear();
    // The engine's error reaches the caller unchanged, with no prompt shown, and the busy window
    // and cursor are still removed.
    EXPECT_THROW(OpenFindQuery(query, "SELECT * FROM NO_SUCH_TABLE"), EngineError);
    EXPECT_FALSE(busyWindowShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(FindQueryTest, TheQueryComponentOpensWithItsOwnOperations)
{
    testing_support::PromptRecorder prompts;
    TVelQuery query;
    // All three records match, and the count appears in the message.
    OpenFindQuery(query, "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE");
    EXPECT_EQ(prompts.lastText(), u8("共找到 3 个符合条件的纪录"));
    // Its own open reports a failure and ends silently; the busy window goes.
    prompts.clear();
    // TVelQuery shows its own error prompt and then throws SilentAbort, not the engine error.
    EXPECT_THROW(OpenFindQuery(query, "SELECT * FROM NO_SUCH_TABLE"), SilentAbort);
    EXPECT_EQ(prompts.texts(), QStringList{u8("数据库操作过程发生错误")});
    EXPECT_FALSE(busyWindowShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
