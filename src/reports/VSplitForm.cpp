/*
 * Builds the dialog for the split count from its form, exposes the spin box and both buttons as
 * public pointers, fixes the dialog's size, and makes the first button accept and the second
 * reject.
 */
#include "reports/VSplitForm.h"

#include "core/ExceptionHandler.h"
#include "reports/ReportDialogs.h"
#include "ui_VSplitForm.h"

TVSplitForm::TVSplitForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::VSplitForm>())
{
    ui->setupUi(this);
    // These pointers are valid only after setupUi has created the widgets, so they must be copied
    // after that call.
    VSplitCount = ui->VSplitCount;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    setObjectName(QStringLiteral("VSplitForm"));
    report_dialogs::makeFixedDialog(this, false);
    connectHandled(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TVSplitForm::~TVSplitForm() = default;
