/*
 * Runs the window for records staged from Excel before they go into the archive: an archive-type
 * tree on the left picks the type, and a grid lists the staged records of that type under the
 * current find condition. FormCreate builds the queries, the shared rule arrays and the tree;
 * FormShow then builds the columns and check rules, asks for a first find and runs the list, so
 * editors and verification rely on that order. RunQuery rebuilds the list only when the type, the
 * find or the build flag changed. Verification, batch work, type moves and deletion act on the
 * current list through StagingVerification and the database.
 */
#include "import/IntoArchiveForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ArchivePickers.h"
#include "framework/ComponentHelpers.h"
#include "framework/FindFormDialog.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelChild.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelThread.h"
#include "framework/TypeTreeQuery.h"
#include "framework/VelTreeView.h"
#include "framework/WindowRoutines.h"
#include "import/EditIntoArchivesForm.h"
#include "framework/LentDialog.h"
#include "import/SelectExcelIntoForm.h"
#include "import/StagingVerification.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/VelExcel.h"

namespace SV = StagingVerification;

namespace {

// Upper bound on the column list: SetupColumns cuts FieldsData to this many entries, so the fixed
// entries appended last are the first ones dropped.
constexpr int FieldCount = 40;
// The staged records with the name of their type.
const QString ListHead = QStringLiteral(
    "SELECT A.*, (SELECT T.ARCHIVE_TYPE_NAME FROM VEL_ARCHIVE_TYPE_TABLE T WHERE T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID)"
    " AS ARCHIVE_TYPE_NAME FROM VEL_TARCHIVE_MASTER_TABLE A ");
// Used wherever the list is meant to show nothing: while the persistent fields are made, at first
// show without a find, and while there is no type part.
const QString NoRowsCondition = QStringLiteral("ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'");
// The archive window, whose add right lets a user put records into the archive.
const QString ArchiveProgram = QStringLiteral("档案资料录入编辑管理");

// Builds a column entry not taken from the field definitions; a hidden entry also gets display
// width -2 and is marked required, which visible entries are not.
TFieldsData fixedEntry(const char *name, const char *label, const char *type, const char *findType, bool visible = true)
{
    TFieldsData f;
    f.FieldName = QLatin1String(name);
    f.DisplayLabel = QString::fromUtf8(label);
    f.FieldType = QLatin1String(type);
    f.FindType = QLatin1String(findType);
    f.Visible = visible;
    if (!visible) {
        f.DisplayWidth = -2;
        f.Required = true;
    }
    return f;
}

TInsertData insertRule(const char *field, const char *rule, int width, const QString &value = QString(),
                       const char *prefix = "")
{
    TInsertData d;
    d.FieldName = QLatin1String(field);
    d.Rule = QLatin1String(rule);
    d.Width = width;
    d.Value = value;
    d.Prefix = QLatin1String(prefix);
    return d;
}

// True while the data set holds an unsaved insert or edit; button_closeClick uses it to cancel
// what a failed or finished save left open.
bool editing(const DataSet &ds)
{
    return ds.State() == DataSetState::Insert || ds.State() == DataSetState::Edit;
}

} // namespace

TIntoArchiveForm::TIntoArchiveForm(QWidget *owner) : TVelDForm(owner)
{
    setObjectName(QStringLiteral("IntoArchiveForm"));
    setWindowTitle(QStringLiteral("EXCEL资料导入管理窗口"));

    // The tree is fixed at 220 pixels and the right column takes the remaining width (stretch 1);
    // inside it the grid takes the extra height between the two 22-pixel labels.
    QWidget *client = clientArea();
    auto *row = new QHBoxLayout(client);
    row->setContentsMargins(0, 0, 0, 0);
    VelTreeView = new TVelTreeView(client);
    VelTreeView->setObjectName(QStringLiteral("VelTreeView"));
    VelTreeView->setFixedWidth(220);
    VelTreeView->setHeaderHidden(true);
    VelTreeView->setRootIsDecorated(false);
    VelTreeView->setAccessibleName(QStringLiteral("档案类别"));
    // Three icons in the order of the tree's image enum: collapsed, expanded, leaf.
    VelTreeView->setImages({style()->standardIcon(QStyle::SP_DirClosedIcon),
                            style()->standardIcon(QStyle::SP_DirOpenIcon), style()->standardIcon(QStyle::SP_FileIcon)});
    row->addWidget(VelTreeView);
    auto *right = new QVBoxLayout;
    Vel3DLabel1 = new QLabel(client);
    Vel3DLabel1->setObjectName(QStringLiteral("Vel3DLabel1"));
    Vel3DLabel1->setFixedHeight(22);
    Vel3DLabel1->setAlignment(Qt::AlignCenter);
    right->addWidget(Vel3DLabel1);
    DBGrid1 = new TVelNDBGrid(client);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DS);
    // One footer row: the count of numbers and the sums of number fields.
    DBGrid1->setFooterRowCount(1);
    DBGrid1->setSumListActive(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setAccessibleName(QStringLiteral("临时档案资料"));
    right->addWidget(DBGrid1, 1);
    Label1 = new QLabel(QStringLiteral("审核后的临时档案数据库中档案将移动到正式的档案数据库中"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFixedHeight(22);
    Label1->setAlignment(Qt::AlignCenter);
    right->addWidget(Label1);
    row->addLayout(right, 1);

    button_add->setText(QStringLiteral("导入F5"));
    button_edit->setText(QStringLiteral("编辑F6"));
    button_delete->setText(QStringLiteral("删除F7"));
    button_find->setText(QStringLiteral("查找F10"));
    button_save->hide();
    button_cancel->hide();
    for (QToolButton *b : {button_First, button_Prior, button_next, button_Last, Button_Other, button_check})
        b->show();
    Button_Other->setText(QStringLiteral("批处理"));
    button_check->setText(QStringLiteral("审核"));
    button_print->hide();
    // Button_Move copies button_close's look and goes right after it; it takes over closing
    // (关闭F12), while button_close is relabelled 移动 and moves records to another type in
    // button_closeClick.
    Button_Move = new QToolButton(ToolBar1);
    Button_Move->setObjectName(QStringLiteral("Button_Move"));
    Button_Move->setText(QStringLiteral("关闭F12"));
    Button_Move->setFocusPolicy(button_close->focusPolicy());
    Button_Move->setToolButtonStyle(button_close->toolButtonStyle());
    Button_Move->setAutoRaise(button_close->autoRaise());
    Button_Move->setIconSize(button_close->iconSize());
    Button_Move->setIcon(button_close->icon());
    button_close->setText(QStringLiteral("移动"));
    button_close->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    // The button is placed only when the tool bar's layout is a box layout; otherwise it is
    // created but left out of the layout.
    if (auto *bar = qobject_cast<QBoxLayout *>(ToolBar1->layout()))
        bar->insertWidget(bar->indexOf(button_close) + 1, Button_Move);
    connectHandled(Button_Move, &QToolButton::clicked, this, [this] { Button_MoveClick(); });

    QyInto = new TVelQuery(this);
    QyInto->setObjectName(QStringLiteral("QyInto"));
    QyFieldName = new TVelQuery(this);
    QyFieldName->setObjectName(QStringLiteral("QyFieldName"));
    QyFieldName->setCachedUpdates(true);
    FindFormDialog = new TFindFormDialog(this);
    // For TEXT_FIELD1 to TEXT_FIELD12 the find dialog opens that text field's pick list; the
    // number is what follows the first 10 characters, e.g. TEXT_FIELD7 gives 7 and the caption
    // TextFieldCaption[6]. Any other field, or a suffix that is no number or lies outside 1..12,
    // opens nothing.
    FindFormDialog->PopupWindow = [](QString &value, QString &id, QString &fieldName) {
        if (fieldName.startsWith(QLatin1String("TEXT_FIELD"))) {
            bool ok = false;
            const int n = fieldName.mid(10).toInt(&ok);
            if (ok && n >= 1 && n <= 12)
                PickTextField(n, value, id, TextFieldCaption[n - 1]);
        }
    };
    VelThread = new TVelThread(this);
    VelThread->Caption = QStringLiteral("正在处理......");

    // Set before FormCreate calls HookEvents, which moves these handlers behind the tree's own
    // handling.
    VelTreeView->OnExpanding = [this](QTreeWidgetItem *node) { VelTreeViewExpanding(node); };
    VelTreeView->OnChange = [this](QTreeWidgetItem *node) { VelTreeViewChange(node); };
    // Collapsing a node puts it back to the collapsed image.
    connect(VelTreeView, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem *node) { VelTreeView->SetImageIndex(node, TVelTreeView::ImageCollapsed); });
    connectHandled(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    // The grid's viewport is filtered so that a right press resets the grid's user settings (see
    // eventFilter).
    DBGrid1->viewport()->installEventFilter(this);
    // Every state change of the data source re-derives the check, batch and move buttons from
    // button_add (followRights).
    DS->setWindowStateChange([this](DataSource &) { DSStateChange(); });
}

TIntoArchiveForm::~TIntoArchiveForm()
{
    // The grid lets go of DS before the base form and its child widgets are torn down.
    DBGrid1->setDataSource(nullptr);
}

void TIntoArchiveForm::FormCreate()
{
    TVelDForm::FormCreate();
    // When the main client size is known (both sides over 100), the window fills it less a margin;
    // otherwise it is resizable, at least 900×560, and starts at 1100×640.
    if (MainClientHeight > 100 && MainClientWidth > 100) {
        setFixedHeight(MainClientHeight - 35);
        setFixedWidth(MainClientWidth - 10);
    } else {
        setMinimumSize(900, 560);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(1100, 640);
    }
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    // The list opens on the no-rows condition until FormShow runs the real query.
    SV::configureRecordQuery(*Query, db, QLatin1String(SV::StagingTable), ListHead + QStringLiteral("WHERE ") + NoRowsCondition);
    SV::configureRecordQuery(*QyInto, db, QLatin1String(SV::ArchiveTable), SV::archiveQuerySql());
    // FormShow fills InsertRules and EditRules in place, so every holder of these arrays sees the
    // rules; CheckRules is replaced there instead, and so it is passed to the queries again.
    FieldsData = makeSharedArray<TFieldsData>();
    PrintFields = makeSharedArray<TPrintFields>();
    CheckRules = makeSharedArray<TCheckData>();
    InsertRules = makeSharedArray<TInsertData>();
    EditRules = makeSharedArray<TEditData>();

    DBGrid1->setForce100Rows(true);
    DBGrid1->FormName = QStringLiteral("IntoArchiveForm");
    DBGrid1->SettingsTable = QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE");
    DBGrid1->DataBaseName = QLatin1String(MainDatabaseName);
    DBGrid1->UserId = CurrentUserID;
    DBGrid1->setStoreOrder(true);
    Query->setDBNGride(DBGrid1);

    ComposeName = QStringLiteral("档案管理");
    ProgramName = QStringLiteral("EXCEL资料导入管理");

    FindFormDialog->Caption = QStringLiteral("临时档案");
    FindFormDialog->ColorOnFocus = FocusColor;
    FindFormDialog->Color = EditColor;
    FindFormDialog->AllDataText = QLatin1String(SV::StagingTable);

    AutoNumber = ReadSettingFlag(QStringLiteral("档案编号"));
    Query->setStatusEditValue(QStringLiteral("未审核"));

    // Configure, hook, build, in that order: HookEvents must see OnExpanding and OnChange already
    // set, and BuildRoot needs both done.
    ConfigureArchiveTypeTree(*VelTreeView);
    VelTreeView->HookEvents();
    VelTreeView->BuildRoot();
    // Making the root current sets CurrentNode before FormShow; any change notice this causes does
    // not run the list, because VelTreeViewChange waits for a created, visible form.
    if (VelTreeView->topLevelItemCount() > 0) {
        CurrentNode = VelTreeView->topLevelItem(0);
        VelTreeView->setCurrentItem(CurrentNode);
    }
}

void TIntoArchiveForm::FormShow()
{
    TVelDForm::FormShow();
    ConfigureQuery(QyInto);
    *InsertRules = {insertRule("ARCHIVE_RECORD_ID", "T", 12, {}, "B"), insertRule("CREATE_NAME", "A", 0, CurrentUserName),
                    insertRule("CREATE_DATE", "A", 0, SessionDate)};
    if (AutoNumber)
        InsertRules->push_back(insertRule("ARCHIVE_ID", "Y", 10));
    *EditRules = {TEditData{QStringLiteral("EDIT_NAME"), {}, CurrentUserName},
                  TEditData{QStringLiteral("EDIT_DATE"), {}, SessionDate}};
    Query->SetInsertData(InsertRules);
    QyInto->SetInsertData(InsertRules);
    Query->SetEditData(EditRules);
    // Verification needs this window's add right and also the current user's add right in the
    // archive window.
    CanVerify = Rights.Add && VelChild->GetRights(ComposeName, ArchiveProgram, CurrentUserID).Add;
    // Loading keeps VelTreeViewChange from running the list while columns and rules are built; the
    // guard sets it back to false when the block is left.
    Loading = true;
    {
        const ResetOnExit loaded(Loading, false);
        SetupColumns();
        ArrangeFields();
        Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
        // A fresh array replaces CheckRules, so both queries are given it again; editors opened
        // later get this one.
        CheckRules = SV::BuildCheckRules(db, ArchiveIdScope, NumberCaption, AutoNumber);
        Query->SetCheckData(CheckRules);
        QyInto->SetCheckData(CheckRules);
    }
    // The find dialog runs once at show: if cancelled, the list shows nothing under the 不显示资料
    // caption; if accepted, its condition applies.
    applyFind(true, FindFormDialog->Execute());
    RunQuery();
    followRights();
}

void TIntoArchiveForm::FormDestroy()
{
    // The chooser is owned by this form and is deleted before the base teardown; typeChooser would
    // create a new one if asked again.
    delete TypeChooser;
    TypeChooser = nullptr;
    TVelDForm::FormDestroy();
}

// Created on first need; the same instance is lent to the Excel import, the editors and the move.
TSelectArchivesTypeForm *TIntoArchiveForm::typeChooser()
{
    if (!TypeChooser)
        TypeChooser = new TSelectArchivesTypeForm(this);
    return TypeChooser;
}

// Column order: the type name with the 合计 footer first, then the defined master fields, then the
// fixed staging columns, two of them hidden keys. Each visible entry also becomes a print field.
void TIntoArchiveForm::SetupColumns()
{
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    const QList<FieldDefinitions::FieldDefinition> rows = FieldDefinitions::openDefinitions(db, FieldRecordKind::Master);
    FieldDefinitions::setFieldCaptions(FieldRecordKind::Master, rows);
    // QyFieldName is reopened on the full master definitions; the editors receive it as their
    // FieldQuery.
    QyFieldName->CloseQuery();
    QyFieldName->setDatabase(&db);
    QyFieldName->SQL().setText(FieldDefinitions::selectAllSql(FieldRecordKind::Master));
    QyFieldName->OpenQuery();
    FieldsData->clear();
    PrintFields->clear();
    TFieldsData type = fixedEntry("ARCHIVE_TYPE_NAME", "档案类别", "C", "");
    type.FooterKind = QStringLiteral("合计");
    type.DisplayWidth = 20;
    FieldsData->push_back(type);
    FieldDefinitions::appendFieldsData(FieldsData, rows, FieldRecordKind::Master);
    // The staging table keeps no verifier: the list shows and finds the
    // columns it has.
    for (const TFieldsData &f : {fixedEntry("CREATE_NAME", "建档人员", "C", "T"), fixedEntry("CREATE_DATE", "建档日期", "D", "D"),
                                 fixedEntry("EDIT_NAME", "修改人员", "C", "T"), fixedEntry("EDIT_DATE", "修改日期", "D", "D"),
                                 fixedEntry("ARCHIVE_RECORD_ID", "记录编号", "C", "", false),
                                 fixedEntry("ARCHIVE_TYPE_ID", "ARCHIVE_TYPE_ID", "C", "", false)})
        FieldsData->push_back(f);
    if (FieldsData->size() > std::size_t(FieldCount))
        FieldsData->resize(FieldCount);
    for (const TFieldsData &f : *FieldsData) {
        if (!f.Visible)
            continue;
        PrintFields->push_back(TPrintFields{f.FieldName, f.DisplayLabel, QStringLiteral("M"), false, true});
    }
    const FieldDefinitions::SortChoices sort = FieldDefinitions::sortChoices(rows);
    SortCaptions = sort.captions;
    SortFields = sort.fields;
    // The number caption defaults to ArchiveIdCaption and takes the defined display name of
    // ARCHIVE_ID when there is one; FormShow passes it to BuildCheckRules.
    NumberCaption = ArchiveIdCaption;
    for (const FieldDefinitions::FieldDefinition &d : rows)
        if (d.fieldName == QLatin1String("ARCHIVE_ID"))
            NumberCaption = d.displayName;
    Query->SetFieldsData(FieldsData);
    DBGrid1->SetFieldsData(FieldsData);
    FindFormDialog->SetFieldsData(FieldsData);
}

void TIntoArchiveForm::ArrangeFields()
{
    // The list keeps its fields from now on, in the order of the column list
    // (the type name first, then the defined fields in slot order); a field
    // without an entry stays hidden.
    Query->CloseQuery();
    // Persistent fields are made only once, from an open on the no-rows condition, so a field
    // object exists for each list column before any real query runs.
    if (!Query->persistentFields()) {
        Query->SQL().setText(ListHead + QStringLiteral("WHERE ") + NoRowsCondition);
        Query->Open();
        Query->makeFieldsPersistent();
        Query->Close();
    }
    // Example: with entries type name, A, B (hidden), the type-name field gets index 0, A gets
    // index 1, and B stays hidden.
    for (Field *f : Query->fieldList())
        f->setVisible(false);
    int position = 0;
    for (const TFieldsData &e : *FieldsData)
        if (Field *f = Query->FindField(e.FieldName); f && e.Visible)
            f->setIndex(position++);
}

void TIntoArchiveForm::applyFind(bool firstShow, bool executed)
{
    // A cancelled dialog changes the condition only at first show; otherwise the previous find
    // stays.
    if (!executed) {
        if (firstShow) {
            FindPart = NoRowsCondition;
            ConditionCaption = QStringLiteral("查找条件：不显示资料");
        }
        return;
    }
    if (FindFormDialog->GetAllData()) {
        FindPart.clear();
        ConditionCaption = QStringLiteral("查找条件：全部数据");
    } else {
        // The dialog's pieces are joined without separators and bracketed, e.g. pieces "A=1" and "
        // AND B=2" give "(A=1 AND B=2)".
        FindPart = QLatin1Char('(') + FindFormDialog->GetConditions().join(QString()) + QLatin1Char(')');
        ConditionCaption = QStringLiteral("查找条件：") + FindFormDialog->GetConditionText();
    }
}

QString TIntoArchiveForm::ListCondition() const
{
    // Without a type part the list gets the no-rows condition; otherwise TypeTreeQuery combines
    // the find part with the type part.
    if (TypePart.isEmpty())
        return NoRowsCondition;
    return TypeTreeQuery::Conditions(FindPart, TypePart);
}

void TIntoArchiveForm::RunQuery()
{
    // The query is rebuilt unless it is open, was built here, and is still for the type it was
    // built for; button_addClick and button_findClick clear QueryBuilt to force a rebuild.
    if (!(Query->Active() && LastTypeId == CurrentTypeId && QueryBuilt)) {
        TypeTreeQuery::UpdateTypePart(CurrentNode, CurrentTypeId, LastTypeId, TypePart, QString());
        // The sort order is asked only when there is none yet and there are at least two choices;
        // without an answer the list is ordered by ARCHIVE_ID. button_findClick clears OrderSql,
        // so the next run asks again.
        if (OrderSql.isEmpty() && SortCaptions.size() > 1)
            OrderSql = SelectSortOrder(SortCaptions, SortFields, QString(), QStringLiteral("排序方式选择"), this);
        if (OrderSql.isEmpty())
            OrderSql = QStringLiteral(" ORDER BY ARCHIVE_ID");
        {
            // Data-aware controls stay off for the close and reopen, and come back on when the
            // guard ends.
            const ControlsOffWhile off(*Query);
            Query->CloseQuery();
            Query->SQL().setText(ListHead + QStringLiteral("WHERE ") + ListCondition() + OrderSql);
            Query->OpenQuery();
            QueryBuilt = true;
        }
        // Column settings are applied only to a list that opened.
        if (Query->Active())
            DBGrid1->ApplyColumnSettings();
    }
    showCondition();
}

void TIntoArchiveForm::showCondition()
{
    Vel3DLabel1->setText(ConditionCaption);
}

void TIntoArchiveForm::VelTreeViewExpanding(QTreeWidgetItem *node)
{
    // Fills the tree's LevelSql for the node about to be expanded, with children ordered by
    // ORDER_ID; the tree calls this before it loads.
    SetArchiveTypeLevelSql(*VelTreeView, node, QStringLiteral(" ORDER BY ORDER_ID"));
}

void TIntoArchiveForm::VelTreeViewChange(QTreeWidgetItem *node)
{
    // A null node closes the list and is still passed to FollowNode, whose result decides whether
    // the rest runs.
    if (!node)
        Query->CloseQuery();
    if (!TypeTreeQuery::FollowNode(*VelTreeView, node, CurrentNode, CurrentTypeId, CurrentTypeName,
                                   QLatin1String(RootTypeId)))
        return;
    // A followed node without a type id counts as the root type.
    if (CurrentTypeId.isEmpty())
        CurrentTypeId = QLatin1String(RootTypeId);
    // The list runs only once the form is created, visible and not loading, so tree changes during
    // setup run no query.
    if (!Loading && FormCreated() && isVisible())
        RunQuery();
}

void TIntoArchiveForm::followRights()
{
    // Verification writes the archive; batch work needs the add right.
    button_check->setEnabled(button_add->isEnabled() && CanVerify);
    Button_Other->setEnabled(button_add->isEnabled());
    button_close->setEnabled(button_add->isEnabled());
}

void TIntoArchiveForm::DSStateChange()
{
    followRights();
}

bool TIntoArchiveForm::requireTypeNode(bool rootRefused)
{
    // rootRefused turns away the root type as well as a missing node: importing needs a real type,
    // while editing, double-click and printing accept the root.
    if (!CurrentNode || (rootRefused && CurrentTypeId == QLatin1String(RootTypeId))) {
        ShowWarning(QStringLiteral("必须选择一个档案类别节点"));
        return false;
    }
    return true;
}

void TIntoArchiveForm::button_addClick()
{
    if (!requireTypeNode(true))
        return;
    UserPrompts::OwnedDialog dialog(new TSelectExcelIntoForm(this));
    dialog->TypeId = CurrentTypeId;
    dialog->TypeChooser = typeChooser();
    const int result = dialog.exec();
    if (result != QDialog::Accepted)
        return;
    // After an accepted import the find is reset to all data of the current type and the list is
    // rebuilt, so the imported rows show.
    Query->CloseQuery();
    ConditionCaption = QStringLiteral("查找条件：全部数据");
    FindPart.clear();
    QueryBuilt = false;
    RunQuery();
}

void TIntoArchiveForm::OpenEditor(bool autoEdit)
{
    // The editor gets the shared rule arrays and the queries themselves, not copies; its
    // verification writes through QyInto.
    UserPrompts::OwnedDialog editor(TVelBaseForm::Create<TEditIntoArchivesForm>(this));
    editor->TypeChooser = typeChooser();
    editor->CheckRules = CheckRules;
    editor->InsertRules = InsertRules;
    editor->ArchiveQuery = QyInto;
    editor->FieldQuery = QyFieldName;
    editor->EditDataSet = Query;
    editor->Rights = Rights;
    editor->CanVerify = CanVerify;
    editor->TypeId = CurrentTypeId;
    editor->TypeName = CurrentTypeName;
    editor->AutoNumber = AutoNumber;
    editor->AutoEdit = autoEdit;
    ForceForeground(editor.get());
    editor.exec();
}

void TIntoArchiveForm::button_editClick()
{
    if (!requireTypeNode(false))
        return;
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有档案资料"));
        return;
    }
    OpenEditor(true);
}

void TIntoArchiveForm::DBGrid1DblClick()
{
    if (!requireTypeNode(false))
        return;
    // A double click needs only an open list, while the edit button also refuses an empty one.
    if (!Query->Active())
        return;
    OpenEditor(false);
}

void TIntoArchiveForm::button_findClick()
{
    if (!FindFormDialog->Execute())
        return;
    applyFind(false, true);
    // A new find drops the last type id and the sort order, so RunQuery rebuilds the type part and
    // asks for the sort again.
    LastTypeId.clear();
    OrderSql.clear();
    showCondition();
    QueryBuilt = false;
    RunQuery();
}

void TIntoArchiveForm::button_checkClick()
{
    if (!button_check->isEnabled() || !Query->Active())
        return;
    // The base handling runs first, then the current record is verified into the archive under the
    // current type.
    TVelDForm::button_checkClick();
    SV::VerifyStagedRecord(CurrentTypeId, *Query, *QyInto, CheckRules);
}

void TIntoArchiveForm::Button_OtherClick()
{
    if (!Query->Active() || Query->IsEmpty())
        return;
    const int choice = SelectItemQueryOf2(QStringLiteral("批量导入审核"), QStringLiteral("批量删除"), QStringLiteral("操作选择"), this);
    // Choice 1 is batch verification and 2 is batch deletion; any other answer does nothing.
    if (choice == 1)
        BatchVerify();
    else if (choice == 2)
        BatchDelete();
}

void TIntoArchiveForm::BatchVerify()
{
    // Checked here because the 批处理 button follows only the add right, not CanVerify.
    if (!CanVerify) {
        ShowWarning(QStringLiteral("您没有把档案资料审核到正式档案库的权限"));
        return;
    }
    SV::VerifyAllStagedRecords(CurrentTypeId, *Query, *QyInto, CheckRules, VelThread, BatchGroups);
}

void TIntoArchiveForm::BatchDelete()
{
    // As every other deletion, this one asks first, 否 being the default.
    if (!AskYesNoDefaultNo(QStringLiteral("是否删除列出的%1条档案临时中转库记录").arg(Query->RecordCount())))
        return;
    // Exactly the listed records: the list's own condition (its values quoted
    // by the find layer and the type condition).
    const QString condition = ListCondition();
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    // The progress window runs without a progress bar, since the deletion is a single statement.
    VelThread->Kind = crDelete;
    VelThread->SetProgressBar1(false);
    VelThread->Start();
    Query->DisableControls();
    QString told = QStringLiteral("数据删除完成");
    try {
        // One DELETE inside a transaction; an error does not propagate but changes the closing
        // message, and the list is reopened either way.
        inTransaction(db, [&] { db.exec(QStringLiteral("DELETE FROM VEL_TARCHIVE_MASTER_TABLE WHERE ") + condition); });
    } catch (const std::exception &e) {
        told = withRefusalCause(QStringLiteral("数据删除过程发生错误"), e);
    }
    {
        // The controls come back on and the progress window ends however the reopen ends.
        const auto ready = onScopeExit([&] {
            Query->EnableControls();
            VelThread->Finish();
        });
        Query->CloseQuery();
        Query->OpenQuery();
    }
    ShowWarning(told);
}

void TIntoArchiveForm::button_closeClick()
{
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有档案记录"));
        return;
    }
    // After acceptance, the chooser's TypeId and TypeName are what get written into the current
    // record.
    TSelectArchivesTypeForm *chooser = typeChooser();
    if (ExecLentDialog(chooser, this) != QDialog::Accepted)
        return;
    {
        // If anything in the block throws, an edit left open is cancelled before the exception
        // goes on.
        const auto undo = onFailure([&] {
            if (editing(*Query))
                Query->CancelRecord();
        });
        Query->QuietMode = true;
        Query->setNotEdit(true);
        Query->EditRecord();
        Query->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).setAsString(chooser->TypeId);
        // The type name is a joined column of the list; it is set when present so the row shows
        // the new name without a new read.
        if (Field *name = Query->FindField(QStringLiteral("ARCHIVE_TYPE_NAME")))
            name->setAsString(chooser->TypeName);
        Query->SaveRecord();
    }
    // The list is not read again: the record stays in view with its new type.
    if (editing(*Query))
        Query->CancelRecord();
}

void TIntoArchiveForm::Button_MoveClick()
{
    // Closing lives on Button_Move because button_close was given the move.
    close();
}

void TIntoArchiveForm::button_printClick()
{
    if (!requireTypeNode(false))
        return;
    UserPrompts::OwnedDialog dialog(new TSelectPrintTableForm(this));
    dialog->GPRINT_INDEX = QLatin1String(ReportGroup);
    dialog->PrintKindCaption1 = QStringLiteral("设置档案资料报表(单表报表模版)");
    dialog->MasterPrintFields = PrintFields;
    dialog->MasterDataSetLine = QStringLiteral("M,IntoArchiveForm.Query");
    dialog->PrintTableName = QStringLiteral("SYS_PRINT_ARCHIVE_MASTER_TABLE");
    dialog->PrintFilePath.clear();
    dialog->PrintKind = 1;
    dialog->CallerQuery = Query;
    dialog->ExcelNumbered = true;
    dialog->Button_Excel->setEnabled(true);
    dialog->VelExcel->DataSet = Query;
    dialog->VelExcel->ReportName = QStringLiteral("档案资料");
    // The Excel columns mirror the print fields one to one (field name and display name), with the
    // middle value left empty.
    auto columns = makeSharedArray<TExcelFieldName>();
    for (const TPrintFields &p : *PrintFields)
        columns->push_back(TExcelFieldName{p.FieldName, {}, p.DisplayName});
    dialog->ExcelColumns = columns;
    TSelectPrintTableForm::RunFor(dialog, Query);
}

void TIntoArchiveForm::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_F12 && Shift == Qt::NoModifier) {
        // 关闭F12 is Button_Move here; button_close is 移动.
        if (Button_Move->isEnabled())
            Button_Move->click();
        // Setting Key to 0 marks the key as handled, so the base form does not act on F12 as well.
        Key = 0;
        return;
    }
    if (Key == Qt::Key_F11 && Shift == Qt::NoModifier) {
        // The print button is not shown; F11 still prints while it is enabled.
        if (button_print->isEnabled())
            button_printClick();
        Key = 0;
        return;
    }
    TVelDForm::FormKeyDown(Key, Shift);
}

bool TIntoArchiveForm::eventFilter(QObject *watched, QEvent *event)
{
    // A right press on the grid's viewport resets the grid's stored user settings and is consumed,
    // so the grid never receives it.
    if (watched == DBGrid1->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        DBGrid1->ResetUserSettings();
        return true;
    }
    return TVelDForm::eventFilter(watched, event);
}
