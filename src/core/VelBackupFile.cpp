#include "core/VelBackupFile.h"

#include "platform/DataFolderLock.h"
#include "platform/GbkText.h"
#include "platform/UserPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Room a volume keeps free for one more block (length field, block, end of run).
constexpr qint32 VolumeReserve = 16484;
// A fresh volume holds its run marker; below this limit it could hold no block.
constexpr qint32 SmallestVolume = VolumeReserve + 4 + 1;
// Longest stored name accepted when reading (longer than any path either system allows).
constexpr qint32 MaxNameLength = 4096;
constexpr char RunMarker[4] = {'E', 'C', '2', '\0'};
const QByteArray VolumePrefix = QByteArrayLiteral("NEXT:DISK");
const QByteArray FileListName = QByteArrayLiteral("FILE:LIST");
constexpr const char *ArchivedStampAttr = "user.velarchives.backedup";

int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case clFastest: return 1;
    case clNone: return 0;
    case clDefault: return Z_DEFAULT_COMPRESSION;
    case clMax: return 9;
    }
    return 1;
}

// ---- blocks on every core ------------------------------------------------------------
// Every block is a zlib stream of its own, so blocks are compressed and inflated
// on worker threads and written in their order: the archive is the same, byte
// for byte, as one thread makes it. A bounded number of blocks is in flight, so
// memory stays flat whatever the size of the files.

// A fixed set of threads running queued jobs.
class BlockWorkers
{
public:
    explicit BlockWorkers(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~BlockWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    void run(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }
    // `wanted` threads, or one per core for 0.
    static int threadCount(int wanted)
    {
        return wanted > 0 ? wanted : std::max(1, int(std::thread::hardware_concurrency()));
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

// One block on its way through a worker: what was read, what the worker made
// of it, and whether it is done.
struct Block
{
    // Not zero-filled: every byte used is written first.
    std::unique_ptr<char[]> sourceBytes {new char[TVelBackupFile::BlockSize]};
    std::unique_ptr<char[]> resultBytes {new char[TVelBackupFile::BlockSize]};
    qint64 size = 0;    // bytes in `source`
    qint32 length = 0;  // backup: the length field; restore: the stored one
    int produced = 0;   // restore: bytes inflated into `result`
    int error = 0;      // an error met while reading it, reported in its turn
    bool ok = true;     // the worker's codec succeeded
    bool endOfRun = false;
    bool done = false;
    std::mutex mutex;
    std::condition_variable finished;

    // Ready to carry another block.
    void clear()
    {
        size = 0;
        length = 0;
        produced = 0;
        error = 0;
        ok = true;
        endOfRun = false;
        done = false;
    }

    void markDone()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
    }
    void waitDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

// The deflate and inflate streams of a worker thread, reset for every block
// (which makes the same bytes as a fresh stream).
struct ThreadCodec
{
    z_stream deflater {};
    int deflateLevel = 0;
    bool deflaterReady = false;
    z_stream inflater {};
    bool inflaterReady = false;

    ~ThreadCodec()
    {
        if (deflaterReady)
            deflateEnd(&deflater);
        if (inflaterReady)
            inflateEnd(&inflater);
    }

    // The block as the archive stores it: length > 0 compressed into
    // `result`, length < 0 stored as read (its stream would not fit).
    void compress(Block &b, int level)
    {
        if (deflaterReady && deflateLevel != level) {
            deflateEnd(&deflater);
            deflaterReady = false;
        }
        if (!deflaterReady) {
            deflater = z_stream {};
            if (deflateInit(&deflater, level) != Z_OK) {
                b.ok = false;
                return;
            }
            deflaterReady = true;
            deflateLevel = level;
        } else if (deflateReset(&deflater) != Z_OK) {
            b.ok = false;
            return;
        }
        deflater.next_in = reinterpret_cast<Bytef *>(b.sourceBytes.get());
        deflater.avail_in = uInt(b.size);
        deflater.next_out = reinterpret_cast<Bytef *>(b.resultBytes.get());
        deflater.avail_out = uInt(TVelBackupFile::BlockSize);
        const int rc = deflate(&deflater, Z_FINISH);
        if (rc == Z_STREAM_END)
            b.length = qint32(TVelBackupFile::BlockSize - int(deflater.avail_out));
        else if (rc == Z_OK)
            b.length = -qint32(b.size);
        else
            b.ok = false;
    }

    // One complete stream, wholly used, that fits the block: anything else
    // (truncated, too long, a preset dictionary, bytes left over) is damage.
    void inflateBlock(Block &b)
    {
        if (!inflaterReady) {
            inflater = z_stream {};
            if (inflateInit(&inflater) != Z_OK) {
                b.ok = false;
                return;
            }
            inflaterReady = true;
        } else if (inflateReset(&inflater) != Z_OK) {
            b.ok = false;
            return;
        }
        inflater.next_in = reinterpret_cast<Bytef *>(b.sourceBytes.get());
        inflater.avail_in = uInt(b.size);
        inflater.next_out = reinterpret_cast<Bytef *>(b.resultBytes.get());
        inflater.avail_out = uInt(TVelBackupFile::BlockSize);
        if (inflate(&inflater, Z_NO_FLUSH) != Z_STREAM_END || inflater.avail_in != 0) {
            b.ok = false;
            return;
        }
        b.produced = TVelBackupFile::BlockSize - int(inflater.avail_out);
    }
};

// Blocks are used again rather than allocated for every 16 KB of a file: a
// finished block, wherever its last user drops it, goes back to the run's
// pool, and its buffers stay mapped.
class BlockPool : public std::enable_shared_from_this<BlockPool>
{
public:
    std::shared_ptr<Block> take()
    {
        Block *block = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                block = m_free.back().release();
                m_free.pop_back();
            }
        }
        if (block)
            block->clear();
        else
            block = new Block;
        std::weak_ptr<BlockPool> pool = weak_from_this();
        return std::shared_ptr<Block>(block, [pool](Block *b) {
            if (auto p = pool.lock())
                p->give(b);
            else
                delete b;
        });
    }

private:
    void give(Block *b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.emplace_back(b);
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Block>> m_free;
};

ThreadCodec &threadCodec()
{
    thread_local ThreadCodec codec;
    return codec;
}

// Blocks allowed in flight per worker thread.
constexpr int BlocksAheadPerThread = 4;

inline void storeInt32(char *p, qint32 v)
{
    const quint32 u = quint32(v);
    p[0] = char(u & 0xFF);
    p[1] = char((u >> 8) & 0xFF);
    p[2] = char((u >> 16) & 0xFF);
    p[3] = char((u >> 24) & 0xFF);
}

inline qint32 loadInt32(const char *p)
{
    const auto b = reinterpret_cast<const unsigned char *>(p);
    return qint32(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24));
}

// "A:..." or "B:..." (either case): a removable drive. Returns the upper-case letter, or 0.
char driveLetter(const QString &path)
{
    if (path.size() < 2 || path.at(1) != QLatin1Char(':'))
        return 0;
    const char c = path.at(0).toUpper().toLatin1();
    return (c == 'A' || c == 'B') ? c : 0;
}

// The file behind a drive name: "A:/media/floppy/x" is "/media/floppy/x".
QString localPath(const QString &path)
{
    return driveLetter(path) ? path.mid(2) : path;
}

// A folder as an absolute, clean path; a trailing "/" or "\" is a separator,
// and an empty folder is the current one.
QString absoluteFolder(QString folder)
{
    if (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// Lower-cases ASCII letters only, as the names in the archive are.
QString asciiFold(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

QStringList sortedEntries(const QDir &dir, const QStringList &filters, QDir::Filters kind)
{
    QStringList names = dir.entryList(filters, kind | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray archivedStamp(const struct stat &st)
{
    return QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec))
        + ':' + QByteArray::number(qint64(st.st_size));
}

bool sameDevice(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev;
}

// Reads up to n bytes, going on after short reads; -1 on a read error.
qint64 readFully(QFile &f, char *data, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const qint64 r = f.read(data + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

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
        if (m_ok && m_file && !m_buffer.isEmpty() && m_file->write(m_buffer) != m_buffer.size())
            m_ok = false;
        m_buffer.clear();
        return m_ok;
    }
    // The complete volume is flushed to the disk and renamed over its name.
    bool close()
    {
        if (!m_file)
            return false;
        bool ok = flush() && ::fsync(m_file->handle()) == 0;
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
    qint64 volumeBytes() const { return m_volumeBytes; }

private:
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_buffer;
    qint64 m_volumeBytes = 0;
    bool m_ok = false;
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

} // namespace

// ---------------------------------------------------------------------------
// Component

TVelBackupFile::TVelBackupFile(QObject *Owner) : QObject(Owner) {}

TVelBackupFile::~TVelBackupFile() = default;

void TVelBackupFile::setBackupMode(TBackupMode mode)
{
    if (mode == m_backupMode)
        return;
    m_backupMode = mode;
    if (mode == bmIncremental)
        SetArchiveFlag = true;
}

QString TVelBackupFile::ErrorText(int code)
{
    switch (code) {
    case ErrReadFile: return QStringLiteral("不能读文件");
    case ErrOverwrite: return QStringLiteral("覆盖文件失败");
    case ErrReadArchive: return QStringLiteral("不能读备份的文件");
    case ErrWriteArchive: return QStringLiteral("不能写备份的文件");
    case ErrInvalidArchive: return QStringLiteral("无效的备份文件");
    case ErrCompression: return QStringLiteral("压缩错误");
    case ErrFileIdentity: return QStringLiteral("不能建立临时文件去保存文件标示");
    }
    return QString();
}

void TVelBackupFile::DoError(int code)
{
    const QString text = ErrorText(code);
    if (OnError) {
        OnError(this, code, text);
        return;
    }
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Error;
    m.title = QStringLiteral("错误信息");
    m.text = text;
    m.buttons = QMessageBox::Ok;
    UserPrompts::show(m);
}

void TVelBackupFile::reportProgress(const QString &file, qint64 processed, qint64 total, bool &cont)
{
    if (!OnProgress)
        return;
    int percent = 100;
    if (total > 0)
        percent = int(std::clamp<qint64>(processed * 100 / total, 0, 100));
    OnProgress(this, file, percent, cont);
}

bool TVelBackupFile::askForDisk(quint16 disk, bool &cont)
{
    if (OnNeedDisk) {
        OnNeedDisk(this, disk, cont);
        return cont;
    }
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Information;
    m.title = QStringLiteral("提示信息");
    m.text = QStringLiteral("请插入一个空白的磁盘%1并且按《确定》按钮继续。").arg(disk);
    m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    cont = UserPrompts::show(m) == QMessageBox::Ok;
    return cont;
}

void TVelBackupFile::letEventsRun()
{
    // Keeps the window responsive; handling events after every block would cost
    // more than the block itself, so it is done every few milliseconds.
    if (!QCoreApplication::instance())
        return;
    if (m_eventsTimer.isValid() && m_eventsTimer.elapsed() < 25)
        return;
    QCoreApplication::processEvents();
    m_eventsTimer.restart();
}

qint32 TVelBackupFile::DosDateTime(qint64 secsSinceEpoch)
{
    const time_t t = time_t(secsSinceEpoch);
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year + 1900 < 1980)
        return qint32((1u << 21) | (1u << 16)); // 1980-01-01 00:00:00
    if (tm.tm_year + 1900 > 2107)
        return qint32((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u);
    const quint32 v = (quint32(tm.tm_year + 1900 - 1980) << 25) | (quint32(tm.tm_mon + 1) << 21)
        | (quint32(tm.tm_mday) << 16) | (quint32(tm.tm_hour) << 11) | (quint32(tm.tm_min) << 5)
        | quint32(tm.tm_sec / 2);
    return qint32(v);
}

bool TVelBackupFile::DosDateTimeToSecs(qint32 dosDateTime, qint64 &secsSinceEpoch)
{
    const quint32 v = quint32(dosDateTime);
    const int sec = int(v & 31) * 2;
    const int min = int((v >> 5) & 63);
    const int hour = int((v >> 11) & 31);
    const int day = int((v >> 16) & 31);
    const int month = int((v >> 21) & 15);
    const int year = int(v >> 25) + 1980;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || min > 59 || sec > 59)
        return false;
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    if (t == time_t(-1) || tm.tm_mday != day || tm.tm_mon != month - 1)
        return false; // no such day (30 February)
    secsSinceEpoch = qint64(t);
    return true;
}

bool TVelBackupFile::ArchiveFlag(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return true;
    char buf[96];
    const ssize_t n = ::getxattr(name.constData(), ArchivedStampAttr, buf, sizeof buf);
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
    const QString stem = dot > slash ? archive.left(dot) : archive;
    return stem + QLatin1Char('.') + digits;
}

// ---------------------------------------------------------------------------
// Backup

struct TVelBackupFile::BackupRun
{
    struct Item
    {
        QString path;       // the file as it is on disk
        QByteArray name;    // the name stored in the archive
        qint64 measured = 0; // bytes counted into TotalBytes
        bool identityList = false;
    };

    TVelBackupFile &self;
    std::vector<Item> items;
    QSet<QString> seen;
    QString destination;
    QString destinationAbs;
    QString destinationCanonical;
    qint32 limit = 0;
    qint64 total = 0;
    qint64 processed = 0;
    int volume = 1;
    bool cont = true;
    ArchiveWriter out;
    // The blocks of the current file read ahead of the writing, oldest first.
    std::shared_ptr<BlockPool> blocks = std::make_shared<BlockPool>();
    std::unique_ptr<BlockWorkers> workers;
    std::deque<std::shared_ptr<Block>> ahead;
    qint64 unread = 0;     // bytes of the current file not read yet
    bool readEnded = false;

    explicit BackupRun(TVelBackupFile &s) : self(s) {}
    ~BackupRun() { dropReadAhead(); }

    void fail(int code)
    {
        if (self.m_error == 0)
            self.m_error = code;
        cont = false;
    }

    void addFile(const QString &path)
    {
        const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (seen.contains(abs) || abs == destinationAbs)
            return;
        if (!destinationCanonical.isEmpty() && QFileInfo(abs).canonicalFilePath() == destinationCanonical)
            return; // the archive never contains itself
        if (self.m_backupMode == bmIncremental && !ArchiveFlag(abs))
            return;
        seen.insert(abs);
        items.push_back({abs, Gbk::asciiLower(Gbk::encode(abs)), 0, false});
    }

    // Every file lying directly in a folder, in name order.
    void collectFolder(const QString &source)
    {
        const QDir dir(absoluteFolder(source));
        for (const QString &name : sortedEntries(dir, {}, QDir::Files | QDir::Hidden))
            if (name != QLatin1String(DataFolderLock::FileName)) // the running program's claim, no data
                addFile(dir.filePath(name));
    }

    // One source: a path whose file part may hold wildcards, and
    // which takes the same files of every sub-folder (depth first, before the
    // folder's own) when it ends in " /s".
    void addSourceFiles(QString source)
    {
        bool recursive = false;
        if (source.endsWith(QLatin1String(" /s"), Qt::CaseInsensitive)) {
            recursive = true;
            source = source.left(source.size() - 3).trimmed();
        }
        const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : source.left(slash);
        const QString mask = source.mid(slash + 1);
        const QDir dir(QDir::cleanPath(QDir(folder).absolutePath()));
        if (recursive) {
            for (const QString &sub : sortedEntries(dir, {}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
                addSourceFiles(dir.filePath(sub) + QLatin1Char('/') + mask + QLatin1String(" /s"));
        }
        if (mask.isEmpty())
            return;
        if (mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'))) {
            const QString pattern = mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
            for (const QString &name : sortedEntries(dir, {pattern}, QDir::Files | QDir::Hidden))
                addFile(dir.filePath(name));
        } else if (QFileInfo(dir.filePath(mask)).isFile()) {
            addFile(dir.filePath(mask));
        }
    }

    // The next `size` bytes of the file are read block by block.
    void beginFile(qint64 size)
    {
        dropReadAhead();
        unread = size;
        readEnded = false;
    }

    // Blocks still in flight finish on their own; nothing waits for them.
    void dropReadAhead() { ahead.clear(); }

    // Reads blocks of the file and hands them to the workers until enough
    // are in flight. A read error or the file's early end becomes a block of
    // its own, met in its turn.
    void readAhead(QFile &file)
    {
        if (!workers)
            workers = std::make_unique<BlockWorkers>(BlockWorkers::threadCount(self.Threads));
        const size_t depth = size_t(BlockWorkers::threadCount(self.Threads) * BlocksAheadPerThread);
        const int level = zlibLevel(self.CompressionLevel);
        while (ahead.size() < depth && unread > 0 && !readEnded) {
            auto block = blocks->take();
            block->size = readFully(file, block->sourceBytes.get(), std::min<qint64>(unread, BlockSize));
            ahead.push_back(block);
            if (block->size <= 0) { // a read error, or the file became shorter since it was measured
                readEnded = true;
                block->markDone();
                break;
            }
            unread -= block->size;
            workers->run([block, level] {
                threadCodec().compress(*block, level);
                block->markDone();
            });
        }
    }

    std::shared_ptr<Block> nextBlock(QFile &file)
    {
        readAhead(file);
        if (ahead.empty())
            return nullptr;
        std::shared_ptr<Block> block = ahead.front();
        ahead.pop_front();
        block->waitDone();
        return block;
    }

    // One run of the current file into the current volume, then, when the
    // volume is full before the file's end, the change to the next volume.
    void writeDataRun(QFile &file, const QString &current, qint64 &remaining)
    {
        out.put(RunMarker, 4);
        while (remaining > 0 && cont && (limit == 0 || out.volumeBytes() < limit - VolumeReserve)) {
            const std::shared_ptr<Block> block = nextBlock(file);
            const qint64 n = block ? block->size : 0;
            if (n < 0) {
                fail(ErrReadFile);
                break;
            }
            if (n == 0) { // the file became shorter since it was measured
                remaining = 0;
                break;
            }
            remaining -= n;
            processed += n;
            if (!block->ok) {
                fail(ErrCompression);
                break;
            }
            const qint32 length = block->length;
            const char *data = length > 0 ? block->resultBytes.get() : block->sourceBytes.get();
            out.putInt32(length);
            out.put(data, std::abs(length));
            if (!out.ok()) {
                fail(ErrWriteArchive);
                break;
            }
            self.letEventsRun();
            self.reportProgress(current, processed, total, cont);
        }
        out.putInt32(0);
        if (!out.ok())
            fail(ErrWriteArchive);
        if (remaining <= 0 || !cont)
            return;

        ++volume;
        const QString digits = (QStringLiteral("00") + QString::number(volume)).right(3);
        out.putInt32(12);
        out.put(VolumePrefix + digits.toLatin1());
        if (!out.close()) {
            fail(ErrWriteArchive);
            return;
        }
        if (!self.askForDisk(quint16(volume), cont))
            return;
        destination = VolumeFileName(destination, digits);
        if (!out.create(destination))
            fail(ErrWriteArchive);
    }

    bool run(const QString &source, const QString &dest, bool sourceIsFolder)
    {
        self.m_error = 0;
        self.m_filesHandled = 0;

        if (const char drive = driveLetter(dest)) {
            UserPrompts::Message m;
            m.kind = UserPrompts::Kind::Warning;
            m.title = QStringLiteral("提示信息");
            m.text = QStringLiteral("请插入一个空白的软盘到驱动器") + QLatin1Char(drive);
            UserPrompts::show(m);
            if (self.MaxSize <= 0)
                self.MaxSize = FloppySize;
            limit = std::max(self.MaxSize, SmallestVolume);
        } else {
            self.MaxSize = 0;
        }
        destination = localPath(dest);
        destinationAbs = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
        destinationCanonical = QFileInfo(destination).canonicalFilePath();

        if (sourceIsFolder)
            collectFolder(source);
        else
            addSourceFiles(source);

        self.m_busy = true;
        self.reportProgress(QString(), 0, 1, cont);

        // Measuring, and the file-identity list.
        QByteArray identity;
        for (Item &item : items) {
            QFile f(item.path);
            if (!f.open(QIODevice::ReadOnly))
                continue; // vanished meanwhile: it stays in the list
            item.measured = f.size();
            total += item.measured;
            if (self.SaveFileID) {
                struct stat st {};
                ::fstat(f.handle(), &st);
                identity += item.name + '\t' + QByteArray::number(DosDateTime(st.st_mtim.tv_sec)) + '='
                    + QByteArray::number(item.measured) + "\r\n";
            }
        }
        const qsizetype fileCount = qsizetype(items.size());
        std::unique_ptr<QTemporaryFile> identityFile;
        if (self.SaveFileID) {
            identityFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/FIDXXXXXX"));
            if (!identityFile->open() || identityFile->write(identity) != identity.size() || !identityFile->flush()) {
                fail(ErrFileIdentity);
            } else {
                items.insert(items.begin(), Item {identityFile->fileName(), FileListName, identity.size(), true});
                total += identity.size();
            }
        }
        // The header's 32-bit fields cannot describe more.
        if (cont && (total > std::numeric_limits<qint32>::max() || fileCount > std::numeric_limits<qint32>::max()))
            fail(ErrWriteArchive);

        if (cont) {
            if (!out.create(destination)) {
                fail(ErrWriteArchive);
            } else {
                const QByteArray title = Gbk::encode(self.BackupTitle);
                out.putInt32(qint32(title.size()));
                out.put(title);
                out.putInt32(qint32(total));
                out.putInt32(qint32(fileCount));
                if (!out.ok())
                    fail(ErrWriteArchive);
            }
        }

        for (const Item &item : items) {
            if (!cont)
                break;
            if (!QFileInfo::exists(item.path))
                continue; // vanished: no entry, although FileCount counted it
            out.putInt32(qint32(item.name.size()));
            out.put(item.name);
            QFile file(item.path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                fail(ErrReadFile);
            } else {
                struct stat st {};
                ::fstat(file.handle(), &st);
                out.putInt32(DosDateTime(st.st_mtim.tv_sec));
                // A file that grew since it was measured is stored as measured,
                // so that the archive never holds more than its header states.
                qint64 remaining = std::min<qint64>(qint64(st.st_size), item.measured);
                beginFile(remaining);
                do {
                    writeDataRun(file, item.path, remaining);
                } while (cont && remaining > 0);
                dropReadAhead();
                if (!item.identityList && remaining <= 0 && self.m_error == 0)
                    ++self.m_filesHandled;
                file.close();
            }
            if (self.SetArchiveFlag && !item.identityList)
                ClearArchiveFlag(item.path);
        }

        bool result = false;
        if (cont) {
            out.putInt32(0);
            result = out.ok();
            if (!result)
                fail(ErrWriteArchive);
        }
        if (result) {
            if (!out.close()) {
                result = false;
                fail(ErrWriteArchive);
            }
        } else {
            out.abandon(); // a failed or stopped backup leaves no partial archive
        }
        identityFile.reset();
        bool ignored = true;
        self.reportProgress(QString(), 1, 1, ignored);
        self.m_busy = false;
        if (self.m_error != 0)
            self.DoError(self.m_error);
        return result && self.m_error == 0;
    }
};

bool TVelBackupFile::Backup(const QString &Source, const QString &Destination, bool SourceIsFolder)
{
    if (m_busy)
        return false;
    BackupRun run(*this);
    return run.run(Source, Destination, SourceIsFolder);
}

// ---------------------------------------------------------------------------
// Restore

struct TVelBackupFile::RestoreRun
{
    struct Pending
    {
        QString staged;
        QString target;
        qint32 fileDate = 0;
    };

    TVelBackupFile &self;
    ArchiveReader in;
    QString archivePath;
    QString targetFolder;
    qint64 total = 0;
    qint64 processed = 0;
    int volume = 1;
    bool cont = true;
    std::shared_ptr<BlockPool> blocks = std::make_shared<BlockPool>();
    std::unique_ptr<BlockWorkers> workers;

    // Staging: one private folder per target folder, on the target's file system.
    std::map<QString, std::unique_ptr<QTemporaryDir>> staging;
    std::vector<Pending> pending;
    QHash<QString, size_t> pendingIndex;              // target path -> pending
    QHash<QString, QHash<QString, QString>> folderNames; // folder -> folded name -> name
    std::vector<QString> createdFolders;
    int stagedCount = 0;

    // The file in progress (continued by the run at the start of the next volume).
    bool doRestore = false;
    QString currentTarget;
    qint32 currentDate = 0;
    size_t currentPending = 0;

    explicit RestoreRun(TVelBackupFile &s) : self(s) {}

    void fail(int code)
    {
        if (self.m_error == 0)
            self.m_error = code;
        cont = false;
    }
    // A read of the archive failed: damaged (too short) or unreadable.
    void readFailed() { fail(in.status() == ArchiveReader::IoError ? ErrReadArchive : ErrInvalidArchive); }

    bool readInt32(qint32 &v)
    {
        if (in.readInt32(v))
            return true;
        readFailed();
        return false;
    }

    // The file-name part of a stored name, as a name that stays inside its
    // folder; false for an empty, ".", ".." or control-character name.
    static bool fileNamePart(const QByteArray &stored, QString &name)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const uchar c = uchar(stored[i]);
            if (Gbk::isLeadByte(c) && i + 1 < stored.size()) {
                ++i; // a trail byte may look like "\" and is no separator
                continue;
            }
            if (c == '\\' || c == '/' || c == ':')
                start = i + 1;
        }
        const QByteArray part = stored.mid(start);
        for (const char c : part)
            if (uchar(c) < 0x20 || uchar(c) == 0x7F)
                return false;
        name = Gbk::decode(part);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
        for (const QChar c : name)
            if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0x7F)
                return false;
        return true;
    }

    // The target of a name: an existing file of the folder whose name matches
    // it without regard to case, else the name itself.
    QString resolveTarget(const QString &folder, const QString &name)
    {
        auto it = folderNames.find(folder);
        if (it == folderNames.end()) {
            QHash<QString, QString> names;
            const QDir dir(folder);
            for (const QString &n : sortedEntries(dir, {}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
                const QString key = asciiFold(n);
                if (!names.contains(key) || n == key)
                    names.insert(key, n);
            }
            it = folderNames.insert(folder, names);
        }
        const QString key = asciiFold(name);
        auto found = it->find(key);
        if (found == it->end())
            found = it->insert(key, name);
        return folder + QLatin1Char('/') + *found;
    }

    // Whether the target exists and its last-write DOS date-time; a file this
    // restore is about to write counts with the date it will get.
    void present(const QString &target, bool &exists, qint32 &date) const
    {
        if (auto it = pendingIndex.find(target); it != pendingIndex.end()) {
            exists = true;
            date = pending[*it].fileDate;
            return;
        }
        struct stat st {};
        exists = ::lstat(QFile::encodeName(target).constData(), &st) == 0;
        date = exists ? DosDateTime(st.st_mtim.tv_sec) : 0;
    }

    bool wanted(bool exists, qint32 presentDate, qint32 fileDate) const
    {
        switch (self.RestoreMode) {
        case rmAll: return true;
        case rmNoOverwrite: return !exists;
        case rmNewer: return !exists || presentDate < fileDate;
        case rmExisting: return exists;
        case rmExistingNewer: return exists && presentDate < fileDate;
        }
        return false;
    }

    // Creates the folder chain, remembering what it made so that a failed
    // restore can take it away again.
    bool makeFolder(const QString &folder)
    {
        if (QFileInfo(folder).isDir())
            return true;
        QStringList missing;
        QString f = folder;
        while (!QFileInfo::exists(f)) {
            missing.prepend(f);
            const QString parent = QFileInfo(f).path();
            if (parent == f)
                break;
            f = parent;
        }
        for (const QString &m : missing) {
            if (!QDir().mkdir(m))
                return false;
            createdFolders.push_back(m);
        }
        return QFileInfo(folder).isDir();
    }

    QTemporaryDir *stagingFor(const QString &folder)
    {
        auto it = staging.find(folder);
        if (it != staging.end())
            return it->second.get();
        // Beside the folder, so that a crash leaves nothing inside it; inside it
        // when the parent is not writable or lies on another file system.
        const QFileInfo fi(folder);
        auto dir = std::make_unique<QTemporaryDir>(fi.path() + QStringLiteral("/.") + fi.fileName()
                                                   + QStringLiteral(".restore-XXXXXX"));
        if (!dir->isValid() || !sameDevice(dir->path(), folder))
            dir = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/.restore-XXXXXX"));
        if (!dir->isValid())
            return nullptr;
        return staging.emplace(folder, std::move(dir)).first->second.get();
    }

    // A new staged file for a target; an earlier staged copy of the same target
    // (a name stored twice) is replaced.
    bool stage(const QString &target, qint32 fileDate, QFile &file)
    {
        QTemporaryDir *dir = stagingFor(QFileInfo(target).path());
        if (!dir)
            return false;
        const QString staged = dir->filePath(QString::number(++stagedCount));
        file.setFileName(staged);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return false;
        // A replaced file keeps its permissions.
        struct stat st {};
        if (::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(file.handle(), st.st_mode & 07777);
        if (auto it = pendingIndex.find(target); it != pendingIndex.end()) {
            QFile::remove(pending[*it].staged);
            pending[*it] = {staged, target, fileDate};
            currentPending = *it;
        } else {
            pendingIndex.insert(target, pending.size());
            currentPending = pending.size();
            pending.push_back({staged, target, fileDate});
        }
        return true;
    }

    // Reads the next block of a run (its length, then its bytes) and hands a
    // compressed one to the workers. An error met while reading is kept in the
    // block and reported when the block's turn comes, so errors come in the
    // order the archive holds them.
    std::shared_ptr<Block> readBlock()
    {
        auto block = blocks->take();
        const auto keep = [&](int code) {
            block->error = code;
            block->markDone();
            return block;
        };
        qint32 length = 0;
        if (!in.readInt32(length))
            return keep(in.status() == ArchiveReader::IoError ? ErrReadArchive : ErrInvalidArchive);
        if (length == 0) {
            block->endOfRun = true;
            block->markDone();
            return block;
        }
        if (length > BlockSize || length < -BlockSize) // also the smallest 32-bit integer
            return keep(ErrInvalidArchive);
        block->length = length;
        block->size = std::abs(length);
        if (!in.read(block->sourceBytes.get(), block->size))
            return keep(in.status() == ArchiveReader::IoError ? ErrReadArchive : ErrInvalidArchive);
        if (length < 0) {
            block->produced = int(block->size);
            block->markDone();
            return block;
        }
        if (!workers)
            workers = std::make_unique<BlockWorkers>(BlockWorkers::threadCount(self.Threads));
        workers->run([block] {
            threadCodec().inflateBlock(*block);
            block->markDone();
        });
        return block;
    }

    // Restored bytes go to the file in batches, each written on a thread of
    // its own while the next batch is filled; a batch is written only after
    // the one before it, and a failed write is reported before anything the
    // archive holds after it.
    static constexpr size_t WriteBatch = 1 << 20;
    std::vector<char> pendingOut;
    std::vector<char> writingOut;
    std::future<bool> writing;

    bool waitWrites()
    {
        if (writing.valid() && !writing.get()) {
            fail(ErrReadFile);
            return false;
        }
        return true;
    }

    bool flushOut(QFile &out)
    {
        if (!waitWrites())
            return false;
        if (pendingOut.empty())
            return true;
        std::swap(pendingOut, writingOut);
        pendingOut.clear();
        writing = std::async(std::launch::async, [&out, this] {
            const qint64 n = qint64(writingOut.size());
            return out.write(writingOut.data(), n) == n;
        });
        return true;
    }

    // The blocks of one run written to `out` in their order, inflated ahead.
    void restoreRunBlocks(QFile &out)
    {
        const auto flushAtEnd = qScopeGuard([&] {
            if (self.m_error == 0)
                flushOut(out);
            waitWrites();
            pendingOut.clear();
        });
        const size_t depth = size_t(BlockWorkers::threadCount(self.Threads) * BlocksAheadPerThread);
        std::deque<std::shared_ptr<Block>> ahead;
        bool runRead = false; // the end of the run (or an error) has been read
        do {
            while (!runRead && ahead.size() < depth) {
                ahead.push_back(readBlock());
                runRead = ahead.back()->endOfRun || ahead.back()->error != 0;
            }
            const std::shared_ptr<Block> block = ahead.front();
            ahead.pop_front();
            block->waitDone();
            if (block->endOfRun)
                return;
            const int produced = block->produced;
            if (block->error != 0 || !block->ok || processed + produced > total) {
                // A write failure before this block is the first error.
                if (waitWrites())
                    fail(block->error != 0 ? block->error : !block->ok ? ErrCompression : ErrInvalidArchive);
                return;
            }
            const char *data = block->length > 0 ? block->resultBytes.get() : block->sourceBytes.get();
            pendingOut.insert(pendingOut.end(), data, data + produced);
            if (pendingOut.size() >= WriteBatch && !flushOut(out))
                return;
            processed += produced;
            self.letEventsRun();
            self.reportProgress(currentTarget, processed, total, cont);
        } while (cont);
    }

    // One data run: written to `out` when restoring, else read over.
    void readDataRun(QFile *out)
    {
        char marker[4];
        if (!in.read(marker, 4)) {
            readFailed();
            return;
        }
        if (std::memcmp(marker, RunMarker, 4) != 0) {
            fail(ErrInvalidArchive);
            return;
        }
        if (out) {
            restoreRunBlocks(*out);
            return;
        }
        qint32 length = 0;
        do {
            if (!readInt32(length))
                return;
            if (length == 0)
                break;
            if (length > BlockSize || length < -BlockSize) { // also the smallest 32-bit integer
                fail(ErrInvalidArchive);
                return;
            }
            if (!in.skip(std::abs(length))) {
                readFailed();
                return;
            }
            self.letEventsRun();
        } while (cont);
    }

    void finishTarget(QFile &file)
    {
        if (self.OnFileRestored) {
            QString name = currentTarget;
            self.OnFileRestored(&self, name, file);
        }
        qint64 secs = 0;
        if (file.isOpen() && DosDateTimeToSecs(currentDate, secs)) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(secs), 0}};
            ::futimens(file.handle(), times);
        }
        file.close();
    }

    void entry(const QByteArray &name)
    {
        qint32 fileDate = 0;
        if (!readInt32(fileDate))
            return;
        doRestore = false;
        if (name == FileListName) { // the identity list is never written
            readDataRun(nullptr);
            return;
        }
        QString fileName;
        if (!fileNamePart(name, fileName)) {
            fail(ErrInvalidArchive);
            return;
        }
        QString target = resolveTarget(targetFolder, fileName);
        bool exists = false;
        qint32 presentDate = 0;
        present(target, exists, presentDate);
        bool restore = wanted(exists, presentDate, fileDate);
        currentTarget = target;
        if (self.OnRestoreFile) {
            self.OnRestoreFile(&self, target, fileDate, restore);
            if (restore && target != currentTarget)
                target = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
            currentTarget = target;
        }
        if (restore)
            restore = makeFolder(QFileInfo(target).path());
        if (!restore) {
            readDataRun(nullptr);
            return;
        }
        QFile file;
        if (!stage(target, fileDate, file)) {
            fail(ErrReadFile);
            return;
        }
        doRestore = true;
        currentDate = fileDate;
        readDataRun(&file);
        if (self.m_error != 0)
            return;
        ++self.m_filesHandled;
        finishTarget(file);
    }

    void nextVolume(const QByteArray &name)
    {
        const QByteArray digits = name.mid(VolumePrefix.size());
        const QByteArray expected = (QByteArrayLiteral("00") + QByteArray::number(volume + 1)).right(3);
        if (name.size() != VolumePrefix.size() + 3 || digits != expected) {
            fail(ErrInvalidArchive); // malformed, or not the next volume
            return;
        }
        in.close();
        const quint16 disk = quint16(digits.toInt());
        do {
            self.askForDisk(disk, cont);
            archivePath = VolumeFileName(archivePath, QString::fromLatin1(digits));
        } while (cont && !QFileInfo(archivePath).isFile());
        if (!cont)
            return;
        ++volume;
        if (!in.open(archivePath)) {
            fail(ErrReadArchive);
            return;
        }
        if (!doRestore) {
            readDataRun(nullptr);
            return;
        }
        QFile file(pending[currentPending].staged);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            fail(ErrReadFile);
            return;
        }
        readDataRun(&file);
        if (self.m_error == 0)
            finishTarget(file);
    }

    bool commit()
    {
        for (const Pending &p : pending) {
            struct stat st {};
            if (::lstat(QFile::encodeName(p.target).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                fail(ErrReadFile);
                return false;
            }
        }
        // The restored bytes reach the disk before any file is replaced, so a
        // crash during the renames cannot leave a replaced file without its
        // content.
        for (const Pending &p : pending) {
            const int fd = ::open(QFile::encodeName(p.staged).constData(), O_RDONLY | O_CLOEXEC);
            const bool synced = fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!synced) {
                fail(ErrReadFile);
                return false;
            }
        }
        if (self.OnCheckStaged)
            for (const Pending &p : pending)
                if (!self.OnCheckStaged(p.target, p.staged))
                    return false;
        // rename() replaces the target itself: a symbolic link in its place is
        // replaced, never written through.
        for (const Pending &p : pending) {
            if (::rename(QFile::encodeName(p.staged).constData(), QFile::encodeName(p.target).constData()) != 0) {
                fail(ErrReadFile);
                return false;
            }
        }
        return true;
    }

    void discard()
    {
        staging.clear(); // removes the staged files
        for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it)
            QDir().rmdir(*it);
    }

    bool run(const QString &archiveName, const QString &target)
    {
        self.m_error = 0;
        self.m_filesHandled = 0;
        archivePath = localPath(archiveName);
        if (!QFileInfo(archivePath).isFile())
            return false;
        targetFolder = absoluteFolder(target);

        self.m_busy = true;
        bool endMark = false;
        if (!in.open(archivePath)) {
            fail(ErrReadArchive);
        } else {
            qint32 titleLength = 0, fileCount = 0, totalBytes = 0;
            if (readInt32(titleLength)) {
                if (titleLength < 0 || titleLength > in.remaining())
                    fail(ErrInvalidArchive);
                else if (!in.skip(titleLength))
                    readFailed();
            }
            if (cont && readInt32(totalBytes) && readInt32(fileCount) && (totalBytes < 0 || fileCount < 0))
                fail(ErrInvalidArchive);
            total = totalBytes;
            while (cont) {
                qint32 length = 0;
                if (!readInt32(length))
                    break;
                if (length == 0) {
                    endMark = true;
                    break;
                }
                if (length < 0 || length > MaxNameLength || length > in.remaining()) {
                    fail(ErrInvalidArchive);
                    break;
                }
                QByteArray name(length, Qt::Uninitialized);
                if (!in.read(name.data(), length)) {
                    readFailed();
                    break;
                }
                if (name.startsWith(VolumePrefix))
                    nextVolume(name);
                else
                    entry(name);
            }
            in.close();
        }

        const bool complete = endMark && cont && self.m_error == 0;
        const bool committed = complete && commit();
        if (committed)
            staging.clear();
        else
            discard();
        const bool result = committed && self.m_error == 0;
        bool ignored = true;
        self.reportProgress(QString(), 1, 1, ignored);
        self.m_busy = false;
        if (self.m_error != 0)
            self.DoError(self.m_error);
        return result;
    }
};

namespace {

// A folder that a restore's staging made: this user's own directory (not a
// link) holding regular files only, which are removed with it.
bool removeStagingFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    const QDir dir(path);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        struct stat f {};
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &f) != 0 || !S_ISREG(f.st_mode))
            return false;
    }
    for (const QString &name : names)
        if (::unlink(QFile::encodeName(dir.filePath(name)).constData()) != 0)
            return false;
    return ::rmdir(native.constData()) == 0;
}

} // namespace

int TVelBackupFile::RemoveLeftStaging(const QString &folder)
{
    const QFileInfo fi(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    if (fi.fileName().isEmpty())
        return 0;
    // QTemporaryDir fills the six X of the pattern with letters and digits.
    static const QString tail = QStringLiteral("\\.restore-[A-Za-z0-9]{6}");
    const QRegularExpression beside(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.") + QRegularExpression::escape(fi.fileName()) + tail));
    const QRegularExpression inside(QRegularExpression::anchoredPattern(tail));
    int removed = 0;
    const auto sweep = [&](const QString &where, const QRegularExpression &pattern) {
        const QDir dir(where);
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            if (pattern.match(name).hasMatch() && removeStagingFolder(dir.filePath(name)))
                ++removed;
    };
    sweep(fi.path(), beside);
    sweep(fi.filePath(), inside);
    return removed;
}

bool TVelBackupFile::Restore(const QString &ArchiveName, const QString &TargetFolder)
{
    if (m_busy)
        return false;
    RestoreRun run(*this);
    return run.run(ArchiveName, TargetFolder);
}
