// The data engine from the command line (create-db, sql) and its two standard
// figures: translating and preparing typical statements, and inserting archive
// records in one transaction.
#include "BenchRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

#include "platform/DataEngine.h"
#include "platform/LocalSql.h"

namespace {

// Prints one line for each condition the error carries.
void printError(const EngineError &e)
{
    for (const auto &c : e.conditions())
        std::fprintf(stderr, "error: %s (ErrorCode: %d,%d,%d,%d)\n", c.message.toUtf8().constData(), c.errorCode,
                     c.category, c.subCode, c.nativeCode);
}

int createDb(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: velarchives-bench create-db FOLDER\n");
        return 2;
    }
    // mkpath also succeeds when the folder already exists, so create-db can reopen an existing
    // database.
    if (!QDir().mkpath(args[0])) {
        std::fprintf(stderr, "cannot create folder %s\n", args[0].toUtf8().constData());
        return 1;
    }
    try {
        Database db;
        db.open(args[0]);
        std::printf("%s: %lld tables, schema version %s\n", db.filePath().toUtf8().constData(),
                    qlonglong(db.tables().size()), db.scalar("PRAGMA user_version").toString().toUtf8().constData());
    } catch (const EngineError &e) {
        printError(e);
        return 1;
    }
    return 0;
}

int runSql(const QStringList &args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: velarchives-bench sql FOLDER STATEMENT\n");
        return 2;
    }
    try {
        Database db;
        db.open(args[0]);
        auto st = db.prepare(args[1]);
        const int columns = st->columnCount();
        while (st->step()) {
            QStringList cells;
            for (int i = 0; i < columns; ++i) {
                const QVariant v = st->value(i);
                // Blob columns print as their byte count, not as raw bytes.
                cells << (v.typeId() == QMetaType::QByteArray ? QStringLiteral("<%1 bytes>").arg(v.toByteArray().size())
                                                               : v.toString());
            }
            std::printf("%s\n", cells.join('\t').toUtf8().constData());
        }
        // A statement with no result columns prints nothing in the loop. sqlite3_changes then
        // reports the rows changed by the most recent statement on the connection.
        if (columns == 0)
            std::fprintf(stderr, "%d rows changed\n", sqlite3_changes(db.handle()));
    } catch (const EngineError &e) {
        printError(e);
        return 1;
    }
    return 0;
}

// The statements use SUBSTRING ... FROM ... FOR, EXTRACT, a table name ending in .DB and
// month-first date texts, the forms fed to translateLocalSql below.
const char *const typicalStatements[] = {
    "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE  SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '001002' ORDER BY ARCHIVE_ID",
    "SELECT COUNT(A.ARCHIVE_RECORD_ID) FROM VEL_ARCHIVE_LEND_TABLE A,VEL_ARCHIVE_MASTER_TABLE B WHERE "
    "(A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID) AND (A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < '03/16/2024')",
    "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE (10000 * EXTRACT(YEAR FROM DATE_FIELD1) +100 * "
    "EXTRACT(Month FROM DATE_FIELD1)) + EXTRACT(DAY FROM DATE_FIELD1) >= 20240316",
    "SELECT  *  FROM  SYS_USER_TABLE.DB WHERE USE_ID = 'ADMIN' ORDER BY USE_NAME",
    "SELECT MAX(SubString(ARCHIVE_TYPE_ID FROM 4 FOR 3)) From VEL_ARCHIVE_TYPE_TABLE WHERE SubString(ARCHIVE_TYPE_ID "
    "FROM 1 FOR 3) = '001'",
    "UPDATE VEL_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = :ARCHIVE_NAME, EDIT_NAME = :EDIT_NAME, EDIT_DATE = :EDIT_DATE "
    "WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID",
    "INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,USE_NAME,SYS_USER,STOP_RIGHT,CREATE_NAME,CREATE_DATE) "
    "VALUES('x','A1','张三','是','有效','张三','03/16/2024')",
    "SELECT FIELD_WIDTH,FIELD_NAME,FIELD_ORDER FROM SYS_ARCHIVE_DBGRID_TABLE WHERE USE_ID = 'A1' AND FORM_NAME = "
    "'ArchiveForm' AND DBGRID_NAME = 'DBGrid1' ORDER BY FIELD_ORDER",
};

// Cycles 100000 times through the 8 statements, so each one is handled 12500 times. The first loop
// times translation alone, the second loop times prepare.
int localSqlPrepare(const QStringList &)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    constexpr int count = 100000;
    constexpr int kinds = int(std::size(typicalStatements));
    QList<QString> statements;
    for (const char *s : typicalStatements)
        statements << QString::fromUtf8(s);

    QElapsedTimer t;
    t.start();
    qsizetype chars = 0;
    // The lengths are added up so the translated results are used. A total of zero makes the
    // scenario return 1.
    for (int i = 0; i < count; ++i)
        chars += translateLocalSql(statements[i % kinds]).size();
    const double translateMs = double(t.nsecsElapsed()) / 1e6;

    t.restart();
    // Each prepared statement is thrown away at once. Prepare is given the untranslated text, so
    // this figure is reported as translate+prepare.
    for (int i = 0; i < count; ++i)
        db.prepare(statements[i % kinds]);
    const double prepareMs = double(t.nsecsElapsed()) / 1e6;
    bench::report("local-sql translate 100000 statements", translateMs, "ms");
    bench::report("local-sql translate+prepare 100000 statements", prepareMs, "ms");
    bench::report("local-sql translate+prepare per statement", prepareMs * 1000.0 / count, "us");
    return chars > 0 ? 0 : 1;
}

int insertMaster(const QStringList &)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    constexpr int count = 100000;
    // The columns are read from the table itself, so the statement names each column with a ":"
    // placeholder of the same name. Only the columns bound below get values.
    QStringList columns = db.columns("VEL_ARCHIVE_MASTER_TABLE");
    QStringList marks;
    for (const QString &c : columns)
        marks << ':' + c;
    const QString sql = "INSERT INTO VEL_ARCHIVE_MASTER_TABLE (" + columns.join(',') + ") VALUES (" + marks.join(',') + ")";
    const QString names[] = {QStringLiteral("关于档案管理制度的通知"), QStringLiteral("二〇二四年度财务报表"),
                             QStringLiteral("城市规划审批文件汇编"), QStringLiteral("人事任免决定")};
    const QString places[] = {QStringLiteral("一号库房第三排"), QStringLiteral("二号库房"), QStringLiteral("档案室")};

    QElapsedTimer t;
    t.start();
    // The statement is prepared once inside the transaction, and all 100000 rows are committed
    // together.
    inTransaction(db, [&] {
        auto st = db.prepare(sql);
        for (int i = 0; i < count; ++i) {
            st->bind("ARCHIVE_RECORD_ID", QStringLiteral("A%1").arg(i, 12, 10, QLatin1Char('0')));
            // The type id is "001" followed by a number from 001 to 007.
            st->bind("ARCHIVE_TYPE_ID", QStringLiteral("001%1").arg(i % 7 + 1, 3, 10, QLatin1Char('0')));
            st->bind("ARCHIVE_ID", QStringLiteral("WS-2024-%1").arg(i, 6, 10, QLatin1Char('0')));
            st->bind("ARCHIVE_NAME", names[i % 4] + QString::number(i));
            // DATE_FIELD1 cycles through 366 consecutive days.
            st->bind("DATE_FIELD1", QDate(2024, 1, 1).addDays(i % 366));
            st->bind("TEXT_FIELD1", QStringLiteral("秘密"));
            st->bind("TEXT_FIELD2", places[i % 3]);
            st->bind("TEXT_NOTE", QStringLiteral("备注：原件保存完好，复印件两份。"));
            st->bind("NUMBER_FIELD1", double(i % 500) + 0.5);
            st->bind("CREATE_NAME", QStringLiteral("管理员"));
            st->bind("CREATE_DATE", QDate(2024, 3, 16));
            st->step();
            // The reset runs before the next row's binds, so the same statement is stepped again.
            st->reset();
        }
    });
    const double ms = double(t.nsecsElapsed()) / 1e6;
    db.close();
    bench::report("insert-master 100000 rows in one transaction", ms, "ms");
    // Rows per second is count divided by seconds; for example, 100000 rows in 2000 ms gives 50000
    // rows/s.
    bench::report("insert-master rows per second", count / (ms / 1000.0), "rows/s");
    // The file size is read after close and reported in MiB (1024 × 1024 bytes).
    bench::report("insert-master file size", double(QFileInfo(dir.filePath(Database::FileName)).size()) / (1024.0 * 1024.0), "MiB");
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("create-db", "FOLDER", false, createDb);
VEL_BENCH_SCENARIO("sql", "FOLDER STATEMENT", false, runSql);
VEL_BENCH_SCENARIO("local-sql-prepare", "", true, localSqlPrepare);
VEL_BENCH_SCENARIO("insert-master", "", true, insertMaster);
