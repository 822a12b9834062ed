#include "app/MainForm.h"
#include "core/ExceptionHandler.h"
#include "reports/DefaultReports.h"
#include "app/HelpWindow.h"
#include "app/AboutForm.h"
#include "core/DataModule.h"
#include "core/DatabaseBackup.h"
#include "core/DatabaseRestore.h"
#include "core/GlobalVarUnit.h"
#include "app/MainIcons.h"
#include "core/VelBackupFile.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelPackTable.h"
#include "framework/VelThread.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"
#include "platform/JobEvents.h"
#include "framework/ComponentHelpers.h"
#include "framework/VelMain.h"
#include "framework/WindowMessages.h"
#include "platform/PictureLoader.h"
#include "platform/SettingsStore.h"
#include "platform/UserPrompts.h"
#include "ui_MainForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QTimer>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOption>
#include <QShowEvent>
#include <QToolBar>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <cmath>

TMainForm *MainForm = nullptr;

QString ProgramFolderOf(const QString &databaseFolder)
{
    if (databaseFolder.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(QFileInfo(databaseFolder).absoluteFilePath());
    const int slash = clean.lastIndexOf('/');
    if (slash <= 0)
        return QStringLiteral("/");
    return clean.left(slash);
}

QString NoRightText(const QString &program)
{
    return QStringLiteral("您没有在程序\"") + program + QStringLiteral("\"中的权限");
}

QString RestartAfterRestoreText()
{
    return QStringLiteral("数据库已经恢复，请退出本系统并重新启动后再继续工作");
}

// To assistive technology a desktop icon is a button named by its caption,
// whose press action does what a double click does.
namespace {
class DesktopIconAccessible : public QAccessibleWidget
{
public:
    explicit DesktopIconAccessible(QWidget *icon) : QAccessibleWidget(icon, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !widget()->isEnabled())
            return;
        const QPointF at = QRectF(widget()->rect()).center();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, widget()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &click);
    }
};
} // namespace

namespace {

// The menu bar's item that the keyboard has reached (after Alt or F10) is
// drawn as the mouse's is, so that the clerk sees where the arrows stand;
// Alt alone puts the keyboard on the menu bar.
class MenuBarKeysStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_MenuBarItem && (option->state & State_Selected)) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                QStyleOptionMenuItem shown(*item);
                shown.state |= State_Sunken;
                QProxyStyle::drawControl(element, &shown, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Tab over the tool bar and the desktop icons (Enter and Space on an icon
// are the window's event filter's), F10 and Alt on the menu bar.
void setUpMainKeyboard(TMainForm *main, Ui::MainForm &ui)
{
    // Tab reaches the tool bar's buttons, then the desktop's icons, in
    // reading order; Enter or Space on an icon opens its window as a double
    // click does.
    QWidget *previous = nullptr;
    auto chain = [&previous](QWidget *w) {
        w->setFocusPolicy(Qt::TabFocus);
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (QAction *a : ui.ToolBar1->actions())
        if (QWidget *b = ui.ToolBar1->widgetForAction(a))
            chain(b);
    for (QLabel *icon : {ui.Image17, ui.Image13, ui.Image22, ui.Image20, ui.Image8})
        chain(icon);

    auto *menuStyle = new MenuBarKeysStyle(QStyleFactory::create(main->style()->name()));
    menuStyle->setParent(ui.MainMenu);
    ui.MainMenu->setStyle(menuStyle);

    // F10 opens the first menu, as in the system's own windows.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), main);
    f10->setContext(Qt::WindowShortcut);
    connectHandled(f10, &QShortcut::activated, main, [&ui] {
        for (QAction *a : ui.MainMenu->actions())
            if (a->menu() && a->isVisible() && a->isEnabled()) {
                ui.MainMenu->setActiveAction(a);
                return;
            }
    });
}

} // namespace

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainForm)
{
    ui->setupUi(this);
    // The fourth menu is designed with a single blank as caption (the form
    // file cannot keep a caption that is only white space).
    ui->N3->setTitle(QStringLiteral(" "));
    SetApplicationMainWindow(this);

    VelMain = new TVelMain(this);
    VelMain->MainMenu = ui->MainMenu;
    VelMain->MainMenuIndex = 3;
    VelMain->ImageFile = QStringLiteral("VelArchives");
    VelMain->HideToolBar = false;
    VelMain->IsHidePanel = false;

    VelBackupFile = new TVelBackupFile(this); // all files, fastest, no volume limit
    VelBackupFile->setObjectName(QStringLiteral("VelBackupFile"));
    VelPackTable = new TVelPackTable(this);
    VelPackTable->DataBase = DM ? DM->MainDatabase : nullptr;
    VelThread = new TVelThread(this);
    VelThread->setObjectName(QStringLiteral("VelThread"));
    VelThread->Caption = QStringLiteral("正在备份数据.....");
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));

    StatusPanel0 = new QLabel(this);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    for (QLabel *l : {StatusPanel0, StatusPanel1}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        ui->VelStatusBar->addWidget(l, l == StatusPanel1 ? 1 : 0);
    }
    ui->VelStatusBar->setSizeGripEnabled(false);
    QPalette pal = ui->Panel1->palette();
    pal.setColor(QPalette::Window, ColorFromBgr(0xC08000));
    ui->Panel1->setPalette(pal);
    for (QWidget *white : {static_cast<QWidget *>(ui->PanelShow), static_cast<QWidget *>(ui->PanelArchives)}) {
        QPalette p = white->palette();
        p.setColor(QPalette::Window, Qt::white);
        white->setPalette(p);
    }

    buildPictures();
    connectMenu();
    setUpMainKeyboard(this, *ui);
    // The main window's own jobs.
    SetCommand(ui->N5, [this] { BackupDatabase(); });
    SetCommand(ui->N22, [this] { RestoreDatabase(); });
    SetCommand(ui->N10, [this] { N10Click(); });
    SetCommand(ui->N6, [this] { N6Click(); });
    SetCommand(ui->N11, [this] { N11Click(); });

    FormCreate();
}

TMainForm::~TMainForm()
{
    if (ApplicationMainWindow() == this)
        SetApplicationMainWindow(nullptr);
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::FormCreate()
{
    // 1. The window covers the screen's work area: maximised, so that the
    //    desktop's panels and task bar stay reachable.
    QRect screen(0, 0, 1024, 768);
    QRect work = screen;
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        screen = s->geometry();
        work = s->availableGeometry();
    }
    setGeometry(work);
    setWindowState(windowState() | Qt::WindowMaximized);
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
    //    Panel 1 takes the rest of the bar (the screen's width less panel 0's)
    //    without holding the window wider than the screen.
    const int panel0 = int(std::lround(screen.width() / 5.0 * 3));
    StatusPanel0->setFixedWidth(panel0);
    StatusPanel0->setText(ApplicationTitle);
    const QDate today = QDate::currentDate();
    StatusPanel1->setText(today.toString(QStringLiteral("yyyy")) + QStringLiteral("年")
                          + today.toString(QStringLiteral("MM")) + QStringLiteral("月")
                          + today.toString(QStringLiteral("dd")) + QStringLiteral("日"));

    // 6. Folders: the database folder is the alias's, the program folder its parent.
    const QString aliasPath = GetAliasPath(DM->MainDatabase->AliasName);
    DatabaseFolder = aliasPath.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(aliasPath).absoluteFilePath());
    ProgramFolder = ProgramFolderOf(DatabaseFolder);

    // 7. The database leaves no stray table or memo files, so nothing of the
    //    program folder (which may hold the user's own files) is deleted.
    //    Only the staging folder of a restore killed before its end goes; the
    //    folder is this copy's now that its database is open.
    //    So do the private copies of the register that a backup killed
    //    before its end left where backups go, the unfinished copy of the
    //    register that a restore killed while it kept one left, and the
    //    folder that a repair killed while it copied the register left.
    if (!DatabaseFolder.isEmpty()) {
        TVelBackupFile::RemoveLeftStaging(DatabaseFolder);
        DatabaseRestore::RemoveLeftPart(DatabaseFolder);
    }
    if (QString backups; SettingsStore::readString(QStringLiteral("VelArchivesData"), backups) && !backups.isEmpty())
        DatabaseBackup::RemoveLeftCopies(backups);
    if (!ProgramFolder.isEmpty())
        DatabaseBackup::RemoveLeftCopies(ProgramFolder);
    DatabaseBackup::RemoveLeftCopies(QDir::tempPath());
    DatabaseBackup::RemoveLeftFolderCopy();

    // 8. The window manager; a second running copy ends here.
    VelMain->Attach();
    if (VelMain->IsSecondCopy())
        StartupAborted = true;

    // 8a. The bodies of the reports the register started with, where one is
    //     missing (a body the office changed is kept as it is). A failure is
    //     logged; printing such a report then names the missing file.
    if (!StartupAborted)
        default_reports::deliverMissing(DM->MainDatabase->Connection(), DatabaseFolder);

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
        if (bgr >= 0 && bgr <= 0xFFFFFF) {
            QPalette pal = ui->Panel1->palette();
            pal.setColor(QPalette::Window, ColorFromBgr(quint32(bgr)));
            ui->Panel1->setPalette(pal);
        }
    }
}

// ---- pictures and wiring ----------------------------------------------------------

void TMainForm::buildPictures()
{
    const struct
    {
        QAction *item;
        MainPicture picture;
    } menuPictures[] = {
        {ui->MenuArchiveType, MainPicture::ArchiveTypes},
        {ui->N13, MainPicture::ArchiveRecords},
        {ui->N1, MainPicture::DetailQuery},
        {ui->N24, MainPicture::LendRecords},
        {ui->EXCEL1, MainPicture::ExcelImport},
        {ui->N16, MainPicture::Company},
        {ui->USERMENU, MainPicture::Users},
        {ui->CHANGEPASSWORDMENU, MainPicture::Password},
        {ui->N5, MainPicture::Backup},
        {ui->N22, MainPicture::Restore},
        {ui->N7, MainPicture::DeleteData},
        {ui->N26, MainPicture::Repair},
        {ui->N28, MainPicture::Numbering},
        {ui->EXITMENU, MainPicture::Exit},
        {ui->F11, MainPicture::Help},
        {ui->N2, MainPicture::About},
        {ui->ToolButton2, MainPicture::ArchiveRecords},
        {ui->ToolButton5, MainPicture::DetailQuery},
        {ui->ToolButton1, MainPicture::LendRecords},
        {ui->ToolButton3, MainPicture::Backup},
        {ui->ToolButton4, MainPicture::Exit},
    };
    for (const auto &m : menuPictures)
        m.item->setIcon(MainPictureIcon(m.picture));

    const struct
    {
        QLabel *icon;
        MainPicture picture;
        QAction *item;
    } desktop[] = {
        {ui->Image17, MainPicture::ArchiveTypes, ui->MenuArchiveType},
        {ui->Image13, MainPicture::ArchiveRecords, ui->N13},
        {ui->Image22, MainPicture::DetailQuery, ui->N1},
        {ui->Image20, MainPicture::LendRecords, ui->N24},
        {ui->Image8, MainPicture::ExcelImport, ui->EXCEL1},
    };
    for (const auto &d : desktop) {
        d.icon->setPixmap(MainPicturePixmap(d.picture, 64));
        // Named by the caption under it ("Image17" stands above "Label17").
        const QString captionName = d.icon->objectName().replace(QLatin1String("Image"), QLatin1String("Label"));
        if (auto *caption = findChild<QLabel *>(captionName))
            d.icon->setAccessibleName(caption->text());
        // Registered as the icon's interface (the cache frees it with the icon).
        QAccessible::registerAccessibleInterface(new DesktopIconAccessible(d.icon));
        d.icon->installEventFilter(this);
        m_desktopIcons[d.icon] = d.item;
    }
    ui->PanelArchives->resize(ui->PanelArchives->sizeHint().expandedTo(QSize(680, 150)));
    ui->PanelMain->installEventFilter(this);
}

void TMainForm::connectMenu()
{
    // The separator above the hidden input-method, picture and colour items is
    // hidden with them.
    const QList<QAction *> system = ui->SYSMENU->actions();
    const int n10 = int(system.indexOf(ui->N10));
    if (n10 > 0 && system.at(n10 - 1)->isSeparator())
        system.at(n10 - 1)->setVisible(false);

    const struct
    {
        QAction *item;
        void (TMainForm::*handler)();
    } handlers[] = {
        {ui->MenuArchiveType, &TMainForm::MenuArchiveTypeClick},
        {ui->N13, &TMainForm::N13Click},
        {ui->N1, &TMainForm::N1Click},
        {ui->N24, &TMainForm::N24Click},
        {ui->EXCEL1, &TMainForm::EXCEL1Click},
        {ui->N16, &TMainForm::N16Click},
        {ui->USERMENU, &TMainForm::USERMENUClick},
        {ui->CHANGEPASSWORDMENU, &TMainForm::CHANGEPASSWORDMENUClick},
        {ui->N5, &TMainForm::N5Click},
        {ui->N22, &TMainForm::N22Click},
        {ui->N7, &TMainForm::N7Click},
        {ui->N26, &TMainForm::N26Click},
        {ui->N28, &TMainForm::N28Click},
        {ui->F11, &TMainForm::F11Click},
        {ui->N2, &TMainForm::N2Click},
        {ui->EXITMENU, &TMainForm::EXITMENUClick},
    };
    for (const auto &h : handlers)
        connectHandled(h.item, &QAction::triggered, this, [this, handler = h.handler] { dispatch(handler); });
    for (QAction *item : {ui->N10, ui->N6, ui->N11})
        connectHandled(item, &QAction::triggered, this, [this, item] {
            if (!refuseWhileJobRuns())
                runCommand(item);
        });

    // Until their windows and jobs are wired in, these stay disabled.
    for (QAction *item : {ui->MenuArchiveType, ui->N13, ui->N1, ui->N24, ui->EXCEL1, ui->N16, ui->USERMENU,
                          ui->CHANGEPASSWORDMENU, ui->N5, ui->N22, ui->N7, ui->N26, ui->N28, ui->N10, ui->N6,
                          ui->N11})
        item->setEnabled(false);

    // A tool button chooses its menu item, and is enabled while the item is.
    const struct
    {
        QAction *button;
        QAction *item;
    } buttons[] = {
        {ui->ToolButton2, ui->N13},
        {ui->ToolButton5, ui->N1},
        {ui->ToolButton1, ui->N24},
        {ui->ToolButton3, ui->N5},
    };
    for (const auto &b : buttons) {
        b.button->setEnabled(b.item->isEnabled());
        connect(b.item, &QAction::enabledChanged, b.button, &QAction::setEnabled);
        QAction *item = b.item;
        connectHandled(b.button, &QAction::triggered, this, [item] { item->trigger(); });
    }
    connectHandled(ui->ToolButton4, &QAction::triggered, this, &TMainForm::close);

    for (const auto &[icon, item] : m_desktopIcons)
        static_cast<QWidget *>(icon)->setEnabled(false);
}

void TMainForm::SetFunctionWindow(QAction *item, TFunctionWindow window)
{
    if (!item)
        return;
    m_windows[item] = std::move(window);
    item->setEnabled(true);
    for (const auto &[icon, iconItem] : m_desktopIcons)
        if (iconItem == item)
            static_cast<QWidget *>(icon)->setEnabled(true);
}

void TMainForm::SetCommand(QAction *item, std::function<void()> run)
{
    if (!item)
        return;
    m_commands[item] = std::move(run);
    item->setEnabled(true);
}

// ---- events -------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    FormShow();
    // The first-show jobs ask questions and may open windows: they run once the
    // window is up, from the event loop.
    if (!m_firstShowQueued) {
        m_firstShowQueued = true;
        QTimer::singleShot(0, this, &TMainForm::FirstShowJobs);
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing would end the program in the middle of the job.
    if (JobEvents::running()) {
        event->ignore();
        ShowOwnedWarning(nullptr, JobEvents::closeRefusalText());
        return;
    }
    // The window manager has already refused the close while function windows
    // are open; here the close goes ahead.
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        FormClose();
        emit Closed();
    }
}


bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // A desktop icon opens its window by Enter, Space or a double click alike.
    const auto openIcon = [this](QAction *item) {
        if (refuseWhileJobRuns())
            return true;
        if (item && item->isEnabled())
            item->trigger();
        else
            ShowWarning(QStringLiteral("请先关闭打开的其它窗口"));
        return true;
    };
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto it = m_desktopIcons.find(watched);
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        if (it != m_desktopIcons.end() && opens && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return openIcon(it->second);
    }
    if (watched == ui->PanelMain && event->type() == QEvent::Resize) {
        CenterDesktop();
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto it = m_desktopIcons.find(watched);
        if (it != m_desktopIcons.end() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            return openIcon(it->second);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormShow()
{
    setWindowTitle(CompanyName + QStringLiteral("档案管理系统"));
    StatusPanel0->setText(ApplicationTitle + QStringLiteral("    当前用户：") + CurrentUserName);
    CenterDesktop();
}

void TMainForm::FormClose()
{
    if (DM)
        DM->MainDatabase->CloseDataSets();
}

void TMainForm::CenterDesktop()
{
    QWidget *main = ui->PanelMain;
    QWidget *show = ui->PanelShow;
    QWidget *icons = ui->PanelArchives;
    show->setGeometry(0, 20, main->width() - 20, main->height() - 40);
    // Halves round to even, so the icons stand where the layout puts them.
    icons->move(int(std::nearbyint((show->width() - icons->width()) / 2.0)),
                int(std::nearbyint((show->height() - icons->height()) / 2.0)));
}

// ---- opening function windows -------------------------------------------------------

void TMainForm::openFunction(const FunctionSpec &fn, void (TMainForm::*handler)())
{
    if (refuseUntilRestart())
        return;
    const auto wired = m_windows.find(fn.item);
    if (wired == m_windows.end())
        return;
    const TFunctionWindow &fw = wired->second;
    auto showForm = [&fw](QWidget *window) -> quintptr {
        if (fw.ShowForm)
            return fw.ShowForm(window);
        window->show();
        window->raise();
        window->activateWindow();
        return WindowId(window);
    };

    // 1. Already open: shown again through its controller.
    if (VelMain->ActivateIfOpen(fn.windowName) == 1) {
        if (QWidget *open = FindTopLevelWindow(fn.windowName))
            showForm(open);
        return;
    }

    // 2. The right to open it.
    QString program = fn.program;
    if (fn.item == ui->N1) {
        DetailQueryTitle = DetailTitle + QStringLiteral("查询管理");
        program = DetailQueryTitle;
    }
    bool allowed = true;
    switch (fn.test) {
    case RightTest::Browse:
        allowed = VelMain->HasBrowseRight(QStringLiteral("档案管理"), program, CurrentUserID);
        break;
    case RightTest::Administrator:
        allowed = CurrentUserIsAdmin;
        break;
    case RightTest::None:
        break;
    }
    if (!allowed) {
        ShowOwnedWarning(nullptr, NoRightText(program));
        return;
    }

    // 3.-5. Created with this window as owner, shown, registered.
    QWidget *window = fw.Create ? fw.Create(this) : nullptr;
    if (!window)
        return;
    if (window->objectName().isEmpty())
        window->setObjectName(fn.windowName);
    const quintptr id = showForm(window);
    auto again = [this, handler] { dispatch(handler); };
    if (fw.Child)
        VelMain->AddChild(fw.Child(window), fn.windowName, again, fn.item->text(), id);
    else
        VelMain->AddChildWindow(fn.windowName, id, again, fn.item->text());
}

void TMainForm::MenuArchiveTypeClick()
{
    openFunction({ui->MenuArchiveType, QStringLiteral("ArchiveTypeForm"), RightTest::Browse,
                  QStringLiteral("档案类别资料录入编辑")},
                 &TMainForm::MenuArchiveTypeClick);
}

void TMainForm::N13Click()
{
    openFunction({ui->N13, QStringLiteral("ArchiveForm"), RightTest::Browse, QStringLiteral("档案资料录入编辑管理")},
                 &TMainForm::N13Click);
}

void TMainForm::N1Click()
{
    openFunction({ui->N1, QStringLiteral("QueryArchiveDetailForm"), RightTest::Browse, DetailQueryTitle},
                 &TMainForm::N1Click);
}

void TMainForm::N24Click()
{
    openFunction({ui->N24, QStringLiteral("QueryArchiveLendForm"), RightTest::Browse,
                  QStringLiteral("档案借阅记录查询管理")},
                 &TMainForm::N24Click);
}

void TMainForm::EXCEL1Click()
{
    openFunction({ui->EXCEL1, QStringLiteral("IntoArchiveForm"), RightTest::Browse, QStringLiteral("EXCEL资料导入管理")},
                 &TMainForm::EXCEL1Click);
}

void TMainForm::N16Click()
{
    openFunction({ui->N16, QStringLiteral("CompanyForm"), RightTest::Browse, QStringLiteral("单位名称录入编辑")},
                 &TMainForm::N16Click);
}

void TMainForm::USERMENUClick()
{
    openFunction({ui->USERMENU, QStringLiteral("UserForm"), RightTest::Administrator, QStringLiteral("人员管理")},
                 &TMainForm::USERMENUClick);
}

void TMainForm::CHANGEPASSWORDMENUClick()
{
    openFunction({ui->CHANGEPASSWORDMENU, QStringLiteral("PasswordChangeForm"), RightTest::None, QString()},
                 &TMainForm::CHANGEPASSWORDMENUClick);
}

// ---- other commands -----------------------------------------------------------------

bool TMainForm::refuseUntilRestart()
{
    if (!m_restartNeeded)
        return false;
    ShowOwnedWarning(nullptr, RestartAfterRestoreText());
    return true;
}

bool TMainForm::refuseWhileJobRuns()
{
    if (!JobEvents::running())
        return false;
    ShowOwnedWarning(nullptr, JobEvents::refusalText());
    return true;
}

void TMainForm::dispatch(void (TMainForm::*handler)())
{
    if (!refuseWhileJobRuns())
        (this->*handler)();
}

bool TMainForm::refuseWhileWindowsOpen()
{
    if (VelMain->CanCloseMainWindow())
        return false;
    ShowOwnedWarning(nullptr, QStringLiteral("请先关闭其它的窗口"));
    return true;
}

void TMainForm::runCommand(QAction *item)
{
    const auto it = m_commands.find(item);
    if (it != m_commands.end() && it->second)
        it->second();
}

void TMainForm::N5Click()
{
    if (refuseUntilRestart())
        return;
    bool allowed = false;
    try {
        allowed = VelMain->HasBrowseRight(QStringLiteral("系统管理"), QStringLiteral("数据备份管理"), CurrentUserID);
    } catch (const EngineError &e) {
        // The rights lie in the register: another program holding it refuses
        // the backup here, and the user hears that no backup was made.
        if (!e.lockedByOtherProgram())
            throw;
        ShowOwnedWarning(nullptr, DatabaseBackup::inUseText() + QStringLiteral("\r\n") + QStringLiteral("数据备份失败"));
        return;
    }
    if (!allowed) {
        ShowOwnedWarning(nullptr, NoRightText(QStringLiteral("数据备份管理")));
        return;
    }
    runCommand(ui->N5);
}

void TMainForm::N22Click()
{
    if (refuseUntilRestart())
        return;
    if (!CurrentUserIsAdmin) {
        ShowWarning(QStringLiteral("只有系统管理员才能有恢复数据库的权限"));
        return;
    }
    runCommand(ui->N22);
}

void TMainForm::N7Click()
{
    if (refuseUntilRestart())
        return;
    if (refuseWhileWindowsOpen())
        return;
    if (!VelMain->HasBrowseRight(QStringLiteral("系统管理"), QStringLiteral("过时数据删除"), CurrentUserID)) {
        ShowOwnedWarning(nullptr, NoRightText(QStringLiteral("过时数据删除")));
        return;
    }
    runCommand(ui->N7);
}

void TMainForm::N26Click()
{
    if (refuseUntilRestart())
        return;
    if (refuseWhileWindowsOpen())
        return;
    if (!CurrentUserIsAdmin) {
        ShowOwnedWarning(nullptr, NoRightText(QStringLiteral("数据修复")));
        return;
    }
    runCommand(ui->N26);
}

void TMainForm::N28Click()
{
    if (refuseUntilRestart())
        return;
    if (!CurrentUserIsAdmin) {
        ShowWarning(QStringLiteral("只有系统管理员才能有设置修改编号方式的权限"));
        return;
    }
    if (refuseWhileWindowsOpen())
        return;
    runCommand(ui->N28);
}

void TMainForm::F11Click() { Help::Show(objectName(), this); }

void TMainForm::N2Click()
{
    if (AboutForm)
        UserPrompts::execDialog(AboutForm);
}

void TMainForm::EXITMENUClick() { close(); }
