// The restore job: the archive read volume by volume, its blocks inflated by
// the workers, the files staged beside the target and moved into place only
// once the whole archive was read without error.
#include "core/BackupArchiveFormat.h"
#include "core/BackupVolumes.h"
#include "core/BackupWorkers.h"
#include "core/VelBackupFile.h"

#include "platform/FileWrites.h"
#include "platform/GbkText.h"
#include "platform/JobEvents.h"
#include "platform/LeftFiles.h"
#include "platform/ScopeGuards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <set>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vel_backup;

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

    // Staging: one private folder per target folder, on the target's file
    // system, each locked (flock on the folder) while the restore lives, so
    // that no sweep of left staging folders takes it. The locks outlive the
    // folders: they are let go only once the folders are removed.
    std::vector<std::unique_ptr<LeftFiles::FolderLock>> stagingLocks;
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
        auto lock = std::make_unique<LeftFiles::FolderLock>(dir->path());
        if (!lock->held())
            return nullptr;
        stagingLocks.push_back(std::move(lock));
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
    std::future<FileWrites::Outcome> writing;

    // A staged file that could not be written: the full disk by its name.
    void failWrite(FileWrites::Outcome w) { fail(w == FileWrites::Outcome::DiskFull ? ErrDiskFull : ErrReadFile); }

    bool waitWrites()
    {
        if (!writing.valid())
            return true;
        if (const FileWrites::Outcome w = writing.get(); w != FileWrites::Outcome::Written) {
            failWrite(w);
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
            return FileWrites::writeAll(out.handle(), writingOut.data(), qint64(writingOut.size()));
        });
        return true;
    }

    // The blocks of one run written to `out` in their order, inflated ahead.
    void restoreRunBlocks(QFile &out)
    {
        const auto flushAtEnd = onScopeExit([&] {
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
            const FileWrites::Outcome synced = FileWrites::sync(fd);
            if (fd >= 0)
                ::close(fd);
            if (synced != FileWrites::Outcome::Written) {
                failWrite(synced);
                return false;
            }
        }
        if (self.OnCheckStaged)
            for (const Pending &p : pending)
                if (!self.OnCheckStaged(p.target, p.staged))
                    return false;
        std::vector<bool> placed(pending.size(), false);
        if (self.OnPlaceStaged)
            for (size_t i = 0; i < pending.size(); ++i) {
                bool put = false;
                if (!self.OnPlaceStaged(pending[i].target, pending[i].staged, put))
                    return false;
                placed[i] = put;
            }
        for (size_t i = 0; i < pending.size(); ++i)
            if (placed[i])
                self.m_replaced << pending[i].target;
        // rename() replaces the target itself: a symbolic link in its place is
        // replaced, never written through. Until a file was replaced the first
        // failure leaves the folder as it was; once one was, every other file
        // is still put in place, and the ones that could not be are told.
        std::set<QString> folders;
        for (size_t i = 0; i < pending.size(); ++i) {
            const Pending &p = pending[i];
            if (placed[i])
                continue;
            if (::rename(QFile::encodeName(p.staged).constData(), QFile::encodeName(p.target).constData()) != 0) {
                fail(ErrReadFile);
                if (self.m_replaced.isEmpty())
                    return false;
                self.m_notReplaced << p.target;
                continue;
            }
            self.m_replaced << p.target;
            folders.insert(QFileInfo(p.target).absolutePath());
        }
        // The new names reach the disk before the restore counts as done.
        for (const QString &folder : folders)
            if (const FileWrites::Outcome synced = FileWrites::syncFolder(folder); synced != FileWrites::Outcome::Written)
                failWrite(synced);
        return self.m_error == 0;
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
        self.m_replaced.clear();
        self.m_notReplaced.clear();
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

// The names of the files a restore stages: the numbers it counts them by, and
// SQLite's side files of a staged database that was opened for its check.
bool stagedName(const QString &name)
{
    static const QRegularExpression staged(QRegularExpression::anchoredPattern(
        QStringLiteral("[1-9][0-9]{0,9}(-journal|-wal|-shm)?")));
    return staged.match(name).hasMatch();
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
    return LeftFiles::removeFolders(fi.path(), beside, stagedName)
           + LeftFiles::removeFolders(fi.filePath(), inside, stagedName);
}

bool TVelBackupFile::Restore(const QString &ArchiveName, const QString &TargetFolder)
{
    if (m_busy)
        return false;
    // Whatever the caller, the archive is a job: no command starts inside it.
    const JobEvents::Running job;
    RestoreRun run(*this);
    return run.run(ArchiveName, TargetFolder);
}
