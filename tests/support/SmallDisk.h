#pragma once
// A small file system of a test's own: a tmpfs of a few hundred KiB mounted
// on a folder, so that what is written there runs out of room as on a full
// disk (ENOSPC from the kernel, part of a write taken first). Unmounted, with
// all it holds, when it goes. Mounting needs root (or CAP_SYS_ADMIN); where it
// is refused, whyNot() says so and the test skips.
#include <QString>

namespace testing_support {

class SmallDisk
{
public:
    // Mounts a tmpfs of `bytes` (rounded up to pages) on `folder`, made when missing.
    SmallDisk(const QString &folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_folder; }
    // The bytes still free.
    qint64 freeBytes() const;
    // Writes a filler file until at most `bytes` are free; raises
    // std::runtime_error when the disk had less room than that already.
    void leaveFree(qint64 bytes);

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_whyNot;
    int m_fills = 0;
};

} // namespace testing_support

// Skips the test when the small disk could not be mounted.
#define SKIP_WITHOUT_SMALL_DISK(disk)                                                                                  \
    if (!(disk).mounted())                                                                                             \
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): " << (disk).whyNot().toStdString()
