/*
 * Shows the archive master records the user picks for deletion. FormShow first writes default
 * field definitions to SYS_ARCHIVE_FIELD_TABLE if it is empty. It then builds one field array from
 * that table, which Query, DBGrid and the find dialog share. Next it runs the find dialog to set
 * Condition and opens the list with Condition and a sort order chosen once. The find button reruns
 * the find and the query. The OK button, relabelled 删除, asks for confirmation before handing over
 * to the base class, leaving Condition for the caller.
 */
#include "app/DeleteArchivesForm.h"
#include "core/FieldDefinitions.h"

#include "ui_DeleteArchivesForm.h"

#include <QLabel>
#include <QPushButton>

#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "framework/ArchivePickers.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ComponentHelpers.h"
#include "framework/FindFormDialog.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"

namespace {

// Upper bound on entries in FieldsData; ApplyFieldDefinitions cuts the array back to this size.
constexpr int FieldCount = 40;

// The definitions written when the archive fields have none.
struct DefaultDefinition
{
    const char *name;
    const char *caption;
    const char *type;
    const char *findType;
    int width;
    int displayWidth;
    int order;
};
// Each row supplies one INSERT in EnsureFieldDefinitions, with its members bound in order to
// FIELD_NAME through FIELD_ORDER. The order values leave gaps, so the rows sort by FIELD_ORDER
// among any definitions added later.
const DefaultDefinition defaultDefinitions[] = {
    {"ARCHIVE_ID", "档案编号", "String", "T", 30, 20, 1},
    {"ARCHIVE_NAME", "档案名称", "String", "T", 180, 60, 2},
    {"DATE_FIELD1", "档案日期", "Date", "D", 0, 10, 5},
    {"TEXT_FIELD1", "保密等级", "String", "DT", 50, 20, 6},
    {"TEXT_FIELD2", "存放位置", "String", "DT", 50, 20, 7},
    {"TEXT_NOTE", "档案备注", "String", "T", 255, 120, 21},
};

// The program-wide caption of an archive field.
QString *captionGlobal(const QString &field)
{
    // The number after the prefix picks the slot, so TEXT_FIELD3 gives &TextFieldCaption[2].
    // TEXT_FIELD13, TEXT_FIELD0 and a bare DATE_FIELD, whose empty suffix fails toInt, all give
    // nullptr. TEXT_NOTE does not start with TEXT_FIELD, so it reaches its own equality test.
    bool ok = false;
    if (field.startsWith(QLatin1String("DATE_FIELD"))) {
        const int n = field.mid(10).toInt(&ok);
        return ok && n >= 1 && n <= 4 ? &DateFieldCaption[n - 1] : nullptr;
    }
    if (field.startsWith(QLatin1String("NUMBER_FIELD"))) {
        const int n = field.mid(12).toInt(&ok);
        return ok && n >= 1 && n <= 6 ? &NumberFieldCaption[n - 1] : nullptr;
    }
    if (field.startsWith(QLatin1String("TEXT_FIELD"))) {
        const int n = field.mid(10).toInt(&ok);
        return ok && n >= 1 && n <= 12 ? &TextFieldCaption[n - 1] : nullptr;
    }
    if (field == QLatin1String("TEXT_NOTE"))
        return &TextNoteCaption;
    if (field == QLatin1String("ARCHIVE_ID"))
        return &ArchiveIdCaption;
    if (field == QLatin1String("ARCHIVE_NAME"))
        return &ArchiveNameCaption;
    return nullptr;
}

// A hidden entry gets -1 where a visible one gets 0.
TFieldsData entry(const QString &name, const QString &caption, const QString &type, const QString &findType,
                  bool visible)
{
    return FieldEntry(name, caption, type, findType, visible ? 0 : -1, visible);
}

} // namespace

// Label24 aliases the generated label so RunFind can set the condition text. The find dialog's
// PopupWindow callback forwards to FindFormDialogPopupWindow.
TDeleteArchivesForm::TDeleteArchivesForm(QWidget *owner)
    : TVelAppPopForm(owner), ui(std::make_unique<Ui::DeleteArchivesForm>())
{
    setupClientUi(*ui);
    Label24 = ui->Label24;
    FindFormDialog = new TFindFormDialog(this);
    FindFormDialog->PopupWindow = [this](QString &value, QString &id, QString &fieldName) {
        FindFormDialogPopupWindow(value, id, fieldName);
    };
    setFixedSize(830, 500);
}

TDeleteArchivesForm::~TDeleteArchivesForm() = default;

// Integer and Float give N and Date gives D; any other value, an empty one included, gives C.
// ReadFieldDefinitions relies on N to add a sum footer.
QString TDeleteArchivesForm::FieldTypeLetter(const QString &fieldType)
{
    if (fieldType == QLatin1String("Integer") || fieldType == QLatin1String("Float"))
        return QStringLiteral("N");
    if (fieldType == QLatin1String("Date"))
        return QStringLiteral("D");
    return QStringLiteral("C");
}

// One array is created here and handed to both Query and DBGrid. ApplyFieldDefinitions refills
// that same array in place with clear and push_back rather than replacing it. The CRUD and print
// buttons are hidden, so the only action is OK, relabelled 删除.
void TDeleteArchivesForm::FormCreate()
{
    TVelAppPopForm::FormCreate();
    DBGrid->FormName = QStringLiteral("DeleteArchivesForm");
    DBGrid->SettingsTable = QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE");
    DBGrid->DataBaseName = QLatin1String(MainDatabaseName);
    DBGrid->UserId = CurrentUserID;
    DBGrid->setStoreOrder(true);
    DBGrid->setForce100Rows(true);
    FieldsData = makeSharedArray<TFieldsData>();
    Query->SetFieldsData(FieldsData);
    DBGrid->SetFieldsData(FieldsData);
    Query->setTableName(QStringLiteral("VEL_ARCHIVE_MASTER_TABLE"));
    FindFormDialog->Caption = QStringLiteral("档案");
    FindFormDialog->ColorOnFocus = FocusColor;
    FindFormDialog->Color = EditColor;
    FindFormDialog->AllDataText = QStringLiteral("ARCHIVE_RECORD_TABLE");
    for (QPushButton *b : {button_add, button_edit, button_delete, button_save, button_cancel, Button_Print})
        b->hide();
    button_Ok->setText(QStringLiteral("删除"));
    DBGrid->ResetOnRightClick = true;
}

// The order matters. Definitions must exist before they are read, the field array must be set on
// the find dialog before it runs, and RunFind must set Condition before RunQuery builds the SQL.
void TDeleteArchivesForm::FormShow()
{
    TVelAppPopForm::FormShow();
    EnsureFieldDefinitions();
    ApplyFieldDefinitions();
    RunFind(true);
    RunQuery();
}

void TDeleteArchivesForm::FormDestroy()
{
    // TypeChooser is created only on the first archive-type pick, so it may still be null here.
    delete TypeChooser;
    TypeChooser = nullptr;
    TVelAppPopForm::FormDestroy();
}

void TDeleteArchivesForm::EnsureFieldDefinitions()
{
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    // Any existing row, even a single user-made one, skips all the defaults.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE")).toInt() > 0)
        return;
    // Each insert has its own try, so one rejected row does not stop the rest. FIELD_ORDER_TYPE 是
    // makes every default a sort choice in ReadFieldDefinitions.
    for (const DefaultDefinition &d : defaultDefinitions) {
        try {
            db.exec(QStringLiteral("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                                   "FIELD_FIND_TYPE, FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE) "
                                   "VALUES (:N, :C, :T, :F, :W, :DW, :O, :OT)"),
                    {{QStringLiteral("N"), QString::fromLatin1(d.name)},
                     {QStringLiteral("C"), QString::fromUtf8(d.caption)},
                     {QStringLiteral("T"), QString::fromLatin1(d.type)},
                     {QStringLiteral("F"), QString::fromLatin1(d.findType)},
                     {QStringLiteral("W"), d.width},
                     {QStringLiteral("DW"), d.displayWidth},
                     {QStringLiteral("O"), d.order},
                     {QStringLiteral("OT"), QStringLiteral("是")}});
        } catch (const EngineError &) {
            // A definition that cannot be saved is left out.
        }
    }
}

void TDeleteArchivesForm::ApplyFieldDefinitions()
{
    // Layout of the array: the archive type name first, then the catalogue fields in FIELD_ORDER,
    // then the four create/edit columns, then the two hidden IDs.
    FieldsData->clear();
    TFieldsData type = entry(QStringLiteral("ARCHIVE_TYPE_NAME"), QStringLiteral("档案类别"), QStringLiteral("C"),
                             QStringLiteral("BS"), true);
    type.DisplayWidth = 20;
    type.FooterKind = QStringLiteral("合计");
    FieldsData->push_back(type);
    // The sort lists are rebuilt from scratch so a second call does not repeat captions.
    SortCaptions.clear();
    SortFields.clear();
    ReadFieldDefinitions();
    FieldsData->push_back(entry(QStringLiteral("CREATE_NAME"), QStringLiteral("建档人员"), QStringLiteral("C"), QStringLiteral("T"), true));
    FieldsData->push_back(entry(QStringLiteral("CREATE_DATE"), QStringLiteral("建档日期"), QStringLiteral("D"), QStringLiteral("D"), true));
    FieldsData->push_back(entry(QStringLiteral("EDIT_NAME"), QStringLiteral("修改人员"), QStringLiteral("C"), QStringLiteral("T"), true));
    FieldsData->push_back(entry(QStringLiteral("EDIT_DATE"), QStringLiteral("修改日期"), QStringLiteral("D"), QStringLiteral("D"), true));
    FieldsData->push_back(entry(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("记录编号"), QStringLiteral("C"), QString(), false));
    FieldsData->push_back(entry(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("C"), QString(), false));
    // Entries past FieldCount are dropped from the tail, so the hidden IDs go first. For example,
    // 1 + 35 catalogue fields + 6 = 42 entries are cut to 40, losing ARCHIVE_RECORD_ID and
    // ARCHIVE_TYPE_ID.
    if (FieldsData->size() > std::size_t(FieldCount))
        FieldsData->resize(FieldCount);
    FindFormDialog->SetFieldsData(FieldsData);
}

void TDeleteArchivesForm::ReadFieldDefinitions()
{
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    // Column indexes used below: 0 name, 1 caption, 2 display width, 3 type, 4 find type, 5
    // whether the field is offered for sorting.
    auto st = db.prepare(QStringLiteral("SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_DISPLAY_WIDTH, FIELD_TYPE, "
                                        "FIELD_FIND_TYPE, FIELD_ORDER_TYPE FROM SYS_ARCHIVE_FIELD_TABLE ORDER BY FIELD_ORDER"));
    while (st->step()) {
        const QString name = st->value(0).toString();
        const QString caption = st->value(1).toString();
        // Rows a restored backup may carry: only the columns of the field
        // catalogue are offered, as everywhere else.
        if (!FieldDefinitions::findColumn(FieldRecordKind::Master, name))
            continue;
        TFieldsData f = entry(name, caption, FieldTypeLetter(st->value(3).toString()), st->value(4).toString(), true);
        f.DisplayWidth = st->value(2).toInt();
        // ARCHIVE_ID gets a count footer and numeric fields get a sum footer; other fields keep
        // the default from entry.
        if (name == QLatin1String("ARCHIVE_ID"))
            f.FooterKind = QStringLiteral("@Count");
        else if (f.FieldType == QLatin1String("N"))
            f.FooterKind = QStringLiteral("@Sum");
        FieldsData->push_back(f);
        // The caption read here also replaces the program-wide caption, so pickers and other
        // windows use the same text.
        if (QString *global = captionGlobal(name))
            *global = caption;
        if (st->value(5).toString() == QStringLiteral("是")) {
            SortCaptions << caption;
            SortFields << name;
        }
    }
}

void TDeleteArchivesForm::RunFind(bool firstShow)
{
    if (FindFormDialog->Execute()) {
        // Choosing all data leaves Condition empty, which RunQuery and button_OkClick treat as
        // every record.
        if (FindFormDialog->GetAllData()) {
            Condition.clear();
            Label24->setText(QStringLiteral("查找条件："));
        } else {
            // The joined conditions are wrapped in parentheses so RunQuery can append the sort
            // suffix directly after them.
            Condition = QStringLiteral("(") + FindFormDialog->GetConditions().join(QString()) + QStringLiteral(")");
            Label24->setText(QStringLiteral("查找条件：") + FindFormDialog->GetConditionText());
        }
    } else {
        // Cancelled at the opening: a condition no record meets; later: every record.
        Condition = firstShow ? QStringLiteral("ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'") : QString();
        Label24->setText(QStringLiteral("查找条件："));
    }
    Label24->setFixedWidth(810);
    Label24->setAlignment(Qt::AlignCenter);
}

void TDeleteArchivesForm::RunQuery()
{
    // The sort dialog appears only on the first query and only if some field is offered for
    // sorting. After that, SortOrder is reused.
    if (SortOrder.isEmpty() && !SortCaptions.isEmpty())
        SortOrder = SelectSortOrder(SortCaptions, SortFields, QString(), QStringLiteral("排序方式选择"), this);
    // Covers both no sortable fields and an empty choice. The leading space keeps the
    // concatenation valid: with Condition "(X)" the SQL becomes SELECT * FROM
    // VEL_ARCHIVE_MASTER_TABLE WHERE (X) ORDER BY ARCHIVE_ID.
    if (SortOrder.isEmpty())
        SortOrder = QStringLiteral(" ORDER BY ARCHIVE_ID");
    const QString sql = Condition.isEmpty()
                            ? QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ") + SortOrder
                            : QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ") + Condition + SortOrder;
    Query->CloseQuery();
    Query->SQL().setText(sql);
    {
        // The guard's scope covers only OpenQuery, so controls are back on before the fields and
        // columns are applied.
        const ControlsOffWhile off(*Query);
        Query->OpenQuery();
    }
    // The columns are known once the query is open: those without an entry
    // (the unused fields) are hidden and the others take their captions.
    Query->ApplyFieldsData();
    // Clearing LayoutApplied lets ApplyColumnSettings lay out again for the new columns.
    DBGrid->LayoutApplied = false;
    DBGrid->ApplyColumnSettings();
}

void TDeleteArchivesForm::button_findClick()
{
    TVelAppPopForm::button_findClick();
    // Passing false means cancelling here clears Condition and lists every record, instead of
    // showing none.
    RunFind(false);
    RunQuery();
}

void TDeleteArchivesForm::button_OkClick()
{
    // An unopened or empty list has nothing to delete, so the dialog stays open.
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有要被删除的档案记录"));
        return;
    }
    const QString tail = QStringLiteral("(包括档案电子文档资料、档案借阅资料,建议删除前先做个数据备份,"
                                        "在删除了不该删除的资料有用刚做的数据备份恢复)");
    // An empty Condition means every record, so the question names all archive data. Both
    // questions carry the backup advice.
    const QString question = Condition.isEmpty() ? QStringLiteral("是否要删除全部档案资料") + tail
                                                 : QStringLiteral("是否要删除这些档案资料") + tail;
    // The base handler, which closes the dialog with the OK result, runs only after a yes. The
    // default answer is no.
    if (AskYesNoDefaultNo(question))
        TVelAppPopForm::button_OkClick();
}

void TDeleteArchivesForm::FindFormDialogPopupWindow(QString &value, QString &id, QString &fieldName)
{
    if (fieldName.startsWith(QLatin1String("TEXT_FIELD"))) {
        bool ok = false;
        // Same suffix parse as captionGlobal: TEXT_FIELD1 through TEXT_FIELD12 open their picker
        // with that field's caption. Other numbers, like other field names, open nothing.
        const int n = fieldName.mid(10).toInt(&ok);
        if (ok && n >= 1 && n <= 12)
            PickTextField(n, value, id, TextFieldCaption[n - 1]);
    } else if (fieldName == QLatin1String("ARCHIVE_TYPE_NAME")) {
        // Created once and reused for later picks; FormDestroy deletes it.
        if (!TypeChooser)
            TypeChooser = new TSelectArchivesTypeForm(this);
        SelectArchiveType(TypeChooser, value, id, QString());
    }
}

