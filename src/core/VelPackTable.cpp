#include "core/VelPackTable.h"

#include "core/DataModule.h"
#include "platform/BesideEvents.h"
#include "platform/DataEngine.h"
#include "platform/DataSetErrors.h"
#include "platform/TableMaintenance.h"

#include <sqlite3.h>

namespace {

[[noreturn]] void raiseFailure(const TableMaintenance::Result &r)
{
    using TableMaintenance::Failure;
    switch (r.failure) {
    case Failure::NotOpen:
        throw PackFailure(QStringLiteral("维护数据库时表必须被打开"), r.sqliteCode);
    case Failure::TableInUse:
        throw PackFailure(QStringLiteral("表必须以独占方式打开"), r.sqliteCode);
    default:
        throw PackFailure(r.message, r.sqliteCode);
    }
}

Database *connectionOf(const TDatabase *db)
{
    if (!db || !db->Connected())
        throw PackFailure(QStringLiteral("维护数据库时表必须被打开"), 0);
    return &db->Connection();
}

// Why a packing failed, in words the user can act on, or empty when the
// failure names no such cause.
QString packFailureCause(const std::exception &e)
{
    int code = 0;
    if (const auto *pack = dynamic_cast<const PackFailure *>(&e))
        code = pack->sqliteCode();
    else if (const auto *engine = dynamic_cast<const EngineError *>(&e))
        code = engine->sqliteCode();
    switch (code & 0xFF) {
    case SQLITE_BUSY: // another connection's lock; this one's own is SQLITE_LOCKED
        return QStringLiteral("档案库正被其它程序使用");
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间已满");
    case SQLITE_IOERR:
        return QStringLiteral("档案库文件读写错误");
    default:
        return QString();
    }
}

QString packFailureText(const std::exception &e)
{
    const QString cause = packFailureCause(e);
    return QStringLiteral("但是数据库整理过程发生错误") + (cause.isEmpty() ? QString() : QStringLiteral("：") + cause);
}

} // namespace

TVelPackTable::TVelPackTable(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("VelPackTable"));
}

void TVelPackTable::PackTables()
{
    Database &windows = *connectionOf(DataBase);
    // A transaction of the windows' connection would hold the file against
    // the packing's own connection.
    if (windows.transactionDepth() > 0)
        throw PackFailure(QStringLiteral("表必须以独占方式打开"), 0);
    // The packing (a rebuild of every index, then the file compacted) takes
    // seconds on a large register: it runs on a connection of its own, on a
    // thread of its own, while the window thread goes on serving its events.
    // The windows' connection has no transaction open meanwhile, so none of
    // theirs lands inside the packing.
    Database job;
    job.open(windows.folder());
    TableMaintenance::Result r;
    BesideEvents::run([&] { r = TableMaintenance::packDatabase(job, {QStringLiteral("SYS_BACK_TABLE")}); });
    if (!r.ok())
        raiseFailure(r);
}

QString TVelPackTable::TryPackTables()
{
    try {
        PackTables();
        return QString();
    } catch (const std::exception &e) {
        return packFailureText(e);
    }
}

void TVelPackTable::PackTable(const QString &table)
{
    const auto r = TableMaintenance::packTable(*connectionOf(DataBase), table);
    if (!r.ok())
        raiseFailure(r);
}
