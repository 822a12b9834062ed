/*
 * Applies the look every designer dialog shares: its object name, title, a 宋体 9-point font and a
 * size the user cannot change.
 */
#include "definitions/DesignerDialogs.h"

#include <QDialog>

void setUpDesignerDialog(QDialog *dialog, const QString &objectName, const QString &title, int width, int height,
                         bool systemMenu)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint;
    // Without a system menu, CustomizeWindowHint together with WindowTitleHint leaves a title bar
    // with no buttons on it.
    flags |= systemMenu ? Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                        : Qt::CustomizeWindowHint;
    dialog->setWindowFlags(flags);
    dialog->setFont(QFont(QStringLiteral("宋体"), 9));
    dialog->setFixedSize(width, height);
}
