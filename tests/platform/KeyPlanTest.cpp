// The list planner: which statements are read by key and which whole, which
// of its rules shape each plan, and, for every rule that exists for speed,
// what SQLite makes of the plan's statements (EXPLAIN QUERY PLAN) on the
// register's own tables and indexes.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/DataEngine.h"
#include "platform/KeyPlan.h"
#include "support/TestSupport.h"

namespace {

// Each statement and the rules its plan has; a statement read whole has none.
using R = KeyPlan::Rule;
constexpr unsigned keyed = R::ByKey | R::Unordered;
const struct PlanCase
{
    const char *sql;
    unsigned rules;
} planCases[] = {
    // One table.
    {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID", keyed | R::RangeRead},
    // Without an order: SQLite's own walk of the rows decides their order.
    {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE", R::ByKey | R::RowidOrder | R::RangeRead},
    {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE M WHERE M.ARCHIVE_NAME LIKE '%x%'", R::ByKey | R::RowidOrder | R::RangeRead},
    {"SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE", R::ByKey | R::OwnOrder | R::RangeRead},
    {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '001'", R::ByKey | R::OwnOrder | R::RangeRead},
    {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '%合同%' ORDER BY ARCHIVE_ID",
     keyed | R::RangeRead | R::SortAfterFinding},
    {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE M WHERE M.ARCHIVE_NAME = :N ORDER BY M.ARCHIVE_ID DESC, 1",
     keyed | R::RangeRead | R::SortAfterFinding},
    // A result name, an ordinal or an expression is left to SQLite.
    {"SELECT a.u AS v, a.n AS u FROM W a WHERE a.n > 3 ORDER BY u", keyed | R::RangeRead},
    {"SELECT n, u FROM W WHERE n > 3 ORDER BY 2", keyed | R::RangeRead},
    {"SELECT n, u FROM W WHERE n > 3 ORDER BY (n)", keyed | R::RangeRead},
    // Comments and literals that hold parentheses, quotes and a closing
    // semicolon with a comment after it.
    {"SELECT * FROM W WHERE (n > 0 /* ) it's */ AND u <> ')') -- (\n ORDER BY n; -- done", keyed | R::RangeRead | R::SortAfterFinding},
    // Two tables: the join alone keeps the order's index and is read in
    // two walks; any other condition finds the rows first; CROSS JOIN
    // holds the written order of tables.
    {"SELECT A.*, B.ARCHIVE_ID FROM VEL_ARCHIVE_DETAIL_TABLE A, VEL_ARCHIVE_MASTER_TABLE B"
     " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ORDER BY DETAIL_ARCHIVE_ID",
     keyed | R::JoinTwoWalks},
    {"SELECT A.*, B.ARCHIVE_ID FROM VEL_ARCHIVE_DETAIL_TABLE A, VEL_ARCHIVE_MASTER_TABLE B"
     " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID AND A.DETAIL_NUMBER_FIELD1 >= 3 ORDER BY DETAIL_ARCHIVE_ID",
     keyed | R::SortAfterFinding},
    {"SELECT A.*, B.ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE B CROSS JOIN VEL_ARCHIVE_LEND_TABLE A"
     " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID AND A.LEND_ID = 'x' ORDER BY B.ARCHIVE_ID",
     keyed},
    {"SELECT A.*, B.ARCHIVE_ID FROM VEL_ARCHIVE_DETAIL_TABLE A LEFT JOIN VEL_ARCHIVE_MASTER_TABLE B"
     " ON A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ORDER BY DETAIL_ARCHIVE_ID",
     keyed | R::NullableKeys},
    // A sub-select among the columns or in the WHERE is part of the row.
    {"SELECT A.*, (SELECT T.ARCHIVE_TYPE_NAME FROM VEL_ARCHIVE_TYPE_TABLE T WHERE T.ARCHIVE_TYPE_ID = A.ARCHIVE_TYPE_ID)"
     " AS TYPE_NAME, (SELECT count(*) FROM W) AS N FROM VEL_TARCHIVE_MASTER_TABLE A"
     " WHERE A.ARCHIVE_TYPE_ID IN (SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_TYPE_TABLE WHERE ORDER_ID = 1) ORDER BY ARCHIVE_ID",
     keyed | R::RangeRead | R::SortAfterFinding},
    // Rows without keys, or whose wrapping could change them: read whole.
    {"SELECT DISTINCT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_MASTER_TABLE", 0},
    {"SELECT ARCHIVE_TYPE_ID, COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE GROUP BY ARCHIVE_TYPE_ID", 0},
    {"SELECT coalesce(max(n), 0) FROM W", 0},
    {"SELECT n, row_number() OVER (ORDER BY u) FROM W", 0},
    {"SELECT n FROM W ORDER BY n LIMIT 5", 0},
    {"SELECT n FROM W UNION ALL SELECT u FROM W", 0},
    {"SELECT * FROM (SELECT n FROM W) ORDER BY n", 0},
    {"SELECT * FROM ARCHIVE_VIEW", 0},
    {"SELECT * FROM CODES ORDER BY CODE", 0},
    {"SELECT * FROM pragma_table_info('W')", 0},
    {"WITH c(x) AS (SELECT 1) SELECT x FROM c", 0},
};

class KeyPlanTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        db.exec("CREATE VIEW ARCHIVE_VIEW AS SELECT * FROM VEL_ARCHIVE_MASTER_TABLE");
        db.exec("CREATE TABLE CODES (CODE TEXT PRIMARY KEY, NAME TEXT) WITHOUT ROWID");
        db.exec("CREATE TABLE W (n INTEGER, u INTEGER, e0 INTEGER)");
    }
    void TearDown() override
    {
        db.close();
        TempFolderTest::TearDown();
    }
    // The plan, checked the way a list checks it: every table has rowids and
    // every statement of the plan prepares.
    KeyPlan plan(const QString &sql, unsigned rulesOff = 0)
    {
        auto st = db.prepare(sql);
        KeyPlan p = planKeys(sql, statementFacts(db.handle(), st->handle()), rulesOff);
        if (!p.byKey())
            return p;
        for (int i = 0; i < p.tables.size(); ++i)
            if (!tableHasRowids(db.handle(), p.schemas[i], p.tables[i]))
                return KeyPlan();
        for (const QString &text : {p.keyText, p.rowText, p.rangeText, QStringLiteral("SELECT 1 FROM ") + p.totalsFrom})
            if (!text.isEmpty() && !text.endsWith(QLatin1String("FROM ")))
                db.prepare(text);
        return p;
    }
    // What SQLite plans for a statement, one line a step.
    QString queryPlan(const QString &sql)
    {
        auto st = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        QStringList steps;
        while (st->step())
            steps << st->value(3).toString();
        return steps.join('\n');
    }
    // Whether SQLite's program for a statement reads a column of a row.
    bool readsColumns(const QString &sql)
    {
        auto st = db.prepare(QStringLiteral("EXPLAIN ") + sql);
        while (st->step())
            if (st->value(1).toString() == QLatin1String("Column"))
                return true;
        return false;
    }

    // What SQLite does with the plan's statements where a speed rule is seen
    // (EXPLAIN QUERY PLAN), each statement planned without `rulesOff`: empty
    // where it holds, else what SQLite does instead.
    QString brokenPin(KeyPlan::Rule rule, unsigned rulesOff)
    {
        auto unless = [](bool holds, const QString &seen) { return holds ? QString() : seen.isEmpty() ? "(none)" : seen; };
        switch (rule) {
        case R::SortAfterFinding: {
            // A condition no index serves: the rows are found by a walk of
            // the table and sorted, not by a walk of the order's index
            // reading every row.
            const KeyPlan p =
                plan("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '%合同%' ORDER BY ARCHIVE_ID", rulesOff);
            const QString keys = queryPlan(p.keyText);
            return unless(keys.endsWith("USE TEMP B-TREE FOR ORDER BY") && !keys.contains("__ARCHIVE_ID__GBK"), keys);
        }
        case R::Unordered: {
            // Totals and rows read the statement without its order: no walk
            // of the order's index for an aggregate, no sort for one row.
            const KeyPlan p = plan("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID", rulesOff);
            const QString totals = queryPlan(QStringLiteral("SELECT vel_totals(NUMBER_FIELD1) FROM ") + p.totalsFrom);
            const QString row = queryPlan(p.rowText);
            return unless(totals == "SCAN VEL_ARCHIVE_MASTER_TABLE"
                              && row == "SEARCH VEL_ARCHIVE_MASTER_TABLE USING INTEGER PRIMARY KEY (rowid=?)",
                          totals + '\n' + row);
        }
        case R::RowidOrder: {
            // Without an order, a walk of the table: the keys alone in
            // rowid order, neither a column read nor a sort.
            const KeyPlan p = plan("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE", rulesOff);
            const QString keys = queryPlan(p.keyText);
            return unless(keys == "SCAN VEL_ARCHIVE_MASTER_TABLE" && !readsColumns(p.keyText),
                          keys + (readsColumns(p.keyText) ? "\nreads columns" : ""));
        }
        case R::RangeRead: {
            // A page of close rowids: one walk of the rowid range.
            const KeyPlan p = plan("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID", rulesOff);
            const QString range = p.rangeText.isEmpty() ? QString() : queryPlan(p.rangeText);
            return unless(range == "SEARCH VEL_ARCHIVE_MASTER_TABLE USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)", range);
        }
        case R::JoinTwoWalks: {
            // Two tables on one column: the pairs without an order (SQLite
            // walks them as it finds cheapest), then the walked table alone
            // in the order.
            const KeyPlan p = plan("SELECT A.*, B.ARCHIVE_ID FROM VEL_ARCHIVE_LEND_TABLE A, VEL_ARCHIVE_MASTER_TABLE B"
                                   " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ORDER BY A.LEND_ID, A.LEND_DATE, B.ARCHIVE_ID",
                                   rulesOff);
            if (!p.join)
                return "(no join plan)";
            const QString pairs = queryPlan(p.join->pairsText);
            const QString keys = queryPlan(p.join->keyText);
            return unless(!pairs.contains("B-TREE")
                              && keys.startsWith("SCAN A USING COVERING INDEX VEL_ARCHIVE_LEND_TABLE__LEND_ID_LEND_DATE"),
                          pairs + '\n' + keys);
        }
        default:
            return "(no pin)";
        }
    }

    Database db;
};

TEST_F(KeyPlanTest, EachStatementGetsThePlanOfItsShape)
{
    for (const PlanCase &c : planCases) {
        SCOPED_TRACE(c.sql);
        const KeyPlan p = plan(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.rules, c.rules) << p.whole.toStdString();
    }
}

// Wrapped, the statement is flattened by SQLite: a row is found by its rowid
// (its conditions tested on that row alone), and the keys are read from the
// indexes alone where they hold them.
TEST_F(KeyPlanTest, TheWrappedStatementIsFlattenedIntoRowidSearches)
{
    const KeyPlan p = plan("SELECT A.*, B.ARCHIVE_TYPE_ID, B.ARCHIVE_ID, B.ARCHIVE_NAME FROM VEL_ARCHIVE_DETAIL_TABLE A,"
                           " VEL_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID"
                           " ORDER BY DETAIL_ARCHIVE_ID");
    ASSERT_TRUE(p.byKey());
    const QString row = queryPlan(p.rowText);
    EXPECT_TRUE(row.startsWith("SEARCH A USING INTEGER PRIMARY KEY (rowid=?)")) << row.toStdString();
    EXPECT_FALSE(row.contains("CO-ROUTINE") || row.contains("MATERIALIZE") || row.contains("B-TREE")) << row.toStdString();
    const QString keys = queryPlan(p.keyText);
    EXPECT_EQ(keys, "SCAN A USING COVERING INDEX VEL_ARCHIVE_DETAIL_TABLE__DETAIL_ARCHIVE_ID_ARCHIVE_RECORD_ID__GBK\n"
                    "SEARCH B USING COVERING INDEX sqlite_autoindex_VEL_ARCHIVE_MASTER_TABLE_1 (ARCHIVE_RECORD_ID=?)");
}

// The speed rules, one bit each.
std::vector<KeyPlan::Rule> speedRules()
{
    std::vector<KeyPlan::Rule> rules;
    for (unsigned bit = 1; bit != 0; bit <<= 1)
        if (KeyPlan::SpeedRules & bit)
            rules.push_back(KeyPlan::Rule(bit));
    return rules;
}

// Speed rules, each seen in what SQLite does with the plan's statements.
TEST_F(KeyPlanTest, SpeedRulesChangeHowSQLiteFindsTheRows)
{
    for (KeyPlan::Rule rule : speedRules()) {
        SCOPED_TRACE(rule);
        EXPECT_EQ(brokenPin(rule, 0), QString());
    }
}

// Each speed rule is pinned: planned without it, some statement of the table
// is asked of SQLite otherwise, and its pin no longer holds. Other rules and
// bits outside the speed rules cannot be switched off.
TEST_F(KeyPlanTest, EachSpeedRuleOffChangesAPlanAndBreaksItsPin)
{
    auto texts = [](const KeyPlan &p) {
        QStringList t{p.whole, p.keyText, p.rowText, p.rangeText, p.totalsFrom};
        if (p.join)
            t << p.join->pairsText << p.join->keyText;
        return t;
    };
    for (KeyPlan::Rule rule : speedRules()) {
        SCOPED_TRACE(rule);
        int changed = 0;
        for (const PlanCase &c : planCases) {
            const KeyPlan on = plan(QString::fromUtf8(c.sql));
            const KeyPlan off = plan(QString::fromUtf8(c.sql), rule);
            EXPECT_FALSE(off.has(rule)) << c.sql;
            EXPECT_EQ(off.rules & KeyPlan::SpeedRules & ~unsigned(rule), on.rules & KeyPlan::SpeedRules & ~unsigned(rule))
                << c.sql;
            changed += texts(on) != texts(off);
        }
        EXPECT_GT(changed, 0);
        EXPECT_NE(brokenPin(rule, rule), QString());
    }
    const unsigned others = ~KeyPlan::SpeedRules;
    for (const PlanCase &c : planCases)
        EXPECT_EQ(plan(QString::fromUtf8(c.sql), others).rules, c.rules) << c.sql;
}

// The footers' columns can come with the keys: the same order of rows, the
// values after the keys. Where that costs no row lookup the keys alone did
// not (the rows found by a walk of the table and sorted, or the table
// walked), the list takes its totals in that one walk; where the keys come
// in the order's index alone, the values would cost a lookup a row, and the
// totals walk the statement on their own. With OwnOrder the key statement
// has the columns already.
TEST_F(KeyPlanTest, FootersColumnsComeWithTheKeysWhereThatCostsNoLookups)
{
    const struct
    {
        const char *sql;
        bool withKeys;
    } cases[] = {
        {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '%合同%' ORDER BY ARCHIVE_ID", true},
        {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE", true},
        {"SELECT A.*, B.ARCHIVE_ID FROM VEL_ARCHIVE_DETAIL_TABLE A, VEL_ARCHIVE_MASTER_TABLE B"
         " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID AND A.DETAIL_NUMBER_FIELD1 >= 3 ORDER BY DETAIL_ARCHIVE_ID",
         true},
        {"SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID", false},
        {"SELECT A.*, B.ARCHIVE_ID FROM VEL_ARCHIVE_DETAIL_TABLE A, VEL_ARCHIVE_MASTER_TABLE B"
         " WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ORDER BY DETAIL_ARCHIVE_ID",
         false},
    };
    auto steps = [this](const QString &text) { return queryPlan(text).split('\n'); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const KeyPlan p = plan(QString::fromUtf8(c.sql));
        ASSERT_TRUE(p.byKey());
        const QString column = p.tables.size() == 1 ? "\"NUMBER_FIELD1\"" : "\"DETAIL_NUMBER_FIELD1\"";
        const QString text = keysWithColumns(p, {column});
        auto st = db.prepare(text);
        EXPECT_EQ(st->columnCount(), p.tables.size() + 1);
        EXPECT_EQ(st->columnName(int(p.tables.size())), column.mid(1, column.size() - 2));
        EXPECT_EQ(valuesReadWithoutLookups(steps(p.keyText), steps(text)), c.withKeys) << queryPlan(text).toStdString();
        // Never a lookup a row: no step searches or walks an index that
        // lacks the values, but those the keys' own plan has.
        if (c.withKeys) {
            EXPECT_FALSE(queryPlan(text).contains(QRegularExpression("^SCAN \\w+ USING INDEX", QRegularExpression::MultilineOption)));
        }
    }
    const KeyPlan own = plan("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE");
    ASSERT_TRUE(own.has(KeyPlan::OwnOrder));
    EXPECT_EQ(keysWithColumns(own, {"\"ARCHIVE_ID\""}), own.keyText);
    EXPECT_EQ(keysWithColumns(KeyPlan(), {"\"NUMBER_FIELD1\""}), QString());
}

// The planner's own parts: the statement's body ends at its first semicolon
// outside literals and comments, and parameters are found only in the text.
TEST_F(KeyPlanTest, BodyAndParametersAreFoundOutsideLiteralsAndComments)
{
    EXPECT_EQ(statementBody("SELECT ';' AS s FROM W /* ; */ ; -- after"), "SELECT ';' AS s FROM W");
    EXPECT_EQ(statementBody("SELECT (1); SELECT 2"), "SELECT (1)");
    EXPECT_EQ(statementParameterNames("SELECT :A, ':B', \":C\" /* :D */, @E, :a FROM W -- :F\n WHERE $G = ?"),
              QStringList({"A", "E", "G"}));
}

} // namespace
