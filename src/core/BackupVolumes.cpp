/*
 * Helpers for the files a backup touches: removable-drive names, absolute folder paths, sorted
 * directory listings, reads that survive short reads, and volume file names. The archive flag is
 * an extended attribute holding the file's modification time and size as of its last backup;
 * ClearArchiveFlag writes it from a fresh stat, and ArchiveFlag compares it with one, so any later
 * change flags the file again.
 */
#include "core/BackupVolumes.h"

#include <sys/xattr.h>

namespace vel_backup {

char driveLetter(const QString &path)
{
    if (path.size() < 2 || path.at(1) != QLatin1Char(':'))
        return 0;
    const char c = path.at(0).toUpper().toLatin1();
    // Only A and B count as drive letters, so "C:/x" gives 0 and localPath keeps it whole.
    return (c == 'A' || c == 'B') ? c : 0;
}

QString localPath(const QString &path)
{
    return driveLetter(path) ? path.mid(2) : path;
}

QString absoluteFolder(QString folder)
{
    // The size check keeps a lone "/" as the root instead of chopping it to empty.
    if (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QStringList sortedEntries(const QDir &dir, const QStringList &filters, QDir::Filters kind)
{
    QStringList names = dir.entryList(filters, kind | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray archivedStamp(const struct stat &st)
{
    // A modification time of 1700 s and 5 ns with 42 bytes gives "1700.5:42".
    return QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec))
        + ':' + QByteArray::number(qint64(st.st_size));
}

bool sameDevice(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev;
}

qint64 readFully(QFile &f, char *data, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const qint64 r = f.read(data + got, n - got);
        if (r < 0)
            return -1;
        // End of file stops early, so the caller gets fewer than n bytes.
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

} // namespace vel_backup

using namespace vel_backup;

bool TVelBackupFile::ArchiveFlag(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // A file that cannot be stat'ed counts as needing backup.
    if (::stat(name.constData(), &st) != 0)
        return true;
    char buf[96];
    const ssize_t n = ::getxattr(name.constData(), ArchivedStampAttr, buf, sizeof buf);
    // A missing stamp, or one too long for the buffer, also reads as flagged.
    if (n <= 0)
        return true;
    return QByteArray(buf, int(n)) != archivedStamp(st);
}

bool TVelBackupFile::ClearArchiveFlag(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    const QByteArray stamp = archivedStamp(st);
    return ::setxattr(name.constData(), ArchivedStampAttr, stamp.constData(), size_t(stamp.size()), 0) == 0;
}

QString TVelBackupFile::VolumeFileName(const QString &archive, const QString &digits)
{
    const qsizetype slash = archive.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = archive.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash: "/a/x.tar" with "001" gives "/a/x.001", but "/a.b/c"
    // gives "/a.b/c.001".
    const QString stem = dot > slash ? archive.left(dot) : archive;
    return stem + QLatin1Char('.') + digits;
}
