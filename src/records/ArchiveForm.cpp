/*
 * The archive record window: a tree of archive types on the left and a grid of that type's records
 * on the right, with a caption strip above the grid and four list buttons below it. The
 * constructor and buildLayout make the widgets and relabel the inherited tool bar; FormCreate
 * wires the queries, the grid and the shared rule and field arrays; FormShow builds the tree,
 * reads the field definitions, lays out the columns and opens the list. Opening always goes
 * through RunQuery and ListReopen, which call openList back; openList rebuilds the SELECT from the
 * type condition, the find condition and the sort order. m_loading keeps tree changes from opening
 * the list while the window is being set up, and m_queryCurrent tells openList whether the open
 * list can be kept.
 */
#include "records/ArchiveForm.h"

#include <QEvent>
#include <QFrame>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/ExceptionHandler.h"
#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "definitions/SetArchiveFieldForm.h"
#include "definitions/SetArchivesDatePromptForm.h"
#include "framework/ArchivePickers.h"
#include "framework/ComponentHelpers.h"
#include "framework/FindFormDialog.h"
#include "framework/KeyboardFocus.h"
#include "framework/ListedRecords.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelChild.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelThread.h"
#include "framework/TypeTreeQuery.h"
#include "framework/VelTreeView.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "platform/OwnedDialog.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"
#include "records/AttachmentListForms.h"
#include "records/EditArchivesForm.h"
#include "records/SelectArchivesDetailForm.h"
#include "records/SelectArchivesLendForm.h"
#include "records/SelectFindArchivesForm.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/VelExcel.h"

using FieldDefinitions::FieldDefinition;

namespace {

// The table name for Query and its update statements, and the find dialog's AllDataText.
const QString MasterTable = QStringLiteral("VEL_ARCHIVE_MASTER_TABLE");
// BaseSql is reset to this in ArrangeQueryFields and openList; openList appends " WHERE ..." and
// the ORDER BY part after it.
const QString SqlHead = QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ");
// Read in FIELD_ORDER, so ArrangeQueryFields gives the defined fields their column positions in
// the order the definitions come back.
const QString FieldTableSql = QStringLiteral("SELECT * FROM SYS_ARCHIVE_FIELD_TABLE ORDER BY FIELD_ORDER");
// Passed to SetArchiveTypeLevelSql when a node expands.
const QString TypeOrder = QStringLiteral(" ORDER BY ORDER_ID");
// Shown by canOpenEditor when the tree's root has no child types.
const QString NoTypesText =
    QStringLiteral("必须先关闭这个窗口，然后打开“档案类别录入编辑”窗口输入档案类别资料");
// Shown by requireSelectedNode when no node is chosen.
const QString ChooseNodeText = QStringLiteral("必须选择一个档案类别节点");

// The columns of an archive record in table order.
struct Column
{
    const char *name;
    FieldType type;
    // The length of a String column; the Date and Float columns carry 0.
    int size;
};
// addQueryFields adds the fields in this order, and FormCreate passes these names, in this order,
// as the columns of the update statements keyed on ARCHIVE_RECORD_ID.
const Column masterColumns[] = {
    {"ARCHIVE_RECORD_ID", FieldType::String, 16}, {"ARCHIVE_TYPE_ID", FieldType::String, 16},
    {"ARCHIVE_ID", FieldType::String, 80},        {"ARCHIVE_NAME", FieldType::String, 180},
    {"DATE_FIELD1", FieldType::Date, 0},          {"DATE_FIELD2", FieldType::Date, 0},
    {"DATE_FIELD3", FieldType::Date, 0},          {"DATE_FIELD4", FieldType::Date, 0},
    {"TEXT_FIELD1", FieldType::String, 50},       {"TEXT_FIELD2", FieldType::String, 50},
    {"TEXT_FIELD3", FieldType::String, 50},       {"TEXT_FIELD4", FieldType::String, 50},
    {"TEXT_FIELD5", FieldType::String, 50},       {"TEXT_FIELD6", FieldType::String, 50},
    {"TEXT_FIELD7", FieldType::String, 50},       {"TEXT_FIELD8", FieldType::String, 50},
    {"TEXT_FIELD9", FieldType::String, 50},       {"TEXT_FIELD10", FieldType::String, 50},
    {"TEXT_FIELD11", FieldType::String, 160},     {"TEXT_FIELD12", FieldType::String, 160},
    {"TEXT_NOTE", FieldType::String, 255},        {"NUMBER_FIELD1", FieldType::Float, 0},
    {"NUMBER_FIELD2", FieldType::Float, 0},       {"NUMBER_FIELD3", FieldType::Float, 0},
    {"NUMBER_FIELD4", FieldType::Float, 0},       {"NUMBER_FIELD5", FieldType::Float, 0},
    {"NUMBER_FIELD6", FieldType::Float, 0},       {"EDIT_NAME", FieldType::String, 20},
    {"EDIT_DATE", FieldType::Date, 0},            {"CREATE_NAME", FieldType::String, 20},
    {"CREATE_DATE", FieldType::Date, 0},
};

// Every entry points at alias "M", which is the alias button_printClick names in MasterDataSetLine
// ("M,ArchiveForm.Query"). List entries pass isDetail true and record entries pass false; isMaster
// stays true unless a caller passes false.
TPrintFields printEntry(const QString &name, const QString &caption, bool isDetail, bool isMaster = true)
{
    TPrintFields p;
    p.FieldName = name;
    p.DisplayName = caption;
    p.DataSetAlias = QStringLiteral("M");
    p.IsMaster = isMaster;
    p.IsDetail = isDetail;
    return p;
}

// The audit columns, shown after the defined fields.
struct AuditColumn
{
    const char *name;
    const char *caption;
    const char *type;
    // The type and findType codes are handed to FieldEntry as they stand.
    const char *findType;
};
// Added after the defined or fixed fields in both branches of ApplyFieldDefinitions; only the
// branch for defined fields also gives them print entries.
const AuditColumn auditColumns[] = {
    {"CREATE_NAME", "建档人员", "C", "T"},
    {"CREATE_DATE", "建档日期", "D", "D"},
    {"EDIT_NAME", "修改人员", "C", "T"},
    {"EDIT_DATE", "修改日期", "D", "D"},
};

// With Qt::TabFocus a click does not take the keyboard focus from the list; the button is reached
// by Tab only.
QToolButton *listButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setAccessibleName(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(120, 26);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// True in Edit or Insert; DSStateChange leaves the document and picture buttons alone while this
// holds.
bool isEditing(const DataSet &ds) { return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert; }

} // namespace

TArchiveForm::TArchiveForm(QWidget *owner)
    : TVelDForm(owner)
{
    setObjectName(QStringLiteral("ArchiveForm"));
    setWindowTitle(QStringLiteral("档案资料录入编辑窗口"));
    buildLayout();

    // The tool bar of this window: 批处理 and 移动 in place of save and
    // cancel, the record moves shown, 快速查找 and 关闭 at the end.
    button_save->setText(QStringLiteral("批处理F8"));
    button_cancel->setText(QStringLiteral("移动F9"));
    for (QToolButton *b : {button_First, button_Prior, button_next, button_Last})
        b->setVisible(true);
    button_First->setText(QStringLiteral("头一条"));
    button_Prior->setText(QStringLiteral("前一条"));
    button_next->setText(QStringLiteral("下一条"));
    button_Last->setText(QStringLiteral("末一条"));
    Button_Other->setText(QStringLiteral("设 置"));
    // 关闭 gets button_close's look and sits right after it in the bar, because button_close itself
    // is relabelled 快速查找 and given the find icon below.
    Button_Move = new QToolButton(ToolBar1);
    Button_Move->setObjectName(QStringLiteral("Button_Move"));
    Button_Move->setText(QStringLiteral("关闭F12"));
    Button_Move->setIcon(button_close->icon());
    Button_Move->setToolButtonStyle(button_close->toolButtonStyle());
    Button_Move->setAutoRaise(button_close->autoRaise());
    Button_Move->setMinimumSize(button_close->minimumSize());
    Button_Move->setFocusPolicy(button_close->focusPolicy());
    button_close->setText(QStringLiteral("快速查找"));
    button_close->setIcon(button_find->icon());
    // If the tool bar's layout is not a QBoxLayout, Button_Move is still created but not placed in
    // a layout.
    if (auto *bar = qobject_cast<QBoxLayout *>(ToolBar1->layout()))
        bar->insertWidget(bar->indexOf(button_close) + 1, Button_Move);
    connectHandled(Button_Move, &QToolButton::clicked, this, [this] { Button_MoveClick(); });

    // The data source: 快速查找 follows the add right, the list buttons the
    // browse state; 批处理 and 移动 follow 增加 (DSStateChange).
    DS->ButtonSave = nullptr;
    DS->ButtonCancel = nullptr;
    DS->ButtonNew = button_close;
    // The data source's slots are not in button order: slot 2 gets SpeedButton3, slot 3 gets
    // SpeedButton4 and slot 4 gets SpeedButton2.
    DS->SpeedButton1 = SpeedButton1;
    DS->SpeedButton2 = SpeedButton3;
    DS->SpeedButton3 = SpeedButton4;
    DS->SpeedButton4 = SpeedButton2;
    // Runs DSStateChange on each state change of the data source.
    DS->setWindowStateChange([this](DataSource &) { DSStateChange(); });

    FindFormDialog = new TFindFormDialog(this);
    // The find window is a dialog of this window.
    FindFormDialog->Form()->setParent(this, FindFormDialog->Form()->windowFlags() | Qt::Dialog);
    // The find dialog asks this window for a pick list on a field; FindFormDialogPopupWindow fills
    // value and id only for ARCHIVE_NAME and TEXT_FIELD1 to TEXT_FIELD12.
    FindFormDialog->PopupWindow = [this](QString &value, QString &id, QString &fieldName) {
        FindFormDialogPopupWindow(value, id, fieldName);
    };

    // Parented to this window; its Caption is overwritten whenever a job sets its own.
    VelThread = new TVelThread(this);
    // RunQuery and reopenAfterJob both go through this helper, which is bound to the main database
    // and calls openList back to do the actual reopen.
    m_listReopen = new ListReopen(this, DatabaseByName(QLatin1String(MainDatabaseName)), [this] { openList(); });
    VelThread->setObjectName(QStringLiteral("VelThread"));
    VelThread->Caption = QStringLiteral("正在统计......");

    // The source of the ARCHIVE_TYPE_NAME lookup field that addQueryFields adds; FormCreate sets
    // its SQL and opens it.
    QyArchiveType = new TVelQuery(this);
    QyArchiveType->setObjectName(QStringLiteral("QyArchiveType"));
    QyFieldName = new TVelQuery(this);
    QyFieldName->setObjectName(QStringLiteral("QyFieldName"));
    // Cached updates go through UPFieldName, whose statements FormCreate builds over nine columns
    // keyed on FIELD_NAME.
    QyFieldName->setCachedUpdates(true);
    UPFieldName = new UpdateSql(this);
    UPFieldName->setObjectName(QStringLiteral("UPFieldName"));
    QyFieldName->setUpdateObject(UPFieldName);

    VelTreeView->SetColor = true;
    VelTreeView->setImages({style()->standardIcon(QStyle::SP_DirClosedIcon),
                            style()->standardIcon(QStyle::SP_DirOpenIcon), style()->standardIcon(QStyle::SP_FileIcon)});
    // Expanding loads the node's child types, a collapse resets its image, and a change of node
    // may reopen the list (VelTreeViewChange).
    VelTreeView->OnExpanding = [this](QTreeWidgetItem *node) { VelTreeViewExpanding(node); };
    VelTreeView->OnChange = [this](QTreeWidgetItem *node) { VelTreeViewChange(node); };
    connect(VelTreeView, &QTreeWidget::itemCollapsed, this, &TArchiveForm::VelTreeViewCollapsing);

    // Every delete on Query first runs QueryBeforeDelete, which removes the record's dependent
    // rows inside the delete's transaction unless a batch job is running.
    Query->BeforeDelete = [this](DataSet &) { QueryBeforeDelete(); };
    // The viewport gets the mouse events, so double clicks and right clicks are caught there
    // (eventFilter).
    DBGrid1->viewport()->installEventFilter(this);
}

TArchiveForm::~TArchiveForm()
{
    // The find window is this window's child but belongs to its component.
    delete FindFormDialog;
    FindFormDialog = nullptr;
    // typeChooser creates the chooser only on first use, so it may still be null here; deleting a
    // null pointer does nothing.
    delete TypeChooser;
    TypeChooser = nullptr;
}

void TArchiveForm::buildLayout()
{
    // The tree, at a fixed 200 pixels, sits to the left; the right column holds the caption strip,
    // the grid stack and the button panel, with the stack taking the spare height.
    auto *client = new QHBoxLayout(Panel1);
    client->setContentsMargins(2, 2, 2, 2);
    client->setSpacing(4);
    VelTreeView = new TVelTreeView(Panel1);
    VelTreeView->setObjectName(QStringLiteral("VelTreeView"));
    VelTreeView->setAccessibleName(QStringLiteral("档案类别"));
    VelTreeView->setHeaderHidden(true);
    VelTreeView->setFixedWidth(200);
    client->addWidget(VelTreeView);

    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    client->addLayout(right, 1);
    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameShape(QFrame::StyledPanel);
    Panel4->setFixedHeight(28);
    Vel3DLabel1 = new TVel3DLabel(Panel4);
    Vel3DLabel1->setObjectName(QStringLiteral("Vel3DLabel1"));
    Vel3DLabel1->setAutoSize(false);
    Vel3DLabel1->setAlignment(Qt::AlignCenter);
    Vel3DLabel1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *top = new QHBoxLayout(Panel4);
    top->setContentsMargins(5, 2, 5, 2);
    top->addWidget(Vel3DLabel1);
    right->addWidget(Panel4);

    // PanelShow is the stack's first page, so it shows until openList switches to DBGrid1.
    m_gridStack = new QStackedWidget(Panel1);
    PanelShow = new QLabel(QStringLiteral("正在处理数据......"), m_gridStack);
    PanelShow->setObjectName(QStringLiteral("PanelShow"));
    static_cast<QLabel *>(PanelShow)->setAlignment(Qt::AlignCenter);
    DBGrid1 = new TVelNDBGrid(m_gridStack);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("档案资料"));
    m_gridStack->addWidget(PanelShow);
    m_gridStack->addWidget(DBGrid1);
    right->addWidget(m_gridStack, 1);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(34);
    // Panel5 is a child of Panel3 with no layout between them; Panel3Resize centres it by hand.
    Panel5 = new QFrame(Panel3);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto *buttons = new QHBoxLayout(Panel5);
    buttons->setContentsMargins(0, 2, 0, 2);
    SpeedButton1 = listButton(Panel5, "SpeedButton1", QStringLiteral("档案明细记录"));
    SpeedButton2 = listButton(Panel5, "SpeedButton2", QStringLiteral("档案借阅记录"));
    SpeedButton3 = listButton(Panel5, "SpeedButton3", QStringLiteral("档案电子文档"));
    SpeedButton4 = listButton(Panel5, "SpeedButton4", QStringLiteral("档案图片资料"));
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        buttons->addWidget(b);
    // Sizes Panel5 to its buttons so that Panel3Resize centres the real width.
    Panel5->adjustSize();
    right->addWidget(Panel3);
    // Lets eventFilter see Panel3's Resize events.
    Panel3->installEventFilter(this);

    connectHandled(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connectHandled(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connectHandled(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connectHandled(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
}

// Walks masterColumns and adds a lookup field ARCHIVE_TYPE_NAME right after ARCHIVE_TYPE_ID,
// taking its value from QyArchiveType's ARCHIVE_TYPE_NAME on a match of the type ids. That puts
// the record id, the type id and the type name at positions 0, 1 and 2, which ArrangeQueryFields
// counts on.
void TArchiveForm::addQueryFields()
{
    for (const Column &c : masterColumns) {
        Field *f = Query->addField(QLatin1String(c.name), c.type, c.size);
        if (QLatin1String(c.name) == QLatin1String("ARCHIVE_TYPE_ID")) {
            Field *name = Query->addLookupField(QStringLiteral("ARCHIVE_TYPE_NAME"), FieldType::String, 20, QyArchiveType,
                                                QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_ID"),
                                                QStringLiteral("ARCHIVE_TYPE_NAME"));
            name->setTag(100);
            name->setDisplayWidth(20);
        }
        Q_UNUSED(f);
    }
}

void TArchiveForm::FormCreate()
{
    // The window is pinned to the main client area less a margin, or to 1100 by 680 when that area
    // is 100 or less. For example, 1290 by 760 gives 1280 by 725. With the minimum equal to the
    // maximum, the size cannot be changed.
    const int h = MainClientHeight > 100 ? MainClientHeight - 35 : 680;
    const int w = MainClientWidth > 100 ? MainClientWidth - 10 : 1100;
    setMinimumSize(w, h);
    setMaximumSize(w, h);
    resize(w, h);
    TVelDForm::FormCreate();

    // Query, the grid and the editor hold these arrays by pointer, and later code refills them in
    // place (clear, push_back, assignment through the pointer), so every holder sees the same
    // contents.
    FieldsData = makeSharedArray<TFieldsData>();
    ListPrintFields = makeSharedArray<TPrintFields>();
    RecordPrintFields = makeSharedArray<TPrintFields>();
    CheckRules = makeSharedArray<TCheckData>();
    InsertRules = makeSharedArray<TInsertData>();
    EditRules = makeSharedArray<TEditData>();
    Query->SetFieldsData(FieldsData);
    Query->SetCheckData(CheckRules);
    Query->SetInsertData(InsertRules);
    Query->SetEditData(EditRules);

    DBGrid1->setForce100Rows(true);
    // The footer row: the type column's "合计", the record count, the sums.
    DBGrid1->setFooterRowCount(1);
    DBGrid1->setSumListActive(true);
    // The grid keeps its column settings in SYS_ARCHIVE_DBGRID_TABLE, per form name and user.
    DBGrid1->FormName = QStringLiteral("ArchiveForm");
    DBGrid1->SettingsTable = QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE");
    DBGrid1->DataBaseName = QLatin1String(MainDatabaseName);
    DBGrid1->UserId = CurrentUserID;
    DBGrid1->setStoreOrder(true);
    DBGrid1->SetFieldsData(FieldsData);
    DBGrid1->setDataSource(DS);
    Query->setDBNGride(DBGrid1);
    // Enter in the list shows the whole record, as a double click does
    // (eventFilter); the window's controller leaves the key to the list.
    DBGrid1->setProperty("GridTakesEnter", true);
    DBGrid1->installEventFilter(this);

    ComposeName = QStringLiteral("档案管理");
    ProgramName = QStringLiteral("档案资料录入编辑管理");
    // A non-empty DetailTitle replaces the first list button's caption; Panel5 is then sized
    // again, because the width may change.
    if (!DetailTitle.isEmpty()) {
        SpeedButton1->setText(DetailTitle);
        SpeedButton1->setAccessibleName(DetailTitle);
    }
    Panel5->adjustSize();
    // Without a condition the list holds every record of the chosen type.
    ConditionCaption = QStringLiteral("查找条件：全部数据");

    FindFormDialog->Caption = QStringLiteral("档案");
    FindFormDialog->ColorOnFocus = FocusColor;
    FindFormDialog->Color = EditColor;
    FindFormDialog->ColorNotOnFocus = EditColor;
    // The find dialog's AllDataText is the master table's name.
    FindFormDialog->AllDataText = MasterTable;

    // AutoNumber decides whether setInsertAndEditRules adds the ARCHIVE_ID rule; it is also passed
    // to archiveCheckRules and to the editor.
    AutoNumber = ReadSettingFlag(QStringLiteral("档案编号"));

    QyArchiveType->setDatabaseName(QLatin1String(MainDatabaseName));
    QyArchiveType->SQL().setText(
        QStringLiteral("SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID FROM VEL_ARCHIVE_TYPE_TABLE"));
    QyArchiveType->Open();
    QyFieldName->setDatabaseName(QLatin1String(MainDatabaseName));
    QyFieldName->setTableName(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"));
    QyFieldName->SQL().setText(FieldTableSql);
    // QyFieldName's update statements cover these nine columns and find rows by FIELD_NAME.
    SetTableStatements(*UPFieldName, QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"),
                       {QStringLiteral("FIELD_NAME"), QStringLiteral("FIELD_DISPLAY_NAME"), QStringLiteral("FIELD_TYPE"),
                        QStringLiteral("FIELD_WIDTH"), QStringLiteral("FIELD_DISPLAY_WIDTH"),
                        QStringLiteral("FIELD_FIND_TYPE"), QStringLiteral("FIELD_ORDER_TYPE"),
                        QStringLiteral("FIELD_ORDER"), QStringLiteral("FIELD_ITERATION")},
                       QStringLiteral("FIELD_NAME"));

    // The list query: every column of the record, the type name looked up.
    Query->setTableName(MasterTable);
    // This is only the starting text; openList replaces it each time it reopens.
    Query->SQL().setText(QStringLiteral("SELECT  *  FROM  VEL_ARCHIVE_MASTER_TABLE"));
    addQueryFields();
    QStringList columns;
    for (const Column &c : masterColumns)
        columns << QLatin1String(c.name);
    // The update statements name only the real columns; the ARCHIVE_TYPE_NAME lookup field is not
    // among them.
    SetTableStatements(*UpdateSQL1, MasterTable, columns, QStringLiteral("ARCHIVE_RECORD_ID"));

    VelTreeView->HookEvents();
    // m_loading stays true until FormShow finishes, so node changes made while the tree is
    // configured and built do not open the list.
    m_loading = true;
    TypeId = QLatin1String(RootTypeId);
    ConfigureArchiveTypeTree(*VelTreeView);
}

// The insert rules fill the record id, the creator and the creation date on each new record, plus
// ARCHIVE_ID when AutoNumber is set. The edit rules stamp the editor's name and date on each edit.
// FormShow calls this on every show, so the current user and session date are the ones used.
void TArchiveForm::setInsertAndEditRules()
{
    *InsertRules = {InsertRule("ARCHIVE_RECORD_ID", "记录编号", "T", 12, QString(), QStringLiteral("A")),
                    InsertRule("CREATE_NAME", "建档人员", "A", 0, CurrentUserName),
                    InsertRule("CREATE_DATE", "建档日期", "A", 0, SessionDate)};
    if (AutoNumber)
        InsertRules->push_back(InsertRule("ARCHIVE_ID", "档案编号", "Y", 10));
    *EditRules = {EditRule("EDIT_NAME", CurrentUserName), EditRule("EDIT_DATE", SessionDate)};
    Query->SetInsertData(InsertRules);
    Query->SetEditData(EditRules);
}

void TArchiveForm::FormShow()
{
    m_loading = true;
    {
        // m_loading goes back to false on leaving this block, even when a step inside it throws.
        const ResetOnExit loaded(m_loading, false);
        TVelDForm::FormShow();
        setInsertAndEditRules();
        BuildCheckRules();
        // Only administrators see 设 置; openFieldDesigner checks the right again.
        Button_Other->setVisible(CurrentUserIsAdmin);

        // The first top-level item becomes current and CurrentNode; because m_loading is set, this
        // does not run the query.
        VelTreeView->BuildRoot();
        if (VelTreeView->topLevelItemCount() > 0) {
            VelTreeView->setCurrentItem(VelTreeView->topLevelItem(0));
            CurrentNode = VelTreeView->topLevelItem(0);
        }

        // This order matters: the definitions must be open before ArrangeQueryFields and
        // ApplyFieldDefinitions read them.
        OpenFieldDefinitions();
        ArrangeQueryFields();
        ApplyFieldDefinitions();

        // A condition set through PresetCondition is used as it stands. Otherwise the find dialog
        // is offered; when there are no types, or the dialog is not completed, the list opens on
        // NoRecordsCondition.
        if (!ConditionPreset) {
            const bool noTypes = !VelTreeView->RootNode || VelTreeView->RootNode->childCount() == 0;
            if (noTypes || !takeFindResult()) {
                Condition = QLatin1String(NoRecordsCondition);
                ConditionCaption = QString::fromUtf8(NoRecordsCaption);
            }
        }
        RunQuery();
    }
    // Runs after m_loading is cleared, so 批处理 and 移动 match 增加 once the list is open.
    DSStateChange();
}

void TArchiveForm::FormDestroy()
{
    SortCaptions.clear();
    SortFields.clear();
    TVelDForm::FormDestroy();
}

void TArchiveForm::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // F12 closes through 关闭 here; 快速查找 has no key.
    if (Key == Qt::Key_F12) {
        // F12 is consumed even when Button_Move cannot be pressed, so the base form never sees it.
        Key = 0;
        if (KeyboardFocus::canPress(Button_Move))
            Button_Move->click();
        return;
    }
    TVelDForm::FormKeyDown(Key, Shift);
}

bool TArchiveForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter with no modifier other than the keypad opens the record, as a double click does;
    // Shift+Enter and similar keys pass on to the base.
    if (DBGrid1 && watched == DBGrid1 && KeyboardFocus::isEnterPress(event)
        && (static_cast<QKeyEvent *>(event)->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        DBGrid1DblClick();
        return true;
    }
    if (DBGrid1 && watched == DBGrid1->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            DBGrid1DblClick();
            return true;
        }
        // A right click on the list resets the grid's user settings and is consumed, so the grid
        // gets no press.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            DBGrid1->ResetUserSettings();
            return true;
        }
    }
    // The resize still goes on to the base filter; this only re-centres the buttons.
    if (watched == Panel3 && event->type() == QEvent::Resize)
        Panel3Resize();
    return TVelDForm::eventFilter(watched, event);
}

void TArchiveForm::resizeEvent(QResizeEvent *event)
{
    // The caption label is set again after the base has resized the window.
    TVelDForm::resizeEvent(event);
    showConditionCaption();
}

void TArchiveForm::Panel3Resize()
{
    // Centres Panel5 in Panel3. For example, a Panel3 width of 901 and a Panel5 width of 500 give
    // x = lround(200.5) = 201, and heights of 34 and 30 give y = 2 by integer division.
    Panel5->move(int(std::lround((Panel3->width() - Panel5->width()) / 2.0)), (Panel3->height() - Panel5->height()) / 2);
}

void TArchiveForm::showConditionCaption()
{
    // Returns when the label has not been created yet.
    if (!Vel3DLabel1)
        return;
    Vel3DLabel1->setCaption(ConditionCaption);
    Vel3DLabel1->setAlignment(Qt::AlignCenter);
}

// ---- field set-up --------------------------------------------------------------------------

void TArchiveForm::OpenFieldDefinitions()
{
    // The definitions are read again. When the table has rows the method stops; when it is empty,
    // defaults are seeded and the table is reopened. If seeding fails, the reopened table stays
    // empty, and the fixed-field branches of ArrangeQueryFields and ApplyFieldDefinitions take
    // over.
    QyFieldName->Close();
    QyFieldName->SQL().setText(FieldTableSql);
    QyFieldName->Open();
    if (!QyFieldName->IsEmpty())
        return;
    // The six default rows, written in one transaction; a failure writes none.
    try {
        FieldDefinitions::seedDefaults(DatabaseByName(QLatin1String(MainDatabaseName)), FieldRecordKind::Master);
    } catch (const EngineError &) {
        ShowWarning(QStringLiteral("档案字段设置保存过程发生错误"));
    }
    QyFieldName->Close();
    QyFieldName->Open();
}

void TArchiveForm::ArrangeQueryFields()
{
    // The query is closed before fields are hidden and moved, so the next open uses the new
    // layout.
    Query->Close();
    for (Field *f : Query->fieldList())
        f->setVisible(false);
    auto show = [this](const char *name) {
        if (Field *f = Query->FindField(QLatin1String(name)))
            f->setVisible(true);
    };
    const QList<FieldDefinition> definitions = FieldDefinitions::definitionsOfDataSet(*QyFieldName, FieldRecordKind::Master);
    // With no definitions, the ten fixed columns take positions 1 to 10 in this order and are
    // shown.
    if (definitions.isEmpty()) {
        int position = 1;
        for (const char *name : {"ARCHIVE_ID", "ARCHIVE_NAME", "DATE_FIELD1", "TEXT_FIELD1", "TEXT_FIELD2", "TEXT_NOTE",
                                 "CREATE_NAME", "CREATE_DATE", "EDIT_NAME", "EDIT_DATE"}) {
            if (Field *f = Query->FindField(QLatin1String(name))) {
                f->setIndex(position++);
                f->setVisible(true);
            }
        }
    } else {
        // For example, definitions of ARCHIVE_ID, ARCHIVE_NAME and DATE_FIELD1 get positions 3, 4
        // and 5.
        int position = 3; // after the record id, the type id and the type name
        for (const FieldDefinition &d : definitions)
            if (Field *f = Query->FindField(d.fieldName))
                f->setIndex(position++);
    }
    // These six are made visible in both branches.
    for (const char *name : {"ARCHIVE_ID", "ARCHIVE_NAME", "CREATE_NAME", "CREATE_DATE", "EDIT_NAME", "EDIT_DATE"})
        show(name);
    BaseSql = SqlHead;
}

// The contents are rebuilt from scratch: the type name first, with the 合计 footer, then the defined
// fields, or the fixed ones when there are none, then the audit columns and the hidden key
// entries. The arrays are cut to FieldCount entries and handed again to the query, the grid and
// the find dialog.
void TArchiveForm::ApplyFieldDefinitions()
{
    FieldsData->clear();
    ListPrintFields->clear();
    RecordPrintFields->clear();
    SortCaptions.clear();
    SortFields.clear();

    TFieldsData type = FieldEntry(QStringLiteral("ARCHIVE_TYPE_NAME"), QStringLiteral("档案类别"), QStringLiteral("C"),
                                  QString(), 20);
    type.FooterKind = QStringLiteral("合计");
    FieldsData->push_back(type);
    ListPrintFields->push_back(printEntry(QStringLiteral("ARCHIVE_TYPE_NAME"), QStringLiteral("档案类别"), true));
    RecordPrintFields->push_back(printEntry(QStringLiteral("ARCHIVE_TYPE_NAME"), QStringLiteral("档案类别"), false));

    // Both counters start at 1 and ReadFieldDefinitions adds one per definition, so entry still at
    // 1 means that no definition was read.
    int entry = 1, print = 1;
    ReadFieldDefinitions(entry, print);
    if (entry == 1) {
        // No definition at all: the fixed fields stand in, without footers;
        // their list print entries carry the detail flag only, their record
        // print entries the master flag only.
        struct Fixed
        {
            const char *name, *caption, *type, *findType;
            int width;
        };
        // These six stand in for the definitions; each caption is also registered through
        // SetFieldCaption, as ReadFieldDefinitions does for defined fields.
        const Fixed fixed[] = {
            {"ARCHIVE_ID", "档案编号", "C", "T", 20},   {"ARCHIVE_NAME", "档案名称", "C", "T", 80},
            {"DATE_FIELD1", "档案日期", "D", "D", 0},   {"TEXT_FIELD1", "保密等级", "C", "DT", 20},
            {"TEXT_FIELD2", "存放位置", "C", "DT", 10}, {"TEXT_NOTE", "档案备注", "C", "T", 120},
        };
        for (const Fixed &f : fixed) {
            const QString name = QLatin1String(f.name), caption = QString::fromUtf8(f.caption);
            FieldsData->push_back(FieldEntry(name, caption, QLatin1String(f.type), QLatin1String(f.findType), f.width));
            ListPrintFields->push_back(printEntry(name, caption, true, false));
            RecordPrintFields->push_back(printEntry(name, caption, false));
            FieldDefinitions::SetFieldCaption(FieldRecordKind::Master, name, caption);
        }
        for (const AuditColumn &a : auditColumns)
            FieldsData->push_back(FieldEntry(QLatin1String(a.name), QString::fromUtf8(a.caption), QLatin1String(a.type),
                                             QLatin1String(a.findType)));
        FieldsData->push_back(FieldEntry(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("记录编号"),
                                         QStringLiteral("C"), QString(), 0, false, true));
    } else {
        for (const AuditColumn &a : auditColumns) {
            const QString name = QLatin1String(a.name), caption = QString::fromUtf8(a.caption);
            FieldsData->push_back(FieldEntry(name, caption, QLatin1String(a.type), QLatin1String(a.findType)));
            ListPrintFields->push_back(printEntry(name, caption, true));
            RecordPrintFields->push_back(printEntry(name, caption, false));
        }
        FieldsData->push_back(FieldEntry(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("记录编号"),
                                         QStringLiteral("C"), QString(), 0, false, true));
        // Only the branch for defined fields adds an entry for ARCHIVE_TYPE_ID.
        FieldsData->push_back(FieldEntry(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_ID"),
                                         QStringLiteral("C"), QString(), 0, false, true));
    }
    if (FieldsData->size() > std::size_t(FieldCount))
        FieldsData->resize(FieldCount);
    if (ListPrintFields->size() > std::size_t(FieldCount))
        ListPrintFields->resize(FieldCount);

    Query->SetFieldsData(FieldsData);
    DBGrid1->SetFieldsData(FieldsData);
    FindFormDialog->SetFieldsData(FieldsData);
    // Unless ArchiveIdScope is 3, the first check rule's message becomes ArchiveIdCaption followed
    // by 重复.
    if (ArchiveIdScope != 3 && !CheckRules->empty())
        CheckRules->front().Message = ArchiveIdCaption + QStringLiteral("重复");
}

// Each definition adds one entry to each of the three arrays and registers its caption. The sort
// captions and fields come from the same definitions, and the sort fields are passed on to
// ensureSortIndexes.
void TArchiveForm::ReadFieldDefinitions(int &entry, int &printEntry_)
{
    const QList<FieldDefinition> definitions = FieldDefinitions::definitionsOfDataSet(*QyFieldName, FieldRecordKind::Master);
    for (const FieldDefinition &d : definitions) {
        FieldsData->push_back(FieldDefinitions::fieldsDataOf(d, FieldRecordKind::Master));
        ListPrintFields->push_back(printEntry(d.fieldName, d.displayName, true));
        RecordPrintFields->push_back(printEntry(d.fieldName, d.displayName, false));
        FieldDefinitions::SetFieldCaption(FieldRecordKind::Master, d.fieldName, d.displayName);
        ++entry;
        ++printEntry_;
    }
    const FieldDefinitions::SortChoices sort = FieldDefinitions::sortChoices(definitions);
    SortCaptions = sort.captions;
    SortFields = sort.fields;
    FieldDefinitions::ensureSortIndexes(DatabaseByName(QLatin1String(MainDatabaseName)), FieldRecordKind::Master,
                                        SortFields);
}

// The contents are replaced in place, so an open editor that shares CheckRules sees the new rules.
// This runs on each show and after the field designer reports a change.
void TArchiveForm::BuildCheckRules()
{
    *CheckRules = *FieldDefinitions::archiveCheckRules(DatabaseByName(QLatin1String(MainDatabaseName)), ArchiveIdScope,
                                                       ArchiveIdCaption, AutoNumber);
    Query->SetCheckData(CheckRules);
}

// ---- the tree and the list -----------------------------------------------------------------

void TArchiveForm::VelTreeViewExpanding(QTreeWidgetItem *node)
{
    SetArchiveTypeLevelSql(*VelTreeView, node, TypeOrder);
}

void TArchiveForm::VelTreeViewCollapsing(QTreeWidgetItem *node)
{
    VelTreeView->SetImageIndex(node, TVelTreeView::ImageCollapsed);
}

// A null node cancels any pending reopen and closes the list. FollowNode updates CurrentNode,
// TypeId and TypeName through its references; the list is reopened only when it returns true and
// no load is running.
void TArchiveForm::VelTreeViewChange(QTreeWidgetItem *node)
{
    if (!node) {
        m_listReopen->cancel();
        Query->Close();
    }
    if (TypeTreeQuery::FollowNode(*VelTreeView, node, CurrentNode, TypeId, TypeName, QLatin1String(RootTypeId))
        && !m_loading)
        RunQuery();
}

void TArchiveForm::RunQuery()
{
    // Always goes through ListReopen, which ends by calling openList.
    m_listReopen->run();
}

void TArchiveForm::openList()
{
    // The list is rebuilt only when it is closed, shows another type than TypeId, or was marked
    // stale. Otherwise the open list is kept and only the grid page and the caption are shown
    // again.
    if (!Query->Active() || m_queriedTypeId != TypeId || !m_queryCurrent) {
        TypeTreeQuery::UpdateTypePart(CurrentNode, TypeId, m_queriedTypeId, m_typeCondition, QString());
        BaseSql = SqlHead;
        DBGrid1->setUpdatesEnabled(false);
        QString statement = BaseSql;
        // For example, with Condition "(X)" and a type part T, the statement becomes SqlHead, "
        // WHERE ", then whatever Conditions joins from the two; with neither part, no WHERE is
        // added.
        if (const QString where = TypeTreeQuery::Conditions(Condition, m_typeCondition); !where.isEmpty())
            statement += QStringLiteral(" WHERE ") + where;
        {
            // Painting resumes and the column settings are applied again even when OpenQuery
            // throws. m_queryCurrent is set only after a successful open.
            const auto laidOut = onScopeExit([&] {
                DBGrid1->setUpdatesEnabled(true);
                if (Query->Active()) {
                    DBGrid1->LayoutApplied = false;
                    DBGrid1->ApplyColumnSettings();
                }
            });
            // The first open after a new find, when sort choices exist, asks the user for an
            // order; an empty answer, or no choices, falls back to ARCHIVE_ID.
            if (OrderSql.isEmpty() && !SortCaptions.isEmpty())
                OrderSql = SelectSortOrder(SortCaptions, SortFields, QString(), QStringLiteral("排序方式选择"), this);
            if (OrderSql.isEmpty())
                OrderSql = QStringLiteral(" ORDER BY ARCHIVE_ID");
            Query->CloseQuery();
            Query->SQL().setText(statement + OrderSql);
            Query->OpenQuery();
            m_queryCurrent = true;
        }
    }
    m_gridStack->setCurrentWidget(DBGrid1);
    showConditionCaption();
}

bool TArchiveForm::takeFindResult()
{
    // False when the dialog is not completed; Condition and ConditionCaption are then left as they
    // were.
    if (!FindFormDialog->Execute())
        return false;
    if (FindFormDialog->GetAllData()) {
        Condition.clear();
        ConditionCaption = QStringLiteral("查找条件：全部数据");
    } else {
        // The condition parts are joined with nothing between them and wrapped in one pair of
        // parentheses.
        Condition = QStringLiteral("(") + FindFormDialog->GetConditions().join(QString()) + QStringLiteral(")");
        ConditionCaption = QStringLiteral("查找条件：") + FindFormDialog->GetConditionText();
    }
    return true;
}

void TArchiveForm::button_findClick()
{
    // The base runs first, then the find dialog; a cancelled find leaves the list as it is.
    TVelDForm::button_findClick();
    if (!takeFindResult())
        return;
    // A new find asks for the sort order again.
    m_queriedTypeId.clear();
    OrderSql.clear();
    showConditionCaption();
    m_queryCurrent = false;
    RunQuery();
}

void TArchiveForm::FindFormDialogPopupWindow(QString &value, QString &id, QString &fieldName)
{
    if (fieldName == QLatin1String("ARCHIVE_NAME")) {
        PickArchiveName(value, id, ArchiveNameCaption);
    } else if (fieldName.startsWith(QLatin1String("TEXT_FIELD"))) {
        bool ok = false;
        // mid(10) skips the ten characters of "TEXT_FIELD". For example, TEXT_FIELD7 gives 7 and
        // uses TextFieldCaption[6]; names that do not give 1 to 12 get no pick list.
        const int n = fieldName.mid(10).toInt(&ok);
        if (ok && n >= 1 && n <= 12)
            PickTextField(n, value, id, TextFieldCaption[n - 1]);
    }
}

void TArchiveForm::DSStateChange()
{
    // The 资料 right gates the documents and the pictures (档案电子文档,
    // 档案图片资料); the lendings follow the data source alone.
    if (!isEditing(*Query)) {
        SpeedButton3->setEnabled(Rights.Currency);
        SpeedButton4->setEnabled(Rights.Currency);
    }
    // 批处理 and 移动 are enabled exactly when 增加 is.
    button_save->setEnabled(button_add->isEnabled());
    button_cancel->setEnabled(button_add->isEnabled());
}

// ---- opening the other windows -------------------------------------------------------------

bool TArchiveForm::requireSelectedNode()
{
    // Both the remembered node and the tree's current item must be set.
    if (!CurrentNode || !VelTreeView->currentItem()) {
        ShowWarning(ChooseNodeText);
        return false;
    }
    return true;
}

bool TArchiveForm::requireRecords(const QString &message)
{
    // openPendingList runs first, so the check sees the list as it is after any pending reopen.
    openPendingList();
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(message);
        return false;
    }
    return true;
}

bool TArchiveForm::canOpenEditor(bool editing)
{
    openPendingList();
    // No child under the root means no archive types, so no record can be added or edited.
    if (!VelTreeView->RootNode || VelTreeView->RootNode->childCount() == 0) {
        ShowWarning(NoTypesText);
        return false;
    }
    if (!requireSelectedNode())
        return false;
    // Only the edit path requires records; add and double click pass false.
    if (editing && (!Query->Active() || Query->IsEmpty())) {
        ShowWarning(QStringLiteral("没有档案资料"));
        return false;
    }
    return true;
}

TSelectArchivesTypeForm *TArchiveForm::typeChooser()
{
    // The chooser is created on first use, kept for the window's life, and deleted in the
    // destructor; the editor and the batch move share it.
    if (!TypeChooser)
        TypeChooser = new TSelectArchivesTypeForm(this);
    return TypeChooser;
}

void TArchiveForm::button_addClick()
{
    if (!canOpenEditor(false))
        return;
    // The shared chooser exists before the editor receives it.
    typeChooser();
    openEditor(true, false);
}

void TArchiveForm::button_editClick()
{
    if (!canOpenEditor(true))
        return;
    typeChooser();
    openEditor(false, true);
}

void TArchiveForm::DBGrid1DblClick()
{
    if (!canOpenEditor(false))
        return;
    typeChooser();
    openEditor(false, false);
}

void TArchiveForm::runList(QToolButton *button, void (TArchiveForm::*open)())
{
    // ButtonOffWhile is held over the button for the whole modal run of the list.
    ButtonOffWhile off(button);
    (this->*open)();
}

void TArchiveForm::SpeedButton1Click()
{
    // DetailTitle is part of the message, as it is of the button's caption.
    if (requireRecords(QStringLiteral("没有档案记录不能有档案的") + DetailTitle))
        runList(SpeedButton1, &TArchiveForm::openDetailList);
}

void TArchiveForm::SpeedButton2Click()
{
    if (requireRecords(QStringLiteral("没有档案资料,不能有档案借阅记录")))
        runList(SpeedButton2, &TArchiveForm::openLendList);
}

void TArchiveForm::SpeedButton3Click()
{
    if (requireRecords(QStringLiteral("没有档案资料,不能有档案电子文档")))
        runList(SpeedButton3, &TArchiveForm::openDocumentList);
}

void TArchiveForm::SpeedButton4Click()
{
    if (requireRecords(QStringLiteral("没有档案资料,不能有档案图片资料")))
        runList(SpeedButton4, &TArchiveForm::openPictureList);
}

void TArchiveForm::openEditor(bool add, bool edit)
{
    // The editor works on Query itself, so its changes appear in this list; OwnedDialog holds the
    // dialog for the duration of exec.
    UserPrompts::OwnedDialog editor(TVelBaseForm::Create<TEditArchivesForm>(this));
    editor->TypeChooser = typeChooser();
    editor->EditDataSet = Query;
    editor->Rights = Rights;
    editor->CheckRules = CheckRules; // shared: the scope the editor sets stays in effect here
    editor->InsertRules = InsertRules;
    // The editor starts on the type currently chosen in the tree.
    editor->TypeId = TypeId;
    editor->TypeName = TypeName;
    editor->FieldQuery = QyFieldName;
    editor->AutoNumber = AutoNumber;
    editor->AutoAdd = add;
    editor->AutoEdit = edit;
    ForceForeground(editor.get());
    editor.exec();
}

void TArchiveForm::openDetailList()
{
    UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TSelectArchivesDetailForm>(this));
    list->MasterDataSet = Query;
    list->PrintFields = RecordPrintFields;
    list->Rights = Rights;
    // The detail list is told which button opened it.
    list->CallerButton = SpeedButton1;
    ForceForeground(list.get());
    list.exec();
}

void TArchiveForm::openLendList()
{
    UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TSelectArchivesLendForm>(this));
    list->MasterDataSet = Query;
    list->PrintFields = RecordPrintFields;
    ForceForeground(list.get());
    list.exec();
}

void TArchiveForm::openDocumentList()
{
    // The document and picture lists get Rights.Add, not the whole rights set.
    RunAttachmentList<TSelectArchivesMasterFileForm>(this, Query, Rights.Add);
}

void TArchiveForm::openPictureList()
{
    RunAttachmentList<TSelectArchiveMasterPictureForm>(this, Query, Rights.Add);
}

void TArchiveForm::openFieldDesignerWindow(bool &changed)
{
    // True when the designer reports a change; openFieldDesigner rebuilds only then.
    changed = RunFieldDesigner(this, QyFieldName, FieldRecordKind::Master);
}

// ---- print, settings, quick find, close ------------------------------------------------------

void TArchiveForm::button_printClick()
{
    // Printing needs a chosen type node, not records.
    if (!requireSelectedNode())
        return;
    UserPrompts::OwnedDialog dialog(new TSelectPrintTableForm(this));
    dialog->PrintKindCaption1 = QStringLiteral("设置档案资料报表(单表报表模版)");
    dialog->MasterPrintFields = ListPrintFields;
    // The "M" here matches the alias that printEntry gives every print entry.
    dialog->MasterDataSetLine = QStringLiteral("M,ArchiveForm.Query");
    dialog->PrintTableName.clear();
    dialog->PrintFilePath = DatabaseFolder;
    dialog->GPRINT_INDEX = QStringLiteral("ArchiveForm");
    dialog->PrintKind = 1;
    dialog->ExcelNumbered = true;
    dialog->CallerQuery = Query;
    dialog->Button_Excel->setEnabled(true);
    dialog->VelExcel->DataSet = Query;
    dialog->VelExcel->ReportName = QStringLiteral("档案资料");
    dialog->ExcelColumns = TSelectPrintTableForm::ExcelColumnsOf(ListPrintFields);
    auto footers = makeSharedArray<TExcelFieldName>();
    // The footer array holds an empty first entry and a second entry that carries 合计.
    footers->push_back({});
    footers->push_back({QStringLiteral("2000"), QString(), QStringLiteral("合计")});
    dialog->ExcelFooters = footers;
    TSelectPrintTableForm::RunFor(dialog, Query);
}

void TArchiveForm::Button_OtherClick()
{
    // 0 is passed as the default; 1 opens the field designer, 2 the reminder field, and any other
    // answer does nothing.
    const int choice = SelectItemQueryOf2Default(0, QStringLiteral("设置档案字段"), QStringLiteral("设置档案提醒字段"),
                                                 QStringLiteral("操作选择"), this);
    if (choice == 1)
        openFieldDesigner();
    else if (choice == 2)
        chooseReminderField();
}

void TArchiveForm::openFieldDesigner()
{
    if (!CurrentUserIsAdmin) {
        ShowWarning(QStringLiteral("只有系统管理员才能设置"));
        return;
    }
    if (!requireSelectedNode())
        return;
    bool changed = false;
    openFieldDesignerWindow(changed);
    if (!changed)
        return;
    // After a change, everything built from the definitions is rebuilt in dependency order: check
    // rules; the definitions table reopened before ArrangeQueryFields reads it; the grid's saved
    // settings dropped; fields arranged, then applied; the list forced to reload.
    BuildCheckRules();
    QyFieldName->Close();
    QyFieldName->Open();
    Query->Close();
    DBGrid1->ResetAllSettings();
    DBGrid1->LayoutApplied = false;
    ArrangeQueryFields();
    ApplyFieldDefinitions();
    DBGrid1->ApplyColumnSettings();
    m_queryCurrent = false;
    RunQuery();
}

void TArchiveForm::chooseReminderField() { SetArchiveReminderField(this); }

void TArchiveForm::button_closeClick()
{
    bool standard = false;
    {
        // Freed before the standard find opens.
        UserPrompts::OwnedDialog find(new TSelectFindArchivesForm(this));
        find->TypeCondition = m_typeCondition;
        find->ArchiveQuery = Query;
        ForceForeground(find.get());
        const int result = find.exec();
        // Read before the dialog is freed at the end of this block; the standard find then opens
        // with the quick find already gone.
        standard = find->StandardFindChosen;
        if (result == QDialog::Accepted) {
            // The list now shows the quick find's records; the next reload
            // replaces them with the window's own condition again.
            m_queryCurrent = false;
            if (Query->Active()) {
                DBGrid1->LayoutApplied = false;
                DBGrid1->ApplyColumnSettings();
            }
            // Only the label shows the quick find's caption; ConditionCaption is left unchanged,
            // so the next showConditionCaption, on a resize or a reload, puts it back.
            Vel3DLabel1->setCaption(find->ConditionCaption);
            Vel3DLabel1->setAlignment(Qt::AlignCenter);
        }
    }
    if (standard)
        button_findClick();
}

void TArchiveForm::Button_MoveClick() { close(); }

void TArchiveForm::PresetCondition(QWidget *window, const QString &conditionCaption, const QString &condition)
{
    // Anything other than a TArchiveForm is ignored.
    auto *form = qobject_cast<TArchiveForm *>(window);
    if (!form)
        return;
    form->Condition = condition;
    form->ConditionCaption = conditionCaption;
    // With this flag set, FormShow skips the find dialog and opens the list on this condition as
    // given.
    form->ConditionPreset = true;
}
