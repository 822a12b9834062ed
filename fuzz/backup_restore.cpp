// Restores arbitrary bytes as a backup archive into a fresh folder each run.
// The input is split into volume files at the separator "@VOL@" (the first
// part is the archive, the following ones its .002, .003, ... volumes). The
// target folder starts with one file in it.
//
// Checked after every run: nothing but the archive's volumes and the target
// folder exists in the run's folder (no staging left behind, nothing written
// beside or above the target); the target holds only regular files; and a
// failed restore left the target exactly as it was.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/VelBackupFile.h"

namespace {

const QByteArray Separator = QByteArrayLiteral("@VOL@");
const QByteArray ExistingContent = QByteArrayLiteral("present before the restore");

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_backup_restore: %s\n", what);
        std::abort();
    }
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir root;
    check(root.isValid(), "no temporary folder");
    const QDir base(root.path());
    base.mkdir(QStringLiteral("arc"));
    base.mkpath(QStringLiteral("work/target"));
    const QString archive = base.filePath(QStringLiteral("arc/backup.vel"));
    const QString target = base.filePath(QStringLiteral("work/target"));
    const QString existing = target + QStringLiteral("/Existing.DB");
    check(writeFile(existing, ExistingContent), "cannot prepare the target");

    // The archive and its volumes.
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList volumes;
    qsizetype from = 0;
    for (int n = 1; n <= 999; ++n) {
        const qsizetype at = input.indexOf(Separator, from);
        const QByteArray part = input.mid(from, at < 0 ? -1 : at - from);
        const QString name = n == 1 ? archive
                                    : TVelBackupFile::VolumeFileName(
                                          archive, (QStringLiteral("00") + QString::number(n)).right(3));
        check(writeFile(name, part), "cannot write a volume");
        volumes << QFileInfo(name).fileName();
        if (at < 0)
            break;
        from = at + Separator.size();
    }

    TVelBackupFile f;
    f.OnError = [](TVelBackupFile *, int, const QString &) {};
    f.OnNeedDisk = [&](TVelBackupFile *, quint16 disk, bool &cont) { cont = disk <= volumes.size(); };
    const bool ok = f.Restore(archive, target);

    QStringList arc = QDir(base.filePath(QStringLiteral("arc"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    volumes.sort();
    arc.sort();
    check(arc == volumes, "the archive folder changed");
    check(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
              == QStringList({QStringLiteral("arc"), QStringLiteral("work")}),
          "something appeared beside the archive and work folders");
    check(QDir(base.filePath(QStringLiteral("work"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
              == QStringList({QStringLiteral("target")}),
          "something appeared beside the target");
    const QFileInfoList restored = QDir(target).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &fi : restored)
        check(fi.isFile() && !fi.isSymLink(), "the target holds something other than a file");
    if (!ok) {
        check(restored.size() == 1 && restored.first().fileName() == QStringLiteral("Existing.DB")
                  && readFile(existing) == ExistingContent,
              "a failed restore changed the target");
    }
    return 0;
}
