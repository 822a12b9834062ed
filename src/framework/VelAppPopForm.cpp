/*
 * Builds a pop-up list dialog around a grid, a cached query with an update object, a data source
 * and a row of buttons. The buttons and F3 to F12 call virtual handlers that drive the query. The
 * add, edit and delete handlers first open a pending list and throw SilentAbort when there is
 * nothing to act on. Showing the dialog loads the rights and pushes them and the colours into the
 * query and data source. OK closes as accepted only when the list has a record. The window is
 * hidden rather than freed when it closes, and it cannot close while a record is being edited.
 */
#include "framework/VelAppPopForm.h"

#include <QPushButton>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ComponentHelpers.h"
#include "framework/DialogSupport.h"
#include "framework/FindFormBase.h"
#include "framework/KeyboardFocus.h"
#include "framework/ListedRecords.h"
#include "framework/VelChild.h"
#include "framework/VelControlBase.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "ui_VelAppPopForm.h"

namespace {

// True while the query holds an unsaved new or changed record.
bool editing(const TVelQuery *query)
{
    const DataSetState s = query->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

} // namespace

TVelAppPopForm::TVelAppPopForm(QWidget *owner)
    : TVelFormDialog(owner)
    , m_ui(std::make_unique<Ui::VelAppPopForm>())
{
    m_ui->setupUi(this);
    // A sizeable window of its own over its owner, with the usual boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // The height is fixed at 360, and the width may change only between 553 and 598.
    setMinimumSize(553, 360);
    setMaximumSize(598, 360);

    Ui::VelAppPopForm &ui = *m_ui;
    Panel1 = ui.Panel1;
    Panel2 = ui.Panel2;
    Panel3 = ui.Panel3;
    DBGrid = ui.DBGrid;
    button_cancel = ui.button_cancel;
    button_save = ui.button_save;
    button_edit = ui.button_edit;
    button_delete = ui.button_delete;
    button_add = ui.button_add;
    button_close = ui.button_close;
    button_find = ui.button_find;
    Button_Print = ui.Button_Print;
    button_Ok = ui.button_Ok;

    createController();

    UpdateSQL1 = new UpdateSql(this);
    UpdateSQL1->setObjectName(QStringLiteral("UpdateSQL1"));

    Query = new TVelQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    // Edits are held by the query until they are applied through UpdateSQL1.
    Query->setCachedUpdates(true);
    Query->setUpdateObject(UpdateSQL1);
    Query->setDBNGride(DBGrid);

    DS = new TVelDataSource(Query, this);
    DS->setObjectName(QStringLiteral("DS"));
    // The data source is given the buttons here. ApplyControlStates and ApplyRights are then
    // called on it in FormShow and ConfigureDataSource.
    DS->Button_Add = button_add;
    DS->Button_Edit = button_edit;
    DS->Button_Delete = button_delete;
    DS->Button_Find = button_find;
    DS->Button_Print = Button_Print;
    DS->Button_Save = button_save;
    DS->Button_Cancel = button_cancel;
    DS->Button_Close = button_close;
    DS->setActiveColor(true);
    Query->setVelDS(DS);

    DBGrid->setDataSource(DS);
    DBGrid->setOptions(TGridOption::Titles | TGridOption::Indicator | TGridOption::ColumnResize
                       | TGridOption::ColLines | TGridOption::RowLines | TGridOption::Tabs | TGridOption::RowSelect
                       | TGridOption::AlwaysShowSelection);
    // Double-clicks on a scrolling grid reach its viewport, so the filter is installed there and
    // not on the grid.
    DBGrid->viewport()->installEventFilter(this);

    const struct
    {
        QPushButton *button;
        void (TVelAppPopForm::*handler)();
    } buttons[] = {
        {button_add, &TVelAppPopForm::button_addClick},       {button_edit, &TVelAppPopForm::button_editClick},
        {button_delete, &TVelAppPopForm::button_deleteClick}, {button_save, &TVelAppPopForm::saveClicked},
        {button_cancel, &TVelAppPopForm::button_cancelClick}, {button_find, &TVelAppPopForm::button_findClick},
        {Button_Print, &TVelAppPopForm::Button_PrintClick},   {button_Ok, &TVelAppPopForm::button_OkClick},
        {button_close, &TVelAppPopForm::button_closeClick},
    };
    for (const auto &b : buttons)
        // The handler is virtual: the derived window's own runs.
        connectHandled(b.button, &QPushButton::clicked, this, b.handler);
}

TVelAppPopForm::~TVelAppPopForm()
{
    // As in the form bases: the derived parts are gone, so the data source's
    // window handler is dropped before the controller closes the query,
    // saves the grid's layout and runs the destroy handler.
    DS->setWindowStateChange(nullptr);
    VelChild->WindowDestroying();
    // The grid is detached only after the controller is done, since the teardown above still saves
    // the grid's layout.
    Query->setDBNGride(nullptr);
}

QWidget *TVelAppPopForm::clientArea() const
{
    return Panel3;
}

void TVelAppPopForm::adoptClientForm(QWidget *client, const QString &clientName)
{
    adoptFormName(client, clientName);
    // The window keeps its size: the container takes the form's height and
    // the grid what is left.
    client->setFixedHeight(client->height());
}

// ---- creation, show, close ----------------------------------------------------------------

void TVelAppPopForm::FormCreate()
{
    // This is the default until FormShow loads the real rights. If no names are set, adding stays
    // allowed.
    Rights.Add = true;
    VelChild->DataBaseName = QLatin1String(MainDatabaseName);
    DateSeparator = QLatin1Char('-');
    ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    TwoDigitYearCenturyWindow = 70;
    VelChild->Language = LanguageName;
    VelChild->Color = FormColor;
    VelChild->LabelColor = ::LabelColor;
    VelChild->EditColor = ::EditColor;
    VelChild->ColorOnFocus = FocusColor;
    VelChild->SqlType = DatabaseSqlType;
    VelChild->WindowHook = false;
    VelChild->Attach();
    SetFormImeName(this, ImeName);
    // Every database type except SQL Server refreshes the session date here.
    if (DatabaseSqlType != urSql_Server)
        RefreshSessionDate();
}

void TVelAppPopForm::FormShow()
{
    // Without both a compose name and a program name, the rights from FormCreate stay in force.
    if (!ComposeName.isEmpty() && !ProgramName.isEmpty())
        Rights = VelChild->GetRights(ComposeName, ProgramName, CurrentUserID);
    button_add->setEnabled(Rights.Add);
    // Edit and delete follow the add right. No separate right is read for them.
    button_edit->setEnabled(Rights.Add);
    button_delete->setEnabled(Rights.Add);
    Button_Print->setEnabled(Rights.Print);
    // The query and data source are configured on every show, so they pick up the current session
    // date, user and rights.
    ConfigureQuery(Query);
    ConfigureDataSource(DS);
    DS->ApplyControlStates();
    // Tab reads the list, then the button row left to right, with the
    // buttons a window adds to the row in their places.
    DialogSupport::tabAlongLayout(Panel2->layout(), DialogSupport::lastInTabOrder(Panel1));
    // The grid ends with the focus; OK keeps it when the grid cannot take it.
    if (button_Ok->isEnabled() && button_Ok->isVisibleTo(this))
        button_Ok->setFocus();
    DBGrid->setFocus();
}

void TVelAppPopForm::FormCloseQuery(bool &CanClose)
{
    // Closing is refused while a record is unsaved, and the user is told to save or cancel first.
    if (editing(Query)) {
        ShowWarning(QStringLiteral("必须先保存或取消新增的数据或修改后的数据"));
        CanClose = false;
    }
}

void TVelAppPopForm::FormClose(TCloseAction &Action)
{
    // The window is only hidden, so the query and its current row are still there after the dialog
    // ends.
    Action = caHide;
}

void TVelAppPopForm::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    // F3 is OK, and the rest match the tool-bar window's keys, with F11 as print.
    KeyboardFocus::pressKeyButton(Key, {{Qt::Key_F3, button_Ok},
                                        {Qt::Key_F5, button_add},
                                        {Qt::Key_F6, button_edit},
                                        {Qt::Key_F7, button_delete},
                                        {Qt::Key_F8, button_save},
                                        {Qt::Key_F9, button_cancel},
                                        {Qt::Key_F10, button_find},
                                        {Qt::Key_F11, Button_Print},
                                        {Qt::Key_F12, button_close}});
}

bool TVelAppPopForm::eventFilter(QObject *watched, QEvent *event)
{
    // The double-click is handled, then still passed on to the base filter.
    if (watched == DBGrid->viewport() && event->type() == QEvent::MouseButtonDblClick)
        DBGridDblClick();
    return TVelFormDialog::eventFilter(watched, event);
}

// ---- query and data source ---------------------------------------------------------------

void TVelAppPopForm::ConfigureQuery(TVelQuery *query)
{
    // The query takes the session's year and month, the user and the work date.
    query->YearMonth = TVelBaseForm::YearMonthOf(SessionDate);
    query->UserName = CurrentUserName;
    query->WorkDate = SessionDate;
    query->setColorOnFocus(FocusColor);
    query->setSqlType(DatabaseSqlType);
}

void TVelAppPopForm::ConfigureDataSource(TVelDataSource *source)
{
    // The rights are copied into the source before ApplyRights, so it applies the current ones.
    source->HookStateChange();
    source->RightAdd = Rights.Add;
    source->RightEdit = Rights.Add;
    source->RightDelete = Rights.Add;
    source->RightPrint = Rights.Print;
    source->RightCheck = Rights.Verify;
    button_add->setEnabled(Rights.Add);
    button_edit->setEnabled(Rights.Add);
    button_delete->setEnabled(Rights.Add);
    source->ApplyRights();
    source->setEditColor(::EditColor);
    source->setBrowseColor(FormColor);
    source->setColorOnFocus(FocusColor);
}

// ---- buttons ---------------------------------------------------------------------------------

void TVelAppPopForm::openPendingList()
{
    // A list that is waiting to be opened is opened first, so the checks below see its rows.
    if (m_listReopen)
        m_listReopen->openNow();
}

void TVelAppPopForm::requireOpenQuery()
{
    openPendingList();
    // SilentAbort ends the handler, and any derived override that called it, without showing a
    // message.
    if (!Query->Active())
        throw SilentAbort();
}

void TVelAppPopForm::requireRecords()
{
    openPendingList();
    // Edit and delete need a current record, so an empty list aborts them the same way.
    if (Query->IsEmpty())
        throw SilentAbort();
}

void TVelAppPopForm::button_addClick()
{
    requireOpenQuery();
    Query->AddRecord();
}

void TVelAppPopForm::button_editClick()
{
    requireRecords();
    Query->EditRecord();
}

void TVelAppPopForm::button_deleteClick()
{
    requireRecords();
    Query->RemoveRecord();
}

void TVelAppPopForm::saveClicked()
{
    // The save hands the focus to the button row; where it stays there, it
    // ends on the row's first button that can be pressed, where it shows.
    const auto onward = onScopeExit([this] { KeyboardFocus::focusOnFromHolder(Panel2); });
    button_saveClick();
}

void TVelAppPopForm::button_saveClick()
{
    // Moving the focus first makes the editor being typed in hand its text to the field before the
    // record is saved.
    Panel2->setFocus();
    // Saving is skipped when no record is being added or changed.
    if (editing(Query))
        Query->SaveRecord();
}

void TVelAppPopForm::button_cancelClick()
{
    Query->CancelRecord();
}

void TVelAppPopForm::button_OkClick()
{
    openPendingList();
    // OK on an empty list warns and leaves the dialog open.
    if (Query->IsEmpty()) {
        ShowWarning(QStringLiteral("必须选择一个记录"));
        return;
    }
    // The dialog closes as accepted, with the chosen row current in Query.
    closeWithResult(Accepted);
}

void TVelAppPopForm::button_closeClick()
{
    // Closing rejects the dialog, even when a row is selected.
    closeWithResult(Rejected);
}
