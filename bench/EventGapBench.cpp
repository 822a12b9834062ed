// The longest wait of the window thread's events during the register's long
// jobs: the repair of every table (as the repair window runs it), the backup
// (the register's copy and the archive, then the packing) and the restore, on
// a generated register. `event-gaps RECORDS [BACKUP_RECORDS]`: the repair and
// the restore on RECORDS records (default 100,000), the backup on
// BACKUP_RECORDS (default RECORDS). A timer that fires at every pass of the
// event loop measures the gaps; each job's longest is reported with its time.
#include "ArchiveRegister.h"
#include "BenchRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/DataRebuildForm.h"
#include "core/DataModule.h"
#include "core/DatabaseBackup.h"
#include "core/DatabaseRestore.h"
#include "core/GlobalVarUnit.h"
#include "core/VelBackupFile.h"
#include "core/VelPackTable.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"

namespace {

// The longest time between two passes of the event loop while it lives.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_total.start();
        m_timer.start();
    }
    // Reports "<job> longest event gap" and "<job> time", in milliseconds.
    void report(const char *job)
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_since.elapsed());
        bench::report(QStringLiteral("%1 longest event gap").arg(QLatin1String(job)), double(m_longest), "ms");
        bench::report(QStringLiteral("%1 time").arg(QLatin1String(job)), double(m_total.elapsed()), "ms");
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since, m_total;
    qint64 m_longest = 0;
};

void registerOf(const QString &folder, int records)
{
    QDir().mkpath(folder);
    Database db;
    db.open(folder);
    bench::fillRegister(db, records);
}

int eventGaps(const QStringList &args)
{
    const int records = args.value(0, QStringLiteral("100000")).toInt();
    const int backupRecords = args.size() > 1 ? args[1].toInt() : records;
    if (records <= 0 || backupRecords <= 0)
        return 2;
    UserPrompts::setMessageHandler([](const UserPrompts::Message &m) {
        std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
        return QMessageBox::Yes;
    });
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    const QString archive = work.filePath(QStringLiteral("register.vel"));
    Database &db = Database::instance();

    // The backup: the register's copy and the archive, then the packing.
    registerOf(data, backupRecords);
    db.open(data);
    {
        TVelBackupFile backup;
        TDatabase connection;
        TVelPackTable pack;
        pack.DataBase = &connection;
        QString refusal;
        GapMeter gaps;
        const auto written = DatabaseBackup::Run(backup, data + QLatin1Char('/'), archive, refusal);
        const QString packing = pack.TryPackTables();
        gaps.report("backup");
        if (written != DatabaseBackup::Outcome::Written || !packing.isEmpty()) {
            std::fprintf(stderr, "the backup failed: %s%s\n", qPrintable(refusal), qPrintable(packing));
            return 1;
        }
    }
    if (backupRecords != records) {
        db.close();
        QDir(data).removeRecursively();
        registerOf(data, records);
        db.open(data);
        TVelBackupFile backup;
        QString refusal;
        if (DatabaseBackup::Run(backup, data + QLatin1Char('/'), archive, refusal) != DatabaseBackup::Outcome::Written)
            return 1;
    }

    // The repair, as its window runs it.
    DatabaseFolder = data;
    {
        TDataRebuildForm form;
        GapMeter gaps;
        form.RepairTables();
        gaps.report("repair");
        if (!form.RepairMessages().isEmpty()) {
            std::fprintf(stderr, "the repair said: %s\n", qPrintable(form.RepairMessages().join('\n')));
            return 1;
        }
    }

    // The restore of the archive, the connection opened again after it.
    {
        TVelBackupFile backup;
        QString refusal;
        bool kept = false;
        GapMeter gaps;
        const bool restored = DatabaseRestore::Run(backup, archive, data + QLatin1Char('/'), refusal, &kept, &db);
        if (restored)
            db.open(data);
        gaps.report("restore");
        if (!restored) {
            std::fprintf(stderr, "the restore failed: %s\n", qPrintable(refusal));
            return 1;
        }
    }
    db.close();
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("event-gaps", "[RECORDS] [BACKUP_RECORDS]  (default 100000)", false, eventGaps);
