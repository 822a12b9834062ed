#include "core/VelPackTable.h"

#include "core/DataModule.h"
#include "platform/DataEngine.h"
#include "platform/DataSetErrors.h"
#include "platform/TableMaintenance.h"

namespace {

[[noreturn]] void raiseFailure(const TableMaintenance::Result &r)
{
    using TableMaintenance::Failure;
    switch (r.failure) {
    case Failure::NotOpen:
        throw DataSetError(QStringLiteral("维护数据库时表必须被打开"));
    case Failure::TableInUse:
        throw DataSetError(QStringLiteral("表必须以独占方式打开"));
    default:
        throw DataSetError(r.message);
    }
}

Database *connectionOf(const TDatabase *db)
{
    if (!db || !db->Connected())
        throw DataSetError(QStringLiteral("维护数据库时表必须被打开"));
    return &db->Connection();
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

void TVelPackTable::PackTable(const QString &table)
{
    const auto r = TableMaintenance::packTable(*connectionOf(DataBase), table);
    if (!r.ok())
        raiseFailure(r);
}
