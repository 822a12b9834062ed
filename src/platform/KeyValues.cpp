#include "platform/KeyValues.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <sqlite3.h>

// A value is kept as its SQLite type, then an integer or a real as its 8
// bytes, a text or a blob as its length (7 bits a byte) and its bytes.
namespace {

// A kept value: its type and bytes; `at` moves past it.
struct KeptValue
{
    int type = SQLITE_NULL;
    const char *bytes = nullptr;
    std::size_t size = 0;
};
KeptValue nextValue(const char *&at)
{
    KeptValue v;
    v.type = static_cast<unsigned char>(*at++);
    if (v.type == SQLITE_INTEGER || v.type == SQLITE_FLOAT) {
        v.size = 8;
    } else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
        for (int shift = 0;; shift += 7) {
            const unsigned char b = static_cast<unsigned char>(*at++);
            v.size |= std::size_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
        }
    }
    v.bytes = at;
    at += v.size;
    return v;
}

// A statement's value is read through its column's sqlite3_value: one call
// that takes the connection's mutex, where a call for the type, the bytes
// and their length would take it each (a list of a million records reads
// them all at its open). Such a value is read safely while no other thread
// uses the connection, and a connection here serves one thread.
bool sameValue(const KeptValue &kept, sqlite3_stmt *h, int column)
{
    sqlite3_value *v = sqlite3_column_value(h, column);
    if (sqlite3_value_type(v) != kept.type)
        return false;
    switch (kept.type) {
    case SQLITE_INTEGER: {
        const qint64 now = sqlite3_value_int64(v);
        return std::memcmp(&now, kept.bytes, sizeof now) == 0;
    }
    case SQLITE_FLOAT: {
        const double now = sqlite3_value_double(v);
        return std::memcmp(&now, kept.bytes, sizeof now) == 0;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void *now = kept.type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
        return std::size_t(sqlite3_value_bytes(v)) == kept.size && (kept.size == 0 || std::memcmp(now, kept.bytes, kept.size) == 0);
    }
    default:
        return true;
    }
}

} // namespace

namespace KeyValues {

void append(std::string &out, sqlite3_stmt *h, int column)
{
    sqlite3_value *v = sqlite3_column_value(h, column);
    const int type = sqlite3_value_type(v);
    out.push_back(char(type));
    switch (type) {
    case SQLITE_INTEGER: {
        const qint64 n = sqlite3_value_int64(v);
        out.append(reinterpret_cast<const char *>(&n), sizeof n);
        break;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        out.append(reinterpret_cast<const char *>(&d), sizeof d);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const char *bytes = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_value_text(v))
                                                : static_cast<const char *>(sqlite3_value_blob(v));
        const std::size_t length = bytes ? std::size_t(sqlite3_value_bytes(v)) : 0;
        quint64 size = length;
        do {
            out.push_back(char((size & 0x7f) | (size > 0x7f ? 0x80 : 0)));
            size >>= 7;
        } while (size);
        out.append(bytes ? bytes : "", length);
        break;
    }
    default:
        break;
    }
}

void appendNulls(std::string &out, int count) { out.append(std::size_t(count), char(SQLITE_NULL)); }

void skip(const char *&at) { nextValue(at); }

bool same(const char *&at, sqlite3_stmt *h, int column) { return sameValue(nextValue(at), h, column); }

quint32 Store::add(std::string_view run)
{
    if (m_pieces.empty() || m_pieces.back().size - m_pieces.back().used < run.size()) {
        // Each piece twice the one before (a run longer than that, a long
        // text as a primary key, gets one of its size): a million records'
        // values take some twenty pieces.
        constexpr std::size_t FirstPieceBytes = 4096;
        const std::size_t start = m_pieces.empty() ? 0 : m_pieces.back().start + m_pieces.back().size;
        const std::size_t size = std::max(m_pieces.empty() ? FirstPieceBytes : m_pieces.back().size * 2, run.size());
        if (start + run.size() >= std::numeric_limits<quint32>::max())
            return 0;
        char *bytes = static_cast<char *>(std::malloc(size));
        if (!bytes)
            throw std::bad_alloc();
        Piece piece;
        piece.start = start;
        piece.size = size;
        piece.bytes.reset(bytes);
        m_pieces.push_back(std::move(piece));
    }
    Piece &piece = m_pieces.back();
    const std::size_t at = piece.start + piece.used;
    if (at + run.size() >= std::numeric_limits<quint32>::max())
        return 0;
    if (!run.empty())
        std::memcpy(piece.bytes.get() + piece.used, run.data(), run.size());
    piece.used += run.size();
    return quint32(at + 1);
}

const char *Store::at(quint32 at) const
{
    const std::size_t offset = std::size_t(at) - 1;
    // The last piece that starts at or before it.
    const auto after = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), offset,
                                        [](std::size_t o, const Piece &p) { return o < p.start; });
    const Piece &piece = *(after - 1);
    return piece.bytes.get() + (offset - piece.start);
}

} // namespace KeyValues
