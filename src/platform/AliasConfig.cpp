/*
 * lookUp() reports whether the alias was found separately from its path, so an alias with an empty
 * Path still exists. aliasPath() creates the folder on demand.
 */
#include "platform/AliasConfig.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace AliasConfig {

QString filePath() { return QDir(AppPaths::configFolder()).filePath("aliases.ini"); }

QString defaultDatabaseFolder() { return QDir(AppPaths::dataFolder()).filePath("Data"); }

static QString lookUp(const QString &name, bool *found)
{
    *found = false;
    // Without the file, only the program's alias resolves, compared case-insensitively.
    if (!QFileInfo::exists(filePath())) {
        if (name.compare(DefaultAlias, Qt::CaseInsensitive) == 0) {
            *found = true;
            return defaultDatabaseFolder();
        }
        return QString();
    }
    // Once the file exists, even the default alias must be listed in it.
    QSettings ini(filePath(), QSettings::IniFormat);
    const QString key = name + "/Path";
    if (!ini.contains(key))
        return QString();
    *found = true;
    return ini.value(key).toString();
}

bool aliasExists(const QString &name)
{
    bool found = false;
    lookUp(name, &found);
    return found;
}

QString aliasPath(const QString &name)
{
    bool found = false;
    const QString path = lookUp(name, &found);
    // The folder is created whenever the path equals the default folder, whether it came from the
    // file or from the fallback.
    if (found && path == defaultDatabaseFolder())
        QDir().mkpath(path);
    return path;
}

bool setAlias(const QString &name, const QString &path)
{
    // The folder is created first so that QSettings can write the file; success is read from the
    // status after sync().
    if (!QDir().mkpath(AppPaths::configFolder()))
        return false;
    QSettings ini(filePath(), QSettings::IniFormat);
    ini.setValue(name + "/Path", path);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace AliasConfig
