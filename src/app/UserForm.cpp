#include "app/UserForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <memory>
#include <utility>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "app/MainForm.h"
#include "core/PasswordHash.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ComponentHelpers.h"
#include "framework/FindSimpleFormDialog.h"
#include "framework/VelChild.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelPageControl.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/SilentAbort.h"
#include "platform/SqlQuery.h"
#include "platform/UpdateSql.h"
#include "reports/ListReport.h"
#include "reports/ListReportPreview.h"
#include "reports/PrevForm.h"
#include "reports/VelExcel.h"
#include "ui_UserForm.h"

TUserForm *UserForm = nullptr;

namespace {

const QString Yes = QStringLiteral("是");
const QString Active = QStringLiteral("有效");
const QString Stopped = QStringLiteral("停用");
// The program name under which the main window refuses the window.
const QString UsersProgram = QStringLiteral("人员管理");
// What the list reads of a user: every column but the password's hash.
const QString ListedColumns =
    QStringLiteral("USE_ID, USE_NAME, SYS_USER, STOP_RIGHT, NOTE, CREATE_NAME, CREATE_DATE, EDIT_NAME, EDIT_DATE");

// The per-user tables cleared of users that no longer exist when the window
// closes: the rights, then the grid layouts.
const char *const PerUserTables[] = {
    "SYS_RIGHT_TABLE",
    "SYS_SELECT_ARCHIVE_PICTURE_TABLE",
    "SYS_ARCHIVE_DBGRID_TABLE",
    "SYS_SELECT_ARCHIVE_FILE_TABLE",
    "SYS_ARCHIVE_DETAIL_TABLE",
    "SYS_ARCHIVE_LEND_TABLE",
    "SYS_QUERY_ARCHIVE_LEND_TABLE",
    "SYS_QUERY_ARCHIVE_DETAIL_TABLE",
    "SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE",
    "SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE",
};

bool hasCurrent(const DataSet *data)
{
    return data && data->Active() && !data->IsEmpty();
}

} // namespace

namespace user_form_detail {

// Lists one field of every record of a data set in a list box or a combo box,
// shows the data set's current record as the chosen entry and moves the data
// set to the entry the user chooses, then runs the window's handler. A combo
// box shows no entry until the user has chosen one.
class RecordList : public DataLink
{
public:
    RecordList(QListWidget *list, DataSource *source, QString field, std::function<void()> chosen)
        : m_list(list)
        , m_field(std::move(field))
        , m_chosen(std::move(chosen))
    {
        // A new row by the keyboard or the mouse moves the data set; a click
        // on the row that is already current still counts as a choice.
        QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int row) {
            if (!m_filling)
                choose(row);
        });
        connectHandled(list, &QListWidget::itemClicked, list, [this](QListWidgetItem *) {
            if (!m_filling && m_chosen)
                m_chosen();
        });
        // Space chooses the current entry as a click on it does: the
        // keyboard's way to choose the entry that is current already (a
        // sole user, a group's sole program), which no arrow can move to.
        m_space = std::make_unique<SpaceChooses>(list, [this] {
            if (!m_filling && m_chosen && m_list->currentRow() >= 0)
                m_chosen();
        });
        setDataSource(source);
    }
    RecordList(QComboBox *combo, DataSource *source, QString field, std::function<void()> chosen)
        : m_combo(combo)
        , m_field(std::move(field))
        , m_chosen(std::move(chosen))
        , m_showCurrent(false)
    {
        connectHandled(combo, &QComboBox::activated, combo, [this](int index) {
            if (m_filling)
                return;
            m_showCurrent = true;
            choose(index);
        });
        setDataSource(source);
    }
    ~RecordList() override { setDataSource(nullptr); }

    // Runs after the data set moved to another record by any other way than
    // this list (the grid of the other page, a find, a deletion).
    void setMoved(std::function<void()> moved) { m_moved = std::move(moved); }

protected:
    void activeChanged() override { refresh(); }
    void dataSetChanged() override { refresh(); }
    void recordChanged(const Field *) override { refresh(); }
    void layoutChanged() override { refresh(); }
    void dataSetScrolled(int) override
    {
        showCurrent();
        if (m_moved && !m_choosing)
            m_moved();
    }

private:
    void refresh()
    {
        DataSet *data = dataSet();
        const bool active = Active() && data;
        const quint64 stamp = active ? data->changeStamp() : 0;
        const int count = active ? data->RecordCount() : -1;
        if (stamp != m_stamp || count != m_count || !active) {
            m_stamp = stamp;
            m_count = count;
            QStringList texts;
            if (active)
                if (const Field *field = data->FindField(m_field))
                    for (int row = 0; row < count; ++row)
                        texts << data->textAt(row, field);
            m_filling = true;
            if (m_list) {
                m_list->clear();
                m_list->addItems(texts);
            } else {
                m_combo->clear();
                m_combo->addItems(texts);
            }
            m_filling = false;
        }
        showCurrent();
    }

    void showCurrent()
    {
        DataSet *data = dataSet();
        const int row = m_showCurrent && hasCurrent(data) ? data->currentRow() : -1;
        m_filling = true;
        if (m_list)
            m_list->setCurrentRow(row);
        else
            m_combo->setCurrentIndex(row);
        m_filling = false;
    }

    void choose(int row)
    {
        DataSet *data = dataSet();
        if (row >= 0 && hasCurrent(data) && row < data->RecordCount()) {
            m_choosing = true;
            data->setRecNo(row + 1);
            m_choosing = false;
        }
        if (m_chosen)
            m_chosen();
    }

    // Space on a list, handed to `chosen` before the list takes it.
    class SpaceChooses : public QObject
    {
    public:
        SpaceChooses(QListWidget *list, std::function<void()> chosen)
            : m_chosen(std::move(chosen))
        {
            list->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress) {
                const auto *key = static_cast<QKeyEvent *>(event);
                if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat())
                    RunHandled(watched, m_chosen);
            }
            return false;
        }

    private:
        std::function<void()> m_chosen;
    };

    QListWidget *m_list = nullptr;
    std::unique_ptr<SpaceChooses> m_space;
    QComboBox *m_combo = nullptr;
    QString m_field;
    std::function<void()> m_chosen;
    std::function<void()> m_moved;
    bool m_showCurrent = true;
    bool m_filling = false;
    bool m_choosing = false;
    quint64 m_stamp = 0;
    int m_count = -2;
};

} // namespace user_form_detail

using user_form_detail::RecordList;

TUserForm::TUserForm(QWidget *owner)
    : TVelDForm(owner)
    , m_ui(std::make_unique<Ui::UserForm>())
{
    setupClientUi(*m_ui);
    Ui::UserForm &ui = *m_ui;
    PageControl1 = ui.PageControl1;
    SheetUser = ui.SheetUser;
    SheetUserRight = ui.SheetUserRight;
    VelDBEdit1 = ui.VelDBEdit1;
    VelDBEdit2 = ui.VelDBEdit2;
    VelDBComboBox1 = ui.VelDBComboBox1;
    VelDBEdit3 = ui.VelDBEdit3;
    DBGrid1 = ui.DBGrid1;
    VelDBListBoxUser = ui.VelDBListBoxUser;
    VelDBComboBoxCompose = ui.VelDBComboBoxCompose;
    VelDBListBoxProgram = ui.VelDBListBoxProgram;
    Panel6 = ui.Panel6;
    SpeedButton3 = ui.SpeedButton3;
    SpeedButton4 = ui.SpeedButton4;
    CB1 = ui.CB1;
    CB2 = ui.CB2;
    CB3 = ui.CB3;
    CB4 = ui.CB4;
    CB5 = ui.CB5;

    SYS_COMPOSE_TABLEQuery = new TVelQuery(this);
    SYS_COMPOSE_TABLEQuery->setObjectName(QStringLiteral("SYS_COMPOSE_TABLEQuery"));
    SYS_COMPOSE_TABLEQuery->SQL().setText(QStringLiteral("SELECT  *  FROM  SYS_COMPOSE_TABLE "));
    ComposeSource = new DataSource(SYS_COMPOSE_TABLEQuery, this);
    ComposeSource->setObjectName(QStringLiteral("SYS_COMPOSE_TABLEDataSource"));

    SYS_PROGRAM_TABLEQuery = new SqlQuery(this);
    SYS_PROGRAM_TABLEQuery->setObjectName(QStringLiteral("SYS_PROGRAM_TABLEQuery"));
    SYS_PROGRAM_TABLEQuery->setDatabaseName(QLatin1String(MainDatabaseName));
    SYS_PROGRAM_TABLEQuery->SQL().setText(
        QStringLiteral("SELECT  *  FROM  SYS_PROGRAM_TABLE   WHERE COMPOSE_ID = :COMPOSE_ID"));
    ProgramSource = new DataSource(SYS_PROGRAM_TABLEQuery, this);
    ProgramSource->setObjectName(QStringLiteral("SYS_PROGRAM_TABLEDataSource"));

    FindSimpleFormDialog1 = new TFindSimpleFormDialog(this);
    FindSimpleFormDialog1->setObjectName(QStringLiteral("FindSimpleFormDialog1"));

    RepUser = new TListReport(this);
    RepUser->setObjectName(QStringLiteral("RepUser"));
    setUpReport();

    m_userList = std::make_unique<RecordList>(VelDBListBoxUser, DS, QStringLiteral("USE_NAME"),
                                              [this] { VelDBListBoxUserClick(); });
    // The boxes always show the rights of the user the list highlights: the
    // user moved on the other page (or by a find) is shown when this page is.
    m_userList->setMoved([this] {
        if (PageControl1->currentWidget() == SheetUserRight)
            CheckSelect();
    });
    m_composeList = std::make_unique<RecordList>(VelDBComboBoxCompose, ComposeSource, QStringLiteral("COMPOSE_NAME"),
                                                 [this] { VelDBComboBoxComposeClick(); });
    m_programList = std::make_unique<RecordList>(VelDBListBoxProgram, ProgramSource, QStringLiteral("PROGRAM_NAME"),
                                                 [this] { VelDBListBoxProgramClick(); });

    for (QCheckBox *box : {CB1, CB2, CB3, CB4, CB5})
        connectHandled(box, &QCheckBox::toggled, this, [this, box] { boxClicked(box); });
    connectHandled(SpeedButton3, &QPushButton::clicked, this, &TUserForm::SpeedButton3Click);
    connectHandled(SpeedButton4, &QPushButton::clicked, this, &TUserForm::SpeedButton4Click);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TUserForm::PageControl1Change);

    // The user's number is kept in upper case, whatever is typed or pasted.
    connect(VelDBEdit1, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = VelDBEdit1->cursorPosition();
            VelDBEdit1->setText(upper);
            VelDBEdit1->setCursorPosition(at);
        }
    });
}

TUserForm::~TUserForm()
{
    // The look-up lists let go of their data sources before these go.
    m_userList.reset();
    m_composeList.reset();
    m_programList.reset();
    if (UserForm == this)
        UserForm = nullptr;
}

// ---- set-up ---------------------------------------------------------------------------

void TUserForm::setUpFields()
{
    struct Entry
    {
        const char *field, *label, *type;
        bool required, visible;
        const char *findType, *values;
    };
    const Entry entries[] = {
        {"USE_ID", "用户编号", "C", true, true, "T", ""},
        {"USE_NAME", "用户姓名", "C", true, true, "T", ""},
        {"SYS_USER", "是否系统用户", "C", false, false, "", ""},
        {"STOP_RIGHT", "用户状态", "C", true, true, "B", "有效;停用"},
        {"NOTE", "备注", "C", false, true, "", ""},
        {"CREATE_NAME", "建档人员", "C", false, true, "", ""},
        {"CREATE_DATE", "建档日期", "D", false, true, "", ""},
        {"EDIT_NAME", "修改人员", "C", false, true, "", ""},
        {"EDIT_DATE", "修改日期", "D", false, true, "", ""},
    };
    FieldsData = makeSharedArray<TFieldsData>();
    for (const Entry &e : entries) {
        TFieldsData f = FieldEntry(QLatin1String(e.field), QString::fromUtf8(e.label), QLatin1String(e.type),
                                   QLatin1String(e.findType), 0, e.visible, e.required);
        f.ValueList = QString::fromUtf8(e.values);
        FieldsData->push_back(f);
    }

    CheckRules = makeSharedArray<TCheckData>();
    const struct
    {
        const char *field, *base, *message;
    } checks[] = {
        {"USE_ID", "SELECT USE_ID FROM SYS_USER_TABLE WHERE ", "用户编号重复"},
        {"USE_NAME", "SELECT USE_NAME FROM SYS_USER_TABLE WHERE ", "用户名称重复"},
    };
    for (const auto &c : checks) {
        TCheckData rule;
        rule.Conditions[0].FieldName = QLatin1String(c.field);
        rule.Conditions[0].ColumnName = QLatin1String(c.field);
        rule.Conditions[0].FieldType = QStringLiteral("C");
        rule.BaseSql = QLatin1String(c.base);
        rule.KeyField = QLatin1String(c.field);
        rule.Message = QString::fromUtf8(c.message);
        rule.FailIfFound = true;
        CheckRules->push_back(rule);
    }
}

void TUserForm::setUpStatements()
{
    UpdateSQL1->DeleteSQL().setLines(
        {QStringLiteral("delete from SYS_USER_TABLE"), QStringLiteral("where"), QStringLiteral("  USE_ID = :OLD_USE_ID")});
    // The password is left out of the update: an edit here never writes back
    // the password read when the list was opened (which would undo a change
    // the user made meanwhile); passwords change only through their own
    // statements (password change, reset).
    UpdateSQL1->ModifySQL().setLines({QStringLiteral("update SYS_USER_TABLE"), QStringLiteral("set"),
                                      QStringLiteral("  USE_ID = :USE_ID,"), QStringLiteral("  USE_NAME = :USE_NAME,"),
                                      QStringLiteral("  SYS_USER = :SYS_USER,"),
                                      QStringLiteral("  STOP_RIGHT = :STOP_RIGHT,"), QStringLiteral("  NOTE = :NOTE,"),
                                      QStringLiteral("  CREATE_NAME = :CREATE_NAME,"),
                                      QStringLiteral("  CREATE_DATE = :CREATE_DATE,"),
                                      QStringLiteral("  EDIT_NAME = :EDIT_NAME,"),
                                      QStringLiteral("  EDIT_DATE = :EDIT_DATE"), QStringLiteral("where"),
                                      QStringLiteral("  USE_ID = :OLD_USE_ID")});
    setInsertStatement(QString());
}

void TUserForm::setInsertStatement(const QString &passwordHash)
{
    // The list never reads the password column, so that no hash reaches a
    // grid, an editor or what the accessibility tree shows of them: a new
    // user's hash goes into the insert statement itself, quoted as a value.
    UpdateSQL1->InsertSQL().setLines(
        {QStringLiteral("insert into SYS_USER_TABLE"),
         QStringLiteral("  (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT, NOTE, CREATE_NAME, CREATE_DATE,"),
         QStringLiteral("   EDIT_NAME, EDIT_DATE)"), QStringLiteral("values"),
         QStringLiteral("  (:USE_ID, :USE_NAME, ") + (passwordHash.isEmpty() ? QStringLiteral("NULL") : quoteSql(passwordHash))
             + QStringLiteral(", :SYS_USER, :STOP_RIGHT, :NOTE, :CREATE_NAME,"),
         QStringLiteral("   :CREATE_DATE, :EDIT_NAME, :EDIT_DATE)")});
}

void TUserForm::FormCreate()
{
    TVelDForm::FormCreate();
    // The window's rights come from the administrator flag (FormShow), not
    // from a program of the rights table, so it names no program.
    setUpFields();
    Query->setTableName(QStringLiteral("SYS_USER_TABLE.DB"));
    Query->SQL().setText(QStringLiteral("SELECT ") + ListedColumns + QStringLiteral(" FROM  SYS_USER_TABLE "));
    setUpStatements();
    Query->SetFieldsData(FieldsData);
    Query->SetCheckData(CheckRules);
    Query->setDBNGride(DBGrid1);
    // A user's rights rows go with him, in the same transaction.
    Query->setDetailTable(QStringLiteral("SYS_RIGHT_TABLE"));
    Query->setKeyValue(QStringLiteral("USE_ID"));
    Query->setDetailDError(QStringLiteral("用户权限"));
    Query->BeforePost = [this](DataSet &) { QueryBeforePost(); };

    DBGrid1->setDataSource(DS);
    DBGrid1->SetFieldsData(FieldsData);
    DBGrid1->setForce100Rows(true);
    DBGrid1->setOptions(TGridOption::Titles | TGridOption::Indicator | TGridOption::ColumnResize
                        | TGridOption::ColLines | TGridOption::RowLines | TGridOption::RowSelect
                        | TGridOption::AlwaysShowSelection);
    DBGrid1->OnApplyCellAttr = [this](TVelGridBase *, Field *, TGridCellCanvas &canvas, TGridDrawState) {
        DBGrid1ApplyCellAttr(canvas);
    };

    BaseSql = QStringLiteral("SELECT ") + ListedColumns + QStringLiteral(" FROM SYS_USER_TABLE WHERE ");
    OrderSql = QStringLiteral(" ORDER BY USE_ID");
    FindSimpleFormDialog1->SetFieldsData(FieldsData);
    FindSimpleFormDialog1->AllDataText = QStringLiteral("SELECT ") + ListedColumns + QStringLiteral(" FROM SYS_USER_TABLE   ") + OrderSql;

    VelDBComboBox1->addItems({Active, Stopped});

    DS->setWindowStateChange([this](DataSource &) { DSStateChange(); });

    SYS_COMPOSE_TABLEQuery->setDatabaseName(QLatin1String(MainDatabaseName));
    SYS_COMPOSE_TABLEQuery->setSqlType(DatabaseSqlType);
    Query->OpenQuery();
    SYS_COMPOSE_TABLEQuery->OpenQuery();

    PageControl1->setDataSource1(DS);
    PageControl1->HookChanging();
    PageControl1->setCurrentWidget(SheetUser);
}

void TUserForm::FormShow()
{
    TVelDForm::FormShow();
    FindSimpleFormDialog1->ColorOnFocus = FocusColor;
    FindSimpleFormDialog1->ColorNotOnFocus = EditColor;
    FindSimpleFormDialog1->Color = EditColor;

    // Only an administrator keeps users and rights.
    const bool admin = CurrentUserIsAdmin;
    Rights.Add = Rights.Edit = Rights.Delete = Rights.Browse = admin;
    Rights.Print = admin;
    DS->RightAdd = DS->RightEdit = DS->RightDelete = Rights.Add;
    DS->RightPrint = Rights.Print;
    button_add->setEnabled(Rights.Add);
    button_edit->setEnabled(Rights.Add);
    button_delete->setEnabled(Rights.Add);
    button_print->setEnabled(Rights.Print);

    InsertRules = makeSharedArray<TInsertData>();
    // The password is no field of the list: button_addClick gives each new
    // user's insert statement a fresh hash.
    *InsertRules = {InsertRule("CREATE_NAME", "", "A", 0, CurrentUserName),
                    InsertRule("CREATE_DATE", "", "A", 0, SessionDate), InsertRule("STOP_RIGHT", "", "A", 0, Active),
                    InsertRule("SYS_USER", "", "A", 0, QStringLiteral("否"))};
    Query->SetInsertData(InsertRules);

    EditRules = makeSharedArray<TEditData>();
    *EditRules = {EditRule("EDIT_NAME", CurrentUserName), EditRule("EDIT_DATE", SessionDate)};
    Query->SetEditData(EditRules);
    PageControl1Change();
}

void TUserForm::FormClose(TCloseAction &Action)
{
    TVelDForm::FormClose(Action);
    purgeRemovedUsers();
}

void TUserForm::purgeRemovedUsers()
{
    // A statement that fails is passed over; the next one still runs.
    for (const char *table : PerUserTables)
        ExecSql(QLatin1String(MainDatabaseName), QStringLiteral("DELETE FROM ") + QLatin1String(table)
                                                      + QStringLiteral(" WHERE NOT (USE_ID IN(SELECT USE_ID FROM SYS_USER_TABLE))"));
}

// ---- guards -----------------------------------------------------------------------------

void TUserForm::requireAdministrator() const
{
    if (CurrentUserIsAdmin)
        return;
    ShowWarning(NoRightText(UsersProgram));
    throw SilentAbort();
}

QString TUserForm::currentText(DataSet *data, const QString &field) const
{
    if (!hasCurrent(data))
        return QString();
    const Field *f = data->FindField(field);
    return f ? f->AsString() : QString();
}

bool TUserForm::currentIsAdministrator() const
{
    return currentText(Query, QStringLiteral("SYS_USER")) == Yes;
}

// ---- the user list ----------------------------------------------------------------------

void TUserForm::button_addClick()
{
    requireAdministrator();
    // Every new user gets a hash of his own (a fresh salt) of the new-user
    // password, marked as given: he chooses his own at his first logon.
    setInsertStatement(PasswordHash::hashGiven(PasswordHash::newUserPassword()));
    TVelDForm::button_addClick();
    m_addedByButton = Query->State() == DataSetState::Insert;
}

void TUserForm::button_editClick()
{
    requireAdministrator();
    m_addedByButton = false;
    TVelDForm::button_editClick();
    if (Query->State() == DataSetState::Edit) {
        // A user's id never changes once stored.
        VelDBEdit1->setReadOnly(true);
        VelDBEdit1->setColor(FormColor);
        VelDBEdit1->setRememberedColor(FormColor);
        // The keyboard goes on to the first field that can be typed in.
        focusFirstEditor();
    }
}

void TUserForm::normaliseKeyTexts()
{
    const DataSetState state = Query->State();
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        return;
    auto normalise = [this](const char *name, bool upper) {
        Field &field = Query->FieldByName(QLatin1String(name));
        QString text = field.AsString().trimmed();
        if (upper)
            text = text.toUpper();
        if (text != field.AsString())
            field.setAsString(text);
    };
    normalise("USE_ID", state == DataSetState::Insert);
    normalise("USE_NAME", false);
}

void TUserForm::QueryBeforePost()
{
    // Leading and trailing blanks never reach the table.
    normaliseKeyTexts();
}

void TUserForm::button_saveClick()
{
    requireAdministrator();
    // The editor being typed in hands its text to its field first.
    ToolBar1->setFocus();
    const DataSetState state = Query->State();
    if (Query->Active() && (state == DataSetState::Edit || state == DataSetState::Insert)) {
        Field &stop = Query->FieldByName(QStringLiteral("STOP_RIGHT"));
        if (currentIsAdministrator() && (VelDBComboBox1->currentText() == Stopped || stop.AsString() == Stopped)) {
            ShowWarning(QStringLiteral("该用户是系统管理员,不能被停用"));
            stop.setAsString(Active);
        }
        // The repetition checks see the id and name as they will be stored.
        normaliseKeyTexts();
    }
    TVelDForm::button_saveClick();
    // The administrator is told the password the new user starts with (the
    // setting VelArchivesNewUserPassword); only its hash is stored.
    if (m_addedByButton && Query->Succeeded)
        ShowWarning(QStringLiteral("新用户的口令是: ") + PasswordHash::newUserPassword() + QLatin1Char(' '));
    m_addedByButton = false;
}

void TUserForm::button_cancelClick()
{
    m_addedByButton = false;
    TVelDForm::button_cancelClick();
}

void TUserForm::button_deleteClick()
{
    if (!hasCurrent(Query))
        return;
    requireAdministrator();
    if (currentIsAdministrator()) {
        ShowWarning(QStringLiteral("该用户是系统管理员，不能被删除"));
        return;
    }
    // RemoveRecord asks, then deletes the user and his rights rows together.
    TVelDForm::button_deleteClick();
}

void TUserForm::button_findClick()
{
    TVelDForm::button_findClick();
    if (!FindSimpleFormDialog1->Execute())
        return;
    const QString sql = FindSimpleFormDialog1->GetAllData() ? FindSimpleFormDialog1->AllDataText
                                                            : BaseSql + FindSimpleFormDialog1->GetCondition() + OrderSql;
    OpenFindQuery(*Query, sql);
}

// The user list: A4 portrait, the title over five framed columns, and the
// footer "共:" n "页" "第:" n "页" "打印日期:" date. Heights and widths in mm.
void TUserForm::setUpReport()
{
    RepUser->DataSet = Query;
    RepUser->PageSize = QPageSize(QPageSize::A4);
    RepUser->Orientation = QPageLayout::Portrait;
    RepUser->TopMargin = 15;
    RepUser->BottomMargin = 15;
    TListReportBand &header = RepUser->AddBand(TListBandKind::PageHeader, 16);
    TListReportItem title;
    title.Kind = TListItemKind::ReportTitle;
    title.Name = QStringLiteral("QRLabelTitle");
    title.Rect = QRectF(0, 0, 180, 12);
    title.Alignment = Qt::AlignCenter;
    header.Items << title;
    RepUser->SetColumns({{QStringLiteral("USE_ID"), QStringLiteral("用户编号"), 25},
                         {QStringLiteral("USE_NAME"), QStringLiteral("用户姓名"), 40},
                         {QStringLiteral("STOP_RIGHT"), QStringLiteral("用户状态"), 25},
                         {QStringLiteral("CREATE_DATE"), QStringLiteral("注册日期"), 30},
                         {QStringLiteral("NOTE"), QStringLiteral("备注"), 60}},
                        8, 6);
    TListReportBand &footer = RepUser->AddBand(TListBandKind::PageFooter, 8);
    auto add = [&footer](TListItemKind kind, const char *name, double left) {
        TListReportItem item;
        item.Kind = kind;
        item.Name = QLatin1String(name);
        item.Rect = QRectF(left, 1, 20, 6);
        footer.Items << item;
    };
    add(TListItemKind::PageCount, "QRLabelTotalPageNumber", 0);
    add(TListItemKind::Label, "QRLabel1", 20);
    add(TListItemKind::PageNumber, "QRSysData1", 40);
    add(TListItemKind::Label, "QRLabel2", 60);
    add(TListItemKind::Date, "QRSysData2", 120);
    RepUser->OnPreview = [this](const std::shared_ptr<TListReportPrinter> &printer) { RepUserPreview(printer); };
}

void TUserForm::button_printClick()
{
    TVelDForm::button_printClick();
    if (!Rights.Print)
        return;
    // Fonts by the language.
    const bool gb = LanguageName == QLatin1String("GB");
    const QString family = gb ? QStringLiteral("宋体") : QStringLiteral("新細明體");
    RepUser->Font = QFont(family, gb ? 10 : 11);
    RepUser->TitleFont = QFont(family, 16);
    // The footer's captions and the title.
    const std::pair<const char *, const char *> captions[] = {{"QRLabelTotalPageNumber", "共:"},
                                                              {"QRLabel1", "页"},
                                                              {"QRLabel2", "页"},
                                                              {"QRSysData1", "第:"},
                                                              {"QRSysData2", "打印日期:"}};
    for (const auto &[name, caption] : captions)
        if (TListReportItem *item = RepUser->ItemByName(QLatin1String(name)))
            item->Text = QString::fromUtf8(caption);
    RepUser->ReportTitle = QStringLiteral("用户列表");
    // 38 users a page; the page count is part of the prepared pages.
    RepUser->RowsPerPage = 38;
    RepUser->Preview();
}

void TUserForm::RepUserPreview(const std::shared_ptr<TListReportPrinter> &printer)
{
    // The preview belongs to the application: it stays when this window closes.
    auto *prev = new TPrevForm(nullptr);
    PrevForm = prev;
    prev->ExcelNumbered = true;
    prev->Button_Excel->setVisible(true);
    prev->VelExcel->DataSet = Query;
    prev->VelExcel->ReportName = QStringLiteral("用户列表");
    auto columns = makeSharedArray<TExcelFieldName>();
    const std::pair<const char *, const char *> excel[] = {{"USE_ID", "用户编号"},
                                                           {"USE_NAME", "用户姓名"},
                                                           {"STOP_RIGHT", "用户状态"},
                                                           {"NOTE", "备注"},
                                                           {"CREATE_DATE", "建档日期"}};
    for (const auto &[name, caption] : excel)
        columns->push_back({QLatin1String(name), QString(), QString::fromUtf8(caption)});
    prev->ExcelColumns = columns;
    prev->OwnQRPre->SetQRPrinter(printer);
    prev->show();
    prev->raise();
    prev->activateWindow();
}

void TUserForm::PageControl1Change()
{
    const bool users = PageControl1->currentWidget() == SheetUser;
    button_add->setEnabled(users && Rights.Add);
    button_edit->setEnabled(users && Rights.Add);
    button_delete->setEnabled(users && Rights.Add);
    button_save->setEnabled(false);
    button_cancel->setEnabled(false);
    button_find->setEnabled(users);
    button_print->setEnabled(users && Rights.Print);
    if (!users)
        CheckSelect();
}

void TUserForm::DSStateChange()
{
    const DataSetState state = DS->State();
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    VelChild->Options = editing ? TVelChild::TMoveOptions(TVelChild::moEnter)
                                : TVelChild::TMoveOptions(TVelChild::moEnter | TVelChild::moUpDn);
}

void TUserForm::DBGrid1ApplyCellAttr(TGridCellCanvas &canvas)
{
    // Administrators stand out in the list.
    if (canvas.Text(QStringLiteral("SYS_USER")) != Yes)
        return;
    if (canvas.DrawSelected) {
        canvas.Brush = QBrush(DBGrid1->palette().color(QPalette::Active, QPalette::Highlight));
        canvas.FontColor = ColorFromBgr(0xE6FFE6);
        canvas.DrawSelected = false;
    } else {
        canvas.Brush = QBrush(ColorFromBgr(0xD6FFC8));
        canvas.FontColor = Qt::black;
    }
}

// ---- the rights page --------------------------------------------------------------------

void TUserForm::VelDBListBoxUserClick()
{
    UserPicked = true;
    CheckSelect();
}

void TUserForm::VelDBListBoxProgramClick()
{
    ProgramPicked = true;
    CheckSelect();
}

void TUserForm::checked_cancel()
{
    Updating = true;
    Panel6->setEnabled(false);
    for (QCheckBox *box : {CB1, CB2, CB3, CB4, CB5}) {
        box->setEnabled(true);
        box->setChecked(false);
    }
    Updating = false;
}

void TUserForm::checked_enabled()
{
    Updating = true;
    for (QCheckBox *box : {CB1, CB2, CB3, CB4, CB5})
        box->setChecked(false);
    // Only an administrator gets boxes to click.
    Panel6->setEnabled(CurrentUserIsAdmin);
    const std::pair<QCheckBox *, const char *> offered[] = {{CB1, "ADD_RIGHT"},
                                                            {CB2, "BROWSE_RIGHT"},
                                                            {CB3, "PRINT_RIGHT"},
                                                            {CB4, "VERIFY_RIGHT"},
                                                            {CB5, "CURRENCY_RIGHT"}};
    for (const auto &[box, column] : offered)
        box->setEnabled(currentText(SYS_PROGRAM_TABLEQuery, QLatin1String(column)) == Yes);
    Updating = false;
    RightsShown = false;

    if (SelectedUserId.trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("用户编号为空"));
        return;
    }
    if (SelectedComposeId.trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("程序组编号为空"));
        return;
    }
    if (SelectedProgramId.trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("程序编号为空"));
        return;
    }
    SelectedUserId = currentText(Query, QStringLiteral("USE_ID"));
    // The box handlers write nothing while RightsShown is false.
    const std::pair<QCheckBox *, int> boxes[] = {{CB1, 0}, {CB2, 3}, {CB3, 4}, {CB4, 5}, {CB5, 6}};
    for (const auto &[box, index] : boxes)
        if (box->isEnabledTo(Panel6))
            box->setChecked(VelChild->GetRight(SelectedUserId, SelectedComposeId, SelectedProgramId, index) == Yes);
    RightsShown = true;
}

void TUserForm::CheckSelect()
{
    if (!UserPicked || !ProgramPicked)
        return;
    if (!hasCurrent(Query) || !hasCurrent(SYS_PROGRAM_TABLEQuery)) {
        checked_cancel();
        return;
    }
    const QString user = currentText(Query, QStringLiteral("USE_ID"));
    const QString compose = currentText(SYS_COMPOSE_TABLEQuery, QStringLiteral("COMPOSE_ID"));
    const QString program = currentText(SYS_PROGRAM_TABLEQuery, QStringLiteral("PROGRAM_ID"));
    if (user == SelectedUserId && compose == SelectedComposeId && program == SelectedProgramId)
        return;
    SelectedUserId = user;
    SelectedComposeId = compose;
    SelectedProgramId = program;
    checked_enabled();
}

void TUserForm::VelDBComboBoxComposeClick()
{
    if (!hasCurrent(SYS_COMPOSE_TABLEQuery)) {
        checked_cancel();
        return;
    }
    SYS_PROGRAM_TABLEQuery->Close();
    SYS_PROGRAM_TABLEQuery->ParamByName(QStringLiteral("COMPOSE_ID"))
        .setAsInteger(SYS_COMPOSE_TABLEQuery->FieldByName(QStringLiteral("COMPOSE_ID")).AsInteger());
    SYS_PROGRAM_TABLEQuery->Open();
    if (!SelectedUserId.trimmed().isEmpty() && !SelectedComposeId.trimmed().isEmpty()
        && !SelectedProgramId.trimmed().isEmpty())
        checked_enabled();
    else
        checked_cancel();
    CheckSelect();
}

void TUserForm::writeRight(int index, bool granted)
{
    requireAdministrator();
    // The right goes to the user whose rights the boxes show, never to
    // another one the data set may have moved to.
    VelChild->SetRight(SelectedUserId, SelectedComposeId, SelectedProgramId, index,
                       granted ? Yes : QStringLiteral("否"));
}

void TUserForm::boxClicked(QCheckBox *box)
{
    if (!RightsShown || Updating)
        return;
    if (box == CB2) {
        // Browsing cannot be taken away while editing, printing or verifying is granted.
        if (CB1->isChecked() || CB3->isChecked() || CB4->isChecked()) {
            if (!CB2->isChecked()) {
                const QSignalBlocker quiet(CB2);
                CB2->setChecked(true);
            }
            writeRight(3, true);
        } else {
            writeRight(3, CB2->isChecked());
        }
        return;
    }
    if (box == CB5) {
        writeRight(6, CB5->isChecked());
        return;
    }
    const int index = box == CB1 ? 0 : box == CB3 ? 4 : 5;
    writeRight(index, box->isChecked());
    // Editing, printing and verifying need browsing: checking one checks 浏览,
    // whose own handler writes it.
    if (box->isChecked())
        CB2->setChecked(true);
}

void TUserForm::SpeedButton3Click()
{
    for (QCheckBox *box : {CB1, CB3, CB4, CB2, CB5})
        box->setChecked(box->isEnabled());
}

void TUserForm::SpeedButton4Click()
{
    for (QCheckBox *box : {CB1, CB3, CB4, CB2, CB5})
        if (box->isEnabled())
            box->setChecked(!box->isChecked());
}
