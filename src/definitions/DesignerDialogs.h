#pragma once
// What the small windows of the field designers share: a fixed size, the
// 宋体 face, and a border with system menu and minimise box (or, for a
// dialog that has only one way out, neither).
#include <QString>

class QDialog;

void setUpDesignerDialog(QDialog *dialog, const QString &objectName, const QString &title, int width, int height,
                         bool systemMenu = true);
