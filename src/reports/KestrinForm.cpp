/*
 * The base of the page set-up dialogs. The owner is checked before QDialog is constructed,
 * showMargins fills the four boxes, and setFixedSizeFrame gives the window a titled, closable,
 * fixed-size frame.
 */
#include "reports/KestrinForm.h"

#include <QSpinBox>

TKestrinForm::TKestrinForm(QWidget *owner) : QDialog(requireOwner(owner)) {}

QWidget *TKestrinForm::requireOwner(QWidget *owner)
{
    if (!owner)
        throw std::logic_error("不允许调用该方法");
    return owner;
}

void TKestrinForm::showMargins(int left, int top, int right, int bottom)
{
    LeftMargin->setValue(left);
    TopMargin->setValue(top);
    RightMargin->setValue(right);
    BottomMargin->setValue(bottom);
}

void TKestrinForm::setFixedSizeFrame()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
}
