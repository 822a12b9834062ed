/*
 * Runs the margin dialog. On show it fills the four edits from the margin fields. Typing in the
 * top or left edit rewrites the bottom or right edit as the matching total minus the typed value.
 * OK checks all four, stores them rounded to whole numbers and accepts; Enter in any edit moves
 * focus on instead of closing the dialog.
 */
#include "reports/SetPrintForm.h"

#include <QKeyEvent>
#include <cmath>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelEdit.h"
#include "ui_SetPrintForm.h"

TSetPrintForm::TSetPrintForm(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::SetPrintForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SetPrintForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TopEdit = ui->TopEdit;
    LeftEdit = ui->LeftEdit;
    BottomEdit = ui->BottomEdit;
    RightEdit = ui->RightEdit;
    Button_ok = ui->Button_ok;
    Button_Close = ui->Button_Close;
    // All four edits get the shared colours and the Enter filter, including bottom and right,
    // which the user does not type into.
    for (TVelEdit *edit : {TopEdit, LeftEdit, BottomEdit, RightEdit}) {
        edit->setColor(EditColor);
        edit->setColorOnFocus(FocusColor);
        edit->installEventFilter(this);
    }
    // Only top and left are wired, so the bottom and right edits always follow them and never feed
    // back.
    connect(TopEdit, &QLineEdit::textChanged, this, &TSetPrintForm::TopEditChange);
    connect(LeftEdit, &QLineEdit::textChanged, this, &TSetPrintForm::LeftEditChange);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSetPrintForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TSetPrintForm::~TSetPrintForm() = default;

void TSetPrintForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The order matters: setting the top and left texts fires the change handlers, which overwrite
// bottom and right. The two lines after them then put back the opener's own bottom and right
// margins.
void TSetPrintForm::FormShow()
{
    TopEdit->setText(QString::number(TopMargin));
    LeftEdit->setText(QString::number(LeftMargin));
    BottomEdit->setText(QString::number(BottomMargin));
    RightEdit->setText(QString::number(RightMargin));
    TopEdit->setFocus();
}

bool TSetPrintForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the Enter key at this filter, so it only moves focus to the next child.
    if (KeyboardFocus::isEnterPress(event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSetPrintForm::TopEditChange()
{
    // For example, with VerticalTotal 30 and a top of 12.6, bottom shows lround(17.4) = 17. Text
    // that is not a number still produces a bottom value from whatever MoneyToFloat returns for
    // it.
    BottomEdit->setText(QString::number(std::lround(VerticalTotal - MoneyToFloat(TopEdit->text()))));
}

void TSetPrintForm::LeftEditChange()
{
    RightEdit->setText(QString::number(std::lround(HorizontalTotal - MoneyToFloat(LeftEdit->text()))));
}

void TSetPrintForm::Button_okClick()
{
    // Shows the warning, then puts focus on the edit the user should correct.
    auto refuse = [](TVelEdit *focus, const char *text) {
        ShowWarning(QString::fromUtf8(text));
        focus->setFocus();
    };
    if (TopEdit->text().trimmed().isEmpty())
        return refuse(TopEdit, "必须输入上边距");
    if (MoneyToFloat(TopEdit->text()) <= 0)
        return refuse(TopEdit, "上边距不能小于等于零");
    // Bottom is derived from top, so focus goes to the top edit, the one that changes it; the same
    // holds for right and left below.
    if (MoneyToFloat(BottomEdit->text()) <= 0)
        return refuse(TopEdit, "下边距不能小于等于零");
    if (LeftEdit->text().trimmed().isEmpty())
        return refuse(LeftEdit, "必须输入左边距");
    if (MoneyToFloat(LeftEdit->text()) <= 0)
        return refuse(LeftEdit, "左边距不能小于等于零");
    if (MoneyToFloat(RightEdit->text()) <= 0)
        return refuse(LeftEdit, "右边距不能小于等于零");
    // Each margin is rounded on its own: a top of 12.6 is stored as 13 beside a bottom of 17, so
    // the stored pair can differ from the total by one.
    TopMargin = int(std::lround(MoneyToFloat(TopEdit->text())));
    BottomMargin = int(std::lround(MoneyToFloat(BottomEdit->text())));
    LeftMargin = int(std::lround(MoneyToFloat(LeftEdit->text())));
    RightMargin = int(std::lround(MoneyToFloat(RightEdit->text())));
    accept();
}
