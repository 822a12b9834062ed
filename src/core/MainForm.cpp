/*
 * Sets up the application's main window and, in FormCreate, gives it its start-up state. The
 * constructor builds the generated UI, registers the window as the application's main window,
 * configures the TVelMain helper and adds two status-bar labels, then calls FormCreate. FormCreate
 * does its numbered steps in order: the database is opened before the steps that look up the alias
 * path or run SQL. The destructor undoes the global registrations. ProgramFolderOf is a helper
 * used in step 6.
 */
#include "core/MainForm.h"
#include "core/AboutForm.h"
#include "core/DataModule.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "framework/ComponentHelpers.h"
#include "framework/VelMain.h"
#include "framework/WindowMessages.h"
#include "platform/PictureLoader.h"
#include "ui_MainForm.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <cmath>

// Cleared by the destructor only while it still points at the window being destroyed.
TMainForm *MainForm = nullptr;

// Builds an absolute, cleaned path and cuts it at its last slash. For example "/data/db/" gives
// "/data", "/db" gives "/", and empty input gives empty. A relative path is resolved against the
// working folder first.
QString ProgramFolderOf(const QString &databaseFolder)
{
    if (databaseFolder.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(QFileInfo(databaseFolder).absoluteFilePath());
    const int slash = clean.lastIndexOf('/');
    // Covers a path whose only slash is the leading one, including "/" itself.
    if (slash <= 0)
        return QStringLiteral("/");
    return clean.left(slash);
}

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainForm)
{
    ui->setupUi(this);
    // Registers this window as the main window before TVelMain is created and FormCreate runs.
    SetApplicationMainWindow(this);

    VelMain = new TVelMain(this);
    VelMain->MainMenu = ui->MainMenu;
    VelMain->MainMenuIndex = 3;
    VelMain->ImageFile = QStringLiteral("VelArchives");
    VelMain->HideToolBar = false;
    VelMain->IsHidePanel = false;

    StatusPanel0 = new QLabel(this);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    for (QLabel *l : {StatusPanel0, StatusPanel1}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        ui->VelStatusBar->addWidget(l);
    }
    QPalette pal = ui->Panel1->palette();
    pal.setColor(QPalette::Window, ColorFromBgr(0xC08000));
    ui->Panel1->setPalette(pal);

    FormCreate();
}

TMainForm::~TMainForm()
{
    // Only clears the registrations that still name this window, so a registration made later for
    // another window is left alone.
    if (ApplicationMainWindow() == this)
        SetApplicationMainWindow(nullptr);
    if (MainForm == this)
        MainForm = nullptr;
    delete ui;
}

void TMainForm::FormCreate()
{
    // 1. Placement over the whole screen.
    QRect screen(0, 0, 1024, 768);
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->geometry();
    move(-4, -4);
    // The window size comes from the primary screen, or 1024x768 when there is none. A 1920x1080
    // screen gives 1929x1055.
    resize(screen.width() + 9, screen.height() - 25);
    // Taken after the resize, so the client height is the new window height less the menu bar's
    // preferred height.
    MainClientHeight = height() - ui->MainMenu->sizeHint().height();
    MainClientWidth = width();

    // 2. Temporary folder and the about window.
    TempFolder = GetTempFolder();
    if (!AboutForm)
        AboutForm = new TAboutForm();

    // 3. Date conventions of the whole process.
    DateSeparator = QLatin1Char('-');
    TimeSeparator = QLatin1Char(':');
    ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    TwoDigitYearCenturyWindow = 70;

    // 4. The database.
    DM->MainDatabase->Open();
    VelMain->DataBaseName = QLatin1String(MainDatabaseName);

    // 5. Status bar.
    const int panel0 = int(std::lround(screen.width() / 5.0 * 3));
    StatusPanel0->setFixedWidth(panel0);
    StatusPanel1->setFixedWidth(qMax(0, screen.width() - panel0));
    StatusPanel0->setText(ApplicationTitle);
    const QDate today = QDate::currentDate();
    StatusPanel1->setText(today.toString(QStringLiteral("yyyy")) + QStringLiteral("年")
                          + today.toString(QStringLiteral("MM")) + QStringLiteral("月")
                          + today.toString(QStringLiteral("dd")) + QStringLiteral("日"));

    // 6. Folders: the database folder is the alias's, the program folder its parent.
    const QString aliasPath = GetAliasPath(DM->MainDatabase->AliasName);
    // An empty alias path leaves both folders empty, which also skips the purge in step 7.
    DatabaseFolder = aliasPath.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(aliasPath).absoluteFilePath());
    ProgramFolder = ProgramFolderOf(DatabaseFolder);

    // 7. Stray table and memo files of the program folder; never in the
    //    database folder itself.
    if (!ProgramFolder.isEmpty() && ProgramFolder != DatabaseFolder)
        PurgeTableFiles(ProgramFolder);

    // 8. The window manager; a second running copy ends here.
    VelMain->Attach();
    // Sets the flag but does not return, so the remaining steps still run.
    if (VelMain->IsSecondCopy())
        StartupAborted = true;

    // 9. Caption.
    CompanyName = GetSqlText(QLatin1String(MainDatabaseName), QStringLiteral("SELECT COMPANY_NAME FROM  SYS_COMPANY_TABLE "));
    setWindowTitle(CompanyName + QStringLiteral("档案管理系统"));

    // 10. Detail title.
    DetailTitle = GetProgramName(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("查询管理"));
    if (DetailTitle.isEmpty())
        DetailTitle = QStringLiteral("档案明细资料");
    DetailQueryTitle = DetailTitle + QStringLiteral("查询管理");
    ui->N1->setText(DetailQueryTitle);
    ui->ToolButton5->setToolTip(DetailQueryTitle);

    // 11. Captions of the two fixed master fields.
    ArchiveIdCaption = QStringLiteral("档案编号");
    ArchiveNameCaption = QStringLiteral("档案名称");

    // 12. Reminder settings.
    ReminderField = ReadSettingText(QStringLiteral("提醒字段"));
    // The setting "否" means no reminder field; ReminderDays is only read when a field is named.
    if (ReminderField == QStringLiteral("否"))
        ReminderField.clear();
    if (!ReminderField.isEmpty())
        ReminderDays = int(std::lround(MoneyToFloat(ReadSettingText(QStringLiteral("提醒天数")))));

    // 13. Numbering scope.
    LoadArchiveIdScope();

    // 14. Background picture; a file that does not read as a picture is left out.
    const QString picture = VelMain->GetImageFile();
    if (!picture.isEmpty()) {
        const auto loaded = PictureLoader::loadFile(picture, PictureLoader::formatForName(picture));
        if (loaded.ok())
            ui->Image1->setPixmap(QPixmap::fromImage(loaded.image));
    }

    // 15. Colour of the background panel.
    const QString colour = ReadRegNumber(QStringLiteral("VelArchivesColor"));
    if (!colour.isEmpty()) {
        const qlonglong bgr = colour.toLongLong();
        // The stored number is used only when it fits in 24 bits; otherwise the panel keeps the
        // colour set in the constructor.
        if (bgr >= 0 && bgr <= 0xFFFFFF) {
            QPalette pal = ui->Panel1->palette();
            pal.setColor(QPalette::Window, ColorFromBgr(quint32(bgr)));
            ui->Panel1->setPalette(pal);
        }
    }
}
