#pragma once
// The restore job of the database folder: a backup archive is restored into
// the folder with the connection closed. The component stages every file; the
// staged database must be a sound database of this program before anything is
// replaced, and the database it replaces is kept beside it as
// VelArchivesDataBase.sqlite.before-restore (one copy, replaced by the next
// restore).
#include <QString>

class TVelBackupFile;

namespace DatabaseRestore {

// The name of the copy of the replaced database beside the restored one.
QString previousCopyName();

// Why a staged database file cannot replace the working one; empty when it
// passes SQLite's integrity check and carries the program's tables.
QString unusableReason(const QString &databaseFile);

// Restores `archive` into `folder` through `backup` (no connection may be open
// on the folder's database). True when the files were replaced. On a refusal
// of the archive's database `refusal` says why and nothing was replaced; other
// failures were reported by the component itself.
bool Run(TVelBackupFile &backup, const QString &archive, const QString &folder, QString &refusal);

// After the restored database failed to open: the kept copy goes back into
// place. True when it did.
bool PutPreviousBack(const QString &folder);

} // namespace DatabaseRestore
