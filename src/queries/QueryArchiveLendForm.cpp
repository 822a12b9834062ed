/*
 * Shows a read-only list of archive lendings joined with their archive records. The list is
 * narrowed by the archive type chosen in the tree on the left and by a condition from the find
 * dialog, and sorted by one of four orders. FormCreate describes the fifteen columns once and
 * hands that table to the query, the grid and the find dialog, and fills the print entries used by
 * the report dialog and the Excel export. FormShow builds the tree, takes a preset condition or
 * asks for a find condition and an order, then runs the query; later find commands and tree
 * selections run it again through m_listReopen, whose callback is openList.
 */
#include "queries/QueryArchiveLendForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/LendRules.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ArchivePickers.h"
#include "framework/ComponentHelpers.h"
#include "framework/FindFormDialog.h"
#include "framework/ListedRecords.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "framework/TypeTreeQuery.h"
#include "framework/VelTreeView.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/OwnedDialog.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"
#include "queries/ShowArchivesForm.h"
#include "records/LendColours.h"
#include "records/SelectArchivesDetailForm.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/VelExcel.h"

namespace {

// The type id SelectedTypeId holds before any tree node has been followed.
const QString RootTypeId = QStringLiteral("G001");
// Used at first show when the tree is empty or the find dialog is cancelled; it compares the
// lending id with the literal text LEND_ID.
const QString NoRowsCondition = QStringLiteral("A.LEND_ID = 'LEND_ID'");
const QString NoRowsCaption = QStringLiteral("查找条件：不显示资料");
const QString FindCaption = QStringLiteral("查找条件：");
// Length of the column table and of both the FieldsData and PrintFields arrays built in
// FormCreate.
constexpr int ColumnCount = 15;
// The print entry of the lending's state (the entry of a column that offers none).
constexpr int LendStateEntry = 13;

QString u(const char *s) { return QString::fromUtf8(s); }

// Parses SessionDate as yyyy-MM-dd; a text in any other form gives an invalid QDate, which then
// reaches the state and colour helpers.
QDate sessionDay() { return QDate::fromString(SessionDate, QStringLiteral("yyyy-MM-dd")); }

} // namespace

TQueryArchiveLendForm::TQueryArchiveLendForm(QWidget *owner)
    : TVelDForm(owner)
{
    setObjectName(QStringLiteral("QueryArchiveLendForm"));
    setWindowTitle(QStringLiteral("档案借阅记录查询管理窗口"));
    // The read-only list writes nothing back, so updates are not cached.
    Query->setCachedUpdates(false);
    // The list is read-only: only find, the record moves, print and close.
    Query->setReadOnly(true);

    auto *body = new QHBoxLayout(Panel1);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    VelTreeView = new TVelTreeView(Panel1);
    VelTreeView->setObjectName(QStringLiteral("VelTreeView"));
    VelTreeView->setFixedWidth(220);
    VelTreeView->setAccessibleName(QStringLiteral("档案类别"));
    VelTreeView->setImages({style()->standardIcon(QStyle::SP_DirClosedIcon),
                            style()->standardIcon(QStyle::SP_DirOpenIcon),
                            style()->standardIcon(QStyle::SP_FileIcon)});
    body->addWidget(VelTreeView);

    Panel4 = new QWidget(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *right = new QVBoxLayout(Panel4);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    Vel3DLabel1 = new TVel3DLabel(Panel4);
    Vel3DLabel1->setObjectName(QStringLiteral("Vel3DLabel1"));
    Vel3DLabel1->setAlignment(Qt::AlignCenter);
    Vel3DLabel1->setMinimumHeight(22);
    right->addWidget(Vel3DLabel1);
    DBGrid1 = new TVelNDBGrid(Panel4);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("档案借阅记录"));
    right->addWidget(DBGrid1, 1);
    Panel3 = new QWidget(Panel4);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *strip = new QHBoxLayout(Panel3);
    strip->setContentsMargins(0, 2, 0, 2);
    Panel5 = new QWidget(Panel3);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto *buttons = new QHBoxLayout(Panel5);
    buttons->setContentsMargins(0, 0, 0, 0);
    SpeedButton1 = new QPushButton(QStringLiteral("档案资料"), Panel5);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("档案明细资料"), Panel5);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    // Both strip buttons share width, tab-only focus and Panel5's row.
    for (QPushButton *b : {SpeedButton1, SpeedButton2}) {
        b->setMinimumWidth(120);
        b->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(b);
    }
    // Panel5 stays centred in Panel3.
    strip->addStretch(1);
    strip->addWidget(Panel5);
    strip->addStretch(1);
    right->addWidget(Panel3);
    body->addWidget(Panel4, 1);

    connectHandled(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connectHandled(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });

    // The tool bar of a read-only list: find, the moves, print and close.
    for (QToolButton *b : {button_add, button_edit, button_delete, button_save, button_cancel, Button_Other,
                           button_check})
        b->setVisible(false);
    for (QToolButton *b : {button_First, button_Prior, button_next, button_Last})
        b->setVisible(true);

    // The grid shows DS, and Query is told about the grid as well; the destructor undoes the
    // second link.
    DBGrid1->setDataSource(DS);
    Query->setDBNGride(DBGrid1);
    DBGrid1->setOptions(TGridOption::Titles | TGridOption::Indicator | TGridOption::ColumnResize
                        | TGridOption::ColLines | TGridOption::RowLines | TGridOption::RowSelect
                        | TGridOption::AlwaysShowSelection);

    FindFormDialog = new TFindFormDialog(this);
}

TQueryArchiveLendForm::~TQueryArchiveLendForm()
{
    // The find window belongs to its component, which frees it before this
    // window frees its children.
    delete FindFormDialog;
    // Unlinks the grid so the query keeps no pointer to it once the window's children are freed.
    Query->setDBNGride(nullptr);
}

void TQueryArchiveLendForm::FormCreate()
{
    // RunQuery only calls m_listReopen, so nothing may run the list before this line has created
    // it with openList as its callback.
    m_listReopen = new ListReopen(this, DatabaseByName(QLatin1String(MainDatabaseName)), [this] { openList(); });
    // The window takes the main client area less 10 by 35, and only when that area is larger than
    // those margins.
    if (MainClientWidth > 10 && MainClientHeight > 35)
        setFixedSize(MainClientWidth - 10, MainClientHeight - 35);
    TVelDForm::FormCreate();

    ArchiveIdCaption = GetMasterCaption(QStringLiteral("ARCHIVE_ID"));
    ArchiveNameCaption = GetMasterCaption(QStringLiteral("ARCHIVE_NAME"));
    // Every column has a width: the query shows an entry without one at width 0.
    struct Column
    {
        const char *field;
        QString caption;
        int width;
        const char *type;
        const char *alias;
        const char *find;
        bool visible;
    };
    // Each entry gives field, caption, width, type letter, table alias (A lending, B archive) and
    // find type. STATUS and the two id columns are hidden.
    const Column columns[ColumnCount] = {
        {"STATUS", u("状态"), 0, "C", "", "BF", false},
        {"LEND_ID", u("借阅编号"), 14, "C", "A", "T", true},
        {"LEND_DATE", u("借阅日期"), 10, "D", "A", "D", true},
        {"LEND_NAME", u("借阅人员"), 10, "C", "A", "DT", true},
        {"ARCHIVE_ID", ArchiveIdCaption, 20, "C", "B", "T", true},
        {"ARCHIVE_NAME", ArchiveNameCaption, 30, "C", "B", "T", true},
        {"RETURN_LIMIT_DATE", u("归还期限"), 10, "D", "A", "D", true},
        {"RETURN_DATE", u("归还日期"), 10, "D", "A", "D", true},
        {"NOTE", u("备注"), 24, "C", "A", "T", true},
        {"CREATE_NAME", u("建档人员"), 8, "C", "A", "T", true},
        {"CREATE_DATE", u("建档日期"), 10, "D", "A", "D", true},
        {"EDIT_NAME", u("修改人员"), 8, "C", "A", "T", true},
        {"EDIT_DATE", u("修改日期"), 10, "D", "A", "D", true},
        {"ARCHIVE_RECORD_ID", QStringLiteral("ARCHIVE_RECORD_ID"), 16, "C", "", "", false},
        {"ARCHIVE_TYPE_ID", QStringLiteral("ARCHIVE_TYPE_ID"), 16, "C", "", "", false},
    };
    // Both arrays have one entry per column index, so column i and print entry i describe the same
    // field except where entry 13 is reused below.
    FieldsData = makeSharedArray<TFieldsData>(ColumnCount);
    PrintFields = makeSharedArray<TPrintFields>(ColumnCount);
    for (int i = 0; i < ColumnCount; ++i) {
        const Column &c = columns[i];
        TFieldsData &f = (*FieldsData)[i];
        f.FieldName = u(c.field);
        f.DisplayLabel = c.caption;
        f.DisplayWidth = c.width;
        f.FieldType = u(c.type);
        f.TableAlias = u(c.alias);
        f.FindType = u(c.find);
        f.Visible = c.visible;
        // STATUS is the only column with a value list, and FindFormDialogPopupWindow gives it a
        // picker.
        if (i == 0)
            f.ValueList = QStringLiteral("已归还;未归还");
        // Only columns 1 to 12 become print entries here. Entry 0 stays empty, entry 13 gets the
        // lending state below, and entry 14 stays empty.
        if (i >= 1 && i <= 12) {
            TPrintFields &p = (*PrintFields)[i];
            p.FieldName = f.FieldName;
            p.DisplayName = f.DisplayLabel;
            // Entries 6 and 9 to 12 get alias D, while 1 to 5, 7 and 8 get M; for example entry 6
            // (归还期限) is D and entry 7 (归还日期) is M.
            p.DataSetAlias = (i == 6 || i >= 9) ? QStringLiteral("D") : QStringLiteral("M");
            p.IsMaster = true;
            p.IsDetail = true;
        }
    }
    // The query's own fields, in their column order.
    const struct
    {
        const char *name;
        int size; // GBK bytes; 0 for a date
    } fields[] = {{"ARCHIVE_RECORD_ID", 16}, {"LEND_ID", 16}, {"LEND_DATE", 0},  {"ARCHIVE_ID", 30},
                  {"ARCHIVE_NAME", 180},     {"LEND_NAME", 20}, {"RETURN_LIMIT_DATE", 0}, {"RETURN_DATE", 0},
                  {"NOTE", 160},             {"EDIT_NAME", 20}, {"EDIT_DATE", 0},  {"CREATE_NAME", 20},
                  {"CREATE_DATE", 0},        {"ARCHIVE_TYPE_ID", 16}};
    // A size of 0 declares a Date field and any other size a String of that size; these are the
    // persistent fields, in this order.
    for (const auto &f : fields)
        Query->addField(u(f.name), f.size ? FieldType::String : FieldType::Date, f.size);
    // The state of each lending in words (已归还, 未归还, 逾期 as the grid
    // colours it), offered to reports after the listed fields; the grid and
    // the Excel export leave it out.
    Query->addCalculatedField(QLatin1String(LendStateField), FieldType::String, 8)->setVisible(false);
    // Recomputed for each row from its return date, its return limit and the session day, so the
    // same row can change state when SessionDate changes.
    Query->OnCalcFields = [](DataSet &ds) {
        ds.FieldByName(QLatin1String(LendStateField))
            .setAsString(LendStateText(LendState(ds.FieldByName(QStringLiteral("RETURN_DATE")).Value(),
                                                 ds.FieldByName(QStringLiteral("RETURN_LIMIT_DATE")).Value(),
                                                 sessionDay())));
    };
    // Entry 13 was left empty by the loop, so the calculated state takes it; button_printClick
    // clears the matching Excel column.
    TPrintFields &state = (*PrintFields)[LendStateEntry];
    state.FieldName = QLatin1String(LendStateField);
    state.DisplayName = QString::fromUtf8(LendStateCaption);
    state.DataSetAlias = QStringLiteral("D");
    state.IsMaster = true;
    state.IsDetail = true;
    // The query, the grid and (below) the find dialog all share one FieldsData array.
    Query->SetFieldsData(FieldsData);
    DBGrid1->SetFieldsData(FieldsData);
    DBGrid1->FormName = QStringLiteral("QueryArchiveLendForm");
    DBGrid1->SettingsTable = QStringLiteral("SYS_QUERY_ARCHIVE_LEND_TABLE");
    DBGrid1->DataBaseName = QLatin1String(MainDatabaseName);
    DBGrid1->UserId = CurrentUserID;
    DBGrid1->setStoreOrder(true);
    DBGrid1->ResetOnRightClick = true;
    DBGrid1->setForce100Rows(true);
    // Each cell is coloured by the row's lending state against the session day.
    DBGrid1->OnApplyCellAttr = [](TVelGridBase *grid, Field *, TGridCellCanvas &canvas, TGridDrawState) {
        ApplyLendRowColours(grid, canvas, sessionDay());
    };

    ComposeName = QStringLiteral("档案管理");
    ProgramName = QStringLiteral("档案借阅记录查询管理");

    FindFormDialog->Caption = QStringLiteral("档案借阅");
    FindFormDialog->AllDataText = QStringLiteral("VEL_ARCHIVE_LEND_TABLE");
    FindFormDialog->ColorOnFocus = FocusColor;
    FindFormDialog->ColorNotOnFocus = EditColor;
    FindFormDialog->Color = EditColor;
    FindFormDialog->SqlType = DatabaseSqlType;
    FindFormDialog->PopupWindow = [this](QString &value, QString &id, QString &field) {
        FindFormDialogPopupWindow(value, id, field);
    };
    FindFormDialog->SetFieldsData(FieldsData);
    // The find window is this window's dialog.
    FindFormDialog->Form()->setParent(this, FindFormDialog->Form()->windowFlags());

    VelTreeView->OnExpanding = [this](QTreeWidgetItem *node) { VelTreeViewExpanding(node); };
    VelTreeView->OnChange = [this](QTreeWidgetItem *node) { VelTreeViewChange(node); };
    VelTreeView->HookEvents();
    // Set before the tree is filled so the selection changes FormShow makes do not run the query;
    // FormShow clears it.
    TreeLoading = true;
    SelectedTypeId = RootTypeId;
    ConfigureArchiveTypeTree(*VelTreeView);
}

// When no master field definitions exist, only ARCHIVE_ID and ARCHIVE_NAME get fixed captions and
// any other field an empty one. Otherwise the defined display name is used, or an empty caption
// for an undefined field.
QString TQueryArchiveLendForm::GetMasterCaption(const QString &field) const
{
    Database &db = Database::instance();
    if (FieldDefinitions::readDefinitions(db, FieldRecordKind::Master).isEmpty()) {
        if (field == QLatin1String("ARCHIVE_ID"))
            return QStringLiteral("档案编号");
        if (field == QLatin1String("ARCHIVE_NAME"))
            return QStringLiteral("档案名称");
        return QString();
    }
    const auto row = FieldDefinitions::definitionOfField(db, FieldRecordKind::Master, field);
    return row ? row->displayName : QString();
}

void TQueryArchiveLendForm::LoadMasterCaptions()
{
    FieldDefinitions::setFieldCaptions(FieldRecordKind::Master,
                                       FieldDefinitions::readDefinitions(Database::instance(), FieldRecordKind::Master));
}

void TQueryArchiveLendForm::FormShow()
{
    TVelDForm::FormShow();
    if (!DetailTitle.isEmpty())
        SpeedButton2->setText(DetailTitle);
    VelTreeView->BuildRoot();
    // This runs while TreeLoading is still true, so VelTreeViewChange does not query here.
    if (VelTreeView->topLevelItemCount() > 0) {
        VelTreeView->setCurrentItem(VelTreeView->topLevelItem(0));
        SelectedNode = VelTreeView->topLevelItem(0);
    }
    LoadMasterCaptions();

    // Runs on every exit from FormShow, including an exception from the find dialog or the query,
    // so the tree and the strip buttons are released in any case.
    const auto done = onScopeExit([this] {
        TreeLoading = false;
        SpeedButton1->setEnabled(true);
        SpeedButton2->setEnabled(true);
    });
    // A preset condition wins and skips the find dialog. Otherwise an empty tree, or a cancelled
    // find dialog, gives the condition no row is expected to meet.
    if (!PresetCondition.isEmpty()) {
        FindPart = PresetCondition;
        ConditionCaption = OverdueLendCaption(sessionDay());
    } else if (VelTreeView->topLevelItemCount() == 0) {
        FindPart = NoRowsCondition;
        ConditionCaption = NoRowsCaption;
    } else if (!takeFind()) {
        FindPart = NoRowsCondition;
        ConditionCaption = NoRowsCaption;
    }
    // The order is asked even when the find dialog was cancelled; a cancelled order choice keeps
    // OrderSql as it was.
    askOrder();
    RunQuery();
}

// Returns false only when the dialog is cancelled. For all data the condition is cleared and
// ConditionCaption is left unchanged.
bool TQueryArchiveLendForm::takeFind()
{
    if (!FindFormDialog->Execute())
        return false;
    if (FindFormDialog->GetAllData()) {
        FindPart.clear();
        return true;
    }
    // The dialog's conditions are joined with no separator and wrapped in one pair of brackets, so
    // openList can add them with a single AND.
    FindPart = QStringLiteral("(") + FindFormDialog->GetConditions().join(QString()) + QStringLiteral(")");
    ConditionCaption = FindCaption + FindFormDialog->GetConditionText();
    return true;
}

void TQueryArchiveLendForm::askOrder()
{
    static const char *const orders[] = {
        "  ORDER BY A.LEND_ID,A.LEND_DATE,B.ARCHIVE_ID",
        "  ORDER BY A.LEND_DATE,A.LEND_ID,B.ARCHIVE_ID",
        "  ORDER BY B.ARCHIVE_ID,A.LEND_ID,A.LEND_DATE",
        "  ORDER BY B.ARCHIVE_NAME,A.LEND_ID,A.LEND_DATE",
    };
    // The first argument, 0, is passed as the choice to start from. Only results 1 to 4 pick an
    // order; for example 3 gives ORDER BY B.ARCHIVE_ID,A.LEND_ID,A.LEND_DATE.
    const int choice = SelectItemOf4(0, QStringLiteral("按借阅编号排序"), QStringLiteral("按借阅日期排序"),
                                     QStringLiteral("按") + ArchiveIdCaption + QStringLiteral("排序"),
                                     QStringLiteral("按") + ArchiveNameCaption + QStringLiteral("排序"),
                                     QStringLiteral("排序选择窗口"), this);
    if (choice >= 1 && choice <= 4)
        OrderSql = QLatin1String(orders[choice - 1]);
}

void TQueryArchiveLendForm::button_findClick()
{
    // A cancelled dialog leaves the condition, the order and the list untouched.
    if (!FindFormDialog->Execute())
        return;
    if (FindFormDialog->GetAllData()) {
        FindPart.clear();
        ConditionCaption = FindCaption + QStringLiteral("全部数据");
    } else {
        FindPart = QStringLiteral("(") + FindFormDialog->GetConditions().join(QString()) + QStringLiteral(")");
        ConditionCaption = FindCaption + FindFormDialog->GetConditionText();
    }
    askOrder();
    // Cleared so openList rebuilds even when the type and the open state have not changed.
    QueryBuilt = false;
    RunQuery();
}

void TQueryArchiveLendForm::RunQuery()
{
    m_listReopen->run();
}

void TQueryArchiveLendForm::openList()
{
    // The caption is refreshed on every exit, including the early return and a failed open.
    const auto label = onScopeExit([this] {
        Vel3DLabel1->setCaption(ConditionCaption);
        Vel3DLabel1->setAlignment(Qt::AlignCenter);
    });
    // The statement is rebuilt when the query is closed, the selected type differs from the one
    // last applied, or a new condition or order was taken.
    if (Query->Active() && AppliedTypeId == SelectedTypeId && QueryBuilt)
        return;
    // Brings TypePart and AppliedTypeId up to the selected node, with the archive table's alias B.
    TypeTreeQuery::UpdateTypePart(SelectedNode, SelectedTypeId, AppliedTypeId, TypePart, QStringLiteral("B"));
    BaseSql = QStringLiteral("SELECT A.*,B.ARCHIVE_ID,B.ARCHIVE_NAME,B.ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_LEND_TABLE "
                             "A,VEL_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");
    QString text = TypeTreeQuery::Join(BaseSql, FindPart, TypePart);

    // Held across the close and the open, and released when openList returns.
    const ControlsOffWhile links(*Query);
    Query->CloseQuery();
    Query->SQL().setText(text + OrderSql);
    Query->OpenQuery();
    // Set only after OpenQuery returns, so a failed open leaves the flag as it was.
    QueryBuilt = true;
}

// ---- the tree -----------------------------------------------------------------------------------

void TQueryArchiveLendForm::VelTreeViewExpanding(QTreeWidgetItem *node)
{
    // Loads the children of the expanding node, ordered by ORDER_ID.
    SetArchiveTypeLevelSql(*VelTreeView, node, QStringLiteral(" ORDER BY ORDER_ID"));
}

void TQueryArchiveLendForm::VelTreeViewChange(QTreeWidgetItem *node)
{
    // With no node selected, a pending reopen is dropped and the list is closed before the node is
    // followed.
    if (!node) {
        m_listReopen->cancel();
        Query->CloseQuery();
    }
    // Runs the list only when following the node reports a change and the first show has finished.
    if (TypeTreeQuery::FollowNode(*VelTreeView, node, SelectedNode, SelectedTypeId, SelectedTypeName, RootTypeId)
        && !TreeLoading)
        RunQuery();
}

// ---- find, grid, strip buttons, print -------------------------------------------------------------

void TQueryArchiveLendForm::FindFormDialogPopupWindow(QString &value, QString &id, QString &fieldName)
{
    // Only the STATUS field has a picker; the value goes back with the lending alias A.
    if (fieldName == QLatin1String("STATUS"))
        PickLendStatus(value, id, QStringLiteral("A"));
}

void TQueryArchiveLendForm::SpeedButton1Click()
{
    // Gives a pending open of the list its chance first, so the empty test below sees a list that
    // could be opened.
    openPendingList();
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有档案借阅记录,不能显示档案资料"));
        return;
    }
    // The button stays disabled while the modal viewer is open.
    ButtonOffWhile off(SpeedButton1);
    UserPrompts::OwnedDialog viewer(TVelBaseForm::Create<TShowArchivesForm>(this));
    // The viewer gets the archive record and type of the current row, and this window's currency
    // right.
    viewer->ArchiveRecordId = Query->FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).AsString();
    viewer->ArchiveTypeId = Query->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString();
    viewer->Rights.Currency = Rights.Currency;
    ForceForeground(viewer.get());
    viewer.exec();
}

void TQueryArchiveLendForm::SpeedButton2Click()
{
    openPendingList();
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有档案资料,不能有档案明细记录"));
        return;
    }
    ButtonOffWhile off(SpeedButton2);
    // The list takes Query as its master data set and gets no OK button, no add or print right,
    // and this window's currency right.
    UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TSelectArchivesDetailForm>(this));
    list->MasterDataSet = Query;
    list->button_Ok->setVisible(false);
    list->Rights.Add = false;
    list->Rights.Print = false;
    list->Rights.Currency = Rights.Currency;
    ForceForeground(list.get());
    list.exec();
}

void TQueryArchiveLendForm::button_printClick()
{
    openPendingList();
    UserPrompts::OwnedDialog dialog(new TSelectPrintTableForm(this));
    dialog->PrintKindCaption1 = QStringLiteral("设置档案借阅资料报表(单表报表模版)");
    // The same print entries serve the report templates and, through ExcelColumnsOf, the Excel
    // columns.
    dialog->MasterPrintFields = PrintFields;
    dialog->GPRINT_INDEX = QStringLiteral("QueryArchiveLendForm");
    dialog->PrintTableName.clear();
    dialog->PrintFilePath = DatabaseFolder;
    dialog->PrintKind = 1;
    dialog->ExcelNumbered = true;
    dialog->Button_Excel->setEnabled(true);
    dialog->VelExcel->DataSet = Query;
    dialog->VelExcel->ReportName = QStringLiteral("档案借阅资料");
    dialog->CallerQuery = Query;
    dialog->ExcelColumns = TSelectPrintTableForm::ExcelColumnsOf(PrintFields);
    (*dialog->ExcelColumns)[LendStateEntry] = {};
    // The dialog runs against Query, the same data set its Excel part exports.
    TSelectPrintTableForm::RunFor(dialog, Query);
}
