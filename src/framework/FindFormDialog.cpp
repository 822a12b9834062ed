/*
 * Runs the multi-condition find window. The down button turns the field, relation and value boxes
 * into one SQL piece through FindCondition's build and appends it, with its connective, to
 * Conditions, and ListBox1 mirrors those lines. The clear button removes the selected line. OK
 * checks the whole list with Finish and closes, while the all-data button empties the list and
 * closes with AllData set. The component creates the window, clears its conditions whenever new
 * fields arrive, and hands the pieces and their text to the calling window.
 */
#include "framework/FindFormDialog.h"

#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "core/ExceptionHandler.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "ui_VelFindForm.h"

using namespace FindCondition;

TVelFindForm::TVelFindForm(QWidget *parent)
    : TVelFindFormBase(parent), ui(std::make_unique<Ui::VelFindForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("VelFindForm"));
    GroupBox1 = ui->GroupBox1;
    AndButton = ui->AndButton;
    OrButton = ui->OrButton;
    DownButton = ui->DownButton;
    ClearButton = ui->ClearButton;
    ListBox1 = ui->ListBox1;
    InitControls(*ui);

    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both buttons start disabled: ClearButton waits for a selected line, and SureButton waits for
    // at least one condition.
    ClearButton->setEnabled(false);
    SureButton->setEnabled(false);
    connectHandled(DownButton, &QPushButton::clicked, this, &TVelFindForm::DownButtonClick);
    connectHandled(ClearButton, &QPushButton::clicked, this, &TVelFindForm::ClearButtonClick);
    connectHandled(SureButton, &QPushButton::clicked, this, &TVelFindForm::SureButtonClick);
    connectHandled(AllDataButton, &QPushButton::clicked, this, &TVelFindForm::AllDataButtonClick);
    connectHandled(ListBox1, &QListWidget::itemClicked, this, &TVelFindForm::ListBox1Click);
    connectHandled(ListBox1, &QListWidget::itemDoubleClicked, this, &TVelFindForm::ListBox1Click);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TVelFindForm::ListBox1Click);
}

TVelFindForm::~TVelFindForm() = default;

void TVelFindForm::showLines()
{
    ListBox1->clear();
    ListBox1->addItems(Conditions.Lines());
    // The list is rebuilt from Conditions, so each row keeps the index of its piece.
    SureButton->setEnabled(Conditions.Count() > 0);
}

void TVelFindForm::DownButtonClick()
{
    const FindCondition::Inputs in = Inputs();
    const Outcome built = build(*FieldsData, Connections, in, SqlType, Style::Multi);
    // The relation change is applied before the check, so what kind BF does to the relation list
    // shows even when the input is refused.
    ApplyRelationChange(built.relation);
    if (!built.ok()) {
        Refuse(built);
        return;
    }
    const TFindConnective connective = AndButton->isChecked() ? TFindConnective::And
                                       : OrButton->isChecked() ? TFindConnective::Or
                                                               : TFindConnective::None;
    // Add gets the texts for the shown line and whether the relation list is disabled; a non-empty
    // return is a refusal message, and then nothing is appended.
    const QString refused = Conditions.Add(built, in.fieldText, ComboBox2->currentText(),
                                           !ComboBox2->isEnabled(), connective);
    if (!refused.isEmpty()) {
        Outcome o;
        o.message = refused;
        Refuse(o);
        AndButton->setFocus();
        return;
    }
    showLines();
}

void TVelFindForm::ListBox1Click()
{
    ClearButton->setEnabled(!ListBox1->selectedItems().isEmpty());
}

void TVelFindForm::ClearButtonClick()
{
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    // The selected row's index is also the index of its piece in Conditions, because showLines
    // rebuilds the list in the same order.
    if (!selected.isEmpty())
        Conditions.RemoveAt(ListBox1->row(selected.first()));
    {
        // Rebuilding the list emits itemSelectionChanged, which would run ListBox1Click
        // mid-rebuild, so that signal is blocked and the button is disabled explicitly below.
        const QSignalBlocker block(ListBox1);
        showLines();
    }
    ClearButton->setEnabled(false);
}

void TVelFindForm::SureButtonClick()
{
    AllData = false;
    // Finish checks the list as a whole; a refusal leaves the window open with the focus on the
    // field list.
    const QString refused = Conditions.Finish();
    if (!refused.isEmpty()) {
        Outcome o;
        o.message = refused;
        o.focus = Focus::Field;
        Refuse(o);
        return;
    }
    accept();
}

void TVelFindForm::AllDataButtonClick()
{
    Conditions.Clear();
    showLines();
    ClearButton->setEnabled(false);
    AllData = true;
    accept();
}

void TVelFindForm::ClearConditions()
{
    // FieldsChanged makes RebuildLists fill the field and relation lists again, and the field list
    // is emptied with its signals blocked.
    FieldsChanged = true;
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
    }
    ComboBox2->clear();
    ComboBox3->clear();
    YearEdit->clear();
    MonthEdit->clear();
    TextEdit->clear();
    DateEdit->clear();
    Conditions.Clear();
    showLines();
    ClearButton->setEnabled(false);
}

bool TVelFindForm::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the list enables "清除" when a line is selected.
    if (watched == ListBox1 && event->type() == QEvent::FocusIn)
        ListBox1Click();
    return TVelFindFormBase::eventFilter(watched, event);
}

// ---- the component ---------------------------------------------------------

TFindFormDialog::TFindFormDialog(QObject *parent)
    : TFindDialogBase(parent)
{
    setObjectName(QStringLiteral("FindFormDialog"));
    // The base owns the new window and frees it with the component, which starts with the window's
    // default relations.
    setForm(new TVelFindForm);
    SetConnections(Form()->DefaultConnections);
}

void TFindFormDialog::SetFieldsData(const TFieldsDataArray &fields)
{
    Form()->ClearConditions();
    TFindDialogBase::SetFieldsData(fields);
}

void TFindFormDialog::ClearConditions() { Form()->ClearConditions(); }

QStringList TFindFormDialog::GetConditions() const { return Form()->ConditionList(); }

QString TFindFormDialog::GetConditionText() const { return Form()->Conditions.Text(); }

QString TFindFormDialog::GetConditionCaption() const { return CaptionPrefix + GetConditionText(); }

void TFindFormDialog::BeforeShow()
{
    // An index of -1 leaves its list as it is.
    Form()->Preselect(FieldIndex, ConnectionIndex);
}
