#pragma once
// A register of archive records for the benchmarks that add to it, and the
// update statements of the archive window over it.
#include <QStringList>

#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/UpdateSql.h"

namespace bench {

// `rows` archive records of the types 001..007 numbered WS-000001...
inline void fillRegister(Database &db, int rows)
{
    inTransaction(db, [&] {
        auto st = db.prepare(QStringLiteral(
            "INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME,"
            " DATE_FIELD1, NUMBER_FIELD1, CREATE_NAME, CREATE_DATE) VALUES (:r, :t, :a, :n, :d, :v, :c, :cd)"));
        for (int i = 1; i <= rows; ++i) {
            st->reset();
            st->bind(QStringLiteral("r"), QStringLiteral("A19%1").arg(i, 10, 10, QLatin1Char('0')));
            st->bind(QStringLiteral("t"), QStringLiteral("00%1").arg(i % 7 + 1));
            st->bind(QStringLiteral("a"), QStringLiteral("WS-%1").arg(i, 6, 10, QLatin1Char('0')));
            st->bind(QStringLiteral("n"), QStringLiteral("关于第%1号项目资金使用情况的报告").arg(i));
            st->bind(QStringLiteral("d"), QStringLiteral("2023-%1-15").arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
            st->bind(QStringLiteral("v"), double(i % 1000) + 0.25);
            st->bind(QStringLiteral("c"), QStringLiteral("张伟"));
            st->bind(QStringLiteral("cd"), QStringLiteral("2023-12-31"));
            st->step();
        }
    });
}

// Every column of the archive records, in table order.
inline QStringList archiveColumns()
{
    QStringList out;
    for (const ColumnSpec &c : DatabaseSchema::find(u"VEL_ARCHIVE_MASTER_TABLE")->columns)
        out << c.name;
    return out;
}

// Insert, update and delete of `columns`, keyed on the old record id.
inline void archiveStatements(UpdateSql &u, const QStringList &columns)
{
    QStringList params, sets;
    for (const QString &c : columns) {
        params << ':' + c;
        sets << QStringLiteral("  %1 = :%1").arg(c);
    }
    u.InsertSQL().setLines({"insert into VEL_ARCHIVE_MASTER_TABLE", "  (" + columns.join(", ") + ")", "values",
                            "  (" + params.join(", ") + ")"});
    u.ModifySQL().setLines(QStringList{"update VEL_ARCHIVE_MASTER_TABLE", "set", sets.join(",\n"), "where",
                                       "  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"});
    u.DeleteSQL().setLines({"delete from VEL_ARCHIVE_MASTER_TABLE", "where", "  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"});
}

} // namespace bench
