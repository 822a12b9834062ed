// Start-up: the alias check, the main window's creation, the choice between
// logon and enrolment, the splash, and the global defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <optional>

#include "core/DataModule.h"
#include "core/GlobalVarUnit.h"
#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "app/ShowForm.h"
#include "core/FieldDefinitions.h"
#include "core/VelFun.h"
#include "framework/IndexBuildWindow.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelMain.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/SilentAbort.h"
#include "platform/SettingsStore.h"
#include "support/ClockSpan.h"
#include "support/IndexBuildWatch.h"
#include "support/OtherProgram.h"
#include "support/SystemTables.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

const QString kSpare = QStringLiteral("SYS_BACK_TABLE.db");

// The alias points at <temp>/Data, so the program folder is the test's own
// temporary folder and the purge never reaches outside it.
class StartupTest : public TempFolderTest
{
protected:
    // Fixture setup order: the stored settings file is removed so no colour or picture from an
    // earlier test leaks in. The default alias is then pointed at a fresh Data folder. One company
    // row is inserted so the main window title can be checked, and the database is closed again so
    // that StartApplication opens it itself.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        QFile::remove(SettingsStore::filePath());
        dataFolder = QDir(dbFolder()).filePath("Data");
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, dataFolder));
        Database &db = Database::instance();
        db.open(dataFolder);
        emptySystemTables(db);
        db.exec(QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','测试单位')"));
        db.close();
        // The hook records which screen the start reached and answers with hookAnswer. That answer
        // is false unless a test sets it, so StartApplication returns false right after the
        // choice.
        SetStartupChoiceHook([this](StartupChoice c) {
            choice = c;
            return hookAnswer;
        });
    }
    void TearDown() override
    {
        // The application is finished before the hook is cleared, so nothing the finish runs can
        // reach a hook that is already gone.
        FinishApplication();
        SetStartupChoiceHook({});
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }
    // Runs one statement, whether or not the application currently holds the database. It opens
    // the database only when it finds it closed, and closes it again afterwards, so the open state
    // is left as it was found.
    void sql(const QString &statement)
    {
        Database &db = Database::instance();
        const bool wasOpen = db.isOpen();
        if (!wasOpen)
            db.open(dataFolder);
        db.exec(statement);
        if (!wasOpen)
            db.close();
    }
    // Needs MainForm to exist. It reads the Window colour of the Panel1 child, which is where the
    // stored colour setting ends up.
    QColor panelColour() const
    {
        return MainForm->findChild<QWidget *>("Panel1")->palette().color(QPalette::Window);
    }

    QString dataFolder;
    // Stays empty until the hook runs. Tests use has_value to tell whether start-up got as far as
    // the logon or enrolment choice.
    std::optional<StartupChoice> choice;
    bool hookAnswer = false;
    PromptRecorder prompts;
};

// Any user whose SYS_USER is "是" counts as an administrator. Only then is logon offered instead of
// enrolment; an empty table and a table of "否" users both lead to enrolment.
TEST_F(StartupTest, ChoosesEnrolmentUntilAnAdministratorExists)
{
    struct Case
    {
        const char *name;
        QStringList flags; // SYS_USER of each user row
        StartupChoice expected;
    } cases[] = {
        {"empty table", {}, StartupChoice::Enrol},
        {"only ordinary users", {"否", "否"}, StartupChoice::Enrol},
        {"one administrator", {"否", "是"}, StartupChoice::Logon},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty user table and a cleared choice, and each start is
        // finished before the next, so one case cannot leave a main window for another.
        sql("DELETE FROM SYS_USER_TABLE");
        int n = 0;
        for (const QString &flag : c.flags)
            sql(QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,SYS_USER,STOP_RIGHT) VALUES('U%1','用户%1',%2,'有效')")
                    .arg(++n)
                    .arg(quoteSql(flag)));
        choice.reset();
        EXPECT_FALSE(StartApplication()); // the hook answers "cancel"
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(*choice, c.expected);
        FinishApplication();
    }
    // Across all three starts, choosing between the two screens raises no prompt.
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(StartupTest, OkFromLogonEntersTheLoopWithTheMainWindowReady)
{
    // With the hook answering OK, the start returns true. The window title is the company name
    // from SetUp followed by the application title.
    hookAnswer = true;
    ASSERT_TRUE(StartApplication());
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(ApplicationTitle, QStringLiteral("档案管理系统"));
    EXPECT_EQ(MainForm->windowTitle(), QStringLiteral("测试单位档案管理系统"));
    EXPECT_EQ(CompanyName, QStringLiteral("测试单位"));
    EXPECT_FALSE(StartupAborted);
}

TEST_F(StartupTest, UnknownAliasShowsTheTwoParagraphsAndStops)
{
    // An alias file that names another alias only.
    QFile::remove(AliasConfig::filePath());
    // Only an alias named "Other" is left. The default alias is not found, so start-up stops
    // before any main window or choice exists and shows one warning.
    ASSERT_TRUE(AliasConfig::setAlias(QStringLiteral("Other"), dataFolder));

    EXPECT_FALSE(StartApplication());
    EXPECT_TRUE(StartupAborted);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_FALSE(choice.has_value());
    ASSERT_EQ(prompts.messages().size(), 1u);
    const auto &m = prompts.messages().front();
    EXPECT_EQ(m.kind, UserPrompts::Kind::Warning);
    EXPECT_EQ(m.title, QStringLiteral("提示信息"));
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("1.没有找到软件设置的数据库连接参数，如果操作系统是Window7 或 以上的操作系统，")));
    EXPECT_TRUE(m.text.contains(QStringLiteral("然后重新打开软件。\n\r2.如果打勾后还提示此信息，")));
    EXPECT_TRUE(m.text.endsWith(QStringLiteral("安装好后用最新的数据备份恢复数据")));
}

TEST_F(StartupTest, MissingTableEndsStartUpWithTheEngineError)
{
    // The engine error from the missing table propagates out of StartApplication instead of
    // becoming a prompt, and the choice hook is never reached.
    sql("DROP TABLE SYS_COMPANY_TABLE");
    EXPECT_THROW(StartApplication(), EngineError);
    EXPECT_FALSE(choice.has_value());
}

// A register of the previous release: the start builds every index it lacks
// under the busy window, which receives no event while the build's
// transaction is open. With no room on the disk the start says so and ends,
// and the file is as it was; the next start builds again.
TEST_F(StartupTest, TheUpgradeBuildsTheMissingIndexesUnderTheBusyWindowOrSaysTheDiskIsFull)
{
    Database &db = Database::instance();
    db.open(dataFolder);
    // Two archive rows are added so the test can later check that the index build kept the data.
    db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                           "ARCHIVE_NAME, DATE_FIELD1) VALUES ('A1', '001', 'W-2', '采购合同', '2024-03-01'), "
                           "('A2', '001', 'W-1', '会计凭证', '2023-01-09')"));
    takeBackToPreviousRelease(db);
    db.close();
    // A byte copy of the downgraded register, taken once it is closed, so the failed start can be
    // shown to leave it unchanged.
    QFile file(QDir(dataFolder).filePath(Database::FileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    BusyWindowWatch watch;
    // No room on the disk: from the moment the busy window shows, the file
    // may not grow by a page.
    watch.onShow = [&db] {
        // Pins the page limit to the current size. If the file has 40 pages, the limit becomes 40,
        // so any page the index build would add fails as a full disk would.
        db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(db.scalar("PRAGMA page_count").toInt()));
    };
    // The full disk ends start-up with SilentAbort. It does so after the busy window has shown its
    // caption and after the one disk-full message.
    EXPECT_THROW(StartApplication(), SilentAbort);
    EXPECT_EQ(watch.shown, QStringList{IndexBuildWindow::caption()});
    EXPECT_EQ(prompts.texts(), QStringList{IndexBuildWindow::diskFullAtOpeningText()});
    EXPECT_FALSE(choice.has_value());
    EXPECT_FALSE(db.isOpen());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed build was rolled back: the bytes match the copy, and no rollback journal file is
    // left beside the register.
    EXPECT_TRUE(file.readAll() == before) << "the register changed";
    file.close();
    EXPECT_FALSE(QFile::exists(file.fileName() + "-journal"));
    FinishApplication();

    // The second start runs with room on the disk and no hook. It builds the indexes again,
    // reaches the logon choice, and no event reaches the busy window while the build's transaction
    // is open.
    watch.onShow = nullptr;
    watch.shown.clear();
    prompts.clear();
    EXPECT_FALSE(StartApplication()); // the hook answers "cancel" at the logon
    EXPECT_TRUE(choice.has_value());
    EXPECT_EQ(watch.shown, QStringList{IndexBuildWindow::caption()});
    EXPECT_EQ(watch.eventsInTransaction, 0);
    EXPECT_TRUE(prompts.messages().empty());
    // The indexes expected are those from the field definitions plus every schema table's own. The
    // check is that none of them is still missing after the rebuild.
    QList<IndexSpec> wanted = FieldDefinitions::definedIndexes(db);
    for (const TableSpec &t : DatabaseSchema::tables())
        wanted << DatabaseSchema::indexesOf(t);
    EXPECT_TRUE(DatabaseSchema::missingIndexes(db, wanted).isEmpty());
    EXPECT_TRUE(indexNames(db).contains("VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_NAME__GBK"));
    EXPECT_TRUE(indexNames(db).contains("IX_SORT_DATE_FIELD1"));
    EXPECT_EQ(DatabaseSchema::storedVersion(db), DatabaseSchema::CurrentVersion);
    // Both rows inserted before the downgrade are still there after the rebuild.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), 2);
    FinishApplication();

    // Started again, nothing is missing: no busy window.
    watch.shown.clear();
    // The third start finds no missing index, so the busy window is never shown.
    EXPECT_FALSE(StartApplication());
    EXPECT_TRUE(watch.shown.isEmpty());
}

// Another program that keeps the register open in write-ahead-log mode holds
// no lock: the program starts beside it and writes, and the other program
// finds the write. A lock that does stand in the way (another program's
// exclusive lock) still refuses the start, as the one that is.
TEST_F(StartupTest, StartsBesideAnotherProgramKeepingTheRegisterInWalModeAndRefusesOnlyALock)
{
    const QString database = QDir(dataFolder).filePath(Database::FileName);
    hookAnswer = true;
    {
        // The other program keeps the register open in write-ahead-log mode. The start must
        // succeed with no prompt, and the other program must then see the one inserted record as
        // committed.
        OtherProgramWriting other(database, OtherProgramWriting::Mode::KeepingOpenInWal);
        ASSERT_TRUE(StartApplication());
        EXPECT_TRUE(prompts.messages().empty());
        Database::instance().exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID,"
                                                 "ARCHIVE_NAME) VALUES('A1','A1','A1')"));
        EXPECT_EQ(other.finish(), "committed, 1 records");
        FinishApplication();
    }
    {
        // Alone on it again, the program puts the register back to its
        // rollback journal.
        Database alone;
        alone.open(dataFolder);
        EXPECT_FALSE(alone.inWriteAheadLog());
    }
    // An exclusive lock held by another program is a real obstacle. StartApplication must throw an
    // EngineError that reports the lock; returning normally fails the test.
    OtherProgramWriting other(database, OtherProgramWriting::Mode::HoldingExclusive);
    try {
        StartApplication();
        ADD_FAILURE() << "started under another program's exclusive lock";
    } catch (const EngineError &e) {
        EXPECT_TRUE(e.lockedByOtherProgram()) << e.message().toStdString();
    }
    // The other program's own transaction still commits after the refused start.
    EXPECT_EQ(other.finish(), "committed");
}

// The values hold right after ResetGlobalState, before any start-up runs.
TEST_F(StartupTest, GlobalDefaults)
{
    EXPECT_EQ(CurrentUserID, QStringLiteral("k"));
    EXPECT_FALSE(CurrentUserName.isEmpty());
    EXPECT_FALSE(CurrentUserIsAdmin);
    EXPECT_EQ(LanguageName, QStringLiteral("GB"));
    EXPECT_EQ(DatabaseSqlType, TSqlType::urStandard);
    EXPECT_EQ(DetailQueryTitle, QStringLiteral("档案明细资料查询管理"));
    EXPECT_EQ(FormColor, QColor(0xFE, 0xFA, 0xF1));
    EXPECT_EQ(FocusColor, QColor(0xC7, 0xF7, 0xF8));
    EXPECT_EQ(EditColor, QColor(0xEE, 0xFD, 0xFD));
    EXPECT_EQ(LabelColor, QColor(0xBE, 0xFD, 0xB7));
    EXPECT_EQ(ChildShowMode, 90);
    for (int v : {ReminderDays, ArchiveIdScope, MainClientHeight, MainClientWidth, MasterMenuLocks,
                  DetailMenuLocks, MasterSubMenuLocks, DetailSubMenuLocks})
        EXPECT_EQ(v, 0);
    for (const QString *s : {&SessionDate, &CompanyName, &DatabaseFolder, &ProgramFolder, &TempFolder, &ImeName,
                             &DetailTitle, &ReminderField, &ArchiveIdCaption, &ArchiveNameCaption})
        EXPECT_TRUE(s->isEmpty());
    EXPECT_FALSE(JustEnrolled);
    EXPECT_FALSE(StartupAborted);
}

TEST_F(StartupTest, MainWindowCreationReadsItsSettings)
{
    // ClockSpan collects the days the test spans, so a run that crosses midnight still matches the
    // day shown in the status bar.
    const testing_support::ClockSpan span; // the status bar shows the clock's day
    // Program 3's name becomes the detail query title. The detail title is that name without
    // "查询管理", so "案卷明细查询管理" gives "案卷明细".
    sql("INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID,PROGRAM_ID,PROGRAM_NAME) VALUES(1,3,'案卷明细查询管理')");
    sql("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('提醒字段','DATE_FIELD1')");
    // The day count is stored as text. "14.6" is expected to come back as 15.
    sql("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('提醒天数','14.6')");
    sql("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('分类编号','2')");
    // The panel colour is stored as a decimal number. The test expects 255 to give pure red.
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesColor", "255"));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString picturePath = QDir(dbFolder()).filePath("背景.jpg");
    ASSERT_TRUE(picture.save(picturePath, "JPG"));
    // The background picture path is stored in the settings. The 8 by 6 JPEG must appear in Image1
    // at that size.
    ASSERT_TRUE(SettingsStore::writeString("VelArchives", picturePath));

    StartApplication();
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(DetailTitle, QStringLiteral("案卷明细"));
    EXPECT_EQ(DetailQueryTitle, QStringLiteral("案卷明细查询管理"));
    EXPECT_EQ(MainForm->findChild<QAction *>("N1")->text(), DetailQueryTitle);
    EXPECT_EQ(MainForm->findChild<QAction *>("ToolButton5")->toolTip(), DetailQueryTitle);
    EXPECT_EQ(ArchiveIdCaption, QStringLiteral("档案编号"));
    EXPECT_EQ(ArchiveNameCaption, QStringLiteral("档案名称"));
    EXPECT_EQ(ReminderField, QStringLiteral("DATE_FIELD1"));
    EXPECT_EQ(ReminderDays, 15);
    EXPECT_EQ(ArchiveIdScope, 2);
    EXPECT_EQ(panelColour(), QColor(255, 0, 0)); // $000000FF is red
    EXPECT_EQ(MainForm->findChild<QLabel *>("Image1")->pixmap().size(), QSize(8, 6));
    EXPECT_EQ(DatabaseFolder, QDir::cleanPath(dataFolder));
    EXPECT_EQ(ProgramFolder, QDir::cleanPath(dbFolder()));
    EXPECT_FALSE(TempFolder.isEmpty());
    EXPECT_GT(MainClientWidth, 0);
    EXPECT_GT(MainClientHeight, 0);
    EXPECT_EQ(MainForm->VelMain->DataBaseName, QStringLiteral("VelArchivesDataBase"));
    EXPECT_THAT(span.days(QStringLiteral("yyyy年MM月dd日")), testing::Contains(MainForm->StatusPanel1->text()));
    // The date conventions: two-digit years within the 100 years from 70 back.
    const int base = QDate::currentDate().year() - 70;
    // With base = year - 70, in 2025 base is 1955. Then "55-01-02" reads as 1955 and "54-01-02" as
    // 2054, which is base + 99.
    EXPECT_EQ(StrToDate(QString::number(base % 100).rightJustified(2, '0') + "-01-02").year(), base);
    EXPECT_EQ(StrToDate(QString::number((base - 1) % 100).rightJustified(2, '0') + "-01-02").year(), base + 99);
}

TEST_F(StartupTest, MainWindowFallsBackWhereSettingsAreMissingOrOdd)
{
    // A reminder field of "否" counts as none. "12a" is not a number, so the colour falls back, and
    // a file that is not an image leaves Image1 empty.
    sql("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('提醒字段','否')");
    sql("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('提醒天数','30')");
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesColor", "12a"));
    // A background picture that does not read as one is left out.
    const QString picture = QDir(dbFolder()).filePath("bad.jpg");
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    ASSERT_TRUE(SettingsStore::writeString("VelArchives", picture));

    StartApplication();
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(DetailTitle, QStringLiteral("档案明细资料"));
    EXPECT_EQ(DetailQueryTitle, QStringLiteral("档案明细资料查询管理"));
    EXPECT_TRUE(ReminderField.isEmpty());
    EXPECT_EQ(ReminderDays, 0); // not read when there is no reminder field
    EXPECT_EQ(ArchiveIdScope, 0);
    // The fallback colour is the value 0xC08000, read in blue-green-red order.
    EXPECT_EQ(panelColour(), ColorFromBgr(0xC08000));
    EXPECT_TRUE(MainForm->findChild<QLabel *>("Image1")->pixmap().isNull());
}

TEST_F(StartupTest, StartingDeletesNoFileOfTheProgramFolder)
{
    // Writes one byte, so each file exists and is not empty.
    auto touch = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    // The names mix database-like extensions in different cases in the program folder with a .DB
    // file inside the data folder. The test expects every one of them to survive the start.
    for (const char *name : {"A.DB", "b.mb", "SYS_BACK_TABLE.db", "A.PX", "notes.txt", "notes.db"})
        touch(QDir(dbFolder()).filePath(name));
    touch(QDir(dataFolder).filePath("KEEP.DB"));
    // A trailing separator on the alias path must not make the database folder
    // count as the program folder.
    ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, dataFolder + "/"));

    StartApplication();
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(ProgramFolder, QDir::cleanPath(dbFolder()));
    // Other programs' .db files beside the data folder stay where they are.
    QStringList left = QDir(dbFolder()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"A.DB", "A.PX", "SYS_BACK_TABLE.db", "b.mb", "notes.db", "notes.txt"}));
    EXPECT_TRUE(QFile::exists(QDir(dataFolder).filePath("KEEP.DB")));
}

// This fixture creates no folder, alias or database of its own; each test builds what it needs.
// Teardown still finishes the application and clears the hook.
class FreshMachineTest : public TempFolderTest
{
protected:
    void TearDown() override
    {
        FinishApplication();
        SetStartupChoiceHook({});
        TempFolderTest::TearDown();
    }
};

// The alias points at an empty folder. The start creates the register there, and with no
// administrator it offers enrolment.
TEST_F(FreshMachineTest, NewDatabaseLeadsToEnrolment)
{
    ResetGlobalState();
    PromptRecorder prompts;
    const QString data = QDir(dbFolder()).filePath("Data");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
    std::optional<StartupChoice> choice;
    SetStartupChoiceHook([&](StartupChoice c) {
        choice = c;
        return false;
    });
    EXPECT_FALSE(StartApplication());
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(*choice, StartupChoice::Enrol);
    EXPECT_TRUE(QFile::exists(QDir(data).filePath("VelArchivesDataBase.sqlite")));
    // Even though the hook cancelled, the main window exists. It has no company row to prefix, so
    // its title is the bare application title.
    EXPECT_EQ(MainForm->windowTitle(), QStringLiteral("档案管理系统"));
    EXPECT_EQ(DetailTitle, QStringLiteral("档案明细资料")); // from the program names of a new database
    EXPECT_TRUE(prompts.messages().empty());
}

// Trailing separators are cleaned away before the parent is taken, so "Data", "Data/" and "Data//"
// all give the same program folder. "/Data" gives the root, and an empty path stays empty.
TEST(ProgramFolder, IsTheParentOfTheCleanedDatabaseFolder)
{
    const struct
    {
        QString db, program;
    } cases[] = {
        {"/srv/archives/Data", "/srv/archives"},
        {"/srv/archives/Data/", "/srv/archives"},
        {"/srv/archives/Data//", "/srv/archives"},
        {"/Data", "/"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProgramFolderOf(c.db), c.program) << c.db.toStdString();
    // The root has no parent: the purge is then skipped (it would equal the database folder).
    EXPECT_EQ(ProgramFolderOf("/"), QStringLiteral("/"));
}

TEST(Splash, ShowsUntilItsTimerFiresOnce)
{
    // Creating the splash sets SessionDate to one of the days the span covers.
    ResetGlobalState();
    const testing_support::ClockSpan span;
    TShowForm splash;
    EXPECT_THAT(span.days(), testing::Contains(SessionDate));
    EXPECT_EQ(splash.size(), QSize(371, 229));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.tmMainTimer->interval(), 3000);
    EXPECT_FALSE(splash.tmMainTimer->isActive()); // designed disabled
    auto *title = splash.findChild<TVel3DLabel *>("TitleLabel");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Caption(), QStringLiteral("岚舟档案管理系统"));
    EXPECT_EQ(title->DrawType(), TVel3DLabel::dtLightRaised);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    EXPECT_EQ(title->font().pixelSize(), 29);

    // The design interval of 3000 ms is shortened to 80 ms. A single shot at 20 ms checks that the
    // splash is visible while RunSplash is pumping events.
    splash.tmMainTimer->setInterval(80);
    bool visibleWhilePumping = false;
    QTimer::singleShot(20, [&] { visibleWhilePumping = splash.isVisible(); });
    QElapsedTimer t;
    t.start();
    RunSplash(&splash);
    EXPECT_TRUE(visibleWhilePumping);
    // RunSplash returns only after the timer has fired, which takes at least 70 ms here. The timer
    // is then stopped, so it fires once.
    EXPECT_GE(t.elapsed(), 70);
    EXPECT_FALSE(splash.tmMainTimer->isActive());
}

} // namespace
