#pragma once
// Compact storage of fetched and edited records.
//
// A record is one block of bytes in an arena: a table of n + 1 offsets (32-bit,
// relative to the block) followed by n cells. Each cell is a one-byte tag and
// its payload: nothing for null, 8 bytes for an integer or a real, the UTF-8
// bytes of a text, the bytes of a blob. A cell's length is the distance to the
// next offset. Blocks never move, so a record is addressed by its pointer.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace rowstore {

enum Tag : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

struct Cell
{
    Tag tag = Null;
    const char *data = nullptr;
    std::uint32_t size = 0;

    bool isNull() const { return tag == Null; }
    qint64 integer() const
    {
        qint64 v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    double real() const
    {
        double v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    QString text() const { return QString::fromUtf8(data, qsizetype(size)); }
    QByteArray bytes() const { return QByteArray(data, qsizetype(size)); }
    QVariant toVariant() const;
};

inline Cell cellOf(const char *row, int column)
{
    std::uint32_t off[2];
    std::memcpy(off, row + sizeof(std::uint32_t) * std::size_t(column), sizeof off);
    Cell c;
    c.tag = Tag(std::uint8_t(row[off[0]]));
    c.data = row + off[0] + 1;
    c.size = off[1] - off[0] - 1;
    return c;
}

// Bump allocator for record blocks. Memory is released only by clear(). Chunks
// are left uninitialised: every byte handed out is written by the encoder.
class Arena
{
public:
    explicit Arena(std::size_t chunkSize = std::size_t(1) << 20) : m_chunkSize(chunkSize) {}
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    char *allocate(std::size_t bytes);
    // Forgets every block; keeps the first chunk's memory for reuse.
    void clear();
    // Whether a block handed out since the last clear() starts at `p`'s chunk.
    bool owns(const char *p) const;

private:
    std::size_t m_chunkSize;
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        std::size_t size;
    };
    std::vector<Chunk> m_chunks; // ordinary chunks, the last one being filled
    std::vector<Chunk> m_large;  // blocks too large for a chunk
    char *m_next = nullptr;
    std::size_t m_left = 0;
};

// Encodes values (null, integers, reals, texts, blobs as QVariant) as a record.
const char *encode(Arena &arena, const QVariant *values, int count);
// Encodes the current row of a stepped statement, texts copied once from the
// engine's buffers; `columns`, when given, the statement's column of each cell.
const char *encode(Arena &arena, sqlite3_stmt *stmt, int count, const int *columns = nullptr);

} // namespace rowstore
