#pragma once
// The benchmark driver's scenarios. Each bench/*.cpp registers its own with
// VEL_BENCH_SCENARIO; `velarchives-bench NAME ARGS...` runs one, and
// `velarchives-bench all` runs every standard scenario. Output: one line a figure.
#include <QString>
#include <QStringList>
#include <functional>

namespace bench {

using ScenarioFn = std::function<int(const QStringList &args)>;

struct Scenario
{
    const char *name;
    const char *usage;
    bool standard; // run by `all` (make bench)
    ScenarioFn run;
};

bool registerScenario(const Scenario &s);

// Prints "name: value unit".
void report(const QString &name, double value, const QString &unit);
// Peak resident set size of this process, in MiB.
double peakMemoryMiB();
// Milliseconds the sqlite3 shell takes to run `sql` on the database `file`
// with its rows going to /dev/null (the peer figure of the benchmarks); -1
// when the shell is not installed or fails.
double shellMilliseconds(const QString &file, const QString &sql);
// Reads `file` once from end to end, so that a figure taken next and its
// peer's both find it in the system's file cache: whichever runs first
// would otherwise carry the disk alone.
void readThrough(const QString &file);
// Keeps this process, and the processes it starts from now on, on the
// processor it runs on now.
void stayOnThisProcessor();

} // namespace bench

#define VEL_BENCH_CONCAT2(a, b) a##b
#define VEL_BENCH_CONCAT(a, b) VEL_BENCH_CONCAT2(a, b)
#define VEL_BENCH_SCENARIO(name, usage, standard, fn) \
    static const bool VEL_BENCH_CONCAT(vel_bench_reg_, __LINE__) = \
        ::bench::registerScenario({name, usage, standard, fn})
