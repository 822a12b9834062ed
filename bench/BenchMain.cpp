/*
 * Runs one benchmark scenario chosen by name on the command line, or every scenario marked
 * standard when the name is `all`. The registry is filled by the VEL_BENCH_SCENARIO static
 * initializers of the other bench files before main starts. The file also holds the shared helpers
 * the scenarios call: printing figures, reading peak memory, timing the sqlite3 shell, warming the
 * file cache and pinning to one processor.
 */
#include "BenchRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>
#include <sched.h>
#include <map>
#include <string>
#include <sys/resource.h>

#include "platform/ChineseFonts.h"
#include "platform/QtTranslations.h"

namespace bench {

// The map is a function-local static, so it already exists when the first static registration
// runs, whatever order the files are initialized in.
static std::map<std::string, Scenario> &scenarios()
{
    static std::map<std::string, Scenario> s;
    return s;
}

bool registerScenario(const Scenario &s)
{
    // A second scenario with the same name replaces the first.
    scenarios()[s.name] = s;
    return true;
}

void report(const QString &name, double value, const QString &unit)
{
    std::printf("%s: %.3f %s\n", name.toUtf8().constData(), value, unit.toUtf8().constData());
    std::fflush(stdout);
}

double peakMemoryMiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // On Linux ru_maxrss is given in kilobytes, so dividing by 1024 gives MiB.
    return double(ru.ru_maxrss) / 1024.0;
}

double shellMilliseconds(const QString &file, const QString &sql)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(shell, {file, sql});
    // The shell gets ten minutes. A timeout or a non-zero exit code gives -1. The measured time
    // includes starting the process.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

void readThrough(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (f.read(chunk.data(), chunk.size()) > 0) {
    }
}

void stayOnThisProcessor()
{
    // If the current processor cannot be read, the process is left unpinned. Affinity set here is
    // inherited by child processes started afterwards.
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

} // namespace bench

static void usage()
{
    std::fprintf(stderr, "usage: velarchives-bench SCENARIO [ARGS...]\n  all  run every standard scenario\n");
    for (const auto &[name, s] : bench::scenarios())
        std::fprintf(stderr, "  %s %s%s\n", name.c_str(), s.usage, s.standard ? "  (standard)" : "");
}

int main(int argc, char **argv)
{
    // Unless a platform is already set, windows go offscreen, so scenarios also run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ChineseFonts::install();
    // Windows shown by the drivers look as in the program: Qt's own texts,
    // dates and sizes in Chinese.
    QtTranslations::install(app);
    QtTranslations::useChineseLocale();
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const std::string name = args.first().toStdString();
    if (name == "all") {
        int rc = 0;
        // The map is sorted, so scenarios run in name order, each with no arguments. The exit
        // codes are OR-ed together, so any failure makes the result non-zero; for example, 1 | 2
        // gives 3.
        for (const auto &[n, s] : bench::scenarios()) {
            if (!s.standard)
                continue;
            std::printf("== %s\n", n.c_str());
            std::fflush(stdout);
            rc |= s.run({});
        }
        return rc;
    }
    auto it = bench::scenarios().find(name);
    if (it == bench::scenarios().end()) {
        usage();
        return 2;
    }
    return it->second.run(args.mid(1));
}
