// The repair window: the copy of the database folder that must come first,
// the verification and rebuild of every table, and what the user is told.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/DataRebuildForm.h"
#include "core/AttachmentStore.h"
#include "core/GlobalVarUnit.h"
#include "framework/DirOpenForm.h"
#include "framework/RunModal.h"
#include "platform/DataEngine.h"
#include "platform/TableMaintenance.h"
#include "support/OtherProgram.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::u8;

class DataRebuildFormTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        CurrentUserIsAdmin = true;
        DatabaseFolder = dbFolder();
        db().open(dbFolder());
        db().exec(u8("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME, CREATE_NAME) VALUES ('王五', '张三'), ('赵六', '张三')"));
        ASSERT_TRUE(backups.isValid());
    }
    void TearDown() override
    {
        form.reset();
        db().close();
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }

    // Table T with a unique index on A that has lost its entries while the
    // table holds two rows with the same A: the damage a rebuild repairs.
    void damagedTable()
    {
        testing_support::damageUniqueIndex(db(), dbFolder(), "CREATE TABLE T (A TEXT, B TEXT)",
                                           "INSERT INTO T VALUES ('x', '1'), ('x', '2'), ('y', '3')");
    }
    bool damaged() { return !TableMaintenance::verifyTable(db(), "T").ok(); }
    QStringList rows(const QString &sql) { return testing_support::statementRows(db(), sql); }

    // The user picks `folder` in the folder dialog.
    void chooseFolder(const QString &folder)
    {
        prompts.onDialog([folder](QDialog *d) {
            auto *dirs = qobject_cast<TDirOpenForm *>(d);
            EXPECT_NE(dirs, nullptr);
            if (!dirs)
                return int(QDialog::Rejected);
            return runModal(d, [dirs, folder] {
                dirs->Edit1->setText(folder);
                QTest::mouseClick(dirs->button_ok, Qt::LeftButton);
            });
        });
    }
    TDataRebuildForm *open()
    {
        form = std::make_unique<TDataRebuildForm>();
        form->Now = [] { return QDateTime(QDate(2024, 5, 6), QTime(14, 30, 59)); };
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form.get();
    }
    QString copyName() const { return backups.filePath(u8("档案管理系统数据修复前2024-05-06 14.30备份文件")); }
    QStringList backupFolder() const { return QDir(backups.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    QTemporaryDir backups;
    std::unique_ptr<TDataRebuildForm> form;
    PromptRecorder prompts;
};

TEST_F(DataRebuildFormTest, ARepairOfSoundTablesCopiesFirstAndEndsComplete)
{
    TDataRebuildForm *f = open();
    EXPECT_FALSE(f->PBProgressBar->isVisible());
    EXPECT_FALSE(f->Label2->isVisible());
    EXPECT_TRUE(f->Label1->isVisible());
    // The advice names the database folder of this machine.
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(DatabaseFolder));
    EXPECT_TRUE(f->Label1->text().contains(folder)) << f->Label1->text().toStdString();
    EXPECT_TRUE(f->Label3->text().contains(folder)) << f->Label3->text().toStdString();
    chooseFolder(backups.path());
    QTest::mouseClick(f->Button_ok, Qt::LeftButton);

    EXPECT_EQ(prompts.texts(), (QStringList{u8("修复前需要备份一下数据库文件,请选择保存备份文件的位置"),
                                            u8("数据库文件成功备份到：") + copyName(), u8("数据库文件修复完成")}));
    EXPECT_TRUE(f->RepairMessages().isEmpty());
    // The copy is the database folder under the stamped name.
    EXPECT_TRUE(QFileInfo(copyName() + '/' + Database::FileName).isFile());
    EXPECT_EQ(rows("SELECT LEND_NAME, CREATE_NAME FROM VEL_LEND_NAME_TABLE ORDER BY LEND_NAME"),
              (QStringList{u8("王五|张三"), u8("赵六|张三")}));
    EXPECT_TRUE(f->PBProgressBar->isVisible());
    EXPECT_TRUE(f->Label2->isVisible());
    EXPECT_FALSE(f->Label1->isVisible());
    const int tables = int(TableMaintenance::listTables(db()).size());
    EXPECT_EQ(f->PBProgressBar->value(), tables - 1);
    EXPECT_EQ(f->PBProgressBar->maximum(), tables - 1);
    EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
}

// Another program has written the register and not committed: the copy made
// before the repair is the register as committed, whole, without the other
// program's journal; the other program's commit lands after it.
TEST_F(DataRebuildFormTest, TheCopyBesideAnotherProgramsWriteHoldsTheCommittedRegisterAlone)
{
    testing_support::OtherProgramWriting other(db().filePath(), testing_support::OtherProgramWriting::Mode::HoldingWrite);
    ASSERT_TRUE(QFileInfo::exists(db().filePath() + "-journal"));
    QString committed;
    prompts.onMessage([&](const UserPrompts::Message &m) {
        if (m.text.startsWith(u8("数据库文件成功备份到：")))
            committed = other.finish();
    });
    TDataRebuildForm *f = open();
    chooseFolder(backups.path());
    QTest::mouseClick(f->Button_ok, Qt::LeftButton);

    EXPECT_EQ(committed, "committed");
    EXPECT_EQ(prompts.lastText(), u8("数据库文件修复完成"));
    EXPECT_EQ(QDir(copyName()).entryList(QDir::Files | QDir::Hidden), QStringList{Database::FileName});
    testing_support::OtherReader copy(copyName() + '/' + Database::FileName);
    EXPECT_EQ(copy.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(copy.value("SELECT COUNT(*) FROM OTHER_PROGRAM_WORK"), "0");
    EXPECT_EQ(copy.value("SELECT COUNT(*) FROM VEL_LEND_NAME_TABLE"), "2");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM OTHER_PROGRAM_WORK").toInt(), 1);
}

TEST_F(DataRebuildFormTest, RowsARebuildSetsAsideAreKeptAndListed)
{
    damagedTable();
    TDataRebuildForm *f = open();
    chooseFolder(backups.path());
    QString shown;
    prompts.onDialog([&](QDialog *d) {
        shown = d->objectName();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(f->Button_ok, Qt::LeftButton);

    EXPECT_EQ(f->RepairMessages(),
              (QStringList{u8("T 有 1 条记录关键字重复或必填数据为空，已移到表 KEYVIOL_T 中"), QString(51, '-')}));
    // Not told that all went well: the message window was shown instead.
    EXPECT_EQ(shown, "ErrorMsgForm");
    EXPECT_FALSE(prompts.texts().contains(u8("数据库文件修复完成")));
    EXPECT_FALSE(damaged());
    EXPECT_EQ(rows("SELECT A, B FROM T ORDER BY A"), (QStringList{"x|1", "y|3"}));
    EXPECT_EQ(rows("SELECT A, B FROM KEYVIOL_T"), QStringList{"x|2"});
}

TEST_F(DataRebuildFormTest, AttachmentsWithoutRowsOrBodiesAreListedAndCleanedOnRequest)
{
    ProgramFolder = backups.filePath(u8("program"));
    ASSERT_TRUE(AttachmentStore::EnsureFolder());
    db().exec(u8("INSERT INTO VEL_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, FILE_TITLE_NAME) "
                 "VALUES ('A1', 'R1', '合同.pdf')"));
    QFile stray(AttachmentStore::Folder() + u8("/.new-x1y2z3"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    for (bool clean : {false, true}) {
        TDataRebuildForm *f = open();
        prompts.onDialog([](QDialog *) { return int(QDialog::Accepted); });
        prompts.answer(clean ? QMessageBox::Yes : QMessageBox::No);
        f->RepairTables();
        EXPECT_EQ(f->RepairMessages(),
                  (QStringList{u8("电子文档文件夹中的文件 .new-x1y2z3 没有对应的记录"), QString(51, '-'),
                               u8("VEL_MARCHIVE_MASTER_FILE_TABLE 中的记录 A1 (\"合同.pdf\") 的文件不存在"),
                               QString(51, '-')}));
        EXPECT_EQ(prompts.lastText(), u8("是否删除没有记录的电子文档文件和文件不存在的电子文档记录 ?"));
        EXPECT_EQ(prompts.messages().back().defaultButton, QMessageBox::No);
        EXPECT_EQ(AttachmentStore::Audit(db()).clean(), clean);
    }
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toInt(), 0);
    EXPECT_TRUE(QDir(AttachmentStore::Folder()).isEmpty(QDir::Files | QDir::Hidden));
}

TEST_F(DataRebuildFormTest, NoRepairWithoutTheCopy)
{
    const struct
    {
        const char *what;
        bool cancel;
        QStringList told;
    } cases[] = {
        {"the folder dialog cancelled", true, {u8("修复前需要备份一下数据库文件,请选择保存备份文件的位置")}},
        // The database folder cannot be copied into itself.
        {"the database folder chosen", false,
         {u8("修复前需要备份一下数据库文件,请选择保存备份文件的位置"), u8("数据库文件备份失败")}},
    };
    damagedTable();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        TDataRebuildForm *f = open();
        if (!c.cancel)
            chooseFolder(dbFolder());
        QTest::mouseClick(f->Button_ok, Qt::LeftButton);
        EXPECT_EQ(prompts.texts(), c.told);
        EXPECT_TRUE(damaged());
        EXPECT_TRUE(f->Label1->isVisible());
        EXPECT_FALSE(f->PBProgressBar->isVisible());
        EXPECT_TRUE(backupFolder().isEmpty());
        EXPECT_FALSE(db().tableExists("KEYVIOL_T"));
        EXPECT_EQ(QDir(dbFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }
}

TEST_F(DataRebuildFormTest, TablesThatCannotBeRebuiltAreListedAndNothingIsLost)
{
    TDataRebuildForm *f = open();
    // A statement still reading holds the database against the repair's own
    // connection: no table can be rebuilt, and the repair stops at the first.
    auto reading = db().prepare("SELECT LEND_NAME FROM VEL_LEND_NAME_TABLE");
    ASSERT_TRUE(reading->step());
    f->RepairTables();
    reading.reset();

    const QStringList tables = TableMaintenance::listTables(db());
    ASSERT_EQ(f->RepairMessages().size(), 2);
    EXPECT_TRUE(f->RepairMessages()[0].startsWith(tables[0] + u8(" 数据文件修复失败！档案库正被其它程序使用")))
        << f->RepairMessages()[0].toStdString();
    EXPECT_EQ(f->RepairMessages()[1], QString(51, '-'));
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_LEND_NAME_TABLE").toInt(), 2);
}

// The disk chosen for the copy made before the repair has no room for the
// register: the user hears that the disk is full, no copy is left, and no
// table is touched.
TEST_F(DataRebuildFormTest, ACopyOnAFullDiskSaysTheDiskIsFullAndNothingIsRepaired)
{
    const qint64 size = QFileInfo(db().filePath()).size();
    // Outside the database folder: a folder is never copied into itself.
    testing_support::SmallDisk disk(backups.filePath("disk"), 2 * size);
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QString copies = disk.path() + "/copies";
    ASSERT_TRUE(QDir().mkpath(copies));
    disk.leaveFree(size / 2);
    TDataRebuildForm *f = open();
    chooseFolder(copies);
    QTest::mouseClick(f->Button_ok, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), (QStringList{u8("修复前需要备份一下数据库文件,请选择保存备份文件的位置"),
                                            u8("磁盘空间不足,没有备份数据\r\n数据库文件备份失败")}));
    EXPECT_EQ(QDir(copies).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_FALSE(f->PBProgressBar->isVisible());
}

// A rebuild that another program's write, or a full disk, refuses stops the
// repair at that table with the cause in the clerk's words (every later table
// would fail alike), and every row stays.
TEST_F(DataRebuildFormTest, ARepairRefusedByAnotherProgramOrAFullDiskStopsAndSaysWhy)
{
    const QString busy = u8(" 数据文件修复失败！档案库正被其它程序使用，修复已停止，这个表和以后的表都没有修复。"
                            "请关闭正在使用档案库的其它程序后重新修复");
    {
        testing_support::OtherProgramWriting other(db().filePath(), testing_support::OtherProgramWriting::Mode::HoldingWrite);
        const QStringList tables = TableMaintenance::listTables(db());
        TDataRebuildForm *f = open();
        f->RepairTables();
        EXPECT_EQ(f->RepairMessages(), (QStringList{tables[0] + busy, QString(51, '-')}));
        EXPECT_EQ(other.finish(), "committed");
    }
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_LEND_NAME_TABLE").toInt(), 2);

    // The register on a disk with no room left.
    db().close();
    testing_support::SmallDisk disk(filePath("disk"), 4 * QFileInfo(QDir(dbFolder()).filePath(Database::FileName)).size());
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QString folder = disk.path() + "/data";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QDir(dbFolder()).filePath(Database::FileName), QDir(folder).filePath(Database::FileName)));
    DatabaseFolder = folder;
    db().open(folder);
    const QStringList onDisk = TableMaintenance::listTables(db());
    disk.leaveFree(0);
    TDataRebuildForm *f = open();
    f->RepairTables();
    EXPECT_EQ(f->RepairMessages(),
              (QStringList{onDisk[0] + u8(" 数据文件修复失败！磁盘空间不足，修复已停止，这个表和以后的表都没有修复。"
                                          "请腾出磁盘空间后重新修复"),
                           QString(51, '-')}));
    EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_LEND_NAME_TABLE").toInt(), 2);
    db().close();
}

TEST_F(DataRebuildFormTest, ARepairThatCannotRunIsNeverReportedComplete)
{
    TDataRebuildForm *f = open();
    db().close();
    EXPECT_THROW(f->RepairTables(), EngineError);
    EXPECT_FALSE(prompts.texts().contains(u8("数据库文件修复完成")));
}

// Esc leaves without repairing, as 关闭 does: no copy asked for, the
// register as it was; 修复 pressed is what starts the repair.
TEST_F(DataRebuildFormTest, EscapeAndCloseLeaveWithoutRepairing)
{
    const QStringList before = testing_support::databaseContent(db().filePath());
    TDataRebuildForm *f = open();
    f->Button_ok->setFocus();
    QTest::keyClick(f->Button_ok, Qt::Key_Escape);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), int(QDialog::Rejected));
    EXPECT_EQ(testing_support::databaseContent(db().filePath()), before);

    f = open();
    QTest::mouseClick(f->Button_ok, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList{u8("修复前需要备份一下数据库文件,请选择保存备份文件的位置")});
    EXPECT_TRUE(f->isVisible());
    QTest::mouseClick(f->Button_Close, Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), int(QDialog::Rejected));
    EXPECT_EQ(f->windowTitle(), u8("数据修复管理窗口"));
    EXPECT_EQ(f->Button_ok->text(), u8("修复"));
    EXPECT_EQ(f->Button_Close->text(), u8("关闭"));
}

TEST_F(DataRebuildFormTest, OnlyAnAdministratorOpensTheWindow)
{
    CurrentUserIsAdmin = false;
    ShowDataRebuildForm(nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{u8("您没有在程序\"数据修复\"中的权限")});

    CurrentUserIsAdmin = true;
    QString opened;
    prompts.onDialog([&](QDialog *d) {
        opened = d->objectName();
        return int(QDialog::Rejected);
    });
    ShowDataRebuildForm(nullptr);
    EXPECT_EQ(opened, "DataRebuildForm");
}

} // namespace
