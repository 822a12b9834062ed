#pragma once
// The attachment store: the folder "DataFile" under the program folder, one
// file (a body) per attached document or picture, named by the record id of
// the row that registers it, without extension. The rows live in four
// tables, one per kind (documents and pictures of archive records and of
// detail records); the name of the file the user chose lives only in the row.
//
// Bodies are never written in place:
//  - a new body is first copied into the store under a temporary name
//    (StageBody), streamed in blocks and flushed to disk;
//  - BodySwap then puts it under the record id, keeping any old body aside
//    until the row that names the new one has committed; on any failure the
//    old body comes back.
// A body without a row or a row without a body (after a crash, or a store
// restored by hand) is found by Audit and removed by CleanUp.
//
// Copies for viewing go into a private temporary folder (mode 0700) that is
// removed when the program ends, under the attachment's title made safe as a
// file name, so the desktop picks the right program for it.
#include <QList>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Database;

namespace AttachmentStore {

// One table of attachment rows.
struct Kind
{
    const char *table;
    const char *ownerColumn; // ARCHIVE_RECORD_ID or DETAIL_RECORD_ID
    const char *idColumn;    // FILE_RECORD_ID or PICTURE_RECORD_ID: the body's name
    const char *titleColumn; // FILE_TITLE_NAME or PICTURE_TITLE_NAME
    const char *orderColumn;
    const char *prefix; // "A", "B", "C", "D"
    bool ofDetail;
    bool picture;
};
extern const Kind MasterDocuments; // A
extern const Kind MasterPictures;  // B
extern const Kind DetailDocuments; // C
extern const Kind DetailPictures;  // D
const QList<const Kind *> &Kinds();

// ProgramFolder + "/DataFile"; "" while the program folder is unknown.
QString Folder();
// Creates the store folder when it is missing; false when that fails.
bool EnsureFolder();
// Whether a record id can name a body: a plain file name that cannot lead
// out of the store and never clashes with the store's temporary names.
bool PlainId(const QString &id);
// The body of a record id; "" for an id that is not plain.
QString BodyPath(const QString &id);
bool BodyExists(const QString &id);
// Removes a body (a missing one is no failure); false for an id that is not plain.
bool RemoveBody(const QString &id);

// ---- streamed copies ---------------------------------------------------------------------
enum class CopyResult { Ok, SourceError, TargetError, Stopped };
// Told the bytes copied so far and the total; returns false to stop the copy.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Copies `source` to `target` through a temporary file beside the target,
// flushed to disk and renamed over it: the target is either the old file or
// the whole new one. A stopped or failed copy leaves nothing behind.
CopyResult CopyFile(const QString &source, const QString &target, const Progress &progress = {});

// Copies `source` into the store under a temporary name, flushed to disk.
// On Ok, `staged` is its path; otherwise nothing is left in the store.
CopyResult StageBody(const QString &source, QString &staged, const Progress &progress = {});
// Removes a staged body that will not be used.
void DiscardStaged(const QString &staged);

// Puts a staged body under `id`. The old body, if any, is kept aside until
// Commit; without Commit (a failed save) the destructor puts everything back:
// the old body under `id`, the new one under its staged name.
class BodySwap
{
public:
    BodySwap(const QString &staged, const QString &id);
    ~BodySwap();
    BodySwap(const BodySwap &) = delete;
    BodySwap &operator=(const BodySwap &) = delete;

    bool Ok() const { return m_ok; }
    // The row names the new body for good: the old body goes.
    void Commit();

private:
    QString m_staged, m_body, m_kept;
    bool m_ok = false;
    bool m_committed = false;
};

// ---- copies for viewing ---------------------------------------------------------------------
// The title as a file name: no folder separators, control characters or
// names such as ".." (replaced by "_"), at most 200 bytes; "" becomes "文档".
QString SafeFileName(const QString &title);
// The private temporary folder of this run (made on first use, mode 0700,
// removed at exit); "" when it cannot be made.
QString ViewFolder();
// Removes the view folder now (the program's exit does this too).
void RemoveViewFolder();
// A new folder inside the view folder for one copy, so that two attachments
// with the same title never overwrite each other's open copy; "" on failure.
QString NewViewCopyPath(const QString &title);

// ---- consistency --------------------------------------------------------------------------
struct MissingBody
{
    const Kind *kind;
    QString id;
    QString title;
};
struct AuditResult
{
    QStringList strayFiles;      // files of the store that no row names
    QList<MissingBody> missing;  // rows with a title whose body is gone
    // Old bodies kept aside by a replacement that was interrupted (".old-"
    // + record id): which of the two the row names cannot be told, so they
    // are listed and never removed here.
    QStringList keptOldBodies;
    bool clean() const { return strayFiles.isEmpty() && missing.isEmpty(); }
};
// Compares the store with the rows. A file written after `jobStart` (the
// repair job's start; now when invalid), such as the temporary file of a copy
// in flight, is never taken for a stray: only the process that holds the data
// folder writes there, and it may be writing it.
AuditResult Audit(Database &db, const QDateTime &jobStart = QDateTime());
// Removes the stray files and, in one transaction, the rows without a body
// (kept old bodies stay).
// Returns false when something could not be removed.
bool CleanUp(Database &db, const AuditResult &audit);

} // namespace AttachmentStore
