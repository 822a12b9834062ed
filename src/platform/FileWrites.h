#pragma once
// Writes to a file through its descriptor that say why they fell short. A
// file system that runs out of room mid-write takes part of the bytes and
// then refuses the rest with ENOSPC; QFile::write hands back the short count
// and no error, so the full disk looked like any other failure.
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

} // namespace FileWrites
