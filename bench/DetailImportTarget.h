#pragma once
// The detail list's import query as the detail window sets it up, with the
// detail rules for one archive record: what the benchmarks import into.
#include <QString>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "platform/UpdateSql.h"
#include "records/DetailRecords.h"

namespace bench {

struct DetailImportTarget
{
    explicit DetailImportTarget(const QString &archive)
    {
        into.setObjectName(QStringLiteral("QyInto"));
        into.setTableName(QLatin1String(DetailRecords::TableName));
        into.SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'G001'"));
        DetailRecords::addPersistentFields(into);
        DetailRecords::setUpdateStatements(update);
        into.setUpdateObject(&update);
        into.setSqlType(DatabaseSqlType);
        into.UserName = CurrentUserName;
        into.WorkDate = SessionDate;
        const TCheckDataArray checks = DetailRecords::makeCheckRules();
        DetailRecords::setCheckArchive(checks, archive);
        into.SetCheckData(checks);
        into.SetInsertData(DetailRecords::makeInsertRules(true, archive, CurrentUserName, SessionDate));
        into.OpenQuery();
    }

    UpdateSql update; // made before the query that names it, gone after it
    TVelQuery into;
};

} // namespace bench
