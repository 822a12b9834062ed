/*
 * Replaces a saved import mapping as a whole. The delete and the inserts run inside one
 * inTransaction call, and each engine error is raised again as SaveError, marked with the step
 * that failed.
 */
#include "core/ImportMapping.h"

namespace ImportMapping {

void ReplaceRows(Database &db, const QString &table, const QList<std::pair<QString, QString>> &pairs)
{
    inTransaction(db, [&] {
        try {
            db.exec(QStringLiteral("DELETE FROM ") + table);
        } catch (const EngineError &e) {
            throw SaveError(e, true);
        }
        try {
            // FIELD_ORDER takes the pair's index, so the order of the pairs is kept, counted from
            // 0.
            for (int n = 0; n < pairs.size(); ++n)
                db.exec(QStringLiteral("INSERT INTO ") + table
                            + QStringLiteral(" (TABLE_FIELD_NAME, EXCEL_FIELD_NAME, FIELD_ORDER) VALUES (:T, :E, :O)"),
                        {{QStringLiteral("T"), pairs[n].first},
                         {QStringLiteral("E"), pairs[n].second},
                         {QStringLiteral("O"), n}});
        } catch (const EngineError &e) {
            throw SaveError(e, false);
        }
    });
}

} // namespace ImportMapping
