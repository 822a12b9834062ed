// The query rules: automatic values and counters, validation, check rules, the
// key condition and the own statements.
#include "VelQueryFixture.h"

#include <QSet>

#include "core/VelQueryRules.h"

namespace {

using Fixture = VelQueryFixture;

// ---- counters --------------------------------------------------------------------------------

TEST(CounterStatement, TheFormsOfEachRuleAndDialect)
{
    // Each case gives a dialect, rule letter, prefix, width, date part and extra condition, and
    // the exact statement expected. For rule C with prefix "A" and width 4, the counter begins
    // after the one-character prefix, hence "FROM 2 FOR 4", and the prefix is matched with "FROM 1
    // FOR 1". For D with prefix PZ and day 20240305, the date is cut from 3 for 8 and the counter
    // from 2 + 8 + 1 = 11.
    struct Case
    {
        TSqlType dialect;
        const char *rule;
        const char *prefix;
        int width;
        const char *datePart;
        const char *where;
        const char *sql;
    } cases[] = {
        {urStandard, "C", "", 0, "", "", "SELECT MAX(CODE) From T"},
        {urStandard, "C", "", 4, "", "KIND = 1", "SELECT MAX(SubString(CODE FROM 1 FOR 4)) From T WHERE KIND = 1"},
        {urStandard, "C", "A", 4, "", "KIND = 1",
         "SELECT MAX(SubString(CODE FROM 2 FOR 4)) From T WHERE SubString(CODE FROM 1 FOR 1) = 'A' AND KIND = 1"},
        {urStandard, "Y", "", 12, "2024", "",
         "SELECT MAX(SubString(CODE FROM 5 FOR 12)) From T WHERE SubString(CODE FROM 1 FOR 4)= '2024'"},
        {urStandard, "M", "", 8, "202403", "",
         "SELECT MAX(SubString(CODE FROM 7 FOR 8)) From T WHERE SubString(CODE FROM 1 FOR 6 )= '202403'"},
        {urStandard, "D", "PZ", 10, "20240305", "",
         "SELECT MAX(SubString(CODE FROM 11 FOR 10)) From T WHERE SubString(CODE FROM 3 FOR 8)= '20240305' AND "
         " SubString(CODE FROM 1 FOR 2) = 'PZ'"},
        {urSql_Server, "C", "A", 4, "", "",
         "SELECT MAX(SubString(CODE,2,4)) From T WHERE SubString(CODE,1,1) = 'A'"},
        {urAccess, "Y", "B", 8, "2024", "",
         "SELECT MAX(MID(CODE,6,8)) From T WHERE MID(CODE,2,4)= '2024' AND  MID(CODE,1,1) = 'B'"},
        // Positions count characters, as the engine's substrings do; quotes are doubled.
        {urStandard, "C", "档'", 3, "", "",
         "SELECT MAX(SubString(CODE FROM 3 FOR 3)) From T WHERE SubString(CODE FROM 1 FOR 2) = '档'''"},
    };
    // The expected statement is streamed as the failure text, so a mismatch names its own case.
    for (const Case &c : cases)
        EXPECT_EQ(VelQueryRules::counterStatement(c.dialect, c.rule, "CODE", "T", QString::fromUtf8(c.prefix), c.width,
                                                  c.datePart, c.where),
                  QString::fromUtf8(c.sql))
            << c.sql;
}

// The counter after the greatest one found: plain digits count as integers,
// any other text as the amount it reads as; a counter that outgrows its width
// is exhausted.
TEST(NextCounter, CountsOnFromTheGreatestTextFound)
{
    // Worked cases: "0999" plus one is 1000, which fits four digits, but "9999" gives 10000, which
    // does not, so exhausted is set. "12.5" steps to 13.5 and rounds to 14, shown as "0014"; "
    // 1,2" reads as 12 and gives 13.
    struct Case
    {
        const char *maximum;
        int digits;
        const char *next; // nullptr: exhausted
    } cases[] = {
        {"0012", 4, "0013"},
        {"", 4, "0001"},
        {"0999", 4, "1000"},
        {"9999", 4, nullptr},
        {"12", 4, "1201"},              // cut to the width after padding with zeros
        {"12.5", 4, "0014"},            // an amount is rounded after the step
        {" 1,2", 4, "0013"},            // blanks and thousands separators read as an amount
        {"ab", 4, "0001"},              // no number at all counts as 0
        {"999999999999998", 15, "999999999999999"},
        {"999999999999999", 15, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maximum);
        // exhausted starts true, so the check also shows that nextCounter clears it on success
        // rather than leaving it as it was.
        bool exhausted = true;
        const QString next = VelQueryRules::nextCounter(QString::fromUtf8(c.maximum), c.digits, exhausted);
        EXPECT_EQ(exhausted, c.next == nullptr);
        // When the counter is exhausted, the result must be a null QString, not a padded number.
        EXPECT_EQ(next, c.next ? QString::fromUtf8(c.next) : QString());
    }
}
// On a text column of the register the counter is cut from MAX of the
// column; it finds what the greatest cut finds, whatever the values look like.
TEST_F(Fixture, CounterFromTheGreatestValueFindsTheGreatestCounter)
{
    // The ids mix zero-padded and short counters, letters, Chinese text, bare prefixes, other
    // prefixes, long digit runs and a lower-case prefix, so the comparison does not rest on any
    // one shape of value.
    const char *ids[] = {"WS-000009", "WS-10", "WS-9", "WS-ABC", "WS-档案", "WS-", "WS", "WT-999999", "2024030500017",
                         "2024030500009", "PZ20240305001", "PZ20240305X", "PZ202403069", "PZ2024030", "pz20240305999"};
    int n = 0;
    for (const char *id : ids)
        db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_TYPE_ID) VALUES (:R, :A, :T)",
                {{"R", QString::number(++n)}, {"A", QString::fromUtf8(id)}, {"T", n % 2 ? "001" : "002"}});
    // This row has a NULL ARCHIVE_ID, which MAX leaves out.
    db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID) VALUES ('null')");
    const struct
    {
        const char *rule, *prefix;
        int width;
        const char *datePart, *where;
    } cases[] = {{"C", "WS-", 6, "", ""},     {"C", "WS-", 2, "", ""},       {"C", "WS-", 6, "", "ARCHIVE_TYPE_ID = '002'"},
                 {"C", "", 3, "", ""},        {"C", "X", 6, "", ""},         {"Y", "", 9, "2024", ""},
                 {"M", "", 7, "202403", ""},  {"D", "PZ", 4, "20240305", ""}, {"D", "PZ", 4, "20240305", "ARCHIVE_TYPE_ID = '001'"}};
    for (const auto &c : cases) {
        const QString sql = VelQueryRules::counterStatement(urStandard, c.rule, "ARCHIVE_ID", "VEL_ARCHIVE_MASTER_TABLE",
                                                            QString::fromUtf8(c.prefix), c.width, c.datePart, c.where);
        // On the register, the standard statement takes MAX of the whole column and cuts it
        // afterwards; the assertion stops the case if the form differs.
        ASSERT_TRUE(sql.startsWith("SELECT SubString(MAX(ARCHIVE_ID) FROM")) << sql.toStdString();
        // The greatest cut, in SQLite's own words.
        QString cut = VelQueryRules::counterStatement(urSql_Server, c.rule, "ARCHIVE_ID", "VEL_ARCHIVE_MASTER_TABLE",
                                                      QString::fromUtf8(c.prefix), c.width, c.datePart, c.where);
        // The Server form cuts each value before MAX, with comma arguments that SQLite's substr
        // takes once renamed; this gives the answer to compare with.
        cut.replace("SubString(", "substr(");
        EXPECT_EQ(db.scalar(sql), db.scalar(cut)) << sql.toStdString();
    }
}

// Adds a COUNTERS table with a text code, a number and a kind column, for queries that each carry
// one insert rule.
class Counters : public VelQueryFixture
{
protected:
    void SetUp() override
    {
        VelQueryFixture::SetUp();
        exec("CREATE TABLE COUNTERS (CODE VARCHAR(30), NUM INTEGER, KIND INTEGER)");
    }
    // A query over the counter table whose one insert rule is `rule`.
    TVelQuery *counterQuery(const TInsertData &rule)
    {
        auto *q = new TVelQuery(window.get());
        q->setObjectName("QyCode");
        q->setDatabase(&db);
        q->setSqlType(urStandard);
        q->setCachedUpdates(true);
        q->setTableName("COUNTERS");
        // YearMonth and DayText supply the date parts that the M and D rules put in front of the
        // counter; one failure case blanks DayText.
        q->YearMonth = "202403";
        q->DayText = "20240305";
        auto rules = makeSharedArray<TInsertData>();
        rules->push_back(rule);
        // The rules are set before OpenQuery, and AddRecord applies them to each new record.
        q->SetInsertData(rules);
        q->OpenQuery();
        return q;
    }
    // DisplayLabel is the text that the rule's failure messages begin with.
    static TInsertData rule(const char *letter, const char *field, const char *prefix, int width, const char *where = "")
    {
        TInsertData r;
        r.Rule = letter;
        r.FieldName = field;
        r.DisplayLabel = QString::fromUtf8("编号");
        r.Prefix = QString::fromUtf8(prefix);
        r.Width = width;
        r.WhereText = where;
        return r;
    }
};

// Each case clears the table, inserts its rows and checks what AddRecord puts into the field, with
// no prompt. Only codes with the rule's prefix count: A0012 gives A0013 while B0099 is ignored.
// For Y, M and D the width covers date part plus counter, so M with width 8 leaves two counter
// digits: B20240305 gives B20240306, and B20240211, from another month, is ignored.
TEST_F(Counters, NextValues)
{
    struct Case
    {
        const char *name;
        TInsertData rule;
        QStringList existing; // "CODE" or "CODE|NUM|KIND"
        const char *field;
        const char *expected;
    } cases[] = {
        {"C after A0012", rule("C", "CODE", "A", 4), {"A0001", "A0012", "A0007", "B0099"}, "CODE", "A0013"},
        {"C on an empty table", rule("C", "CODE", "A", 4), {}, "CODE", "A0001"},
        {"C width 0", rule("C", "NUM", "", 0), {"X|41", "Y|7"}, "NUM", "42"},
        {"C width 0 empty", rule("C", "NUM", "", 0), {}, "NUM", "1"},
        {"C with a condition", rule("c", "CODE", "A", 4, "KIND = 1"), {"A0005|0|1", "A0009|0|2"}, "CODE", "A0006"},
        {"C Chinese prefix", rule("C", "CODE", "档", 3), {QString::fromUtf8("档041"), "A999"}, "CODE", "档042"},
        {"C quoted prefix", rule("C", "CODE", "O'", 2), {"O'07"}, "CODE", "O'08"},
        {"Y new year", rule("Y", "CODE", "", 12), {"202300000009"}, "CODE", "202400000001"},
        {"Y same year", rule("Y", "CODE", "", 12), {"202400000041", "202300000099"}, "CODE", "202400000042"},
        {"M with prefix", rule("M", "CODE", "B", 8), {"B20240305", "B20240211"}, "CODE", "B20240306"},
        {"D", rule("D", "CODE", "", 10), {"2024030507", "2024030499"}, "CODE", "2024030508"},
        {"wide C keeps its width", rule("C", "CODE", "", 12), {}, "CODE", "000000000001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM COUNTERS");
        for (const QString &row : c.existing) {
            const QStringList v = row.split('|');
            // A row given only as "CODE" leaves v.value(1) and v.value(2) empty, which toInt()
            // reads as 0.
            db.exec("INSERT INTO COUNTERS VALUES (:c, :n, :k)",
                    {{"c", v[0]}, {"n", v.value(1).toInt()}, {"k", v.value(2).toInt()}});
        }
        TVelQuery *q = counterQuery(c.rule);
        q->AddRecord();
        EXPECT_EQ(q->FieldByName(c.field).AsString(), QString::fromUtf8(c.expected));
        EXPECT_TRUE(prompts.texts().isEmpty());
        // Discarding the new record lets the next case start from browse on a cleared table.
        q->CancelRecord();
    }
}

// A rule naming a field the query does not have leaves the append in Insert with no prompt at all.
TEST_F(Counters, RuleForAFieldTheQueryLacksIsSkipped)
{
    TVelQuery *q = counterQuery(rule("C", "NOT_A_FIELD", "A", 4));
    q->AddRecord();
    EXPECT_EQ(q->State(), DataSetState::Insert);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// Each failure shows its own message and then the general insert error, and ends in SilentAbort.
// An exhausted counter and an empty value cancel the append back to Browse; a missing table name
// or day leaves the record in Insert.
TEST_F(Counters, FailuresShowTheirMessages)
{
    struct Case
    {
        const char *name;
        TInsertData rule;
        const char *existing;
        bool noTable;
        bool noDay;
        QStringList messages;
        bool cancelled;
    } cases[] = {
        // Wrapping round to A0000 would hand out a used value again.
        {"A9999 used", rule("C", "CODE", "A", 4), "A9999", false, false,
         {"编号字段的编号已达到最大值，不能再增加新的编号", "数据插入错误"}, true},
        {"Y without counter digits", rule("Y", "CODE", "", 4), "", false, false,
         {"编号字段需插入的值是空的", "数据插入错误"}, true},
        {"no table name", rule("C", "CODE", "A", 4), "", true, false, {"QyCode必须有一个表名", "数据插入错误"}, false},
        {"no day", rule("D", "CODE", "", 10), "", false, true, {"没有Day值", "数据插入错误"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        exec("DELETE FROM COUNTERS");
        // Only the A9999 case has a seed row; an empty C string means no row.
        if (*c.existing)
            db.exec("INSERT INTO COUNTERS (CODE) VALUES (:c)", {{"c", QString(c.existing)}});
        TVelQuery *q = counterQuery(c.rule);
        // The table name is cleared between setLoading(true) and setLoading(false) on the already
        // open query, so AddRecord finds none.
        if (c.noTable)
            q->setLoading(true), q->setTableName(""), q->setLoading(false);
        // A day of only blanks counts as no day.
        if (c.noDay)
            q->DayText = " ";
        expectAbort([&] { q->AddRecord(); });
        EXPECT_EQ(prompts.texts(), c.messages);
        EXPECT_EQ(q->State(), c.cancelled ? DataSetState::Browse : DataSetState::Insert);
        q->CancelRecord();
    }
}

// ---- other insert rules and record ids ------------------------------------------------------------

TEST_F(Fixture, InsertRulesAssignCopyAndStamp)
{
    // The B rule takes ARCHIVE_TYPE_ID from this query's current row; the type row is inserted
    // before Open so the query finds it.
    TVelQuery source(window.get());
    source.setDatabase(&db);
    source.SQL().setText("SELECT * FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = 'G001'");
    exec("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME) VALUES ('G001', '文书')");
    source.Open();

    // CHECKED is added so the L rule has a column to fill.
    exec("ALTER TABLE VEL_ARCHIVE_MASTER_TABLE ADD COLUMN CHECKED VARCHAR(4)");
    TVelQuery *q = masterQuery();
    // Rule outcomes checked below: T stamps an id after prefix A, A and both L cases write their
    // fixed values, and B copies from source.
    auto rules = makeSharedArray<TInsertData>(5);
    (*rules)[0] = {"ARCHIVE_RECORD_ID", "", "", 0, "", nullptr, "T", "A"};
    (*rules)[1] = {"ARCHIVE_NAME", "", "", 0, QString::fromUtf8("未命名"), nullptr, "A", ""};
    (*rules)[2] = {"CHECKED", "", "", 0, QString::fromUtf8("是"), nullptr, "L", ""};
    (*rules)[3] = {"ARCHIVE_TYPE_ID", "", "", 0, "ARCHIVE_TYPE_ID", &source, "B", ""};
    (*rules)[4] = {"TEXT_FIELD1", "", "", 0, QString::fromUtf8("否"), nullptr, "l", ""};
    q->SetInsertData(rules);
    q->OpenQuery();
    q->AddRecord();
    const QString id = q->FieldByName("ARCHIVE_RECORD_ID").AsString();
    // The stamp is the prefix A followed by twelve digits.
    EXPECT_TRUE(QRegularExpression("^A\\d{12}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), QString::fromUtf8("未命名"));
    EXPECT_EQ(q->FieldByName("CHECKED").AsString(), QString::fromUtf8("是"));
    EXPECT_EQ(q->FieldByName("TEXT_FIELD1").AsString(), QString::fromUtf8("否"));
    EXPECT_EQ(q->FieldByName("ARCHIVE_TYPE_ID").AsString(), "G001");
    q->CancelRecord();

    // An empty value refuses, cancels the append and says so.
    (*rules)[1].Value.clear();
    (*rules)[1].DisplayLabel = QString::fromUtf8("档案名称");
    expectAbort([&] { q->AddRecord(); });
    EXPECT_EQ(prompts.texts(), (QStringList{"档案名称字段需插入的值是空的", "数据插入错误"}));
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_EQ(q->RecordCount(), 3);
}

// Ids for the next eight seconds are taken in advance, so each of the five stamps must skip past
// them while keeping thirteen characters and staying distinct.
TEST_F(Fixture, RecordIdsStayUniqueWithinASecondAndAcrossRuns)
{
    // Ids an earlier run handed out ahead of the clock.
    const QDateTime now = QDateTime::currentDateTime();
    QSet<QString> taken;
    for (int s = 0; s < 8; ++s) {
        const QString id = "A" + now.addSecs(s).toString("yyMMddhhmmss");
        db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID) VALUES (:id)", {{"id", id}});
        taken << id;
    }
    // No record has id 'G', so the query opens empty and holds only the records added here.
    TVelQuery *q = masterQuery("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G'");
    auto rules = makeSharedArray<TInsertData>(1);
    (*rules)[0] = {"ARCHIVE_RECORD_ID", "", "", 0, "", nullptr, "T", "A"};
    q->SetInsertData(rules);
    q->OpenQuery();
    QSet<QString> ids;
    for (int i = 0; i < 5; ++i) {
        q->AddRecord();
        const QString id = q->FieldByName("ARCHIVE_RECORD_ID").AsString();
        EXPECT_EQ(id.size(), 13);
        EXPECT_FALSE(taken.contains(id)) << id.toStdString();
        ids << id;
        // Each record is saved before the next stamp, so a repeated stamp would show up as a
        // duplicate or a failed save.
        q->SaveRecord();
        ASSERT_TRUE(q->Succeeded);
    }
    EXPECT_EQ(ids.size(), 5);
    EXPECT_TRUE(prompts.texts().isEmpty());

    // Within the process, two stamps of one second differ.
    EXPECT_NE(VelQueryRules::uniqueTimeStamp(now), VelQueryRules::uniqueTimeStamp(now));
}

// ---- validation ------------------------------------------------------------------------------------

TEST_F(Fixture, FieldChecksRefuseWithTheirMessagesAndAnswerTheField)
{
    // TEXT_FIELD1 is required and empty, but its editor holds text, so it passes; NOT_IN_QUERY
    // names no query field and raises nothing.
    TVelQuery *q = masterQuery();
    auto *filled = new QLineEdit(QString::fromUtf8("已填"), window.get());
    auto fields = makeSharedArray<TFieldsData>();
    fields->push_back(entry("ARCHIVE_NAME", "档案名称"));
    fields->back().Required = true;
    fields->push_back(entry("TEXT_FIELD1", "备注"));
    fields->back().Required = true;
    fields->back().Control = filled; // its editor holds text: passes
    fields->push_back(entry("TEXT_FIELD2", "数量", "N"));
    fields->back().Control = filled;
    fields->push_back(entry("TEXT_FIELD3", "日期", "D"));
    fields->push_back(entry("NOT_IN_QUERY", "无", "N"));
    q->SetFieldsData(fields);
    q->OpenQuery();

    // Cases run in order of the fields: the empty name refuses first. "12,5" is not a valid
    // number, although " 12.5 " with blanks is; 2024-02-30 is not a valid date. Each refusal
    // records the field, the message and the editor, which is null when the entry has none.
    struct Case
    {
        const char *name;
        const char *number;
        const char *date;
        const char *message;
        const char *field;
        QObject *control;
    } cases[] = {
        {"", "12.5", "2024-03-05", "档案名称必须有一个值", "ARCHIVE_NAME", nullptr},
        {"名", "12,5", "2024-03-05", "数量是错误的数据", "TEXT_FIELD2", filled},
        {"名", " 12.5 ", "2024-02-30", "日期是错误的数据", "TEXT_FIELD3", nullptr},
    };
    // A refusal leaves the record in Edit, so all cases run on this one edit.
    q->EditRecord();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        prompts.clear();
        q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8(c.name));
        q->FieldByName("TEXT_FIELD2").setAsString(c.number);
        q->FieldByName("TEXT_FIELD3").setAsString(c.date);
        expectAbort([&] { q->SaveRecord(); });
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(q->State(), DataSetState::Edit);
        EXPECT_EQ(q->Refused().FieldName, c.field);
        EXPECT_EQ(q->Refused().Message, QString::fromUtf8(c.message));
        EXPECT_EQ(q->Refused().Control, c.control);
    }
    // "2024/3/5" is accepted and written back as 2024-03-05.
    q->FieldByName("TEXT_FIELD3").setAsString("2024/3/5");
    prompts.clear();
    q->SaveRecord();
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_TRUE(q->Refused().FieldName.isEmpty()) << "a save starts with no refusal";
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"),
              QStringList{QString::fromUtf8("名")});
    EXPECT_EQ(q->FieldByName("TEXT_FIELD3").AsString(), "2024-03-05") << "dates are written back in full";
}

// ---- check rules -----------------------------------------------------------------------------------

TCheckData duplicateRule(const char *field, const char *message)
{
    // The rule finds rows whose field equals the record's value; the single condition compares the
    // field with itself as text.
    TCheckData r;
    r.BaseSql = QStringLiteral("SELECT %1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ").arg(field);
    r.KeyField = field;
    r.Conditions[0] = {field, field, "", "", "C"};
    r.Message = QString::fromUtf8(message);
    return r;
}

// The counter rule gives WS-0003 after WS-0001 and WS-0002. A duplicate WS-0001 is then replaced
// by the next counter, and the save succeeds with WS-0003.
TEST_F(Fixture, DuplicateRulesRenumberThenRefuseAndRunOnlyOnChange)
{
    TVelQuery *q = masterQuery();
    auto inserts = makeSharedArray<TInsertData>(1);
    (*inserts)[0] = {"ARCHIVE_ID", QString::fromUtf8("档案编号"), "", 4, "", nullptr, "C", "WS-"};
    auto checks = makeSharedArray<TCheckData>();
    checks->push_back(duplicateRule("ARCHIVE_ID", "档案编号重复"));
    checks->push_back(duplicateRule("ARCHIVE_RECORD_ID", "纪录编号重复"));
    checks->back().NoRenumber = true;
    q->SetInsertData(inserts);
    q->SetCheckData(checks);
    q->OpenQuery();

    // A taken number is replaced by the next counter value.
    q->AddRecord();
    EXPECT_EQ(q->FieldByName("ARCHIVE_ID").AsString(), "WS-0003");
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A5");
    q->FieldByName("ARCHIVE_ID").setAsString("WS-0001");
    q->SaveRecord();
    EXPECT_EQ(rows("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A5'"),
              QStringList{"WS-0003"});

    // A rule that may not renumber refuses at once.
    q->AddRecord();
    // A2 already exists, and its rule may not renumber, so the save refuses and stays in Insert.
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A2");
    expectAbort([&] { q->SaveRecord(); });
    EXPECT_EQ(prompts.texts(), QStringList{"纪录编号重复"});
    EXPECT_EQ(q->Refused().FieldName, "ARCHIVE_RECORD_ID") << "a rule refuses its key field";
    EXPECT_EQ(q->State(), DataSetState::Insert);
    q->CancelRecord();
    prompts.clear();

    // An edit that leaves the guarded fields as they were runs no duplicate
    // rule (the record would find itself); changing one back does not either.
    ASSERT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "A1"));
    q->EditRecord();
    EXPECT_EQ((*checks)[0].Conditions[0].OldValue, "WS-0001");
    q->FieldByName("ARCHIVE_ID").setAsString("WS-0002");
    q->FieldByName("ARCHIVE_ID").setAsString("WS-0001");
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("改名"));
    q->SaveRecord();
    EXPECT_TRUE(q->Succeeded);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(Fixture, CheckStatementsQuoteValuesAndJoinConditions)
{
    // Text is quoted with doubled quotes, numbers stay bare, and dates become MM/dd/yyyy, so
    // 2024-01-05 becomes '01/05/2024'. Conditions are joined with " and ". A condition without a
    // column is skipped, a fixed value replaces the field's value, and SqlSuffix is appended last.
    TVelQuery *q = masterQuery();
    auto checks = makeSharedArray<TCheckData>(1);
    TCheckData &r = (*checks)[0];
    r.BaseSql = "SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ";
    r.KeyField = "ARCHIVE_NAME";
    r.Conditions[0] = {"ARCHIVE_NAME", "ARCHIVE_NAME", "", "", "c"};
    r.Conditions[1] = {"NUMBER_FIELD1", "NUMBER_FIELD1", "", "", "N"};
    r.Conditions[2] = {"DATE_FIELD1", "DATE_FIELD1", "", "", "D"};
    r.Conditions[3] = {"ARCHIVE_TYPE_ID", "", "", "", "C"};         // no column: not a condition
    r.Conditions[4] = {"ARCHIVE_TYPE_ID", "ARCHIVE_TYPE_ID", "", "001", "C"}; // fixed value
    r.SqlSuffix = " AND ARCHIVE_RECORD_ID <> 'A9'";
    q->SetCheckData(checks);
    q->OpenQuery();
    q->AddRecord();
    q->FieldByName("ARCHIVE_NAME").setAsString("O'Brien");
    q->FieldByName("NUMBER_FIELD1").setAsString("10.5");
    q->FieldByName("DATE_FIELD1").setAsString("2024-01-05");
    bool changed = false;
    EXPECT_EQ(q->BuildCheckSql(0, changed),
              "SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME='O''Brien' and NUMBER_FIELD1=10.5"
              " and DATE_FIELD1='01/05/2024' and ARCHIVE_TYPE_ID='001' AND ARCHIVE_RECORD_ID <> 'A9'");
    EXPECT_TRUE(changed) << "an insert counts as changed";

    // A number condition never takes text in unquoted.
    r.Conditions[1].FieldName = "ARCHIVE_NAME";
    EXPECT_TRUE(q->BuildCheckSql(0, changed).contains("NUMBER_FIELD1='O''Brien'"));

    // An empty value skips the rule when it says so.
    q->FieldByName("ARCHIVE_NAME").Clear();
    r.SkipIfEmpty = true;
    EXPECT_EQ(q->BuildCheckSql(0, changed), "");

    // Without its key field in the query, a rule has no conditions.
    r.KeyField = "NOT_A_FIELD";
    EXPECT_EQ(q->BuildCheckSql(0, changed),
              "SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE  AND ARCHIVE_RECORD_ID <> 'A9'");
}

// With FailIfFound false, the rule refuses when nothing is found. The first record's type is not
// found, so even an unchanged edit refuses. After 009, the found NOTE goes into TEXT_FIELD1, which
// the update statements do not write, so the table keeps NULL there.
TEST_F(Fixture, ExistenceRulesCopyFoundValuesOrRefuse)
{
    exec("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, NOTE) VALUES ('009', '照片', '彩色')");
    TVelQuery *q = masterQuery();
    auto checks = makeSharedArray<TCheckData>(1);
    TCheckData &r = (*checks)[0];
    r.BaseSql = "SELECT ARCHIVE_TYPE_NAME, NOTE FROM VEL_ARCHIVE_TYPE_TABLE WHERE ";
    r.KeyField = "ARCHIVE_TYPE_ID";
    r.Conditions[0] = {"ARCHIVE_TYPE_ID", "ARCHIVE_TYPE_ID", "", "", "C"};
    r.FailIfFound = false;
    r.CopyFields = "ARCHIVE_NAME ,TEXT_FIELD1";
    r.Message = QString::fromUtf8("档案类别不存在");
    q->SetCheckData(checks);
    q->OpenQuery();

    // Existence rules run on every save, changed or not.
    q->EditRecord();
    expectAbort([&] { q->SaveRecord(); });
    EXPECT_EQ(prompts.texts(), QStringList{"档案类别不存在"});

    q->FieldByName("ARCHIVE_TYPE_ID").setAsString("009");
    q->SaveRecord();
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME, TEXT_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"),
              QStringList{QString::fromUtf8("照片|<null>")})
        << "the copied note is not among the saved columns";
    EXPECT_EQ(q->FieldByName("TEXT_FIELD1").AsString(), QString::fromUtf8("彩色"));
}

// With CollectMessages on, refusals are added to CollectedMessages instead of being prompted. Two
// identical refusals add their message once, after the existing text, separated by "\n\r".
TEST_F(Fixture, CollectedMessagesGatherEachRefusalOnce)
{
    TVelQuery *q = masterQuery();
    auto checks = makeSharedArray<TCheckData>(1);
    (*checks)[0] = duplicateRule("ARCHIVE_ID", "档案编号重复");
    (*checks)[0].NoRenumber = true;
    q->SetCheckData(checks);
    q->CollectMessages = true;
    q->CollectedMessages = QString::fromUtf8("纪录编号重复");
    q->OpenQuery();
    for (int i = 0; i < 2; ++i) {
        q->AddRecord();
        q->FieldByName("ARCHIVE_ID").setAsString("WS-0001");
        expectAbort([&] { q->SaveRecord(); });
        q->CancelRecord();
    }
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(q->CollectedMessages, QString::fromUtf8("纪录编号重复\n\r档案编号重复"));
}

// Two warn-only rules with one message ask a single question, with " ?" appended. Yes saves to
// Browse; No aborts and stays in Insert, so only A8 is added.
TEST_F(Fixture, WarnOnlyRulesAskOncePerSave)
{
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        prompts.clear();
        TVelQuery *q = masterQuery();
        auto checks = makeSharedArray<TCheckData>();
        for (int i = 0; i < 2; ++i) {
            checks->push_back(duplicateRule("ARCHIVE_NAME", "同名档案已经存在，是否继续"));
            checks->back().WarnOnly = true;
            checks->back().NoRenumber = true;
        }
        q->SetCheckData(checks);
        q->OpenQuery();
        q->AddRecord();
        q->FieldByName("ARCHIVE_RECORD_ID").setAsString(yes ? "A8" : "A9");
        q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("合同一"));
        prompts.answer(yes ? QMessageBox::Yes : QMessageBox::No);
        if (yes)
            q->SaveRecord();
        else
            expectAbort([&] { q->SaveRecord(); });
        EXPECT_EQ(prompts.texts(), QStringList{"同名档案已经存在，是否继续 ?"});
        EXPECT_EQ(q->Succeeded, yes);
        EXPECT_EQ(q->State(), yes ? DataSetState::Browse : DataSetState::Insert);
    }
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3", "A8"}));
}

// ---- key condition and own statements ----------------------------------------------------------------

TEST_F(Fixture, KeyConditionComesFromTheModifyStatementsWhereClause)
{
    // A0's ARCHIVE_ID contains a quote, for the last check, which is made in browse on current
    // values.
    exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) VALUES"
         " ('A0', 'O''Brien', 'x')");
    // The where clause of the modify statement becomes the condition: each :OLD_ parameter is
    // replaced by the value from before the edit, and the parts are joined with AND even where the
    // source said "or". Leading blanks of a where line stay. No where gives "", as does the case
    // with a field the query lacks.
    struct Case
    {
        QStringList modify;
        const char *condition;
    } cases[] = {
        {{"update VEL_ARCHIVE_MASTER_TABLE", "set ARCHIVE_NAME = :ARCHIVE_NAME",
          "where ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID or ARCHIVE_ID = :OLD_ARCHIVE_ID"},
         "ARCHIVE_RECORD_ID ='A1' AND ARCHIVE_ID ='WS-0001'"},
        {{"update VEL_ARCHIVE_MASTER_TABLE", "set", "  ARCHIVE_NAME = :ARCHIVE_NAME", "where",
          "  NUMBER_FIELD1 = :OLD_NUMBER_FIELD1", "  and DATE_FIELD1 = :OLD_DATE_FIELD1"},
         "  NUMBER_FIELD1 =10.5 AND DATE_FIELD1 ='01/05/2024'"},
        {{"update VEL_ARCHIVE_MASTER_TABLE", "set ARCHIVE_NAME = :ARCHIVE_NAME"}, ""},
        {{"update VEL_ARCHIVE_MASTER_TABLE", "set ARCHIVE_NAME = :ARCHIVE_NAME where archive_id = :OLD_ARCHIVE_ID",
          "  and NOT_A_FIELD = :OLD_X"},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        TVelQuery *q = masterQuery();
        q->UpdateObject()->ModifySQL().setLines(c.modify);
        q->OpenQuery();
        q->Locate("ARCHIVE_RECORD_ID", "A1");
        q->EditRecord();
        // The values from before the edit find the row.
        q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A1-new");
        q->FieldByName("ARCHIVE_ID").setAsString("WS-9999");
        q->FieldByName("NUMBER_FIELD1").setAsFloat(99);
        q->FieldByName("DATE_FIELD1").setAsString("2025-01-01");
        EXPECT_EQ(q->BuildKeyCondition(), QString::fromUtf8(c.condition));
        q->CancelRecord();
    }
    TVelQuery *q = masterQuery();
    q->UpdateObject()->ModifySQL().setLines(
        {"update VEL_ARCHIVE_MASTER_TABLE", "set ARCHIVE_NAME = :ARCHIVE_NAME where ARCHIVE_ID = :OLD_ARCHIVE_ID"});
    q->OpenQuery();
    q->Locate("ARCHIVE_RECORD_ID", "A0");
    EXPECT_EQ(q->BuildKeyCondition(), "ARCHIVE_ID ='O''Brien'");
}

// A key made of a number and a date finds its row through the engine: the
// save writes the edit rather than reporting the row gone.
TEST_F(Fixture, OwnSaveFindsRowsByNumberAndDateKeys)
{
    // The modify statement finds A1 by NUMBER_FIELD1 10.5 and its date; the row must receive the
    // new name and 11, with no prompt.
    TVelQuery *q = masterQuery();
    q->UpdateObject()->ModifySQL().setLines(
        {"update VEL_ARCHIVE_MASTER_TABLE", "set ARCHIVE_NAME = :ARCHIVE_NAME, NUMBER_FIELD1 = :NUMBER_FIELD1",
         "where NUMBER_FIELD1 = :OLD_NUMBER_FIELD1 and DATE_FIELD1 = :OLD_DATE_FIELD1"});
    q->OpenQuery();
    q->EditRecord();
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("按日期找到"));
    q->FieldByName("NUMBER_FIELD1").setAsFloat(11);
    q->SaveRecord();
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.lastText().toStdString();
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME, NUMBER_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"),
              QStringList{QString::fromUtf8("按日期找到|11")});
}

// Each round deletes the query's current row behind it: A1, then A2, which leaves only A3. The
// save reports the missing row, leaves no pending updates, and stays in Edit unless QuietMode is
// set.
TEST_F(Fixture, EditedRowDeletedMeanwhileIsReportedAndStaysInEdit)
{
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "normal");
        prompts.clear();
        TVelQuery *q = masterQuery();
        q->OpenQuery();
        const QString id = q->FieldByName("ARCHIVE_RECORD_ID").AsString();
        q->EditRecord();
        q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("改"));
        db.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :id", {{"id", id}});
        q->QuietMode = quiet;
        q->SaveRecord();
        EXPECT_FALSE(q->Succeeded);
        EXPECT_EQ(prompts.texts(), QStringList{"该记录已被其它用户删除或在其它窗口被删除"});
        // In quiet mode the program's own edit is given up instead.
        EXPECT_EQ(q->State(), quiet ? DataSetState::Browse : DataSetState::Edit);
        EXPECT_FALSE(q->UpdatesPending());
    }
    EXPECT_EQ(masterIds(), QStringList{"A3"});
}

// A1 already exists, so the insert is refused with a prompt, stays in Insert and leaves the stored
// name unchanged.
TEST_F(Fixture, InsertNeverOverwritesARowWithItsKey)
{
    TVelQuery *q = masterQuery();
    q->OpenQuery();
    q->AddRecord();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A1");
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("覆盖"));
    q->SaveRecord();
    EXPECT_FALSE(q->Succeeded);
    EXPECT_EQ(prompts.texts(), QStringList{"该记录已经存在，不能重复增加"});
    EXPECT_EQ(q->State(), DataSetState::Insert);
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"),
              QStringList{QString::fromUtf8("合同一")});
}

// The save and its checks are one transaction: a row the save could not find
// again is not left behind, so a retry never makes a second copy.
TEST_F(Fixture, InsertedRowNotFoundAgainLeavesNothingBehind)
{
    // The trigger renames A7 as soon as it is inserted, so the save cannot find its row again.
    // Each attempt is rolled back, leaves the table and transaction depth as before and stays in
    // Insert, so the retry acts the same.
    exec("CREATE TRIGGER RENAME_NEW AFTER INSERT ON VEL_ARCHIVE_MASTER_TABLE WHEN NEW.ARCHIVE_RECORD_ID = 'A7'"
         " BEGIN UPDATE VEL_ARCHIVE_MASTER_TABLE SET ARCHIVE_RECORD_ID = 'A7x' WHERE rowid = NEW.rowid; END");
    TVelQuery *q = masterQuery();
    q->OpenQuery();
    q->AddRecord();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A7");
    for (int attempt = 0; attempt < 2; ++attempt) {
        prompts.clear();
        q->SaveRecord();
        EXPECT_FALSE(q->Succeeded);
        EXPECT_EQ(prompts.texts(),
                  QStringList{"数据保存过程发生错误,可能数据库索引已损坏，请先修复损坏的数据库索引"});
        EXPECT_EQ(q->State(), DataSetState::Insert);
        EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"}));
        EXPECT_EQ(db.transactionDepth(), 0);
    }
}

// Under the Server dialect with OwnStatements, a modify statement without a where clause makes the
// save refuse, and the record stays in Edit.
TEST_F(Fixture, OwnStatementsUnderOtherDialectsNeedTableAndKey)
{
    TVelQuery *q = masterQuery();
    q->setSqlType(urSql_Server);
    q->OwnStatements = true;
    q->UpdateObject()->ModifySQL().setLines({"update VEL_ARCHIVE_MASTER_TABLE", "set ARCHIVE_NAME = :ARCHIVE_NAME"});
    q->OpenQuery();
    q->EditRecord();
    expectAbort([&] { q->SaveRecord(); });
    EXPECT_EQ(prompts.texts(), QStringList{"没有TableName或LSQLEND"});
    EXPECT_EQ(q->State(), DataSetState::Edit);
}

} // namespace
