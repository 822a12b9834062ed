#include "reports/KestrinForm.h"

TKestrinForm::TKestrinForm(QWidget *owner) : QDialog(requireOwner(owner)) {}

QWidget *TKestrinForm::requireOwner(QWidget *owner)
{
    if (!owner)
        throw std::logic_error("不允许调用该方法");
    return owner;
}
