/*
 * A dialog whose six check boxes turn into a set of diagonal-line bits for report cells. The
 * constructor builds the form and wires the two buttons to accept and reject. DiagonalBits ORs
 * together the bit of each ticked box, and ApplyTo passes that set to the report control.
 */
#include "reports/DiagonalForm.h"

#include "core/ExceptionHandler.h"
#include "reports/ReportCell.h"
#include "reports/ReportControl.h"
#include "reports/ReportDialogs.h"
#include "ui_DiagonalForm.h"

TDiagonalForm::TDiagonalForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::DiagonalForm>())
{
    ui->setupUi(this);
    LeftDiagonal1 = ui->LeftDiagonal1;
    LeftDiagonal2 = ui->LeftDiagonal2;
    LeftDiagonal3 = ui->LeftDiagonal3;
    RightDiagonal1 = ui->RightDiagonal1;
    RightDiagonal2 = ui->RightDiagonal2;
    RightDiagonal3 = ui->RightDiagonal3;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    setObjectName(QStringLiteral("DiagonalForm"));
    report_dialogs::makeFixedDialog(this, false);
    connectHandled(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TDiagonalForm::~TDiagonalForm() = default;

int TDiagonalForm::DiagonalBits() const
{
    // Each box is paired with its TReportCell bit. Ticking left 1 and right 2 gives DiagonalLeft1
    // | DiagonalRight2, and with no box ticked the result is 0.
    const struct {
        const QCheckBox *box;
        int bit;
    } boxes[] = {
        {LeftDiagonal1, TReportCell::DiagonalLeft1},   {LeftDiagonal2, TReportCell::DiagonalLeft2},
        {LeftDiagonal3, TReportCell::DiagonalLeft3},   {RightDiagonal1, TReportCell::DiagonalRight1},
        {RightDiagonal2, TReportCell::DiagonalRight2}, {RightDiagonal3, TReportCell::DiagonalRight3},
    };
    int bits = 0;
    for (const auto &b : boxes)
        if (b.box->isChecked())
            bits |= b.bit;
    return bits;
}

void TDiagonalForm::ApplyTo(TReportControl &control) const { control.ApplyDiagonals(DiagonalBits()); }
