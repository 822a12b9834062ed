#include "platform/DataFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The claims of this process: one locked descriptor per folder, shared by
// every claim on it (the kernel's lock would refuse a second descriptor of the
// same process).
struct Held
{
    int fd = -1;
    int claims = 0;
};

// Never destroyed: a connection that static destruction closes at the
// process's end still finds them.
QMutex &heldMutex()
{
    static auto *m = new QMutex;
    return *m;
}

QHash<QString, Held> &held()
{
    static auto *h = new QHash<QString, Held>;
    return *h;
}

QString folderKey(const QString &folder)
{
    const QFileInfo fi(folder);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

// Opens and locks the lock file; -1 with `busy` set when another process
// holds it, -1 without it when no lock file can be had.
int lockFolder(const QString &key, bool &busy)
{
    busy = false;
    const QByteArray path = QFile::encodeName(QDir(key).filePath(QLatin1String(DataFolderLock::FileName)));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        busy = errno == EACCES || errno == EAGAIN;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

DataFolderInUseError::DataFolderInUseError(const QString &folder)
    : std::runtime_error(DataFolderLock::inUseText(folder).toStdString()), m_folder(folder)
{
}

QString DataFolderInUseError::message() const { return QString::fromStdString(what()); }

QString DataFolderLock::inUseText(const QString &folder)
{
    return QStringLiteral("数据文件夹 %1 正在被另一个运行中的档案管理系统使用，不能同时打开。\n请先退出正在使用该文件夹的程序。")
        .arg(QDir::toNativeSeparators(folder));
}

DataFolderLock::DataFolderLock(const QString &folder) : m_key(folder.isEmpty() ? QString() : folderKey(folder))
{
    if (m_key.isEmpty())
        return; // no folder, nothing to claim
    QMutexLocker lock(&heldMutex());
    Held &h = held()[m_key];
    if (h.claims == 0) {
        bool busy = false;
        h.fd = lockFolder(m_key, busy);
        if (busy) {
            held().remove(m_key);
            throw DataFolderInUseError(m_key);
        }
    }
    ++h.claims;
}

DataFolderLock::~DataFolderLock()
{
    if (m_key.isEmpty())
        return;
    QMutexLocker lock(&heldMutex());
    auto it = held().find(m_key);
    if (it == held().end())
        return;
    if (--it->claims > 0)
        return;
    if (it->fd >= 0)
        ::close(it->fd); // ends the lock
    held().erase(it);
}
