/*
 * Runs the report designer's colour dialog, keeping both colours only in the sample panel's
 * palette: WindowText is the text colour and Window the background. Each picker button opens a
 * QColorDialog seeded from the panel's current colour and writes back only an accepted, valid
 * choice. PanelTextColor and PanelBackColor read the palette at call time, and ApplyTo passes both
 * to the report control, so a colour never picked is applied as its starting value.
 */
#include "reports/ColorForm.h"

#include <QApplication>
#include <QColorDialog>

#include "core/ExceptionHandler.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "reports/ReportControl.h"
#include "reports/ReportDialogs.h"
#include "ui_ColorForm.h"

TColorForm::TColorForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::ColorForm>())
{
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton2 = ui->SpeedButton2;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    setObjectName(QStringLiteral("ColorForm"));
    report_dialogs::makeFixedDialog(this, true);

    // A QLabel paints no background of its own; setAutoFillBackground below is what makes the
    // Window colour visible.
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    Panel1->setPalette(pal);
    Panel1->setAutoFillBackground(true);

    connectHandled(SpeedButton1, &QToolButton::clicked, this, &TColorForm::SpeedButton1Click);
    connectHandled(SpeedButton2, &QToolButton::clicked, this, &TColorForm::SpeedButton2Click);
    connectHandled(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TColorForm::~TColorForm() = default;

bool TColorForm::chooseColor(const QColor &initial, QColor &chosen)
{
    // The colour dialog is parented to this form, so it opens over it.
    UserPrompts::OwnedDialog dialog(new QColorDialog(initial, this));
    // An invalid selection is treated like a cancel, so on every false return `chosen` is left
    // untouched.
    if (dialog.exec() != QDialog::Accepted || !dialog->selectedColor().isValid())
        return false;
    chosen = dialog->selectedColor();
    return true;
}

void TColorForm::SpeedButton1Click()
{
    QColor c;
    if (!chooseColor(Panel1->palette().color(QPalette::WindowText), c))
        return;
    // The change is made on a copy of the whole palette, so the other colour role is kept.
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::WindowText, c);
    Panel1->setPalette(pal);
}

void TColorForm::SpeedButton2Click()
{
    QColor c;
    if (!chooseColor(Panel1->palette().color(QPalette::Window), c))
        return;
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, c);
    Panel1->setPalette(pal);
}

// Both read the live palette, so they reflect the last accepted pick.
ColorRef TColorForm::PanelTextColor() const { return fromQColor(Panel1->palette().color(QPalette::WindowText)); }
ColorRef TColorForm::PanelBackColor() const { return fromQColor(Panel1->palette().color(QPalette::Window)); }

void TColorForm::ApplyTo(TReportControl &control) const { control.ApplyColors(PanelTextColor(), PanelBackColor()); }
