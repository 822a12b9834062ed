#pragma once
// The claim of one process on a data folder: an exclusive lock on the hidden file
// .VelArchivesDataBase.lock inside it, held while any claim of the process on
// that folder lives (the open connection, a backup or restore that closed the
// connection for a while). Another process of the program is refused the
// folder, whatever settings folder or alias led it there. The lock is the
// kernel's (an open-file-description lock), so a killed process leaves no
// claim behind; the lock file itself stays and is never removed.
#include <QString>
#include <memory>
#include <stdexcept>

// Another process holds the folder.
class DataFolderInUseError : public std::runtime_error
{
public:
    explicit DataFolderInUseError(const QString &folder);
    QString folder() const { return m_folder; }
    QString message() const;

private:
    QString m_folder;
};

class DataFolderLock
{
public:
    static constexpr const char *FileName = ".VelArchivesDataBase.lock";

    // Claims `folder`; raises DataFolderInUseError when another process holds
    // it. A folder where no lock file can be made (read-only, say) is claimed
    // without one: such a folder cannot be written by a second copy either.
    explicit DataFolderLock(const QString &folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    QString folder() const { return m_key; }

    // The text a second copy shows for `folder`.
    static QString inUseText(const QString &folder);

private:
    QString m_key; // the folder's canonical path
};
