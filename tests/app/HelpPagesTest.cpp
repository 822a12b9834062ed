// The help pages against the program: every window a page names by its
// caption is a window the program really shows with that caption. The
// captions are read from the windows themselves: the logon and enrolment
// windows, the date picker, and every window and dialog the main window's
// menus open for an administrator with every right.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>

#include "app/EnrolForm.h"
#include "app/HelpWindow.h"
#include "app/LogonForm.h"
#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "core/LendRules.h"
#include "core/GlobalVarUnit.h"
#include "framework/DateForm.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"
#include "UserWindowsFixture.h"

using namespace testing_support;

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

class HelpPagesTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        QFile::remove(SettingsStore::filePath());
        Database &db = Database::instance();
        db.open(dbFolder());
        db.exec("DELETE FROM SYS_USER_TABLE");
        db.exec("DELETE FROM SYS_RIGHT_TABLE");
        db.exec(u8("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','测试单位')"));
        db.exec(u8("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,SYS_USER,STOP_RIGHT) VALUES('A01','管理员','是','有效')"));
        grantEveryProgram(db, QStringLiteral("A01"));
        db.exec(u8("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('不自动数据备份','是')"));
        db.close();
        SetStartupChoiceHook([](StartupChoice) {
            CurrentUserID = "A01";
            CurrentUserName = u8("管理员");
            CurrentUserIsAdmin = true;
            return true;
        });
        Help::Install();
    }
    void TearDown() override
    {
        FinishApplication();
        SetStartupChoiceHook({});
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }

    // The captions of the windows the program shows: the two start-up windows,
    // the date picker (the pages name it with them) and whatever each menu item of the main window opens (a function window,
    // a dialog, the dialogs those open first).
    QSet<QString> programCaptions()
    {
        QSet<QString> captions;
        EXPECT_TRUE(StartApplication());
        captions << TLogonForm().windowTitle() << TEnrolForm().windowTitle() << TDateForm().windowTitle();
        TMainForm *main = MainForm;
        main->show();
        QCoreApplication::processEvents();
        // The jobs that open no window of their own (backup and restore ask
        // for files and folders; 退出 ends the program; the colour is the
        // desktop's own dialog).
        const QSet<QString> jobs{"N5", "N22", "N11", "EXITMENU", "ToolButton3"};
        for (QAction *item : main->findChildren<QAction *>()) {
            if (item->isSeparator() || item->menu() || item->objectName().isEmpty() || jobs.contains(item->objectName()))
                continue;
            PromptRecorder prompts;
            for (int i = 0; i < 8; ++i)
                prompts.onDialog([&captions](QDialog *d) {
                    captions << d->windowTitle();
                    return int(QDialog::Rejected);
                });
            item->trigger();
            QCoreApplication::processEvents();
            for (const QPointer<QWidget> &w : testing_support::guardedTopLevels()) {
                if (!w || w == main || !w->isVisible())
                    continue;
                captions << w->windowTitle();
                w->close();
            }
            QCoreApplication::processEvents();
        }
        captions.remove(QString());
        return captions;
    }
};

TEST_F(HelpPagesTest, EveryWindowAPageNamesIsAWindowOfTheProgram)
{
    const QSet<QString> captions = programCaptions();
    // Window captions are marked in the pages; a quoted name next to "窗口"
    // that is not marked would be a caption the test cannot see.
    const QRegularExpression marked(QStringLiteral("<span class=\"window\">([^<]*)</span>"));
    const QRegularExpression unmarked(QStringLiteral("“[^”]*”窗口|“[^”]*窗口”"));
    int named = 0;
    const QStringList pages = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    ASSERT_FALSE(pages.isEmpty());
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        QFile f(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = marked.globalMatch(text); it.hasNext();) {
            const QString caption = it.next().captured(1);
            ++named;
            EXPECT_TRUE(captions.contains(caption)) << caption.toStdString() << " is no window's caption";
        }
        QString rest = text;
        rest.remove(marked);
        const auto stray = unmarked.match(rest);
        EXPECT_FALSE(stray.hasMatch()) << stray.captured(0).toStdString();
    }
    EXPECT_GT(named, 0);
}

QString helpPage(const QString &name)
{
    QFile f(QStringLiteral(":/help/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

// The lending page says what the lending list does: a lending still out is
// overdue from its due date on, the due day itself included. The keys page
// says what Enter and Space do on buttons and how a grid is left, how
// lists, trees and choice groups are worked from the keyboard, and that
// Enter opens a code field's list while a record is added as while it is
// edited (the record editor's test presses it).
TEST(HelpPageTexts, TheLendingAndKeysPagesSayWhatTheProgramDoes)
{
    const QString lending = helpPage(QStringLiteral("SelectArchivesLendForm.html"));
    EXPECT_TRUE(lending.contains(u8("从应还日期当天起（当天也算）为红色，表示超期"))) << lending.toStdString();
    EXPECT_FALSE(lending.contains(u8("第二天")));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(LendState(QVariant(), today, today), TLendState::Overdue);
    EXPECT_EQ(LendState(QVariant(), today.addDays(1), today), TLendState::OpenInTime);
    EXPECT_EQ(LendState(QVariant(), QVariant(), today), TLendState::OpenNoLimit);

    const QString keys = helpPage(QStringLiteral("keys.html"));
    for (const char *line : {"<td>回车键</td><td>在窗口上方工具栏的按钮上移到下一个控件；在其它按钮上按下这个按钮",
                             "除非窗口给回车键规定了自己的作用</td>",
                             "<td>F4 / Alt+下箭头键</td><td>打开输入框的选择窗口",
                             "<td>回车键</td><td>在“<span class=\"window\">档案资料录入编辑窗口</span>”的档案表格中查看当前档案的全部资料",
                             "<td>空格键</td><td>按下有焦点的按钮（包括工具栏按钮）</td>",
                             "<td>Ctrl+Tab / Ctrl+Shift+Tab</td><td>离开表格，移到表格后面或前面的控件</td>",
                             "在表格里在单元格之间移动",
                             "<td>Ctrl+上下箭头键</td><td>在列表和树中移到上一项或下一项",
                             "<td>空格键</td><td>在列表中选中当前的一项",
                             "<td>上下左右箭头键</td><td>在选项组中移到上面、下面、左边或右边的选项并选中它",
                             "<td>F10 / Alt</td><td>进入菜单",
                             "<td>回车键</td><td>编辑选中的单元格",
                             "录入或修改档案时在有代码的输入框中（例如保密等级），不管输入框中有没有内容，总是打开选择窗口"})
        EXPECT_TRUE(keys.contains(u8(line))) << line;
}

} // namespace
