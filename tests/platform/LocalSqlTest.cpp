// The local SQL dialect: the translation as text, and what it changes in the
// results of statements run on a real database.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstring>

#include "platform/DataEngine.h"
#include "platform/LocalSql.h"
#include "support/TestSupport.h"

namespace {

struct Translation
{
    const char *local;
    const char *sqlite;
};

TEST(LocalSql, TranslatesTheDialectAndNothingElse)
{
    const Translation cases[] = {
        // SUBSTRING as the program writes it, blanks and letter case included
        {"SELECT * FROM T WHERE SUBSTRING(TEXT_FIELD1  FROM 2  FOR  6) = '001002'",
         "SELECT * FROM T WHERE substr(TEXT_FIELD1,2,6) = '001002'"},
        // a prefix of a text column of the schema gets the column's index range beside it
        {"SELECT * FROM T WHERE SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '001002'",
         "SELECT * FROM T WHERE (substr(ARCHIVE_TYPE_ID,1,6) = '001002' AND ARCHIVE_TYPE_ID >= '001002'"
         " AND ARCHIVE_TYPE_ID < '001003')"},
        {"WHERE NOT SUBSTRING(A.ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '00''9' OR X = 1",
         "WHERE NOT (substr(A.ARCHIVE_TYPE_ID,1,3) = '00''9' AND A.ARCHIVE_TYPE_ID >= '00''9'"
         " AND A.ARCHIVE_TYPE_ID < '00'':') OR X = 1"},
        {"WHERE (SubString(ARCHIVE_ID FROM 1 FOR 2)= '档z')", "WHERE ((substr(ARCHIVE_ID,1,2)= '档z' AND ARCHIVE_ID >= '档z' AND ARCHIVE_ID < '档{'))"},
        // ... but not where an operator binds tighter, nor on other columns
        {"WHERE 'A' || SUBSTRING(ARCHIVE_ID FROM 1 FOR 2) = 'AB'", "WHERE 'A' || substr(ARCHIVE_ID,1,2) = 'AB'"},
        {"WHERE SUBSTRING(ARCHIVE_ID FROM 1 FOR 2) = 'AB' || 'C'", "WHERE substr(ARCHIVE_ID,1,2) = 'AB' || 'C'"},
        {"WHERE SUBSTRING(ARCHIVE_ID FROM 1 FOR 2) = 'AB' COLLATE NOCASE",
         "WHERE substr(ARCHIVE_ID,1,2) = 'AB' COLLATE NOCASE"},
        {"WHERE SUBSTRING(NUMBER_FIELD1 FROM 1 FOR 1) = '1'", "WHERE substr(NUMBER_FIELD1,1,1) = '1'"},
        {"WHERE X BETWEEN 'A' AND SUBSTRING(ARCHIVE_ID FROM 1 FOR 2) = 'AB'",
         "WHERE X BETWEEN 'A' AND substr(ARCHIVE_ID,1,2) = 'AB'"},
        {"WHERE SUBSTRING(F FROM 1 FOR 1) = '1'", "WHERE substr(F,1,1) = '1'"},
        {"WHERE SUBSTRING(ARCHIVE_ID FROM 1 FOR 1) = ''", "WHERE substr(ARCHIVE_ID,1,1) = ''"},
        {"SELECT MAX(SubString(F FROM 4 FOR 3)) From T WHERE SubString(F FROM 1 FOR 3)= '001'",
         "SELECT MAX(substr(F,4,3)) From T WHERE substr(F,1,3)= '001'"},
        {"substring(x from 2)", "substr(x,2)"},
        {"SUBSTRING(SUBSTRING(A FROM 2 FOR 5) FROM (1+1) FOR 2)", "substr(substr(A,2,5),(1+1),2)"},
        {"SUBSTRING(A,1,3)", "substr(A,1,3)"},
        // EXTRACT
        {"WHERE EXTRACT(YEAR FROM LEND_DATE) =2024", "WHERE CAST(strftime('%Y',LEND_DATE) AS INTEGER) =2024"},
        {"100 *  Extract(YEAR FROM F) +  EXTRACT(Month FROM F)",
         "100 *  CAST(strftime('%Y',F) AS INTEGER) +  CAST(strftime('%m',F) AS INTEGER)"},
        {"EXTRACT(DAY FROM B.DATE_FIELD1)", "CAST(strftime('%d',B.DATE_FIELD1) AS INTEGER)"},
        // date literals beside date columns
        {"(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < '03/16/2024')",
         "(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < '2024-03-16')"},
        {"WHERE '3/6/2024' <= DATE_FIELD2", "WHERE '2024-03-06' <= DATE_FIELD2"},
        {"WHERE DATE_FIELD1 NOT BETWEEN '1/1/2024' AND '12/31/2024'",
         "WHERE DATE_FIELD1 NOT BETWEEN '2024-01-01' AND '2024-12-31'"},
        {"WHERE CREATE_DATE IN ('01/02/2024', '1/3/2024')", "WHERE CREATE_DATE IN ('2024-01-02', '2024-01-03')"},
        {"UPDATE T SET EDIT_DATE = '03/16/2024' WHERE X = 1", "UPDATE T SET EDIT_DATE = '2024-03-16' WHERE X = 1"},
        {"INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,CREATE_NAME,CREATE_DATE) VALUES('03/16/2024','A','x','03/16/2024')",
         "INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,CREATE_NAME,CREATE_DATE) VALUES('03/16/2024','A','x','2024-03-16')"},
        {"INSERT INTO VEL_LEND_NAME_TABLE VALUES ('1/2/2024', 'x', '1/2/2024', 'y', '02/03/2024')",
         "INSERT INTO VEL_LEND_NAME_TABLE VALUES ('1/2/2024', 'x', '2024-01-02', 'y', '2024-02-03')"},
        // date-looking text outside a date context, and impossible dates, stay
        {"WHERE TEXT_FIELD1 = '03/16/2024'", "WHERE TEXT_FIELD1 = '03/16/2024'"},
        {"SELECT '03/16/2024' FROM T", "SELECT '03/16/2024' FROM T"},
        {"WHERE DATE_FIELD1 = '02/30/2024'", "WHERE DATE_FIELD1 = '02/30/2024'"},
        // table names with the .DB suffix
        {"SELECT  *  FROM  SYS_USER_TABLE.DB WHERE A = 'Rebuild.DB'", "SELECT  *  FROM  SYS_USER_TABLE WHERE A = 'Rebuild.DB'"},
        {"SELECT * FROM \"SYS_USER_TABLE.DB\"", "SELECT * FROM \"SYS_USER_TABLE\""},
        {"INSERT INTO SYS_ID_TABLE.db (NAME_ID) VALUES ('x')", "INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('x')"},
        // ORDER BY names the GBK collation for every term without one
        {"SELECT * FROM T ORDER BY USE_ID", "SELECT * FROM T ORDER BY USE_ID COLLATE GBK"},
        {"ORDER BY A.NAME DESC, 2", "ORDER BY A.NAME COLLATE GBK DESC, 2 COLLATE GBK"},
        {"ORDER BY X COLLATE NOCASE", "ORDER BY X COLLATE NOCASE"},
        {"ORDER BY PRINT_TYPE LIMIT 5", "ORDER BY PRINT_TYPE COLLATE GBK LIMIT 5"},
        {"ORDER BY SUBSTRING(A FROM 1 FOR 2) desc NULLS LAST", "ORDER BY substr(A,1,2) COLLATE GBK desc NULLS LAST"},
        {"SELECT * FROM (SELECT A FROM T ORDER BY A) WHERE 1", "SELECT * FROM (SELECT A FROM T ORDER BY A COLLATE GBK) WHERE 1"},
        // quoted text, quoted names, comments and look-alike words are never rewritten
        {"SELECT 'SUBSTRING(X FROM 1 FOR 2) ORDER BY x', \"ORDER BY\" FROM T -- ORDER BY y",
         "SELECT 'SUBSTRING(X FROM 1 FOR 2) ORDER BY x', \"ORDER BY\" FROM T -- ORDER BY y"},
        {"SELECT 'it''s ORDER BY' FROM T WHERE ORDER_ID = 1 /* EXTRACT(YEAR FROM D) */",
         "SELECT 'it''s ORDER BY' FROM T WHERE ORDER_ID = 1 /* EXTRACT(YEAR FROM D) */"},
        {"UPDATE T SET A = :A WHERE B = :OLD_B", "UPDATE T SET A = :A WHERE B = :OLD_B"},
        // unbalanced input comes back unharmed
        {"SELECT SUBSTRING(A FROM 1", "SELECT SUBSTRING(A FROM 1"},
        {"SELECT 'unterminated", "SELECT 'unterminated"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translateLocalSql(QString::fromUtf8(c.local)), QString::fromUtf8(c.sqlite)) << c.local;
}

TEST(LocalSql, UsDates)
{
    EXPECT_EQ(LocalSql::usDateToIso(u"03/16/2024"), "2024-03-16");
    EXPECT_EQ(LocalSql::usDateToIso(u"3/6/2024"), "2024-03-06");
    for (const char16_t *bad : {u"2024-03-16", u"13/01/2024", u"2/29/2023", u"03/16/24", u"003/16/2024", u"a3/16/2024", u""})
        EXPECT_TRUE(LocalSql::usDateToIso(bad).isEmpty()) << QString::fromUtf16(bad).toStdString();
}

class LocalSqlOnDatabase : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
    }
    int count(const QString &sql) { return db.scalar(sql).toInt(); }
    QStringList column(const QString &sql)
    {
        QStringList out;
        auto st = db.prepare(sql);
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
    Database db;
};

TEST_F(LocalSqlOnDatabase, DateComparisonsHoldOnlyAfterTranslation)
{
    db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, DATE_FIELD1) VALUES ('A1', :D)",
            {{"D", QDate(2024, 3, 16)}});
    EXPECT_EQ(db.scalar("SELECT DATE_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE").toString(), "2024-03-16");
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE DATE_FIELD1 <= '03/16/2024'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE DATE_FIELD1 < '03/16/2024'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE DATE_FIELD1 < '1/1/2025'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE DATE_FIELD1 BETWEEN '3/1/2024' AND '3/31/2024'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE (10000 * EXTRACT(YEAR FROM DATE_FIELD1) "
                    "+100 * EXTRACT(Month FROM DATE_FIELD1)) + EXTRACT(DAY FROM DATE_FIELD1) = 20240316"),
              1);

    // The first-run enrolment's insert: the date goes in as a date, the
    // date-looking password as it was typed.
    db.exec("INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,USE_NAME,SYS_USER,STOP_RIGHT,CREATE_NAME,CREATE_DATE) "
            "VALUES('03/16/2024','A1','张三','是','有效','张三','03/16/2024')");
    EXPECT_EQ(column("SELECT USE_PASSWORD || '|' || CREATE_DATE FROM SYS_USER_TABLE.DB"),
              QStringList{"03/16/2024|2024-03-16"});
}

TEST_F(LocalSqlOnDatabase, TextSortsInGbkOrderWhileEqualityAndLikeAreUnchanged)
{
    for (const char *name : {"张三", "李四", "王五", "阿明", "Zhou", "😀", "abc", "ABC"})
        db.exec("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME) VALUES (:N)", {{"N", QString::fromUtf8(name)}});
    // Pinyin order of the GBK codes; ASCII before any Chinese character, a
    // character without a GBK code after all of them.
    const QStringList sorted = {"ABC", "Zhou", "abc", "阿明", "李四", "王五", "张三", "😀"};
    EXPECT_EQ(column("SELECT LEND_NAME FROM VEL_LEND_NAME_TABLE ORDER BY LEND_NAME"), sorted);
    QStringList reversed(sorted.rbegin(), sorted.rend());
    EXPECT_EQ(column("SELECT LEND_NAME FROM VEL_LEND_NAME_TABLE ORDER BY 1 DESC"), reversed);

    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_LEND_NAME_TABLE WHERE LEND_NAME = '李四'"), 1);
    EXPECT_EQ(column("SELECT LEND_NAME FROM VEL_LEND_NAME_TABLE WHERE LEND_NAME LIKE 'a%'"), QStringList{"abc"});
    EXPECT_EQ(column("SELECT LEND_NAME FROM VEL_LEND_NAME_TABLE WHERE  LEND_NAME  LIKE '%四%'"), QStringList{"李四"});
}

// The index range beside a prefix condition finds the same rows as the
// prefix alone, whatever the column holds, and lets the engine search the index.
TEST_F(LocalSqlOnDatabase, PrefixConditionsFindTheSameRowsThroughTheIndex)
{
    const QString top = QString::fromUcs4(U"\U0010FFFF");
    const QStringList ids = {"WS-1", "WS-", "WS.", "WS", "ws-1", "WS-档", "档案", "档案'1", "档桉", "A😀b", "A😀",
                             "A\uD7FF", "A\uE000", "A\uD7FFz", top + top, top + "a", top, "Z" + top, "Z" + top + "x", "["};
    int n = 0;
    for (const QString &id : ids)
        db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) VALUES (:R, :A)",
                {{"R", QString::number(++n)}, {"A", id}});
    db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID) VALUES ('null')");

    const QStringList prefixes = {"WS-", "WS", "档案", "档案'", "A😀", "A\uD7FF", top, top + top, "Z" + top, "Z", "[", "x"};
    for (const QString &p : prefixes) {
        const int length = int(p.toUcs4().size());
        const QString literal = "'" + QString(p).replace("'", "''") + "'";
        const QString local = QString("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE "
                                      "SUBSTRING(ARCHIVE_ID FROM 1 FOR %1) = %2 ORDER BY 1").arg(length).arg(literal);
        // Written in SQLite's own words, the statement is not rewritten.
        const QString plain = QString("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE "
                                      "substr(ARCHIVE_ID, 1, %1) = %2 ORDER BY 1").arg(length).arg(literal);
        ASSERT_NE(translateLocalSql(local).indexOf(">="), -1);
        const QStringList expected = column(plain);
        EXPECT_FALSE(expected.isEmpty() && p != "x") << p.toStdString();
        EXPECT_EQ(column(local), expected) << p.toStdString();
        EXPECT_EQ(column("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE NOT "
                         + local.mid(local.indexOf("SUBSTRING"))),
                  column("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE NOT "
                         + plain.mid(plain.indexOf("substr"))))
            << p.toStdString();
    }

    QStringList plan;
    auto st = db.prepare("EXPLAIN QUERY PLAN SELECT MAX(ARCHIVE_ID) FROM VEL_ARCHIVE_MASTER_TABLE WHERE "
                         "SUBSTRING(ARCHIVE_ID FROM 1 FOR 3) = 'WS-'");
    while (st->step())
        plan << st->value(3).toString();
    EXPECT_TRUE(plan.join(' ').contains("INDEX VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_ID (ARCHIVE_ID>? AND ARCHIVE_ID<?)"))
        << plan.join(" | ").toStdString();
}

TEST(LocalSql, GbkCollationComparesLikeGbkBytes)
{
    auto cmp = [](const char *a, const char *b) { return GbkCollation::compare(a, int(strlen(a)), b, int(strlen(b))); };
    EXPECT_EQ(cmp("李四", "李四"), 0);
    EXPECT_LT(cmp("李", "李四"), 0); // a prefix sorts first
    EXPECT_GT(cmp("张", "李"), 0);
    EXPECT_LT(cmp("z", "阿"), 0);
    // Texts that part inside a character, after a long equal start: 丁 (GBK
    // B6A1) sorts before 一 (D2BB), though its UTF-8 bytes come later.
    EXPECT_LT(cmp("市住房和城乡建设局丁", "市住房和城乡建设局一"), 0);
    EXPECT_GT(cmp("x一", "x丁"), 0);
    EXPECT_LT(cmp("x丁", "x丁a"), 0);
    // Invalid UTF-8 never reads past the end, also where the equal start ends
    // inside a character on one side only.
    EXPECT_NE(cmp("\xe6\x9d", "\xe6"), 0);
    EXPECT_EQ(cmp("a\xe4\xb8", "a\xe4\xb8\x80"), -cmp("a\xe4\xb8\x80", "a\xe4\xb8"));
    EXPECT_NE(cmp("a\xe4\xb8", "a\xe4\xb8\x80"), 0);
}

// Texts of GBK characters compare as their GBK bytes, also where they share
// long starts (passed over eight bytes at a time) and part in a character,
// at an ASCII byte, or where one ends: every pair of texts made of these
// pieces, against the bytes of their GBK form.
TEST(LocalSql, GbkCollationOfLongCommonStartsAgreesWithGbkBytes)
{
    const QStringList pieces = {"001-2023-", "0000", "1", "a", "A", QStringLiteral("中"), QStringLiteral("丁"),
                                QStringLiteral("一"), QStringLiteral("李四"), "~"};
    QStringList texts = {QString()};
    for (int length = 1; length <= 4; ++length)
        for (int i = 0; i < 40; ++i) {
            QString t;
            for (int k = 0, n = i; k < length; ++k, n = n * 7 + 3)
                t += pieces[(n + k * k) % pieces.size()];
            texts << t << t + pieces[i % pieces.size()];
        }
    QStringEncoder gbk("GBK");
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const QString &a : texts)
        for (const QString &b : texts) {
            const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
            const QByteArray ga = gbk.encode(a), gb = gbk.encode(b);
            const int bytes = std::memcmp(ga.constData(), gb.constData(), std::size_t(std::min(ga.size(), gb.size())));
            ASSERT_EQ(sign(GbkCollation::compare(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()))),
                      bytes != 0 ? sign(bytes) : sign(int(ga.size() - gb.size())))
                << a.toStdString() << " / " << b.toStdString();
        }
}

TEST(StatementBinding, NamedParametersDatesAndQuoting)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    EXPECT_EQ(quoteSql("O'Brien"), "'O''Brien'");
    db.exec("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (" + quoteSql("it's") + ", :V)",
            {{"V", QDateTime(QDate(2024, 3, 16), QTime(0, 0))}});
    EXPECT_EQ(db.scalar("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'it''s'").toString(), "2024-03-16");
    const int changed = db.exec("UPDATE SYS_ID_TABLE SET NAME_ID = :NAME_ID WHERE NAME_ID = :OLD_NAME_ID",
                                {{"NAME_ID", "new"}, {"OLD_NAME_ID", "it's"}, {"UNUSED", 1}});
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = 'new'").toInt(), 1);

    // A NUL inside a value would end the statement early: refused, never run cut.
    const QString withNul = QStringLiteral("new") + QChar(0) + QStringLiteral("' OR '1'='1");
    EXPECT_THROW(quoteSql(withNul), EngineError);
    EXPECT_THROW(db.exec("DELETE FROM SYS_ID_TABLE WHERE NAME_ID = 'x" + QString(QChar(0)) + "' OR 1=1"), EngineError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = 'new'").toInt(), 1);
}

TEST(StatementReuse, AFinishedStatementComesBackResetUnboundAndFollowsTheSchema)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    {
        auto st = db.prepare("SELECT :A");
        st->bind("A", 7);
        ASSERT_TRUE(st->step());
        EXPECT_EQ(st->value(0).toInt(), 7);
        // dropped in the middle of its rows
    }
    {
        auto again = db.prepare("SELECT :A"); // the same text: the kept statement, unbound
        ASSERT_TRUE(again->step());
        EXPECT_TRUE(again->isNull(0));
        auto twin = db.prepare("SELECT :A"); // in use meanwhile: a second one
        twin->bind("A", 8);
        ASSERT_TRUE(twin->step());
        EXPECT_EQ(twin->value(0).toInt(), 8);
    }
    {
        // A statement in use while the connection forgets the texts it has
        // seen (there are too many) still runs, and finishes on its own.
        auto held = db.prepare("SELECT :A");
        for (int i = 0; i < 2100; ++i)
            ASSERT_EQ(db.scalar(QStringLiteral("SELECT %1").arg(i)).toInt(), i);
        const QString longText = QString(3000, QChar(u'档')) + QStringLiteral("end"); // longer than a short text
        held->bind("A", longText);
        ASSERT_TRUE(held->step());
        EXPECT_EQ(held->value(0).toString(), longText);
    }
    {
        auto again = db.prepare("SELECT :A");
        again->bind("A", QStringLiteral("甲"));
        ASSERT_TRUE(again->step());
        EXPECT_EQ(again->value(0).toString(), QStringLiteral("甲"));
    }
    db.exec("CREATE TABLE REUSE_T (X)");
    db.exec("INSERT INTO REUSE_T VALUES (1)");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM REUSE_T").toInt(), 1);
    db.exec("ALTER TABLE REUSE_T ADD COLUMN Y");
    db.exec("INSERT INTO REUSE_T VALUES (2, 3)");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM REUSE_T").toInt(), 2);

    // A statement that outlives its connection finishes on its own.
    auto late = db.prepare("SELECT X FROM REUSE_T");
    db.close();
    late.reset();
    db.open(dir.path());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM REUSE_T").toInt(), 2);
}

} // namespace
