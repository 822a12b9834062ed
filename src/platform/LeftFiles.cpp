#include "platform/LeftFiles.h"

#include "platform/ScopeGuards.h"

#include <QFile>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace LeftFiles {

namespace {

// Closes a descriptor on leaving the scope (one that failed to open too).
auto closing(int fd)
{
    return onScopeExit([fd] {
        if (fd >= 0)
            ::close(fd);
    });
}

const int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether the open folder `fd` is a directory of this user.
bool ownFolder(int fd)
{
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The names of the entries of the open folder `fd` ("." and ".." left out),
// read through a descriptor of its own; false when it cannot be read.
bool entriesOf(int fd, std::vector<QByteArray> &names)
{
    const int copy = ::dup(fd);
    if (copy < 0)
        return false;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

// Whether the entry `name` of the open folder `fd` is a regular file of this
// user (never followed when it is a link).
bool ownFile(int fd, const QByteArray &name)
{
    struct stat st {};
    return ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
           && st.st_uid == ::getuid();
}

} // namespace

FolderLock::FolderLock(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), FolderFlags);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool removeFolder(const QString &parent, const QString &name, const OwnName &own)
{
    const int up = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeUp = closing(up);
    if (up < 0)
        return false;
    const QByteArray folderName = QFile::encodeName(name);
    const int folder = ::openat(up, folderName.constData(), FolderFlags);
    const auto closeFolder = closing(folder);
    // A running job keeps its folder locked: never swept from under it.
    if (!ownFolder(folder) || ::flock(folder, LOCK_EX | LOCK_NB) != 0)
        return false;
    std::vector<QByteArray> names;
    if (!entriesOf(folder, names))
        return false;
    for (const QByteArray &entry : names)
        if (!own(QFile::decodeName(entry)) || !ownFile(folder, entry))
            return false;
    for (const QByteArray &entry : names)
        if (::unlinkat(folder, entry.constData(), 0) != 0)
            return false;
    // Fails, leaving the folder, when something came into it meanwhile.
    return ::unlinkat(up, folderName.constData(), AT_REMOVEDIR) == 0;
}

int removeFolders(const QString &parent, const QRegularExpression &pattern, const OwnName &own)
{
    const int up = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeUp = closing(up);
    std::vector<QByteArray> names;
    if (up < 0 || !entriesOf(up, names))
        return 0;
    int removed = 0;
    for (const QByteArray &entry : names) {
        const QString name = QFile::decodeName(entry);
        if (pattern.match(name).hasMatch() && removeFolder(parent, name, own))
            ++removed;
    }
    return removed;
}

int removeFiles(const QString &folder, const QStringList &names)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), FolderFlags);
    const auto closeDir = closing(dir);
    if (!ownFolder(dir))
        return 0;
    int removed = 0;
    for (const QString &name : names) {
        const QByteArray entry = QFile::encodeName(name);
        if (ownFile(dir, entry) && ::unlinkat(dir, entry.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace LeftFiles
