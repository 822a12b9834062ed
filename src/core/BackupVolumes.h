#pragma once
// The files of a backup on disk: the drive names of removable volumes, the
// folders and files a backup reads, the archive flag's stamp, and the
// buffered writer and reader of one volume file.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include "core/BackupArchiveFormat.h"
#include "platform/FileWrites.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vel_backup {

constexpr const char *ArchivedStampAttr = "user.velarchives.backedup";

// "A:..." or "B:..." (either case): a removable drive. Returns the upper-case letter, or 0.
char driveLetter(const QString &path);

// The file behind a drive name: "A:/media/floppy/x" is "/media/floppy/x".
QString localPath(const QString &path);

// A folder as an absolute, clean path; a trailing "/" or "\" is a separator,
// and an empty folder is the current one.
QString absoluteFolder(QString folder);

QStringList sortedEntries(const QDir &dir, const QStringList &filters, QDir::Filters kind);

QByteArray archivedStamp(const struct stat &st);

bool sameDevice(const QString &a, const QString &b);

// Reads up to n bytes, going on after short reads; -1 on a read error.
qint64 readFully(QFile &f, char *data, qint64 n);

// Buffered writer of one volume file; counts the bytes of the volume.
// Writer of one volume file. The volume is written under a temporary name
// beside its own and takes its name only in close(), once complete and on
// the disk; a volume abandoned (a failure, a stop) leaves nothing behind, and
// an older file of that name stays as it was.
class ArchiveWriter
{
public:
    ~ArchiveWriter() { abandon(); }
    bool create(const QString &path)
    {
        abandon();
        m_buffer.clear();
        m_volumeBytes = 0;
        m_diskFull = false;
        m_file = std::make_unique<QSaveFile>(path);
        m_file->setDirectWriteFallback(false);
        m_ok = m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        if (!m_ok)
            m_file.reset();
        return m_ok;
    }
    void put(const char *data, qsizetype n)
    {
        m_buffer.append(data, n);
        m_volumeBytes += n;
        if (m_buffer.size() >= (1 << 18))
            flush();
    }
    void put(const QByteArray &bytes) { put(bytes.constData(), bytes.size()); }
    void putInt32(qint32 v)
    {
        char b[4];
        storeInt32(b, v);
        put(b, 4);
    }
    bool flush()
    {
        if (m_ok && m_file && !m_buffer.isEmpty())
            noteWrite(FileWrites::writeAll(m_file->handle(), m_buffer.constData(), m_buffer.size()));
        m_buffer.clear();
        return m_ok;
    }
    // The complete volume is flushed to the disk and renamed over its name.
    bool close()
    {
        if (!m_file)
            return false;
        bool ok = flush();
        if (ok)
            noteWrite(FileWrites::sync(m_file->handle()));
        ok = m_ok;
        if (!ok) {
            abandon();
            return false;
        }
        const QString name = m_file->fileName();
        ok = m_file->commit();
        m_file.reset();
        if (ok) {
            // The rename itself reaches the disk with the folder.
            const int dir = ::open(QFile::encodeName(QFileInfo(name).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
        return ok;
    }
    // Drops the volume being written: its temporary file is removed.
    void abandon()
    {
        if (!m_file)
            return;
        m_file->cancelWriting();
        m_file.reset();
        m_buffer.clear();
    }
    bool ok() const { return m_ok; }
    // A write failed because the disk had no room left.
    bool diskFull() const { return m_diskFull; }
    qint64 volumeBytes() const { return m_volumeBytes; }

private:
    void noteWrite(FileWrites::Outcome w)
    {
        if (w == FileWrites::Outcome::Written)
            return;
        m_ok = false;
        m_diskFull = w == FileWrites::Outcome::DiskFull;
    }
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_buffer;
    qint64 m_volumeBytes = 0;
    bool m_ok = false;
    bool m_diskFull = false;
};

// Buffered reader of one volume file. Every read is checked against the bytes
// the file holds: a short file is reported as such and never read past.
class ArchiveReader
{
public:
    enum Status { Ok, Short, IoError };

    ArchiveReader() : m_buffer(1 << 18) {}

    bool open(const QString &path)
    {
        close();
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        m_size = m_file.size();
        m_pos = 0;
        m_begin = m_end = 0;
        m_status = Ok;
        return true;
    }
    void close()
    {
        if (m_file.isOpen())
            m_file.close();
    }
    qint64 remaining() const { return m_size - m_pos; }
    Status status() const { return m_status; }

    bool read(char *dst, qint64 n)
    {
        if (m_status != Ok)
            return false;
        if (n > remaining())
            return fail(Short);
        while (n > 0) {
            if (m_begin == m_end && !refill())
                return false;
            const qint64 take = std::min<qint64>(n, m_end - m_begin);
            std::memcpy(dst, m_buffer.data() + m_begin, size_t(take));
            m_begin += take;
            m_pos += take;
            dst += take;
            n -= take;
        }
        return true;
    }
    bool readInt32(qint32 &v)
    {
        char b[4];
        if (!read(b, 4))
            return false;
        v = loadInt32(b);
        return true;
    }
    bool skip(qint64 n)
    {
        if (m_status != Ok)
            return false;
        if (n > remaining())
            return fail(Short);
        const qint64 inBuffer = m_end - m_begin;
        if (n <= inBuffer) {
            m_begin += n;
        } else {
            m_begin = m_end = 0;
            if (!m_file.seek(m_pos + n))
                return fail(IoError);
        }
        m_pos += n;
        return true;
    }

private:
    bool fail(Status s)
    {
        m_status = s;
        return false;
    }
    bool refill()
    {
        const qint64 r = m_file.read(m_buffer.data(), qint64(m_buffer.size()));
        if (r < 0)
            return fail(IoError);
        if (r == 0)
            return fail(Short); // the file shrank while being read
        m_begin = 0;
        m_end = r;
        return true;
    }

    QFile m_file;
    std::vector<char> m_buffer;
    qint64 m_size = 0;
    qint64 m_pos = 0;
    qint64 m_begin = 0;
    qint64 m_end = 0;
    Status m_status = Ok;
};

} // namespace vel_backup
