#pragma once
// The restore job of the database folder: a backup archive is restored into
// the folder with the program's connection closed. The register's exclusive
// lock is taken first (the connection closed only once it is held) and held
// to the end (refused, changing nothing, while
// another program reads or writes it). The component stages every file; the
// archive must hold a sound database of this program before anything is
// replaced, and the database it replaces is kept, byte for byte, as
// before-restore/VelArchivesDataBase.sqlite.before-restore under the database
// folder (one copy, replaced by the next restore). The restored database is
// written into the register in place, in one transaction of the register;
// another program's journal is never touched. Lying in a sub-folder, the
// copy never goes into a backup of the folder's files, and a restore never
// takes a copy of that name from an archive.
#include <QString>
#include <QStringList>

class TVelBackupFile;
class Database;

namespace DatabaseRestore {

// The folder of the copy of the replaced database, and the copy itself, for
// the database folder `folder`.
QString previousCopyFolder(const QString &folder);
QString previousCopyPath(const QString &folder);

// Why a staged database file cannot replace the working one; empty when it
// passes SQLite's integrity check and carries the program's tables.
QString unusableReason(const QString &databaseFile);

// Restores `archive` into `folder` through `backup` (no other connection of
// the program may be open on the folder's database). True when the files were
// replaced. On a refusal (another program holds the register, no database of
// the program in the archive, one that is not sound, or the register that
// cannot take it) `refusal` says why and nothing was replaced; other failures
// were reported by the component itself.
// `keptPrevious`, when given, tells whether this restore kept a copy of the
// database it replaced (none when the folder held no database).
// `connection`, when given, is the program's own connection on the register:
// it stays open until the register's lock is held and is closed then, so that
// a refusal at the lock leaves it as it was.
// Once the register was restored, a file of the archive that could not be put
// in place after it (its rename failed) leaves the register restored: true,
// with the names of the files left as they were in `notRestored`, when given
// (the component told its error as ever).
bool Run(TVelBackupFile &backup, const QString &archive, const QString &folder, QString &refusal,
         bool *keptPrevious = nullptr, Database *connection = nullptr, QStringList *notRestored = nullptr);

// After the restored database failed to open: the copy this restore kept
// goes back into the register, in place and under its exclusive lock. True
// when it did; otherwise `why`, when given, says why not (another program
// holds the register, the disk without room for it, or the register that
// cannot be written).
bool PutPreviousBack(const QString &folder, QString *why = nullptr);

// Removes the unfinished copy ("….before-restore.part", with SQLite's side
// files of it) that a restore killed while it kept the register's copy left
// in before-restore/: only this user's regular files of those names. Run when
// the program starts, the folder its own. Returns how many files went.
int RemoveLeftPart(const QString &folder);

// A copy that an earlier build kept in the database folder itself would go
// into every backup of the folder: it is moved into before-restore/, or
// removed when a copy stands there already. Run when the register opens.
void TidyPreviousCopy(const QString &folder);

} // namespace DatabaseRestore
