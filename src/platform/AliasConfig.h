#pragma once
// Database aliases: a name that stands for a database folder. They live in
// aliases.ini beside the settings file, one section per alias with its Path.
// A machine with no alias file knows the program's own alias, which points at
// the default database folder (as an installer would have set it up).
#include <QString>

namespace AliasConfig {

inline constexpr const char *DefaultAlias = "DodovaroZovi";

QString filePath();
QString defaultDatabaseFolder();

bool aliasExists(const QString &name);
// The alias's folder, or "" when the alias is unknown. The default folder is
// created when it is first resolved.
QString aliasPath(const QString &name);
// Adds or changes an alias in the file (used by set-up and tests).
bool setAlias(const QString &name, const QString &path);

} // namespace AliasConfig
