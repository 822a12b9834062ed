#pragma once
// The machine settings of the program (colour, input method, backup folder,
// background picture): string values under the key "SOFTWARE\DUDIVOVOROZ",
// kept in one INI file in the configuration folder.
#include <QString>

class SettingsStore
{
public:
    static constexpr const char *KeyName = "SOFTWARE\\DUDIVOVOROZ";

    // The settings file (configFolder()/VelArchives.ini).
    static QString filePath();

    // Reads a value; false when the file cannot be read. A missing value reads as
    // "" with true.
    static bool readString(const QString &name, QString &value);
    // Writes a value; false when the file cannot be written.
    static bool writeString(const QString &name, const QString &value);
};
