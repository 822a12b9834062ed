#include "framework/VelBaseForm.h"

#include <QDate>
#include <QLayout>

#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/VelChild.h"
#include "framework/VelDataSource.h"
#include "framework/VelSetForm.h"
#include "framework/WindowRoutines.h"
#include "ui_VelBaseForm.h"

TVelBaseForm::TVelBaseForm(QWidget *owner)
    : TVelFormDialog(owner)
    , m_ui(std::make_unique<Ui::VelBaseForm>())
{
    m_ui->setupUi(this);
    // A window of its own above its owner, with a title, system menu and
    // minimise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    createController();
    VelSetForm = new TVelSetForm(this);
}

TVelBaseForm::~TVelBaseForm()
{
    // A window deleted without being closed: its derived parts are gone, so
    // the data sources' window handlers (which may reach into them) are
    // dropped before the controller closes the data sets and runs the base's
    // destroy handling.
    for (TVelDataSource *source : findChildren<TVelDataSource *>())
        source->setWindowStateChange(nullptr);
    if (VelChild)
        VelChild->WindowDestroying();
}

QWidget *TVelBaseForm::clientArea() const
{
    return m_ui->BaseClient;
}

void TVelBaseForm::adoptClientForm(QWidget *client, const QString &clientName)
{
    adoptFormName(client, clientName);
    // The window grows or shrinks so that the client gets the form's size.
    const QSize designed = client->size();
    if (layout())
        layout()->activate();
    resize(designed + (size() - client->size()));
}

// ---- creation -------------------------------------------------------------------------

void TVelBaseForm::FormCreate()
{
    VelSetForm->DataBaseName = QLatin1String(MainDatabaseName);
    DateSeparator = QLatin1Char('-');
    ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    TwoDigitYearCenturyWindow = 70;

    VelChild->DataBaseName = QLatin1String(MainDatabaseName);
    VelChild->Language = LanguageName;
    VelChild->Color = FormColor;
    VelChild->LabelColor = ::LabelColor;
    VelChild->EditColor = ::EditColor;
    VelChild->ColorOnFocus = FocusColor;
    VelChild->SqlType = DatabaseSqlType;
    VelChild->Attach();

    VelSetForm->ApplyImeName(ImeName);

    RefreshSessionDate();
    m_closing = false;
    MenuGroupKind = false;
}

// ---- show, close, destroy ------------------------------------------------------------------

void TVelBaseForm::FormShow()
{
    lockMenus(false);
    if (!m_fontSet) {
        m_fontSet = true;
        QFont f = font();
        f.setFamilies({QStringLiteral("宋体")});
        f.setPointSize(9);
        setFont(f);
    }
}

void TVelBaseForm::FormClose(TCloseAction &Action)
{
    Action = caFree;
    m_closing = true;
}

void TVelBaseForm::FormDestroy()
{
    lockMenus(true);
}

// Locks the window's menu groups on its first show and releases exactly the
// locks it took when it goes, whether or not it was closed first: a window
// freed before its first show, or freed without a close, leaves the nesting
// counters as it found them.
void TVelBaseForm::lockMenus(bool enable)
{
    if (!enable) {
        if (m_menusLocked)
            return;
        m_menusLocked = true;
        m_lockedKind = MenuGroupKind;
        m_mainLocked = !MainMenu.isNull();
        m_subLocked = !SubMenu.isNull();
    } else if (!m_menusLocked) {
        return;
    }
    if (m_mainLocked)
        EnableMenuGroup(MainToolBar, MainMenu, enable, m_lockedKind, DetailMenuLocks, MasterMenuLocks);
    if (m_subLocked)
        EnableSubMenuGroup(SubToolBar, SubMenu, enable, m_lockedKind, DetailSubMenuLocks, MasterSubMenuLocks);
    if (enable)
        m_menusLocked = m_mainLocked = m_subLocked = false;
}

// ---- query and data source ---------------------------------------------------------------

QString TVelBaseForm::YearMonthOf(const QString &sessionDate)
{
    return sessionDate.mid(0, 4) + sessionDate.mid(5, 2);
}

QString TVelBaseForm::DayTextOf(const QString &sessionDate)
{
    const QDate date = QDate::fromString(sessionDate, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        return date.toString(QStringLiteral("yyyyMMdd"));
    QString digits = sessionDate;
    digits.remove(QLatin1Char('-'));
    return digits;
}

void TVelBaseForm::ConfigureQuery(TVelQuery *query)
{
    query->YearMonth = YearMonthOf(SessionDate);
    query->DayText = DayTextOf(SessionDate);
    query->UserName = CurrentUserName;
    query->WorkDate = SessionDate;
    query->setColorOnFocus(FocusColor);
    query->setSqlType(DatabaseSqlType);
    query->setDatabaseName(QLatin1String(MainDatabaseName));
}

void TVelBaseForm::ConfigureDataSource(TVelDataSource *source)
{
    source->HookStateChange();
    // The rights window offers the add right only: editing and deleting follow it.
    source->RightAdd = Rights.Add;
    source->RightEdit = Rights.Add;
    source->RightDelete = Rights.Add;
    source->RightPrint = Rights.Print;
    source->RightCheck = Rights.Verify;
    source->ApplyRights();
    source->setEditColor(::EditColor);
    source->setBrowseColor(FormColor);
    source->setColorOnFocus(FocusColor);
}
