/*
 * Runs the single-condition find window. OK builds one SQL condition from the field, relation and
 * value boxes through FindCondition's build and keeps it in Condition, while the all-data button
 * closes with AllData set and no condition. Before each showing, the component preselects the
 * field and relation and sets the font by language.
 */
#include "framework/FindSimpleFormDialog.h"

#include <QPushButton>

#include "core/ExceptionHandler.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "ui_VelFindSimpleForm.h"

using namespace FindCondition;

TVelFindSimpleForm::TVelFindSimpleForm(QWidget *parent)
    : TVelFindFormBase(parent), ui(std::make_unique<Ui::VelFindSimpleForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("VelFindSimpleForm"));
    InitControls(*ui);
    connectHandled(SureButton, &QPushButton::clicked, this, &TVelFindSimpleForm::SureButtonClick);
    connectHandled(AllDataButton, &QPushButton::clicked, this, &TVelFindSimpleForm::AllDataButtonClick);
}

TVelFindSimpleForm::~TVelFindSimpleForm() = default;

void TVelFindSimpleForm::SureButtonClick()
{
    AllData = false;
    // Condition is replaced only on success, so a refused input leaves the earlier condition in
    // place.
    const Outcome built = build(*FieldsData, Connections, Inputs(), SqlType, Style::Single);
    ApplyRelationChange(built.relation);
    if (!built.ok()) {
        Refuse(built);
        return;
    }
    Condition = built.condition;
    accept();
}

void TVelFindSimpleForm::AllDataButtonClick()
{
    AllData = true;
    // No condition of an earlier search survives "全部数据".
    Condition.clear();
    accept();
}

// Left and Right move between the boxes too, wherever Enter moves on.
bool TVelFindSimpleForm::ArrowsMove(QWidget *w) const { return EnterMoves(w); }

// ---- the component ---------------------------------------------------------

TFindSimpleFormDialog::TFindSimpleFormDialog(QObject *parent)
    : TFindDialogBase(parent)
{
    setObjectName(QStringLiteral("FindSimpleFormDialog"));
    setForm(new TVelFindSimpleForm);
    SetConnections(Form()->DefaultConnections);
}

QFont TFindSimpleFormDialog::LanguageFont(TLanguage language)
{
    // Any language other than BIG5 gets the GB font.
    return language == BIG5 ? QFont(QStringLiteral("新細明體"), 11) : QFont(QStringLiteral("宋体"), 9);
}

void TFindSimpleFormDialog::BeforeShow()
{
    TVelFindSimpleForm *form = Form();
    // The choice of an earlier search stays; a new window starts on FieldIndex.
    if (form->ComboBox1->currentText().isEmpty())
        form->Preselect(FieldIndex, ConnectionIndex);
    const QFont font = LanguageFont(Language);
    form->setFont(font);
    // The date picker gets the same font as the window.
    form->PickerFont = font;
}
