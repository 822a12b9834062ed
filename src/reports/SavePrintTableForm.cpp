/*
 * Implements a fixed-size dialog that asks for a template title. 确定 accepts only a title that is
 * not blank, and 关闭 rejects. On a show from code the dialog centres itself and focuses the edit.
 * Unmodified F3, Esc and F12 are routed to the two buttons.
 */
#include "reports/SavePrintTableForm.h"

#include "ui_SavePrintTableForm.h"

#include <QKeyEvent>
#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "framework/VelEdit.h"

TSavePrintTableForm::TSavePrintTableForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::SavePrintTableForm>())
{
    ui->setupUi(this);
    setFixedSize(373, 220);
    VelEdit1 = ui->VelEdit1;
    Button_Ok = ui->Button_Ok;
    Button_Close = ui->Button_Close;
    connectHandled(Button_Ok, &QPushButton::clicked, this, &TSavePrintTableForm::Button_OkClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &TSavePrintTableForm::Button_CloseClick);
}

TSavePrintTableForm::~TSavePrintTableForm() = default;

void TSavePrintTableForm::Button_OkClick()
{
    // A blank or all-space title keeps the dialog open with the edit focused.
    if (VelEdit1->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("必须输入报表模板标题"));
        VelEdit1->setFocus();
        return;
    }
    accept();
}

void TSavePrintTableForm::Button_CloseClick() { reject(); }

void TSavePrintTableForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows raised by the window system, such as a restore, skip the centring and focus step.
    if (event->spontaneous())
        return;
    DialogSupport::centreOnScreen(this);
    VelEdit1->setFocus();
}

void TSavePrintTableForm::keyPressEvent(QKeyEvent *event)
{
    // Keys with any modifier, and all other keys, go to QDialog.
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_F3:
            Button_Ok->click();
            return;
        // Esc leaves without saving, as 关闭 does.
        case Qt::Key_Escape:
        case Qt::Key_F12:
            Button_Close->click();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}
