// The backup job: the files a source names, measured, cut into blocks that the
// workers compress, and written in their order into one or more volumes.
#include "core/BackupArchiveFormat.h"
#include "core/BackupVolumes.h"
#include "core/BackupWorkers.h"
#include "core/VelBackupFile.h"

#include "platform/DataFolderLock.h"
#include "platform/GbkText.h"
#include "platform/JobEvents.h"
#include "platform/UserPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <limits>
#include <deque>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace vel_backup;

struct TVelBackupFile::BackupRun
{
    struct Item
    {
        QString path;       // the file the archive names
        QString readFrom;   // the file its bytes are read from (path, unless OnBackupFile named another)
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
        // An archive that could not be written for want of room says so.
        if (code == ErrWriteArchive && out.diskFull())
            code = ErrDiskFull;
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
        QString readFrom = abs;
        bool doBackup = true;
        if (self.OnBackupFile)
            self.OnBackupFile(&self, abs, readFrom, doBackup);
        if (!doBackup)
            return;
        items.push_back({abs, readFrom, Gbk::asciiLower(Gbk::encode(abs)), 0, false});
    }

    // When the file the archive names was last written: the date of the file
    // read (`read`, its stat), or of the named file when its bytes come from
    // another one (a stat by name, which opens nothing).
    static qint64 modifiedSecs(const Item &item, const struct stat &read)
    {
        struct stat named {};
        if (item.readFrom != item.path && ::stat(QFile::encodeName(item.path).constData(), &named) == 0)
            return qint64(named.st_mtim.tv_sec);
        return qint64(read.st_mtim.tv_sec);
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
            QFile f(item.readFrom);
            if (!f.open(QIODevice::ReadOnly))
                continue; // vanished meanwhile: it stays in the list
            item.measured = f.size();
            total += item.measured;
            if (self.SaveFileID) {
                struct stat st {};
                ::fstat(f.handle(), &st);
                identity += item.name + '\t' + QByteArray::number(DosDateTime(modifiedSecs(item, st))) + '='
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
                items.insert(items.begin(), Item {identityFile->fileName(), identityFile->fileName(), FileListName,
                                                  identity.size(), true});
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
            if (!QFileInfo::exists(item.readFrom))
                continue; // vanished: no entry, although FileCount counted it
            out.putInt32(qint32(item.name.size()));
            out.put(item.name);
            QFile file(item.readFrom);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                fail(ErrReadFile);
            } else {
                struct stat st {};
                ::fstat(file.handle(), &st);
                out.putInt32(DosDateTime(modifiedSecs(item, st)));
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
    // Whatever the caller, the archive is a job: no command starts inside it.
    const JobEvents::Running job;
    BackupRun run(*this);
    return run.run(Source, Destination, SourceIsFolder);
}
