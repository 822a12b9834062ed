// `attach FILE FOLDER`: attaches one file as a document of an archive record
// in the program folder FOLDER (database in FOLDER/Data, bodies in
// FOLDER/DataFile) through the editor's own steps (streamed copy under a
// temporary name behind the busy window, flushed; swapped in under the
// record id; row written),
// and prints time and peak memory beside `cp` of the same file into the
// same folder, run as a child process.
#include "BenchRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/AttachmentStore.h"
#include "core/GlobalVarUnit.h"
#include "platform/DataEngine.h"
#include "records/AttachmentActions.h"

namespace {

struct ChildRun
{
    double seconds = -1;
    double peakMiB = 0;
};

ChildRun runChild(const QStringList &command)
{
    std::vector<QByteArray> args;
    for (const QString &a : command)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage ru{};
    ChildRun run;
    if (pid > 0 && ::wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.seconds = clock.nsecsElapsed() / 1e9;
        run.peakMiB = double(ru.ru_maxrss) / 1024.0;
    }
    return run;
}

int attachScenario(const QStringList &args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: attach FILE FOLDER\n");
        return 2;
    }
    const QString file = QFileInfo(args[0]).absoluteFilePath();
    const QString folder = QFileInfo(args[1]).absoluteFilePath();
    if (!QFileInfo(file).isFile() || !QDir().mkpath(folder + QStringLiteral("/Data"))) {
        std::fprintf(stderr, "no such file, or the folder cannot be made\n");
        return 1;
    }
    ProgramFolder = folder;
    CurrentUserName = QStringLiteral("bench");
    Database &db = Database::instance();
    db.open(folder + QStringLiteral("/Data"));
    const double mib = QFileInfo(file).size() / (1024.0 * 1024.0);

    QElapsedTimer clock;
    clock.start();
    QString staged;
    // As the editor does it: behind the busy window, its bar following the copy.
    if (AttachmentActions::StageWithProgress(nullptr, file, staged) != AttachmentStore::CopyResult::Ok) {
        std::fprintf(stderr, "copy failed\n");
        return 1;
    }
    const QString id = QStringLiteral("A") + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss"));
    {
        AttachmentStore::BodySwap swap(staged, id);
        if (!swap.Ok()) {
            AttachmentStore::DiscardStaged(staged);
            std::fprintf(stderr, "swap failed\n");
            return 1;
        }
        inTransaction(db, [&] {
            db.exec(QStringLiteral("INSERT INTO VEL_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                                   "FILE_TITLE_NAME, FILE_ORDER, CREATE_NAME) VALUES (:ID, 'BENCH', :T, 1, 'bench')"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("T"), QFileInfo(file).fileName()}});
        });
        swap.Commit();
    }
    const double attachSeconds = clock.nsecsElapsed() / 1e9;
    const double attachPeak = bench::peakMemoryMiB();

    const QString cpTarget = folder + QStringLiteral("/cp-copy.bin");
    const ChildRun cp = runChild({QStringLiteral("cp"), file, cpTarget});
    const ChildRun cpSync = runChild({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync -d \"$1\""), file, cpTarget});
    QFile::remove(cpTarget);

    bench::report(QStringLiteral("file size"), mib, QStringLiteral("MiB"));
    bench::report(QStringLiteral("attach time (copy, fsync, swap, row)"), attachSeconds, QStringLiteral("s"));
    bench::report(QStringLiteral("attach peak memory (whole process)"), attachPeak, QStringLiteral("MiB"));
    bench::report(QStringLiteral("cp time"), cp.seconds, QStringLiteral("s"));
    bench::report(QStringLiteral("cp peak memory"), cp.peakMiB, QStringLiteral("MiB"));
    bench::report(QStringLiteral("cp + sync time"), cpSync.seconds, QStringLiteral("s"));
    if (cp.seconds > 0)
        bench::report(QStringLiteral("attach / cp"), attachSeconds / cp.seconds, QStringLiteral("x"));
    std::printf("stored as %s\n", AttachmentStore::BodyPath(id).toUtf8().constData());
    db.close();
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("attach", "FILE FOLDER", false, attachScenario);
