// The main window's own jobs, driven as a user drives them: the backup and
// restore commands (a round trip, a damaged archive, the guards), the backup
// offer and the two reminders of the first show, and the input-method,
// picture and colour commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/AttachmentStore.h"
#include "core/DataModule.h"
#include "core/DatabaseRestore.h"
#include "core/GlobalVarUnit.h"
#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "core/VelBackupFile.h"
#include "core/VelFun.h"
#include "framework/ComponentHelpers.h"
#include "framework/IndexBuildWindow.h"
#include "framework/SelectImesForm.h"
#include "framework/SelectReportForm.h"
#include "framework/VelEdit.h"
#include "framework/VelMain.h"
#include "core/VelQuery.h"
#include "support/IndexBuildWatch.h"
#include "support/OtherProgram.h"
#include "support/SmallDisk.h"
#include "records/ArchiveForm.h"
#include "framework/WindowMessages.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"
#include "platform/SettingsStore.h"
#include "platform/SqlQuery.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// The program folder is the test's folder; the database lies in its "data".
class MainJobsTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        data = filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
        prepareDatabase(data);
        db().exec("DELETE FROM SYS_ID_TABLE");
        // The backup question of the first show is the offer tests' own.
        setting("不自动数据备份", "是");
    }

    static Database &db() { return Database::instance(); }

    // Shows the main window and lets its first-show jobs run.
    void showMain()
    {
        main->show();
        QCoreApplication::processEvents();
    }

    // The rows of a test go into the database whether or not the program runs.
    void ensureOpen()
    {
        if (!db().isOpen())
            db().open(data);
    }
    void setting(const char *name, const char *value)
    {
        ensureOpen();
        db().exec("DELETE FROM SYS_ID_TABLE WHERE NAME_ID = :N", {{"N", u8(name)}});
        db().exec("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES(:N,:V)", {{"N", u8(name)}, {"V", u8(value)}});
    }
    void grant(const char *group, const char *program, const QString &user = QStringLiteral("U1"))
    {
        ensureOpen();
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) "
                     "SELECT :U, P.COMPOSE_ID, P.PROGRAM_ID, '是' FROM SYS_PROGRAM_TABLE P, SYS_COMPOSE_TABLE C "
                     "WHERE P.COMPOSE_ID = C.COMPOSE_ID AND C.COMPOSE_NAME = :G AND P.PROGRAM_NAME = :P"),
                  {{"U", user}, {"G", u8(group)}, {"P", u8(program)}});
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // An archive of a copy of the register that `change` made older.
    QString archiveOfOlderCopy(const std::function<void(Database &)> &change)
    {
        const QString older = filePath("older");
        if (!QDir().mkpath(older) || !QFile::copy(QDir(data).filePath(Database::FileName), QDir(older).filePath(Database::FileName)))
            throw std::runtime_error("the register cannot be copied");
        {
            Database copy;
            copy.open(older);
            change(copy);
        }
        const QString archive = older + ".vel";
        TVelBackupFile writer;
        if (!writer.Backup(older + "/", archive, true))
            throw std::runtime_error("the copy cannot be archived");
        return archive;
    }
    void record(const QString &id, const QVariant &date = {})
    {
        ensureOpen();
        db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID,ARCHIVE_NAME,DATE_FIELD1) "
                  "VALUES(:R,:R,:R,:D)",
                  {{"R", id}, {"D", date}});
    }
    QStringList records(const QString &where = "1 = 1")
    {
        QStringList out;
        auto st = db().prepare("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE " + where
                               + " ORDER BY ARCHIVE_RECORD_ID");
        while (st->step())
            out << st->value(0).toString();
        return out;
    }

    // The menu's backup allowed to the user and its stored folder made: the folder.
    QString backupsFolderOfTheMenu()
    {
        grant("系统管理", "数据备份管理");
        const QString backups = filePath("backups");
        EXPECT_TRUE(QDir().mkpath(backups));
        EXPECT_TRUE(SettingsStore::writeString("VelArchivesData", backups + "/"));
        return backups;
    }

    QAction *action(const char *name) const { return main->findChild<QAction *>(name); }

    // A fake window wired to a menu item; `made` receives each window created.
    void wire(const char *item, const QString &name, QWidget **made = nullptr)
    {
        main->SetFunctionWindow(action(item), {[name, made](TMainForm *owner) -> QWidget * {
                                                   auto *w = new FakeFunctionWindow(owner, name);
                                                   if (made)
                                                       *made = w;
                                                   return w;
                                               },
                                               {},
                                               {}});
    }

    // The one file in `folder` whose name matches `pattern` ("" when not exactly one).
    static QString onlyMatch(const QString &folder, const QString &pattern)
    {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        QStringList found;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            if (re.match(name).hasMatch())
                found << QDir(folder).filePath(name);
        return found.size() == 1 ? found.first() : QString();
    }
    static QString stampPattern() { return QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d"); }

    QString data;
    PromptRecorder prompts;
};

// ---- backup and restore ------------------------------------------------------------

TEST_F(MainJobsTest, BackupThenRestoreThroughTheMenuGivesBackTheRows)
{
    record("A1");
    record("A2");
    grant("系统管理", "数据备份管理");
    const QString backups = filePath("backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesData", backups + "/"));
    start();
    auto *open = new SqlQuery(main);
    open->SQL().setText("SELECT * FROM SYS_USER_TABLE");
    open->Open();

    // The tool button runs the menu's backup: the stored folder is confirmed.
    action("ToolButton3")->trigger();
    const QString archive = onlyMatch(backups, u8("测试单位档案单机版") + stampPattern() + u8("备份文件"));
    ASSERT_FALSE(archive.isEmpty()) << QDir(backups).entryList().join(',').toStdString();
    EXPECT_EQ(prompts.texts(), (QStringList{u8("是否备份文件保存到:\n") + backups + "/ ?",
                                            u8("数据库成功备份到：") + archive}));
    EXPECT_FALSE(open->Active());
    EXPECT_FALSE(DM->MainDatabase->KeepConnection);
    EXPECT_EQ(GetSqlText(MainDatabaseName, "SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), "2");

    // Later work that the restore undoes.
    db().exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
    record("A3");

    CurrentUserIsAdmin = true;
    prompts.clear();
    prompts.answerFile(archive);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    EXPECT_EQ(prompts.texts(),
              (QStringList{u8("如果进行恢复操作，备份文件以后进行的数据库操作的数据会丢失，\r\n是否用文件：\"") + archive
                               + u8("\" 恢复数据库 ?"),
                           u8("备份的数据库文件已成功恢复\r\n档案电子文档需要手工恢复,如果要恢复档案电子文档请将备份的档案"
                              "电子文档复制到电子文档目录")
                               + QDir::toNativeSeparators(AttachmentStore::Folder())
                               + u8("里\r\n请退出本系统并重新启动后再继续工作")}));
    // The file dialog opens in the backup folder.
    ASSERT_FALSE(prompts.fileRequests().empty());
    EXPECT_EQ(prompts.fileRequests().back().folder, backups + "/");
    EXPECT_EQ(records(), (QStringList{"A1", "A2"}));
    EXPECT_EQ(GetSqlText(MainDatabaseName, "SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), "2");
    // No rights anywhere until the program starts again.
    EXPECT_EQ(CurrentUserID, "GVelThread.Close");
    EXPECT_EQ(CurrentUserName, "GVelThread.Close");
    EXPECT_FALSE(CurrentUserIsAdmin);

    // Archives keep lower-case names: into a folder without the database file
    // the file still comes back under the name the connection opens. (The
    // program started again, as the restore asked.)
    stop();
    start();
    CurrentUserIsAdmin = true;
    db().close();
    ASSERT_TRUE(QFile::remove(QDir(data).filePath(Database::FileName)));
    prompts.answerFile(archive);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    EXPECT_EQ(records(), (QStringList{"A1", "A2"}));
    EXPECT_TRUE(QFile::exists(QDir(data).filePath(Database::FileName)));
    EXPECT_FALSE(QFile::exists(QDir(data).filePath(QString::fromLatin1(Database::FileName).toLower())));
}

// After a restore the session has no user and no rights until the program
// starts again: the status bar says so, and every function and command of the
// main window answers that the program must be started again - none opens a
// window, none says that a right is missing.
TEST_F(MainJobsTest, AfterARestoreEveryFunctionAsksForARestartInsteadOfARight)
{
    record("A1");
    const QString archive = archiveOfOlderCopy([](Database &copy) { copy.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE"); });
    start();
    showMain();
    CurrentUserIsAdmin = true;
    prompts.answerFile(archive);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    ASSERT_TRUE(records().isEmpty());
    EXPECT_TRUE(prompts.lastText().endsWith(u8("\r\n请退出本系统并重新启动后再继续工作"))) << prompts.lastText().toStdString();
    EXPECT_TRUE(main->StatusPanel0->text().endsWith(u8("数据库已经恢复，请退出本系统并重新启动后再继续工作")))
        << main->StatusPanel0->text().toStdString();

    for (const char *item : {"MenuArchiveType", "N13", "N1", "N24", "EXCEL1", "N16", "USERMENU", "CHANGEPASSWORDMENU",
                             "N5", "N22", "N7", "N26", "N28"}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(action(item)->isEnabled());
        prompts.clear();
        action(item)->trigger();
        QApplication::processEvents();
        EXPECT_EQ(prompts.texts(), QStringList{u8("数据库已经恢复，请退出本系统并重新启动后再继续工作")});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w != main && w->isVisible() && w->inherits("TVelBaseForm")) << w->objectName().toStdString();
    }
}

TEST_F(MainJobsTest, DamagedArchiveLeavesTheDatabaseAsItWas)
{
    record("A1");
    record("A2");
    start();
    // A good archive of the folder, then later work.
    const QString good = filePath("good");
    db().close();
    {
        TVelBackupFile writer;
        ASSERT_TRUE(writer.Backup(data + "/", good, true));
    }
    db().open(data);
    record("A3");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    QByteArray flipped = bytes;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
    const struct {
        const char *name;
        QByteArray archive;
    } cases[] = {
        {"without its end", bytes.left(bytes.size() - 4)},
        {"cut in the middle", bytes.left(bytes.size() / 2)},
        {"a damaged block", flipped},
    };
    for (const auto &c : cases) {
        const QString path = filePath(c.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.archive);
        out.close();
        CurrentUserIsAdmin = true;
        prompts.clear();
        prompts.answerFile(path);
        prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
        action("N22")->trigger();
        EXPECT_EQ(prompts.lastText(), u8("备份的数据库文件恢复失败")) << c.name;
        EXPECT_EQ(records(), (QStringList{"A1", "A2", "A3"})) << c.name;
        EXPECT_EQ(CurrentUserID, "U1") << c.name;
        EXPECT_TRUE(CurrentUserIsAdmin) << c.name;
    }

    // A cancelled file choice restores nothing and gives the connection back.
    prompts.clear();
    action("N22")->trigger();
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(records(), (QStringList{"A1", "A2", "A3"}));
}

TEST_F(MainJobsTest, RestoreRefusesAForeignArchiveAndKeepsTheDatabaseItReplacesOutOfBackups)
{
    record("A1");
    grant("系统管理", "数据备份管理");
    const QString backups = filePath("backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesData", backups + "/"));
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    auto archiveOf = [&](const QString &source) {
        const QString archive = source + ".vel";
        TVelBackupFile writer;
        EXPECT_TRUE(writer.Backup(source + "/", archive, true));
        return archive;
    };
    auto namesIn = [](const QString &archive) {
        QStringList names;
        TVelBackupFile reader;
        reader.OnRestoreFile = [&](TVelBackupFile *, QString &target, qint32, bool &doRestore) {
            names << QFileInfo(target).fileName();
            doRestore = false;
        };
        EXPECT_TRUE(reader.Restore(archive, QDir::tempPath()));
        return names;
    };
    const QString database = QDir(data).filePath(Database::FileName);
    const QString copyName = QString(Database::FileName) + ".before-restore";

    // A backup of the register as it was, carrying a safety copy of its own.
    const QString earlier = filePath("earlier");
    ASSERT_TRUE(QDir().mkpath(earlier));
    ASSERT_TRUE(QFile::copy(database, QDir(earlier).filePath(Database::FileName)));
    {
        QFile stale(QDir(earlier).filePath(copyName));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("the copy of another day");
    }
    const QString good = archiveOf(earlier);
    // An archive of a folder that is no register.
    const QString other = filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    {
        QFile notes(QDir(other).filePath("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("minutes");
    }
    const QString foreign = archiveOf(other);
    record("A2");
    start();

    CurrentUserIsAdmin = true;
    const QStringList dataFiles = QDir(data).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    const QByteArray working = bytesOf(database);
    prompts.answerFile(foreign);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    EXPECT_EQ(prompts.lastText(), u8("备份文件中没有本系统的数据库文件,不是本系统的数据备份文件\r\n备份的数据库文件恢复失败"));
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), dataFiles);
    EXPECT_EQ(bytesOf(database), working);
    EXPECT_EQ(records(), (QStringList{"A1", "A2"}));
    EXPECT_EQ(CurrentUserID, "U1");
    EXPECT_TRUE(CurrentUserIsAdmin);

    // The good archive: its safety copy stays out, the one made now is the
    // database replaced, byte for byte.
    prompts.clear();
    prompts.answerFile(good);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    EXPECT_TRUE(prompts.lastText().startsWith(u8("备份的数据库文件已成功恢复"))) << prompts.lastText().toStdString();
    EXPECT_EQ(records(), (QStringList{"A1"}));
    EXPECT_EQ(bytesOf(DatabaseRestore::previousCopyPath(data)), working);
    EXPECT_FALSE(QFile::exists(QDir(data).filePath(copyName)));

    // The next backup (the program started again, as the restore asked)
    // holds the database and nothing of the safety copy.
    stop();
    start();
    action("ToolButton3")->trigger();
    const QString next = onlyMatch(backups, u8("测试单位档案单机版") + stampPattern() + u8("备份文件"));
    ASSERT_FALSE(next.isEmpty()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(namesIn(next), QStringList{QString(Database::FileName).toLower()});
}

// A backup of an earlier release whose upgrade fails here: the register of
// before the restore goes back when it can; when it cannot, the user is told
// so and where it lies.
TEST_F(MainJobsTest, ARestoredFileThatDoesNotOpenGivesTheKeptRegisterBackOrSaysWhereItLies)
{
    record("A1");
    grant("系统管理", "数据备份管理");
    const QString database = QDir(data).filePath(Database::FileName);
    // The older register: a table stands where this release puts an index.
    const QString archive = archiveOfOlderCopy([](Database &copy) {
        const QString index = copy.scalar("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%!_!_%' "
                                          "ESCAPE '!' ORDER BY name LIMIT 1")
                                  .toString();
        ASSERT_FALSE(index.isEmpty());
        copy.exec("DROP INDEX " + index);
        copy.exec("CREATE TABLE " + index + " (X)");
        copy.exec("PRAGMA user_version = 1");
    });
    start();
    CurrentUserIsAdmin = true;
    const QStringList working = databaseContent(database);

    prompts.answerFile(archive);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    EXPECT_EQ(prompts.lastText(), u8("恢复的数据库文件不能打开,已经还原为恢复前的数据库"));
    EXPECT_EQ(databaseContent(database), working);
    EXPECT_EQ(records(), QStringList{"A1"});

    // Another program takes the register while the restored one fails to
    // open: the put-back is refused, the restored file stays, and the user
    // hears why and where the register before the restore lies.
    const QByteArray before = bytesOf(database);
    std::unique_ptr<OtherProgramReading> other;
    BusyWindowWatch watch;
    watch.onShow = [&] {
        if (watch.shown.last() == IndexBuildWindow::caption() && !other)
            other = std::make_unique<OtherProgramReading>(database);
    };
    prompts.clear();
    prompts.answerFile(archive);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    ASSERT_TRUE(other) << watch.shown.join('|').toStdString();
    const QString told = prompts.lastText();
    EXPECT_TRUE(told.startsWith(u8("恢复的数据库文件不能打开\r\n备份的数据库文件恢复失败"))) << told.toStdString();
    EXPECT_TRUE(told.contains(u8("档案库正被其它程序使用"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(DatabaseRestore::previousCopyPath(data)))) << told.toStdString();
    EXPECT_FALSE(told.contains(u8("已经还原"))) << told.toStdString();
    EXPECT_EQ(bytesOf(DatabaseRestore::previousCopyPath(data)), before);
    other->release();
}

// The restored register is of the previous release and the disk has no room
// for the indexes its opening builds: the register before the restore goes
// back whole and stays in use, and the one message says so.
TEST_F(MainJobsTest, ARestoredRegisterWithNoRoomForItsIndexesIsToldAsPutBackAndStillInUse)
{
    record("A1");
    grant("系统管理", "数据备份管理");
    const QString database = QDir(data).filePath(Database::FileName);
    const QString archive = archiveOfOlderCopy([](Database &copy) { testing_support::takeBackToPreviousRelease(copy); });
    start();
    CurrentUserIsAdmin = true;
    const QStringList working = databaseContent(database);

    testing_support::BusyWindowWatch watch;
    watch.onShow = [&] {
        Database &db = Database::instance();
        if (watch.shown.last() == IndexBuildWindow::caption())
            db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(db.scalar("PRAGMA page_count").toInt()));
    };
    prompts.answerFile(archive);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    EXPECT_TRUE(watch.shown.contains(IndexBuildWindow::caption()));
    const QString told = prompts.lastText();
    EXPECT_TRUE(told.contains(u8("磁盘空间")) && told.contains(u8("已经还原为恢复前的数据库"))
                && told.contains(u8("继续使用"))) << told.toStdString();
    EXPECT_FALSE(told.contains(u8("不能打开")) || told.contains(u8("重新启动"))) << told.toStdString();
    EXPECT_FALSE(prompts.texts().contains(IndexBuildWindow::diskFullAtOpeningText()));
    EXPECT_EQ(databaseContent(database), working);
    EXPECT_TRUE(Database::instance().isOpen());
    EXPECT_EQ(records(), QStringList{"A1"});
}

TEST_F(MainJobsTest, MenuBackupTellsAFailedArchiveFromAFailedPacking)
{
    grant("系统管理", "数据备份管理");
    const QString backups = filePath("backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesData", backups + "/"));
    start();

    // Where the archive should go stands a folder (this minute's and the next).
    QStringList blocked;
    for (int minute : {0, 1})
        blocked << backups + "/" + u8("测试单位档案单机版")
                       + QDateTime::currentDateTime().addSecs(60 * minute).toString("yyyy-MM-dd hh.mm") + u8("备份文件");
    for (const QString &b : blocked)
        ASSERT_TRUE(QDir().mkpath(b + "/x"));
    action("N5")->trigger();
    EXPECT_EQ(prompts.lastText(), u8("数据备份失败"));
    EXPECT_TRUE(DM->MainDatabase->Connected());
    for (const QString &b : blocked)
        QDir(b).removeRecursively();

    // Another connection holds the file while the tables are packed.
    Database other;
    other.open(data);
    other.exec("BEGIN IMMEDIATE");
    prompts.clear();
    action("N5")->trigger();
    const QString archive = onlyMatch(backups, u8("测试单位档案单机版") + stampPattern() + u8("备份文件"));
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(prompts.lastText(), u8("数据库成功备份到：") + archive + u8("\n\r但是数据库整理过程发生错误：档案库正被其它程序使用"));
    other.exec("ROLLBACK");
    other.close();
    EXPECT_EQ(GetSqlText(MainDatabaseName, "SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), "0");
}

// The disk where backups go fills up. With room for the archive but not for
// a whole copy of the register, the copy is taken in the temporary folder and
// the backup is made. With no room for the archive, or for the copy on any
// disk, the backup says the disk is full (never that the register cannot be
// read) and leaves nothing in the backup folder. The register is as it was.
TEST_F(MainJobsTest, ABackupOnAFullDiskSaysSoAndLeavesNothing)
{
    grant("系统管理", "数据备份管理");
    const QString database = QDir(data).filePath(Database::FileName);
    const QString backups = filePath("disk") + "/backups";
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesData", backups + "/"));
    start();
    const qint64 size = QFileInfo(database).size();
    SmallDisk disk(filePath("disk"), 3 * size);
    SKIP_WITHOUT_SMALL_DISK(disk);
    ASSERT_TRUE(QDir().mkpath(backups));
    const QString smallTemporary = disk.path() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(smallTemporary));
    QByteArray before = bytesOf(database);
    const struct
    {
        const char *name;
        qint64 free;
        bool temporaryOnTheDisk;
        QStringList told; // empty: the backup was made
    } cases[] = {
        {"room for the archive, not for a copy of the register", size / 2, false, {}},
        {"no room for a copy of the register on either disk",
         size / 3,
         true,
         {u8("磁盘空间不足,没有备份数据\r\n数据备份失败")}},
        {"no room for the archive", 4096, false, {u8("磁盘空间不足,不能写文件"), u8("数据备份失败")}},
    };
    const bool temporarySet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray temporaryWas = qgetenv("TMPDIR");
    const auto putTemporaryBack = [&] {
        if (temporarySet)
            qputenv("TMPDIR", temporaryWas);
        else
            qunsetenv("TMPDIR");
    };
    const auto restoreTemporary = onScopeExit(putTemporaryBack);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        disk.leaveFree(c.free);
        if (c.temporaryOnTheDisk)
            qputenv("TMPDIR", QFile::encodeName(smallTemporary));
        else
            putTemporaryBack();
        prompts.clear();
        action("N5")->trigger();
        QStringList told = prompts.texts();
        EXPECT_TRUE(told.takeFirst().startsWith(u8("是否备份文件保存到:"))); // the folder's question
        const QStringList left = QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.told.isEmpty()) {
            ASSERT_EQ(left.size(), 1);
            const QString archive = QDir(backups).filePath(left[0]);
            EXPECT_EQ(told, QStringList{u8("数据库成功备份到：") + archive});
            // The archive holds the register as it was (the packing after the
            // backup rewrites it); archives keep names in lower case.
            const QString back = filePath("back");
            TVelBackupFile reader;
            ASSERT_TRUE(reader.Restore(archive, back));
            EXPECT_TRUE(bytesOf(QDir(back).filePath(QString(Database::FileName).toLower())) == before);
            ASSERT_TRUE(QFile::remove(archive));
            before = bytesOf(database);
        } else {
            EXPECT_EQ(told, c.told);
            EXPECT_EQ(left, QStringList{});
            EXPECT_TRUE(bytesOf(database) == before) << "the register changed";
        }
        EXPECT_EQ(QDir(smallTemporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        EXPECT_TRUE(db().isOpen());
    }
}

// The disk of the data folder is nearly full: no room for the restored
// register's staged file, or room for it and not for the copy of the register
// it replaces. The restore says the disk is full (never that a file cannot be
// read), the register is as it was, and the program goes on with it.
TEST_F(MainJobsTest, ARestoreOnANearlyFullDiskSaysSoAndKeepsTheRegister)
{
    record("A1");
    const QString archive = archiveOfOlderCopy([](Database &copy) { copy.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE"); });
    const QString register_ = QDir(data).filePath(Database::FileName);
    const qint64 size = QFileInfo(register_).size();
    db().close();
    SmallDisk disk(filePath("disk"), 4 * size);
    SKIP_WITHOUT_SMALL_DISK(disk);
    data = disk.path() + "/data";
    ASSERT_TRUE(QDir().mkpath(data));
    const QString database = QDir(data).filePath(Database::FileName);
    ASSERT_TRUE(QFile::copy(register_, database));
    ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
    start();
    const QByteArray before = bytesOf(database);
    const struct
    {
        const char *name;
        qint64 free;
        QStringList told;
    } cases[] = {
        {"room for the restored file, not the copy kept",
         size + size / 2,
         {u8("磁盘空间不足,不能保存现有数据库文件的副本,数据库没有恢复\r\n备份的数据库文件恢复失败")}},
        {"no room for the restored file", size / 2, {u8("磁盘空间不足,不能写文件"), u8("备份的数据库文件恢复失败")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        disk.leaveFree(c.free);
        CurrentUserIsAdmin = true;
        prompts.clear();
        prompts.answerFile(archive);
        prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
        action("N22")->trigger();
        QStringList told = prompts.texts();
        told.removeFirst(); // the question before the restore
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(bytesOf(database) == before) << "the register changed";
        ASSERT_TRUE(db().isOpen());
        EXPECT_EQ(records(), QStringList{"A1"});
    }
}

// A backup killed midway leaves its private copy of the register in a hidden
// folder beside the archives. The next start and the next backup remove such
// folders, and nothing else: not a folder of another name, not one holding
// more than files, not the folder of a backup still running (it holds its lock).
TEST_F(MainJobsTest, FoldersAKilledBackupLeftAreRemovedByTheNextStartAndBackup)
{
    const QString backups = backupsFolderOfTheMenu();
    auto leave = [&](const QString &name, bool withFolder = false) {
        const QString folder = QDir(backups).filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile copy(QDir(folder).filePath(Database::FileName));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(QByteArray(40000, 'r')) == 40000);
        if (withFolder) {
            EXPECT_TRUE(QDir().mkpath(folder + "/inner"));
        }
        return folder;
    };
    const QStringList kept{leave(".velarchives-backup-Ab12C"), leave("velarchives-backup-Ab12Cd"),
                           leave(".velarchives-backup-Ab12Cde"), leave(".velarchives-backup-Nest01", true)};
    const QString running = leave(".velarchives-backup-Run001");
    const int lock = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const QString killed = leave(".velarchives-backup-Ab12Cd");

    start();
    EXPECT_FALSE(QFileInfo::exists(killed));
    const QString again = leave(".velarchives-backup-zZ9xY8");
    action("N5")->trigger();
    EXPECT_TRUE(prompts.lastText().startsWith(u8("数据库成功备份到："))) << prompts.lastText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(again));
    for (const QString &folder : kept + QStringList{running})
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + Database::FileName)) << folder.toStdString();
    ::close(lock);
}

TEST_F(MainJobsTest, BackupAndRestoreWaitForOpenWindowsToClose)
{
    grant("系统管理", "数据备份管理");
    start();
    CurrentUserIsAdmin = true;
    wire("CHANGEPASSWORDMENU", "PasswordChangeForm");
    action("CHANGEPASSWORDMENU")->trigger();
    prompts.answerFile(filePath("never"));
    for (const char *item : {"N5", "N22"}) {
        prompts.clear();
        action(item)->trigger();
        EXPECT_EQ(prompts.texts(), QStringList{u8("请先关闭其它的窗口")}) << item;
    }
    EXPECT_EQ(records(), QStringList{});
    EXPECT_TRUE(QDir(dbFolder()).entryList({u8("*备份文件")}).isEmpty());
}

// ---- another program on the register -------------------------------------------------

// Another program commits small changes all over the register every few
// milliseconds while the menu's backup runs: the archive holds a whole
// register (it restores and passes the integrity check) and nothing of the
// other program's journal, or the backup is refused with its cause.
TEST_F(MainJobsTest, ABackupBesideAnotherProgramsCommitsArchivesAWholeRegister)
{
    const QString backups = backupsFolderOfTheMenu();
    start();
    OtherProgramWriting other(QDir(data).filePath(Database::FileName), OtherProgramWriting::Mode::Committing);
    action("N5")->trigger();
    const QString told = prompts.lastText();
    const QString said = other.finish();
    EXPECT_TRUE(said.startsWith("commits ") && said.mid(8).toInt() > 0) << said.toStdString();

    const QString archive = onlyMatch(backups, u8("测试单位档案单机版") + stampPattern() + u8("备份文件"));
    if (archive.isEmpty()) {
        EXPECT_TRUE(told.startsWith(u8("档案库正被其它程序使用")) && told.endsWith(u8("数据备份失败")))
            << told.toStdString();
        return;
    }
    EXPECT_EQ(told, u8("数据库成功备份到：") + archive);
    const QString restored = filePath("restored");
    QStringList names;
    TVelBackupFile reader;
    reader.OnRestoreFile = [&](TVelBackupFile *, QString &target, qint32, bool &) {
        names << QFileInfo(target).fileName();
    };
    ASSERT_TRUE(reader.Restore(archive, restored));
    const QString copy = QDir(restored).filePath(QString(Database::FileName).toLower());
    EXPECT_EQ(names, QStringList{QFileInfo(copy).fileName()});
    OtherReader check(copy);
    EXPECT_EQ(check.value("PRAGMA integrity_check"), "ok");
    EXPECT_GT(check.value("SELECT COUNT(*) FROM OTHER_PROGRAM_WORK").toInt(), 0);
}

// Another program holds the register's exclusive lock: the backup says so and
// that no backup was made, long before the other program lets go, and leaves
// nothing in the backup folder.
TEST_F(MainJobsTest, ABackupUnderAnotherProgramsExclusiveLockSaysSoAndWritesNothing)
{
    const QString backups = backupsFolderOfTheMenu();
    start();
    OtherProgramWriting other(QDir(data).filePath(Database::FileName), OtherProgramWriting::Mode::HoldingExclusive);
    action("N5")->trigger();
    EXPECT_TRUE(other.stillHolding());
    EXPECT_EQ(prompts.lastText(), u8("档案库正被其它程序使用，没有备份数据。请关闭正在使用档案库的其它程序后重新备份\r\n"
                                     "数据备份失败"));
    EXPECT_EQ(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(other.finish(), "committed");
}

// Another program reads the register, or has written it and not committed:
// the restore is refused with its cause and changes nothing (the register
// and the other program's journal byte for byte, the user's rights kept), and
// the other program's commit then lands.
TEST_F(MainJobsTest, ARestoreWhileAnotherProgramReadsOrWritesIsRefusedAndChangesNothing)
{
    record("A1");
    const QString database = QDir(data).filePath(Database::FileName);
    const QString archive = archiveOfOlderCopy([](Database &copy) { copy.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE"); });
    start();
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes ? "writing" : "reading");
        std::unique_ptr<OtherProgramReading> reading;
        std::unique_ptr<OtherProgramWriting> writing;
        if (writes)
            writing = std::make_unique<OtherProgramWriting>(database, OtherProgramWriting::Mode::HoldingWrite);
        else
            reading = std::make_unique<OtherProgramReading>(database);
        const QByteArray file = bytesOf(database);
        const QByteArray journal = bytesOf(database + "-journal");
        EXPECT_EQ(journal == "<missing>", !writes);
        const QStringList folder = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        CurrentUserIsAdmin = true;
        prompts.clear();
        prompts.answerFile(archive);
        prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
        action("N22")->trigger();
        EXPECT_EQ(prompts.lastText(), u8("档案库正被其它程序使用，数据库没有恢复。请关闭正在使用档案库的其它程序后重新恢复\r\n"
                                         "备份的数据库文件恢复失败"));
        EXPECT_EQ(bytesOf(database), file);
        EXPECT_EQ(bytesOf(database + "-journal"), journal);
        EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folder);
        EXPECT_EQ(CurrentUserID, "U1");
        EXPECT_TRUE(CurrentUserIsAdmin);
        if (writes) {
            EXPECT_EQ(writing->finish(), "committed");
        } else {
            EXPECT_TRUE(reading->stillHolding());
            reading->release();
        }
        EXPECT_EQ(records(), QStringList{"A1"});
    }
    EXPECT_EQ(GetSqlText(MainDatabaseName, "SELECT COUNT(*) FROM OTHER_PROGRAM_WORK"), "1");
    EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
}

// Another program holds the register in a way no restore can pass: its
// exclusive lock, a large write spilled into the file, or the file kept open in
// write-ahead-log mode. The restore says so in its own words, changes nothing,
// and the program goes on saving records without a restart, beside the other
// program where it holds no lock, and once it has let go.
TEST_F(MainJobsTest, ARefusedRestoreLeavesTheProgramConnectedAndSaving)
{
    record("A1");
    const QString database = QDir(data).filePath(Database::FileName);
    const QString archive = archiveOfOlderCopy([](Database &copy) { copy.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE"); });
    start();
    using Mode = OtherProgramWriting::Mode;
    const struct
    {
        const char *name;
        Mode mode;
        const char *afterwards; // what the other program says when it finishes
    } holds[] = {
        {"exclusive lock", Mode::HoldingExclusive, "committed"},
        {"spilled write", Mode::HoldingSpilledWrite, "committed"},
        {"kept open in WAL mode", Mode::KeepingOpenInWal, "committed, 4 records"},
    };
    QStringList saved{"A1"};
    for (const auto &h : holds) {
        SCOPED_TRACE(h.name);
        OtherProgramWriting other(database, h.mode);
        CurrentUserIsAdmin = true;
        prompts.clear();
        prompts.answerFile(archive);
        prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
        action("N22")->trigger();
        EXPECT_EQ(prompts.lastText(), u8("档案库正被其它程序使用，数据库没有恢复。请关闭正在使用档案库的其它程序后重新恢复\r\n"
                                         "备份的数据库文件恢复失败"));
        // The program's own connection, never reopened by the test.
        ASSERT_TRUE(db().isOpen());
        const QString id = QStringLiteral("B%1").arg(saved.size());
        auto save = [&] {
            db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID,ARCHIVE_NAME) VALUES(:R,:R,:R)",
                      {{"R", id}});
            saved << id;
        };
        if (h.mode == Mode::KeepingOpenInWal)
            save();
        EXPECT_EQ(other.finish(), h.afterwards);
        if (h.mode != Mode::KeepingOpenInWal)
            save();
        EXPECT_EQ(records(), saved);
    }
    EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(CurrentUserID, "U1");
}

// Another program keeps the register open, idle, while it is restored: it
// finds the restored register in place, and what it writes next lands in it.
TEST_F(MainJobsTest, AProgramThatKeepsTheRegisterOpenFindsTheRestoredOneAndWritesIntoIt)
{
    record("A1");
    record("A2");
    const QString archive = archiveOfOlderCopy(
        [](Database &copy) { copy.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A2'"); });
    start();
    OtherProgramWriting other(QDir(data).filePath(Database::FileName), OtherProgramWriting::Mode::KeepingOpen);
    CurrentUserIsAdmin = true;
    prompts.answerFile(archive);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    EXPECT_TRUE(prompts.lastText().startsWith(u8("备份的数据库文件已成功恢复"))) << prompts.lastText().toStdString();
    EXPECT_EQ(other.finish(), "committed, 1 records");
    EXPECT_EQ(GetSqlText(MainDatabaseName, "SELECT COUNT(*) FROM OTHER_PROGRAM_WORK"), "1");
    EXPECT_EQ(records(), QStringList{"A1"});
}

// ---- the first show ---------------------------------------------------------------

// Offered to a user who holds the backup right, unless switched off or just
// enrolled; never to one who does not hold it, though another user does.
TEST_F(MainJobsTest, BackupIsOfferedUnlessSwitchedOffOrJustEnrolledOrWithoutTheRight)
{
    const struct {
        const char *setting;
        bool enrolled;
        bool right;
        bool asked;
    } cases[] = {
        {"是", false, true, false},
        {"否", true, true, false},
        {"否", false, true, true},
        {"", false, true, true},
        {"否", false, false, false},
    };
    for (const auto &c : cases) {
        setting("不自动数据备份", c.setting);
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        grant("系统管理", "数据备份管理", c.right ? "U1" : "U2");
        start();
        JustEnrolled = c.enrolled;
        prompts.clear();
        prompts.answer(QMessageBox::No);
        showMain();
        EXPECT_EQ(prompts.texts(), c.asked ? QStringList{u8("是否备份数据 ?")} : QStringList{})
            << c.setting << c.enrolled << c.right;
        // Shown again, the window offers nothing more.
        main->hide();
        main->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(prompts.texts().size(), c.asked ? 1 : 0);
        stop();
    }
}

TEST_F(MainJobsTest, OfferedBackupAvoidsTheDatabaseFolderAndCopiesTheDocuments)
{
    setting("不自动数据备份", "否");
    grant("系统管理", "数据备份管理");
    // A company name with a path separator stays one file name.
    db().exec(u8("UPDATE SYS_COMPANY_TABLE SET COMPANY_NAME = '档案/室'"));
    record("A1");
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesData", data + "/"));
    ASSERT_TRUE(QDir().mkpath(filePath("DataFile/sub")));
    QFile doc(filePath("DataFile/sub/A240101120000"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("document body");
    doc.close();
    start();
    showMain();

    const QString archive = onlyMatch(dbFolder(), u8("档案_室档案单机版") + stampPattern() + u8("备份文件"));
    ASSERT_FALSE(archive.isEmpty()) << QDir(dbFolder()).entryList().join(',').toStdString();
    EXPECT_EQ(prompts.texts(), (QStringList{u8("是否备份数据 ?"), u8("是否备份电子文件 ?"),
                                            u8("数据库成功备份到：") + archive}));
    const QString copy = onlyMatch(dbFolder(), u8("档案_室档案") + stampPattern() + u8("电子文档备份文件"));
    ASSERT_FALSE(copy.isEmpty());
    QFile copied(copy + "/sub/A240101120000");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "document body");
    EXPECT_TRUE(QDir(data).entryList({u8("*备份文件")}).isEmpty());

    // The archive holds the database as it was.
    const QString restored = filePath("restored");
    TVelBackupFile reader;
    ASSERT_TRUE(reader.Restore(archive, restored));
    ASSERT_TRUE(QFile::rename(restored + "/velarchivesdatabase.sqlite", restored + "/" + Database::FileName));
    Database check;
    check.open(restored);
    EXPECT_EQ(check.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), 1);
    check.close();
    EXPECT_EQ(records(), QStringList{"A1"});
}

TEST_F(MainJobsTest, DateReminderCountsRecordsDueWithinTheDaysAndOpensThem)
{
    const QDate today = QDate::currentDate();
    setting("提醒字段", "DATE_FIELD1");
    setting("提醒天数", "3");
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE(FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE) "
                 "VALUES('DATE_FIELD1','到期日期','Date')"));
    grant("档案管理", "档案资料录入编辑管理");
    record("R1");                   // no date: never due
    record("R2", today.addDays(-10));
    record("R3", today.addDays(3)); // the last day counted
    record("R4", today.addDays(4));
    record("R5", today);
    start();
    QWidget *made = nullptr;
    wire("N13", "ArchiveForm", &made);
    QString caption, condition;
    main->PresetArchiveCondition = [&](QWidget *w, const QString &cap, const QString &cond) {
        EXPECT_EQ(w, made);
        EXPECT_FALSE(w->isVisible()); // preset before it shows
        caption = cap;
        condition = cond;
    };
    showMain();

    EXPECT_EQ(prompts.texts(), QStringList{u8("有 3 个档案的到期日期到了设定的提醒日\r\n是否去看看这些档案 ?")});
    const QString date = today.toString("yyyy") + u8("年") + today.toString("MM") + u8("月") + today.toString("dd")
                         + u8("日");
    EXPECT_EQ(caption, u8("查找条件：(到期日期 - ") + date + u8(") 小于等于 3"));
    EXPECT_EQ(condition, "((NOT(DATE_FIELD1 IS NULL)) AND (DATE_FIELD1 <= '" + today.addDays(3).toString("MM/dd/yyyy")
                             + "'))");
    EXPECT_EQ(records(condition), (QStringList{"R2", "R3", "R5"}));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    ASSERT_EQ(main->VelMain->Entries().size(), 1u);
    EXPECT_EQ(main->VelMain->Entries()[0].name, "ArchiveForm");
    EXPECT_EQ(main->VelMain->Entries()[0].menuItem->text(), u8("档案资料录入编辑管理"));
}

TEST_F(MainJobsTest, DateReminderOpensTheArchiveWindowOnTheRecordsDue)
{
    const QDate today = QDate::currentDate();
    setting("提醒字段", "DATE_FIELD1");
    setting("提醒天数", "3");
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE(FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE,FIELD_ORDER) "
                 "VALUES('DATE_FIELD1','到期日期','Date',5)"));
    db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ORDER_ID,ARCHIVE_TYPE_NAME,PRIOR_ID) "
                 "VALUES('001',1,'文书','G001')"));
    grant("档案管理", "档案资料录入编辑管理");
    record("R1");
    record("R2", today.addDays(2));
    record("R3", today.addDays(9));
    start();
    showMain();

    // No find dialog: the window lists the records due under the reminder's caption.
    ASSERT_EQ(main->VelMain->Entries().size(), 1u);
    auto *window = main->findChild<TArchiveForm *>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->ConditionCaption.startsWith(u8("查找条件：(到期日期 - ")));
    QStringList listed;
    for (window->Query->First(); !window->Query->Eof(); window->Query->Next())
        listed << window->Query->FieldByName("ARCHIVE_RECORD_ID").AsString();
    EXPECT_EQ(listed, QStringList{"R2"});
    // The window locks its menu group while it is open.
    EXPECT_FALSE(action("N13")->isEnabled());
    window->Button_Move->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main->VelMain->Entries().empty());
    EXPECT_TRUE(action("N13")->isEnabled());
}

TEST_F(MainJobsTest, DateReminderStaysQuietWithoutACaptionARightOrADateField)
{
    const QDate today = QDate::currentDate();
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE(FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE) "
                 "VALUES('DATE_FIELD1','到期日期','Date')"));
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE(FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE) "
                 "VALUES('TEXT_FIELD1','经办人','String')"));
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE(FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE) "
                 "VALUES('DATE_FIELD1 IS NULL) OR (1','注入','Date')"));
    record("R1", today);
    db().exec("UPDATE VEL_ARCHIVE_MASTER_TABLE SET TEXT_FIELD1 = '00/00/0000'");
    const struct {
        const char *field;
        bool right;
    } cases[] = {
        {"DATE_FIELD2", true},                  // no caption for it
        {"DATE_FIELD1", false},                 // no right to the archive window
        {"TEXT_FIELD1", true},                  // not a date field
        {"DATE_FIELD1 IS NULL) OR (1", true},   // not a column at all
        {"否", true},                           // switched off
    };
    for (const auto &c : cases) {
        setting("提醒字段", c.field);
        setting("提醒天数", "3");
        ensureOpen();
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        if (c.right)
            grant("档案管理", "档案资料录入编辑管理");
        start();
        wire("N13", "ArchiveForm");
        main->PresetArchiveCondition = [](QWidget *, const QString &, const QString &) {};
        prompts.clear();
        showMain();
        EXPECT_TRUE(prompts.texts().isEmpty()) << c.field << " " << prompts.lastText().toStdString();
        EXPECT_TRUE(main->VelMain->Entries().empty()) << c.field;
        stop();
    }
}

TEST_F(MainJobsTest, OverdueReminderCountsUnreturnedLendingsPastTheirLimit)
{
    const QDate today = QDate::currentDate();
    grant("档案管理", "档案借阅记录查询管理");
    record("M1");
    record("M2");
    const struct {
        const char *lend;
        const char *record;
        int limit;     // days from today
        int returned;  // days from today, or 1 for not returned
    } lendings[] = {
        {"L1", "M1", -1, 1},  // overdue
        {"L2", "M1", -5, -2}, // returned
        {"L3", "M2", 0, 1},   // due today: not yet overdue
        {"L4", "M2", -2, 1},  // overdue
        {"L5", "MX", -3, 1},  // its record is gone
    };
    for (const auto &l : lendings)
        db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE(LEND_ID,ARCHIVE_RECORD_ID,RETURN_LIMIT_DATE,RETURN_DATE) "
                  "VALUES(:L,:R,:D,:B)",
                  {{"L", l.lend}, {"R", l.record}, {"D", today.addDays(l.limit)},
                   {"B", l.returned == 1 ? QVariant() : QVariant(today.addDays(l.returned))}});

    for (const char *flag : {"否", "是"}) {
        setting("过期未还提醒", flag);
        start();
        QWidget *made = nullptr;
        wire("N24", "QueryArchiveLendForm", &made);
        QString condition;
        main->PresetLendCondition = [&](QWidget *, const QString &cond) { condition = cond; };
        prompts.clear();
        showMain();
        if (QString(flag) == "否") {
            EXPECT_TRUE(prompts.texts().isEmpty());
            EXPECT_EQ(made, nullptr);
            stop();
            continue;
        }
        const QString date = today.toString("yyyy") + u8("年") + today.toString("MM") + u8("月")
                             + today.toString("dd") + u8("日");
        EXPECT_EQ(prompts.texts(), QStringList{u8("今天日期：") + date
                                               + u8("\r\n有 2 个借阅档案过借阅期限未归还,是否显示这些借阅档案资料 ?")});
        EXPECT_EQ(condition,
                  "(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < '" + today.toString("MM/dd/yyyy") + "')");
        QStringList overdue;
        auto st = db().prepare("SELECT A.LEND_ID FROM VEL_ARCHIVE_LEND_TABLE A WHERE " + condition + " ORDER BY 1");
        while (st->step())
            overdue << st->value(0).toString();
        EXPECT_EQ(overdue, (QStringList{"L1", "L4", "L5"})); // the lending query joins the records itself
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isVisible());
        ASSERT_EQ(main->VelMain->Entries().size(), 1u);
        EXPECT_EQ(main->VelMain->Entries()[0].menuItem->text(), u8("档案借阅记录查询管理"));
        stop();
    }
}

// ---- input method, picture, colour -------------------------------------------------

TEST_F(MainJobsTest, HiddenCommandsKeepTheChosenInputMethodPictureAndColour)
{
    setting("不自动数据备份", "否");
    grant("系统管理", "数据备份管理");
    start();
    prompts.answer(QMessageBox::No);
    showMain();
    ASSERT_EQ(prompts.texts(), QStringList{u8("是否备份数据 ?")});

    // Input method.
    prompts.onDialog([](QDialog *d) {
        auto *f = qobject_cast<TSelectImesForm *>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        f->VelComboBox1->addItem(u8("拼音"));
        f->VelComboBox1->setCurrentText(u8("拼音"));
        f->Button_ok->click();
        return f->result();
    });
    action("N10")->trigger();
    EXPECT_EQ(ImeName, u8("拼音"));
    EXPECT_EQ(ReadRegString("VelArchivesImes"), u8("拼音"));

    // Colour: kept as $00BBGGRR.
    prompts.clear();
    prompts.onDialog([](QDialog *d) {
        auto *colors = qobject_cast<QColorDialog *>(d);
        EXPECT_NE(colors, nullptr);
        if (!colors)
            return int(QDialog::Rejected);
        colors->setCurrentColor(QColor(0x12, 0x34, 0x56));
        d->accept();
        return d->result();
    });
    action("N11")->trigger();
    EXPECT_EQ(prompts.texts(),
              QStringList{u8("如果有主窗口图像，只有在\"改变主窗口图像\"菜单里清除窗口背景图像，才能看到主窗口颜色")});
    auto *panel = main->findChild<QWidget *>("Panel1");
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(ReadRegNumber("VelArchivesColor"), QString::number(0x563412));

    // Picture: set, then cleared; the window does not run its first-show jobs again.
    const QString picture = filePath("back.bmp");
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture, "BMP"));
    auto choose = [&](bool clear) {
        prompts.onDialog([clear](QDialog *d) {
            auto *f = qobject_cast<TSelectReportForm *>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            EXPECT_EQ(f->windowTitle(), u8("操作选择窗口"));
            EXPECT_EQ(f->RadioButton1->text(), u8("设置新的窗口背景图像"));
            EXPECT_EQ(f->RadioButton2->text(), u8("清除窗口背景图像"));
            (clear ? f->RadioButton2 : f->RadioButton1)->setChecked(true);
            f->Button_ok->click();
            return f->result();
        });
        action("N6")->trigger();
        QCoreApplication::processEvents();
    };
    prompts.clear();
    auto *image1 = main->findChild<QLabel *>("Image1");
    prompts.answerFile(picture);
    choose(false);
    EXPECT_TRUE(image1->isVisible());
    EXPECT_EQ(image1->pixmap().size(), QSize(4, 3));
    EXPECT_EQ(main->VelMain->GetImageFile(), picture);
    choose(true);
    EXPECT_FALSE(image1->isVisible());
    EXPECT_TRUE(main->VelMain->GetImageFile().isEmpty());
    EXPECT_TRUE(prompts.texts().isEmpty());
}

} // namespace
