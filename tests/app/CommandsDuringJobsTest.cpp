// No command starts inside a running backup or restore: a click, a key or a
// timer that reaches the main window while the job writes or reads its
// archive is refused, and the job ends exactly as it would have alone, in
// what the clerk is told and in what the register holds.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "app/DataRebuildForm.h"
#include "app/DeleteDataForm.h"
#include "app/MainForm.h"
#include "core/AttachmentStore.h"
#include "core/GlobalVarUnit.h"
#include "core/VelBackupFile.h"
#include "framework/DirOpenForm.h"
#include "framework/RunModal.h"
#include "framework/VelThread.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/JobEvents.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

enum class Job { Backup, Restore };

class CommandsDuringJobsTest : public MainWindowFixture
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
        setting("不自动数据备份", "是");
        grant("系统管理", "数据备份管理");
        grant("档案管理", "档案资料录入编辑管理");
        backups = filePath("backups");
        ASSERT_TRUE(QDir().mkpath(backups));
        ASSERT_TRUE(SettingsStore::writeString("VelArchivesData", backups + "/"));
        // Records enough for an archive of many blocks, so that the window's
        // events are served several times while it is written or read.
        db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                  "INSERT INTO VEL_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID,ARCHIVE_NAME) "
                  "SELECT printf('P%04d', i), printf('P%04d', i), printf('%0200d', i) FROM n");
        archive = filePath("older.vel");
        db().close();
        TVelBackupFile writer;
        ASSERT_TRUE(writer.Backup(data + "/", archive, true));
        db().open(data);
    }

    static Database &db() { return Database::instance(); }
    void setting(const char *name, const char *value)
    {
        db().exec("DELETE FROM SYS_ID_TABLE WHERE NAME_ID = :N", {{"N", u8(name)}});
        db().exec("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES(:N,:V)", {{"N", u8(name)}, {"V", u8(value)}});
    }
    void grant(const char *group, const char *program)
    {
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) "
                     "SELECT 'U1', P.COMPOSE_ID, P.PROGRAM_ID, '是' FROM SYS_PROGRAM_TABLE P, SYS_COMPOSE_TABLE C "
                     "WHERE P.COMPOSE_ID = C.COMPOSE_ID AND C.COMPOSE_NAME = :G AND P.PROGRAM_NAME = :P"),
                  {{"G", u8(group)}, {"P", u8(program)}});
    }
    // The records that are not padding.
    QStringList records()
    {
        QStringList out;
        auto st = db().prepare("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE "
                               "WHERE ARCHIVE_RECORD_ID NOT LIKE 'P%' ORDER BY 1");
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
    QStringList archives() const
    {
        return QDir(backups).entryList(QStringList{u8("*备份文件")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QAction *action(const char *name) const { return main->findChild<QAction *>(name); }

    // `deliver` runs from the event loop while the job writes or reads the
    // register's part of its archive: armed at its first block, served by the
    // job at a later one.
    void deliverInsideTheArchiveStep(std::function<void()> deliver)
    {
        main->VelBackupFile->OnProgress = [this, deliver](TVelBackupFile *, const QString &file, int percent, bool &) {
            lastPercent = percent;
            if (armed || percent >= 100 || !file.contains(u8("VelArchivesDataBase"), Qt::CaseInsensitive))
                return;
            armed = true;
            QTimer::singleShot(0, main, [this, deliver] {
                duringJob = main->VelThread->Active() && JobEvents::running();
                percentAtDelivery = lastPercent;
                try {
                    deliver();
                } catch (const std::exception &e) {
                    ADD_FAILURE() << "the delivered command raised: " << e.what();
                }
                delivered = true;
            });
            // The job serves the window's events again a few milliseconds on.
            QThread::msleep(40);
        };
    }

    // A click on the menu bar's 系统管理, then on `item` if its menu opened.
    void clickSystemMenu(const char *item)
    {
        QMenuBar *bar = main->menuBar();
        auto *menu = main->findChild<QMenu *>("SYSMENU");
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        if (menu->isVisible())
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action(item)).center());
        menu->hide();
    }
    QToolButton *toolButton(const char *name) const
    {
        for (QToolButton *b : main->findChildren<QToolButton *>())
            if (b->defaultAction() == action(name))
                return b;
        return nullptr;
    }

    QString data, backups, archive;
    PromptRecorder prompts;
    bool armed = false, delivered = false, duringJob = false;
    int lastPercent = -1, percentAtDelivery = -1;
};

TEST_F(CommandsDuringJobsTest, ACommandDeliveredInsideABackupOrRestoreIsRefusedAndTheJobEndsAsAlone)
{
    QWidget *opened = nullptr;
    const struct
    {
        const char *name;
        Job job;
        bool timer; // delivered by a timer (answered with the refusal), else by the clerk's input (not served)
        std::function<void()> deliver;
    } cases[] = {
        {"a second backup from the tool button", Job::Backup, false,
         [this] { QTest::mouseClick(toolButton("ToolButton3"), Qt::LeftButton); }},
        {"a second backup from a timer", Job::Backup, true, [this] { action("N5")->trigger(); }},
        {"the archive window from its icon", Job::Restore, false,
         [this] { QTest::mouseDClick(main->findChild<QLabel *>("Image13"), Qt::LeftButton); }},
        {"the archive window by Enter on its icon", Job::Restore, false,
         [this] { QTest::keyClick(main->findChild<QLabel *>("Image13"), Qt::Key_Return); }},
        {"the archive window from a timer", Job::Restore, true,
         [this] { action("N13")->trigger(); }},
        {"a second restore from the menu", Job::Restore, false,
         [this] { clickSystemMenu("N22"); }},
        {"a second restore from a timer", Job::Restore, true, [this] { action("N22")->trigger(); }},
        {"a restore from the menu inside a backup", Job::Backup, false,
         [this] { clickSystemMenu("N22"); }},
        {"a restore from a timer inside a backup", Job::Backup, true,
         [this] { action("N22")->trigger(); }},
        {"the start-up offer inside a backup", Job::Backup, true,
         [this] {
             setting("不自动数据备份", "否");
             main->FirstShowJobs();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The register as it stands after the archive was written.
        if (!db().isOpen())
            db().open(data);
        setting("不自动数据备份", "是");
        db().exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'NEW'");
        db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID,ARCHIVE_NAME) "
                  "VALUES('NEW','NEW','NEW')");
        for (const QString &name : archives())
            ASSERT_TRUE(QFile::remove(QDir(backups).filePath(name)));
        start();
        main->show();
        QCoreApplication::processEvents();
        opened = nullptr;
        main->SetFunctionWindow(action("N13"), {[&opened](TMainForm *owner) -> QWidget * {
                                                    return opened = new FakeFunctionWindow(owner, "ArchiveForm");
                                                },
                                                {},
                                                {}});
        CurrentUserIsAdmin = true;
        armed = delivered = duringJob = false;
        percentAtDelivery = -1;
        prompts.clear();
        const size_t fileRequestsBefore = prompts.fileRequests().size();
        // Answers a nested restore would take, to show what it would do.
        prompts.answerFile(archive);
        deliverInsideTheArchiveStep(c.deliver);

        QStringList alone;
        if (c.job == Job::Backup) {
            prompts.answer(QMessageBox::Yes); // the stored backup folder
            action("N5")->trigger();
            const QStringList written = archives();
            ASSERT_EQ(written.size(), 1) << written.join(',').toStdString();
            alone = QStringList{u8("是否备份文件保存到:\n") + backups + "/ ?",
                                u8("数据库成功备份到：") + QDir(backups).filePath(written.first())};
        } else {
            prompts.answer(QMessageBox::Yes); // restore from the archive
            action("N22")->trigger();
            alone = QStringList{u8("如果进行恢复操作，备份文件以后进行的数据库操作的数据会丢失，\r\n是否用文件：\"") + archive
                                    + u8("\" 恢复数据库 ?"),
                                u8("备份的数据库文件已成功恢复\r\n档案电子文档需要手工恢复,如果要恢复档案电子文档请将备份的档案"
                                   "电子文档复制到电子文档目录")
                                    + QDir::toNativeSeparators(AttachmentStore::Folder())
                                    + u8("里\r\n请退出本系统并重新启动后再继续工作")};
        }
        main->VelBackupFile->OnProgress = nullptr;
        QCoreApplication::processEvents();

        // Delivered while the job was in the middle of its archive.
        EXPECT_TRUE(delivered);
        EXPECT_TRUE(duringJob);
        EXPECT_GE(percentAtDelivery, 0);
        EXPECT_LT(percentAtDelivery, 100);
        // Told as alone, with the refusal of a command that got through.
        QStringList expected = alone;
        if (c.timer)
            expected.insert(1, JobEvents::refusalText());
        EXPECT_EQ(prompts.texts(), expected);
        // Nothing else ran: no window, no file dialog, no second archive.
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(prompts.fileRequests().size() - fileRequestsBefore, c.job == Job::Restore ? 1u : 0u);
        EXPECT_EQ(archives().size(), c.job == Job::Backup ? 1 : 0);
        EXPECT_TRUE(main->isVisible());
        EXPECT_FALSE(JobEvents::running());
        // The register as the job alone left it.
        EXPECT_EQ(records(), c.job == Job::Backup ? QStringList{"NEW"} : QStringList{});
        stop();
    }
}

// The main window refuses to close while a job runs: 退出 would end the
// program in the middle of it.
TEST_F(CommandsDuringJobsTest, TheMainWindowStaysOpenWhileAJobRuns)
{
    start();
    main->show();
    QCoreApplication::processEvents();
    bool closed = true;
    deliverInsideTheArchiveStep([this, &closed] { closed = main->close(); });
    prompts.answer(QMessageBox::Yes);
    action("N5")->trigger();
    main->VelBackupFile->OnProgress = nullptr;
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(main->isVisible());
    ASSERT_EQ(prompts.texts().size(), 3);
    EXPECT_EQ(prompts.texts().at(1), JobEvents::closeRefusalText());
    EXPECT_TRUE(prompts.texts().at(2).startsWith(u8("数据库成功备份到：")));
}

// The repair and the deletion are jobs from their window to their last
// message: a command that a timer delivers while the job's own window, or a
// dialog it opens (the repair's folder dialog, the deletion's year), waits
// for the clerk is refused, and nothing of it runs: no window opens beside
// the job, no restore asks for its file.
TEST_F(CommandsDuringJobsTest, ACommandDeliveredWhileTheRepairOrTheDeletionWaitsForTheClerkIsRefused)
{
    db().exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT) "
                 "SELECT 'U1', P.COMPOSE_ID, P.PROGRAM_ID, '是', '是' FROM SYS_PROGRAM_TABLE P, SYS_COMPOSE_TABLE C "
                 "WHERE P.COMPOSE_ID = C.COMPOSE_ID AND C.COMPOSE_NAME = '系统管理' AND P.PROGRAM_NAME = '过时数据删除'"));
    const QString chooseWhere = u8("修复前需要备份一下数据库文件,请选择保存备份文件的位置");
    enum class Up { RepairWindow, RepairFolder, DeletionWindow, DeletionYear };
    const struct
    {
        const char *name;
        Up up;
        const char *command; // the menu item a timer triggers
        QStringList told;    // besides the refusal
    } cases[] = {
        {"the archive window inside the repair's window", Up::RepairWindow, "N13", {}},
        {"the archive window inside the repair's folder dialog", Up::RepairFolder, "N13", {chooseWhere}},
        {"a restore inside the repair's folder dialog", Up::RepairFolder, "N22", {chooseWhere}},
        {"the archive window inside the deletion's window", Up::DeletionWindow, "N13", {}},
        {"the archive window inside the deletion's year", Up::DeletionYear, "N13", {}},
        {"a restore inside the deletion's year", Up::DeletionYear, "N22", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        main->show();
        QCoreApplication::processEvents();
        QWidget *opened = nullptr;
        main->SetFunctionWindow(action("N13"), {[&opened](TMainForm *owner) -> QWidget * {
                                                    return opened = new FakeFunctionWindow(owner, "ArchiveForm");
                                                },
                                                {},
                                                {}});
        CurrentUserIsAdmin = true;
        prompts.clear();
        const size_t fileRequestsBefore = prompts.fileRequests().size();
        prompts.answerFile(archive); // what a restore that got through would take
        bool delivered = false, duringJob = false;
        QString upWhenDelivered;
        // The command comes from a timer while `dialog` waits for the clerk,
        // who then leaves it.
        const auto deliverWhileUp = [&](QDialog *dialog) {
            return runModal(dialog, [&, dialog] {
                QTimer::singleShot(0, main, [&, dialog] {
                    upWhenDelivered = dialog->isVisible() ? dialog->objectName() : QString();
                    duringJob = JobEvents::running();
                    action(c.command)->trigger();
                    delivered = true;
                });
            });
        };
        // The clerk starts the job in its window.
        const auto startIn = [&](QDialog *dialog, std::function<void()> choose) {
            return runModal(dialog, [dialog, choose] {
                choose();
                QTest::mouseClick(dialog->findChild<QPushButton *>("Button_ok"), Qt::LeftButton);
            });
        };
        QString expectedUp;
        switch (c.up) {
        case Up::RepairWindow:
        case Up::DeletionWindow:
            prompts.onDialog(deliverWhileUp);
            expectedUp = c.up == Up::RepairWindow ? "DataRebuildForm" : "DeleteDataForm";
            break;
        case Up::RepairFolder:
            prompts.onDialog([&](QDialog *d) { return startIn(d, [] {}); });
            prompts.onDialog(deliverWhileUp);
            expectedUp = "DirOpenForm";
            break;
        case Up::DeletionYear:
            prompts.onDialog([&](QDialog *d) {
                return startIn(d, [d] { QTest::mouseClick(d->findChild<QRadioButton *>("RadioItem0"), Qt::LeftButton); });
            });
            prompts.onDialog(deliverWhileUp);
            expectedUp = "YearForm";
            break;
        }
        action(c.up == Up::RepairWindow || c.up == Up::RepairFolder ? "N26" : "N7")->trigger();
        QCoreApplication::processEvents();

        EXPECT_TRUE(delivered);
        EXPECT_EQ(upWhenDelivered, expectedUp);
        EXPECT_TRUE(duringJob);
        EXPECT_EQ(prompts.texts(), c.told + QStringList{JobEvents::refusalText()});
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(prompts.fileRequests().size(), fileRequestsBefore);
        EXPECT_FALSE(JobEvents::running());
        EXPECT_EQ(records(), QStringList{});
        stop();
    }
}

} // namespace
