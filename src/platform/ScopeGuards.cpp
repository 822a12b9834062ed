#include "platform/ScopeGuards.h"

#include <QWidget>

ButtonOffWhile::ButtonOffWhile(QWidget *b)
    : button(b)
{
    button->setEnabled(false);
}

ButtonOffWhile::~ButtonOffWhile() { button->setEnabled(true); }
