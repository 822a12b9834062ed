// Shows the program's desktop situations on a real screen, for looking at
// them under a window manager (take a screenshot while it is up):
//
//   desktop-show KIND FOLDER [SECONDS]
//     the main window on the register in FOLDER (logged on as an
//     administrator), then by KIND:
//       message   a question with 确定/取消 over the main window
//       help      the help window, as F1 opens it in the main window
//       help-NAME the help window at the page of the window named NAME
//                 (help-LogonForm, help-DataRebuildForm, ...)
//       restore   a restore of a damaged backup file: its failure message
//       function  the user window; `xdotool click` on the main window then
//                 shows whether it stays above
//       pdf       the user list's preview and the save dialog of printing it
//                 to a PDF file
//       deletion  the obsolete-data deletion list over every record
//       chooser   the print chooser
#include "BenchRegistry.h"
#include "ShotSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/DeleteArchivesForm.h"
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "app/UserForm.h"
#include "core/GlobalVarUnit.h"
#include "framework/SelectReportForm.h"
#include "framework/VelBaseForm.h"
#include "platform/AliasConfig.h"
#include "platform/AppPaths.h"
#include "platform/DataEngine.h"
#include "platform/QtTranslations.h"
#include "platform/UserPrompts.h"
#include "ui_MainForm.h"

namespace {

// The real message box, except for the questions a scenario answers itself.
void answerQuestions(const QStringList &yes, const QStringList &no)
{
    UserPrompts::setMessageHandler([yes, no](const UserPrompts::Message &m) {
        for (const QString &t : yes)
            if (m.text.contains(t))
                return QMessageBox::Yes;
        for (const QString &t : no)
            if (m.text.contains(t))
                return QMessageBox::No;
        UserPrompts::setMessageHandler({});
        const QMessageBox::StandardButton answer = UserPrompts::show(m);
        answerQuestions(yes, no);
        return answer;
    });
}

bool startAsAdministrator(const QString &folder)
{
    if (!AliasConfig::setAlias(AliasConfig::DefaultAlias, folder))
        return false;
    SetStartupChoiceHook([](StartupChoice) {
        Database &db = Database::instance();
        CurrentUserID = QStringLiteral("u01");
        CurrentUserName = QStringLiteral("张三");
        CurrentUserIsAdmin = true;
        db.exec("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = 'u01'");
        db.exec(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,"
                               "DELETE_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,CURRENCY_RIGHT) SELECT 'u01',"
                               "COMPOSE_ID,PROGRAM_ID,'是','是','是','是','是','是','是' FROM SYS_PROGRAM_TABLE"));
        return true;
    });
    return StartApplication();
}

template <class Form>
Form *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<Form *>(w); f && f->isVisible())
            return f;
    return nullptr;
}

int desktopShow(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    const QString kind = args[0];
    QTemporaryDir root;
    AppPaths::setRootOverride(root.path());
    QtTranslations::install(*qApp);
    answerQuestions({QStringLiteral("恢复数据库")}, {QStringLiteral("是否备份数据")});
    if (!startAsAdministrator(args[1]))
        return 1;
    TMainForm *main = MainForm;
    main->move(0, 0);
    main->resize(1200, 800);
    main->show();

    QTimer::singleShot(800, qApp, [main, kind] {
        if (kind == QLatin1String("message")) {
            UserPrompts::Message m;
            m.kind = UserPrompts::Kind::Question;
            m.title = QStringLiteral("提示信息");
            m.text = QStringLiteral("是否保存修改的资料?");
            m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
            UserPrompts::show(m);
        } else if (kind == QLatin1String("help")) {
            Help::Show(QStringLiteral("MainForm"), main);
        } else if (kind.startsWith(QLatin1String("help-"))) {
            Help::Show(kind.mid(5), main);
        } else if (kind == QLatin1String("restore")) {
            static QTemporaryDir dir;
            const QString bad = dir.filePath(QStringLiteral("damaged.bak"));
            QFile f(bad);
            if (f.open(QIODevice::WriteOnly))
                f.write("this is no backup archive");
            f.close();
            UserPrompts::setFileHandler([bad](const UserPrompts::FileRequest &) { return bad; });
            main->ui->N22->trigger();
        } else if (kind == QLatin1String("function")) {
            main->ui->USERMENU->trigger();
        } else if (kind == QLatin1String("pdf")) {
            main->ui->USERMENU->trigger();
            if (auto *users = topLevel<TUserForm>())
                users->button_printClick();
            QTimer::singleShot(800, qApp, [] {
                UserPrompts::FileRequest r;
                r.mode = UserPrompts::FileRequest::SaveFile;
                r.title = QStringLiteral("打印到PDF文件");
                r.filter = QStringLiteral("PDF文件 (*.pdf)");
                UserPrompts::chooseFile(r);
            });
        } else if (kind == QLatin1String("deletion")) {
            bench::answerFindWithAllData();
            auto *list = TVelBaseForm::Create<TDeleteArchivesForm>(nullptr);
            list->exec();
        } else if (kind == QLatin1String("chooser")) {
            TSelectReportForm chooser(main);
            chooser.setWindowTitle(QStringLiteral("打印选择窗口"));
            chooser.RadioButton1->setText(QStringLiteral("打印档案列表"));
            chooser.RadioButton2->setText(QStringLiteral("打印档案卡片"));
            UserPrompts::execDialog(&chooser);
        }
    });
    QTimer::singleShot((args.size() > 2 ? args[2].toInt() : 20) * 1000, qApp, &QApplication::quit);
    qApp->exec();
    FinishApplication();
    return 0;
}

VEL_BENCH_SCENARIO("desktop-show", "KIND FOLDER [SECONDS]  the main window and one desktop situation", false,
                   desktopShow);

} // namespace
