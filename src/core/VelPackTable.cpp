#include "core/VelPackTable.h"

#include "core/DataModule.h"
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
    const auto r = TableMaintenance::packDatabase(*connectionOf(DataBase), {QStringLiteral("SYS_BACK_TABLE")});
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
