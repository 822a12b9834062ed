/*
 * Implements the data module: TDatabase finds its connection by DatabaseName, opens it by
 * AliasName, and closes the active queries on it held under its parent and the installed window
 * roots. TDM makes the database component and checks the alias when it is built; without the alias
 * it warns and sets StartupAborted.
 */
#include "core/DataModule.h"
#include "core/DatabaseRestore.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"

TDM *DM = nullptr;

namespace {

std::function<QObjectList()> &windowRoots()
{
    // Empty until SetWindowRoots installs it, which is why CloseDataSets tests it before calling.
    static std::function<QObjectList()> roots;
    return roots;
}

} // namespace

void TDatabase::SetWindowRoots(std::function<QObjectList()> roots) { windowRoots() = std::move(roots); }

TDatabase::TDatabase(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MainDatabase"));
}

void TDatabase::Open()
{
    Database &db = Connection();
    // An open connection returns early, so the tidy below runs only when the connection is first
    // opened.
    if (db.isOpen())
        return;
    if (!db.openAlias(AliasName))
        throw EngineError(QStringLiteral("Unknown database: %1").arg(AliasName), 0, 0);
    // Moves an older safety copy into the before-restore folder, or deletes it when a later copy
    // is already there.
    DatabaseRestore::TidyPreviousCopy(db.folder());
}

void TDatabase::Close() { Connection().close(); }

void TDatabase::CloseDataSets()
{
    Database *db = &Connection();
    QList<QObject *> roots;
    if (parent())
        roots << parent();
    if (windowRoots())
        roots << windowRoots()();
    for (QObject *root : roots)
        for (SqlQuery *q : root->findChildren<SqlQuery *>())
            if ((q->database() ? q->database() : &Database::instance()) == db && q->Active())
                q->Close();
}

bool TDatabase::Connected() const { return Connection().isOpen(); }

Database &TDatabase::Connection() const { return DatabaseByName(DatabaseName); }

QString MissingAliasMessage()
{
    return QStringLiteral(
               "1.没有找到软件设置的数据库连接参数，如果操作系统是Window7 或 以上的操作系统，"
               "用鼠标右键点桌面软件图标，在弹出的菜单里点属性，点兼容方式，把 以管理员身份运行此软件 打勾,"
               "然后重新打开软件。")
        + QStringLiteral("\n\r")
        + QStringLiteral(
               "2.如果打勾后还提示此信息，或者是XP操作系统提示此信息，就要重新安装软件，"
               "如果有录入的数据，不要卸载和删除以前装的软件，换个盘重新安装，不要覆盖以前的软件，"
               "安装好后用最新的数据备份恢复数据");
}

TDM::TDM(QObject *parent) : QObject(parent), MainDatabase(new TDatabase(this))
{
    setObjectName(QStringLiteral("DM"));
    DataModuleCreate();
}

void TDM::DataModuleCreate()
{
    if (AliasConfig::aliasExists(MainDatabase->AliasName)) {
        // The connection is opened by the main window, for this program alone.
        MainDatabase->Close();
        MainDatabase->KeepConnection = false;
        MainDatabase->Exclusive = true;
        MainDatabase->HandleShared = false;
    } else {
        ShowWarning(MissingAliasMessage());
        StartupAborted = true;
    }
}
