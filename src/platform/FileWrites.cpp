#include "platform/FileWrites.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace FileWrites {

namespace {
Outcome failureOf(int error) { return error == ENOSPC || error == EDQUOT ? Outcome::DiskFull : Outcome::Failed; }
} // namespace

Outcome writeAll(int fd, const char *data, qint64 n)
{
    if (fd < 0)
        return Outcome::Failed;
    while (n > 0) {
        const ssize_t written = ::write(fd, data, size_t(n));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failureOf(errno);
        }
        if (written == 0)
            return Outcome::Failed;
        data += written;
        n -= written;
    }
    return Outcome::Written;
}

Outcome sync(int fd)
{
    if (fd < 0)
        return Outcome::Failed;
    return ::fsync(fd) == 0 ? Outcome::Written : failureOf(errno);
}

Outcome syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Outcome::Failed;
    // A file system that keeps no folder of its own to flush answers EINVAL:
    // its entries are as safe as it makes them.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    return flushed ? Outcome::Written : failureOf(error);
}

} // namespace FileWrites
