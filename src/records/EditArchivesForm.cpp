#include "records/EditArchivesForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/DialogSupport.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/LentDialog.h"
#include "framework/PickDate.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectEditForm.h"
#include "framework/VelChild.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDataSource.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/SilentAbort.h"
#include "platform/UserPrompts.h"

namespace {

const QString RootTypeId = QStringLiteral("G001");
const QString TypeIdField = QStringLiteral("ARCHIVE_TYPE_ID");
const QString TypeNameField = QStringLiteral("ARCHIVE_TYPE_NAME");
const QString NumberField = QStringLiteral("ARCHIVE_ID");
const QString NameField = QStringLiteral("ARCHIVE_NAME");

// The insert rule of the archive number, present with automatic numbering.
constexpr std::size_t NumberInsertRule = 3;

// The fields a copy does not take from its source: the new record gets its
// own id and audit values from the insert rules.
bool keptFromCopy(const QString &field)
{
    static const QStringList own = {"ARCHIVE_RECORD_ID", "ARCHIVE_ID", "CREATE_NAME", "CREATE_DATE", "EDIT_NAME",
                                    "EDIT_DATE"};
    return !own.contains(field, Qt::CaseInsensitive);
}

// The caption and code table of each field with a code list.
struct CodeList
{
    QString caption;
    QString table;
};

CodeList codeListOf(const QString &field)
{
    if (field == NameField)
        return {ArchiveNameCaption, QStringLiteral("VEL_ARCHIVE_NAME_TABLE ")};
    const int n = field.mid(QStringLiteral("TEXT_FIELD").size()).toInt();
    return {TextFieldCaption[n - 1], QStringLiteral("VEL_TEXT_FIELD%1_TABLE ").arg(n)};
}

QStringList pickListFields()
{
    QStringList fields{NameField};
    for (int i = 1; i <= 12; ++i)
        fields << QStringLiteral("TEXT_FIELD%1").arg(i);
    return fields;
}

} // namespace

TEditArchivesForm::TEditArchivesForm(QWidget *owner) : TVelBasePopEditShowForm(owner)
{
    setObjectName(QStringLiteral("EditArchivesForm"));
    setWindowTitle(QStringLiteral("档案资料录入编辑窗口"));

    // Panel1: the type path over the editors' grid.
    auto *client = new QVBoxLayout(Panel1);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    Label24 = new QLabel(Panel1);
    Label24->setObjectName(QStringLiteral("Label24"));
    Label24->setProperty("Tag", 100);
    Label24->setAlignment(Qt::AlignCenter);
    Label24->setFixedSize(777, 32);
    client->addWidget(Label24, 0, Qt::AlignHCenter);
    FieldsPanel = new QFrame(Panel1);
    FieldsPanel->setObjectName(QStringLiteral("FieldsPanel"));
    FieldsPanel->setFixedSize(807, 144);
    client->addWidget(FieldsPanel, 0, Qt::AlignHCenter);

    // The own buttons, left of 增加 in the bottom bar.
    auto *bar = qobject_cast<QHBoxLayout *>(Panel2->layout());
    const int at = bar ? bar->indexOf(Button_add) : -1;
    Button_Type = new QPushButton(QStringLiteral("档案类别选择"), Panel2);
    Button_Type->setObjectName(QStringLiteral("Button_Type"));
    Button_Copy = new QPushButton(QStringLiteral("档案资料复制"), Panel2);
    Button_Copy->setObjectName(QStringLiteral("Button_Copy"));
    for (QPushButton *b : {Button_Type, Button_Copy}) {
        b->setAutoDefault(false);
        // As wide as the caption asks (no narrower minimum of its own), so
        // that its first and last characters are not cut.
        b->setMinimumHeight(25);
        if (bar)
            bar->insertWidget(at < 0 ? bar->count() : at, b);
    }
    Button_Print->hide();
    button_Ok->hide();
    connectHandled(Button_Type, &QPushButton::clicked, this, [this] { Button_TypeClick(); });
    connectHandled(Button_Copy, &QPushButton::clicked, this, [this] { Button_CopyClick(); });
}

TEditArchivesForm::~TEditArchivesForm() = default;

QWidget *TEditArchivesForm::VelDBEdit41() const
{
    return m_fields ? m_fields->editor(QStringLiteral("VelDBEdit41")) : nullptr;
}

// ---- creation and show ---------------------------------------------------------------------------

void TEditArchivesForm::FormCreate()
{
    // The editors first, so that the controller's look reaches them.
    m_fields = std::make_unique<FieldLayoutPanel>(FieldsPanel, FieldLayout::Variant::recordEditor(FieldRecordKind::Master),
                                                  DS);
    connectFieldEditors();
    DS->OnStateChange = [this](DataSource &) { DSStateChange(); };
    TVelBasePopEditShowForm::FormCreate();
    VelChild->RestoreTop = 160;
    adjustSize();
}

void TEditArchivesForm::connectFieldEditors()
{
    for (const QString &field : pickListFields()) {
        TVelDBComboEdit *edit = m_fields->buttonEditor(field);
        if (!edit)
            continue;
        connectHandled(edit, &TVelCustomComboEdit::ButtonClick, this, [this, field] { PickFieldValue(field); });
        edit->OnSelect = [this, field](bool &keep) { keep = PickFieldValue(field); };
    }
    for (int i = 1; i <= 4; ++i) {
        const QString field = QStringLiteral("DATE_FIELD%1").arg(i);
        TVelDBComboEdit *edit = m_fields->buttonEditor(field);
        if (!edit)
            continue;
        connectHandled(edit, &TVelCustomComboEdit::ButtonClick, this, [this, field] { PickDateValue(field); });
        // Enter in an empty date field opens the picker; without a choice
        // the focus stays. A filled field lets the focus move on.
        edit->OnSelect = [this, edit, field](bool &keep) {
            keep = editing() && edit->text().trimmed().isEmpty() && !PickDateValue(field);
        };
    }
}

void TEditArchivesForm::FormShow()
{
    TVelBasePopEditShowForm::FormShow();
    if (FieldQuery && FieldQuery->Active())
        m_fields->LayoutFields(*FieldQuery);
    else
        m_fields->LayoutFields(QList<FieldLayout::Definition>{}); // number, name and note
    // At the main window's centre, 50 from the top of the screen, at the
    // size the laid-out fields give it.
    adjustSize();
    DialogSupport::placeAcross(this, nullptr, 50);
    const QString recordType = currentTypeId();
    ShowTypePath(recordType.isEmpty() ? TypeId : recordType);
    try {
        if (AutoAdd)
            Button_addClick();
        else if (AutoEdit)
            button_editClick();
    } catch (const SilentAbort &) {
        // Nothing to add to or edit: the editor stays open for browsing.
    }
    DSStateChange();
    if (editing())
        focusNumberEditor();
}

void TEditArchivesForm::DSStateChange()
{
    Button_Type->setEnabled(editing());
    Button_Copy->setEnabled(Button_add->isEnabled());
}

// ---- state ------------------------------------------------------------------------------------

bool TEditArchivesForm::editing() const
{
    if (!EditDataSet)
        return false;
    const DataSetState s = EditDataSet->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

QString TEditArchivesForm::currentTypeId() const
{
    if (!EditDataSet || !EditDataSet->Active() || EditDataSet->IsEmpty())
        return QString();
    const Field *f = EditDataSet->FindField(TypeIdField);
    return f ? f->AsString() : QString();
}

TCheckData *TEditArchivesForm::numberCheckRule() const
{
    if (ArchiveIdScope == 3 || !CheckRules || CheckRules->empty())
        return nullptr;
    return &CheckRules->front();
}

void TEditArchivesForm::focusNumberEditor()
{
    if (QWidget *w = VelDBEdit41(); w && w->isVisible() && w->isEnabled())
        w->setFocus();
}

// ---- numbering scope ------------------------------------------------------------------------------

bool TEditArchivesForm::ApplyScope(const QString &typeId)
{
    QString condition, suffix;
    switch (ArchiveIdScope) {
    case 3:
        return true;
    case 1:
        condition = QStringLiteral(" SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = ") + quoteSql(typeId.left(3));
        suffix = QStringLiteral(" AND ") + condition;
        break;
    case 2:
        if (typeId.isEmpty()) {
            ShowWarning(QStringLiteral("错误的档案类别"));
            return false;
        }
        condition = QStringLiteral(" ARCHIVE_TYPE_ID = ") + quoteSql(typeId);
        suffix = QStringLiteral(" AND") + condition;
        break;
    default:
        break;
    }
    if (TCheckData *rule = numberCheckRule())
        rule->SqlSuffix = suffix;
    if (AutoNumber && InsertRules && InsertRules->size() > NumberInsertRule)
        (*InsertRules)[NumberInsertRule].WhereText = condition;
    ApplyScopeSuffix(suffix);
    return true;
}

void TEditArchivesForm::ApplyScopeSuffix(const QString &suffix)
{
    if (!CheckRules)
        return;
    for (std::size_t i = 1; i + 1 < CheckRules->size(); ++i)
        (*CheckRules)[i].SqlSuffix = suffix;
}

void TEditArchivesForm::ShowTypePath(const QString &typeId)
{
    Label24->setText(typeId.isEmpty() ? QString() : GetArchiveTypePath(typeId));
}

// ---- type -----------------------------------------------------------------------------------------

bool TEditArchivesForm::chooseType()
{
    if (!TypeChooser)
        TypeChooser = new TSelectArchivesTypeForm(this);
    // The lent picker belongs to this window while it serves it.
    return ExecLentDialog(TypeChooser, this) == QDialog::Accepted;
}

void TEditArchivesForm::setRecordType(const QString &id, const QString &name)
{
    EditDataSet->FieldByName(TypeIdField).setAsString(id);
    // A lookup field follows the id by itself; a plain column is written.
    if (Field *f = EditDataSet->FindField(TypeNameField); f && f->Kind() == FieldKind::Data && !f->ReadOnly())
        f->setAsString(name);
}

void TEditArchivesForm::Button_TypeClick()
{
    if (!editing() || !chooseType())
        return;
    setRecordType(TypeChooser->TypeId, TypeChooser->TypeName);
    TypeId = TypeChooser->TypeId;
    TypeName = TypeChooser->TypeName;
    if (ApplyScope(TypeId))
        ShowTypePath(TypeId);
}

// ---- add, edit, copy, save ----------------------------------------------------------------------

void TEditArchivesForm::prepareNewRecord()
{
    if (TCheckData *rule = numberCheckRule()) {
        rule->FocusControl = VelDBEdit41();
        if (AutoNumber && SetsRenumbering)
            rule->NoRenumber = false;
    }
    focusNumberEditor();
}

namespace {

// Whether the archive type still stands in the register: another window, or
// another program, may have deleted it while this window showed it.
bool typeExists(const QString &typeId)
{
    // No type at all is the scope's own refusal ("错误的档案类别").
    if (typeId.isEmpty())
        return true;
    return GetSqlNumber(QLatin1String(MainDatabaseName),
                        QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = ")
                            + quoteSql(typeId))
           > 0;
}

QString typeGoneText()
{
    return QStringLiteral("该档案类别已被其它用户删除或在其它窗口被删除，不能在这个类别下增加档案。请重新选择档案类别");
}

} // namespace

void TEditArchivesForm::Button_addClick()
{
    if (TypeId == RootTypeId) {
        if (!chooseType()) {
            ShowWarning(QStringLiteral("必须选择一个档案类别"));
            return;
        }
        TypeId = TypeChooser->TypeId;
        TypeName = TypeChooser->TypeName;
        ShowTypePath(TypeId);
    }
    if (!typeExists(TypeId)) {
        ShowWarning(typeGoneText());
        return;
    }
    if (!ApplyScope(TypeId))
        return;
    TVelBasePopEditShowForm::Button_addClick();
    setRecordType(TypeId, TypeName);
    prepareNewRecord();
}

void TEditArchivesForm::button_editClick()
{
    TVelBasePopEditShowForm::button_editClick();
    // The scope follows the record's type; on an empty list it runs with no
    // type, so that scope 2 says the type is wrong instead of doing nothing.
    if (!ApplyScope(currentTypeId()))
        return;
    focusNumberEditor();
    if (TCheckData *rule = numberCheckRule(); rule && SetsRenumbering)
        rule->NoRenumber = true;
}

void TEditArchivesForm::Button_CopyClick()
{
    if (!EditDataSet || !EditDataSet->Active() || editing() || EditDataSet->IsEmpty())
        return;
    QList<std::pair<Field *, QVariant>> values;
    for (int i = 0; i < EditDataSet->FieldCount(); ++i) {
        Field *f = EditDataSet->Fields(i);
        if (f->Kind() == FieldKind::Data)
            values.append({f, f->Value()});
    }
    const QString typeId = currentTypeId();
    if (!typeExists(typeId)) {
        ShowWarning(typeGoneText());
        return;
    }
    if (!ApplyScope(typeId))
        return;
    RefreshSessionDate();
    EditDataSet->AddRecord();
    for (const auto &[field, value] : values)
        if (keptFromCopy(field->FieldName()) || (field->FieldName() == NumberField && !AutoNumber))
            field->setValue(value);
    prepareNewRecord();
}

void TEditArchivesForm::button_saveClick()
{
    auto refuse = [](QWidget *editor, const QString &caption) {
        ShowWarning(QStringLiteral("必须输入") + caption);
        if (editor && editor->isVisible() && editor->isEnabled())
            editor->setFocus();
    };
    auto *number = qobject_cast<QLineEdit *>(VelDBEdit41());
    if (editing() && number && number->text().trimmed().isEmpty()) {
        refuse(number, ArchiveIdCaption);
        return;
    }
    // The name stands in the editor the layout placed for it (plain or pick
    // list); without one in view, the record's own value counts.
    QLineEdit *name = nullptr;
    for (const char *n : {"VelDBEdit_ARCHIVE_NAME", "VelDBComboEdit_ARCHIVE_NAME"}) {
        const FieldLayout::Editor *e = m_fields->layout().editor(QString::fromLatin1(n));
        if (e && e->inView)
            name = qobject_cast<QLineEdit *>(m_fields->editor(e->name));
    }
    const QString nameText = name ? name->text()
                             : EditDataSet && EditDataSet->Active() ? EditDataSet->FieldByName(NameField).AsString()
                                                                     : QString();
    if (editing() && nameText.trimmed().isEmpty()) {
        refuse(name, ArchiveNameCaption);
        return;
    }
    // A new record is never saved under a type that is gone: the type may
    // have been deleted since the record was added or its type chosen.
    if (EditDataSet && EditDataSet->State() == DataSetState::Insert
        && !typeExists(EditDataSet->FieldByName(TypeIdField).AsString())) {
        ShowWarning(QStringLiteral("这个档案的档案类别已被其它用户删除或在其它窗口被删除，档案没有保存。请重新选择档案类别后再保存"));
        return;
    }
    TVelBasePopEditShowForm::button_saveClick();
}

// ---- record moves -----------------------------------------------------------------------------

void TEditArchivesForm::button1_firstClick()
{
    TVelBasePopEditShowForm::button1_firstClick();
    ShowTypePath(currentTypeId());
}

void TEditArchivesForm::button1_priorClick()
{
    TVelBasePopEditShowForm::button1_priorClick();
    ShowTypePath(currentTypeId());
}

void TEditArchivesForm::button1_nextClick()
{
    TVelBasePopEditShowForm::button1_nextClick();
    ShowTypePath(currentTypeId());
}

void TEditArchivesForm::button1_lastClick()
{
    TVelBasePopEditShowForm::button1_lastClick();
    ShowTypePath(currentTypeId());
}

// ---- pick lists and dates ---------------------------------------------------------------------

bool TEditArchivesForm::PickFieldValue(const QString &field)
{
    if (!editing())
        return false;
    const CodeList list = codeListOf(field);
    QString value;
    if (!SelectCodeValue(field, list.caption, list.table, value, this))
        return true;
    EditDataSet->FieldByName(field).setAsString(value);
    return false;
}

bool TEditArchivesForm::PickDateValue(const QString &field)
{
    if (!editing())
        return false;
    TVelDBComboEdit *edit = m_fields->buttonEditor(field);
    const QString date = PickDate(edit ? edit->text() : QString(), SessionDate, this);
    if (date.isEmpty())
        return false;
    EditDataSet->FieldByName(field).setAsString(date);
    return true;
}
