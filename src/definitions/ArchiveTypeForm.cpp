/*
 * Edits the tree of archive types, where each row of VEL_ARCHIVE_TYPE_TABLE names its parent in
 * PRIOR_ID and the tree view loads one level at a time as nodes expand. Selecting a node reopens
 * Query on that single row. The inherited add, edit, delete and save buttons act on that row, and
 * the form limits counters to siblings before an add and updates the tree after a delete or save.
 * A new row's PRIOR_ID comes from the selected node, and the save check refuses an order number
 * that repeats among siblings. Printing fills the cached QyPrint query recursively with the
 * subtree's captions and previews it as a list report.
 */
#include "definitions/ArchiveTypeForm.h"

#include <QFrame>
#include <QStyle>
#include <QToolButton>

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ComponentHelpers.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelChild.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SqlQuery.h"
#include "platform/UpdateSql.h"
#include "reports/ListReport.h"
#include "reports/ListReportPreview.h"
#include "reports/PrevForm.h"
#include "reports/VelExcel.h"
#include "ui_ArchiveTypeForm.h"

namespace {

// TypeTable is the table Query saves to; ListTitle titles both the list report and its Excel
// export.
const QString TypeTable = QStringLiteral("VEL_ARCHIVE_TYPE_TABLE");
const QString ListTitle = QStringLiteral("档案类别列表");

// Unlike FieldEntry in VelRecords.h, this takes the required flag before the find type and leaves
// DisplayWidth at 0, so the column has no width of its own.
TFieldsData fieldEntry(const char *name, const char *label, const char *type = "C", bool required = false,
                       const char *findType = "")
{
    TFieldsData e;
    e.FieldName = QLatin1String(name);
    e.DisplayLabel = QString::fromUtf8(label);
    e.FieldType = QLatin1String(type);
    e.Required = required;
    e.FindType = QLatin1String(findType);
    e.Visible = true;
    return e;
}

// True while Query or QyPrint holds an unposted row. ShowCurrentType, DSStateChange,
// button_saveClick and the print list's error path depend on it.
bool isEditing(const DataSet &ds)
{
    return ds.State() == DataSetState::Insert || ds.State() == DataSetState::Edit;
}

} // namespace

// Wires the designer's widgets, the print query and the tree and data-source callbacks. The field,
// check and update rules are set in FormCreate, and the insert and edit rules in FormShow.
TArchiveTypeForm::TArchiveTypeForm(QWidget *owner)
    : TVelDForm(owner)
    , ui(std::make_unique<Ui::ArchiveTypeForm>())
{
    setupClientUi(*ui);
    setMinimumHeight(475);
    setMaximumHeight(507);
    VelTreeView = ui->VelTreeView;
    Panel4 = ui->Panel4;
    VelDBEdit1 = ui->VelDBEdit1;
    VelDBEdit2 = ui->VelDBEdit2;
    VelDBEdit3 = ui->VelDBEdit3;
    for (TVelDBEdit *e : {ui->VelDBEdit1, ui->VelDBEdit2, ui->VelDBEdit3, ui->VelDBEdit4, ui->VelDBEdit5,
                          ui->VelDBEdit6, ui->VelDBEdit7})
        e->setDataSource(DS);
    // The audit editors are read-only in every state: behaviour code 2 keeps
    // them so when the data source switches the editors for adding or editing.
    for (TVelDBEdit *e : {ui->VelDBEdit4, ui->VelDBEdit5, ui->VelDBEdit6, ui->VelDBEdit7}) {
        e->setTag(2);
        e->setReadOnly(true);
    }
    button_find->setVisible(false);

    // QyPrint receives the rows of the print list; cached updates keep the appended rows in the
    // data set until button_printClick cancels them before the next list.
    QyPrint = new TVelQuery(this);
    QyPrint->setObjectName(QStringLiteral("QyPrint"));
    QyPrint->setCachedUpdates(true);

    VelTreeView->SetColor = true;
    VelTreeView->setImages({style()->standardIcon(QStyle::SP_DirClosedIcon),
                            style()->standardIcon(QStyle::SP_DirOpenIcon), style()->standardIcon(QStyle::SP_FileIcon)});
    // Expanding a node hands it to SetArchiveTypeLevelSql with the order clause; a change of
    // selection reloads Query for the new node.
    VelTreeView->OnExpanding = [this](QTreeWidgetItem *node) { VelTreeViewExpanding(node); };
    VelTreeView->OnChange = [this](QTreeWidgetItem *node) { VelTreeViewChange(node); };
    connect(VelTreeView, &QTreeWidget::itemCollapsed, this, &TArchiveTypeForm::VelTreeViewCollapsing);
    DS->setWindowStateChange([this](DataSource &) { DSStateChange(); });
    // Every added row gets its parent through QueryAfterInsert.
    Query->AfterInsert = [this](DataSet &) { QueryAfterInsert(); };
}

// Unbinds the seven editors from DS and closes QyPrint before the base form is destroyed.
TArchiveTypeForm::~TArchiveTypeForm()
{
    for (TVelDBEdit *e : {ui->VelDBEdit1, ui->VelDBEdit2, ui->VelDBEdit3, ui->VelDBEdit4, ui->VelDBEdit5,
                          ui->VelDBEdit6, ui->VelDBEdit7})
        e->setDataSource(static_cast<DataSource *>(nullptr));
    QyPrint->Close();
}

// Creates the shared rule arrays Query reads, the update statements, the print query and the tree,
// then shows the root type. InsertRules and EditRules are created empty here, and FormShow fills
// the same arrays in place.
void TArchiveTypeForm::FormCreate()
{
    TVelDForm::FormCreate();
    // ORDER_ID and ARCHIVE_TYPE_NAME are required on save; only the name is offered to the find
    // window, as type "T".
    FieldsData = makeSharedArray<TFieldsData>();
    *FieldsData = {fieldEntry("ORDER_ID", "序号", "C", true),
                   fieldEntry("ARCHIVE_TYPE_ID", "记录编号"),
                   fieldEntry("ARCHIVE_TYPE_NAME", "档案类别", "C", true, "T"),
                   fieldEntry("NOTE", "备注"),
                   fieldEntry("CREATE_NAME", "建档人员"),
                   fieldEntry("CREATE_DATE", "建档日期", "D"),
                   fieldEntry("EDIT_NAME", "修改人员"),
                   fieldEntry("EDIT_DATE", "修改日期", "D")};
    Query->SetFieldsData(FieldsData);

    // Both conditions are quoted text, appended after the "WHERE " that BaseSql ends with, so the
    // statement looks for a row with the edited row's PRIOR_ID and ORDER_ID, e.g. '001' and '3'.
    // FailIfFound refuses the save when such a row exists.
    TCheckData order;
    order.Conditions[0].FieldName = order.Conditions[0].ColumnName = QStringLiteral("PRIOR_ID");
    order.Conditions[0].FieldType = QStringLiteral("C");
    order.Conditions[1].FieldName = order.Conditions[1].ColumnName = QStringLiteral("ORDER_ID");
    order.Conditions[1].FieldType = QStringLiteral("C");
    order.BaseSql = QStringLiteral("SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_TYPE_TABLE WHERE ");
    order.Message = QStringLiteral("序号重复");
    order.FailIfFound = true;
    // The order number is what the rule tests; a repeated one is refused, not
    // replaced by the next free number behind the user's back.
    order.KeyField = QStringLiteral("ORDER_ID");
    order.NoRenumber = true;
    // VelDBEdit3 gets the keyboard when this rule refuses a save.
    order.FocusControl = VelDBEdit3;
    CheckRules = makeSharedArray<TCheckData>();
    *CheckRules = {order};
    Query->SetCheckData(CheckRules);
    InsertRules = makeSharedArray<TInsertData>();
    EditRules = makeSharedArray<TEditData>();
    Query->SetInsertData(InsertRules);
    Query->SetEditData(EditRules);

    ComposeName = QStringLiteral("档案管理");
    ProgramName = QStringLiteral("档案类别资料录入编辑");

    Query->setTableName(TypeTable);
    // Update and delete find the stored row by OLD_ARCHIVE_TYPE_ID, the id before editing, so a
    // changed id still updates the row it came from.
    UpdateSQL1->ModifySQL().setLines(
        {QStringLiteral("UPDATE VEL_ARCHIVE_TYPE_TABLE"), QStringLiteral("SET"),
         QStringLiteral("  ARCHIVE_TYPE_ID = :ARCHIVE_TYPE_ID,"), QStringLiteral("  ORDER_ID = :ORDER_ID,"),
         QStringLiteral("  ARCHIVE_TYPE_NAME = :ARCHIVE_TYPE_NAME,"), QStringLiteral("  PRIOR_ID = :PRIOR_ID,"),
         QStringLiteral("  NOTE = :NOTE,"), QStringLiteral("  CREATE_NAME = :CREATE_NAME,"),
         QStringLiteral("  CREATE_DATE = :CREATE_DATE,"), QStringLiteral("  EDIT_NAME = :EDIT_NAME,"),
         QStringLiteral("  EDIT_DATE = :EDIT_DATE"), QStringLiteral("WHERE"),
         QStringLiteral("  ARCHIVE_TYPE_ID = :OLD_ARCHIVE_TYPE_ID")});
    UpdateSQL1->InsertSQL().setLines(
        {QStringLiteral("INSERT INTO VEL_ARCHIVE_TYPE_TABLE"),
         QStringLiteral("  (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, NOTE, CREATE_NAME, CREATE_DATE, "
                        "EDIT_NAME, EDIT_DATE)"),
         QStringLiteral("VALUES"),
         QStringLiteral("  (:ARCHIVE_TYPE_ID, :ORDER_ID, :ARCHIVE_TYPE_NAME, :PRIOR_ID, :NOTE, :CREATE_NAME, "
                        ":CREATE_DATE, :EDIT_NAME, :EDIT_DATE)")});
    UpdateSQL1->DeleteSQL().setLines({QStringLiteral("DELETE FROM VEL_ARCHIVE_TYPE_TABLE"), QStringLiteral("WHERE"),
                                      QStringLiteral("  ARCHIVE_TYPE_ID = :OLD_ARCHIVE_TYPE_ID")});

    // QyPrint is opened once here, so BuildTypeList can later Append rows and set NODE_NAME and
    // NOTE by name.
    QyPrint->setDatabaseName(QLatin1String(MainDatabaseName));
    QyPrint->SQL().setText(QStringLiteral("SELECT  *  FROM  VEL_ARCHIVE_NODE_NAME_TABLE WHERE ORDER_ID = :ORDER_ID"));
    QyPrint->ParamByName(QStringLiteral("ORDER_ID")).setValue(0);
    QyPrint->Open();

    // Appended to every select of type rows (Query, tree levels and the print list), so siblings
    // always come in ORDER_ID order.
    OrderSqlText = QStringLiteral(" ORDER BY ORDER_ID");
    // Until a node is selected, CurrentTypeId is the root id, which is also the PRIOR_ID of
    // top-level rows.
    CurrentTypeId = QLatin1String(RootTypeId);

    VelTreeView->HookEvents();
    // The root always gets a placeholder, so it can be expanded even when empty.
    ConfigureArchiveTypeTree(*VelTreeView);
    VelTreeView->BuildRoot();
    // CurrentNode is set only when the tree has a top-level item; otherwise requireNode refuses
    // add, edit and delete.
    if (VelTreeView->topLevelItemCount() > 0) {
        VelTreeView->setCurrentItem(VelTreeView->topLevelItem(0));
        CurrentNode = VelTreeView->topLevelItem(0);
    }
    ShowCurrentType();
}

// Refills the insert and edit rules on each show with CurrentUserName and SessionDate as they are
// at that moment. These arrays are the ones Query already holds, so assigning their contents is
// enough. button_addClick later adjusts Prefix and WhereText of the ARCHIVE_TYPE_ID and ORDER_ID
// rules in place.
void TArchiveTypeForm::FormShow()
{
    TVelDForm::FormShow();
    *InsertRules = {InsertRule("ARCHIVE_TYPE_ID", "记录编号", "C", 3),
                    InsertRule("CREATE_NAME", "建档人员", "A", 0, CurrentUserName),
                    InsertRule("CREATE_DATE", "建档日期", "A", 0, SessionDate),
                    InsertRule("ORDER_ID", "序号", "C", 0)};
    *EditRules = {EditRule("EDIT_NAME", CurrentUserName), EditRule("EDIT_DATE", SessionDate)};
    VelTreeView->setFocus();
}

// Loads the row of CurrentTypeId alone into Query. It does nothing while a row is being added or
// edited, because a reopen would discard that row. It also does nothing when Query already shows
// that id, so selecting the same node again keeps its row.
void TArchiveTypeForm::ShowCurrentType()
{
    if (isEditing(*Query))
        return;
    if (Query->Active() && !Query->IsEmpty() && Query->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString() == CurrentTypeId)
        return;
    Query->Close();
    Query->SQL().setText(QStringLiteral("SELECT  *  FROM  VEL_ARCHIVE_TYPE_TABLE WHERE  ARCHIVE_TYPE_ID = ")
                         + quoteSql(CurrentTypeId) + OrderSqlText);
    Query->OpenQuery();
}

void TArchiveTypeForm::VelTreeViewExpanding(QTreeWidgetItem *node)
{
    SetArchiveTypeLevelSql(*VelTreeView, node, OrderSqlText);
}

// A node without an id counts as the root. With no node at all, which happens when
// button_deleteClick finds nothing current after removing one, Query closes and CurrentNode is
// cleared, so requireNode refuses the next add, edit or delete.
void TArchiveTypeForm::VelTreeViewChange(QTreeWidgetItem *node)
{
    if (node) {
        CurrentNode = node;
        CurrentTypeId = VelTreeView->GetNodeId(node);
        if (CurrentTypeId.isEmpty())
            CurrentTypeId = QLatin1String(RootTypeId);
        ShowCurrentType();
    } else {
        Query->Close();
        CurrentTypeId = QLatin1String(RootTypeId);
        CurrentNode = nullptr;
    }
}

// Collapsing returns the node to its collapsed image.
void TArchiveTypeForm::VelTreeViewCollapsing(QTreeWidgetItem *node)
{
    VelTreeView->SetImageIndex(node, TVelTreeView::ImageCollapsed);
}

// Makes every added row a child of the selected node; at the root, its PRIOR_ID is RootTypeId.
void TArchiveTypeForm::QueryAfterInsert()
{
    Query->FieldByName(QStringLiteral("PRIOR_ID")).setAsString(CurrentTypeId);
}

void TArchiveTypeForm::DSStateChange()
{
    // The selection cannot move while a row is added or edited.
    Panel4->setEnabled(!isEditing(*Query));
}

// True only when a node is both remembered and selected in the view; otherwise it warns and the
// caller stops.
bool TArchiveTypeForm::requireNode()
{
    if (!CurrentNode || !VelTreeView->currentItem()) {
        ShowWarning(QStringLiteral("必须选择一个节点"));
        return false;
    }
    return true;
}

void TArchiveTypeForm::button_addClick()
{
    if (!requireNode())
        return;
    // A child would sit one level below the selected node, so adding stops when that node is
    // already at MaxTypeLevel or deeper.
    if (TVelTreeView::NodeLevel(CurrentNode) >= MaxTypeLevel) {
        ShowWarning(QStringLiteral("挡案类别只能有5级"));
        return;
    }
    // Both counters count only among the selected node's children, through WhereText. Under the
    // root the id is the bare three-digit counter; below it the parent's id is the prefix, so a
    // child of 001 gets an id that starts with 001.
    const bool root = CurrentTypeId == QLatin1String(RootTypeId);
    const QString scope = QStringLiteral("  PRIOR_ID = ") + quoteSql(CurrentTypeId);
    for (TInsertData &rule : *InsertRules) {
        if (rule.FieldName == QLatin1String("ARCHIVE_TYPE_ID")) {
            rule.Prefix = root ? QString() : CurrentTypeId;
            rule.WhereText = scope;
        } else if (rule.FieldName == QLatin1String("ORDER_ID")) {
            rule.WhereText = scope;
        }
    }
    TVelDForm::button_addClick();
}

void TArchiveTypeForm::button_editClick()
{
    if (!requireNode())
        return;
    // The root cannot be edited; unlike a delete, the refusal is silent.
    if (CurrentNode == VelTreeView->RootNode)
        return;
    TVelDForm::button_editClick();
}

void TArchiveTypeForm::button_deleteClick()
{
    if (!requireNode())
        return;
    if (CurrentNode == VelTreeView->RootNode) {
        ShowWarning(QStringLiteral("根节点不能删除"));
        return;
    }
    if (!Query->Active() || Query->IsEmpty())
        return;
    // Query holds the selected node's row (ShowCurrentType), so this is the id of the node being
    // deleted.
    const QString id = Query->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString();
    // Children count whether the node shows them or not: another window may
    // have added some since the node was loaded.
    const bool hasChildren =
        CurrentNode->childCount() > 0
        || GetSqlNumber(QLatin1String(MainDatabaseName),
                        QStringLiteral("SELECT COUNT(ARCHIVE_TYPE_ID) FROM VEL_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ")
                            + quoteSql(id))
               > 0;
    if (hasChildren) {
        ShowWarning(QStringLiteral("请先删除该挡案类别的下级档案类别"));
        return;
    }
    // A type still referenced by archive records in VEL_ARCHIVE_MASTER_TABLE is kept.
    if (GetSqlNumber(QLatin1String(MainDatabaseName),
                     QStringLiteral("SELECT COUNT(ARCHIVE_TYPE_ID) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID =")
                         + quoteSql(id))
        > 0) {
        ShowWarning(QStringLiteral("档案数据库中有对该档案类别的档案记录，该档案类别不能删除"));
        return;
    }
    // The node is remembered before the base delete and removed from the tree only when Query
    // reports success. The view then reloads for whatever item is current after the removal, or
    // closes Query when none is.
    QTreeWidgetItem *node = CurrentNode;
    TVelDForm::button_deleteClick();
    if (!Query->Succeeded)
        return;
    VelTreeView->DeleteNode(node, false);
    QTreeWidgetItem *now = VelTreeView->currentItem();
    VelTreeViewChange(now);
}

void TArchiveTypeForm::button_saveClick()
{
    // Read before the base save, since a successful post leaves the Insert state.
    const bool inserting = Query->State() == DataSetState::Insert;
    TVelDForm::button_saveClick();
    if (isEditing(*Query))
        return; // not saved: the row stays in edit
    // The name and the saved id are read before ShowCurrentType, which reopens Query on the
    // selected node's row after an insert and so loses the saved row.
    const QString name = VelDBEdit1->text();
    const QString savedId = Query->Active() && !Query->IsEmpty()
                                ? Query->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString()
                                : QString();
    ShowCurrentType();
    if (savedId.isEmpty() || !CurrentNode)
        return;
    if (inserting) {
        // A node whose only child is the placeholder has not loaded its children yet, so the new
        // row is left to that load on expanding rather than added now.
        const bool onlyPlaceholder = CurrentNode->childCount() == 1 && TVelTreeView::IsPlaceholder(CurrentNode->child(0));
        if (!onlyPlaceholder)
            VelTreeView->AddNode(CurrentNode, name, savedId);
    } else if (savedId == CurrentTypeId) {
        // Editing the selected node's own row renames both the item text and the stored node name.
        CurrentNode->setText(0, name);
        VelTreeView->SetNodeName(CurrentNode, name);
    } else {
        // An edited row that is not the selected node is found in the tree by its id.
        VelTreeView->SetNodeTextById(savedId, name);
    }
}

// Spaces placed after "n." so captions line up when the sibling count has two or three digits.
// With 12 siblings, digits is 2 and rows 1 to 9 get one space, so "9. " is as wide as "10.".
// Counts of one digit, or of four or more, get no padding.
QString TArchiveTypeForm::NumberPadding(int digits, int number)
{
    if (digits == 2)
        return number < 10 ? QStringLiteral(" ") : QString();
    if (digits == 3)
        return number < 10 ? QStringLiteral("  ") : number < 100 ? QStringLiteral(" ") : QString();
    return QString();
}

// Appends to QyPrint the optional heading row, then each child of parentId in ORDER_ID order, each
// followed by its own subtree two spaces deeper. With numbering, each caption starts with its
// place among its siblings, restarting at 1 in every subtree, e.g. "  1.Name" then "    1.Sub".
void TArchiveTypeForm::BuildTypeList(const QString &indent, bool numbering, const QString *firstCaption,
                                     const QString &firstNote, const QString &parentId)
{
    // Every row is appended with ORDER_ID 1.
    auto append = [this](const QString &caption, const QString &note) {
        try {
            QyPrint->Append();
            QyPrint->FieldByName(QStringLiteral("ORDER_ID")).setAsInteger(1);
            QyPrint->FieldByName(QStringLiteral("NODE_NAME")).setAsString(caption);
            QyPrint->FieldByName(QStringLiteral("NOTE")).setAsString(note);
            QyPrint->Post();
        } catch (const std::exception &) {
            // A row that cannot be posted is left out of the list.
            if (isEditing(*QyPrint))
                QyPrint->Cancel();
        }
    };
    if (firstCaption)
        append(*firstCaption, firstNote);
    struct Child
    {
        QString id, name, note;
    };
    // Children are read into a list and the query goes out of scope before the recursion, so each
    // level's statement is finished before deeper ones open.
    QList<Child> children;
    {
        auto q = OpenSql(QLatin1String(MainDatabaseName),
                         QStringLiteral("SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,NOTE,ORDER_ID FROM "
                                        "VEL_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ")
                             + quoteSql(parentId) + OrderSqlText);
        for (q->First(); !q->Eof(); q->Next())
            children.append({q->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString(),
                             q->FieldByName(QStringLiteral("ARCHIVE_TYPE_NAME")).AsString(),
                             q->FieldByName(QStringLiteral("NOTE")).AsString()});
    }
    // The number of digits of the sibling count: 12 children give "12", so 2.
    const int digits = int(QString::number(children.size()).size());
    int n = 0;
    for (const Child &c : children) {
        ++n;
        const QString prefix =
            numbering ? indent + QString::number(n) + QLatin1Char('.') + NumberPadding(digits, n) : indent;
        append(prefix + c.name, c.note);
        BuildTypeList(indent + QStringLiteral("  "), numbering, nullptr, QString(), c.id);
    }
}

void TArchiveTypeForm::button_printClick()
{
    if (!CurrentNode)
        return;
    const int choice = SelectItemQueryOf2(QStringLiteral("不打印序号"), QStringLiteral("打印序号"),
                                          QStringLiteral("打印选择窗口"), this);
    if (choice == 0)
        return;
    // QyPrint still holds the rows of the last list as cached updates; cancelling them starts the
    // new list empty.
    if (QyPrint->UpdatesPending())
        QyPrint->CancelUpdates();
    // "不打印序号" numbers the captions as an outline; "打印序号" numbers the rows.
    const bool outline = choice == 1;
    // From the root, the top-level types are listed with no heading. From another node, its
    // caption and its note, taken from Query's row, head the list and its children are indented
    // two spaces.
    if (CurrentNode == VelTreeView->RootNode) {
        BuildTypeList(QString(), outline, nullptr, QString(), QLatin1String(RootTypeId));
    } else {
        const QString caption = VelTreeView->GetNodeName(CurrentNode);
        QString note;
        if (Query->Active() && !Query->IsEmpty())
            note = Query->FieldByName(QStringLiteral("NOTE")).AsString();
        BuildTypeList(QStringLiteral("  "), outline, &caption, note, CurrentTypeId);
    }
    // Reached with nothing appended only when the root has no children.
    if (QyPrint->IsEmpty()) {
        ShowWarning(QStringLiteral("没有数据"));
        return;
    }
    QyPrint->First();
    // OpenPreview, when set, replaces the built-in list report. Both receive whether a numbered
    // column is wanted, which is the opposite of outline numbering.
    if (OpenPreview)
        OpenPreview(*this, !outline);
    else
        previewList(!outline);
}

// Builds a list report over QyPrint with the company and title, the print date, the columns and
// page n of m. When numbered, a 15-wide row-number column is added and the caption column narrows
// from 110 to 95, so the columns total 180 either way, the width of the title cells.
void TArchiveTypeForm::previewList(bool numbered)
{
    auto *report = new TListReport(this);
    report->DataSet = QyPrint;
    report->ReportTitle = ListTitle;
    report->RowsPerPage = 35;
    report->AddBand(TListBandKind::Title, 14).Items = {
        {TListItemKind::Label, QStringLiteral("Company"), CompanyName, {}, QRectF(0, 0, 180, 6), Qt::AlignCenter, {}, false},
        {TListItemKind::ReportTitle, QStringLiteral("Title"), {}, {}, QRectF(0, 6, 180, 8), Qt::AlignCenter, {}, false}};
    report->AddBand(TListBandKind::PageHeader, 6).Items = {
        {TListItemKind::Date, QStringLiteral("Date"), QStringLiteral("打印日期:"), {}, QRectF(120, 0, 60, 6),
         Qt::AlignRight | Qt::AlignVCenter, {}, false}};
    QList<TListColumn> columns;
    if (numbered)
        columns.append({QString(), QStringLiteral("序号"), 15, Qt::AlignCenter, true});
    columns.append({QStringLiteral("NODE_NAME"), QStringLiteral("档案类别"), numbered ? 95.0 : 110.0,
                    Qt::AlignLeft | Qt::AlignVCenter, false});
    columns.append({QStringLiteral("NOTE"), QStringLiteral("备注"), 70, Qt::AlignLeft | Qt::AlignVCenter, false});
    report->SetColumns(columns, 7, 6);
    report->AddBand(TListBandKind::PageFooter, 6).Items = {
        {TListItemKind::PageNumber, QStringLiteral("Page"), QStringLiteral("第"), {}, QRectF(60, 0, 25, 6),
         Qt::AlignRight | Qt::AlignVCenter, {}, false},
        {TListItemKind::Label, QStringLiteral("PageUnit"), QStringLiteral("页"), {}, QRectF(85, 0, 8, 6),
         Qt::AlignLeft | Qt::AlignVCenter, {}, false},
        {TListItemKind::PageCount, QStringLiteral("Pages"), QStringLiteral("共"), {}, QRectF(95, 0, 25, 6),
         Qt::AlignRight | Qt::AlignVCenter, {}, false},
        {TListItemKind::Label, QStringLiteral("PagesUnit"), QStringLiteral("页"), {}, QRectF(120, 0, 8, 6),
         Qt::AlignLeft | Qt::AlignVCenter, {}, false}};
    // PrevForm remembers the latest preview. It can also export QyPrint to Excel with the caption
    // and note columns, and numbered is passed on as ExcelNumbered.
    report->OnPreview = [this, numbered](const std::shared_ptr<TListReportPrinter> &printer) {
        auto *prev = new TPrevForm(this);
        PrevForm = prev;
        prev->Button_Excel->setVisible(true);
        prev->VelExcel->DataSet = QyPrint;
        prev->VelExcel->ReportName = ListTitle;
        auto columns = makeSharedArray<TExcelFieldName>();
        *columns = {{QStringLiteral("NODE_NAME"), QString(), QStringLiteral("档案类别")},
                    {QStringLiteral("NOTE"), QString(), QStringLiteral("备注")}};
        prev->ExcelColumns = columns;
        prev->ExcelNumbered = numbered;
        prev->OwnQRPre->SetQRPrinter(printer);
        prev->show();
    };
    report->Preview();
}
