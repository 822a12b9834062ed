#pragma once
// The primary key values that name a listed record, kept exactly as SQLite
// stored them, one after another in a byte string: a list compares a row's
// values with the kept ones to tell its record from another stored under the
// same rowid (SQLite hands the rowid of a deleted last row out again).
#include <QtGlobal>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace KeyValues {

// Keeps the statement's value in `column` (read after the row's other
// values were taken, in the type SQLite stored: nothing converts it).
void append(std::string &out, sqlite3_stmt *h, int column);
// Keeps `count` nulls: the null side of an outer join.
void appendNulls(std::string &out, int count);
// Moves `at` past one kept value.
void skip(const char *&at);
// Whether the kept value at `at` is the statement's value in `column`,
// type and bytes alike; `at` moves past the kept value.
bool same(const char *&at, sqlite3_stmt *h, int column);

// The values of many records, each record's run of values kept whole in
// one of a row of pieces that never move: a list of a million records
// grows it without copying what it keeps, and touches only the memory its
// runs fill (a string doubled as it grows copies it all again and touches
// twice that: at a million records a tenth of a second more to open). The
// first piece is small, so a short list costs little.
class Store
{
public:
    // Keeps `run`; gives 1 + where it stands, or 0 when the store cannot
    // name it in 32 bits.
    quint32 add(std::string_view run);
    // The run that `add` named `at`.
    const char *at(quint32 at) const;
    bool empty() const { return m_pieces.empty(); }
    // Lets go of every run and of the memory.
    void clear() { std::vector<Piece>().swap(m_pieces); }

private:
    struct Free
    {
        void operator()(char *p) const { std::free(p); }
    };
    struct Piece
    {
        std::size_t start = 0; // where its first byte stands among all pieces'
        std::size_t used = 0;
        std::size_t size = 0;
        std::unique_ptr<char[], Free> bytes;
    };
    std::vector<Piece> m_pieces;
};

// Records of a fixed number of values each, kept one after another: a text
// or blob value as the bytes it shares with the same value of the record
// before it and the bytes that follow, any other value whole. Records taken
// in their primary key's order (an index's walk) take a few bytes each. Every
// Block-th record is kept whole, so a record is read back from at most
// Block - 1 records before it.
class Sequence
{
public:
    static constexpr std::size_t Block = 16;
    // Empties the sequence for records of `width` values, about `records`
    // of them to come.
    void reset(int width, std::size_t records = 0);
    // Keeps the statement's values in columns[0 .. width-1] as the next
    // record; its number, from 0.
    std::size_t append(sqlite3_stmt *h, const int *columns);
    // Whether record `n` holds the statement's values in `columns`, type
    // and bytes alike (as same does for each).
    bool same(std::size_t n, sqlite3_stmt *h, const int *columns) const;
    std::size_t size() const { return m_count; }
    // The bytes its records take.
    std::size_t bytes() const { return m_bytes.size() + m_blocks.size() * sizeof(std::size_t); }

private:
    int m_width = 0;
    std::size_t m_count = 0;
    std::string m_bytes;
    std::vector<std::size_t> m_blocks;  // where each block's first record starts in m_bytes
    std::vector<std::string> m_last;    // the last record's values: each its type, then its bytes
};

} // namespace KeyValues
