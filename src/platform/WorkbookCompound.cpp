#include "platform/WorkbookReaderParts.h"

#include <QtEndian>

#include <vector>

// The compound file around an .xls workbook: a small file system of sectors
// whose chains a file allocation table (FAT) keeps, a directory of named
// streams, and a mini stream of 64-byte sectors for the streams under 4096
// bytes. Only the workbook stream is taken out. Every sector number is
// checked against the file, every chain is cut at the number of sectors
// there are (so a looping chain ends), and no stream is longer than the file.

namespace WorkbookReader::detail {

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 LastRegularSector = 0xFFFFFFF9;
constexpr qint64 MiniStreamCutoff = 4096;
constexpr int MiniSectorBytes = 64;
constexpr int DirectoryEntryBytes = 128;
constexpr quint32 NoEntry = 0xFFFFFFFF;

enum EntryType : quint8 { StreamEntry = 2, RootEntry = 5 };

[[noreturn]] void damaged(const QString &why) { fail(ErrorKind::Damaged, QStringLiteral("compound file: ") + why); }

quint16 le16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 le32(const char *p) { return qFromLittleEndian<quint32>(p); }

struct Entry
{
    QString name;
    quint8 type = 0;
    quint32 start = 0;
    qint64 size = 0;
    quint32 left = NoEntry, right = NoEntry, child = NoEntry; // the directory's tree
};

class CompoundFile
{
public:
    explicit CompoundFile(const QByteArray &file) : m_file(file)
    {
        if (file.size() < 512)
            damaged(QStringLiteral("no header"));
        const char *h = file.constData();
        if (le16(h + 28) != 0xFFFE)
            damaged(QStringLiteral("not little-endian"));
        const int shift = le16(h + 30);
        if (shift != 9 && shift != 12)
            damaged(QStringLiteral("the sector size is not 512 or 4096"));
        if (le16(h + 32) != 6)
            damaged(QStringLiteral("the mini sector size is not 64"));
        m_sectorBytes = qsizetype(1) << shift;
        // Sectors after the header; a last one cut short still counts.
        m_sectors = file.size() > m_sectorBytes ? (file.size() - m_sectorBytes + m_sectorBytes - 1) / m_sectorBytes : 0;
        readFat(h);
        m_directory = readDirectory(le32(h + 48));
        m_miniFatStart = le32(h + 60);
    }

    const std::vector<Entry> &directory() const { return m_directory; }

    // The entries held by the root storage itself, not by a storage inside
    // it (an embedded object keeps streams of the same names): the tree of
    // the root's children, walked from its top by the left and right links.
    // Every entry is visited once, so a tree that loops ends.
    std::vector<const Entry *> rootChildren() const
    {
        std::vector<const Entry *> out;
        std::vector<bool> seen(m_directory.size());
        std::vector<quint32> todo{m_directory.front().child};
        while (!todo.empty()) {
            const quint32 id = todo.back();
            todo.pop_back();
            if (id >= m_directory.size() || seen[id])
                continue;
            seen[id] = true;
            const Entry &e = m_directory[id];
            out.push_back(&e);
            todo.push_back(e.left);
            todo.push_back(e.right);
        }
        return out;
    }

    // The bytes of a stream of the directory.
    QByteArray stream(const Entry &e)
    {
        if (e.size >= MiniStreamCutoff)
            return chain(e.start, e.size);
        if (!m_miniRead)
            readMiniStream();
        return miniChain(e.start, e.size);
    }

private:
    void readFat(const char *h)
    {
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i)
            if (const quint32 sid = le32(h + 76 + 4 * i); sid <= LastRegularSector)
                fatSectors.push_back(sid);
        // The DIFAT chain lists the FAT sectors beyond the first 109.
        quint32 difat = le32(h + 68);
        for (qint64 steps = 0; difat <= LastRegularSector; ++steps) {
            if (steps >= m_sectors)
                damaged(QStringLiteral("the DIFAT chain loops"));
            const char *s = sector(difat);
            const qsizetype entries = m_sectorBytes / 4 - 1;
            for (qsizetype i = 0; i < entries; ++i)
                if (const quint32 sid = le32(s + 4 * i); sid <= LastRegularSector)
                    fatSectors.push_back(sid);
            if (qint64(fatSectors.size()) > m_sectors)
                damaged(QStringLiteral("more FAT sectors than the file has"));
            difat = le32(s + m_sectorBytes - 4);
        }
        m_fat.reserve(fatSectors.size() * std::size_t(m_sectorBytes / 4));
        for (quint32 sid : fatSectors) {
            const char *s = sector(sid);
            for (qsizetype i = 0; i < m_sectorBytes / 4; ++i)
                m_fat.push_back(le32(s + 4 * i));
        }
    }

    // A whole sector; a sector cut short at the end of the file is damage.
    const char *sector(quint32 sid) const
    {
        const qint64 at = (qint64(sid) + 1) * m_sectorBytes;
        if (qint64(sid) >= m_sectors || at + m_sectorBytes > m_file.size())
            damaged(QStringLiteral("sector %1 lies outside the file").arg(sid));
        return m_file.constData() + at;
    }

    quint32 nextSector(quint32 sid) const
    {
        if (sid >= m_fat.size())
            damaged(QStringLiteral("sector %1 is not in the FAT").arg(sid));
        return m_fat[sid];
    }

    // `size` bytes from the chain that begins at `start`.
    QByteArray chain(quint32 start, qint64 size) const
    {
        if (size > m_file.size())
            damaged(QStringLiteral("a stream is longer than the file"));
        QByteArray out;
        out.reserve(qsizetype(size));
        quint32 sid = start;
        for (qint64 steps = 0; out.size() < size; ++steps) {
            if (sid > LastRegularSector || steps >= m_sectors)
                damaged(QStringLiteral("a chain ends before its stream"));
            const qint64 at = (qint64(sid) + 1) * m_sectorBytes;
            if (qint64(sid) >= m_sectors)
                damaged(QStringLiteral("sector %1 lies outside the file").arg(sid));
            // The last sector of a stream may be cut short at the end of the file.
            const qint64 take = std::min<qint64>({m_sectorBytes, size - out.size(), m_file.size() - at});
            out.append(m_file.constData() + at, qsizetype(take));
            if (take < m_sectorBytes && out.size() < size)
                damaged(QStringLiteral("the file ends inside a stream"));
            sid = nextSector(sid);
        }
        return out;
    }

    std::vector<Entry> readDirectory(quint32 start) const
    {
        std::vector<Entry> entries;
        quint32 sid = start;
        for (qint64 steps = 0; sid != EndOfChain; ++steps) {
            if (steps >= m_sectors)
                damaged(QStringLiteral("the directory chain loops"));
            const char *s = sector(sid);
            for (qsizetype at = 0; at + DirectoryEntryBytes <= m_sectorBytes; at += DirectoryEntryBytes) {
                const char *e = s + at;
                const int nameBytes = le16(e + 64);
                if (nameBytes > 64 || nameBytes % 2)
                    damaged(QStringLiteral("a directory entry's name is longer than its 64 bytes"));
                Entry entry;
                for (int i = 0; i + 1 < nameBytes / 2; ++i)
                    entry.name += QChar(le16(e + 2 * i));
                entry.type = quint8(e[66]);
                entry.start = le32(e + 116);
                entry.size = le32(e + 120); // the high half is not kept by every writer
                entry.left = le32(e + 68);
                entry.right = le32(e + 72);
                entry.child = le32(e + 76);
                entries.push_back(std::move(entry));
            }
            sid = nextSector(sid);
        }
        if (entries.empty() || entries.front().type != RootEntry)
            damaged(QStringLiteral("the directory has no root entry"));
        return entries;
    }

    // The mini stream (held by the root entry) and its allocation table.
    void readMiniStream()
    {
        m_miniRead = true;
        m_miniStream = chain(m_directory.front().start, m_directory.front().size);
        quint32 sid = m_miniFatStart;
        for (qint64 steps = 0; sid != EndOfChain; ++steps) {
            if (steps >= m_sectors)
                damaged(QStringLiteral("the mini FAT chain loops"));
            const char *s = sector(sid);
            for (qsizetype i = 0; i < m_sectorBytes / 4; ++i)
                m_miniFat.push_back(le32(s + 4 * i));
            sid = nextSector(sid);
        }
    }

    QByteArray miniChain(quint32 start, qint64 size) const
    {
        if (size > m_miniStream.size())
            damaged(QStringLiteral("a small stream is longer than the mini stream"));
        const qint64 miniSectors = m_miniStream.size() / MiniSectorBytes;
        QByteArray out;
        out.reserve(qsizetype(size));
        quint32 sid = start;
        for (qint64 steps = 0; out.size() < size; ++steps) {
            if (qint64(sid) >= miniSectors || steps >= miniSectors)
                damaged(QStringLiteral("a mini chain ends before its stream"));
            const qint64 take = std::min<qint64>(MiniSectorBytes, size - out.size());
            out.append(m_miniStream.constData() + qint64(sid) * MiniSectorBytes, qsizetype(take));
            if (sid >= m_miniFat.size())
                damaged(QStringLiteral("mini sector %1 is not in the mini FAT").arg(sid));
            sid = m_miniFat[sid];
        }
        return out;
    }

    const QByteArray &m_file;
    qsizetype m_sectorBytes = 512;
    qint64 m_sectors = 0;
    std::vector<quint32> m_fat;
    std::vector<Entry> m_directory;
    quint32 m_miniFatStart = EndOfChain;
    bool m_miniRead = false;
    QByteArray m_miniStream;
    std::vector<quint32> m_miniFat;
};

} // namespace

QByteArray compoundWorkbookStream(const QByteArray &file)
{
    CompoundFile cf(file);
    const Entry *found = nullptr;
    bool encrypted = false;
    // "Workbook" holds BIFF8, "Book" the BIFF5 of older programs; only the
    // root storage's own streams are the file's.
    const std::vector<const Entry *> entries = cf.rootChildren();
    for (const char *name : {"Workbook", "Book"}) {
        for (const Entry *e : entries) {
            if (e->type != StreamEntry)
                continue;
            if (!found && e->name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                found = e;
            encrypted = encrypted || e->name == QLatin1String("EncryptedPackage");
        }
    }
    if (!found && encrypted)
        fail(ErrorKind::Encrypted, QStringLiteral("the workbook is protected by a password"));
    if (!found)
        fail(ErrorKind::NoSheet, QStringLiteral("the compound file holds no workbook stream"));
    return cf.stream(*found);
}

} // namespace WorkbookReader::detail
