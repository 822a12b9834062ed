/*
 * A read-only query window over detail records joined to their master archive records. A type tree
 * narrows the list by archive type, a find dialog adds a condition, and a strip of buttons opens
 * the master archive, documents or pictures of the current row. FormCreate builds the master field
 * table and the grid settings. FormShow builds the tree, loads the detail field definitions, lets
 * the user pick which field set to search by, and runs the first query. Each query goes through
 * RunQuery into m_listReopen, whose callback openList joins BaseSql with FindPart and TypePart and
 * adds OrderSql. AppliedTypeId and QueryBuilt decide whether openList reopens the list or keeps
 * it.
 */
#include "queries/QueryArchiveDetailForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>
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
#include "framework/SelectArchivesTypeForm.h"
#include "framework/FindFormDialog.h"
#include "framework/ListedRecords.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "framework/TypeTreeQuery.h"
#include "framework/VelTreeView.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "platform/ScopeGuards.h"
#include "queries/RecordAttachments.h"
#include "queries/ShowArchivesForm.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/VelExcel.h"

namespace {

// The starting value of SelectedTypeId, also passed as the root id to TypeTreeQuery::FollowNode.
const QString RootTypeId = QStringLiteral("G001");
// The prefix of every text that RefreshConditionLabel shows.
const QString ConditionHead = QStringLiteral("查找条件：");
const QString ChooserCaption = QStringLiteral("操作选择");
// The leading space lets it be appended straight after the SQL text.
const QString DefaultOrder = QStringLiteral(" ORDER BY DETAIL_ARCHIVE_ID");
// The number of print field slots. The first two hold the archive number and name, leaving 46 for
// detail fields.
constexpr int ArraySize = 48;

// Fills one field entry from its parts. visible is true unless a hidden column passes false.
TFieldsData entry(const QString &name, const QString &label, int width, const char *type, const QString &footer,
                  const char *alias, const char *findType, bool visible = true)
{
    TFieldsData f;
    f.FieldName = name;
    f.DisplayLabel = label;
    f.DisplayWidth = width;
    f.FieldType = QLatin1String(type);
    f.FooterKind = footer;
    f.TableAlias = QLatin1String(alias);
    f.FindType = QLatin1String(findType);
    f.Visible = visible;
    return f;
}

// The audit columns of a record, searchable under `alias`.
QList<TFieldsData> auditEntries(const char *alias)
{
    // Names are found as "T" and dates as "D", all under the one alias given.
    return {entry(QStringLiteral("CREATE_NAME"), QStringLiteral("建档人员"), 0, "C", {}, alias, "T"),
            entry(QStringLiteral("CREATE_DATE"), QStringLiteral("建档日期"), 0, "D", {}, alias, "D"),
            entry(QStringLiteral("EDIT_NAME"), QStringLiteral("修改人员"), 0, "C", {}, alias, "T"),
            entry(QStringLiteral("EDIT_DATE"), QStringLiteral("修改日期"), 0, "D", {}, alias, "D")};
}

// The find and grid entries of definition rows, written on `alias`.
void appendDefinitionEntries(std::vector<TFieldsData> &out, const QList<FieldDefinitions::FieldDefinition> &rows,
                             FieldRecordKind kind, const char *alias, bool sumNumbers)
{
    // Each definition row becomes one entry. With sumNumbers, numeric ("N") columns get an "@Sum"
    // footer and every other column none, whatever the definition said.
    for (const FieldDefinitions::FieldDefinition &d : rows) {
        TFieldsData f = FieldDefinitions::fieldsDataOf(d, kind);
        f.FooterKind = sumNumbers && f.FieldType == QLatin1String("N") ? QStringLiteral("@Sum") : QString();
        f.TableAlias = QLatin1String(alias);
        out.push_back(f);
    }
}

TPrintFields printField(const QString &name, const QString &caption)
{
    // Every print field gets the same kind and flags; only the name and caption differ.
    return {name, caption, QStringLiteral("D"), false, true};
}

// The columns of the list, in their declared order (name, type, size).
struct DeclaredField
{
    const char *name;
    FieldType type;
    int size;
};

// 34 columns in all: 6 key and name columns, 4 dates, 12 texts, one 255-wide note, 6 numbers, and
// 5 audit and type columns.
QList<DeclaredField> declaredFields()
{
    QList<DeclaredField> out = {{"ARCHIVE_RECORD_ID", FieldType::String, 16},
                                {"ARCHIVE_ID", FieldType::String, 80},
                                {"ARCHIVE_NAME", FieldType::String, 180},
                                {"DETAIL_ARCHIVE_ID", FieldType::String, 80},
                                {"DETAIL_RECORD_ID", FieldType::String, 16},
                                {"DETAIL_ARCHIVE_NAME", FieldType::String, 180}};
    static const char *const dates[] = {"DETAIL_DATE_FIELD1", "DETAIL_DATE_FIELD2", "DETAIL_DATE_FIELD3",
                                        "DETAIL_DATE_FIELD4"};
    for (const char *d : dates)
        out.push_back({d, FieldType::Date, 0});
    static const char *const texts[] = {"DETAIL_TEXT_FIELD1", "DETAIL_TEXT_FIELD2",  "DETAIL_TEXT_FIELD3",
                                        "DETAIL_TEXT_FIELD4", "DETAIL_TEXT_FIELD5",  "DETAIL_TEXT_FIELD6",
                                        "DETAIL_TEXT_FIELD7", "DETAIL_TEXT_FIELD8",  "DETAIL_TEXT_FIELD9",
                                        "DETAIL_TEXT_FIELD10", "DETAIL_TEXT_FIELD11", "DETAIL_TEXT_FIELD12"};
    // The first ten texts are 50 wide; the 11th and 12th are 160.
    for (int i = 0; i < 12; ++i)
        out.push_back({texts[i], FieldType::String, i < 10 ? 50 : 160});
    out.push_back({"DETAIL_TEXT_NOTE", FieldType::String, 255});
    static const char *const numbers[] = {"DETAIL_NUMBER_FIELD1", "DETAIL_NUMBER_FIELD2", "DETAIL_NUMBER_FIELD3",
                                          "DETAIL_NUMBER_FIELD4", "DETAIL_NUMBER_FIELD5", "DETAIL_NUMBER_FIELD6"};
    for (const char *n : numbers)
        out.push_back({n, FieldType::Float, 0});
    out += QList<DeclaredField>{{"EDIT_NAME", FieldType::String, 20},
                                {"EDIT_DATE", FieldType::Date, 0},
                                {"CREATE_NAME", FieldType::String, 20},
                                {"CREATE_DATE", FieldType::Date, 0},
                                {"ARCHIVE_TYPE_ID", FieldType::String, 16}};
    return out;
}

} // namespace

// Builds only the widgets and their wiring. Field tables, grid settings and query contents wait
// for FormCreate and FormShow.
TQueryArchiveDetailForm::TQueryArchiveDetailForm(QWidget *owner)
    : TVelDForm(owner)
{
    setObjectName(QStringLiteral("QueryArchiveDetailForm"));

    // Left the type tree, right the condition, the list and the button strip.
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    VelTreeView = new TVelTreeView(Panel1);
    VelTreeView->setObjectName(QStringLiteral("VelTreeView"));
    VelTreeView->setFixedWidth(220);
    VelTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VelTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    VelTreeView->setAccessibleName(QStringLiteral("档案类别"));
    VelTreeView->setImages({style()->standardIcon(QStyle::SP_DirClosedIcon),
                            style()->standardIcon(QStyle::SP_DirOpenIcon), style()->standardIcon(QStyle::SP_FileIcon)});
    row->addWidget(VelTreeView);

    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *column = new QVBoxLayout(Panel4);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    Vel3DLabel1 = new TVel3DLabel(Panel4);
    Vel3DLabel1->setObjectName(QStringLiteral("Vel3DLabel1"));
    Vel3DLabel1->setAlignment(Qt::AlignCenter);
    Vel3DLabel1->setFixedHeight(24);
    column->addWidget(Vel3DLabel1);

    auto *listArea = new QWidget(Panel4);
    auto *stack = new QStackedLayout(listArea);
    // The busy label and the grid are both shown, one over the other; openList raises the grid
    // when it ends.
    stack->setStackingMode(QStackedLayout::StackAll);
    BusyPanel = new QLabel(QStringLiteral("正在处理数据......"), listArea);
    BusyPanel->setObjectName(QStringLiteral("BusyPanel"));
    BusyPanel->setAlignment(Qt::AlignCenter);
    DBGrid1 = new TVelNDBGrid(listArea);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("查询结果"));
    stack->addWidget(BusyPanel);
    stack->addWidget(DBGrid1);
    column->addWidget(listArea, 1);

    Panel3 = new QFrame(Panel4);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(40);
    // Resizes of Panel3 reach eventFilter, which centres Panel5 inside it.
    Panel3->installEventFilter(this);
    // Panel5 has no layout in Panel3, so Panel3Resize places it by hand.
    Panel5 = new QFrame(Panel3);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto *strip = new QHBoxLayout(Panel5);
    strip->setContentsMargins(4, 4, 4, 4);
    SpeedButton1 = new QPushButton(QStringLiteral("档案资料"), Panel5);
    SpeedButton2 = new QPushButton(QStringLiteral("电子文档资料"), Panel5);
    SpeedButton3 = new QPushButton(QStringLiteral("图片资料"), Panel5);
    int n = 1;
    for (QPushButton *b : {SpeedButton1, SpeedButton2, SpeedButton3}) {
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(n++));
        b->setMinimumWidth(110);
        b->setFocusPolicy(Qt::TabFocus);
        strip->addWidget(b);
    }
    // Sizing the strip now gives it a width before the first centring.
    Panel5->adjustSize();
    column->addWidget(Panel3);
    row->addWidget(Panel4, 1);

    QyFieldName = new TVelQuery(this);
    QyFieldName->setObjectName(QStringLiteral("QyFieldName"));
    QyFieldNameMaster = new TVelQuery(this);
    QyFieldNameMaster->setObjectName(QStringLiteral("QyFieldNameMaster"));
    // Both definition queries read the main database and are never written to.
    for (TVelQuery *q : {QyFieldName, QyFieldNameMaster}) {
        q->setDatabaseName(QLatin1String(MainDatabaseName));
        q->setReadOnly(true);
    }
    FindFormDialog = new TFindFormDialog(this);
    FindFormDialog->setObjectName(QStringLiteral("FindFormDialog"));

    // The list is read-only: only find, the record moves, print and close.
    for (QToolButton *b : {button_add, button_edit, button_delete, button_save, button_cancel, Button_Other, button_check})
        b->setVisible(false);
    for (QToolButton *b : {button_First, button_Prior, button_next, button_Last})
        b->setVisible(true);
    // The fields are declared before any open, in the order declaredFields lists.
    Query->setReadOnly(true);
    DeclareQueryFields();

    connectHandled(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connectHandled(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connectHandled(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    VelTreeView->OnExpanding = [this](QTreeWidgetItem *node) { VelTreeViewExpanding(node); };
    VelTreeView->OnChange = [this](QTreeWidgetItem *node) { VelTreeViewChange(node); };
    connect(VelTreeView, &QTreeWidget::itemCollapsed, this, &TQueryArchiveDetailForm::VelTreeViewCollapsing);
    // The filter sits on the grid's viewport, because mouse presses arrive there.
    DBGrid1->viewport()->installEventFilter(this);
    FindFormDialog->PopupWindow = [this](QString &value, QString &id, QString &fieldName) {
        FindFormDialogPopupWindow(value, id, fieldName);
    };
}

TQueryArchiveDetailForm::~TQueryArchiveDetailForm()
{
    // The grid is detached from its data source before the queries close.
    DBGrid1->setDataSource(nullptr);
    Query->Close();
    QyFieldName->Close();
    QyFieldNameMaster->Close();
}

void TQueryArchiveDetailForm::DeclareQueryFields()
{
    for (const DeclaredField &f : declaredFields())
        Query->addField(QLatin1String(f.name), f.type, f.size);
}

void TQueryArchiveDetailForm::FormCreate()
{
    // Created first, so RunQuery can run later. Each run goes through openList on the main
    // database.
    m_listReopen = new ListReopen(this, DatabaseByName(QLatin1String(MainDatabaseName)), [this] { openList(); });
    // Equal minimum and maximum fix the size, but only when the main client area is larger than 10
    // by 35. Example: 1024 by 768 gives 1014 by 733.
    if (MainClientWidth > 10 && MainClientHeight > 35) {
        setMinimumSize(MainClientWidth - 10, MainClientHeight - 35);
        setMaximumSize(MainClientWidth - 10, MainClientHeight - 35);
    }
    TVelDForm::FormCreate();

    FieldsData = makeSharedArray<TFieldsData>();
    ArchiveFindFields = makeSharedArray<TFieldsData>();
    // PrintFields starts with ArraySize slots; ResetFieldDefs keeps it at that size.
    PrintFields = makeSharedArray<TPrintFields>(ArraySize);

    DBGrid1->FormName = QStringLiteral("QueryArchiveDetailForm");
    DBGrid1->SettingsTable = QStringLiteral("SYS_QUERY_ARCHIVE_DETAIL_TABLE");
    DBGrid1->DataBaseName = QLatin1String(MainDatabaseName);
    DBGrid1->UserId = CurrentUserID;
    DBGrid1->setStoreOrder(true);
    DBGrid1->setForce100Rows(true);
    DBGrid1->setFooterRowCount(1);
    DBGrid1->setSumListActive(true);
    DBGrid1->setOptions(TGridOption::Titles | TGridOption::Indicator | TGridOption::ColumnResize
                        | TGridOption::ColLines | TGridOption::RowLines | TGridOption::RowSelect
                        | TGridOption::AlwaysShowSelection);
    // The grid shows DS, and Query is told of the grid.
    DBGrid1->setDataSource(DS);
    Query->setDBNGride(DBGrid1);

    ComposeName = QStringLiteral("档案管理");
    ProgramName = DetailQueryTitle;

    setWindowTitle(DetailTitle + QStringLiteral("查询窗口"));
    FindFormDialog->Caption = DetailTitle;
    FindFormDialog->AllDataText = QStringLiteral("SELECT  *  FROM  VEL_ARCHIVE_DETAIL_TABLE ");
    FindFormDialog->SqlType = DatabaseSqlType;
    FindFormDialog->ColorOnFocus = FocusColor;
    FindFormDialog->ColorNotOnFocus = EditColor;
    FindFormDialog->Color = EditColor;
    // The dialog starts on FieldsData, still empty here; ResetFieldDefs fills it in FormShow.
    FindFormDialog->SetFieldsData(FieldsData);

    // Master definitions load here, but detail ones only in FormShow.
    SeedMasterFieldTable();
    ResetMasterFindDefs();

    VelTreeView->HookEvents();
    ConditionCaption = ConditionHead;
    // TreeLoading stays set while the tree is built, so VelTreeViewChange runs no query of its own
    // then.
    TreeLoading = true;
    SelectedTypeId = RootTypeId;
    ConfigureArchiveTypeTree(*VelTreeView);
}

void TQueryArchiveDetailForm::FormShow()
{
    TVelDForm::FormShow();
    const ResetOnExit endLoading(TreeLoading, false);

    // The first top-level node becomes current, so SelectedNode is set before the first query.
    VelTreeView->BuildRoot();
    if (VelTreeView->topLevelItemCount() > 0) {
        SelectedNode = VelTreeView->topLevelItem(0);
        VelTreeView->setCurrentItem(SelectedNode);
    }
    // The detail definitions must be open before OrderQueryFields and ResetFieldDefs, since both
    // read QyFieldName.
    SeedDetailFieldTable();
    OrderQueryFields();
    ResetFieldDefs();

    // With an empty tree, no search is offered and the list shows nothing.
    if (VelTreeView->topLevelItemCount() == 0) {
        ShowNoRows();
    } else {
        const int answer = SelectItemOf2(1, QStringLiteral("按") + DetailTitle + QStringLiteral("查找"),
                                         QStringLiteral("按档案资料查找"), ChooserCaption, this);
        // Answer 1 searches the detail fields; anything else searches the master fields.
        UseFindFieldSet(answer == 1 ? 1 : 2);
        // A cancelled search also leaves the list empty.
        if (!FindFormDialog->Execute())
            ShowNoRows();
        else
            TakeFindResult();
    }
    // The query runs in every case; after ShowNoRows it runs with the empty-list condition.
    RunQuery();

    // The document and picture buttons follow Rights.Currency; the archive button is always
    // enabled.
    SpeedButton2->setEnabled(Rights.Currency);
    SpeedButton3->setEnabled(Rights.Currency);
}

// ---- field definitions ---------------------------------------------------------------

void TQueryArchiveDetailForm::SeedMasterFieldTable()
{
    // Defaults are seeded first, so the reopened query reads the seeded table.
    FieldDefinitions::seedDefaults(Database::instance(), FieldRecordKind::Master);
    QyFieldNameMaster->Close();
    QyFieldNameMaster->SQL().setText(FieldDefinitions::selectAllSql(FieldRecordKind::Master));
    QyFieldNameMaster->Open();
}

void TQueryArchiveDetailForm::SeedDetailFieldTable()
{
    FieldDefinitions::seedDefaults(Database::instance(), FieldRecordKind::Detail);
    QyFieldName->Close();
    QyFieldName->SQL().setText(FieldDefinitions::selectAllSql(FieldRecordKind::Detail));
    QyFieldName->Open();
}

void TQueryArchiveDetailForm::OrderQueryFields()
{
    // The query is closed before its fields change their positions.
    Query->CloseQuery();
    QStringList order;
    const auto rows = FieldDefinitions::definitionsOfDataSet(*QyFieldName, FieldRecordKind::Detail);
    for (const auto &d : rows)
        order << d.fieldName;
    // With no stored definitions, a fixed set of columns comes first.
    if (rows.isEmpty())
        order = {QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("DETAIL_ARCHIVE_NAME"),
                 QStringLiteral("DETAIL_TEXT_FIELD9"), QStringLiteral("CREATE_NAME"), QStringLiteral("CREATE_DATE"),
                 QStringLiteral("EDIT_NAME"), QStringLiteral("EDIT_DATE")};
    // Positions count from 1 in the listed order. A name with no field is skipped, so the
    // positions stay contiguous.
    int position = 1;
    for (const QString &name : order)
        if (Field *f = Query->FindField(name))
            f->setIndex(position++);
}

void TQueryArchiveDetailForm::ResetFieldDefs()
{
    // The print slots go back to ArraySize empty entries. The one FieldsData table goes to the
    // query, the grid and the find dialog.
    FieldsData->clear();
    PrintFields->assign(ArraySize, TPrintFields());
    SortCaptions.clear();
    SortFields.clear();
    BuildDetailFieldDefs();
    Query->SetFieldsData(FieldsData);
    DBGrid1->SetFieldsData(FieldsData);
    FindFormDialog->SetFieldsData(FieldsData);
    // 0 matches neither set, so the next UseFindFieldSet always gives the dialog its table again.
    FindFieldSet = 0;
}

void TQueryArchiveDetailForm::BuildDetailFieldDefs()
{
    if (ArchiveIdCaption.isEmpty())
        ArchiveIdCaption = QStringLiteral("档案编号");
    if (ArchiveNameCaption.isEmpty())
        ArchiveNameCaption = QStringLiteral("档案名称");
    std::vector<TFieldsData> &fields = *FieldsData;
    // The first two columns carry the footer: a label under the archive number and a count under
    // the name.
    fields.push_back(entry(QStringLiteral("ARCHIVE_ID"), ArchiveIdCaption, 20, "C", QStringLiteral("合计"), "", ""));
    fields.push_back(
        entry(QStringLiteral("ARCHIVE_NAME"), ArchiveNameCaption, 30, "C", QStringLiteral("@Count"), "", ""));

    QList<FieldDefinitions::FieldDefinition> rows =
        FieldDefinitions::definitionsOfDataSet(*QyFieldName, FieldRecordKind::Detail);
    const bool fallback = rows.isEmpty();
    if (fallback)
        rows = FieldDefinitions::defaultDefinitions(FieldRecordKind::Detail);
    // Stored definitions are searched under alias "A"; default ones get no alias.
    const char *alias = fallback ? "" : "A";
    appendDefinitionEntries(fields, rows, FieldRecordKind::Detail, alias, true);
    FieldDefinitions::setFieldCaptions(FieldRecordKind::Detail, rows);
    // Sort choices come only from stored definitions. With defaults, SortCaptions stays empty and
    // openList uses DefaultOrder without asking.
    if (!fallback) {
        const FieldDefinitions::SortChoices sort = FieldDefinitions::sortChoices(rows);
        SortCaptions = sort.captions;
        SortFields = sort.fields;
        FieldDefinitions::ensureSortIndexes(DatabaseByName(QLatin1String(MainDatabaseName)), FieldRecordKind::Detail,
                                            SortFields);
    }
    for (const TFieldsData &f : auditEntries(alias))
        fields.push_back(f);
    // The record, archive and type ids are in the table but hidden.
    fields.push_back(entry(QStringLiteral("DETAIL_RECORD_ID"), QStringLiteral("记录编号"), 0, "C", {}, "", "", false));
    fields.push_back(
        entry(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("ARCHIVE_RECORD_ID"), 0, "C", {}, "", "", false));
    fields.push_back(
        entry(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_ID"), 0, "C", {}, "", "", false));

    // The archive number and name, then the detail fields.
    std::vector<TPrintFields> &print = *PrintFields;
    print[0] = printField(QStringLiteral("ARCHIVE_ID"), ArchiveIdCaption);
    print[1] = printField(QStringLiteral("ARCHIVE_NAME"), ArchiveNameCaption);
    // At most 46 detail fields are printed. Example: with 60 rows, only rows 0 to 45 fill print[2]
    // to print[47].
    for (int i = 0; i < rows.size() && i + 2 < ArraySize; ++i)
        print[std::size_t(i + 2)] = printField(rows[i].fieldName, rows[i].displayName);
}

void TQueryArchiveDetailForm::ResetMasterFindDefs()
{
    ArchiveFindFields->clear();
    BuildMasterFieldDefs();
}

void TQueryArchiveDetailForm::BuildMasterFieldDefs()
{
    QList<FieldDefinitions::FieldDefinition> rows =
        FieldDefinitions::definitionsOfDataSet(*QyFieldNameMaster, FieldRecordKind::Master);
    if (rows.isEmpty())
        rows = FieldDefinitions::defaultDefinitions(FieldRecordKind::Master);
    std::vector<TFieldsData> &fields = *ArchiveFindFields;
    // Master fields are searched under alias "B" and get no sums.
    appendDefinitionEntries(fields, rows, FieldRecordKind::Master, "B", false);
    FieldDefinitions::setFieldCaptions(FieldRecordKind::Master, rows);
    for (const TFieldsData &f : auditEntries("B"))
        fields.push_back(f);
    // Unlike the detail table, these ids stay visible and carry alias "B".
    fields.push_back(entry(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("记录编号"), 0, "C", {}, "B", ""));
    fields.push_back(entry(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_ID"), 0, "C", {}, "B", ""));
}

// ---- finding ----------------------------------------------------------------------------

void TQueryArchiveDetailForm::UseFindFieldSet(int set)
{
    // The dialog's table is replaced only when the set changes.
    if (FindFieldSet != set)
        FindFormDialog->SetFieldsData(set == 1 ? FieldsData : ArchiveFindFields);
    FindFieldSet = set;
}

void TQueryArchiveDetailForm::TakeFindResult()
{
    // Searching all data leaves FindPart empty, so Join adds no find condition.
    if (FindFormDialog->GetAllData()) {
        FindPart.clear();
        ConditionCaption = ConditionHead + QStringLiteral("全部数据");
        return;
    }
    // The condition pieces are concatenated exactly as the dialog gives them, then wrapped in one
    // pair of parentheses.
    FindPart = QLatin1Char('(') + FindFormDialog->GetConditions().join(QString()) + QLatin1Char(')');
    ConditionCaption = ConditionHead + FindFormDialog->GetConditionText();
}

QString TQueryArchiveDetailForm::NoRowsText() const
{
    // Compares the record id with a fixed literal; ShowNoRows uses it as the find part so that the
    // list shows nothing.
    return QStringLiteral("A.DETAIL_RECORD_ID = 'DETAIL_RECORD_ID'");
}

void TQueryArchiveDetailForm::ShowNoRows()
{
    FindPart = NoRowsText();
    ConditionCaption = ConditionHead + QStringLiteral("不显示资料");
}

void TQueryArchiveDetailForm::button_findClick()
{
    const int answer = SelectItemQueryOf2(QStringLiteral("按") + DetailTitle + QStringLiteral("查找"),
                                          QStringLiteral("按档案资料查找"), ChooserCaption, this);
    // 0 means the choice was cancelled; 1 and 2 pick the detail or master field set.
    if (answer == 0)
        return;
    UseFindFieldSet(answer);
    if (!FindFormDialog->Execute())
        return;
    TakeFindResult();
    // Clearing AppliedTypeId and QueryBuilt makes openList rebuild. Clearing OrderSql makes it ask
    // for the sort order again when sort choices exist.
    AppliedTypeId.clear();
    OrderSql.clear();
    RefreshConditionLabel();
    QueryBuilt = false;
    RunQuery();
}

void TQueryArchiveDetailForm::FindFormDialogPopupWindow(QString &Value, QString &Id, QString &FieldName)
{
    // Only code-table columns open a picker.
    if (!IsCodeTableColumn(FieldName))
        return;
    // The caption of the column, as the find dialog lists it.
    QString caption;
    // The first matching caption wins, detail table before master.
    for (const TFieldsDataArray &set : {FieldsData, ArchiveFindFields})
        for (const TFieldsData &f : *set)
            if (f.FieldName == FieldName && caption.isEmpty())
                caption = f.DisplayLabel;
    // Whatever the picker chooses is written back through Value and Id to the find dialog.
    PickCodeValue(FieldName, Value, Id, caption);
}

// ---- the list ---------------------------------------------------------------------------

void TQueryArchiveDetailForm::RunQuery()
{
    // Queries are never opened directly; every path goes through m_listReopen, whose callback is
    // openList.
    m_listReopen->run();
}

void TQueryArchiveDetailForm::openList()
{
    // On every exit, including the early return, the grid is raised above the busy label and the
    // caption is refreshed.
    const auto shown = onScopeExit([this] {
        DBGrid1->raise();
        RefreshConditionLabel();
    });

    // The list is kept while it is open for the same type and was fully built.
    if (Query->Active() && AppliedTypeId == SelectedTypeId && QueryBuilt)
        return;

    // TypePart is updated for the selected node under alias "B", the master table.
    TypeTreeQuery::UpdateTypePart(SelectedNode, SelectedTypeId, AppliedTypeId, TypePart, QStringLiteral("B"));

    BaseSql = QStringLiteral("SELECT A.*,B.ARCHIVE_TYPE_ID,B.ARCHIVE_ID,B.ARCHIVE_NAME  FROM VEL_ARCHIVE_DETAIL_TABLE "
                             "A,VEL_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");
    QString text = TypeTreeQuery::Join(BaseSql, FindPart, TypePart);

    // The sort dialog is asked only when no order is set; an empty answer falls back to
    // DefaultOrder.
    if (OrderSql.isEmpty() && !SortCaptions.isEmpty())
        OrderSql = SelectSortOrder(SortCaptions, SortFields, QString(), QStringLiteral("排序方式选择"), this);
    if (OrderSql.isEmpty())
        OrderSql = DefaultOrder;

    // Controls stay disabled during the reopen. laidOut enables them again and, if the query
    // opened, reapplies the grid's column settings.
    Query->DisableControls();
    const auto laidOut = onScopeExit([this] {
        Query->EnableControls();
        if (Query->Active()) {
            DBGrid1->LayoutApplied = false;
            DBGrid1->ApplyColumnSettings();
        }
    });
    // QueryBuilt stays false until OpenQuery returns, so an open that throws leaves the next
    // openList to rebuild.
    QueryBuilt = false;
    Query->CloseQuery();
    Query->SQL().setText(text + OrderSql);
    Query->OpenQuery();
    QueryBuilt = true;
}

void TQueryArchiveDetailForm::RefreshConditionLabel()
{
    Vel3DLabel1->setCaption(ConditionCaption);
    Vel3DLabel1->setAlignment(Qt::AlignCenter);
}

// ---- the tree ---------------------------------------------------------------------------

void TQueryArchiveDetailForm::VelTreeViewExpanding(QTreeWidgetItem *node)
{
    // Opening a node loads its children, ordered by ORDER_ID.
    SetArchiveTypeLevelSql(*VelTreeView, node, QStringLiteral(" ORDER BY ORDER_ID"));
}

void TQueryArchiveDetailForm::VelTreeViewCollapsing(QTreeWidgetItem *node)
{
    VelTreeView->SetImageIndex(node, TVelTreeView::ImageCollapsed);
}

void TQueryArchiveDetailForm::VelTreeViewChange(QTreeWidgetItem *node)
{
    // With no node selected, a pending reopen is cancelled and the list is closed.
    if (!node) {
        m_listReopen->cancel();
        Query->CloseQuery();
    }
    // FollowNode updates the selected node, type id and name. The query runs only when the tree is
    // not being built.
    if (TypeTreeQuery::FollowNode(*VelTreeView, node, SelectedNode, SelectedTypeId, SelectedTypeName, RootTypeId)
        && !TreeLoading)
        RunQuery();
}

// ---- the strip buttons -------------------------------------------------------------------

void TQueryArchiveDetailForm::SpeedButton1Click()
{
    openPendingList();
    // Without a current record, there is no archive to show.
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有") + DetailTitle + QStringLiteral(",不能显示档案资料"));
        return;
    }
    // The viewer gets the current row's archive record and type and the same rights.
    UserPrompts::OwnedDialog viewer(TVelBaseForm::Create<TShowArchivesForm>(this));
    viewer->ArchiveRecordId = Query->FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).AsString();
    viewer->ArchiveTypeId = Query->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString();
    viewer->Rights.Currency = Rights.Currency;
    ForceForeground(viewer.get());
    viewer.exec();
}

void TQueryArchiveDetailForm::SpeedButton2Click()
{
    showAttachments(SpeedButton2, QStringLiteral("电子文档"), ShowDetailDocuments);
}

void TQueryArchiveDetailForm::SpeedButton3Click()
{
    showAttachments(SpeedButton3, QStringLiteral("图片资料"), ShowDetailPictures);
}

void TQueryArchiveDetailForm::showAttachments(QPushButton *button, const QString &what,
                                              void (*show)(QWidget *, DataSet *))
{
    openPendingList();
    if (!Query->Active() || Query->IsEmpty()) {
        // The same check as SpeedButton1Click, with a warning naming the attachment kind.
        ShowWarning(QStringLiteral("没有") + DetailTitle + QStringLiteral(",不能有") + DetailTitle + what);
        return;
    }
    // The button is held by ButtonOffWhile while show runs on the current query.
    ButtonOffWhile off(button);
    show(this, Query);
}

// ---- printing -------------------------------------------------------------------------------

void TQueryArchiveDetailForm::button_printClick()
{
    openPendingList();
    UserPrompts::OwnedDialog dialog(new TSelectPrintTableForm(this));
    dialog->PrintKindCaption1 = QStringLiteral("设置") + DetailTitle + QStringLiteral("查询报表(单表报表模版)");
    // The report gets the print slots as master fields, and the Excel export gets the live query.
    dialog->MasterPrintFields = PrintFields;
    dialog->PrintTableName.clear();
    dialog->PrintFilePath = DatabaseFolder;
    dialog->GPRINT_INDEX = QStringLiteral("QueryArchiveDetail");
    dialog->PrintKind = 1;
    dialog->ExcelNumbered = true;
    dialog->Button_Excel->setEnabled(true);
    dialog->VelExcel->DataSet = Query;
    dialog->VelExcel->ReportName = DetailTitle + QStringLiteral("查询");
    dialog->ExcelColumns = makeSharedArray<TExcelFieldName>();
    // One Excel column for each print slot, empty slots included.
    for (const TPrintFields &p : *PrintFields)
        dialog->ExcelColumns->push_back({p.FieldName, QString(), p.DisplayName});
    dialog->CallerQuery = Query;
    TSelectPrintTableForm::RunFor(dialog, Query);
}

// ---- window events ------------------------------------------------------------------------------

void TQueryArchiveDetailForm::Panel3Resize()
{
    Panel5->adjustSize();
    // Centres the strip horizontally. Example: Panel3 500 wide and Panel5 340 gives x = 80.
    Panel5->move(qRound((Panel3->width() - Panel5->width()) / 2.0), 0);
}

bool TQueryArchiveDetailForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel3 && event->type() == QEvent::Resize)
        Panel3Resize();
    else if (watched == DBGrid1->viewport() && event->type() == QEvent::MouseButtonPress
             && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
        DBGrid1->ResetUserSettings();
    // Events are always passed on; the filter only reacts and never swallows them.
    return TVelDForm::eventFilter(watched, event);
}
