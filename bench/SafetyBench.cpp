// Data safety under a hard stop and the restore job without its dialogs.
//
// crash-writes FOLDER N: a child process adds archive records with details,
// one transaction each, through the data engine, and prints each record id once
// its transaction committed; it is killed with SIGKILL at a random moment
// within a second of its first committed record, N times. After every kill
// the database is opened as the program opens it and must pass PRAGMA
// integrity_check with every reported record and its details present.
//
// restore-database ARCHIVE FOLDER: the main window's restore job on FOLDER;
// exits 1 when it refuses the archive or fails.
//
// backup-database FOLDER ARCHIVE: the main window's backup job of FOLDER (the
// register copied under its read lock, then archived); exits 1 when it is
// refused or fails. `backup FOLDER ARCHIVE` archives the folder's files as
// they lie, for comparison.
#include "BenchRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/DatabaseBackup.h"
#include "core/DatabaseRestore.h"
#include "core/VelBackupFile.h"
#include "platform/DataEngine.h"

namespace {

constexpr int DetailsPerRecord = 3;
// A kill falls at a random moment within this window after the child's first
// committed record.
constexpr int KillWindowMs = 1000;

int crashChild(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    Database db;
    db.open(args[0]);
    const QString prefix = args[1];
    for (int i = 0;; ++i) {
        const QString id = QStringLiteral("%1%2").arg(prefix).arg(i, 6, 10, QLatin1Char('0'));
        inTransaction(db, [&] {
            db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID,"
                                   " ARCHIVE_NAME, CREATE_NAME) VALUES (:R, '001', :I, :N, :C)"),
                    {{"R", id}, {"I", id}, {"N", QStringLiteral("断电测试档案%1").arg(i)}, {"C", QString(120, QChar(u'档'))}});
            for (int d = 0; d < DetailsPerRecord; ++d)
                db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID,"
                                       " DETAIL_ARCHIVE_NAME) VALUES (:R, :D, :N)"),
                        {{"R", id}, {"D", id + QStringLiteral("-%1").arg(d)}, {"N", QString(200, QChar(u'明'))}});
        });
        std::printf("%s\n", qPrintable(id));
        std::fflush(stdout);
    }
}

int crashWrites(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    const QString folder = args[0];
    const int runs = args[1].toInt();
    QDir().mkpath(folder);
    {
        Database db;
        db.open(folder); // the schema
    }
    QSet<QString> committed;
    int corrupt = 0, lost = 0;
    qint64 delays = 0;
    int fewest = std::numeric_limits<int>::max();
    QElapsedTimer total;
    total.start();
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("crash-writes-child"), folder, QStringLiteral("K%1-").arg(run, 4, 10, QLatin1Char('0'))});
        if (!child.waitForStarted(10000))
            return 1;
        // The kill moment counts from the child's first committed record, so
        // that a slow start (a loaded machine) never makes a kill land
        // before anything was written.
        QByteArray out;
        QElapsedTimer sinceStart;
        sinceStart.start();
        while (!out.contains('\n') && child.state() == QProcess::Running && sinceStart.elapsed() < 60000) {
            child.waitForReadyRead(50);
            out += child.readAllStandardOutput();
        }
        if (!out.contains('\n')) {
            std::fprintf(stderr, "run %d: the child committed nothing within a minute\n", run);
            child.kill();
            child.waitForFinished(10000);
            return 1;
        }
        const int delay = QRandomGenerator::global()->bounded(KillWindowMs);
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        while (sinceFirst.elapsed() < delay) {
            child.waitForReadyRead(int(std::max<qint64>(1, delay - sinceFirst.elapsed())));
            out += child.readAllStandardOutput();
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        delays += delay;
        out += child.readAllStandardOutput();
        int thisRun = 0;
        for (const QByteArray &line : out.split('\n'))
            if (!line.trimmed().isEmpty()) {
                committed.insert(QString::fromUtf8(line.trimmed()));
                ++thisRun;
            }
        fewest = std::min(fewest, thisRun);

        Database db;
        try {
            db.open(folder);
            if (db.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
                ++corrupt;
            QSet<QString> present;
            auto st = db.prepare(QStringLiteral("SELECT M.ARCHIVE_RECORD_ID, COUNT(D.DETAIL_RECORD_ID) FROM"
                                                " VEL_ARCHIVE_MASTER_TABLE M LEFT JOIN VEL_ARCHIVE_DETAIL_TABLE D"
                                                " ON D.ARCHIVE_RECORD_ID = M.ARCHIVE_RECORD_ID GROUP BY M.ARCHIVE_RECORD_ID"));
            while (st->step())
                if (st->value(1).toInt() == DetailsPerRecord)
                    present.insert(st->value(0).toString());
            for (const QString &id : committed)
                if (!present.contains(id))
                    ++lost;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "run %d: %s\n", run, e.what());
            ++corrupt;
        }
    }
    bench::report(QStringLiteral("crash-writes runs"), runs, QStringLiteral("kills"));
    bench::report(QStringLiteral("crash-writes kill delay after the first commit (mean)"),
                  runs > 0 ? double(delays) / runs : 0, QStringLiteral("ms"));
    bench::report(QStringLiteral("crash-writes committed transactions"), committed.size(), QStringLiteral("records"));
    bench::report(QStringLiteral("crash-writes fewest committed in one run"), runs > 0 ? fewest : 0,
                  QStringLiteral("records"));
    bench::report(QStringLiteral("crash-writes corrupt databases"), corrupt, QString());
    bench::report(QStringLiteral("crash-writes lost committed transactions"), lost, QString());
    bench::report(QStringLiteral("crash-writes time"), total.elapsed() / 1000.0, QStringLiteral("s"));
    return corrupt == 0 && lost == 0 ? 0 : 1;
}

int standardCrashWrites(const QStringList &)
{
    QTemporaryDir dir;
    return crashWrites({dir.path(), QStringLiteral("20")});
}

int restoreDatabase(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    TVelBackupFile backup;
    QString refusal;
    QString folder = args[1];
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    bool keptPrevious = false;
    const bool restored = DatabaseRestore::Run(backup, args[0], folder, refusal, &keptPrevious);
    if (!restored) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(refusal.isEmpty() ? TVelBackupFile::ErrorText(backup.LastError()) : refusal));
        return 1;
    }
    Database db;
    try {
        db.open(args[1]);
    } catch (const std::exception &e) {
        QString why;
        if (keptPrevious && DatabaseRestore::PutPreviousBack(args[1], &why))
            std::fprintf(stderr, "restored database does not open (%s); the previous one is back\n", e.what());
        else
            std::fprintf(stderr, "restored database does not open (%s); the previous one is not back (%s)%s%s\n",
                         e.what(), qPrintable(why), keptPrevious ? "; it lies in " : "",
                         keptPrevious ? qPrintable(DatabaseRestore::previousCopyPath(args[1])) : "");
        return 1;
    }
    std::printf("restored: %s\n", qPrintable(QDir(args[1]).filePath(QLatin1String(Database::FileName))));
    return 0;
}

int backupDatabase(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    TVelBackupFile backup;
    QString refusal;
    if (DatabaseBackup::Run(backup, args[0], args[1], refusal) != DatabaseBackup::Outcome::Written) {
        std::fprintf(stderr, "not written: %s\n",
                     qPrintable(refusal.isEmpty() ? TVelBackupFile::ErrorText(backup.LastError()) : refusal));
        return 1;
    }
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("crash-writes-child", "FOLDER PREFIX (used by crash-writes)", false, crashChild);
VEL_BENCH_SCENARIO("crash-writes", "FOLDER N", false, crashWrites);
VEL_BENCH_SCENARIO("crash-writes-20", "", true, standardCrashWrites);
VEL_BENCH_SCENARIO("restore-database", "ARCHIVE FOLDER", false, restoreDatabase);
VEL_BENCH_SCENARIO("backup-database", "FOLDER ARCHIVE", false, backupDatabase);
