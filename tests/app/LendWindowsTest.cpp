// The lending query window in the program: opened from the main window's
// menu item, and by the start-up overdue reminder with exactly the lendings
// that are overdue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "core/GlobalVarUnit.h"
#include "core/LendRules.h"
#include "core/VelQuery.h"
#include "framework/SelectItemForm.h"
#include "framework/Vel3DLabel.h"
#include "framework/FindFormDialog.h"
#include "framework/VelMain.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "queries/QueryArchiveLendForm.h"
#include "support/ClockSpan.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Each test starts from a new temporary folder, no settings file, and a database whose user, right
// and setting tables hold only the rows written here. It also gets a start-up hook that logs on as
// U1 without showing a logon window.
class LendWindowsTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        // This clears any setting left by an earlier test, so start-up reads only the rows that
        // setting() writes.
        QFile::remove(SettingsStore::filePath());
        const QString data = filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        // The default alias must point at the new folder before the database is opened there.
        // StartApplication is expected to use that same alias.
        ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
        db().open(data);
        // The three system tables are emptied so that no default user, right or setting can change
        // what start-up does.
        for (const char *t : {"SYS_USER_TABLE", "SYS_RIGHT_TABLE", "SYS_ID_TABLE"})
            db().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        setting("不自动数据备份", "是");
        // U1's only right is a browse right on program 4 of group 1. That is the single entry the
        // reminder test expects on the main window.
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('U1',1,4,'是')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
                     "VALUES('M1','001','WS-1','合同一'),('M2','002','KJ-1','凭证一')"));
        const QDate today = QDate::currentDate();
        // Dates are relative to today, so the data means the same on any run day. A returned value
        // of 1 stands for no return date, because no lending here is returned in the future.
        const struct
        {
            const char *lend;
            const char *record;
            int limit;    // days from today
            int returned; // days from today, or 1 for not returned
        } lendings[] = {
            {"L1", "M1", -1, 1},  // overdue since today
            {"L2", "M1", -5, -2}, // returned
            {"L3", "M2", 0, 1},   // due today: not yet overdue
            {"L4", "M2", -30, 1}, // overdue
            {"L5", "MX", -3, 1},  // its archive is gone
        };
        // With today as D: L1 is due D-1 and not returned, so it is overdue. L2 was returned on
        // D-2. L3 is due on D, and the condition is "less than D", so it is not overdue. L4 is due
        // D-30, so it is overdue. L5's archive MX does not exist. The overdue rows are therefore
        // L1 and L4.
        for (const auto &l : lendings)
            db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE(LEND_ID,ARCHIVE_RECORD_ID,RETURN_LIMIT_DATE,RETURN_DATE) "
                      "VALUES(:L,:R,:D,:B)",
                      {{"L", l.lend}, {"R", l.record}, {"D", today.addDays(l.limit)},
                       {"B", l.returned == 1 ? QVariant() : QVariant(today.addDays(l.returned))}});
        // The hook sets the current user directly and returns true, so StartApplication goes on
        // straight to the main window.
        SetStartupChoiceHook([](StartupChoice) {
            CurrentUserID = "U1";
            CurrentUserName = u8("用户一");
            return true;
        });
    }
    void TearDown() override
    {
        // The application is finished before the hook is cleared, so nothing that is still running
        // can call an empty hook.
        FinishApplication();
        SetStartupChoiceHook({});
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }
    void setting(const char *name, const char *value)
    {
        db().exec("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES(:N,:V)", {{"N", u8(name)}, {"V", u8(value)}});
    }
    // Returns the first top-level lending query window, or null when none has been opened.
    TQueryArchiveLendForm *openWindow() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *q = qobject_cast<TQueryArchiveLendForm *>(w))
                return q;
        return nullptr;
    }
    // Reads LEND_ID from each record in the query's own order, so the comparisons below also check
    // the row order.
    QStringList rows(TQueryArchiveLendForm *w) const
    {
        QStringList out;
        for (int r = 0; r < w->Query->RecordCount(); ++r)
            out << w->Query->textAt(r, w->Query->FindField("LEND_ID"));
        return out;
    }

    // Records the message prompts and answers the dialogs in the order the handlers were queued.
    // The menu test depends on this order.
    PromptRecorder prompts;
};

TEST_F(LendWindowsTest, TheOverdueReminderOpensTheQueryOnExactlyTheOverdueLendings)
{
    // The reminder setting is written before start-up so that showing the main window triggers the
    // reminder.
    setting("过期未还提醒", "是");
    ASSERT_TRUE(StartApplication());
    // Yes to the reminder; the order question: by lending number.
    prompts.onDialog([](QDialog *d) {
        auto *choice = qobject_cast<SelectItemDialog *>(d);
        EXPECT_NE(choice, nullptr) << d->metaObject()->className();
        if (!choice)
            return int(QDialog::Rejected);
        choice->Choice = 1;
        return int(QDialog::Accepted);
    });
    // The reminder's day and the test's day can differ if midnight passes. The span keeps every
    // date it covered, and the checks below accept any one of them.
    const testing_support::ClockSpan span; // the reminder takes its day from the clock
    MainForm->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.texts().size(), 1);
    // 2 counts L1 and L4, as traced in SetUp. L3 is due today and is not counted.
    EXPECT_TRUE(prompts.texts()[0].contains(u8("有 2 个借阅档案过借阅期限未归还")));
    TQueryArchiveLendForm *w = openWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    QStringList conditions, captions;
    for (const QDate &day : span.dates()) {
        conditions << OverdueLendCondition(day);
        captions << u8("查找条件：归还期限 小于 ") + ChineseDate(day);
    }
    EXPECT_THAT(conditions, testing::Contains(w->PresetCondition));
    EXPECT_THAT(captions, testing::Contains(w->Vel3DLabel1->Caption()));
    EXPECT_EQ(rows(w), (QStringList{"L1", "L4"}));
    // Exactly one entry shows that the reminder's window was registered once, under the lending
    // query's menu caption.
    ASSERT_EQ(MainForm->VelMain->Entries().size(), 1u);
    EXPECT_EQ(MainForm->VelMain->Entries()[0].menuItem->text(), u8("档案借阅记录查询管理"));
}

TEST_F(LendWindowsTest, TheMenuItemOpensTheQueryWithTheFindWindow)
{
    ASSERT_TRUE(StartApplication());
    MainForm->show();
    QCoreApplication::processEvents();
    // The lending query menu item is looked up by its object name. It is enabled because U1 holds
    // the browse right.
    QAction *item = MainForm->findChild<QAction *>("N24");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    QStringList shown;
    // The first dialog is the find window. Asking for all data opens the query without a
    // condition. The second handler turns down the dialog that follows it.
    prompts.onDialog([&](QDialog *d) {
        shown << d->metaObject()->className();
        if (auto *find = qobject_cast<TVelFindForm *>(d)) {
            find->AllDataButtonClick();
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    prompts.onDialog([&](QDialog *d) {
        shown << d->metaObject()->className();
        return int(QDialog::Rejected);
    });
    item->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, (QStringList{"TVelFindForm", "TSelectItemForm"}));
    TQueryArchiveLendForm *w = openWindow();
    ASSERT_NE(w, nullptr);
    // 4 means L1 to L4. L5 is left out because its archive row does not exist.
    EXPECT_EQ(rows(w).size(), 4); // every lending whose archive exists
}

} // namespace
