#pragma once
// Writes to a file through its descriptor that say why they fell short. A
// file system that runs out of room mid-write takes part of the bytes and
// then refuses the rest with ENOSPC; QFile::write hands back the short count
// and no error, so the full disk looked like any other failure.
#include <QString>
#include <QtGlobal>

namespace FileWrites {

enum class Outcome {
    Written,
    DiskFull, // no room left on the file system (or the user's quota is spent)
    Failed,   // any other failure of the write
};

// Writes all `n` bytes of `data` at the descriptor's position, going on after
// short writes and interruptions.
Outcome writeAll(int fd, const char *data, qint64 n);
// Flushes the file to the disk (fsync): a file system that allocates at the
// flush can find no room only then.
Outcome sync(int fd);
// Flushes a folder's entries to the disk (fsync of the folder itself), so
// that a file renamed or made in it is found there after a power loss. A
// file system that cannot flush a folder (EINVAL) counts as flushed.
Outcome syncFolder(const QString &folder);

} // namespace FileWrites
