#include "app/ProgramEntry.h"

#include "ui_MainForm.h"
#include "app/AboutForm.h"
#include "app/DefinitionWindows.h"
#include "app/DetailQueryWindows.h"
#include "app/HelpWindow.h"
#include "app/ImportWindows.h"
#include "app/LendWindows.h"
#include "app/WireFieldDesigners.h"
#include "core/DataModule.h"
#include "platform/DataFolderLock.h"
#include "app/DataRebuildForm.h"
#include "app/DeleteDataForm.h"
#include "app/EnrolForm.h"
#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "app/LogonForm.h"
#include "app/MainForm.h"
#include "app/SetAutoIDForm.h"
#include "app/ShowForm.h"
#include "app/UserWindows.h"
#include "app/WireArchiveForm.h"
#include "app/WireAttachmentWindows.h"
#include "core/VelFun.h"
#include "definitions/ArchiveTypeForm.h"
#include "framework/IndexBuildWindow.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelMain.h"
#include "platform/DataEngine.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <exception>
#include <memory>

static StartupChoiceHook &choiceHook()
{
    static StartupChoiceHook hook;
    return hook;
}

void SetStartupChoiceHook(StartupChoiceHook hook) { choiceHook() = std::move(hook); }

bool RunLogonOrEnrol(StartupChoice choice)
{
    // Created with no owner (nothing is open yet), shown modally and freed here.
    QDialog *made = nullptr;
    if (choice == StartupChoice::Logon)
        made = LogonForm = new TLogonForm();
    else
        made = EnrolForm = new TEnrolForm();
    UserPrompts::OwnedDialog window(made);
    return window.exec() == QDialog::Accepted;
}

void RunSplash(TShowForm *splash)
{
    splash->show();
    splash->repaint();
    while (splash->tmMainTimer->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

StartupChoice ChooseLogonOrEnrol()
{
    const double admins = GetSqlNumber(QLatin1String(MainDatabaseName),
                                       QStringLiteral("SELECT  Count(USE_ID) from SYS_USER_TABLE WHERE  SYS_USER ='是'"));
    return admins > 0 ? StartupChoice::Logon : StartupChoice::Enrol;
}

bool StartApplication()
{
    StartupAborted = false;
    ApplicationTitle = QStringLiteral("档案管理系统");
    // The register's missing indexes are built when the main window opens it,
    // under the busy window.
    IndexBuildWindow::install();

    if (!DM)
        DM = new TDM(qApp);
    else
        DM->DataModuleCreate();
    if (StartupAborted)
        return false;

    MainForm = new TMainForm();
    if (StartupAborted)
        return false;
    KeyboardFocus::install();
    WireUserWindows(MainForm);
    WireArchiveTypeForm(MainForm);
    WireArchiveForm(MainForm);
    WireImportWindows(MainForm);
    WireAttachmentWindows();
    WireLendWindows(MainForm);
    WireFieldDesigners(MainForm);
    WireQueryArchiveDetailForm(MainForm);
    MainForm->SetCommand(MainForm->ui->N7, [] { ShowDeleteDataForm(MainForm); });
    MainForm->SetCommand(MainForm->ui->N26, [] { ShowDataRebuildForm(MainForm); });
    MainForm->SetCommand(MainForm->ui->N28, [] { ShowSetAutoIDForm(MainForm); });
    TEnrolForm::SetNumberingSettingsDialog([] { ShowSetAutoIDForm(MainForm); });

    const StartupChoice choice = ChooseLogonOrEnrol();
    qInfo("startup: %s", choice == StartupChoice::Logon ? "logon" : "enrolment");
    const StartupChoiceHook &hook = choiceHook();
    return hook ? hook(choice) : RunLogonOrEnrol(choice);
}

void FinishApplication()
{
    delete MainForm;
    MainForm = nullptr;
    delete AboutForm;
    AboutForm = nullptr;
    delete DM;
    DM = nullptr;
    Database::instance().close();
    IndexBuildWindow::uninstall();
}

// For scripted runs: VEL_PROMPT_LOG names a file to which every message box is
// appended (kind, title, text on one line) and answered with its default.
static void installPromptLog()
{
    const QString path = qEnvironmentVariable("VEL_PROMPT_LOG");
    if (path.isEmpty())
        return;
    UserPrompts::setMessageHandler([path](const UserPrompts::Message &m) {
        QFile f(path);
        if (f.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&f);
            QString text = m.text;
            text.replace('\n', QStringLiteral("\\n")).replace('\r', QStringLiteral("\\r"));
            out << int(m.kind) << '\t' << m.title << '\t' << text << '\n';
        }
        if (m.defaultButton != QMessageBox::NoButton)
            return m.defaultButton;
        return (m.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
}

int ProgramEntry()
{
    installPromptLog();
    Help::Install();
    // A second copy only asks the running one to come forward, before anything
    // touches the database or the disk.
    ApplicationTitle = QStringLiteral("档案管理系统");
    auto copy = std::make_unique<TRunningCopy>(ApplicationTitle);
    if (copy->IsSecondCopy())
        return 0;
    TVelMain::SetClaimedCopy(std::move(copy));
    {
        TShowForm splash;
        RunSplash(&splash);
    }
    int code = 0;
    try {
        if (StartApplication()) {
            // Closing the main window ends the program even when a window
            // that Qt still counts as shown is left over (one taken away from
            // outside): the program never runs on without its main window.
            QObject::connect(MainForm, &TMainForm::Closed, qApp, [] { QCoreApplication::exit(0); },
                             Qt::QueuedConnection);
            MainForm->show();
            code = QApplication::exec();
        }
    } catch (const DataFolderInUseError &e) {
        // Another copy (another settings folder or alias on the same data)
        // has the database open: this one says which folder and ends.
        ShowWarning(e.message());
        code = 1;
    } catch (const EngineError &e) {
        // Another program's lock refused the register's upgrade at its open:
        // the register is as it was, and the user learns what to do.
        if (e.lockedByOtherProgram())
            ShowWarning(QStringLiteral("档案库正被其它程序使用，本系统不能启动，档案库没有改变。"
                                       "请关闭正在使用档案库的其它程序后重新启动本系统"));
        else
            HandleAppException(nullptr, std::current_exception());
        code = 1;
    } catch (...) {
        // A failure of the data module or the main window ends the program
        // with its message.
        HandleAppException(nullptr, std::current_exception());
        code = 1;
    }
    FinishApplication();
    return code;
}
