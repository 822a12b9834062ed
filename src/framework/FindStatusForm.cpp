/*
 * Runs the lending-state choice dialog. It opens centred and in front with the focus in the list,
 * OK closes it only once a state is chosen, and the close button rejects.
 */
#include "framework/FindStatusForm.h"

#include "ui_FindStatusForm.h"

#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "framework/VelEdit.h"
#include "framework/WindowRoutines.h"

TFindStatusForm::TFindStatusForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::FindStatusForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FindStatusForm"));
    VelComboBox1 = ui->VelComboBox1;
    Label1 = ui->Label1;
    Button_ok = ui->Button_ok;
    Button_Close = ui->Button_Close;
    // No state is chosen at first, and Button_okClick refuses that.
    VelComboBox1->setCurrentIndex(-1);
    VelComboBox1->setColorOnFocus(FocusColor);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TFindStatusForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TFindStatusForm::~TFindStatusForm() = default;

void TFindStatusForm::FormShow()
{
    DialogSupport::centreOnScreen(this);
    ForceForeground(this);
    VelComboBox1->setFocus();
}

void TFindStatusForm::Button_okClick()
{
    if (VelComboBox1->currentIndex() < 0) {
        ShowWarning(QStringLiteral("必须选择状态"));
        VelComboBox1->setFocus();
        return;
    }
    accept();
}

void TFindStatusForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only showings started by the program run FormShow; spontaneous ones from the window system,
    // such as a restore, leave position and focus alone.
    if (!event->spontaneous())
        FormShow();
}
