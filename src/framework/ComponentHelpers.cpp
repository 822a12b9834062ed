#include "framework/ComponentHelpers.h"
#include "core/VelFun.h"
#include "platform/SettingsStore.h"

static void storeFailed()
{
    ShowOwnedWarning(nullptr, QStringLiteral("注册表打开错误"));
}

QString ReadRegString(const QString &name)
{
    QString value;
    if (!SettingsStore::readString(name, value)) {
        storeFailed();
        return QString();
    }
    return value;
}

QString ReadRegNumber(const QString &name)
{
    const QString value = ReadRegString(name);
    bool ok = false;
    value.toInt(&ok);
    return ok ? value : QString();
}

void WriteRegString(const QString &name, const QString &value)
{
    if (!SettingsStore::writeString(name, value))
        storeFailed();
}

void WriteRegNumber(const QString &name, const QString &value)
{
    WriteRegString(name, value);
}
