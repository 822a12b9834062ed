/*
 * Binds the border dialog to the generated form and moves border settings between one cell, the
 * widgets and the report control. The constructor copies the form's widgets into the public
 * pointers and wires the all/none buttons and OK/Cancel. LoadFromCell fills the widgets from a
 * cell, and ApplyTo passes their state on in a single ApplyBorders call. ApplyTo reads whatever
 * the widgets hold, so without LoadFromCell it applies the form's starting values.
 */
#include "reports/BorderForm.h"

#include "core/ExceptionHandler.h"
#include "reports/ReportCell.h"
#include "reports/ReportControl.h"
#include "reports/ReportDialogs.h"
#include "ui_BorderForm.h"

TBorderForm::TBorderForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::BorderForm>())
{
    // setupUi creates the widgets, so it must run before the pointer copies below, which would
    // otherwise copy uninitialised members.
    ui->setupUi(this);
    LeftLine = ui->LeftLine;
    TopLine = ui->TopLine;
    RightLine = ui->RightLine;
    BottomLine = ui->BottomLine;
    SpinEdit1 = ui->SpinEdit1;
    SpinEdit2 = ui->SpinEdit2;
    SpinEdit3 = ui->SpinEdit3;
    SpinEdit4 = ui->SpinEdit4;
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton2 = ui->SpeedButton2;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    setObjectName(QStringLiteral("BorderForm"));
    report_dialogs::makeFixedDialog(this, true);
    connectHandled(SpeedButton1, &QToolButton::clicked, this, &TBorderForm::SpeedButton1Click);
    connectHandled(SpeedButton2, &QToolButton::clicked, this, &TBorderForm::SpeedButton2Click);
    connectHandled(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TBorderForm::~TBorderForm() = default;

void TBorderForm::SpeedButton1Click()
{
    // Only the four boxes change; the widths keep their values.
    for (QCheckBox *box : {LeftLine, TopLine, RightLine, BottomLine})
        box->setChecked(true);
}

void TBorderForm::SpeedButton2Click()
{
    for (QCheckBox *box : {LeftLine, TopLine, RightLine, BottomLine})
        box->setChecked(false);
}

void TBorderForm::LoadFromCell(const TReportCell &cell)
{
    // Any nonzero border value shows as checked, so the box keeps no record of which nonzero value
    // the cell held.
    LeftLine->setChecked(cell.LeftBorder != 0);
    TopLine->setChecked(cell.TopBorder != 0);
    RightLine->setChecked(cell.RightBorder != 0);
    BottomLine->setChecked(cell.BottomBorder != 0);
    // QSpinBox clamps a value outside its range, so such a width is shown, and later applied, as
    // the nearest limit.
    SpinEdit1->setValue(cell.LeftBorderWidth);
    SpinEdit2->setValue(cell.TopBorderWidth);
    SpinEdit3->setValue(cell.RightBorderWidth);
    SpinEdit4->setValue(cell.BottomBorderWidth);
}

void TBorderForm::ApplyTo(TReportControl &control) const
{
    // Each width is passed even when its border's box is unchecked.
    control.ApplyBorders(LeftLine->isChecked(), TopLine->isChecked(), RightLine->isChecked(), BottomLine->isChecked(),
                         SpinEdit1->value(), SpinEdit2->value(), SpinEdit3->value(), SpinEdit4->value());
}
