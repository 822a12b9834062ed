#pragma once
// The sweep of what a job of the program, killed before its end, left on the
// disk: the files the program itself writes, known by their names, in a
// folder of its own. Nothing else is ever deleted: a folder that holds
// anything more (a file of another name, a folder, a link, a file of another
// user) is left whole, with what it holds.
//
// The sweep goes through descriptors only: a folder is opened once, never
// through a symbolic link, its owner is read from the open descriptor, and
// every entry is examined and unlinked relative to it, so a name swapped
// meanwhile for a link cannot lead the sweep anywhere else.
#include <QString>
#include <QStringList>
#include <functional>

class QRegularExpression;

namespace LeftFiles {

// The lock a job keeps on its own folder for as long as it lives (an flock
// on the folder, let go by the kernel when the process dies): the sweep
// passes over a locked folder.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Whether a job of the program writes a file of this name in its folder.
using OwnName = std::function<bool(const QString &name)>;

// Removes the folder `name` inside `parent`, with its files, when the folder
// is this user's own directory (not a link), no running job holds its lock
// (an flock on the folder, which each job keeps while it lives), and
// everything in it is a regular file of this user whose name `own` accepts.
// True when the folder went.
bool removeFolder(const QString &parent, const QString &name, const OwnName &own);

// removeFolder for every folder of `parent` whose whole name matches
// `pattern`. Returns how many went.
int removeFolders(const QString &parent, const QRegularExpression &pattern, const OwnName &own);

// Removes from the folder `folder` (this user's own directory, not a link)
// the regular files of this user named exactly as one of `names`; the folder
// and everything else in it stay. Returns how many went.
int removeFiles(const QString &folder, const QStringList &names);

} // namespace LeftFiles
