/*
 * Mounts a size-limited tmpfs on a folder and fills it to a chosen amount of free room, so tests
 * can run writes into a full disk; a failed mkdir or mount is kept as text rather than thrown.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace testing_support {

SmallDisk::SmallDisk(const QString &folder, qint64 bytes) : m_folder(QDir::cleanPath(folder))
{
    if (!QDir().mkpath(m_folder)) {
        m_whyNot = QStringLiteral("the folder cannot be made");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        // The mount error text (e.g. for EPERM without root) is what SKIP_WITHOUT_SMALL_DISK
        // reports.
        m_whyNot = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts even while files there are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(m_folder).constData(), &st) != 0)
        throw std::runtime_error("the small disk cannot be measured");
    // Free bytes for unprivileged writers: e.g. 100 blocks of 4096 bytes give 409600.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

void SmallDisk::leaveFree(qint64 bytes)
{
    const qint64 free = freeBytes();
    if (free < bytes)
        throw std::runtime_error("the small disk has less room than asked for");
    if (free == bytes)
        return;
    // A fresh numbered name per call keeps a later call from truncating an earlier filler.
    QFile filler(QDir(m_folder).filePath(QStringLiteral("filler-%1").arg(++m_fills)));
    if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(free - bytes, 'x')) != free - bytes || !filler.flush())
        throw std::runtime_error("the small disk cannot be filled");
}

} // namespace testing_support
