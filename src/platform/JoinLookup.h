#pragma once
// The joined rows of a list of two tables, by the rowid of the walked table.
//
// Read in the list's order, a large join looks the other table up at random
// once a row: seconds over a million rows. Read without an order, SQLite
// joins them cheaply; the pairs are kept here, and the walked table alone is
// read in the list's order, finding its joined rows (and the joined columns
// its order names, vel_joined(rowid, k)) here.
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class Statement;
namespace KeyValues {
class Sequence;
}

namespace JoinLookup {

class Table
{
public:
    // The bytes reserve takes for these.
    static qint64 bytesFor(qint64 largest, qint64 joinedLargest, int values);
    // Up to this many bytes a table is reserved whatever the rows it lists.
    static constexpr qint64 FreeBytes = qint64(32) << 20;
    // Room for walked rowids 0 to `largest` with `values` further values
    // each, joined rowids up to `joinedLargest`, at most `rows` rows (-1: not
    // counted); `numbered`: each keeps its pair's number. False, taking no
    // memory, past FreeBytes unless the rows were counted and their rowids
    // span at most four times their number.
    bool reserve(qint64 largest, qint64 joinedLargest, int values, qint64 rows, bool numbered = false);
    // Adds a stepped statement's row: the walked rowid, the joined one, then
    // the `values` vel_joined gives. False for a walked row joined already
    // (it would be listed twice) or a rowid out of range.
    bool add(sqlite3_stmt *row);
    // Adds the pairs (no further values) by merging two walks, one of each
    // table in its join column's order (ORDER BY x COLLATE BINARY; value,
    // then rowid): equal values pair as SQLite joins two TEXT columns
    // compared by their bytes. `names`: the walked row's values in nameAt,
    // kept for each pair. False for a value neither text, blob nor null, or as add.
    bool addMerged(Statement &list, Statement &joined, KeyValues::Sequence *names, const int *nameAt);
    // The joined rowid of the walked row `rowid`; false when it has none.
    bool find(qint64 rowid, qint64 &joined) const;
    // In a numbered table, how many pairs were added before the walked row's.
    quint32 number(qint64 rowid) const
    {
        return m_joinedNear.empty() ? quint32(m_joinedFar[std::size_t(rowid) * 2 + 1])
                                    : m_joinedNear[std::size_t(rowid) * 2 + 1];
    }
    // Asks for the walked row's entry ahead of find and number: rowids met
    // out of their order miss the cache.
    void prefetch(qint64 rowid) const;
    // The k-th further value of the walked row's pair, as the function's result.
    void result(qint64 rowid, int k, void *context) const;
    std::size_t size() const { return m_count; }

private:
    bool addPair(qint64 rowid, qint64 joined);
    // By walked rowid: the joined rowid + 1, or 0 for none; in 32 bits while
    // the joined rowids allow (a smaller table is walked faster). In a
    // numbered table each is followed by its pair's number: one cache line
    // gives both.
    std::vector<quint32> m_joinedNear;
    std::vector<quint64> m_joinedFar;
    std::size_t m_stride = 1;
    std::size_t m_size = 0; // walked rowids 0 .. m_size - 1
    std::vector<std::size_t> m_starts; // by walked rowid: where its further values start in m_bytes
    std::vector<char> m_bytes;         // each further value: its length, its type, its bytes
    int m_values = 0;
    std::size_t m_count = 0;
};

// Whether a walk of addMerged may stand for SQLite's join on `column` of
// `table` (in `schema`; empty: the main one): the column compares texts by
// their bytes (TEXT affinity, BINARY collation, a UTF-8 database), and
// `walk` reads it in its order from an index, without a sort.
bool mergeable(sqlite3 *db, const QString &schema, const QString &table, const QString &column, sqlite3_stmt *walk);

// Registers vel_joined on a connection.
int registerFunction(sqlite3 *db);

// While it lives, vel_joined finds its rows in `table`; outside, it fails.
class Active
{
public:
    explicit Active(const Table &table);
    ~Active();
    Active(const Active &) = delete;
    Active &operator=(const Active &) = delete;

private:
    const Table *m_previous;
};

} // namespace JoinLookup
