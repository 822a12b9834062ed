#pragma once
// The data module: holds the program's one database connection, MainDatabase,
// reached by the alias "DodovaroZovi" under the database name
// "VelArchivesDataBase". Creating it checks that the alias exists; the main
// window opens the connection.
#include <QObject>
#include <QString>
#include <functional>

class Database;

// The database component: which alias, under which name, with which options.
class TDatabase : public QObject
{
    Q_OBJECT
public:
    explicit TDatabase(QObject *parent = nullptr);

    QString AliasName = QStringLiteral("DodovaroZovi");
    QString DatabaseName = QStringLiteral("VelArchivesDataBase");
    QString SessionName = QStringLiteral("Default");
    bool LoginPrompt = false;
    bool KeepConnection = false;
    bool HandleShared = true;
    bool Exclusive = false;

    // Opens the connection to the alias's database. Raises EngineError when the
    // alias is unknown or the file cannot be opened.
    void Open();
    void Close();
    bool Connected() const;
    // Closes every query on this connection that a window or the data module
    // holds (the connection itself stays as it is).
    void CloseDataSets();
    // The program's open windows, which hold their queries; the window
    // framework tells them (installed once at start-up). None until then.
    static void SetWindowRoots(std::function<QObjectList()> roots);
    Database &Connection() const;
};

class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);

    TDatabase *MainDatabase;

    // The alias check: without the alias, the warning is shown and
    // StartupAborted is set.
    void DataModuleCreate();
};

// The two-paragraph message shown when the alias is not defined.
QString MissingAliasMessage();

// The data module of the running program.
extern TDM *DM;
