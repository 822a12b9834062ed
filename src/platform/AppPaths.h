#pragma once
// Where the program keeps its configuration and data. Tests point both roots at a
// temporary folder so that no test touches the user's real files.
#include <QString>

namespace AppPaths {

// Folder of the settings file and the alias file (…/.config/VelArchives by default).
QString configFolder();
// The user's data folder for the program (…/.local/share/VelArchives by default).
QString dataFolder();

// Overrides both roots (configFolder() = root/config, dataFolder() = root/data).
// An empty root restores the defaults.
void setRootOverride(const QString &root);

} // namespace AppPaths
