#pragma once
// The program's machine settings under "SOFTWARE\DUDIVOVOROZ" (the settings
// store): each routine reads or writes one string value; when the store cannot
// be opened the warning "注册表打开错误" is shown and nothing is read or written.
#include <QString>

QString ReadRegString(const QString &name);
// The value when it is a whole number, else "".
QString ReadRegNumber(const QString &name);
void WriteRegString(const QString &name, const QString &value);
void WriteRegNumber(const QString &name, const QString &value);
