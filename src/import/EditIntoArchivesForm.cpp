#include "import/EditIntoArchivesForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/PickDate.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectEditForm.h"
#include "framework/VelChild.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "import/LentDialog.h"
#include "import/StagingVerification.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "platform/UserPrompts.h"

namespace {

const QString RootTypeId = QStringLiteral("G001");

const QStringList &pickListColumns()
{
    static const QStringList columns = [] {
        QStringList c{QStringLiteral("ARCHIVE_NAME")};
        for (int n = 1; n <= 12; ++n)
            c << QStringLiteral("TEXT_FIELD%1").arg(n);
        return c;
    }();
    return columns;
}

const QStringList &dateColumns()
{
    static const QStringList columns = {QStringLiteral("DATE_FIELD1"), QStringLiteral("DATE_FIELD2"),
                                        QStringLiteral("DATE_FIELD3"), QStringLiteral("DATE_FIELD4")};
    return columns;
}

} // namespace

TEditIntoArchivesForm::TEditIntoArchivesForm(QWidget *owner) : TVelBasePopEditShowForm(owner)
{
    setObjectName(QStringLiteral("EditIntoArchivesForm"));
    setWindowTitle(QStringLiteral("档案资料录入编辑窗口"));

    auto *client = clientArea();
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleStrip = new QFrame(client);
    titleStrip->setObjectName(QStringLiteral("Panel4"));
    titleStrip->setFixedHeight(32);
    titleStrip->setStyleSheet(QStringLiteral("#Panel4 { background: #46C2FF; }"));
    auto *titleRow = new QHBoxLayout(titleStrip);
    Label24 = new QLabel(titleStrip);
    Label24->setObjectName(QStringLiteral("Label24"));
    Label24->setProperty("Tag", 100);
    Label24->setAlignment(Qt::AlignCenter);
    Label24->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 14pt;"));
    titleRow->addWidget(Label24);
    column->addWidget(titleStrip);
    FieldsPanel = new QWidget(client);
    FieldsPanel->setObjectName(QStringLiteral("FieldsPanel"));
    FieldsPanel->setFixedSize(807, 143);
    column->addWidget(FieldsPanel);
    column->addStretch();

    Button_Type = new QPushButton(QStringLiteral("档案类别选择"), Panel2);
    Button_Type->setObjectName(QStringLiteral("Button_Type"));
    Button_Type->setEnabled(false);
    if (auto *row = qobject_cast<QBoxLayout *>(Panel2->layout()))
        row->insertWidget(std::max(0, row->indexOf(button_Ok)), Button_Type);
    connect(Button_Type, &QPushButton::clicked, this, [this] { Button_TypeClick(); });
    button_Ok->setText(QStringLiteral("审核[F3]"));
    Button_Print->hide();
}

TEditIntoArchivesForm::~TEditIntoArchivesForm()
{
    releaseFocusControl();
}

TVelDBEdit *TEditIntoArchivesForm::NumberEditor() const
{
    return Fields ? Fields->plainEditor(QStringLiteral("ARCHIVE_ID")) : nullptr;
}

QWidget *TEditIntoArchivesForm::NameEditor() const
{
    if (!Fields)
        return nullptr;
    QWidget *plain = Fields->plainEditor(QStringLiteral("ARCHIVE_NAME"));
    QWidget *pick = Fields->buttonEditor(QStringLiteral("ARCHIVE_NAME"));
    if (pick && !pick->isHidden())
        return pick;
    return plain;
}

void TEditIntoArchivesForm::FormCreate()
{
    // The editors exist before the inherited creation, so the controller's
    // look reaches them. The archive name takes its pick list when its
    // definition asks for one, as in the archive editor: the editor that
    // saving demands a name from is always one the user can see.
    Fields = std::make_unique<FieldLayoutPanel>(FieldsPanel, FieldLayout::Variant::recordEditor(FieldRecordKind::Master),
                                                DS);
    for (const QString &c : pickListColumns()) {
        TVelDBComboEdit *e = Fields->buttonEditor(c);
        if (!e)
            continue;
        connect(e, &TVelDBComboEdit::ButtonClick, this, [this, c] { PickFieldValue(c); });
        e->OnSelect = [this, c](bool &keep) { keep = PickFieldValue(c); };
    }
    for (const QString &c : dateColumns()) {
        TVelDBComboEdit *e = Fields->buttonEditor(c);
        if (!e)
            continue;
        connect(e, &TVelDBComboEdit::ButtonClick, this, [this, c] { PickDateValue(c, false); });
        e->OnSelect = [this, c](bool &keep) { keep = PickDateValue(c, true); };
    }
    TVelBasePopEditShowForm::FormCreate();
    VelChild->RestoreTop = 160;
    DS->setWindowStateChange([this](DataSource &) { DSStateChange(); });
}

void TEditIntoArchivesForm::FormShow()
{
    TVelBasePopEditShowForm::FormShow();
    // The title strip, the record's editors and the buttons, nothing more.
    resize(std::max(width(), minimumSizeHint().width()), minimumSizeHint().height());
    move(x(), 50);
    Fields->LayoutFields(FieldLayout::definitionsOf(
        FieldDefinitions::readDefinitions(DatabaseByName(QLatin1String(MainDatabaseName)), FieldRecordKind::Master)));
    showRecordTitle();
    if (AutoEdit)
        button_editClick();
    button_Ok->setEnabled(Button_add->isEnabled() && CanVerify);
    Button_Type->setEnabled(editingDataSet());
    if (editingDataSet())
        if (TVelDBEdit *e = NumberEditor())
            e->setFocus();
}

void TEditIntoArchivesForm::FormDestroy()
{
    releaseFocusControl();
    TVelBasePopEditShowForm::FormDestroy();
}

void TEditIntoArchivesForm::releaseFocusControl()
{
    // The rules outlive this window: a later failed check must not reach for
    // one of its controls.
    if (!CheckRules)
        return;
    for (TCheckData &rule : *CheckRules)
        if (rule.FocusControl && rule.FocusControl->window() == this)
            rule.FocusControl = nullptr;
}

bool TEditIntoArchivesForm::editingDataSet() const
{
    return EditDataSet && (EditDataSet->State() == DataSetState::Insert || EditDataSet->State() == DataSetState::Edit);
}

void TEditIntoArchivesForm::showTitle(const QString &typeId)
{
    Label24->setText(typeId.isEmpty() ? QString() : GetArchiveTypePath(typeId));
}

void TEditIntoArchivesForm::showRecordTitle()
{
    QString own;
    if (EditDataSet && EditDataSet->Active() && !EditDataSet->IsEmpty())
        own = EditDataSet->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString();
    showTitle(own.isEmpty() ? TypeId : own);
}

bool TEditIntoArchivesForm::applyScopeCondition(const QString &typeId)
{
    if (ArchiveIdScope == 3)
        return true;
    const std::optional<QString> condition = StagingVerification::ScopeCondition(typeId, ArchiveIdScope);
    if (!condition) {
        ShowWarning(QString::fromUtf8(StagingVerification::WrongTypeMessage));
        return false;
    }
    if (CheckRules && !CheckRules->empty())
        CheckRules->front().SqlSuffix = *condition;
    if (AutoNumber && InsertRules) {
        QString where;
        if (ArchiveIdScope == 1)
            where = QStringLiteral(" SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = ") + quoteSql(GetTopTypeId(typeId));
        else if (ArchiveIdScope == 2)
            where = QStringLiteral(" ARCHIVE_TYPE_ID = ") + quoteSql(typeId);
        for (TInsertData &rule : *InsertRules)
            if (rule.FieldName == QLatin1String("ARCHIVE_ID"))
                rule.WhereText = where;
    }
    return true;
}

void TEditIntoArchivesForm::Button_addClick()
{
    if (TypeId.isEmpty() || TypeId == RootTypeId) {
        if (!TypeChooser)
            TypeChooser = new TSelectArchivesTypeForm(this);
        if (ExecLentDialog(TypeChooser, this) != QDialog::Accepted) {
            ShowWarning(QStringLiteral("必须选择一个档案类别"));
            return;
        }
        TypeId = TypeChooser->TypeId;
        TypeName = TypeChooser->TypeName;
        showTitle(TypeId);
    }
    if (!applyScopeCondition(TypeId))
        return;
    TVelBasePopEditShowForm::Button_addClick();
    EditDataSet->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).setAsString(TypeId);
    if (Field *name = EditDataSet->FindField(QStringLiteral("ARCHIVE_TYPE_NAME")))
        name->setAsString(TypeName);
    if (CheckRules && !CheckRules->empty())
        CheckRules->front().FocusControl = NumberEditor();
    if (TVelDBEdit *e = NumberEditor())
        e->setFocus();
}

void TEditIntoArchivesForm::button_editClick()
{
    TVelBasePopEditShowForm::button_editClick();
    QString own;
    if (EditDataSet && EditDataSet->Active() && !EditDataSet->IsEmpty())
        own = EditDataSet->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString();
    if (!applyScopeCondition(own))
        return;
    if (TVelDBEdit *e = NumberEditor())
        e->setFocus();
}

void TEditIntoArchivesForm::Button_TypeClick()
{
    if (!editingDataSet())
        return;
    if (!TypeChooser)
        TypeChooser = new TSelectArchivesTypeForm(this);
    if (ExecLentDialog(TypeChooser, this) != QDialog::Accepted)
        return;
    EditDataSet->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).setAsString(TypeChooser->TypeId);
    if (Field *name = EditDataSet->FindField(QStringLiteral("ARCHIVE_TYPE_NAME")))
        name->setAsString(TypeChooser->TypeName);
    TypeId = TypeChooser->TypeId;
    // The name goes with the id, so that a later add gives a new record the
    // type's own name.
    TypeName = TypeChooser->TypeName;
    applyScopeCondition(TypeId);
    showTitle(TypeId);
}

void TEditIntoArchivesForm::button_saveClick()
{
    auto demand = [](QWidget *editor, const QString &caption) {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && !line->text().trimmed().isEmpty())
            return true;
        ShowWarning(QStringLiteral("必须输入") + caption);
        if (editor && editor->isVisible() && editor->isEnabled())
            editor->setFocus();
        return false;
    };
    if (editingDataSet()) {
        if (!demand(NumberEditor(), ArchiveIdCaption))
            return;
        if (!demand(NameEditor(), ArchiveNameCaption))
            return;
    }
    TVelBasePopEditShowForm::button_saveClick();
}

void TEditIntoArchivesForm::button_OkClick()
{
    if (!EditDataSet || !ArchiveQuery || !button_Ok->isEnabled())
        return;
    StagingVerification::VerifyStagedRecord(TypeId, *EditDataSet, *ArchiveQuery, CheckRules);
}

void TEditIntoArchivesForm::button1_firstClick()
{
    TVelBasePopEditShowForm::button1_firstClick();
    showRecordTitle();
}

void TEditIntoArchivesForm::button1_priorClick()
{
    TVelBasePopEditShowForm::button1_priorClick();
    showRecordTitle();
}

void TEditIntoArchivesForm::button1_nextClick()
{
    TVelBasePopEditShowForm::button1_nextClick();
    showRecordTitle();
}

void TEditIntoArchivesForm::button1_lastClick()
{
    TVelBasePopEditShowForm::button1_lastClick();
    showRecordTitle();
}

bool TEditIntoArchivesForm::PickFieldValue(const QString &column)
{
    if (!editingDataSet())
        return false;
    const FieldDefinitions::CatalogueColumn *c = FieldDefinitions::findColumn(FieldRecordKind::Master, column);
    if (!c || c->codeTable.isEmpty())
        return false;
    const auto definition =
        FieldDefinitions::definitionOfField(DatabaseByName(QLatin1String(MainDatabaseName)), FieldRecordKind::Master, column);
    TSelectEditForm list(this);
    list.SetCodeTable(column, definition ? definition->displayName : column, c->codeTable + QLatin1Char(' '));
    list.Query->OpenQuery();
    ForceForeground(&list);
    if (UserPrompts::execDialog(&list) != QDialog::Accepted)
        return true;
    if (list.Query->Active() && !list.Query->IsEmpty())
        EditDataSet->FieldByName(column).setAsString(list.Query->FieldByName(column).AsString());
    return false;
}

bool TEditIntoArchivesForm::PickDateValue(const QString &column, bool fromEnter)
{
    if (!editingDataSet())
        return false;
    TVelDBComboEdit *editor = Fields->buttonEditor(column);
    const QString text = editor ? editor->text() : QString();
    if (fromEnter && !text.trimmed().isEmpty())
        return false;
    const QString date = PickDate(text, SessionDate);
    if (date.isEmpty())
        return fromEnter;
    EditDataSet->FieldByName(column).setAsString(date);
    return false;
}

void TEditIntoArchivesForm::DSStateChange()
{
    Button_Type->setEnabled(editingDataSet());
    button_Ok->setEnabled(Button_add->isEnabled() && CanVerify);
}
