/*
 * Keeps, for the rows of a list, each rowid's joined rowid in a flat array indexed by rowid, and
 * optionally some column values per row, so that the SQL function vel_joined can answer from
 * memory. A caller sizes the table with reserve, then fills it row by row with add or in a single
 * merge of two ordered statements with addMerged. While SQLite reads the list, an Active scope
 * makes the table reachable through a thread-local pointer. mergeable says whether a column and a
 * walk statement keep the order the merge needs, and registerFunction must run on a connection
 * before a query there names vel_joined.
 */
#include "platform/JoinLookup.h"

#include "platform/DataEngine.h"
#include "platform/KeyPlan.h"
#include "platform/KeyValues.h"

#include <algorithm>
#include <compare>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <sqlite3.h>

namespace JoinLookup {

namespace {

// The table vel_joined reads while a list's keys are read.
thread_local const Table *activeTable = nullptr;

// Rowids spanning at most this many times the rows listed are close enough
// to be kept by rowid.
constexpr qint64 SpanPerRow = 4;

// vel_joined(rowid, k): with k below zero it answers the joined rowid, else the k-th value stored
// for the row; a rowid that is not an integer or is not in the table gives null.
void joined(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const Table *table = activeTable;
    if (!table || argc != 2) {
        sqlite3_result_error(context, "vel_joined is only used while a list reads its keys", -1);
        return;
    }
    qint64 joinedRowid;
    const qint64 rowid = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER || !table->find(rowid, joinedRowid)) {
        sqlite3_result_null(context);
        return;
    }
    const int k = sqlite3_value_int(argv[1]);
    if (k < 0)
        sqlite3_result_int64(context, joinedRowid);
    else
        table->result(rowid, k, context);
}

} // namespace

qint64 Table::bytesFor(qint64 largest, qint64 joinedLargest, int values)
{
    // Bytes per slot: 4 for a joined rowid that fits in quint32, else 8, plus one value offset
    // when values are kept. For example, largest 999, joinedLargest 5000 and 2 values with an
    // 8-byte size_t give 12 per rowid, 12000 in all; the value bytes themselves are not counted.
    const qint64 perRowid = (joinedLargest < qint64(std::numeric_limits<quint32>::max()) ? 4 : 8)
                            + (values > 0 ? qint64(sizeof(std::size_t)) : 0);
    // Saturates instead of letting (largest + 1) * perRowid overflow qint64.
    return largest >= std::numeric_limits<qint64>::max() / perRowid - 1 ? std::numeric_limits<qint64>::max()
                                                                          : (largest + 1) * perRowid;
}

bool Table::reserve(qint64 largest, qint64 joinedLargest, int values, qint64 rows, bool numbered)
{
    if (largest < 0 || joinedLargest < 0 || (numbered && largest >= qint64(std::numeric_limits<quint32>::max())))
        return false;
    // Too large for FreeBytes is still taken when the rows are dense: largest 1000000 with 300000
    // rows (1000000 / 4 = 250000 < 300000) passes, with 100000 rows it is refused; an unknown
    // count (rows <= 0) is always refused.
    if (bytesFor(largest, joinedLargest, values) > FreeBytes
        && (rows <= 0 || largest / SpanPerRow >= rows))
        return false;
    m_size = std::size_t(largest) + 1;
    // A numbered table keeps two slots per rowid: the joined rowid and the order in which the pair
    // was added.
    m_stride = numbered ? 2 : 1;
    // Only one of the two arrays is ever filled; find and addPair tell which by whether
    // m_joinedNear is empty.
    if (joinedLargest < qint64(std::numeric_limits<quint32>::max()))
        m_joinedNear.assign(m_size * m_stride, 0);
    else
        m_joinedFar.assign(m_size * m_stride, 0);
    m_values = std::max(values, 0);
    if (m_values > 0)
        m_starts.assign(m_size, 0);
    return true;
}

bool Table::addPair(qint64 rowid, qint64 joined)
{
    qint64 already;
    // A rowid already present is refused, so each rowid has at most one joined rowid.
    if (rowid < 0 || rowid >= qint64(m_size) || find(rowid, already))
        return false;
    if (!m_joinedNear.empty()) {
        if (joined < 0 || joined >= qint64(std::numeric_limits<quint32>::max()))
            return false;
        // Stored as joined + 1 so that 0 marks an empty slot; the check above keeps joined + 1
        // within quint32.
        m_joinedNear[std::size_t(rowid) * m_stride] = quint32(joined + 1);
        if (m_stride == 2)
            m_joinedNear[std::size_t(rowid) * 2 + 1] = quint32(m_count);
    } else {
        if (joined < 0 || joined == std::numeric_limits<qint64>::max())
            return false;
        m_joinedFar[std::size_t(rowid) * m_stride] = quint64(joined) + 1;
        if (m_stride == 2)
            m_joinedFar[std::size_t(rowid) * 2 + 1] = m_count;
    }
    ++m_count;
    return true;
}

bool Table::add(sqlite3_stmt *stmt)
{
    const qint64 rowid = sqlite3_column_int64(stmt, 0);
    // Columns 0 and 1 are the rowid and the joined rowid, the values follow from column 2; a
    // statement with fewer value columns than reserved is refused.
    if (sqlite3_column_count(stmt) - 2 < m_values || !addPair(rowid, sqlite3_column_int64(stmt, 1)))
        return false;
    if (m_values == 0)
        return true;
    // The offset is taken before the values are appended, so result finds this row's first value
    // there.
    m_starts[std::size_t(rowid)] = m_bytes.size();
    // Each value as its length and its bytes: a tag and what the value holds.
    for (int c = 2; c < 2 + m_values; ++c) {
        const int type = sqlite3_column_type(stmt, c);
        char tag = char(type);
        const char *data = nullptr;
        quint32 size = 0;
        qint64 integer = 0;
        double real = 0;
        switch (type) {
        case SQLITE_INTEGER:
            integer = sqlite3_column_int64(stmt, c);
            data = reinterpret_cast<const char *>(&integer);
            size = sizeof integer;
            break;
        case SQLITE_FLOAT:
            real = sqlite3_column_double(stmt, c);
            data = reinterpret_cast<const char *>(&real);
            size = sizeof real;
            break;
        case SQLITE_TEXT:
            data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            size = quint32(sqlite3_column_bytes(stmt, c));
            break;
        case SQLITE_BLOB:
            data = static_cast<const char *>(sqlite3_column_blob(stmt, c));
            size = quint32(sqlite3_column_bytes(stmt, c));
            break;
        default:
            tag = char(SQLITE_NULL);
            break;
        }
        const char *sizeBytes = reinterpret_cast<const char *>(&size);
        m_bytes.insert(m_bytes.end(), sizeBytes, sizeBytes + sizeof size);
        m_bytes.push_back(tag);
        if (size > 0)
            m_bytes.insert(m_bytes.end(), data, data + size);
    }
    return true;
}

namespace {

// A join value where ORDER BY ... COLLATE BINARY puts what a column of TEXT
// affinity holds: null, then texts, then blobs, each by its bytes; rank -1
// for a number.
struct JoinValue
{
    int rank = -1;
    std::string_view bytes;

    // Compares rank first, then bytes; std::char_traits<char> compares as unsigned char, which
    // matches BINARY's byte order.
    auto operator<=>(const JoinValue &) const = default;
};

JoinValue joinValue(sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return {type == SQLITE_NULL ? 0 : -1, {}};
    const void *p = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
    return {type == SQLITE_TEXT ? 1 : 2, {static_cast<const char *>(p), p ? std::size_t(sqlite3_value_bytes(v)) : 0}};
}

} // namespace

// A merge join: both statements must yield (value, rowid) in ascending BINARY order of value.
// Several list rows may pair with one joined row, but a value found in more than one joined row
// once it has paired fails the whole merge, as does any number on either side.
bool Table::addMerged(Statement &list, Statement &joined, KeyValues::Sequence *names, const int *nameAt)
{
    if (m_values != 0)
        return false;
    sqlite3_stmt *l = list.handle();
    sqlite3_stmt *j = joined.handle();
    // The joined row at hand (none past the last), and the value of the one
    // paired last, kept (rank -1: none since): an equal value in the next
    // joined row would join a walked row twice.
    bool joinedRow = false;
    JoinValue y;
    int pairedRank = -1;
    std::string pairedValue;
    auto nextJoined = [&] {
        joinedRow = joined.step();
        if (!joinedRow)
            return true;
        y = joinValue(sqlite3_column_value(j, 0));
        // A duplicate joined value is tolerated only while nothing has paired with it yet.
        if (y.rank < 0 || (y.rank == pairedRank && y.bytes == pairedValue))
            return false;
        pairedRank = -1;
        return true;
    };
    if (!nextJoined())
        return false;
    while (list.step()) {
        const JoinValue x = joinValue(sqlite3_column_value(l, 0));
        if (x.rank < 0)
            return false;
        if (x.rank == 0)
            continue; // null joins nothing
        // Joined rows below the list value can pair with nothing and are passed; a null joined
        // value (rank 0) sorts before every text and goes the same way.
        while (joinedRow && y < x)
            if (!nextJoined())
                return false;
        if (!joinedRow || y != x)
            continue;
        if (pairedRank < 0) {
            pairedRank = y.rank;
            pairedValue = y.bytes;
        }
        if (!addPair(sqlite3_column_int64(l, 1), sqlite3_column_int64(j, 1)))
            return false;
        if (names)
            names->append(l, nameAt);
    }
    // After the list ends, one more joined row is read to catch a duplicate of the last paired
    // value.
    return !joinedRow || pairedRank < 0 || nextJoined();
}

bool Table::find(qint64 rowid, qint64 &joined) const
{
    if (rowid < 0 || rowid >= qint64(m_size))
        return false;
    const std::size_t at = std::size_t(rowid) * m_stride;
    // For rowids below m_size a slot exists in whichever array reserve filled, so the index is in
    // range.
    const quint64 stored = m_joinedNear.empty() ? m_joinedFar[at] : m_joinedNear[at];
    if (stored == 0)
        return false;
    joined = qint64(stored - 1);
    return true;
}

void Table::prefetch(qint64 rowid) const
{
    if (rowid < 0 || rowid >= qint64(m_size))
        return;
    const std::size_t at = std::size_t(rowid) * m_stride;
    if (!m_joinedNear.empty())
        __builtin_prefetch(m_joinedNear.data() + at);
    else
        __builtin_prefetch(m_joinedFar.data() + at);
}

void Table::result(qint64 rowid, int k, void *context) const
{
    auto *ctx = static_cast<sqlite3_context *>(context);
    if (k >= m_values) {
        sqlite3_result_error(ctx, "vel_joined: no such value", -1);
        return;
    }
    const char *p = m_bytes.data() + m_starts[std::size_t(rowid)];
    auto sizeAt = [](const char *at) {
        quint32 size;
        std::memcpy(&size, at, sizeof size);
        return size;
    };
    // Each stored value is a 4-byte size, a 1-byte tag and size bytes. For k = 2 after an integer
    // (4 + 1 + 8 = 13) and the text "ab" (4 + 1 + 2 = 7), the third value starts 20 bytes in.
    for (int i = 0; i < k; ++i)
        p += sizeof(quint32) + 1 + sizeAt(p);
    const quint32 size = sizeAt(p);
    const char tag = p[sizeof(quint32)];
    const char *data = p + sizeof(quint32) + 1;
    switch (tag) {
    case SQLITE_INTEGER: {
        qint64 v;
        std::memcpy(&v, data, sizeof v);
        sqlite3_result_int64(ctx, v);
        break;
    }
    case SQLITE_FLOAT: {
        double v;
        std::memcpy(&v, data, sizeof v);
        sqlite3_result_double(ctx, v);
        break;
    }
    case SQLITE_TEXT:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as m_bytes may grow and move later.
        sqlite3_result_text(ctx, data, int(size), SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_result_blob(ctx, data, int(size), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_result_null(ctx);
        break;
    }
}

bool mergeable(sqlite3 *db, const QString &schema, const QString &table, const QString &column, sqlite3_stmt *walk)
{
    const char *declared = nullptr;
    const char *collation = nullptr;
    const QByteArray schemaName = schema.toUtf8();
    if (sqlite3_table_column_metadata(db, schema.isEmpty() ? nullptr : schemaName.constData(), table.toUtf8().constData(),
                                      column.toUtf8().constData(), &declared, &collation, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return false;
    // SQLite's affinity of a declared type: INT first, then CHAR, CLOB, TEXT.
    const QByteArray type = QByteArray(declared ? declared : "").toUpper();
    // The column must have TEXT affinity and BINARY collation, so that the values SQLite orders
    // are texts compared byte by byte, as JoinValue compares them.
    if (type.contains("INT") || !(type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT"))
        || qstricmp(collation, "BINARY") != 0)
        return false;
    bool utf8 = false;
    const auto step = [&](sqlite3_stmt *st) {
        utf8 = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "UTF-8") == 0;
    };
    // The merge compares stored bytes as they are; only under UTF-8 are they the bytes BINARY
    // compares for text.
    if (!eachRow(db, "PRAGMA encoding", step) || !utf8)
        return false;
    // A temporary B-tree in the plan means SQLite sorts the rows itself instead of walking an
    // index in order, and the walk is not taken as mergeable.
    const QStringList plan = statementFacts(db, walk).plan;
    return std::none_of(plan.cbegin(), plan.cend(), [](const QString &step) { return step.contains(QLatin1String("TEMP B-TREE")); });
}

int registerFunction(sqlite3 *db)
{
    // SQLITE_DIRECTONLY keeps the function out of triggers and views; the answer is SQLite's
    // result code.
    return sqlite3_create_function_v2(db, "vel_joined", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, joined, nullptr,
                                      nullptr, nullptr);
}

Active::Active(const Table &table)
    : m_previous(activeTable)
{
    // The previous table is kept so that nested scopes restore it on the way out.
    activeTable = &table;
}

Active::~Active() { activeTable = m_previous; }

} // namespace JoinLookup
