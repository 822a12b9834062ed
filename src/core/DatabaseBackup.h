#pragma once
// Backups of the database folder that another program on the register cannot
// spoil: the register is copied as it stood at one moment, under its own
// read lock (platform/DatabaseCopy), and the copy is what is archived or
// kept. SQLite's side files of the register (another program's live journal
// among them) are never copied. A register that another program holds past
// the wait is refused within seconds, and nothing is written.
#include <QString>

class TVelBackupFile;

namespace DatabaseCopy {
struct Result;
}

namespace DatabaseBackup {

enum class Outcome {
    Written,
    Refused, // the register could not be copied: `refusal` says why, nothing was written
    Failed,  // the component could not write the archive (it told the user itself)
};

// Archives the files lying directly in the database folder `folder` into
// `archive` through `backup`, in the archive format as ever: the register
// under its own name and date, its bytes from a copy taken under its read lock
// into a private folder (removed afterwards): beside the archive when its
// disk has room for the copy and the archive both, else in the system's
// temporary folder when that has room for the copy.
Outcome Run(TVelBackupFile &backup, const QString &folder, const QString &archive, QString &refusal);

// Copies the database folder `folder` to the new folder `target` (as
// CopyFiles copies a folder), the register through a copy taken under its
// read lock, without its side files and without the folder's lock file.
// False when something was not copied; `refusal` says why when the register
// itself could not be copied (then the target was not made). A target it
// makes is remembered (a setting) until the copy ends, and locked meanwhile.
bool CopyFolder(const QString &folder, const QString &target, QString &refusal);

// Removes the folder that a CopyFolder killed before its end left (the one
// it remembered), when it holds nothing but this user's files of the names a
// copy writes before the register's copy is whole (its temporary name and
// that name's side files): a folder that holds the whole register, or
// anything else, stays as it is. True when the folder went.
bool RemoveLeftFolderCopy();

// Removes the private folders (".velarchives-backup-XXXXXX") that a backup
// killed before its end left in `folder`: this user's folders of exactly that
// name that hold nothing but this user's files of the names a backup writes
// there (the register's copy and its temporary name), and none that a running
// backup holds (each backup keeps a lock on its folder while it lives). A
// folder holding anything else is left with all it holds. Returns how many
// were removed.
int RemoveLeftCopies(const QString &folder);

// Why a copy of the register was not made, in the user's words.
QString refusalText(const DatabaseCopy::Result &result);
// That another program holds the register and no backup was made.
QString inUseText();

} // namespace DatabaseBackup
