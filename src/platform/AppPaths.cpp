/*
 * Both folders come from one root override held in a function-local static. When it is empty, they
 * fall back to Qt's generic config and data locations plus "VelArchives".
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

static QString &overrideRoot()
{
    static QString root;
    return root;
}

void setRootOverride(const QString &root) { overrideRoot() = root; }

QString configFolder()
{
    if (!overrideRoot().isEmpty())
        return QDir(overrideRoot()).filePath("config");
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath("VelArchives");
}

QString dataFolder()
{
    if (!overrideRoot().isEmpty())
        return QDir(overrideRoot()).filePath("data");
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath("VelArchives");
}

} // namespace AppPaths
