// The condition layer of the find dialogs: the SQL piece of every find kind in
// the three dialects, checked to the blank, and each piece of the program's own
// dialect run against a small table to prove it selects the right rows.
#include <gtest/gtest.h>

#include <QStringList>

#include "support/TestSupport.h"
#include "framework/FindCondition.h"
#include "platform/DataEngine.h"

using namespace FindCondition;

namespace {

using testing_support::u8;

// One stored find-field definition, written as plain C strings so each table row stays short.
// Trailing members have defaults, so a brace list can stop early: {"T", "AMOUNT", "N"} still gets
// alias "A" and empty value list and sub-select names.
struct FieldSpec
{
    const char *kind;
    const char *name;
    const char *type = "C";
    const char *alias = "A";
    const char *valueList = "";
    const char *subTable = "";
    const char *subField = "";
    const char *subKey = "";
};

// Copies every spec string into a TFieldsData. Only DisplayLabel is left out of the spec and set
// to one fixed label.
TFieldsData makeField(const FieldSpec &s)
{
    TFieldsData f;
    f.FindType = u8(s.kind);
    f.FieldName = u8(s.name);
    f.FieldType = u8(s.type);
    f.TableAlias = u8(s.alias);
    f.ValueList = u8(s.valueList);
    f.SubTable = u8(s.subTable);
    f.SubField = u8(s.subField);
    f.SubKeyField = u8(s.subKey);
    // Every field built here shares this one label. A lookup by "字段" can therefore tell two fields
    // apart only by whether each is offered, which FieldsAreOfferedAndFoundByTheirListedName
    // relies on.
    f.DisplayLabel = QStringLiteral("字段");
    return f;
}

// Builds with one field, whose list name the inputs get as the field text.
Outcome buildOne(const TFieldsData &field, const char *relation, Inputs in, TSqlType sqlType,
                 Style style)
{
    // build finds the field by fieldText. Setting it to the field's own listed name makes the
    // lookup hit the single field passed in. With fieldText left empty, build refuses with
    // NoField, as the last check of RefusalsNameWhatIsMissingOrWrong shows.
    in.fieldText = listedName(field);
    in.relationText = u8(relation);
    return build({field}, defaultConnections(), in, sqlType, style);
}

// The table the conditions run against (alias A), with a code table for the
// sub-selects.
//   ID  NAME      AMOUNT  MADE        KIND_ID  RETURN_DATE  PERIOD
//   1   张三      5       2000-08-08  K1       -            2000年08月
//   2   李四      4.5     2000-08-09  K2       2001-01-01   2000年08月
//   3   O'Brien   10      2000-09-08  K1       -            2000年09月
//   4   张'三     -       1999-08-08  K3       2002-02-02   1999年08月
class FindConditionSql : public testing_support::TempFolderTest
{
protected:
    // The database opens in the folder the base class prepares, so TempFolderTest::SetUp has to
    // run first.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        // RETURN_DATE is NULL for rows 1 and 3, and the BF cases select on that. AMOUNT is NULL
        // for row 4, so "A.AMOUNT >= 5" selects only rows 1 and 3, and "A.AMOUNT >= -3.5" selects
        // 1, 2 and 3 but never 4.
        db.exec("CREATE TABLE FIND_T (ID VARCHAR(10), NAME VARCHAR(20), AMOUNT REAL, MADE DATE,"
                " KIND_ID VARCHAR(4), RETURN_DATE DATE, PERIOD VARCHAR(20))");
        // Quotes are doubled inside the SQL literals, so the stored names are O'Brien and 张'三.
        // These give the quote-doubling cases a row they must match exactly.
        db.exec(u8("INSERT INTO FIND_T VALUES ('1','张三',5,'2000-08-08','K1',NULL,'2000年08月'),"
                   "('2','李四',4.5,'2000-08-09','K2','2001-01-01','2000年08月'),"
                   "('3','O''Brien',10,'2000-09-08','K1',NULL,'2000年09月'),"
                   "('4','张''三',NULL,'1999-08-08','K3','2002-02-02','1999年08月')"));
        // Code table for the DS sub-selects. The names of K1 and K2 contain 档 and that of K3 does
        // not, so "KIND_NAME Like '%档%'" yields rows 1, 2 and 3. Levels are 1, 2 and 2, so
        // "KIND_LEVEL = 2" yields rows 2 and 4.
        db.exec("CREATE TABLE FIND_KIND (KIND_ID VARCHAR(4), KIND_NAME VARCHAR(20), KIND_LEVEL INTEGER)");
        db.exec(u8("INSERT INTO FIND_KIND VALUES ('K1','文书档案',1),('K2','科技档案',2),('K3','照片',2)"));
    }
    void TearDown() override
    {
        // Closes the database before the base teardown, the reverse of the order in SetUp.
        db.close();
        TempFolderTest::TearDown();
    }

    // The ids the window's query selects with the condition in its WHERE clause.
    QStringList select(const QString &condition)
    {
        QStringList ids;
        // The condition is wrapped in parentheses so that an OR inside it stays within the WHERE
        // clause. ID is VARCHAR, so ORDER BY sorts as text, which matches numeric order only while
        // ids stay single digits.
        auto st = db.prepare("SELECT A.ID FROM FIND_T A WHERE (" + condition + ") ORDER BY A.ID");
        // Reads the first column of each row until step reports no more rows. A condition that
        // matches nothing gives an empty list.
        while (st->step())
            ids << st->value(0).toString();
        return ids;
    }

    // Shared by SetUp, select and TearDown for the life of one test.
    Database db;
};

// One row of the table-driven check: a field definition, the user's relation and inputs, the
// dialect and style, and the exact piece and shown value expected back.
struct Case
{
    // Handed to SCOPED_TRACE so that a failing row names itself.
    const char *what;
    FieldSpec field;
    const char *relation;
    Inputs in;
    TSqlType sqlType;
    Style style;
    // Compared character for character. In Multi style there are two blanks after the operator and
    // one in Single. Some sub-select kinds also end with ") " and some with ")".
    const char *condition;
    // The value shown in the condition list. For pop-up kinds it is the typed text, never the
    // chosen id.
    const char *shown;
    const char *rows; // ids selected, "-" when the piece is not run (another dialect)
};

// These helpers each fill only the input that the kind's value box reads: free text, the list box,
// the date-style box, the pop-up pair, or year and month.
Inputs text(const char *v) { Inputs i; i.text = u8(v); return i; }
Inputs list(const char *v) { Inputs i; i.listText = u8(v); return i; }
Inputs dated(const char *v) { Inputs i; i.dateText = u8(v); return i; }
// By default the remembered pop-up value equals the box text, meaning the user has not edited it
// since choosing. Passing a different shown value makes them differ, which build refuses with
// PopupValueChanged.
Inputs popup(const char *v, const char *id, const char *shown = nullptr)
{
    Inputs i;
    i.dateText = u8(v);
    i.popupId = u8(id);
    i.popupValue = u8(shown ? shown : v);
    return i;
}
// Year and month are kept apart because the refusals report each one with its own focus.
Inputs ym(const char *y, const char *m) { Inputs i; i.year = u8(y); i.month = u8(m); return i; }

// Short names for the two styles, so case rows fit on one line.
const auto M = Style::Multi;
const auto S = Style::Single;
// Specs reused across many rows: a text name column, a numeric amount column and a date column.
const FieldSpec NameC{"T", "NAME"};
const FieldSpec AmountN{"T", "AMOUNT", "N"};
const FieldSpec MadeD{"D", "MADE", "D"};
// The "L" kinds close a sub-select that their field name opens.
const char *const SubOpen = "A.ID IN (SELECT B.ID FROM FIND_T B WHERE";

// Expected piece and rows for each kind in the three dialects. Only urStandard pieces are run
// against the table, because the others use functions such as ISNULL or YEAR. Some urStandard rows
// are marked "-" too: "ES number" names KIND_LEVEL, which FIND_T lacks, and "-" is what keeps
// these from running. Worked example: "D single" compares 10000*2000+100*8+9 = 20000809 with each
// row's day number, so rows 2 (20000809) and 3 (20000908) pass.
const Case cases[] = {
    // Text kinds: T, LT, LS, B, BLS, S, DT, LDT, DSF.
    {"T like", NameC, "相似", text("张"), urStandard, M, "A.NAME Like  '%张%'", "张", "1 4"},
    {"T like, single", NameC, "相似", text("张"), urStandard, S, "A.NAME Like '%张%'", "张", "1 4"},
    {"T equal, quote doubled", NameC, "等于", text("O'Brien"), urStandard, M, "A.NAME =  'O''Brien'", "O'Brien", "3"},
    {"T like, quote doubled", NameC, "相似", text("张'"), urStandard, M, "A.NAME Like  '%张''%'", "张'", "4"},
    {"T, text that tries to widen the query", NameC, "等于", text("x' OR '1'='1"), urStandard, M,
     "A.NAME =  'x'' OR ''1''=''1'", "x' OR '1'='1", ""},
    {"T number", AmountN, "大于等于", text("5"), urStandard, M, "A.AMOUNT >=  5", "5", "1 3"},
    {"T number, ISNULL", AmountN, "大于等于", text("5"), urSql_Server, M, "ISNULL(A.AMOUNT,0) >=  5", "5", "-"},
    {"T number, access", AmountN, "大于等于", text("5"), urAccess, M, "A.AMOUNT >=  5", "5", "-"},
    {"T number, single", AmountN, "大于等于", text("5"), urStandard, S, "A.AMOUNT >= 5", "5", "1 3"},
    {"T number, single, no ISNULL", AmountN, "大于等于", text("5"), urSql_Server, S, "A.AMOUNT >= 5", "5", "-"},
    {"T negative decimal", AmountN, "大于等于", text(" -3.5 "), urStandard, M, "A.AMOUNT >=  -3.5", " -3.5 ", "1 2 3"},
    {"LT as T", {"LT", "NAME"}, "等于", text("李四"), urStandard, M, "A.NAME =  '李四'", "李四", "2"},
    {"LS closing its sub-select", {"LS", "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.NAME", "C", ""}, "相似",
     text("李"), urStandard, M, "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.NAME Like  '%李%') ", "李", "2"},
    {"LS single", {"LS", "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.NAME", "C", ""}, "相似",
     text("李"), urStandard, S, "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.NAME Like '%李%')", "李", "2"},
    {"LS number, ISNULL", {"LS", "B.AMOUNT", "N", ""}, "小于等于", text("5"), urSql_Server, M,
     "ISNULL(B.AMOUNT,0) <=  5) ", "5", "-"},
    {"B", {"B", "KIND_ID", "C", "A", "K1;K2"}, "等于", list("K1"), urStandard, M, "A.KIND_ID =  'K1'", "K1", "1 3"},
    {"B, ISNULL", {"B", "AMOUNT", "N", "A", "5;10"}, "等于", list("10"), urSql_Server, M,
     "ISNULL(A.AMOUNT,0) =  10", "10", "-"},
    {"BLS", {"BLS", "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.KIND_ID", "C", "", "K1;K3"}, "不等于",
     list("K1"), urStandard, M, "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.KIND_ID <>  'K1') ", "K1", "2 4"},
    {"S, ISNULL", {"S", "AMOUNT", "N"}, "小于等于", list("4.5"), urSql_Server, M, "ISNULL(A.AMOUNT,0) <=  4.5", "4.5", "-"},
    {"S like", {"S", "NAME"}, "相似", list("四"), urStandard, M, "A.NAME Like  '%四%'", "四", "2"},
    {"DT", {"DT", "NAME"}, "等于", dated("李四"), urStandard, M, "A.NAME =  '李四'", "李四", "2"},
    {"DT number, no ISNULL", {"DT", "AMOUNT", "N"}, "不等于", dated("10"), urSql_Server, M, "A.AMOUNT <>  10", "10", "-"},
    {"LDT", {"LDT", "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.NAME", "C", ""}, "相似", dated("张"), urStandard, M,
     "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.NAME Like  '%张%')", "张", "1 4"},
    {"DSF", {"DSF", "NAME"}, "等于", dated("张'三"), urStandard, M, "A.NAME =  '张''三'", "张'三", "4"},
    {"DSF single", {"DSF", "NAME"}, "等于", dated("张三"), urStandard, S, "A.NAME = '张三'", "张三", "1"},
    // DS: the key column in a sub-select over a code table.
    {"DS like", {"DS", "", "C", "A", "KIND_ID", "FIND_KIND", "KIND_ID", "KIND_NAME"}, "相似", dated("档"),
     urStandard, M, "A.KIND_ID IN (SELECT KIND_ID FROM FIND_KIND WHERE KIND_NAME Like  '%档%') ", "档", "1 2 3"},
    {"DS text", {"DS", "", "C", "A", "KIND_ID", "FIND_KIND", "KIND_ID", "KIND_NAME"}, "等于", dated("照片"),
     urStandard, M, "A.KIND_ID IN (SELECT KIND_ID FROM FIND_KIND WHERE KIND_NAME =  '照片') ", "照片", "4"},
    {"DS number, single", {"DS", "", "N", "A", "KIND_ID", "FIND_KIND", "KIND_ID", "KIND_LEVEL"}, "等于", dated("2"),
     urStandard, S, "A.KIND_ID IN (SELECT KIND_ID FROM FIND_KIND WHERE KIND_LEVEL = 2) ", "2", "2 4"},
    // ES, ESB, ELS: the id the pop-up chose, against the key column.
    {"ES", {"ES", "KIND_NAME", "C", "A", "KIND_ID"}, "等于", popup("科技档案", "K2"), urStandard, M,
     "A.KIND_ID =  'K2'", "科技档案", "2"},
    {"ES like", {"ES", "KIND_NAME", "C", "A", "KIND_ID"}, "相似", popup("文书", "K"), urStandard, M,
     "A.KIND_ID Like  'K%'", "文书", "1 2 3 4"},
    {"ES number", {"ES", "LEVEL", "N", "", "KIND_LEVEL"}, "大于等于", popup("二级", "2"), urStandard, S,
     "KIND_LEVEL >= 2", "二级", "-"},
    {"ESB", {"ESB", "KIND_NAME", "C", "A", "KIND_ID"}, "不等于", popup("文书档案", "K1"), urStandard, M,
     "A.KIND_ID <>  'K1'", "文书档案", "2 4"},
    {"ELS", {"ELS", "KIND_NAME", "C", "", "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.KIND_ID"}, "等于",
     popup("照片", "K3"), urStandard, M, "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.KIND_ID =  'K3')", "照片", "4"},
    // BS, LBS: the id is the condition; BT: a Like on the trimmed value.
    {"BS", {"BS", "KIND_NAME"}, "等于", popup("三号", " SUBSTRING(A.ID  FROM 1  FOR  1) = '3'"), urStandard, M,
     " SUBSTRING(A.ID  FROM 1  FOR  1) = '3'", "三号", "3"},
    {"LBS", {"LBS", SubOpen, "C", ""}, "等于", popup("照片", " B.KIND_ID = 'K3'"), urStandard, M,
     "A.ID IN (SELECT B.ID FROM FIND_T B WHERE B.KIND_ID = 'K3')", "照片", "4"},
    {"BT", {"BT", "NAME"}, "等于", dated(" 三 "), urStandard, M, "A.NAME LIKE '%三%'", " 三 ", "1 4"},
    {"BT, quote doubled", {"BT", "NAME"}, "等于", dated("O'B"), urStandard, M, "A.NAME LIKE '%O''B%'", "O'B", "3"},
    // BF: a complete condition ending in "@", or a head and tail around "*".
    {"BF complete", {"BF", "STATUS", "C", ""}, "等于", popup("未归还", " (A.RETURN_DATE IS NULL)@"), urStandard, M,
     " (A.RETURN_DATE IS NULL)", "未归还", "1 3"},
    {"BF around the comparison", {"BF", "NAME", "C"}, "等于", popup("张三", " ( * AND A.RETURN_DATE IS NULL) "),
     urStandard, M, "( A.NAME =  '张三' AND A.RETURN_DATE IS NULL)", "张三", "1"},
    {"BF around, single", {"BF", "NAME", "C"}, "相似", popup("张", "(* AND A.RETURN_DATE IS NOT NULL)"),
     urStandard, S, "(A.NAME Like '%张%' AND A.RETURN_DATE IS NOT NULL)", "张", "4"},
    // D: the day number of the date; DLS over the column its value list names.
    {"D", MadeD, "等于", dated("2000-08-08"), urStandard, M,
     "(10000 * EXTRACT(YEAR FROM A.MADE) +100 * EXTRACT(Month FROM A.MADE)) + EXTRACT(DAY FROM A.MADE) =  20000808",
     "2000-08-08", "1"},
    {"D single", MadeD, "大于等于", dated("2000-08-09"), urStandard, S,
     "(10000 * EXTRACT(YEAR FROM A.MADE) +100 * EXTRACT(Month FROM A.MADE)) + EXTRACT(DAY FROM A.MADE) >= 20000809",
     "2000-08-09", "2 3"},
    {"D server", MadeD, "小于等于", dated("2000-08-08"), urSql_Server, M, "A.MADE <=  '2000-08-08'", "2000-08-08", "1 4"},
    {"D access", MadeD, "等于", dated("2000-08-08"), urAccess, M,
     "(10000 * YEAR(A.MADE) +100 * MONTH(A.MADE)) + DAY(A.MADE) =  20000808", "2000-08-08", "-"},
    {"D on a text column", {"D", "ID", "C"}, "等于", dated("2000-08-08"), urStandard, M, "A.ID =  '2000-08-08'",
     "2000-08-08", ""},
    {"D on a number column", {"D", "AMOUNT", "N"}, "大于等于", dated("2000-08-08"), urStandard, S,
     "A.AMOUNT >= 20000808", "2000-08-08", ""},
    {"DLS", {"DLS", SubOpen, "D", "", "B.MADE"}, "大于等于", dated("2000-08-09"), urStandard, M,
     "A.ID IN (SELECT B.ID FROM FIND_T B WHERE (10000 * EXTRACT(YEAR FROM B.MADE) +100 * EXTRACT(Month FROM B.MADE))"
     " + EXTRACT(DAY FROM B.MADE) >=  20000809)", "2000-08-09", "2 3"},
    {"DLS access", {"DLS", "X IN (SELECT Y FROM Z WHERE", "D", "", "W"}, "等于", dated("2000-08-09"), urAccess, S,
     "X IN (SELECT Y FROM Z WHERE (10000 * YEAR(W) +100 * MONTH(W)) + DAY(W) = 20000809)", "2000-08-09", "-"},
    {"DLS server", {"DLS", "B.MADE", "D", "", "B.MADE"}, "等于", dated("2000-08-09"), urSql_Server, M,
     "B.MADE =  '2000-08-09')", "2000-08-09", "-"},
    // Y: year and month of a date column, or the text "yyyy年mm月".
    {"Y", {"Y", "MADE", "D", "A", "年月"}, "等于", ym("2000", "08"), urStandard, M,
     "100 *  Extract(YEAR FROM A.MADE) +  EXTRACT(MONTH FROM A.MADE) =  200008", "2000年08月", "1 2"},
    {"Y server", {"Y", "MADE", "D", "A", "年月"}, "大于等于", ym("2000", "08"), urSql_Server, M,
     "100 * Datepart(yy,A.MADE) +  Datepart(mm,A.MADE) >=  200008", "2000年08月", "-"},
    {"Y access", {"Y", "MADE", "D", "A", "年月"}, "大于等于", ym("2000", "08"), urAccess, S,
     "100 * YEAR(A.MADE) +  MONTH(A.MADE) >= 200008", "2000年08月", "-"},
    {"Y text", {"Y", "PERIOD", "C", "A", "期间"}, "等于", ym("2000", "08"), urStandard, M,
     "PERIOD =  '2000年08月'", "2000年08月", "1 2"},
    {"Y text server", {"Y", "PERIOD", "C", "A", "期间"}, "等于", ym("2000", "08"), urSql_Server, M,
     "A.PERIOD =  '2000年08月'", "2000年08月", "1 2"},
    {"Y text single", {"Y", "PERIOD", "C", "A", "期间"}, "不等于", ym("2000", "08"), urStandard, S,
     "A.PERIOD <> '2000年08月'", "2000年08月", "3 4"},
};

// Builds every case, checks the piece and shown value, and where the row is not "-", runs the
// piece and compares the selected ids.
TEST_F(FindConditionSql, EveryKindBuildsItsPieceAndSelectsTheRightRows)
{
    for (const Case &c : cases) {
        // The trace stays attached to every failure reported during this loop iteration.
        SCOPED_TRACE(c.what);
        const Outcome out = buildOne(makeField(c.field), c.relation, c.in, c.sqlType, c.style);
        // ASSERT returns from the whole test, so one refused build hides the check of all later
        // cases.
        ASSERT_TRUE(out.ok()) << out.message.toStdString();
        EXPECT_EQ(out.condition, u8(c.condition));
        EXPECT_EQ(out.shownValue, u8(c.shown));
        // An empty rows string still runs the piece and expects no ids. For example, the text that
        // tries to widen the query, once quoted, matches no NAME.
        if (QString::fromLatin1(c.rows) != QLatin1String("-")) {
            // SkipEmptyParts turns "" into an empty list, not a list holding one empty string.
            const QStringList want = QString::fromLatin1(c.rows).split(' ', Qt::SkipEmptyParts);
            QStringList got;
            try {
                got = select(out.condition);
            } catch (const EngineError &e) {
                ADD_FAILURE() << "engine: " << e.message().toStdString();
                continue;
            }
            EXPECT_EQ(got, want);
        }
    }
}

// A BF id longer than 255 characters must come back whole, with "*" replaced by the comparison.
TEST_F(FindConditionSql, LendStateKeepsAConditionLongerThan255Characters)
{
    QString tail;
    // Each clause " AND A.ID <> 'X0'" is 17 characters, and 18 from X10 on. That gives 10*17+20*18
    // = 530, so with "(*" and ")" the id is 533 characters.
    for (int i = 0; i < 30; ++i)
        tail += QStringLiteral(" AND A.ID <> 'X%1'").arg(i);
    const QString id = "(*" + tail + ")";
    ASSERT_GT(id.size(), 300);
    TFieldsData f = makeField({"BF", "NAME"});
    // popup takes a C string, so the id goes through its UTF-8 bytes.
    const Outcome out = buildOne(f, "相似", popup("张", id.toUtf8().constData()), urStandard, M);
    ASSERT_TRUE(out.ok());
    // The text around "*" is kept as given. The comparison follows Multi style, with two blanks
    // before the quoted value.
    EXPECT_EQ(out.condition, "(A.NAME Like  '%张%'" + tail + ")");
    // Rows 1 and 4 contain 张. None of the ids X0 to X29 exist, so the tail excludes nothing.
    EXPECT_EQ(select(out.condition), QStringList({"1", "4"}));
}

// The built outcome also tells the dialog what to do with the relation box.
TEST(FindCondition, LendStateLocksOrFreesTheRelation)
{
    const TFieldsData f = makeField({"BF", "STATUS", "C", ""});
    // An id ending in "@" is a complete condition and yields LockEqual, even though "不等于" was
    // passed. An id with "*" yields Unlock.
    EXPECT_EQ(buildOne(f, "不等于", popup("未归还", " (RETURN_DATE IS NULL)@"), urStandard, M).relation,
              RelationChange::LockEqual);
    EXPECT_EQ(buildOne(f, "不等于", popup("x", "(* AND 1=1)"), urStandard, M).relation, RelationChange::Unlock);
}

// Each bad input must produce the listed message and focus and no condition, in both styles.
TEST(FindCondition, RefusalsNameWhatIsMissingOrWrong)
{
    struct Refusal
    {
        const char *what;
        FieldSpec field;
        const char *relation;
        Inputs in;
        QString message;
        Focus focus;
    };
    // The number rows reject trailing text, two decimal points and a lone sign. The last three
    // reject names from stored definitions whose text would add clauses to the statement.
    const Refusal refusals[] = {
        {"no relation", NameC, "", text("x"), Msg::NoRelation, Focus::Relation},
        {"T empty", NameC, "等于", text("  "), Msg::NoValue, Focus::Value},
        {"T number with text", AmountN, "等于", text("5 or 1=1"), Msg::BadNumber, Focus::Value},
        {"T number, two points", AmountN, "等于", text("1.2.3"), Msg::BadNumber, Focus::Value},
        {"T number, sign alone", AmountN, "等于", text("-"), Msg::BadNumber, Focus::Value},
        {"B empty", {"B", "KIND_ID", "C", "A", "K1;K2"}, "等于", list(""), Msg::NoValue, Focus::Value},
        {"DT number with text", {"DT", "AMOUNT", "N"}, "等于", dated("1); DROP TABLE FIND_T; --"), Msg::BadNumber,
         Focus::Value},
        {"DS number with text", {"DS", "", "N", "A", "K", "T", "K", "L"}, "等于", dated("2)"), Msg::BadNumber,
         Focus::Value},
        {"ES empty", {"ES", "K", "C", "A", "KIND_ID"}, "等于", popup("", "K1"), Msg::NoValue, Focus::Value},
        {"ES typed, not chosen", {"ES", "K", "C", "A", "KIND_ID"}, "等于", popup("科技", ""), Msg::NoPopupChoice,
         Focus::Value},
        {"ES changed after the choice", {"ES", "K", "C", "A", "KIND_ID"}, "等于", popup("科技档", "K2", "科技档案"),
         Msg::PopupValueChanged, Focus::Value},
        {"ES number id not a number", {"ES", "K", "N", "A", "KIND_LEVEL"}, "等于", popup("二级", "2 OR 1=1"),
         Msg::BadNumber, Focus::Value},
        {"BS empty", {"BS", "KIND_NAME"}, "等于", popup("", ""), Msg::NoValue, Focus::Value},
        {"BF without a choice", {"BF", "STATUS"}, "等于", popup("未归还", ""), Msg::NoPopupChoice, Focus::Value},
        {"D empty", MadeD, "等于", dated(""), Msg::NoDate, Focus::Value},
        {"D short", MadeD, "等于", dated("2000-8-8"), Msg::BadDate, Focus::Value},
        {"D not a day", MadeD, "等于", dated("2000-02-30"), Msg::BadDate, Focus::Value},
        {"D other separator", MadeD, "等于", dated("2000/08/08"), Msg::BadDate, Focus::Value},
        {"Y no year", {"Y", "MADE", "D", "A", "年月"}, "等于", ym("", "08"), Msg::NoYear, Focus::Year},
        {"Y short year", {"Y", "MADE", "D", "A", "年月"}, "等于", ym("200", "08"), Msg::BadYear, Focus::Year},
        {"Y year not digits", {"Y", "MADE", "D", "A", "年月"}, "等于", ym("20x0", "08"), Msg::BadYear, Focus::Year},
        {"Y no month", {"Y", "MADE", "D", "A", "年月"}, "等于", ym("2000", ""), Msg::NoMonth, Focus::Month},
        {"Y short month", {"Y", "MADE", "D", "A", "年月"}, "等于", ym("2000", "8"), Msg::BadMonth, Focus::Month},
        {"unknown kind", {"Q", "NAME"}, "等于", text("x"), Msg::NoValue, Focus::Value},
        // Names from stored definitions that would change the statement's shape.
        {"name with a condition", {"T", "ID = ID OR ID"}, "等于", text("x"), Msg::NoField, Focus::Field},
        {"alias with a condition", {"T", "ID", "C", "A.ID = A.ID OR A"}, "等于", text("x"), Msg::NoField, Focus::Field},
        {"sub-select table with a condition", {"DS", "", "C", "A", "K", "FIND_KIND WHERE 1=1 --", "K", "L"}, "等于",
         dated("1"), Msg::NoField, Focus::Field},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        // Both styles are tried, because a refusal must not depend on how the piece would have
        // been spaced.
        for (Style style : {M, S}) {
            const Outcome out = buildOne(makeField(r.field), r.relation, r.in, urStandard, style);
            EXPECT_EQ(out.message, r.message);
            EXPECT_EQ(out.focus, r.focus);
            // A refused build returns no condition, so nothing partial can reach the condition
            // list.
            EXPECT_TRUE(out.condition.isEmpty());
        }
    }
    // No fieldText is set here, so even though the only field matches by label, build must report
    // NoField at the field box.
    Inputs noField;
    noField.relationText = u8("等于");
    noField.text = u8("x");
    const Outcome out = build({makeField(NameC)}, defaultConnections(), noField, urStandard, M);
    EXPECT_EQ(out.message, Msg::NoField);
    EXPECT_EQ(out.focus, Focus::Field);
}

// A field with a blank kind or no label is not offered. For a Y field the listed name is its
// value-list text, and findField returns a pointer into the vector it was given.
TEST(FindCondition, FieldsAreOfferedAndFoundByTheirListedName)
{
    TFieldsData noKind = makeField(NameC);
    // A single blank counts as no kind.
    noKind.FindType = QStringLiteral(" ");
    TFieldsData noLabel = makeField(NameC);
    noLabel.DisplayLabel.clear();
    const TFieldsData year = makeField({"Y", "MADE", "D", "A", "建档年月"});
    EXPECT_FALSE(isOffered(noKind));
    EXPECT_FALSE(isOffered(noLabel));
    EXPECT_EQ(listedName(year), u8("建档年月"));
    const std::vector<TFieldsData> fields{noKind, year};
    // The Y field is found by its listed name "建档年月", not by its label.
    EXPECT_EQ(findField(fields, u8("建档年月")), &fields[1]);
    // Both fields carry the label "字段", and the one that is not offered is passed over.
    EXPECT_EQ(findField(fields, u8("字段")), &fields[1]); // the offered one of the two labels
}

// For each kind and column type, the box the dialog shows, which relations it allows, whether the
// value is read-only, whether there is a date picker or pop-up, the value's colour, and the kind
// the dialog records.
TEST(FindCondition, KindsChooseTheirValueBoxAndRelations)
{
    struct Row
    {
        const char *kind;
        const char *type;
        ValueBox box;
        RelationRule rule;
        bool readOnly, picker, popup;
        ValueColour colour;
        const char *current;
    };
    // Short names so each row fits on one line.
    const auto W = ValueColour::WindowText, R = ValueColour::Red, B = ValueColour::Blue;
    const Row rows[] = {
        {"T", "C", ValueBox::Text, RelationRule::NoLikeForNumbers, false, false, false, W, "T"},
        {"LT", "C", ValueBox::Text, RelationRule::NoLikeForNumbers, false, false, false, W, "T"},
        {"LS", "N", ValueBox::Text, RelationRule::NoLikeForNumbers, false, false, false, W, "LS"},
        {"DT", "C", ValueBox::Date, RelationRule::NoLikeForNumbers, false, false, true, W, "DT"},
        {"Y", "D", ValueBox::YearMonth, RelationRule::NoLike, false, false, false, W, "Y"},
        {"D", "D", ValueBox::Date, RelationRule::NoLike, false, true, false, W, "D"},
        {"DLS", "D", ValueBox::Date, RelationRule::NoLike, false, true, false, W, "DLS"},
        {"DS", "C", ValueBox::Date, RelationRule::All, false, false, true, W, "DS"},
        {"ES", "C", ValueBox::Date, RelationRule::NoLike, false, false, true, R, "ES"},
        {"ESB", "C", ValueBox::Date, RelationRule::NoLike, true, false, true, B, "ESB"},
        {"LBS", "C", ValueBox::Date, RelationRule::FixedEqual, true, false, true, B, "LBS"},
        {"BF", "C", ValueBox::Date, RelationRule::EqualPreselected, true, false, true, B, "BF"},
        {"BT", "C", ValueBox::Date, RelationRule::FixedEqual, false, false, true, W, "BT"},
        {"BLS", "C", ValueBox::List, RelationRule::NoLike, false, false, false, W, "BLS"},
        {"S", "C", ValueBox::List, RelationRule::All, false, false, false, W, "S"},
        {"t", "C", ValueBox::None, RelationRule::All, false, false, false, W, "t"}, // kinds are upper case
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        // Each row uses the dummy field name "X" with the row's own column type.
        const KindSetup s = kindSetup(makeField({r.kind, "X", r.type}));
        EXPECT_EQ(s.box, r.box);
        EXPECT_EQ(s.relations, r.rule);
        EXPECT_EQ(s.readOnly, r.readOnly);
        EXPECT_EQ(s.datePicker, r.picker);
        EXPECT_EQ(s.popup, r.popup);
        EXPECT_EQ(s.colour, r.colour);
        // The recorded kind echoes the row's kind, except that "LT" is recorded as "T".
        EXPECT_EQ(s.currentFindType, u8(r.current));
    }
    // For kind T, numericText follows the column type: true for "N" and false for "C".
    EXPECT_TRUE(kindSetup(makeField(AmountN)).numericText);
    EXPECT_FALSE(kindSetup(makeField(NameC)).numericText);
}

// ---- the list of conditions -----------------------------------------------

Outcome piece(const char *condition, const char *shown)
{
    // Builds an Outcome directly, without build, so the list tests check only joining, removal and
    // the finishing step.
    Outcome o;
    o.condition = u8(condition);
    o.shownValue = u8(shown);
    return o;
}

TEST(FindConditionList, ASecondConditionNeedsAConnective)
{
    TFindConditionList list;
    // The first condition needs no connective, and success returns an empty string.
    EXPECT_EQ(list.Add(piece("A.X =  '1'", "1"), u8("编号"), u8("等于"), false, TFindConnective::None), QString());
    // A later condition without a connective is refused and not stored, so Count stays 1.
    EXPECT_EQ(list.Add(piece("A.Y =  '2'", "2"), u8("名称"), u8("等于"), false, TFindConnective::None),
              Msg::NoConnective);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Add(piece("A.Y Like  '%2%'", "2"), u8("名称"), u8("相似"), false, TFindConnective::Or), QString());
    // With the flag true, the line shows "等于" whatever relation text is passed, and it gets an
    // extra blank after the connective word. The piece is prefixed the same way as any other.
    EXPECT_EQ(list.Add(piece("A.Z", "未归还"), u8("状态"), u8("不等于"), true, TFindConnective::And), QString());
    EXPECT_EQ(list.Add(piece("A.W", "x"), u8("类别"), u8("等于"), true, TFindConnective::Or), QString());
    EXPECT_EQ(list.Pieces(), QStringList({"A.X =  '1'", " or A.Y Like  '%2%'", " and A.Z", " or A.W"}));
    EXPECT_EQ(list.Lines(), QStringList({u8(" 编号 等于 1"), u8(" 或着 名称 相似 2"), u8(" 并且  状态 等于 未归还"),
                                         u8(" 或着  类别 等于 x")}));
    // Text is the lines joined in order with nothing between them.
    EXPECT_EQ(list.Text(), u8(" 编号 等于 1 或着 名称 相似 2 并且  状态 等于 未归还 或着  类别 等于 x"));
    EXPECT_EQ(list.Finish(), QString());
    // The first piece never had a connective, so Finish leaves it as it was.
    EXPECT_EQ(list.Pieces().first(), u8("A.X =  '1'"));
}

// Removing the first of three gives the second line no connective word. Its piece keeps its prefix
// until Finish, with or without the flag.
TEST(FindConditionList, RemovingTheFirstOfThreeMakesTheSecondFirst)
{
    for (TFindConnective second : {TFindConnective::And, TFindConnective::Or}) {
        for (bool disabled : {false, true}) {
            TFindConditionList list;
            list.Add(piece("P1", "1"), u8("甲"), u8("等于"), false, TFindConnective::None);
            list.Add(piece("P2", "2"), u8("乙"), u8("等于"), disabled, second);
            list.Add(piece("P3", "3"), u8("丙"), u8("相似"), false, TFindConnective::And);
            list.RemoveAt(0);
            EXPECT_EQ(list.Lines(), QStringList({u8(" 乙 等于 2"), u8(" 并且 丙 相似 3")}));
            // The piece keeps its connective until OK, which strips it.
            EXPECT_TRUE(list.Pieces().first().startsWith(' '));
            EXPECT_EQ(list.Finish(), QString());
            // Finish turns " and P2" into " P2", keeping the leading blank, and " or P2" into
            // "P2". Both join into a valid parenthesized condition.
            EXPECT_EQ(list.Pieces(), QStringList({second == TFindConnective::And ? " P2" : "P2", " and P3"}));
            EXPECT_EQ("(" + list.Pieces().join(QString()) + ")",
                      second == TFindConnective::And ? "( P2 and P3)" : "(P2 and P3)");
        }
    }
}

// Finish refuses an empty list, both before any Add and after the last condition is removed.
TEST(FindConditionList, RemovingTheLastLeavesNothingAndOkRefusesAnEmptyList)
{
    TFindConditionList list;
    EXPECT_EQ(list.Finish(), Msg::NoConditions);
    list.Add(piece("P1", "1"), u8("甲"), u8("等于"), false, TFindConnective::None);
    list.Add(piece("P2", "2"), u8("乙"), u8("等于"), false, TFindConnective::And);
    // Removing the last condition leaves the first line unchanged.
    list.RemoveAt(1);
    EXPECT_EQ(list.Lines(), QStringList({u8(" 甲 等于 1")}));
    list.RemoveAt(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Lines().size(), 0);
    EXPECT_EQ(list.Finish(), Msg::NoConditions);
}

} // namespace
