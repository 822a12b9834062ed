#include "framework/SelectReportForm.h"

#include "ui_SelectReportForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"

TSelectReportForm::TSelectReportForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::SelectReportForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SelectReportForm"));
    RadioButton1 = ui->RadioButton1;
    RadioButton2 = ui->RadioButton2;
    RadioButton3 = ui->RadioButton3;
    Button_ok = ui->Button_ok;
    // A dialog frame with a title and no buttons on it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    RadioButton3->hide();
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSelectReportForm::Button_okClick);
}

TSelectReportForm::~TSelectReportForm() = default;

void TSelectReportForm::Button_okClick()
{
    if (!RadioButton1->isChecked() && !RadioButton2->isChecked() && !RadioButton3->isChecked()) {
        ShowWarning(QStringLiteral("必须选择一个选项"));
        return;
    }
    accept();
}

void TSelectReportForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        arrange();
        DialogSupport::centreOnScreen(this);
    }
}

void TSelectReportForm::arrange()
{
    // The choices shown stand one under the other with "确定" right below
    // them: no gap where a hidden choice would be.
    const int left = RadioButton1->x();
    int top = RadioButton1->y();
    int width = 0;
    for (QRadioButton *b : {RadioButton1, RadioButton2, RadioButton3}) {
        if (b->isHidden())
            continue;
        b->move(left, top);
        top += 32;
        width = std::max(width, b->sizeHint().width());
    }
    width = std::max(300, left * 2 + width);
    for (QRadioButton *b : {RadioButton1, RadioButton2, RadioButton3})
        b->resize(width - left * 2, b->height());
    Button_ok->move((width - Button_ok->width()) / 2, top + 8);
    setFixedSize(width, Button_ok->geometry().bottom() + 18);
}

void TSelectReportForm::keyPressEvent(QKeyEvent *event)
{
    // "确定" is also the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button_ok->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSelectReportForm::closeEvent(QCloseEvent *event)
{
    // The only way out is "确定".
    event->ignore();
}
