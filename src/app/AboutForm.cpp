/*
 * Builds the about dialog from its designer form, which the dialog owns.
 */
#include "app/AboutForm.h"
#include "ui_AboutForm.h"

TAboutForm *AboutForm = nullptr;

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent), ui(new Ui::AboutForm)
{
    ui->setupUi(this);
}

TAboutForm::~TAboutForm() = default;
