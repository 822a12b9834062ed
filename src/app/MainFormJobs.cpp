// The main window's own jobs: the first-show backup offer and reminders, the
// backup and restore of the database folder, and the input-method, picture and
// colour commands.
//
// A backup archives the register as it stood at one moment, copied under its
// own read lock (core/DatabaseBackup); a restore closes the connection, takes
// the register's exclusive lock and writes the restored register into it in
// place (core/DatabaseRestore) before the connection is opened again.
#include "app/MainForm.h"
#include "core/AttachmentStore.h"
#include "core/DataModule.h"
#include "core/DatabaseBackup.h"
#include "core/DatabaseRestore.h"
#include "platform/DataFolderLock.h"
#include "platform/JobEvents.h"
#include "core/GlobalVarUnit.h"
#include "core/LendRules.h"
#include "core/VelBackupFile.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelPackTable.h"
#include "framework/IndexBuildWindow.h"
#include "framework/VelThread.h"
#include "framework/ComponentHelpers.h"
#include "framework/SelectImesForm.h"
#include "framework/SelectReportForm.h"
#include "framework/VelEdit.h"
#include "framework/VelMain.h"
#include "framework/WindowMessages.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/PictureLoader.h"
#include "platform/ScopeGuards.h"
#include "platform/SettingsStore.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "ui_MainForm.h"

#include <QColorDialog>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>

namespace {

const QString BackupFolderValue = QStringLiteral("VelArchivesData");

// ---- names ---------------------------------------------------------------------------

bool sameFolder(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The folder with exactly one trailing "/" (the root stays "/").
QString folderWithSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
}

// The time stamp of backup names: "yyyy-mm-dd hh.mm".
QString backupStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm")); }

// The company name as part of a file name: a "/" in it would put the backup
// into another folder.
QString nameSafe(QString text)
{
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    return text;
}

QString archiveName(const QString &folder, const QString &stamp)
{
    return folder + nameSafe(CompanyName) + QStringLiteral("档案单机版") + stamp + QStringLiteral("备份文件");
}

QString documentCopyName(const QString &folder, const QString &middle, const QString &stamp)
{
    return folder + nameSafe(CompanyName) + middle + stamp + QStringLiteral("电子文档备份文件");
}

// The attachment folder as the messages name it.
QString documentsFolderText() { return QDir::toNativeSeparators(QDir::cleanPath(AttachmentStore::Folder())); }

// The MM/DD/YYYY form of a date that local SQL compares with date columns.
QString localSqlDate(const QDate &d) { return d.toString(QStringLiteral("MM/dd/yyyy")); }

QString countText(double n) { return QString::number(qlonglong(n)); }

// A reminder field goes into the statement as a column name: only a date
// column of the archive records is taken.
bool isArchiveDateColumn(const QString &field)
{
    const TableSpec *table = DatabaseSchema::find(u"VEL_ARCHIVE_MASTER_TABLE");
    if (!table)
        return false;
    for (const ColumnSpec &c : table->columns)
        if (c.name.compare(field, Qt::CaseInsensitive) == 0)
            return c.type == QLatin1String("DATE");
    return false;
}

// "数据备份失败", after why the register could not be had when that is known.
QString backupFailedText(const QString &refusal)
{
    const QString failed = QStringLiteral("数据备份失败");
    return refusal.isEmpty() ? failed : refusal + QStringLiteral("\r\n") + failed;
}

// Reopens the connection after a job, whatever way the job ended; a failure
// here is left to the next statement, which reports it.
void reconnectQuietly()
{
    if (!DM)
        return;
    try {
        DM->MainDatabase->Open();
    } catch (...) {
    }
}

} // namespace

// ---- backup and restore ------------------------------------------------------------

QString TMainForm::Reconnect()
{
    if (!DM || DM->MainDatabase->Connected())
        return QString();
    bool locked = false;
    try {
        DM->MainDatabase->Open();
        return QString();
    } catch (const EngineError &e) {
        locked = e.lockedByOtherProgram();
    } catch (...) {
    }
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setInterval(1000);
        connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
            if (!DM || DM->MainDatabase->Connected()) {
                m_reconnectTimer->stop();
                return;
            }
            // Tried only when the register can be read at once: an attempt
            // under another program's lock would hold the window for the
            // whole lock wait, every second.
            if (!Database::readableNow(DatabaseFolder))
                return;
            reconnectQuietly();
            if (DM->MainDatabase->Connected())
                m_reconnectTimer->stop();
        });
    }
    m_reconnectTimer->start();
    return QStringLiteral("\r\n")
           + (locked ? QStringLiteral("档案库正被其它程序使用，本系统暂时不能打开档案库。其它程序关闭档案库后，本系统自动重新打开档案库")
                     : QStringLiteral("数据库文件暂时不能打开，本系统每秒重新打开一次。如果一直不能打开，请退出本系统并重新启动"));
}

bool TMainForm::writeDatabaseArchive(const QString &archive, QString &refusal)
{
    // An archive of the same name (a backup in the same minute) is replaced
    // only by a complete new one: the component writes to a temporary name.
    // The connection stays open: the register is copied under its own lock,
    // whoever else has it open.
    return DatabaseBackup::Run(*VelBackupFile, folderWithSlash(DatabaseFolder), archive, refusal)
           == DatabaseBackup::Outcome::Written;
}

bool TMainForm::BackupDatabase()
{
    if (!VelMain->CanCloseMainWindow()) {
        ShowWarning(QStringLiteral("请先关闭其它的窗口"));
        return false;
    }
    // A job from here to its last message: no command starts inside it.
    const JobEvents::Running job;
    TDatabase *db = DM->MainDatabase;
    db->CloseDataSets();
    db->KeepConnection = true;
    const auto end = onScopeExit([this, db] {
        VelThread->Finish();
        db->KeepConnection = false;
        reconnectQuietly();
    });

    QString folder = GetBackupFolder(BackupFolderValue, true);
    if (folder.isEmpty()) {
        ShowWarning(QStringLiteral("没有指定保存备份文件的位置,不能备份数据"));
        return false;
    }
    // The archive never goes into the folder it is made of.
    if (sameFolder(folder, DatabaseFolder))
        folder = folderWithSlash(ProgramFolder);
    folder = CheckBackupFolder(BackupFolderValue, folder, false);
    if (folder.isEmpty())
        return false;

    const QString stamp = backupStamp();
    const QString archive = archiveName(folder, stamp);
    VelThread->Caption = QStringLiteral("正在备份数据.....");
    VelThread->Start();
    QString refusal;
    if (!writeDatabaseArchive(archive, refusal)) {
        VelThread->Finish();
        ShowWarning(backupFailedText(refusal));
        return false;
    }
    const QString done = QStringLiteral("数据库成功备份到：") + archive;
    if (const QString packing = VelPackTable->TryPackTables(); !packing.isEmpty()) {
        VelThread->Finish();
        ShowWarning(done + QStringLiteral("\n\r") + packing);
        return false;
    }

    const QString documents = AttachmentStore::Folder();
    VelThread->Finish();
    if (!QFileInfo(documents).isDir() || !AskYesNo(QStringLiteral("是否备份电子文件"))) {
        ShowWarning(done);
        return true;
    }
    VelThread->Start();
    const bool copied = CopyFiles(documents, documentCopyName(folder, QStringLiteral("档案单机版"), stamp));
    VelThread->Finish();
    if (copied)
        ShowWarning(done);
    else
        ShowWarning(done + QStringLiteral("\r\n")
                    + QStringLiteral("档案电子文档需要手工备份,如果要备份档案电子文档请将电子文档目录") + documentsFolderText()
                    + QStringLiteral("下的文件复制到其他地方保存起来"));
    return true;
}

namespace {

// What the user is told when the restored file does not open and the
// register before the restore could not be put back: where it lies, if it
// was kept.
QString PutBackFailedText(bool kept, const QString &why, const QString &copyPath)
{
    QString text = QStringLiteral("恢复的数据库文件不能打开") + QStringLiteral("\r\n") + QStringLiteral("备份的数据库文件恢复失败");
    if (!why.isEmpty())
        text += QStringLiteral("\r\n") + QStringLiteral("恢复前的数据库没有放回原处：") + why;
    if (kept)
        text += QStringLiteral("\r\n") + QStringLiteral("恢复前的数据库保存在") + QDir::toNativeSeparators(copyPath);
    return text;
}

} // namespace

bool TMainForm::RestoreDatabase()
{
    if (!VelMain->CanCloseMainWindow()) {
        ShowWarning(QStringLiteral("请先关闭其它的窗口"));
        return false;
    }
    const JobEvents::Running job;
    TDatabase *db = DM->MainDatabase;
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::OpenFile;
    request.parent = this;
    // The backups are looked for where the backup puts them (the stored
    // backup folder, read without asking for one).
    SettingsStore::readString(BackupFolderValue, request.folder);
    const QString file = UserPrompts::chooseFile(request);
    if (file.isEmpty())
        return false;
    if (!AskYesNoDefaultNo(QStringLiteral("如果进行恢复操作，备份文件以后进行的数据库操作的数据会丢失，") + QStringLiteral("\r\n")
                  + QStringLiteral("是否用文件：") + QLatin1Char('"') + file + QLatin1Char('"')
                  + QStringLiteral(" 恢复数据库")))
        return false;

    // The folder stays this copy's while the connection is closed; a staging
    // folder that a killed restore left beside it goes first.
    const DataFolderLock claim(DatabaseFolder);
    TVelBackupFile::RemoveLeftStaging(DatabaseFolder);
    db->CloseDataSets();
    const auto end = onScopeExit([this] {
        VelThread->Finish();
        VelBackupFile->OnRestoreFile = nullptr;
    });

    VelThread->Caption = QStringLiteral("正在恢复数据.....");
    VelThread->Start();
    // The connection stays open until the register's exclusive lock is held:
    // a register another program holds is refused with the connection as it
    // was. The component then stages every file and moves them into place
    // only after the whole archive was read and its database passed the
    // check; a damaged archive leaves the folder as it was.
    QString refusal;
    bool keptPrevious = false;
    QStringList notRestored;
    const bool restored = DatabaseRestore::Run(*VelBackupFile, file, folderWithSlash(DatabaseFolder), refusal,
                                               &keptPrevious, &db->Connection(), &notRestored);
    VelThread->Finish();
    VelThread->Caption = QStringLiteral("正在备份数据.....");
    if (restored) {
        // A full disk refusing the restored register's indexes is told here,
        // with what became of the register, not as a failed start.
        const IndexBuildWindow::QuietOpening quiet;
        try {
            db->Open();
        } catch (...) {
            // The restored file does not open (or has no room for its
            // indexes): the copy this restore kept goes back, and the user
            // hears whether it did.
            QString why;
            const bool back = keptPrevious && DatabaseRestore::PutPreviousBack(DatabaseFolder, &why);
            const QString reconnect = Reconnect();
            if (back && quiet.noRoom())
                ShowWarning(QStringLiteral("磁盘空间不足：恢复的数据库建立索引需要更多的可用磁盘空间。") + QStringLiteral("\r\n")
                            + QStringLiteral("已经还原为恢复前的数据库，本系统继续使用恢复前的数据库。"
                                             "请腾出磁盘空间后重新恢复")
                            + reconnect);
            else
                ShowWarning((back ? QStringLiteral("恢复的数据库文件不能打开,已经还原为恢复前的数据库")
                                  : PutBackFailedText(keptPrevious, why, DatabaseRestore::previousCopyPath(DatabaseFolder)))
                            + reconnect);
            return false;
        }
    }

    if (!restored) {
        // Refused at the register's lock, the connection was never closed;
        // refused later, it is opened again here.
        const QString reconnect = Reconnect();
        ShowWarning((refusal.isEmpty() ? QStringLiteral("备份的数据库文件恢复失败")
                                       : refusal + QStringLiteral("\r\n") + QStringLiteral("备份的数据库文件恢复失败"))
                    + reconnect);
        return false;
    }
    // The restored users and rights take effect at the next start; until then
    // the session has no user and no rights anywhere, and the clerk is told to
    // start again rather than, by every window, that a right is missing.
    CurrentUserID = QStringLiteral("GVelThread.Close");
    CurrentUserName = QStringLiteral("GVelThread.Close");
    CurrentUserIsAdmin = false;
    m_restartNeeded = true;
    StatusPanel0->setText(ApplicationTitle + QStringLiteral("    ") + RestartAfterRestoreText());
    // Files of the archive that could not replace theirs after the register
    // was restored are named: they are as they were before the restore.
    const QString leftAsTheyWere = notRestored.isEmpty()
                                       ? QString()
                                       : QStringLiteral("数据文件夹中的以下文件不能替换，仍是恢复前的文件：")
                                             + notRestored.join(QStringLiteral("、")) + QStringLiteral("\r\n");
    ShowWarning(QStringLiteral("备份的数据库文件已成功恢复") + QStringLiteral("\r\n") + leftAsTheyWere
                + QStringLiteral("档案电子文档需要手工恢复,如果要恢复档案电子文档请将备份的档案电子文档复制到电子文档目录")
                + documentsFolderText() + QStringLiteral("里") + QStringLiteral("\r\n")
                + QStringLiteral("请退出本系统并重新启动后再继续工作"));
    return true;
}

// ---- first show ------------------------------------------------------------------------

void TMainForm::FirstShowJobs()
{
    // Queued from the first show, they may come while a job runs.
    if (refuseWhileJobRuns())
        return;
    automaticBackup();
    dateReminder();
    overdueLendReminder();
}

bool TMainForm::mayBackUp()
{
    try {
        return VelMain->HasBrowseRight(QStringLiteral("系统管理"), QStringLiteral("数据备份管理"), CurrentUserID);
    } catch (const EngineError &e) {
        // Another program holding the register: the rights cannot be read,
        // and no backup could be made now either; the offer is left out.
        if (!e.lockedByOtherProgram())
            throw;
        return false;
    }
}

void TMainForm::automaticBackup()
{
    if (ReadSettingFlag(QStringLiteral("不自动数据备份")) || JustEnrolled)
        return;
    // Offered only to a user whom the menu's backup would let in.
    if (!mayBackUp())
        return;
    if (!AskYesNo(QStringLiteral("是否备份数据")))
        return;
    const JobEvents::Running job;
    QString folder = GetBackupFolder(BackupFolderValue, false);
    if (folder.isEmpty()) {
        ShowWarning(QStringLiteral("没有指定保存备份文件的位置,不能备份数据"));
        return;
    }
    if (sameFolder(folder, DatabaseFolder))
        folder = folderWithSlash(ProgramFolder);

    TDatabase *db = DM->MainDatabase;
    const auto end = onScopeExit([this, db] {
        VelThread->Finish();
        db->KeepConnection = false;
        reconnectQuietly();
    });
    folder = CheckBackupFolder(BackupFolderValue, folder, true);
    if (folder.isEmpty())
        return;

    VelThread->Caption = QStringLiteral("正在备份数据.....");
    VelThread->Start();
    const QString stamp = backupStamp();
    const QString archive = archiveName(folder, stamp);
    db->CloseDataSets();
    db->KeepConnection = true;
    QString refusal;
    if (!writeDatabaseArchive(archive, refusal)) {
        VelThread->Finish();
        ShowWarning(backupFailedText(refusal));
        return;
    }
    const QString done = QStringLiteral("数据库成功备份到：") + archive;
    if (const QString packing = VelPackTable->TryPackTables(); !packing.isEmpty())
        ShowWarning(done + QStringLiteral("\n\r") + packing);

    const QString documents = AttachmentStore::Folder();
    if (!QFileInfo(documents).isDir() || !AskYesNo(QStringLiteral("是否备份电子文件"))) {
        VelThread->Finish();
        ShowWarning(done);
        return;
    }
    const bool copied = CopyFiles(documents, documentCopyName(folder, QStringLiteral("档案"), stamp));
    VelThread->Finish();
    if (copied)
        ShowWarning(done);
    else
        ShowWarning(done + QStringLiteral("\r\n")
                    + QStringLiteral("档案单机版电子文档需要手工备份,如果要备份电子文档请将电子文档目录") + documentsFolderText()
                    + QStringLiteral("下的文件复制到其他地方保存起来"));
}

void TMainForm::openPresetWindow(QAction *item, const QString &windowName, void (TMainForm::*handler)(),
                                 const std::function<void(QWidget *)> &preset)
{
    const auto wired = m_windows.find(item);
    if (wired == m_windows.end() || !wired->second.Create)
        return;
    const TFunctionWindow &fw = wired->second;
    QWidget *window = fw.Create(this);
    if (!window)
        return;
    if (window->objectName().isEmpty())
        window->setObjectName(windowName);
    preset(window);
    quintptr id;
    if (fw.ShowForm) {
        id = fw.ShowForm(window);
    } else {
        window->show();
        id = WindowId(window);
    }
    auto again = [this, handler] { dispatch(handler); };
    if (fw.Child)
        VelMain->AddChild(fw.Child(window), windowName, again, item->text(), id);
    else
        VelMain->AddChildWindow(windowName, id, again, item->text());
}

void TMainForm::dateReminder()
{
    if (ReminderField.isEmpty()
        || !VelMain->HasBrowseRight(QStringLiteral("档案管理"), QStringLiteral("档案资料录入编辑管理"), CurrentUserID))
        return;
    const QString caption =
        GetSqlText(QLatin1String(MainDatabaseName),
                   QStringLiteral("SELECT FIELD_DISPLAY_NAME FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_NAME = ")
                       + quoteSql(ReminderField));
    if (caption.isEmpty() || !isArchiveDateColumn(ReminderField))
        return;

    const QDate today = QDate::currentDate();
    const QString field = ReminderField;
    const QString condition = QStringLiteral("((NOT(") + field + QStringLiteral(" IS NULL)) AND (") + field
                              + QStringLiteral(" <= '") + localSqlDate(today.addDays(ReminderDays))
                              + QStringLiteral("'))");
    const double n = GetSqlNumber(QLatin1String(MainDatabaseName),
                                  QStringLiteral("SELECT COUNT(ARCHIVE_RECORD_ID) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ")
                                      + condition);
    // Without the archive window there is nothing to show the records in.
    if (n == 0 || !PresetArchiveCondition || !m_windows.count(ui->N13))
        return;
    if (!AskYesNo(QStringLiteral("有 ") + countText(n) + QStringLiteral(" 个档案的") + caption
                  + QStringLiteral("到了设定的提醒日") + QStringLiteral("\r\n") + QStringLiteral("是否去看看这些档案")))
        return;
    const QString conditionCaption = QStringLiteral("查找条件：(") + caption + QStringLiteral(" - ") + ChineseDate(today)
                                     + QStringLiteral(") 小于等于 ") + QString::number(ReminderDays);
    openPresetWindow(ui->N13, QStringLiteral("ArchiveForm"), &TMainForm::N13Click,
                     [&](QWidget *window) { PresetArchiveCondition(window, conditionCaption, condition); });
}

void TMainForm::overdueLendReminder()
{
    if (!ReadSettingFlag(QStringLiteral("过期未还提醒"))
        || !VelMain->GetRights(QStringLiteral("档案管理"), QStringLiteral("档案借阅记录查询管理"), CurrentUserID).Browse)
        return;
    RefreshSessionDate();
    const QDate session = QDate::fromString(SessionDate, QStringLiteral("yyyy-MM-dd"));
    const QString condition = OverdueLendCondition(session);
    const double n = GetSqlNumber(
        QLatin1String(MainDatabaseName),
        QStringLiteral("SELECT COUNT(A.ARCHIVE_RECORD_ID) FROM VEL_ARCHIVE_LEND_TABLE A,VEL_ARCHIVE_MASTER_TABLE B "
                       "WHERE (A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID) AND ")
            + condition);
    if (n == 0 || !PresetLendCondition || !m_windows.count(ui->N24))
        return;
    if (!AskYesNo(QStringLiteral("今天日期：") + ChineseDate(session) + QStringLiteral("\r\n") + QStringLiteral("有 ")
                  + countText(n) + QStringLiteral(" 个借阅档案过借阅期限未归还,是否显示这些借阅档案资料")))
        return;
    openPresetWindow(ui->N24, QStringLiteral("QueryArchiveLendForm"), &TMainForm::N24Click,
                     [&](QWidget *window) { PresetLendCondition(window, condition); });
}

// ---- input method, picture, colour ------------------------------------------------------

void TMainForm::N10Click()
{
    UserPrompts::OwnedDialog form(new TSelectImesForm(this));
    if (form.exec() != QDialog::Accepted)
        return;
    ImeName = form->VelComboBox1->currentText();
    WriteRegString(QStringLiteral("VelArchivesImes"), ImeName);
}

void TMainForm::N6Click()
{
    UserPrompts::OwnedDialog form(new TSelectReportForm(this));
    form->setWindowTitle(QStringLiteral("操作选择窗口"));
    form->RadioButton1->setText(QStringLiteral("设置新的窗口背景图像"));
    form->RadioButton2->setText(QStringLiteral("清除窗口背景图像"));
    if (form.exec() != QDialog::Accepted)
        return;
    if (form->RadioButton2->isChecked()) {
        VelMain->ClearImageFile();
        ui->Image1->clear();
        ui->Image1->hide();
        return;
    }
    if (!form->RadioButton1->isChecked())
        return;
    const QString path = VelMain->ChooseImageFile();
    if (path.isEmpty())
        return;
    const auto loaded = PictureLoader::loadFile(path, PictureLoader::formatForName(path));
    if (!loaded.ok()) {
        ShowError(loaded.error);
        return;
    }
    ui->Image1->setPixmap(QPixmap::fromImage(loaded.image));
    ui->Image1->show();
    // Repainted in place: hiding and showing the window would run its
    // first-show jobs again.
    ui->Panel1->update();
}

void TMainForm::N11Click()
{
    ColorDialog1->setCurrentColor(ui->Panel1->palette().color(QPalette::Window));
    if (UserPrompts::execDialog(ColorDialog1) != QDialog::Accepted)
        return;
    const QColor colour = ColorDialog1->currentColor();
    ShowOwnedWarning(nullptr,
                     QStringLiteral("如果有主窗口图像，只有在\"改变主窗口图像\"菜单里清除窗口背景图像，才能看到主窗口颜色"));
    QPalette pal = ui->Panel1->palette();
    pal.setColor(QPalette::Window, colour);
    ui->Panel1->setPalette(pal);
    // Kept as the number $00BBGGRR, as the window reads it at creation.
    const quint32 bgr = quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
    WriteRegNumber(QStringLiteral("VelArchivesColor"), QString::number(bgr));
}
