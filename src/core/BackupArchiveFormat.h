#pragma once
// The backup archive's format, shared by the backup and restore jobs: the
// sizes and marks it is built from, the 32-bit little-endian integers, the
// compression levels and the stored names.
#include "core/VelBackupFile.h"

#include <QByteArray>
#include <QString>

namespace vel_backup {

// Room a volume keeps free for one more block (length field, block, end of run).
constexpr qint32 VolumeReserve = 16484;
// A fresh volume holds its run marker; below this limit it could hold no block.
constexpr qint32 SmallestVolume = VolumeReserve + 4 + 1;
// Longest stored name accepted when reading (longer than any path either system allows).
constexpr qint32 MaxNameLength = 4096;
constexpr char RunMarker[4] = {'E', 'C', '2', '\0'};
const QByteArray VolumePrefix = QByteArrayLiteral("NEXT:DISK");
const QByteArray FileListName = QByteArrayLiteral("FILE:LIST");

int zlibLevel(TCompressionLevel level);

inline void storeInt32(char *p, qint32 v)
{
    const quint32 u = quint32(v);
    p[0] = char(u & 0xFF);
    p[1] = char((u >> 8) & 0xFF);
    p[2] = char((u >> 16) & 0xFF);
    p[3] = char((u >> 24) & 0xFF);
}

inline qint32 loadInt32(const char *p)
{
    const auto b = reinterpret_cast<const unsigned char *>(p);
    return qint32(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24));
}

// Lower-cases ASCII letters only, as the names in the archive are.
QString asciiFold(const QString &s);

} // namespace vel_backup
