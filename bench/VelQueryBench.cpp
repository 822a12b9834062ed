// Adding archive records through the query component, as the archive window
// and the Excel import verification do.
//
//   query-adds [ADDS] [ROWS]  (standard: 10,000 adds over 100,000 rows) a
//                             register of ROWS archive records; then ADDS
//                             records added one by one with AddRecord and
//                             SaveRecord: record id by time stamp, archive
//                             number by a prefixed counter, two repetition
//                             checks, the row written by the own statements
//                             in one transaction per save
#include "ArchiveRegister.h"
#include "BenchRegistry.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <cstdio>

#include "core/VelQuery.h"
#include "core/VelQueryRules.h"
#include "platform/DataEngine.h"
#include "platform/UpdateSql.h"
#include "platform/UserPrompts.h"

namespace {

TCheckData duplicateRule(const QString &field, const QString &message)
{
    TCheckData r;
    r.BaseSql = QStringLiteral("SELECT %1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ").arg(field);
    r.KeyField = field;
    r.Conditions[0] = {field, field, QString(), QString(), QStringLiteral("C")};
    r.Message = message;
    r.FailIfFound = true;
    return r;
}

// The standard run makes 1,000 adds so that `make bench` stays short; the full
// figure is `query-adds 10000 100000`.
int queryAdds(const QStringList &args)
{
    const int adds = args.value(0, QStringLiteral("1000")).toInt();
    const int rows = args.value(1, QStringLiteral("100000")).toInt();
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());

    QElapsedTimer timer;
    timer.start();
    bench::fillRegister(db, rows);
    bench::report(QStringLiteral("query-adds register of %1 archive records").arg(rows), double(timer.elapsed()),
                  QStringLiteral("ms"));

    QObject window;
    UpdateSql statements;
    bench::archiveStatements(statements, {"ARCHIVE_RECORD_ID", "ARCHIVE_TYPE_ID", "ARCHIVE_ID", "ARCHIVE_NAME",
                                          "DATE_FIELD1", "NUMBER_FIELD1", "EDIT_NAME", "EDIT_DATE", "CREATE_NAME",
                                          "CREATE_DATE"});
    TVelQuery q(&window);
    q.setObjectName(QStringLiteral("QyInto"));
    q.setDatabase(&db);
    q.setSqlType(urStandard);
    q.setCachedUpdates(true);
    q.setUpdateObject(&statements);
    q.setTableName(QStringLiteral("VEL_ARCHIVE_MASTER_TABLE"));
    q.SQL().setText(QStringLiteral("SELECT  *  FROM  VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G'"));
    auto inserts = makeSharedArray<TInsertData>(4);
    (*inserts)[0] = {"ARCHIVE_RECORD_ID", "纪录编号", "", 0, "", nullptr, "T", "A"};
    (*inserts)[1] = {"ARCHIVE_ID", "档案编号", "", 6, "", nullptr, "C", "WS-"};
    (*inserts)[2] = {"CREATE_NAME", "建档人员", "", 0, "张伟", nullptr, "A", ""};
    (*inserts)[3] = {"CREATE_DATE", "建档日期", "", 0, "2024-03-05", nullptr, "A", ""};
    auto checks = makeSharedArray<TCheckData>();
    checks->push_back(duplicateRule(QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号重复")));
    checks->push_back(duplicateRule(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("纪录编号重复")));
    q.SetInsertData(inserts);
    q.SetCheckData(checks);
    q.OpenQuery();

    // No one answers message boxes here: any message is a failure of the run.
    QStringList messages;
    UserPrompts::setMessageHandler([&](const UserPrompts::Message &m) {
        messages << m.text;
        return QMessageBox::No;
    });

    int written = 0;
    timer.restart();
    for (int i = 0; i < adds; ++i) {
        q.AddRecord();
        q.FieldByName(QStringLiteral("ARCHIVE_NAME")).setAsString(QStringLiteral("新增档案%1").arg(i));
        q.FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).setAsString(QStringLiteral("001"));
        q.SaveRecord();
        written += q.Succeeded ? 1 : 0;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE")).toLongLong();
    const qint64 distinct =
        db.scalar(QStringLiteral("SELECT COUNT(DISTINCT ARCHIVE_ID) FROM VEL_ARCHIVE_MASTER_TABLE")).toLongLong();
    UserPrompts::setMessageHandler({});
    if (written != adds || total != rows + adds || distinct != total || !messages.isEmpty()) {
        std::fprintf(stderr, "query-adds: %d of %d saved, %lld rows, %lld distinct numbers, messages: %s\n", written,
                     adds, total, distinct, messages.join(QStringLiteral("; ")).toUtf8().constData());
        return 1;
    }
    bench::report(QStringLiteral("query-adds %1 adds over %2 rows").arg(adds).arg(rows), seconds * 1000,
                  QStringLiteral("ms"));
    bench::report(QStringLiteral("query-adds adds per second"), adds / seconds, QStringLiteral("adds/s"));
    bench::report(QStringLiteral("query-adds time per add"), seconds * 1000 / adds, QStringLiteral("ms"));

    // Of which the archive-number counter's statement.
    const QString counter = VelQueryRules::counterStatement(urStandard, QStringLiteral("C"), QStringLiteral("ARCHIVE_ID"),
                                                            QStringLiteral("VEL_ARCHIVE_MASTER_TABLE"),
                                                            QStringLiteral("WS-"), 6, QString(), QString());
    timer.restart();
    const int runs = 20;
    for (int i = 0; i < runs; ++i)
        db.scalar(counter);
    bench::report(QStringLiteral("query-adds counter statement alone"), double(timer.nsecsElapsed()) / 1e6 / runs,
                  QStringLiteral("ms"));
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("query-adds", "[ADDS] [ROWS]", true, queryAdds);
