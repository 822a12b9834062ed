/*
 * Lists the detail records of the current record of MasterDataSet. Its columns, captions, footers,
 * sort choices and print fields are built from the detail definitions in
 * SYS_ARCHIVE_DETAIL_FIELD_TABLE, or from the three defaults when none can be read. FormCreate
 * wires the queries, the update statements and the check rules. FormShow sets the rules for the
 * current archive, reads the definitions and opens the list through m_listReopen, which calls
 * openList and tries again while another program holds a lock. The navigation buttons move
 * MasterDataSet and refresh the list. Single deletes gather the attachment files of deleted rows
 * in m_pendingFiles and remove them once no transaction is open.
 */
#include "records/SelectArchivesDetailForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/AttachmentStore.h"
#include "core/ObsoleteData.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "definitions/SetArchiveFieldForm.h"
#include "framework/ComponentHelpers.h"
#include "framework/ListedRecords.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "platform/OwnedDialog.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"
#include "records/DetailRecords.h"
#include "records/EditArchivesDetailForm.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/VelExcel.h"

// Hooks that open the document list and the picture list for a detail. While one is empty, its
// button shows kNotYet.
std::function<void(QWidget *, TVelQuery *, bool)> TSelectArchivesDetailForm::DocumentList;
std::function<void(QWidget *, TVelQuery *, bool)> TSelectArchivesDetailForm::PictureList;

namespace {

// The size of FieldsData and DetailPrintFields, and the number of columns handed to the print
// dialog's sheet export.
constexpr int kEntries = 58;
const QString kNotYet = QStringLiteral("该功能尚未提供");
const QString kDefinitionsSql = QStringLiteral("SELECT * FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE ORDER BY FIELD_ORDER");

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setMinimumSize(40, 25);
    return b;
}

// True while the query holds an edited or an inserted row.
bool editing(const TVelQuery *q)
{
    return q->State() == DataSetState::Edit || q->State() == DataSetState::Insert;
}

// Type "D" gives "D" as the last argument; any other type, such as "C", gives "T".
TFieldsData auditEntry(const char *name, const char *caption, const char *type)
{
    const QString t = QLatin1String(type);
    return FieldEntry(QLatin1String(name), QString::fromUtf8(caption), t,
                      t == QLatin1String("D") ? QStringLiteral("D") : QStringLiteral("T"));
}

} // namespace

TSelectArchivesDetailForm::TSelectArchivesDetailForm(QWidget *owner)
    : TVelAppPopForm(owner)
{
    setObjectName(QStringLiteral("SelectArchivesDetailForm"));
    setMinimumSize(957, 550);
    setMaximumSize(957, 550);
    resize(957, 550);

    // The archive record shown, above the grid.
    Panel3->setFixedHeight(28);
    auto *top = new QVBoxLayout(Panel3);
    top->setContentsMargins(0, 2, 0, 2);
    Label240 = new QLabel(Panel3);
    Label240->setObjectName(QStringLiteral("Label240"));
    Label240->setAlignment(Qt::AlignCenter);
    QFont bold = Label240->font();
    bold.setPointSize(11);
    bold.setBold(true);
    Label240->setFont(bold);
    top->addWidget(Label240);
    // PanelShow is a busy label, laid over the grid while button_OkClick rebuilds the columns.
    PanelShow = new QLabel(QStringLiteral("正在处理数据......"), Panel1);
    PanelShow->setObjectName(QStringLiteral("PanelShow"));
    PanelShow->setAlignment(Qt::AlignCenter);
    PanelShow->hide();

    Button_AllDelete = makeButton(Panel2, "Button_AllDelete", QStringLiteral("批量删除"));
    button_File = makeButton(Panel2, "button_File", QStringLiteral("电子文档"));
    button_Picture = makeButton(Panel2, "button_Picture", QStringLiteral("图片资料"));
    button1_first = makeButton(Panel2, "button1_first", QStringLiteral("首条"));
    button1_prior = makeButton(Panel2, "button1_prior", QStringLiteral("前条"));
    button1_next = makeButton(Panel2, "button1_next", QStringLiteral("下条"));
    button1_last = makeButton(Panel2, "button1_last", QStringLiteral("末条"));
    button_find->setText(QStringLiteral("导入Excel"));
    button_Ok->setText(QStringLiteral("设置"));
    button_save->hide();
    button_cancel->hide();
    // Deleting the layout items leaves the buttons alive, as children of Panel2. They are added
    // back in this order, the hidden save and cancel buttons among them.
    if (auto *row = qobject_cast<QHBoxLayout *>(Panel2->layout())) {
        while (row->count() > 0)
            delete row->takeAt(0);
        for (QPushButton *b : {button_Ok, button1_first, button1_prior, button1_next, button1_last, button_add,
                               button_edit, button_delete, Button_AllDelete, button_find, button_File, button_Picture,
                               Button_Print, button_save, button_cancel, button_close})
            row->addWidget(b);
        row->setSpacing(3);
    }
    connectHandled(Button_AllDelete, &QPushButton::clicked, this, [this] { Button_AllDeleteClick(); });
    connectHandled(button_File, &QPushButton::clicked, this, [this] { button_FileClick(); });
    connectHandled(button_Picture, &QPushButton::clicked, this, [this] { button_PictureClick(); });
    connectHandled(button1_first, &QPushButton::clicked, this, [this] { button1_firstClick(); });
    connectHandled(button1_prior, &QPushButton::clicked, this, [this] { button1_priorClick(); });
    connectHandled(button1_next, &QPushButton::clicked, this, [this] { button1_nextClick(); });
    connectHandled(button1_last, &QPushButton::clicked, this, [this] { button1_lastClick(); });

    UPFieldName = new UpdateSql(this);
    UPFieldName->setObjectName(QStringLiteral("UPFieldName"));
    QyFieldName = new TVelQuery(this);
    QyFieldName->setObjectName(QStringLiteral("QyFieldName"));
    QyFieldName->setCachedUpdates(true);
    // The definitions query writes through UPFieldName's statements, with cached updates on.
    QyFieldName->setUpdateObject(UPFieldName);

    UPInto = new UpdateSql(this);
    UPInto->setObjectName(QStringLiteral("UPInto"));
    QyInto = new TVelQuery(this);
    QyInto->setObjectName(QStringLiteral("QyInto"));
    // QyInto is the import's target: rows are added through it with IntoInsertRules and the shared
    // check rules.
    QyInto->setUpdateObject(UPInto);

    // The filter watches right clicks on the grid's viewport (see eventFilter).
    DBGrid->viewport()->installEventFilter(this);
    // openList is the step that m_listReopen runs and repeats after a refusal.
    m_listReopen = new ListReopen(this, Database::instance(), [this] { openList(); });
}

TSelectArchivesDetailForm::~TSelectArchivesDetailForm() = default;

QString TSelectArchivesDetailForm::ArchiveRecordId() const
{
    // Empty when there is no master, when it is closed or empty, or when it has no
    // ARCHIVE_RECORD_ID field. RefreshList then passes that empty id to the rules.
    if (!MasterDataSet || !MasterDataSet->Active() || MasterDataSet->IsEmpty())
        return QString();
    const Field *f = MasterDataSet->FindField(QStringLiteral("ARCHIVE_RECORD_ID"));
    return f ? f->AsString() : QString();
}

// ---- creation and show ------------------------------------------------------------------------------

void TSelectArchivesDetailForm::FormCreate()
{
    TVelAppPopForm::FormCreate();
    setWindowTitle(DetailTitle + QStringLiteral("显示窗口"));
    // Both arrays hold kEntries entries, which RebuildFieldDefs empties and BuildFieldDefs fills
    // from the start.
    FieldsData = makeSharedArray<TFieldsData>(kEntries);
    DetailPrintFields = makeSharedArray<TPrintFields>(kEntries);

    DBGrid->setForce100Rows(true);
    DBGrid->FormName = QStringLiteral("SelectArchivesDetailForm");
    DBGrid->SettingsTable = QStringLiteral("SYS_ARCHIVE_DETAIL_TABLE");
    DBGrid->DataBaseName = QLatin1String(MainDatabaseName);
    DBGrid->UserId = CurrentUserID;
    DBGrid->setStoreOrder(true);
    DBGrid->setFooterRowCount(1);
    DBGrid->setSumListActive(true);

    const QString table = QLatin1String(DetailRecords::TableName);
    Query->setTableName(table);
    DetailRecords::addPersistentFields(*Query);
    DetailRecords::setUpdateStatements(*UpdateSQL1);
    Query->SetFieldsData(FieldsData);
    DBGrid->SetFieldsData(FieldsData);
    // Runs inside each delete of Query. It deletes the attachment rows of that detail and keeps
    // their file names, for RemoveDetail to remove the files afterwards.
    Query->BeforeDelete = [this](DataSet &ds) {
        m_pendingFiles << DetailRecords::deleteAttachmentRows(
            Database::instance(), ds.FieldByName(QStringLiteral("DETAIL_RECORD_ID")).AsString());
    };

    QyInto->setTableName(table);
    QyInto->SQL().setText(
        QStringLiteral("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'G001'"));
    DetailRecords::addPersistentFields(*QyInto);
    DetailRecords::setUpdateStatements(*UPInto);

    QyFieldName->setTableName(QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE"));
    // Updates and deletes find the row by OLD_FIELD_NAME, so a definition whose FIELD_NAME was
    // renamed still finds its stored row.
    UPFieldName->ModifySQL().setLines(
        {QStringLiteral("update SYS_ARCHIVE_DETAIL_FIELD_TABLE"), QStringLiteral("set"),
         QStringLiteral("  FIELD_NAME = :FIELD_NAME, FIELD_DISPLAY_NAME = :FIELD_DISPLAY_NAME, FIELD_TYPE = :FIELD_TYPE,"),
         QStringLiteral("  FIELD_WIDTH = :FIELD_WIDTH, FIELD_DISPLAY_WIDTH = :FIELD_DISPLAY_WIDTH,"),
         QStringLiteral("  FIELD_FIND_TYPE = :FIELD_FIND_TYPE, FIELD_ORDER_TYPE = :FIELD_ORDER_TYPE,"),
         QStringLiteral("  FIELD_ORDER = :FIELD_ORDER, FIELD_ITERATION = :FIELD_ITERATION"), QStringLiteral("where"),
         QStringLiteral("  FIELD_NAME = :OLD_FIELD_NAME")});
    UPFieldName->InsertSQL().setLines(
        {QStringLiteral("insert into SYS_ARCHIVE_DETAIL_FIELD_TABLE"),
         QStringLiteral("  (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_FIND_TYPE,"),
         QStringLiteral("   FIELD_ORDER_TYPE, FIELD_ORDER, FIELD_ITERATION)"), QStringLiteral("values"),
         QStringLiteral("  (:FIELD_NAME, :FIELD_DISPLAY_NAME, :FIELD_TYPE, :FIELD_WIDTH, :FIELD_DISPLAY_WIDTH,"),
         QStringLiteral("   :FIELD_FIND_TYPE, :FIELD_ORDER_TYPE, :FIELD_ORDER, :FIELD_ITERATION)")});
    UPFieldName->DeleteSQL().setLines({QStringLiteral("delete from SYS_ARCHIVE_DETAIL_FIELD_TABLE"),
                                       QStringLiteral("where"), QStringLiteral("  FIELD_NAME = :OLD_FIELD_NAME")});

    // One set of check rules serves both the list and the import. Its entry 0 carries the
    // duplicate message that RebuildFieldDefs sets.
    CheckRules = DetailRecords::makeCheckRules();
    Query->SetCheckData(CheckRules);
    QyInto->SetCheckData(CheckRules);
    AutoNumber = ReadSettingFlag(QStringLiteral("档案明细编号"));
    DS->setWindowStateChange([this](DataSource &) { stateChanged(); });
}

void TSelectArchivesDetailForm::FormShow()
{
    TVelAppPopForm::FormShow();
    ConfigureQuery(QyInto);
    ConfigureQuery(QyFieldName);

    const QString id = ArchiveRecordId();
    // The import's insert rules pass true where the list's pass AutoNumber. Both take the current
    // archive id, user name and session date.
    InsertRules = DetailRecords::makeInsertRules(AutoNumber, id, CurrentUserName, SessionDate);
    IntoInsertRules = DetailRecords::makeInsertRules(true, id, CurrentUserName, SessionDate);
    EditRules = DetailRecords::makeEditRules(CurrentUserName, SessionDate);
    Query->SetInsertData(InsertRules);
    QyInto->SetInsertData(IntoInsertRules);
    Query->SetEditData(EditRules);
    Query->SetCheckData(CheckRules);
    (*CheckRules)[0].AlwaysCheck = AutoNumber;

    // The rights first: whatever the reads below meet, no button outlives them.
    if (!CurrentUserIsAdmin)
        button_Ok->hide();
    applyButtonRights();

    // The definitions, seeded with the three default rows when there are none;
    // when that fails the list stands on its three default columns.
    try {
        // A failed seeding is ignored. BuildFieldDefs then falls back to the defaults when the
        // read finds no rows.
        FieldDefinitions::seedDefaults(Database::instance(), FieldRecordKind::Detail);
    } catch (const EngineError &) {
    }
    try {
        readDefinitions();
    } catch (const std::exception &e) {
        // Only a lock refusal is handled here; any other failure leaves FormShow.
        if (!ListReopen::refusedByLock(e))
            throw;
        // Another program holds the register: the list stands on its default
        // columns, and its open, tried again until the other program lets go,
        // reads the definitions first. Its refusal comes at once: the window
        // waited for this one.
        ArrangeQueryFields();
        RebuildFieldDefs();
        // m_definitionsRead stays false, so the retried openList reads the definitions before the
        // list.
        const Database::NoLockWait atOnce(Database::instance());
        RefreshList();
        return;
    }
    RefreshList();
}

void TSelectArchivesDetailForm::readDefinitions()
{
    QyFieldName->CloseQuery();
    QyFieldName->SQL().setText(kDefinitionsSql);
    QyFieldName->OpenQuery();
    // The flag is set only after the open succeeded. A throwing OpenQuery leaves it false, for
    // openList to try again.
    m_definitionsRead = true;
    ArrangeQueryFields();
    RebuildFieldDefs();
}

void TSelectArchivesDetailForm::applyButtonRights()
{
    // The document and picture buttons follow Rights.Currency. The import and bulk delete follow
    // whatever state the add button has at this moment.
    button_File->setEnabled(Rights.Currency);
    button_Picture->setEnabled(Rights.Currency);
    button_find->setEnabled(button_add->isEnabled());
    Button_AllDelete->setEnabled(button_add->isEnabled());
}

void TSelectArchivesDetailForm::stateChanged()
{
    // While Query edits or inserts, the document and picture buttons are left as they are;
    // afterwards they follow Rights.Currency again.
    if (!editing(Query)) {
        button_File->setEnabled(Rights.Currency);
        button_Picture->setEnabled(Rights.Currency);
    }
    button_find->setEnabled(button_add->isEnabled());
    Button_AllDelete->setEnabled(button_add->isEnabled());
}

// ---- fields ---------------------------------------------------------------------------------------------

void TSelectArchivesDetailForm::ArrangeQueryFields()
{
    // Field 0 keeps its place and its visibility. The others are hidden, then shown again in the
    // order of the definitions or of the seven fallback names.
    const std::vector<Field *> fields = Query->fieldList();
    for (std::size_t i = 1; i < fields.size(); ++i)
        fields[i]->setVisible(false);
    QStringList order;
    if (QyFieldName->Active() && !QyFieldName->IsEmpty()) {
        for (const auto &d : FieldDefinitions::definitionsOfDataSet(*QyFieldName, FieldRecordKind::Detail))
            order << d.fieldName;
    } else {
        order = {QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("DETAIL_ARCHIVE_NAME"),
                 QStringLiteral("DETAIL_TEXT_NOTE"),  QStringLiteral("CREATE_NAME"),
                 QStringLiteral("CREATE_DATE"),       QStringLiteral("EDIT_NAME"),
                 QStringLiteral("EDIT_DATE")};
    }
    // For definitions DETAIL_ARCHIVE_ID and then CREATE_DATE, these take indexes 1 and 2. A name
    // with no field, or past FieldCount, is skipped.
    int k = 1;
    for (const QString &name : std::as_const(order))
        if (Field *f = Query->FindField(name); f && k < Query->FieldCount()) {
            f->setIndex(k++);
            f->setVisible(true);
        }
    // These six are always visible, in or out of the definitions. DETAIL_TEXT_NOTE shows only when
    // the definitions or the fallback list name it.
    for (const char *name : {"DETAIL_ARCHIVE_ID", "DETAIL_ARCHIVE_NAME", "CREATE_NAME", "CREATE_DATE", "EDIT_NAME",
                             "EDIT_DATE"})
        if (Field *f = Query->FindField(QLatin1String(name)))
            f->setVisible(true);
}

void TSelectArchivesDetailForm::BuildFieldDefs()
{
    using namespace FieldDefinitions;
    QList<FieldDefinition> rows;
    if (QyFieldName->Active())
        rows = definitionsOfDataSet(*QyFieldName, FieldRecordKind::Detail);
    // The default definitions are used with their orderType cleared.
    if (rows.isEmpty()) {
        // The seeding failed: the three columns every detail record has.
        for (const FieldDefinition &d : defaultDefinitions(FieldRecordKind::Detail)) {
            FieldDefinition f = d;
            f.orderType.clear();
            rows << f;
        }
    }
    int n = 0;
    for (const FieldDefinition &d : std::as_const(rows)) {
        if (n >= kEntries)
            break;
        TFieldsData f = fieldsDataOf(d, FieldRecordKind::Detail);
        // DETAIL_ARCHIVE_ID's footer holds the text 合计, DETAIL_ARCHIVE_NAME's footer the row
        // count, and every "N" field's footer its sum; the other fields have no footer.
        f.FooterKind = d.fieldName == QLatin1String("DETAIL_ARCHIVE_ID")     ? QStringLiteral("合计")
                       : d.fieldName == QLatin1String("DETAIL_ARCHIVE_NAME") ? QStringLiteral("@Count")
                       : f.FieldType == QLatin1String("N")                   ? QStringLiteral("@Sum")
                                                                              : QString();
        SetFieldCaption(FieldRecordKind::Detail, d.fieldName, d.displayName);
        if (d.offeredForSort()) {
            SortCaptions << d.displayName;
            SortFields << d.fieldName;
        }
        (*DetailPrintFields)[std::size_t(n)] = {d.fieldName, d.displayName, QStringLiteral("D"), false, true};
        (*FieldsData)[std::size_t(n++)] = f;
    }
    // The four audit columns follow the definitions, and then the two hidden keys. For three
    // definitions, entries 0–2 are definitions, 3–6 audit and 7–8 keys; the rest stay empty.
    for (const TFieldsData &f : {auditEntry("CREATE_NAME", "建档人员", "C"), auditEntry("CREATE_DATE", "建档日期", "D"),
                                 auditEntry("EDIT_NAME", "修改人员", "C"), auditEntry("EDIT_DATE", "修改日期", "D")})
        (*FieldsData)[std::size_t(n++)] = f;
    for (const char *name : {"ARCHIVE_RECORD_ID", "DETAIL_RECORD_ID"}) {
        TFieldsData f;
        f.FieldName = f.DisplayLabel = QLatin1String(name);
        f.FieldType = QStringLiteral("C");
        f.DisplayWidth = -1; // hidden
        f.Visible = false;
        (*FieldsData)[std::size_t(n++)] = f;
    }
}

void TSelectArchivesDetailForm::RebuildFieldDefs()
{
    // BuildFieldDefs writes only the first entries and appends to the sort lists, so everything is
    // emptied first. Otherwise entries and sort choices from an earlier build would remain.
    std::fill(FieldsData->begin(), FieldsData->end(), TFieldsData{});
    std::fill(DetailPrintFields->begin(), DetailPrintFields->end(), TPrintFields{});
    SortCaptions.clear();
    SortFields.clear();
    BuildFieldDefs();
    Query->SetFieldsData(FieldsData);
    DBGrid->SetFieldsData(FieldsData);
    (*CheckRules)[0].Message = DetailArchiveIdCaption + QStringLiteral("重复");
}

// ---- the list -----------------------------------------------------------------------------------------------

void TSelectArchivesDetailForm::RefreshList()
{
    const QString id = ArchiveRecordId();
    // The check and insert rules are pointed at the record now shown before the list reopens, so
    // that adds and checks use that archive.
    DetailRecords::setCheckArchive(CheckRules, id);
    if (InsertRules)
        DetailRecords::setInsertArchive(InsertRules, id);
    if (IntoInsertRules)
        DetailRecords::setInsertArchive(IntoInsertRules, id);

    QString text;
    if (MasterDataSet && MasterDataSet->Active() && !MasterDataSet->IsEmpty()) {
        auto value = [&](const char *name) {
            const Field *f = MasterDataSet->FindField(QLatin1String(name));
            return f ? f->AsString() : QString();
        };
        text = ArchiveIdCaption + QStringLiteral(": ") + value("ARCHIVE_ID");
        // The archive name is added only when it has a caption.
        if (!ArchiveNameCaption.isEmpty())
            text += QStringLiteral("  ") + ArchiveNameCaption + QStringLiteral(": ") + value("ARCHIVE_NAME");
    }
    Label240->setText(text);

    // The sort order is asked for once, the first time, and only when there are two or more
    // choices. An empty choice falls back to DETAIL_ARCHIVE_ID, and the order then stays for later
    // refreshes.
    if (OrderSuffix.isEmpty() && SortCaptions.size() > 1)
        OrderSuffix = SelectSortOrder(SortCaptions, SortFields, QString(), QStringLiteral("排序方式选择"), this);
    if (OrderSuffix.isEmpty())
        OrderSuffix = QStringLiteral(" ORDER BY DETAIL_ARCHIVE_ID");

    m_listReopen->run();
}

void TSelectArchivesDetailForm::openList()
{
    // The statement is rebuilt on each open from the current archive id and the chosen order.
    ListSql = QStringLiteral("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ")
              + DetailRecords::archiveCondition(ArchiveRecordId()) + QLatin1Char(' ') + OrderSuffix;
    {
        // The grid is not redrawn while the query closes, rereads the definitions and reopens.
        const ControlsOffWhile off(*Query);
        Query->CloseQuery();
        if (!m_definitionsRead)
            readDefinitions(); // refused at the window's show
        Query->SQL().setText(ListSql);
        Query->OpenQuery();
    }
    // The stored column settings are applied only when the open succeeded.
    if (Query->Active()) {
        DBGrid->LayoutApplied = false;
        DBGrid->ApplyColumnSettings();
    }
}

void TSelectArchivesDetailForm::button1_firstClick()
{
    // Without a master or with an empty master the buttons do nothing.
    if (!MasterDataSet || MasterDataSet->IsEmpty())
        return;
    MasterDataSet->First();
    RefreshList();
}

void TSelectArchivesDetailForm::button1_lastClick()
{
    if (!MasterDataSet || MasterDataSet->IsEmpty())
        return;
    MasterDataSet->Last();
    RefreshList();
}

void TSelectArchivesDetailForm::button1_priorClick()
{
    if (!MasterDataSet || MasterDataSet->IsEmpty())
        return;
    MasterDataSet->Prior();
    RefreshList();
    // Prior on the first record leaves it current and sets Bof, so the list refreshes for the same
    // record and the warning follows.
    if (MasterDataSet->Bof())
        ShowWarning(QStringLiteral("已到第一个纪录"));
}

void TSelectArchivesDetailForm::button1_nextClick()
{
    if (!MasterDataSet || MasterDataSet->IsEmpty())
        return;
    MasterDataSet->Next();
    RefreshList();
    if (MasterDataSet->Eof())
        ShowWarning(QStringLiteral("已到最后一个纪录"));
}

// ---- designer, editor, delete ---------------------------------------------------------------------------------

void TSelectArchivesDetailForm::button_OkClick()
{
    // The button is hidden for other users at the show, but the rights are checked again here.
    if (!CurrentUserIsAdmin) {
        ShowWarning(QStringLiteral("只有系统管理员才能设置"));
        return;
    }
    // The title and the caller's button are set from DetailTitle again, whether or not the
    // designer changed anything.
    const bool changed = RunFieldDesigner(this, QyFieldName, FieldRecordKind::Detail);
    setWindowTitle(DetailTitle + QStringLiteral("显示窗口"));
    if (CallerButton)
        CallerButton->setText(DetailTitle);
    if (!changed)
        return;
    Query->SetCheckData(CheckRules);
    DetailRecords::setCheckArchive(CheckRules, ArchiveRecordId());
    PanelShow->setGeometry(DBGrid->geometry());
    PanelShow->show();
    PanelShow->raise();
    // The busy label is hidden again on any exit, also when a step below throws.
    const auto shown = onScopeExit([this] { PanelShow->hide(); });
    // Order matters: the definitions are reread, the list is closed, the grid's settings are
    // reset, and the fields are rearranged and rebuilt before the settings are applied and the
    // list reopens.
    QyFieldName->CloseQuery();
    QyFieldName->OpenQuery();
    Query->CloseQuery();
    DBGrid->ResetAllSettings();
    DBGrid->LayoutApplied = false;
    ArrangeQueryFields();
    RebuildFieldDefs();
    DBGrid->ApplyColumnSettings();
    RefreshList();
}

void TSelectArchivesDetailForm::openEditor(bool add, bool edit)
{
    openPendingList();
    UserPrompts::OwnedDialog editor(TVelBaseForm::Create<TEditArchivesDetailForm>(this));
    editor->EditDataSet = Query;
    editor->Rights = Rights;
    editor->FieldQuery = QyFieldName;
    editor->ArchiveRecordId = ArchiveRecordId();
    editor->CheckRules = CheckRules;
    // Add opens the editor adding (true, false), edit opens it editing (false, true), and a double
    // click opens it browsing (false, false).
    editor->AutoAdd = add;
    editor->AutoEdit = edit;
    editor->AutoNumber = AutoNumber;
    // The editor deletes through RemoveDetail, so the files of a detail deleted there are removed
    // too.
    editor->DeleteRecord = [this] { RemoveDetail(true); };
    editor.exec();
}

void TSelectArchivesDetailForm::button_addClick()
{
    openEditor(true, false);
}

void TSelectArchivesDetailForm::button_editClick()
{
    openPendingList();
    if (Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有") + DetailTitle);
        return;
    }
    openEditor(false, true);
}

void TSelectArchivesDetailForm::DBGridDblClick()
{
    openEditor(false, false);
}

bool TSelectArchivesDetailForm::eventFilter(QObject *watched, QEvent *event)
{
    // A right click on the grid resets the user's column settings. The event still goes on to the
    // base filter.
    if (watched == DBGrid->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
        DBGrid->ResetUserSettings();
    return TVelAppPopForm::eventFilter(watched, event);
}

void TSelectArchivesDetailForm::button_deleteClick()
{
    openPendingList();
    // An empty list deletes nothing and shows no message.
    if (Query->IsEmpty())
        return;
    RemoveDetail(true);
}

void TSelectArchivesDetailForm::RemoveDetail(bool confirm)
{
    // The list is cleared first, so only the files of this one delete are removed. A failing
    // delete clears it again, so no file is removed for a row that stays.
    m_pendingFiles.clear();
    if (!confirm)
        Query->NoDeleteConfirm = true;
    {
        const auto undo = onFailure([&] { m_pendingFiles.clear(); });
        Query->RemoveRecord();
    }
    // Inside a caller's transaction the files wait for its commit.
    if (Database::instance().transactionDepth() == 0)
        removePendingFiles();
}

void TSelectArchivesDetailForm::removePendingFiles()
{
    // The files are removed from the attachment folder, and the list is emptied for the next
    // delete.
    ObsoleteData::RemoveAttachmentFiles(m_pendingFiles, AttachmentStore::Folder());
    m_pendingFiles.clear();
}

void TSelectArchivesDetailForm::Button_AllDeleteClick()
{
    openPendingList();
    if (!AskYesNoDefaultNo(QStringLiteral("该档案的明细删除时，档案明细的电子文件也同时被删除，是否开始删除该档案的全部档案明细")))
        return;
    // The job deletes the details listed, named by their keys, and no other:
    // a detail another program added to the record after the list opened
    // stays. Each key is looked for inside the job's one transaction, so a
    // detail another program deleted meanwhile is neither deleted nor counted.
    const QList<QStringList> keys =
        ListedKeyValues(*Query, {QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("DETAIL_RECORD_ID")});
    Database &db = Database::instance();
    QStringList files;
    int deleted = 0;
    try {
        inTransaction(db, [&] {
            for (const QStringList &key : keys) {
                // exec returns the number of rows deleted. A key that finds no row is skipped: its
                // attachment rows stay and it is not counted.
                if (db.exec(QStringLiteral("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = :A AND "
                                           "DETAIL_RECORD_ID = :D"),
                            {{QStringLiteral("A"), key[0]}, {QStringLiteral("D"), key[1]}})
                    == 0)
                    continue;
                // The file names are only gathered here. The files are removed after the commit,
                // so a rollback never loses a file.
                files << DetailRecords::deleteAttachmentRows(db, key[1]);
                ++deleted;
            }
        });
    } catch (const std::exception &e) {
        // Nothing was deleted (a step that failed has named itself).
        const QString text = dynamic_cast<const SilentAbort *>(&e)
                                 ? QStringLiteral("数据删除过程发生错误")
                                 : withRefusalCause(QStringLiteral("数据删除过程发生错误"), e);
        ShowWarning(text + QStringLiteral("\r\n") + QStringLiteral("没有删除任何") + DetailTitle);
        m_listReopen->runAfterJob(); // a lock refusing it was told with the failure
        return;
    }
    // The files go only after the transaction committed.
    ObsoleteData::RemoveAttachmentFiles(files, AttachmentStore::Folder());
    // The list shows what the record holds now: the details added since it
    // opened, which the clerk did not see.
    QString text = QStringLiteral("数据删除完成：已删除列表中的%1条").arg(deleted) + DetailTitle + QStringLiteral("。");
    // For example, with 10 listed details deleted and 2 found when the list reopens, the message
    // reports the 10 and then the 2 that were left.
    if (!m_listReopen->runAfterJob())
        text += QStringLiteral("\r\n") + ListReopen::RefusedAfterJob;
    else if (Query->Active() && !Query->IsEmpty())
        text += QStringLiteral("\r\n另有%1条").arg(Query->RecordCount()) + DetailTitle
                + QStringLiteral("是列表打开后其它程序增加的，没有删除，现已列出");
    ShowWarning(text);
}

// ---- documents, pictures, import, print ---------------------------------------------------------------------

void TSelectArchivesDetailForm::button_FileClick()
{
    openPendingList();
    // Without a detail there is nothing to attach documents to, so the hook is not called.
    if (Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有") + DetailTitle + QStringLiteral(",不能有") + DetailTitle
                    + QStringLiteral("电子文档"));
        return;
    }
    if (!DocumentList) {
        ShowWarning(kNotYet);
        return;
    }
    // The button stays off while the document list runs, and comes back on when the hook returns
    // or throws.
    ButtonOffWhile off(button_File);
    // Rights.Add is passed on as the hook's third argument.
    DocumentList(this, Query, Rights.Add);
}

void TSelectArchivesDetailForm::button_PictureClick()
{
    openPendingList();
    if (Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有") + DetailTitle + QStringLiteral(",不能有") + DetailTitle
                    + QStringLiteral("图片资料"));
        return;
    }
    if (!PictureList) {
        ShowWarning(kNotYet);
        return;
    }
    ButtonOffWhile off(button_Picture);
    PictureList(this, Query, Rights.Add);
}

void TSelectArchivesDetailForm::button_findClick()
{
    // The import's target is opened on the first import only, and stays open afterwards.
    if (!QyInto->Active())
        QyInto->OpenQuery();
    (*CheckRules)[0].FocusControl = nullptr;
    // The grid stays frozen through the import. The guard inside reopen enables it again even when
    // the reopen fails.
    Query->DisableControls();
    // The list is read again after the import window has gone, also when it failed.
    auto reopen = [this] {
        const auto shown = onScopeExit([this] { Query->EnableControls(); });
        if (!m_listReopen->runAfterJob())
            ShowWarning(ListReopen::RefusedAfterJob);
        showFirstColumn();
    };
    {
        // Declared before the dialog, this guard runs after the dialog is destroyed, so the list
        // is reread once the import window has gone.
        const auto reopened = onScopeExit([&] { reopen(); });
        UserPrompts::OwnedDialog import(new TSelectArchivesDetailExcelIntoForm(this));
        import->ArchiveRecordId = ArchiveRecordId();
        import->TargetQuery = QyInto;
        ForceForeground(import.get());
        import.exec();
    }
}

void TSelectArchivesDetailForm::showFirstColumn()
{
    // The current cell moves to the first visible column, so that the list
    // does not scroll back to the column it was on before.
    QHeaderView *header = DBGrid->horizontalHeader();
    int first = -1;
    // The header is walked by visual position. With column 0 hidden and column 3 moved to the
    // front, column 3 is picked.
    for (int v = 0; v < header->count() && first < 0; ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            first = header->logicalIndex(v);
    const QModelIndex current = DBGrid->currentIndex();
    if (first >= 0 && current.isValid())
        DBGrid->setCurrentIndex(current.sibling(current.row(), first));
    DBGrid->horizontalScrollBar()->setValue(DBGrid->horizontalScrollBar()->minimum());
}

void TSelectArchivesDetailForm::Button_PrintClick()
{
    openPendingList();
    if (!PrintFields)
        PrintFields = makeSharedArray<TPrintFields>();
    // Entries 48 to 96 take DetailPrintFields 0 to 48, which is 49 entries. Entries 0 to 47 stay
    // as they were.
    if (PrintFields->size() < 97)
        PrintFields->resize(97);
    for (std::size_t k = 0; k <= 48; ++k)
        (*PrintFields)[48 + k] = (*DetailPrintFields)[k];

    UserPrompts::OwnedDialog dialog(new TSelectPrintTableForm(this));
    dialog->PrintKindCaption1 = QStringLiteral("设置") + DetailTitle + QStringLiteral("报表(主从报表模版)");
    dialog->MasterDataSetLine = QStringLiteral("M,ArchiveForm.Query");
    dialog->DetailPrintFields = PrintFields;
    dialog->DetailDataSetLine = QStringLiteral("D,SelectArchivesDetailForm.Query");
    dialog->PrintTableName.clear();
    dialog->PrintFilePath = DatabaseFolder;
    dialog->GPRINT_INDEX = QStringLiteral("SelectArchivesDetailForm");
    // Print kind 2, with the master and detail data set lines above, sets up the master-detail
    // report.
    dialog->PrintKind = 2;
    dialog->ExcelNumbered = true;
    dialog->Button_Excel->setEnabled(true);
    dialog->VelExcel->DataSet = Query;
    dialog->VelExcel->ReportName = DetailTitle;
    auto value = [&](const char *name) {
        const Field *f = MasterDataSet ? MasterDataSet->FindField(QLatin1String(name)) : nullptr;
        return f ? f->AsString() : QString();
    };
    dialog->ExcelTitles = makeSharedArray<TExcelFieldName>();
    // The sheet's two title lines are the archive id and name of the master's current record, with
    // their captions. They are empty when the master or the field is missing.
    dialog->ExcelTitles->push_back({value("ARCHIVE_ID"), QString(), ArchiveIdCaption});
    dialog->ExcelTitles->push_back({value("ARCHIVE_NAME"), QString(), ArchiveNameCaption});
    dialog->ExcelColumns = makeSharedArray<TExcelFieldName>(kEntries);
    // All kEntries print fields become sheet columns, the empty ones included.
    for (std::size_t j = 0; j < std::size_t(kEntries); ++j)
        (*dialog->ExcelColumns)[j] = {(*DetailPrintFields)[j].FieldName, QString(), (*DetailPrintFields)[j].DisplayName};
    {
        // The list's grid is not redrawn while the print dialog works on Query.
        const ControlsOffWhile off(*Query);
        dialog.exec();
    }
}
