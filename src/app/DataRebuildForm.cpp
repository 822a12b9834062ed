#include "app/DataRebuildForm.h"

#include "ui_DataRebuildForm.h"

#include <QDir>
#include <exception>
#include <QKeyEvent>
#include <QShowEvent>

#include "core/AttachmentStore.h"
#include "core/DatabaseBackup.h"
#include "core/ExceptionHandler.h"
#include "framework/ErrorMsgForm.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "framework/OpenDirDialog.h"
#include "framework/WindowRoutines.h"
#include "platform/BesideEvents.h"
#include "platform/DataEngine.h"
#include "platform/JobEvents.h"
#include "platform/ScopeGuards.h"
#include "platform/TableMaintenance.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

namespace {

// The line under each table's entry in the message window.
QString dashLine() { return QString(51, QLatin1Char('-')); }

// A verification that could not run at all stops the repair, as the engine
// error the exception handler knows.
[[noreturn]] void raiseVerifyFailure(const TableMaintenance::Result &r)
{
    using TableMaintenance::Failure;
    switch (r.failure) {
    case Failure::NotOpen:
        throw EngineError(r.message, EngineCodes::OpenFailed);
    case Failure::TableInUse:
        throw EngineError(r.message, EngineCodes::TablesInUse);
    default:
        throw EngineError(r.message, 0, 0);
    }
}

// Why a rebuild that failed stops the whole repair, in the clerk's words:
// another program holds the register, or the disk has no room for the
// rebuilt table. Empty for a failure of the table itself.
QString stopCause(const TableMaintenance::Result &r)
{
    if (r.lockedByOtherProgram())
        return QStringLiteral("档案库正被其它程序使用，修复已停止，这个表和以后的表都没有修复。"
                              "请关闭正在使用档案库的其它程序后重新修复");
    if (r.diskFull())
        return QStringLiteral("磁盘空间不足，修复已停止，这个表和以后的表都没有修复。请腾出磁盘空间后重新修复");
    return QString();
}

bool verifyCouldNotRun(const TableMaintenance::Result &r)
{
    using TableMaintenance::Failure;
    return r.failure == Failure::NotOpen || r.failure == Failure::TableInUse || r.failure == Failure::Other;
}

} // namespace

TDataRebuildForm::TDataRebuildForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::DataRebuildForm>())
{
    ui->setupUi(this);
    // No border icons: the dialog is left with "关闭".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Label3 = ui->Label3;
    Panel2 = ui->Panel2;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    PBProgressBar = ui->PBProgressBar;
    Button_ok = ui->Button_ok;
    Button_Close = ui->Button_Close;
    connectHandled(Button_ok, &QPushButton::clicked, this, &TDataRebuildForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &TDataRebuildForm::Button_CloseClick);
}

TDataRebuildForm::~TDataRebuildForm() = default;

QString TDataRebuildForm::BackupTarget(const QString &folder, const QDateTime &when)
{
    return folder + QStringLiteral("档案管理系统") + QStringLiteral("数据修复前")
           + when.toString(QStringLiteral("yyyy-MM-dd hh.mm")) + QStringLiteral("备份文件");
}

void TDataRebuildForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        DialogSupport::centreOnScreen(this);
        FormShow();
    }
}

void TDataRebuildForm::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves without repairing: it closes as "关闭" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button_Close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDataRebuildForm::FormShow()
{
    // The advice names the database folder as it is on this machine.
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(DatabaseFolder));
    Label3->setText(QStringLiteral("到数据库目录") + folder
                    + QStringLiteral(",把这个目录复制到其他地方作个备份,然后用系统管理菜单下的数据修复!"));
    Label1->setText(QStringLiteral("如果数据库文件损坏，可在此按修复按钮修复数据，如果数据库能正常备份，就说明数据库文件是好的，"
                                   "就不要使用数据修复功能，以免修复过程发生错误后，影响系统使用！修复前请先将数据库目录")
                    + folder
                    + QStringLiteral("复制到其他地方备份下,如果修复失败用备份的目录中的文件做手工修复!!!"));
    Label2->hide();
    PBProgressBar->hide();
    Label1->show();
    Panel2->repaint();
}

void TDataRebuildForm::Button_okClick()
{
    if (BackupFirst())
        RepairTables();
}

void TDataRebuildForm::Button_CloseClick() { reject(); }

bool TDataRebuildForm::BackupFirst()
{
    // The register is copied as it stands at one moment, under its own read
    // lock, whoever else has it open.
    ShowWarning(QStringLiteral("修复前需要备份一下数据库文件,请选择保存备份文件的位置"));
    TOpenDirDialog dialog;
    if (!dialog.Execute())
        return false;
    const QString folder = dialog.GetDirectory();
    if (folder.isEmpty())
        return false;
    const QString target = BackupTarget(folder, Now());
    if (!FolderExists(DatabaseFolder))
        return false;
    QString refusal;
    bool copied = false;
    {
        WaitCursor hourglass;
        const ButtonOffWhile repairOff(Button_ok);
        const ButtonOffWhile closeOff(Button_Close);
        BesideEvents::run([&] { copied = DatabaseBackup::CopyFolder(DatabaseFolder, target, refusal); });
    }
    if (!copied) {
        ShowWarning(refusal.isEmpty() ? QStringLiteral("数据库文件备份失败")
                                      : refusal + QStringLiteral("\r\n") + QStringLiteral("数据库文件备份失败"));
        return false;
    }
    ShowWarning(QStringLiteral("数据库文件成功备份到：") + target);
    return true;
}

void TDataRebuildForm::RepairTables()
{
    Label2->show();
    PBProgressBar->show();
    Label1->hide();
    Panel2->repaint();

    // Attachment files written after this moment belong to work the job did
    // not see begin; they are never taken for strays.
    const QDateTime jobStart = QDateTime::currentDateTime();
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    // A database that is not open has no tables to list: that is a failure,
    // never a repair that found nothing to do.
    if (!db.isOpen())
        throw EngineError(QStringLiteral("the database is not open"), EngineCodes::OpenFailed);
    const QStringList tables = TableMaintenance::listTables(db);
    PBProgressBar->setRange(0, qMax<int>(1, int(tables.size()) - 1));
    PBProgressBar->setValue(0);

    TErrorMsgForm messages(this);
    auto note = [&](const QString &line) {
        messages.addLine(line);
        messages.addLine(dashLine());
    };
    std::exception_ptr failure;
    AttachmentStore::AuditResult audit;
    {
        WaitCursor hourglass;
        // The buttons stay off while the step runs; the window repaints
        // meanwhile, and the keys and clicks that reach it are dropped.
        const ButtonOffWhile repairOff(Button_ok);
        const ButtonOffWhile closeOff(Button_Close);
        try {
            // The tables are verified and rebuilt on a connection of the
            // job's own, a table at a time on a thread of its own, while
            // this window goes on answering: no transaction of the job is
            // open on the connection the windows use, and none of theirs can
            // land inside it.
            Database job;
            job.open(db.folder());
            for (int i = 0; i < tables.size(); ++i) {
                const QString &table = tables[i];
                TableMaintenance::Result verified, rebuilt;
                BesideEvents::run([&] {
                    verified = TableMaintenance::verifyTable(job, table);
                    // Every table is rebuilt, damaged or not: a rebuild of a
                    // sound table gives back the same rows.
                    if (!verifyCouldNotRun(verified))
                        rebuilt = TableMaintenance::rebuildTable(job, table);
                });
                if (verifyCouldNotRun(verified))
                    raiseVerifyFailure(verified);
                if (rebuilt.failure == TableMaintenance::Failure::NoDefinition) {
                    note(table + QStringLiteral(" 数据文件数据结构错误，不能修复！"));
                } else if (const QString stop = stopCause(rebuilt); !stop.isEmpty()) {
                    // Every table after it would fail for the same cause:
                    // the repair stops here, the table as it was.
                    note(table + QStringLiteral(" 数据文件修复失败！") + stop);
                    break;
                } else if (!rebuilt.ok()) {
                    note(table + QStringLiteral(" 数据文件修复失败！"));
                }
                else if (rebuilt.rowsSetAside > 0)
                    note(table + QStringLiteral(" 有 %1 条记录关键字重复或必填数据为空，已移到表 %2 中")
                                     .arg(rebuilt.rowsSetAside)
                                     .arg(rebuilt.setAsideTable));
                PBProgressBar->setValue(i);
                PBProgressBar->repaint();
            }
            // Attachment bodies and their rows: a crash or a store copied
            // back by hand can leave one without the other.
            audit = AttachmentStore::Audit(db, jobStart);
            for (const QString &name : std::as_const(audit.strayFiles))
                note(QStringLiteral("电子文档文件夹中的文件 ") + name + QStringLiteral(" 没有对应的记录"));
            for (const QString &name : std::as_const(audit.keptOldBodies))
                note(QStringLiteral("电子文档 ") + name.mid(5) + QStringLiteral(" 的替换过程曾被中断，原来的文件保留为 ")
                     + name + QStringLiteral("，请核对后手工处理"));
            for (const AttachmentStore::MissingBody &m : std::as_const(audit.missing))
                note(QLatin1String(m.kind->table) + QStringLiteral(" 中的记录 ") + m.id + QStringLiteral(" (\"")
                     + m.title + QStringLiteral("\") 的文件不存在"));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_messages = messages.lines();
    // A repair that a failure stopped is never reported as complete: the
    // lines found before it are shown, then the failure goes on to the
    // exception handler.
    if (!failure && m_messages.isEmpty()) {
        ShowWarning(QStringLiteral("数据库文件修复完成"));
    } else if (!m_messages.isEmpty()) {
        ForceForeground(&messages);
        messages.showModalIfAny();
    }
    if (!audit.clean()
        && AskYesNoDefaultNo(QStringLiteral("是否删除没有记录的电子文档文件和文件不存在的电子文档记录"))
        && !AttachmentStore::CleanUp(db, audit))
        ShowWarning(QStringLiteral("电子文档清理过程发生错误"));
    Panel2->repaint();
    if (failure)
        std::rethrow_exception(failure);
}

void ShowDataRebuildForm(QWidget *owner)
{
    if (!CurrentUserIsAdmin) {
        ShowWarning(QStringLiteral("您没有在程序\"数据修复\"中的权限"));
        return;
    }
    // The repair is a job from its window to its last message: its folder
    // dialog, the copy, the rebuild and what it tells. No command starts
    // inside it, whatever delivers the command.
    const JobEvents::Running job;
    UserPrompts::OwnedDialog form(new TDataRebuildForm(owner));
    form.exec();
}
