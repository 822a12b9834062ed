/*
 * Reads and writes string settings in an INI file in the configuration folder, each kept under one
 * section named after KeyName with its backslashes turned into slashes.
 */
#include "platform/SettingsStore.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

QString SettingsStore::filePath()
{
    return QDir(AppPaths::configFolder()).filePath("VelArchives.ini");
}

// QSettings reads '\' as a group separator; the key is kept as one INI section
// whose name spells the key with '/'.
static QString sectionKey(const QString &name)
{
    return QString::fromLatin1(SettingsStore::KeyName).replace('\\', '/') + '/' + name;
}

bool SettingsStore::readString(const QString &name, QString &value)
{
    value.clear();
    const QFileInfo info(filePath());
    // A settings file that does not exist yet is no error: the value reads empty and the call
    // reports success.
    if (!info.exists())
        return true;
    if (!info.isReadable())
        return false;
    QSettings ini(filePath(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return false;
    value = ini.value(sectionKey(name)).toString();
    return true;
}

bool SettingsStore::writeString(const QString &name, const QString &value)
{
    if (!QDir().mkpath(AppPaths::configFolder()))
        return false;
    QSettings ini(filePath(), QSettings::IniFormat);
    if (!ini.isWritable())
        return false;
    ini.setValue(sectionKey(name), value);
    // Writing to disk now lets the status that follows tell whether the file itself was written.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
