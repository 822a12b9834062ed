// The primary key values a list keeps to name its records: a sequence of
// records kept by what each value shares with the one before gives every
// record back exactly, type and bytes alike, and keys read in their own
// order take a few bytes each.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <sqlite3.h>
#include <vector>

#include "platform/KeyValues.h"

namespace {

// Rows of two values each, stepped from an in-memory database: row i of the
// statement is `values[i]` (two SQL values).
class Rows
{
public:
    explicit Rows(const std::vector<QString> &values)
    {
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        m_db.reset(db);
        QString sql = QStringLiteral("VALUES ");
        for (std::size_t i = 0; i < values.size(); ++i)
            sql += (i ? QStringLiteral(", (") : QStringLiteral("(")) + values[i] + QLatin1Char(')');
        sqlite3_stmt *st = nullptr;
        const QByteArray text = sql.toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(m_db.get(), text.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db.get());
        m_stmt.reset(st);
    }
    // Steps to row `n` (from the first again when it lies behind).
    sqlite3_stmt *at(int n)
    {
        if (n < m_at) {
            sqlite3_reset(m_stmt.get());
            m_at = -1;
        }
        while (m_at < n) {
            EXPECT_EQ(sqlite3_step(m_stmt.get()), SQLITE_ROW);
            ++m_at;
        }
        return m_stmt.get();
    }

private:
    struct CloseDb
    {
        void operator()(sqlite3 *db) const { sqlite3_close(db); }
    };
    struct Finalize
    {
        void operator()(sqlite3_stmt *st) const { sqlite3_finalize(st); }
    };
    std::unique_ptr<sqlite3, CloseDb> m_db;
    std::unique_ptr<sqlite3_stmt, Finalize> m_stmt;
    int m_at = -1;
};

const int Columns[] = {0, 1};

TEST(KeyValuesSequence, EveryRecordComesBackExactlyAndNoOtherMatchesIt)
{
    // Values that share all, some, more than 15 or none of their bytes with
    // the record before; a type that changes (a text, its integer, a real,
    // null, a blob of the same bytes); empty texts and blobs; a text whose rest is
    // longer than 15 bytes; more records than three blocks hold.
    std::vector<QString> values = {
        "'A200101080000', 'C210101080000'",
        "'A200101080000', 'C210101080001'",
        "'A200101080001', 'C210101080002'",
        "'A2001010800011', 'C2101010800'",
        "'', 'C210101080003'",
        "'', ''",
        "'A200101080001', 5",
        "'A200101080001', '5'",
        "'A200101080001', 5.0",
        "'A200101080001', NULL",
        "'A200101080001', X'35'",
        "'A200101080001', X'3536'",
        "'A200101080001', X''",
        "'Z', 'lengthy-prefix-that-is-shared-by-the-next-0001'",
        "'Z', 'lengthy-prefix-that-is-shared-by-the-next-0002'",
        "'Z', 'lengthy-prefix-that-is-shared-by-the-next-0002-and-then-a-long-rest'",
        "'档案', '档案明细'",
        "'档案', '档案明细甲'",
    };
    for (int i = 0; i < 40; ++i)
        values.push_back(QStringLiteral("'B%1', 'D%2'").arg(1000 + i / 3).arg(5000 + i));
    Rows rows(values);
    KeyValues::Sequence kept;
    kept.reset(2);
    for (int i = 0; i < int(values.size()); ++i)
        EXPECT_EQ(kept.append(rows.at(i), Columns), std::size_t(i));
    ASSERT_EQ(kept.size(), values.size());
    for (int n = 0; n < int(values.size()); ++n) {
        SCOPED_TRACE(values[std::size_t(n)].toStdString());
        EXPECT_TRUE(kept.same(std::size_t(n), rows.at(n), Columns));
        // Every other record differs in a value or its type.
        for (int other = 0; other < int(values.size()); ++other) {
            if (other == n)
                continue;
            EXPECT_FALSE(kept.same(std::size_t(n), rows.at(other), Columns)) << values[std::size_t(other)].toStdString();
        }
    }
    EXPECT_FALSE(kept.same(values.size(), rows.at(0), Columns)) << "a record past the end";
}

// Ids counted up, as registers number their records, each repeated once or
// twice (an archive record's details), in their primary key's order: a few
// bytes a record where the values alone take 30.
TEST(KeyValuesSequence, KeysInTheirOwnOrderTakeAFewBytesEach)
{
    std::vector<QString> values;
    for (int i = 0; i < 3000; ++i)
        values.push_back(QStringLiteral("'A2001010%1', 'C2101010%2'").arg(80000 + i * 2 / 3, 5, 10, QLatin1Char('0')).arg(80000 + i, 5, 10, QLatin1Char('0')));
    Rows rows(values);
    KeyValues::Sequence kept;
    kept.reset(2);
    std::string whole;
    for (int i = 0; i < int(values.size()); ++i) {
        kept.append(rows.at(i), Columns);
        for (int c : Columns)
            KeyValues::append(whole, rows.at(i), c);
    }
    EXPECT_EQ(whole.size(), values.size() * 30);
    EXPECT_LT(kept.bytes(), values.size() * 8);
    for (int n : {0, 15, 16, 17, 1234, 2999})
        EXPECT_TRUE(kept.same(std::size_t(n), rows.at(n), Columns));
}

} // namespace
