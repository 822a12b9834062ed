#pragma once
// TVelBackupFile packs a set of files into one backup archive and restores them.
//
// Archive layout (every integer 32-bit signed little-endian, texts GBK bytes):
//   header   TitleLength, title, TotalBytes, FileCount
//   entries  NameLength, Name (full path, ASCII letters lower-cased), FileDate
//            (DOS date-time, local time), then a data run
//   end mark 0
// A data run is "EC2\0", blocks of L and |L| bytes (L > 0: one complete zlib
// stream inflating to at most 16384 bytes; L < 0: -L raw bytes), then 0.
// Written to drive "A:" or "B:" the archive is split into volumes: a volume
// ends after the entry "NEXT:DISK" + three digits, and the next volume (same
// name, extension ".002", ".003", ...) begins with the run that continues the
// interrupted file.
//
// A restore reads the whole archive into a private staging folder beside the
// target and moves the files into place only when the archive was read to its
// end mark without error; otherwise the target is left as it was. The folder
// is flushed to the disk after the files were moved into it.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QFile;
class TVelBackupFile;

enum TBackupMode { bmAll, bmIncremental };
enum TCompressionLevel { clFastest, clNone, clDefault, clMax };
enum TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

// Progress of a backup or restore; setting Continue to false stops it.
using TProgressEvent =
    std::function<void(TVelBackupFile *Sender, const QString &Filename, int Percent, bool &Continue)>;
// Asked before the next volume is written or read; false stops.
using TNeedDiskEvent = std::function<void(TVelBackupFile *Sender, quint16 DiskID, bool &Continue)>;
// Before a file is archived: may name another file to read its bytes from
// (ReadFrom; the archive still stores Filename's name and date), or leave the
// file out (DoBackup false).
using TBackupFileEvent =
    std::function<void(TVelBackupFile *Sender, const QString &Filename, QString &ReadFrom, bool &DoBackup)>;
// Before a file is restored: may change the target path or refuse the file.
// FA is the stored DOS date-time of the file.
using TRestoreFileEvent =
    std::function<void(TVelBackupFile *Sender, QString &Filename, qint32 FA, bool &DoRestore)>;
// Called for every staged file once the whole archive was read, before any
// file is replaced; false refuses the restore and nothing is replaced.
using TCheckStagedEvent = std::function<bool(const QString &Target, const QString &StagedFile)>;
// Called for every staged file once every check passed, before the first
// rename: may put the file in place itself (Placed true, e.g. by writing its
// content into the target), and then it is not renamed; false stops the
// restore before anything is renamed.
using TPlaceStagedEvent = std::function<bool(const QString &Target, const QString &StagedFile, bool &Placed)>;
// After the data of a file is written, with its still open output file.
using TFileRestoredEvent = std::function<void(TVelBackupFile *Sender, QString &Filename, QFile &Stream)>;
// Replaces the built-in error box.
using TBackupErrorEvent = std::function<void(TVelBackupFile *Sender, int Error, const QString &ErrString)>;

class TVelBackupFile : public QObject
{
public:
    // Error codes; their texts come from ErrorText().
    enum ErrorCode {
        NoError = 0,
        ErrReadFile = 1,      // a source could not be read, or a target not written
        ErrOverwrite = 2,     // not set by any operation
        ErrReadArchive = 3,   // the archive could not be opened or read
        ErrWriteArchive = 4,  // the archive could not be written
        ErrInvalidArchive = 5, // the archive's contents are damaged or hostile
        ErrCompression = 6,   // zlib failed, or a stored zlib stream is damaged
        ErrFileIdentity = 7,  // the file-identity list could not be saved
        ErrDiskFull = 8,      // the disk had no room for the archive or a restored file
    };

    static constexpr int BlockSize = 16384;
    static constexpr qint32 FloppySize = 1400000;

    explicit TVelBackupFile(QObject *Owner = nullptr);
    ~TVelBackupFile() override;

    // Writes the archive Destination from the files that Source names: with
    // SourceIsFolder, every file lying directly in that folder (in name order);
    // otherwise a path that may hold wildcards and may end in " /s" (sub-folders
    // too). True only when the end mark was written. Each volume is written
    // under a temporary name beside it and renamed over its name once complete
    // and flushed; a failed or stopped backup removes what it wrote and leaves
    // an older archive of that name in place.
    bool Backup(const QString &Source, const QString &Destination, bool SourceIsFolder);
    // Restores the files of ArchiveName into TargetFolder (the current folder
    // when empty); only the file-name part of each stored name is used. False at
    // once, without any message, when the archive does not exist. The files are
    // staged in a private folder that is removed however the restore ends.
    bool Restore(const QString &ArchiveName, const QString &TargetFolder);

    // Removes the staging folders that a restore into `folder` killed before
    // its end left behind: ".<folder name>.restore-XXXXXX" beside the folder
    // and ".restore-XXXXXX" inside it, folders of this user holding nothing
    // but this user's staged files (named by their numbers) and locked by no
    // running restore. A folder holding anything else is left whole. Returns
    // how many were removed.
    // Call it only while the folder is this process's (DataFolderLock).
    static int RemoveLeftStaging(const QString &folder);

    QString Version() const { return QStringLiteral("5.00"); }

    TBackupMode BackupMode() const { return m_backupMode; }
    // Switching to bmIncremental also sets SetArchiveFlag.
    void setBackupMode(TBackupMode mode);

    QString BackupTitle;
    TCompressionLevel CompressionLevel = clFastest;
    TRestoreMode RestoreMode = rmAll;
    // Volume limit in bytes; a backup sets it itself: 0 for an ordinary
    // destination, 1,400,000 for drive A: or B: unless a positive limit was set.
    qint32 MaxSize = 0;
    bool SetArchiveFlag = false;
    bool SaveFileID = false;
    // Threads that compress and inflate the blocks (every block is a stream
    // of its own, so the archive is the same whatever the number); 0 takes
    // one per core.
    int Threads = 0;

    TProgressEvent OnProgress;
    TNeedDiskEvent OnNeedDisk;
    TBackupFileEvent OnBackupFile;
    TRestoreFileEvent OnRestoreFile;
    TFileRestoredEvent OnFileRestored;
    TCheckStagedEvent OnCheckStaged;
    TPlaceStagedEvent OnPlaceStaged;
    TBackupErrorEvent OnError;

    // State of the last (or running) operation.
    bool Busy() const { return m_busy; }
    int LastError() const { return m_error; }
    int FilesHandled() const { return m_filesHandled; }
    // The targets the last restore put in place, and those it could not put
    // in place once others had been (a failed rename after the first file was
    // replaced): the restore then failed with some of its files in place.
    QStringList Replaced() const { return m_replaced; }
    QStringList NotReplaced() const { return m_notReplaced; }

    static QString ErrorText(int code);

    // DOS date-time (date in the high 16 bits, time in the low 16 bits) of a
    // moment in local time, clamped to the years 1980 to 2107; seconds are even.
    static qint32 DosDateTime(qint64 secsSinceEpoch);
    // The moment of a DOS date-time in local time; false when its fields are invalid.
    static bool DosDateTimeToSecs(qint32 dosDateTime, qint64 &secsSinceEpoch);

    // The archive attribute of a file: set until a backup with SetArchiveFlag
    // clears it, and set again when the file is modified.
    static bool ArchiveFlag(const QString &path);
    static bool ClearArchiveFlag(const QString &path);

    // The name of the volume file `digits` ("002") of an archive: its extension
    // replaced, or appended when it has none.
    static QString VolumeFileName(const QString &archive, const QString &digits);

private:
    struct BackupRun;
    struct RestoreRun;
    friend struct BackupRun;
    friend struct RestoreRun;

    void DoError(int code);
    void reportProgress(const QString &file, qint64 processed, qint64 total, bool &cont);
    bool askForDisk(quint16 disk, bool &cont);
    void letEventsRun();

    TBackupMode m_backupMode = bmAll;
    bool m_busy = false;
    int m_error = 0;
    int m_filesHandled = 0;
    QStringList m_replaced;
    QStringList m_notReplaced;
    QElapsedTimer m_eventsTimer;
};
