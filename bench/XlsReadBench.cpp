// The .xls reader's speed:
//   read-xls FILE.xls [RUNS]   reads the workbook's first sheet with the
//                              program's reader, best of RUNS (3), beside
//                              python3's xlrd reading every row's values of
//                              the same sheet (timed inside python, its start
//                              left out), when xlrd is installed.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

#include "BenchRegistry.h"
#include "platform/WorkbookReader.h"

namespace {

// The best of argv[2] runs, each opening the book and reading every row's values; only the number
// of milliseconds is printed, since the caller reads the whole output as one double.
const char *XlrdScript = R"(
import sys, time
import xlrd
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    book = xlrd.open_workbook(sys.argv[1])
    sheet = book.sheet_by_index(0)
    rows = [sheet.row_values(r) for r in range(sheet.nrows)]
    took = time.perf_counter() - t
    best = took if best is None else min(best, took)
print(best * 1000)
)";

int readXls(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: read-xls FILE.xls [RUNS]\n");
        return 2;
    }
    const QString file = args[0];
    // At least one run: a RUNS of 0, a negative one or one that is not a number gives 1, so `best`
    // is always set.
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    bench::readThrough(file);
    // -1 marks "no run yet", so the first run's time becomes the best.
    double best = -1;
    int rows = 0, columns = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const WorkbookReader::Result r = WorkbookReader::readFile(file);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // A failed run ends the bench with 1 and reports nothing, not even earlier runs.
        if (!r.ok()) {
            std::fprintf(stderr, "read-xls: %s\n", r.detail.toUtf8().constData());
            return 1;
        }
        // Every run reads the same file, so the last run's sizes stand for all of them.
        rows = r.table.rowCount();
        columns = r.table.columnCount();
        best = best < 0 ? ms : std::min(best, ms);
    }
    bench::report(QStringLiteral("read-xls rows"), rows, QStringLiteral("rows"));
    bench::report(QStringLiteral("read-xls columns"), columns, QStringLiteral("columns"));
    bench::report(QStringLiteral("read-xls reader"), best, QStringLiteral("ms"));
    bench::report(QStringLiteral("read-xls peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));

    QProcess python;
    // The system's python3, where the distribution's xlrd is installed.
    const QString interpreter = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    python.start(interpreter,
                 {QStringLiteral("-c"), QString::fromUtf8(XlrdScript), file, QString::number(runs)});
    // The peer figure counts only when python exits normally with code 0 within ten minutes;
    // otherwise the bench still exits 0 with its own figures.
    if (python.waitForFinished(600000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0) {
        const double xlrd = python.readAllStandardOutput().trimmed().toDouble();
        bench::report(QStringLiteral("read-xls xlrd"), xlrd, QStringLiteral("ms"));
        // Guarded against dividing by zero; above 1 means the reader was faster, for example 900
        // ms / 300 ms = 3x.
        if (best > 0)
            bench::report(QStringLiteral("read-xls xlrd / reader"), xlrd / best, QStringLiteral("x"));
    } else {
        std::fprintf(stderr, "read-xls: python3 with xlrd did not run; no peer figure\n");
    }
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("read-xls", "FILE.xls [RUNS]", false, readXls);
