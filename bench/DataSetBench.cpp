// The data-set layer on a large register.
//
//   fill-db FOLDER N   a database of N archive records with realistic Chinese
//                      text under a small type tree, each with a few detail
//                      records and some with lendings (for benchmarks and for
//                      trying the windows on a large register)
//   open-master FOLDER open a query over every archive record and walk it once,
//                      reading every field, three times, each beside the
//                      sqlite3 shell printing the same rows; prints the
//                      medians, their ratio and the peak memory
//   dataset            (standard) fill-db of 100,000 records in a temporary
//                      folder, then open-master in a fresh process
//   list-open FOLDER STATEMENT [FIELD]
//                      open a list of the statement (its footer totalling
//                      FIELD), move to its last row, and walk it from the
//                      first to the last; prints each time, how the primary
//                      keys that name the records were read, and the peak
//                      memory
//   list-small FOLDER [STATEMENT...]
//                      small lists of a large register (by default the
//                      detail window's list of one archive record with two
//                      details, and a find on the number that finds
//                      nothing), each opened five times (keys, first page)
//                      in turns with SQLite stepping the same statement
//                      through its C interface on the same connection;
//                      prints the medians and whether each open stays
//                      within twice the steps and 50 ms
//   plan-rules FOLDER [RULE...]
//                      for each speed rule of the lists (or those named), a
//                      list a window opens whose plan uses the rule, opened
//                      with the rule and without it in turns, three times
//                      each; prints the medians of the open (keys, totals,
//                      first page), the last row and, where the rule speeds
//                      the rows' reading, the walk
#include "BenchRegistry.h"
#include "DemoRegister.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

#include "platform/DataEngine.h"
#include "platform/KeyPlan.h"
#include "platform/SqlQuery.h"

namespace {

int fillDb(const QStringList &args)
{
    if (args.size() != 2 || args[1].toLongLong() <= 0) {
        std::fprintf(stderr, "usage: fill-db FOLDER N\n");
        return 2;
    }
    const QString folder = args[0];
    const qint64 n = args[1].toLongLong();
    QDir().mkpath(folder);
    Database db;
    db.open(folder);
    QElapsedTimer timer;
    timer.start();
    // Opening the database created the register's tables.

    const bench::DemoRegisterCounts counts = bench::fillDemoRegister(db, n);
    bench::report(QStringLiteral("fill-db %1 archive records, %2 details, %3 lendings")
                      .arg(n)
                      .arg(counts.details)
                      .arg(counts.lendings),
                  double(timer.elapsed()), QStringLiteral("ms"));
    return 0;
}

// One round of open-master: the query opened and every field of every row
// read; the milliseconds to open, to open and walk, and what was read.
struct MasterWalk
{
    double openMs = 0;
    double totalMs = 0;
    int rows = 0;
    int fields = 0;
    qint64 chars = 0;
};

MasterWalk walkMaster(Database &db, const QString &sql)
{
    MasterWalk w;
    QElapsedTimer timer;
    timer.start();
    SqlQuery q;
    q.setDatabase(&db);
    q.setCachedUpdates(true);
    q.SQL().setText(sql);
    q.Open();
    w.openMs = double(timer.nsecsElapsed()) / 1e6;
    w.fields = q.FieldCount();
    for (q.First(); !q.Eof(); q.Next())
        for (int i = 0; i < w.fields; ++i)
            w.chars += q.Fields(i)->AsString().size();
    w.totalMs = double(timer.nsecsElapsed()) / 1e6;
    w.rows = q.RecordCount();
    q.Close();
    return w;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

int openMaster(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: open-master FOLDER\n");
        return 2;
    }
    const QString sql = QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE");
    Database db;
    db.open(args[0]);
    if (!db.tableExists(QStringLiteral("VEL_ARCHIVE_MASTER_TABLE"))) {
        std::fprintf(stderr, "open-master: no VEL_ARCHIVE_MASTER_TABLE in %s\n", qPrintable(args[0]));
        return 1;
    }
    bench::readThrough(db.filePath());
    // The program and the shell on one processor: on a virtual machine some
    // processors run a third slower than others for minutes, and a pair
    // split across them measures the processors, not the programs.
    bench::stayOnThisProcessor();
    const double before = bench::peakMemoryMiB();
    // Three rounds, the program and the shell in turn: a virtual machine
    // slows one process now and then by half again, and a lone pair would
    // carry that into the ratio. The medians are compared.
    constexpr int Rounds = 3;
    std::vector<double> opens, totals, shells;
    MasterWalk last;
    for (int round = 0; round < Rounds; ++round) {
        last = walkMaster(db, sql);
        opens.push_back(last.openMs);
        totals.push_back(last.totalMs);
        shells.push_back(bench::shellMilliseconds(db.filePath(), sql));
        std::printf("round %d: open and walk %.1f ms, shell %.1f ms\n", round + 1, last.totalMs, shells.back());
    }
    const double peak = bench::peakMemoryMiB();
    const double totalMs = medianOf(totals);
    const double shellMs = *std::min_element(shells.begin(), shells.end()) < 0 ? -1 : medianOf(shells);
    std::printf("rows: %d, fields: %d, characters read: %lld\n", last.rows, last.fields,
                static_cast<long long>(last.chars));
    bench::report(QStringLiteral("open-master open (median)"), medianOf(opens), QStringLiteral("ms"));
    bench::report(QStringLiteral("open-master open and walk (median)"), totalMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("open-master peak memory"), peak, QStringLiteral("MiB"));
    bench::report(QStringLiteral("open-master memory before opening"), before, QStringLiteral("MiB"));
    if (shellMs >= 0) {
        bench::report(QStringLiteral("sqlite3 shell, same rows to /dev/null (median)"), shellMs, QStringLiteral("ms"));
        bench::report(QStringLiteral("open and walk / shell"), totalMs / shellMs, QStringLiteral("x"));
    } else {
        std::printf("sqlite3 shell not found: install the sqlite3 package\n");
    }
    const bool fast = shellMs < 0 || totalMs <= 2 * shellMs;
    const bool small = peak < 150;
    std::printf("aim (at most twice the shell, under 150 MiB): %s\n", fast && small ? "met" : "MISSED");
    return fast && small ? 0 : 1;
}

// One list opened (its footer totalling `field`, unless empty), its last
// row reached, and, with `walk`, every row walked from the first.
struct ListTimes
{
    double openMs = 0;
    double lastMs = 0;
    double walkMs = 0;
    int rows = 0;
    SqlQuery::IdentityRead identity = SqlQuery::IdentityRead::None;
};

ListTimes timeList(Database &db, const QString &sql, const QString &field, unsigned rulesOff, bool walk)
{
    ListTimes t;
    QElapsedTimer timer;
    timer.start();
    SqlQuery q;
    q.setDatabase(&db);
    q.setRulesOff(rulesOff);
    q.SQL().setText(sql);
    if (!field.isEmpty())
        q.setTotalledFields({field});
    q.Open();
    if (!field.isEmpty()) {
        DataSet::Totals totals;
        q.TotalsOf(&q.FieldByName(field), totals);
    }
    t.openMs = double(timer.nsecsElapsed()) / 1e6;
    t.identity = q.identityRead();
    timer.restart();
    q.Last();
    t.lastMs = double(timer.nsecsElapsed()) / 1e6;
    t.rows = q.RecordCount();
    if (walk) {
        timer.restart();
        int rows = 0;
        for (q.First(); !q.Eof(); q.Next())
            ++rows;
        t.walkMs = double(timer.nsecsElapsed()) / 1e6;
        t.rows = rows;
    }
    return t;
}

int listOpen(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: list-open FOLDER STATEMENT [FIELD]\n");
        return 2;
    }
    Database db;
    db.open(args[0]);
    const ListTimes t = timeList(db, args[1], args.value(2), 0, true);
    std::printf("rows: %d\n", t.rows);
    std::printf("primary keys: %s\n", t.identity == SqlQuery::IdentityRead::WithKeys     ? "with the keys"
                                       : t.identity == SqlQuery::IdentityRead::Afterwards ? "read afterwards"
                                                                                           : "none to read");
    bench::report(QStringLiteral("list-open open (keys, totals, first page)"), t.openMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("list-open last row"), t.lastMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("list-open walk"), t.walkMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("list-open peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));
    return 0;
}

double loadAverage();

int listSmall(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: list-small FOLDER [STATEMENT...]\n");
        return 2;
    }
    Database db;
    db.open(args[0]);
    QStringList statements = args.mid(1);
    if (statements.isEmpty()) {
        const QString twoDetails = db.scalar(QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE "
                                                            "GROUP BY ARCHIVE_RECORD_ID HAVING count(*) = 2 LIMIT 1"))
                                       .toString();
        statements << QStringLiteral("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = '%1'  ORDER BY "
                                     "DETAIL_ARCHIVE_ID")
                          .arg(twoDetails)
                   << QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  WHERE (ARCHIVE_ID = 'WS-NONE') ORDER BY ARCHIVE_ID");
    }
    std::printf("load before: %.2f\n", loadAverage());
    bool met = true;
    for (const QString &sql : std::as_const(statements)) {
        std::vector<double> steps, opens;
        int stepped = 0, listed = 0;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer timer;
            timer.start();
            sqlite3_stmt *h = nullptr;
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &h, nullptr) != SQLITE_OK) {
                std::printf("cannot prepare: %s\n", sqlite3_errmsg(db.handle()));
                return 1;
            }
            stepped = 0;
            while (sqlite3_step(h) == SQLITE_ROW)
                ++stepped;
            sqlite3_finalize(h);
            steps.push_back(double(timer.nsecsElapsed()) / 1e6);
            const ListTimes t = timeList(db, sql, QString(), 0, false);
            opens.push_back(t.openMs);
            listed = t.rows;
        }
        const double step = medianOf(steps), open = medianOf(opens);
        const bool within = open <= 2 * step + 50;
        met = met && within && stepped == listed;
        std::printf("== %s\n", qPrintable(sql));
        bench::report(QStringLiteral("  SQLite stepping the statement (%1 rows, median)").arg(stepped), step, QStringLiteral("ms"));
        bench::report(QStringLiteral("  list open, keys and first page (%1 rows, median)").arg(listed), open, QStringLiteral("ms"));
        std::printf("  within twice the steps and 50 ms: %s\n", within ? "yes" : "NO");
    }
    std::printf("load after: %.2f\n", loadAverage());
    return met ? 0 : 1;
}

// A speed rule and a list of a window whose plan uses it.
struct RuleList
{
    const char *name;
    unsigned rule; // KeyPlan::Rule or SqlQuery::ReadRule
    const char *window;
    const char *sql;
    const char *footer; // the field its footer totals; "" for none
    bool walk;          // the rule speeds the reading of the rows
    unsigned alsoOff = 0; // rules off on both sides, where the rule serves only without them
};

const RuleList ruleLists[] = {
    {"SortAfterFinding", KeyPlan::SortAfterFinding, "archive window, a find in the names",
     "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  WHERE (ARCHIVE_NAME LIKE '%合同%') ORDER BY ARCHIVE_ID", "", false},
    {"RangeRead", KeyPlan::RangeRead, "archive window, every record", "SELECT  *  FROM  VEL_ARCHIVE_MASTER_TABLE", "", true},
    {"Unordered", KeyPlan::Unordered, "archive window, every type, a footer",
     "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  ORDER BY ARCHIVE_ID", "NUMBER_FIELD1", true},
    {"JoinTwoWalks", KeyPlan::JoinTwoWalks, "detail query, every detail",
     "SELECT A.*,B.ARCHIVE_TYPE_ID,B.ARCHIVE_ID,B.ARCHIVE_NAME  FROM VEL_ARCHIVE_DETAIL_TABLE A,VEL_ARCHIVE_MASTER_TABLE B"
     " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID  ORDER BY DETAIL_ARCHIVE_ID",
     "", false},
    {"RowidOrder", KeyPlan::RowidOrder, "archive window, every record", "SELECT  *  FROM  VEL_ARCHIVE_MASTER_TABLE", "", false},
    {"FootersWithKeys", SqlQuery::FootersWithKeys, "archive window, a find in the names, a footer",
     "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  WHERE (ARCHIVE_NAME LIKE '%合同%') ORDER BY ARCHIVE_ID", "NUMBER_FIELD1", false},
    // Only where the two walks are refused (the walked rowids far apart).
    {"LargeListCache", SqlQuery::LargeListCache, "detail query, every detail, read without the two walks",
     "SELECT A.*,B.ARCHIVE_TYPE_ID,B.ARCHIVE_ID,B.ARCHIVE_NAME  FROM VEL_ARCHIVE_DETAIL_TABLE A,VEL_ARCHIVE_MASTER_TABLE B"
     " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID  ORDER BY DETAIL_ARCHIVE_ID",
     "", false, KeyPlan::JoinTwoWalks},
    {"LargeListCache", SqlQuery::LargeListCache, "lend query, in the order of the archive numbers",
     "SELECT A.*,B.ARCHIVE_ID,B.ARCHIVE_NAME,B.ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_LEND_TABLE A,VEL_ARCHIVE_MASTER_TABLE B"
     " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID   ORDER BY B.ARCHIVE_ID,A.LEND_ID,A.LEND_DATE",
     "", false},
};

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0).toDouble() : -1;
}

int planRules(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: plan-rules FOLDER [RULE...]\n");
        return 2;
    }
    Database db;
    db.open(args[0]);
    bench::readThrough(db.filePath());
    bench::stayOnThisProcessor();
    const QStringList named = args.mid(1);
    constexpr int Rounds = 3;
    for (const RuleList &r : ruleLists) {
        if (!named.isEmpty() && !named.contains(QLatin1String(r.name)))
            continue;
        const QString sql = QString::fromUtf8(r.sql);
        if (r.rule & KeyPlan::SpeedRules) {
            // The plan must use the rule, else the figures measure nothing.
            auto st = db.prepare(sql);
            if (!planKeys(sql, statementFacts(db.handle(), st->handle()), r.alsoOff).has(KeyPlan::Rule(r.rule))) {
                std::printf("%s: the plan of %s does not use it\n", r.name, r.sql);
                return 1;
            }
        }
        std::printf("== %s (%s): %s%s%s\n", r.name, r.window, r.sql, *r.footer ? ", footer " : "", r.footer);
        if (r.alsoOff)
            std::printf("both sides without rules 0x%x\n", r.alsoOff);
        const double loadBefore = loadAverage();
        std::vector<double> opens[2], lasts[2], walks[2];
        int rows[2] = {-1, -1};
        for (int round = 0; round < Rounds; ++round) {
            for (int off = 0; off < 2; ++off) {
                const ListTimes t = timeList(db, sql, QString::fromUtf8(r.footer), r.alsoOff | (off ? r.rule : 0), r.walk);
                opens[off].push_back(t.openMs);
                lasts[off].push_back(t.lastMs);
                walks[off].push_back(t.walkMs);
                rows[off] = t.rows;
            }
        }
        std::printf("rows: %d (without the rule: %d), load %.2f to %.2f\n", rows[0], rows[1], loadBefore, loadAverage());
        for (int off = 0; off < 2; ++off) {
            const QString side = QLatin1String(r.name) + (off ? QStringLiteral(" off") : QStringLiteral(" on"));
            bench::report(side + QStringLiteral(" open (median)"), medianOf(opens[off]), QStringLiteral("ms"));
            bench::report(side + QStringLiteral(" last row (median)"), medianOf(lasts[off]), QStringLiteral("ms"));
            if (r.walk)
                bench::report(side + QStringLiteral(" walk (median)"), medianOf(walks[off]), QStringLiteral("ms"));
        }
        if (rows[0] != rows[1]) {
            std::printf("%s: the lists differ in their rows\n", r.name);
            return 1;
        }
    }
    bench::report(QStringLiteral("plan-rules peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));
    return 0;
}

int standardRun(const QStringList &)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    if (int rc = fillDb({dir.path(), QStringLiteral("100000")}))
        return rc;
    // Opened in a process of its own, so that the peak memory is the query's.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("open-master"), dir.path()});
    if (!p.waitForFinished(600000))
        return 1;
    return p.exitCode();
}

} // namespace

VEL_BENCH_SCENARIO("fill-db", "FOLDER N", false, fillDb);
VEL_BENCH_SCENARIO("open-master", "FOLDER", false, openMaster);
VEL_BENCH_SCENARIO("list-open", "FOLDER STATEMENT [FIELD]", false, listOpen);
VEL_BENCH_SCENARIO("list-small", "FOLDER [STATEMENT...]", false, listSmall);
VEL_BENCH_SCENARIO("plan-rules", "FOLDER [RULE...]", false, planRules);
VEL_BENCH_SCENARIO("dataset", "", true, standardRun);
