// The numbering settings dialog: what it shows from SYS_ID_TABLE, what "确定"
// writes back, and that nothing else stores anything.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/GlobalVarUnit.h"
#include "app/SetAutoIDForm.h"
#include "framework/KeyboardFocus.h"
#include "framework/RunModal.h"
#include "framework/VelRadioGroup.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::u8;

// A click on the box itself (the widget is wider than its text).
void toggle(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

class SetAutoIDFormTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        DetailTitle = u8("卷内文件");
        CurrentUserIsAdmin = true;
        db().open(dbFolder());
        db().exec("DELETE FROM SYS_ID_TABLE");
    }
    void TearDown() override
    {
        db().close();
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }

    void store(const char *name, const char *value)
    {
        db().exec("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (:N, :V)", {{"N", u8(name)}, {"V", u8(value)}});
    }
    // Every setting as "name=value", sorted.
    QStringList settings()
    {
        QStringList out;
        auto st = db().prepare("SELECT NAME_ID, AUTO_ID FROM SYS_ID_TABLE");
        while (st->step())
            out << st->value(0).toString() + '=' + st->value(1).toString();
        return sorted(out);
    }
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }
    // What the boxes show: "1" checked, "0" not, in the order 1 2 3 5 4,
    // then the chosen scope.
    static QString shown(const TSetAutoIDForm &f)
    {
        QString s;
        for (QCheckBox *b : {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox5, f.CheckBox4})
            s += b->isChecked() ? '1' : '0';
        return s + ' ' + QString::number(f.RadioGroup1->ItemIndex());
    }

    PromptRecorder prompts;
};

TEST_F(SetAutoIDFormTest, AnEmptyTableOpensWithDefaultsAndOkStoresEverySetting)
{
    TSetAutoIDForm form;
    QString before;
    const int result = runModal(&form, [&] {
        before = shown(form);
        EXPECT_EQ(form.CheckBox2->text(), u8("系统自动填写卷内文件编号"));
        EXPECT_EQ(form.RadioGroup1->title(), u8("档案编号方式及重复检查设置"));
        EXPECT_EQ(form.RadioGroup1->Columns(), 2);
        toggle(form.CheckBox1);
        // Unchecking the automatic backup stores "是" under "不自动数据备份".
        toggle(form.CheckBox4);
        form.RadioGroup1->button(3)->click();
        QTest::mouseClick(form.Button_ok, Qt::LeftButton);
    });
    // Only the automatic backup is on, and "统一档案编号" chosen.
    EXPECT_EQ(before, "00001 0");
    EXPECT_EQ(form.RadioGroup1->button(3)->text(), u8("不检查重复编号"));
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(ArchiveIdScope, 3);
    EXPECT_EQ(settings(), sorted({u8("档案编号=是"), u8("档案明细编号=否"), u8("档案借阅编号=否"), u8("过期未还提醒=否"),
                                  u8("不自动数据备份=是"), u8("分类编号=3")}));
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(form.windowTitle(), u8("编号方式设置窗口"));
}

TEST_F(SetAutoIDFormTest, StoredValuesAreShownAndWrittenBackInPlace)
{
    const struct
    {
        const char *what;
        std::vector<std::pair<const char *, const char *>> rows;
        const char *shown;
        const char *scopeStored; // after OK without a change
    } cases[] = {
        {"every switch on",
         {{"档案编号", "是"}, {"档案明细编号", "是"}, {"档案借阅编号", "是"}, {"过期未还提醒", "是"}, {"不自动数据备份", "否"}, {"分类编号", "2"}},
         "11111 2", "2"},
        // Anything but "是" is off; any value but "是" keeps the backup on.
        {"odd values", {{"档案编号", "Y"}, {"档案明细编号", ""}, {"不自动数据备份", "x"}, {"分类编号", "1"}}, "00001 1", "1"},
        {"backup off", {{"不自动数据备份", "是"}}, "00000 0", "0"},
        // A scope the program does not know shows, and is stored, as the first.
        {"unknown scope", {{"分类编号", "7"}}, "00001 0", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("DELETE FROM SYS_ID_TABLE");
        for (const auto &[name, value] : c.rows)
            store(name, value);
        TSetAutoIDForm form;
        QString before;
        runModal(&form, [&] {
            before = shown(form);
            QTest::mouseClick(form.Button_ok, Qt::LeftButton);
        });
        EXPECT_EQ(before, c.shown);
        // One row per setting, whatever was there before.
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM SYS_ID_TABLE").toInt(), 6);
        EXPECT_EQ(db().scalar(u8("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '分类编号'")).toString(),
                  c.scopeStored);
        EXPECT_EQ(ArchiveIdScope, QString(c.scopeStored).toInt());
    }
}

// Keyboard only, with the second scope stored: Tab from the last box enters
// the two-column group at the stored option, the arrows walk the options in
// their order whichever column they stand in, and 确定 stores the one chosen.
TEST_F(SetAutoIDFormTest, TheScopeIsChosenWithTheArrowsFromTheStoredOne)
{
    KeyboardFocus::install();
    store("分类编号", "2");
    TSetAutoIDForm form;
    QList<int> walked;
    QWidget *afterGroup = nullptr;
    QWidget *backIntoGroup = nullptr;
    const int result = runModal(&form, [&] {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.CheckBox4->setFocus(Qt::TabFocusReason);
        pressKey(Qt::Key_Tab);
        walked << form.RadioGroup1->ItemIndex();
        EXPECT_EQ(QApplication::focusWidget(), form.RadioGroup1->button(2));
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
            pressKey(key);
            walked << form.RadioGroup1->ItemIndex();
            EXPECT_EQ(QApplication::focusWidget(), form.RadioGroup1->button(walked.last()));
        }
        pressKey(Qt::Key_Tab);
        afterGroup = QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backIntoGroup = QApplication::focusWidget();
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Space);
    });
    EXPECT_EQ(walked, (QList<int>{2, 3, 0, 3, 2, 1, 2}));
    EXPECT_EQ(afterGroup, form.Button_ok);
    EXPECT_EQ(backIntoGroup, form.RadioGroup1->button(2));
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(db().scalar(u8("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '分类编号'")).toString(), "2");
}

TEST_F(SetAutoIDFormTest, ClosingWithoutOkStoresNothing)
{
    store("档案编号", "是");
    ArchiveIdScope = 0;
    TSetAutoIDForm form;
    const int result = runModal(&form, [&] {
        toggle(form.CheckBox1);
        form.RadioGroup1->button(2)->click();
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(settings(), QStringList{u8("档案编号=是")});
    EXPECT_EQ(ArchiveIdScope, 0);
}

TEST_F(SetAutoIDFormTest, AFailedWriteIsToldAndTheOthersAreStillWritten)
{
    db().exec(u8("CREATE TRIGGER refuse_lending BEFORE INSERT ON SYS_ID_TABLE WHEN NEW.NAME_ID = '档案借阅编号' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TSetAutoIDForm form;
    runModal(&form, [&] { QTest::mouseClick(form.Button_ok, Qt::LeftButton); });
    EXPECT_EQ(prompts.texts(), QStringList{u8("参数保存过程发生错误")});
    EXPECT_EQ(settings(), sorted({u8("档案编号=否"), u8("档案明细编号=否"), u8("过期未还提醒=否"), u8("不自动数据备份=否"),
                                  u8("分类编号=0")}));
}

TEST_F(SetAutoIDFormTest, OnlyAnAdministratorOpensTheDialog)
{
    CurrentUserIsAdmin = false;
    EXPECT_FALSE(ShowSetAutoIDForm(nullptr));
    EXPECT_EQ(prompts.texts(), QStringList{u8("只有系统管理员才能有设置修改编号方式的权限")});
    EXPECT_TRUE(settings().isEmpty());

    CurrentUserIsAdmin = true;
    prompts.onDialog([](QDialog *d) {
        return runModal(d, [d] { QTest::mouseClick(d->findChild<QPushButton *>("Button_ok"), Qt::LeftButton); });
    });
    EXPECT_TRUE(ShowSetAutoIDForm(nullptr));
    EXPECT_EQ(settings().size(), 6);
}

} // namespace
