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

// A length, 7 bits a byte.
void writeSize(std::string &out, quint64 size)
{
    do {
        out.push_back(char((size & 0x7f) | (size > 0x7f ? 0x80 : 0)));
        size >>= 7;
    } while (size);
}
std::size_t readSize(const char *&at)
{
    std::size_t size = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(*at++);
        size |= std::size_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            return size;
    }
}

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
    if (v.type == SQLITE_INTEGER || v.type == SQLITE_FLOAT)
        v.size = 8;
    else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB)
        v.size = readSize(at);
    v.bytes = at;
    at += v.size;
    return v;
}

// A statement's value (taken from it once: one call into the statement,
// not three) as one string: its type, then its bytes (an
// integer's or a real's 8, a text's or a blob's own, none for null), as
// SQLite stored it: nothing converts it.
void readValue(std::string &out, sqlite3_value *value)
{
    const int type = sqlite3_value_type(value);
    out.assign(1, char(type));
    switch (type) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_value_int64(value);
        out.append(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(value);
        out.append(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const char *bytes = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_value_text(value))
                                                : static_cast<const char *>(sqlite3_value_blob(value));
        out.append(bytes ? bytes : "", bytes ? std::size_t(sqlite3_value_bytes(value)) : 0);
        break;
    }
    default:
        break;
    }
}

// A value read by readValue, kept: its type, then an integer's or a real's
// 8 bytes, a text's or a blob's length and bytes.
void keep(std::string &out, const std::string &value)
{
    const int type = static_cast<unsigned char>(value[0]);
    out.push_back(value[0]);
    if (type == SQLITE_TEXT || type == SQLITE_BLOB)
        writeSize(out, value.size() - 1);
    out.append(value, 1);
}

// A statement's value is read through its column's sqlite3_value: one call
// into the statement, where the type, the bytes and their length would take
// one each (a list of a million records reads them all at its open). Such a
// value is read safely while no other thread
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
    // Written in place, not through readValue: a list's open keeps a
    // million of them.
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
        writeSize(out, length);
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

// A record's value in a sequence: 0 and the value kept whole; or a text or
// blob of the type of the record before: 1 + 16 * shared + rest in one byte
// (shared up to 14, rest up to 15), else Escape, shared and rest as lengths;
// then the rest's bytes.
namespace {
constexpr unsigned char Whole = 0, Escape = 0xF1;
}

void Sequence::reset(int width, std::size_t records)
{
    m_width = width;
    m_count = 0;
    std::string().swap(m_bytes);
    std::vector<std::size_t>().swap(m_blocks);
    m_last.assign(std::size_t(std::max(width, 0)), std::string());
    // Room for a few bytes a value: taken from the system as it is
    // written, where growing by doubling would copy what it holds again.
    if (width > 0 && records > 0) {
        m_bytes.reserve(records * std::size_t(width) * 4);
        m_blocks.reserve(records / Block + 1);
    }
}

std::size_t Sequence::append(sqlite3_stmt *h, const int *columns)
{
    const bool whole = m_count % Block == 0;
    if (whole)
        m_blocks.push_back(m_bytes.size());
    for (int c = 0; c < m_width; ++c) {
        std::string &last = m_last[std::size_t(c)];
        sqlite3_value *v = sqlite3_column_value(h, columns[c]);
        const int type = sqlite3_value_type(v);
        if (whole || (type != SQLITE_TEXT && type != SQLITE_BLOB) || last.empty()
            || static_cast<unsigned char>(last[0]) != type) {
            readValue(last, v);
            m_bytes.push_back(char(Whole));
            keep(m_bytes, last);
            continue;
        }
        // What it shares with the value before it (whose first byte is the
        // type), and the rest.
        const char *bytes = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_value_text(v))
                                                : static_cast<const char *>(sqlite3_value_blob(v));
        const std::size_t size = bytes ? std::size_t(sqlite3_value_bytes(v)) : 0;
        const std::size_t most = std::min(last.size() - 1, size);
        const char *was = last.data() + 1;
        std::size_t shared = 0; // eight bytes at a time first: keys in order share long starts
        while (shared + 8 <= most && std::memcmp(was + shared, bytes + shared, 8) == 0)
            shared += 8;
        while (shared < most && was[shared] == bytes[shared])
            ++shared;
        const std::size_t rest = size - shared;
        if (shared <= 14 && rest <= 15) {
            m_bytes.push_back(char(1 + shared * 16 + rest));
        } else {
            m_bytes.push_back(char(Escape));
            writeSize(m_bytes, shared);
            writeSize(m_bytes, rest);
        }
        last.resize(1 + shared);
        if (rest > 0) {
            m_bytes.append(bytes + shared, rest);
            last.append(bytes + shared, rest);
        }
    }
    return m_count++;
}

bool Sequence::same(std::size_t n, sqlite3_stmt *h, const int *columns) const
{
    if (n >= m_count)
        return false;
    // The record's values, built from its block's first record on.
    std::vector<std::string> values(static_cast<std::size_t>(m_width));
    const char *at = m_bytes.data() + m_blocks[n / Block];
    for (std::size_t r = n / Block * Block; r <= n; ++r) {
        for (std::string &value : values) {
            const unsigned char head = static_cast<unsigned char>(*at++);
            if (head == Whole) {
                const KeptValue v = nextValue(at);
                value.assign(1, char(v.type));
                value.append(v.bytes, v.size);
                continue;
            }
            std::size_t shared, rest;
            if (head == Escape) {
                shared = readSize(at);
                rest = readSize(at);
            } else {
                shared = std::size_t(head - 1) / 16;
                rest = std::size_t(head - 1) % 16;
            }
            value.resize(1 + shared);
            value.append(at, rest);
            at += rest;
        }
    }
    std::string now;
    for (int c = 0; c < m_width; ++c) {
        readValue(now, sqlite3_column_value(h, columns[c]));
        if (now != values[std::size_t(c)])
            return false;
    }
    return true;
}

} // namespace KeyValues
