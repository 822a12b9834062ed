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
//                      first to the last; prints each time and the peak memory
#include "BenchRegistry.h"
#include "DemoRegister.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/DataEngine.h"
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

int listOpen(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: list-open FOLDER STATEMENT [FIELD]\n");
        return 2;
    }
    Database db;
    db.open(args[0]);
    QElapsedTimer timer;
    timer.start();
    SqlQuery q;
    q.setDatabase(&db);
    q.SQL().setText(args[1]);
    if (args.size() == 3)
        q.setTotalledFields({args[2]});
    q.Open();
    if (args.size() == 3) {
        DataSet::Totals totals;
        q.TotalsOf(&q.FieldByName(args[2]), totals);
    }
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    q.Last();
    const double lastMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    int rows = 0;
    for (q.First(); !q.Eof(); q.Next())
        ++rows;
    const double walkMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("rows: %d\n", rows);
    bench::report(QStringLiteral("list-open open (keys, totals, first page)"), openMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("list-open last row"), lastMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("list-open walk"), walkMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("list-open peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));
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
VEL_BENCH_SCENARIO("dataset", "", true, standardRun);
