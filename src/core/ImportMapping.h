#pragma once
// The saved column mappings of the workbook imports
// (VEL_INTO_ARCHIVE_FIELD_TABLE, VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE): one
// row per pair, TABLE_FIELD_NAME the table's column, EXCEL_FIELD_NAME the
// worksheet column, FIELD_ORDER its position from 0.
#include <QList>
#include <QString>
#include <utility>

#include "platform/DataEngine.h"

namespace ImportMapping {

// A failure of ReplaceRows: the engine's error, and whether it was the
// removal of the old rows (else the writing of the new ones).
class SaveError : public EngineError
{
public:
    SaveError(const EngineError &error, bool deletingOld) : EngineError(error), deletingOld(deletingOld) {}
    bool deletingOld;
};

// Replaces every row of `table` with `pairs` (table column, worksheet
// column) in one transaction: on a failure the old rows stay and SaveError
// is raised.
void ReplaceRows(Database &db, const QString &table, const QList<std::pair<QString, QString>> &pairs);

} // namespace ImportMapping
