// The field definition tables: their columns, the catalogue, the default rows,
// and what the readers make of stored rows, damaged ones included.
#include <gtest/gtest.h>

#include <limits>

#include "core/GlobalVarUnit.h"
#include "core/FieldDefinitions.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/SqlQuery.h"
#include "support/TestSupport.h"

using namespace FieldDefinitions;

namespace {

// Fixture that gives each test a fresh database in the temporary folder. Its helpers plant
// definition rows directly, without going through the readers, so that damaged or odd values can
// be stored and then read back.
class FieldDefinitionsTest : public testing_support::TempFolderTest
{
protected:
    // The database is opened before ResetGlobalState runs. That call clears program-wide values
    // such as the field captions, so captions set by one test cannot show up in the next.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        ResetGlobalState();
    }
    // The database is closed first and the base teardown runs after it, the reverse of the order
    // in SetUp.
    void TearDown() override
    {
        db.close();
        TempFolderTest::TearDown();
    }

    // A row as the slot dialog or a damaged file may have left it; values go
    // in as given (texts in number columns included).
    void insert(FieldRecordKind kind, const QVariant &name, const QVariant &caption, const QVariant &type,
                const QVariant &order, const QVariant &orderType = {}, const QVariant &iteration = {},
                const QVariant &displayWidth = 10, const QVariant &findType = QStringLiteral("T"))
    {
        // Values are bound as parameters, so a text given for a number column is stored as
        // SQLite's column affinity makes it. FIELD_WIDTH is always 0. The table name comes from
        // tableName(kind), so the same helper fills either the master or the detail table.
        db.exec(QStringLiteral("INSERT INTO %1 (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_WIDTH, "
                               "FIELD_DISPLAY_WIDTH, FIELD_FIND_TYPE, FIELD_ORDER_TYPE, FIELD_ORDER, FIELD_ITERATION) "
                               "VALUES (:N, :C, :T, 0, :D, :F, :S, :O, :I)")
                    .arg(tableName(kind)),
                {{"N", name}, {"C", caption}, {"T", type}, {"D", displayWidth}, {"F", findType}, {"S", orderType},
                 {"O", order}, {"I", iteration}});
    }

    // Keeps the readers' order, so comparing these lists checks the order of the definitions as
    // well as which ones survived.
    static QStringList names(const QList<FieldDefinition> &defs)
    {
        QStringList out;
        for (const auto &d : defs)
            out << d.fieldName;
        return out;
    }

    Database db;
};

TEST_F(FieldDefinitionsTest, TablesHaveTheColumnsOfADefinitionRow)
{
    // Both kinds must have the same nine columns, in this order and with these declared types, and
    // be keyed by FIELD_NAME alone.
    for (FieldRecordKind kind : {FieldRecordKind::Master, FieldRecordKind::Detail}) {
        const TableSpec *t = DatabaseSchema::find(tableName(kind));
        ASSERT_NE(t, nullptr);
        QStringList columns;
        for (const auto &c : t->columns)
            columns << c.name + u' ' + c.type;
        EXPECT_EQ(columns, (QStringList{"FIELD_NAME VARCHAR(30)", "FIELD_DISPLAY_NAME VARCHAR(20)",
                                        "FIELD_TYPE VARCHAR(10)", "FIELD_WIDTH INTEGER",
                                        "FIELD_DISPLAY_WIDTH INTEGER", "FIELD_FIND_TYPE VARCHAR(10)",
                                        "FIELD_ORDER_TYPE VARCHAR(10)", "FIELD_ORDER INTEGER",
                                        "FIELD_ITERATION INTEGER"}));
        EXPECT_EQ(t->key, QStringList{"FIELD_NAME"});
        // Opening a database creates these tables empty; rows appear only when a reader seeds
        // them, as the seeding test below shows.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tableName(kind))).toInt(), 0)
            << "a new database leaves the seeding to the first reader";
    }
}

TEST_F(FieldDefinitionsTest, CatalogueNamesColumnsOfTheRecordTablesAndTheirCodeTables)
{
    const struct
    {
        FieldRecordKind kind;
        QStringList recordTables;
    } kinds[] = {{FieldRecordKind::Master, {"VEL_ARCHIVE_MASTER_TABLE", "VEL_TARCHIVE_MASTER_TABLE"}},
                 {FieldRecordKind::Detail, {"VEL_ARCHIVE_DETAIL_TABLE"}}};
    for (const auto &k : kinds) {
        const auto &cat = catalogue(k.kind);
        // 25 is 1 number + 1 name + 4 dates + 12 texts + 1 note + 6 numbers, and the same count
        // holds for the detail kind.
        ASSERT_EQ(cat.size(), 25); // number, name, 4 dates, 12 texts, note, 6 numbers
        for (const CatalogueColumn &c : cat) {
            // Each catalogue column must exist in every record table of its kind; a master column,
            // for example, must be in both master tables.
            for (const QString &table : k.recordTables)
                EXPECT_TRUE(db.columns(table).contains(c.fieldName)) << table.toStdString() << " " << c.fieldName.toStdString();
            // A column offers the DT find type exactly when it names a code table, and that code
            // table must hold a column of the same name.
            EXPECT_EQ(c.findTypes.contains(QStringLiteral("DT")), !c.codeTable.isEmpty()) << c.fieldName.toStdString();
            if (!c.codeTable.isEmpty()) {
                EXPECT_TRUE(db.columns(c.codeTable).contains(c.fieldName)) << c.codeTable.toStdString();
            }
            // findColumn trims the name and ignores case, so "archive_id " finds this very
            // catalogue entry; the comparison is by address.
            EXPECT_EQ(findColumn(k.kind, c.fieldName.toLower() + u' '), &c);
        }
    }

    struct Case
    {
        FieldRecordKind kind;
        const char *field, *caption, *type;
        int width, displayWidth;
        QStringList findTypes;
        int fixedSlot;
    };
    // Widths differ by kind of column, for example 180/60 for the name and 255/80 for the note.
    // fixedSlot is 1 for the number, 21 for the note and 0 for the other columns listed.
    for (const auto &c : std::vector<Case>{
             {FieldRecordKind::Master, "ARCHIVE_ID", "编号字段", "String", 30, 10, {"T"}, 1},
             {FieldRecordKind::Master, "ARCHIVE_NAME", "名称字段", "String", 180, 60, {"T", "DT"}, 0},
             {FieldRecordKind::Master, "DATE_FIELD4", "4日期字段", "Date", 0, 10, {"D"}, 0},
             {FieldRecordKind::Master, "TEXT_FIELD10", "10字符字段", "String", 50, 20, {"T", "DT"}, 0},
             {FieldRecordKind::Master, "TEXT_FIELD12", "12字符字段", "String", 50, 20, {"T", "DT"}, 0},
             {FieldRecordKind::Master, "TEXT_NOTE", "备注字段", "String", 255, 80, {"T"}, 21},
             {FieldRecordKind::Master, "NUMBER_FIELD6", "6数据字段", "Float", 0, 10, {"T"}, 0},
             {FieldRecordKind::Detail, "DETAIL_ARCHIVE_ID", "编号字段", "String", 30, 10, {"T"}, 1},
             {FieldRecordKind::Detail, "DETAIL_TEXT_FIELD3", "3字符字段", "String", 50, 20, {"T", "DT"}, 0},
         }) {
        const CatalogueColumn *col = findColumn(c.kind, QString::fromLatin1(c.field));
        ASSERT_NE(col, nullptr) << c.field;
        EXPECT_EQ(col->kindCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(col->fieldType, QString::fromLatin1(c.type));
        EXPECT_EQ(col->fieldWidth, c.width) << c.field;
        EXPECT_EQ(col->displayWidth, c.displayWidth) << c.field;
        EXPECT_EQ(col->findTypes, c.findTypes) << c.field;
        EXPECT_EQ(col->fixedSlot, c.fixedSlot) << c.field;
    }
    // Lookups never cross kinds: a detail column is unknown to the master catalogue and the
    // reverse. TEXT_FIELD13 lies past the twelve text columns, so it is unknown too.
    EXPECT_EQ(findColumn(FieldRecordKind::Master, u"DETAIL_ARCHIVE_ID"), nullptr);
    EXPECT_EQ(findColumn(FieldRecordKind::Detail, u"ARCHIVE_ID"), nullptr);
    EXPECT_EQ(findColumn(FieldRecordKind::Master, u"TEXT_FIELD13"), nullptr);
}

TEST_F(FieldDefinitionsTest, AnEmptyTableIsSeededOnceWithTheDefaultRows)
{
    // seedDefaults reports whether it wrote rows: true on the empty table, and false on the second
    // call because rows are now present.
    EXPECT_TRUE(seedDefaults(db, FieldRecordKind::Master));
    EXPECT_FALSE(seedDefaults(db, FieldRecordKind::Master));
    const auto master = readDefinitions(db, FieldRecordKind::Master);
    // The six default master rows come back ordered by FIELD_ORDER. The note sits in slot 21 and
    // DATE_FIELD1 in slot 5.
    ASSERT_EQ(master.size(), 6);
    const FieldDefinition &note = master.last();
    EXPECT_EQ(names(master),
              (QStringList{"ARCHIVE_ID", "ARCHIVE_NAME", "DATE_FIELD1", "TEXT_FIELD1", "TEXT_FIELD2", "TEXT_NOTE"}));
    EXPECT_EQ(note.displayName, QStringLiteral("档案备注"));
    EXPECT_EQ(note.fieldWidth, 255);
    EXPECT_EQ(note.displayWidth, 120);
    EXPECT_EQ(note.order, 21);
    EXPECT_EQ(master[3].findType, QStringLiteral("DT"));
    EXPECT_EQ(master[2].order, 5);
    for (const auto &d : master)
        EXPECT_TRUE(d.offeredForSort());
    // Seeding leaves FIELD_ITERATION null on all six rows, so no default row asks for a repetition
    // check.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_ITERATION IS NULL").toInt(), 6);

    // The detail table is seeded by its own readers, with three rows offered
    // for no sort; a table holding one row is never topped up.
    insert(FieldRecordKind::Detail, "DETAIL_TEXT_FIELD1", "规格", "String", 3);
    // openDefinitions seeds only an empty table. With the one planted row it returns that row
    // alone; after the DELETE it writes the three detail defaults.
    const auto detail = openDefinitions(db, FieldRecordKind::Detail);
    EXPECT_EQ(names(detail), QStringList{"DETAIL_TEXT_FIELD1"});
    db.exec("DELETE FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE");
    const auto seeded = openDefinitions(db, FieldRecordKind::Detail);
    EXPECT_EQ(names(seeded), (QStringList{"DETAIL_ARCHIVE_ID", "DETAIL_ARCHIVE_NAME", "DETAIL_TEXT_NOTE"}));
    EXPECT_EQ(seeded[1].displayName, QStringLiteral("资料名称"));
    EXPECT_EQ(seeded[1].displayWidth, 80);
    // The seeded detail rows carry no order type, which is why sortChoices offers none of them.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE WHERE FIELD_ORDER_TYPE IS NULL").toInt(), 3);
    EXPECT_TRUE(sortChoices(seeded).captions.isEmpty());
}

TEST_F(FieldDefinitionsTest, SeedingThatFailsLeavesTheTableEmpty)
{
    // The trigger aborts the insert of the TEXT_FIELD1 default row partway through the seeding.
    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON SYS_ARCHIVE_FIELD_TABLE WHEN NEW.FIELD_NAME = 'TEXT_FIELD1' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(seedDefaults(db, FieldRecordKind::Master), EngineError);
    // No rows remain after the failure, so the rows inserted before it were undone along with it.
    // A depth of 0 shows no transaction is left open.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE").toInt(), 0);
    EXPECT_EQ(db.transactionDepth(), 0);
}

TEST_F(FieldDefinitionsTest, StoredRowsAreCheckedBeforeUse)
{
    // Each row plants a different kind of damage. " text_field3 " needs trimming and upper-casing,
    // "1,200" is a width with a separator, "7.0", "x" and "abc" are texts in number columns, and
    // some orders and widths are null.
    insert(FieldRecordKind::Master, "ARCHIVE_ID", "编号", "String", 1, "是");
    insert(FieldRecordKind::Master, " text_field3 ", "规格", "String", 4, "否", "1", "1,200");
    insert(FieldRecordKind::Master, "NUMBER_FIELD2", "金额", "Float", "7.0", QVariant(), "x", "abc");
    insert(FieldRecordKind::Master, "DATE_FIELD2", "到期", "Date", QVariant(), "是", 1, QVariant());
    // Names outside the catalogue would go into SQL text as column names.
    insert(FieldRecordKind::Master, "ARCHIVE_NAME, (SELECT USE_PASSWORD FROM SYS_USER_TABLE)", "x", "String", 2);
    // These are rows the reader must drop: a detail column stored in the master table, a column
    // past the catalogue, and (just above) a name that is not a column at all.
    insert(FieldRecordKind::Master, "DETAIL_TEXT_FIELD1", "y", "String", 3);
    insert(FieldRecordKind::Master, "TEXT_FIELD13", "z", "String", 5);
    // 99999999999 exceeds the range of int; the reader clamps it to INT_MAX instead of wrapping.
    insert(FieldRecordKind::Master, "TEXT_NOTE", "备注", "String", 99999999999LL);

    const auto defs = readDefinitions(db, FieldRecordKind::Master);
    // Rows are ordered by FIELD_ORDER. The null order reads as 0 and comes before ARCHIVE_ID's 1,
    // followed by TEXT_FIELD3 (4), NUMBER_FIELD2 (7, from "7.0") and the clamped note.
    ASSERT_EQ(names(defs), (QStringList{"DATE_FIELD2", "ARCHIVE_ID", "TEXT_FIELD3", "NUMBER_FIELD2", "TEXT_NOTE"}));
    EXPECT_EQ(defs[0].order, 0);
    EXPECT_EQ(defs[0].displayWidth, 0);
    // "1,200" reads as 1200, while "abc" and null read as 0. For the iteration, "1" reads as 1 and
    // "x" as 0.
    EXPECT_EQ(defs[2].displayWidth, 1200);
    EXPECT_EQ(defs[2].iteration, 1);
    EXPECT_EQ(defs[3].order, 7);
    EXPECT_EQ(defs[3].iteration, 0);
    EXPECT_EQ(defs[3].displayWidth, 0);
    EXPECT_EQ(defs[4].order, std::numeric_limits<int>::max());

    // The same rows through a window's own query over the table.
    SqlQuery q;
    q.setDatabase(&db);
    q.SQL().setText(selectAllSql(FieldRecordKind::Master));
    q.Open();
    // Reading an open query built on selectAllSql must give a list equal to readDefinitions. The
    // query is read through to its end.
    EXPECT_EQ(definitionsOfDataSet(q, FieldRecordKind::Master), defs);
    EXPECT_TRUE(q.Eof());
}

TEST_F(FieldDefinitionsTest, SingleRowsByColumnAndBySlot)
{
    seedDefaults(db, FieldRecordKind::Master);
    // definitionOfField ignores the case of the column name. A column with no row, a quoted string
    // that is not a column name, and a master column asked of the detail kind all give an empty
    // result.
    EXPECT_EQ(definitionOfField(db, FieldRecordKind::Master, "text_field2")->displayName, QStringLiteral("存放位置"));
    EXPECT_FALSE(definitionOfField(db, FieldRecordKind::Master, "TEXT_FIELD3"));
    EXPECT_FALSE(definitionOfField(db, FieldRecordKind::Master, "ARCHIVE_ID' OR '1'='1"));
    EXPECT_FALSE(definitionOfField(db, FieldRecordKind::Detail, "ARCHIVE_ID"));
    // definitionAtSlot matches FIELD_ORDER: slot 21 holds the note, and slot 3 has no default row.
    EXPECT_EQ(definitionAtSlot(db, FieldRecordKind::Master, 21)->fieldName, QStringLiteral("TEXT_NOTE"));
    EXPECT_FALSE(definitionAtSlot(db, FieldRecordKind::Master, 3));
    // A damaged table with two rows in one slot gives the first column of the catalogue.
    insert(FieldRecordKind::Master, "NUMBER_FIELD1", "数量", "Float", 5);
    // NUMBER_FIELD1 now shares slot 5 with the default DATE_FIELD1. The date column comes earlier
    // in the catalogue, so it is the one returned.
    EXPECT_EQ(definitionAtSlot(db, FieldRecordKind::Master, 5)->fieldName, QStringLiteral("DATE_FIELD1"));
}

TEST_F(FieldDefinitionsTest, RowsBecomeFieldEntriesSortChoicesAndChecks)
{
    // Seven rows cover each FIELD_TYPE and order type. TEXT_FIELD1, with type "DATE" and slot 30,
    // tests values outside the known ones.
    insert(FieldRecordKind::Master, "ARCHIVE_ID", "编号", "String", 1, "是", QVariant(), 20);
    insert(FieldRecordKind::Master, "ARCHIVE_NAME", "名称", "String", 2, "否", 1, 60, "DT");
    insert(FieldRecordKind::Master, "NUMBER_FIELD1", "金额", "Float", 3, "是", 1);
    insert(FieldRecordKind::Master, "NUMBER_FIELD2", "件数", "Integer", 4);
    insert(FieldRecordKind::Master, "DATE_FIELD1", "日期", "Date", 5, QVariant(), 1, 10, "D");
    insert(FieldRecordKind::Master, "TEXT_FIELD1", "类别", "DATE", 30, "是", 0);
    insert(FieldRecordKind::Master, "TEXT_FIELD2", "位置", "String", 6, QVariant(), 1);
    const auto defs = readDefinitions(db, FieldRecordKind::Master);

    // Entries are appended to the window's shared array after what it holds.
    auto array = makeSharedArray<TFieldsData>(1);
    // holder is a second reference to the same shared array. Seeing 8 entries through it (the 1
    // already held plus 7 definitions) proves the entries were appended in place rather than into
    // a new array.
    const TFieldsDataArray holder = array;
    appendFieldsData(array, defs, FieldRecordKind::Master);
    ASSERT_EQ(holder->size(), 8u);
    struct Expect
    {
        const char *field, *type, *footer, *find;
        int width;
    };
    // Entries follow FIELD_ORDER, so TEXT_FIELD1 at 30 comes last. The number column gets @Count
    // and the numeric columns get @Sum. Widths that were not planted take insert's default of 10.
    const std::vector<Expect> expected = {
        {"ARCHIVE_ID", "C", "@Count", "T", 20},   {"ARCHIVE_NAME", "C", "", "DT", 60},
        {"NUMBER_FIELD1", "N", "@Sum", "T", 10},  {"NUMBER_FIELD2", "N", "@Sum", "T", 10},
        {"DATE_FIELD1", "D", "", "D", 10},        {"TEXT_FIELD2", "C", "", "T", 10},
        {"TEXT_FIELD1", "C", "", "T", 10}, // any FIELD_TYPE but the four known ones is text; slot 30 still listed
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Index i + 1 skips the entry the array held before the append.
        const TFieldsData &f = (*holder)[i + 1];
        EXPECT_EQ(f.FieldName, QString::fromLatin1(expected[i].field));
        EXPECT_EQ(f.FieldType, QString::fromLatin1(expected[i].type)) << expected[i].field;
        EXPECT_EQ(f.FooterKind, QString::fromLatin1(expected[i].footer)) << expected[i].field;
        EXPECT_EQ(f.FindType, QString::fromLatin1(expected[i].find)) << expected[i].field;
        EXPECT_EQ(f.DisplayWidth, expected[i].width) << expected[i].field;
        EXPECT_TRUE(f.Visible);
        EXPECT_FALSE(f.Required);
    }
    FieldDefinition detailNumber;
    detailNumber.fieldName = QStringLiteral("DETAIL_ARCHIVE_ID");
    detailNumber.fieldType = QStringLiteral("String");
    // The detail number column gets the @Count footer as well.
    EXPECT_EQ(fieldsDataOf(detailNumber, FieldRecordKind::Detail).FooterKind, QStringLiteral("@Count"));

    const SortChoices sort = sortChoices(defs);
    // Only rows whose order type is "是" are offered for sorting; "否" and null are left out. An
    // unknown FIELD_TYPE or an out-of-range slot does not exclude TEXT_FIELD1.
    EXPECT_EQ(sort.fields, (QStringList{"ARCHIVE_ID", "NUMBER_FIELD1", "TEXT_FIELD1"}));
    EXPECT_EQ(sort.captions, (QStringList{"编号", "金额", "类别"}));

    // Only text rows marked 1 warn of repeated values.
    const auto repeated = repetitionDefinitions(db, FieldRecordKind::Master);
    // FIELD_ITERATION 1 selects a row only when the row is text. NUMBER_FIELD1 and DATE_FIELD1
    // also carry 1 but are left out, and TEXT_FIELD1's 0 is not a request.
    EXPECT_EQ(names(repeated), (QStringList{"ARCHIVE_NAME", "TEXT_FIELD2"}));
    // The check has one condition, on the column itself, and its second condition stays empty. It
    // is warn-only, fails when a match is found, and is not marked to run always.
    const TCheckData check = repetitionCheck(repeated[0], QStringLiteral("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE "));
    EXPECT_EQ(check.Conditions[0].FieldName, QStringLiteral("ARCHIVE_NAME"));
    EXPECT_EQ(check.Conditions[0].ColumnName, QStringLiteral("ARCHIVE_NAME"));
    EXPECT_EQ(check.Conditions[0].FieldType, QStringLiteral("C"));
    EXPECT_TRUE(check.Conditions[1].FieldName.isEmpty());
    EXPECT_EQ(check.KeyField, QStringLiteral("ARCHIVE_NAME"));
    EXPECT_EQ(check.Message, QStringLiteral("名称重复,是否保存"));
    EXPECT_TRUE(check.WarnOnly);
    EXPECT_TRUE(check.FailIfFound);
    EXPECT_FALSE(check.AlwaysCheck);
}

TEST_F(FieldDefinitionsTest, ARepetitionCheckedFieldGetsAnIndexSoTheCheckIsASearch)
{
    insert(FieldRecordKind::Master, "ARCHIVE_ID", "编号", "String", 1);
    insert(FieldRecordKind::Master, "TEXT_FIELD2", "位置", "String", 6, QVariant(), 1);
    insert(FieldRecordKind::Master, "TEXT_FIELD3", "备用", "String", 7, QVariant(), 0);
    // Three rules are built: one for the number, one for the repetition-checked TEXT_FIELD2 and
    // one for the record id. TEXT_FIELD3 has iteration 0 and gets no rule. Building the rules also
    // creates the index that the plan below looks for.
    const TCheckDataArray rules = archiveCheckRules(db, 1, QStringLiteral("档案编号"), false);
    ASSERT_EQ(rules->size(), 3u); // number, TEXT_FIELD2, record id

    // Column 3 of an EXPLAIN QUERY PLAN row is SQLite's detail text, such as a SEARCH ... USING
    // INDEX or a SCAN line. The lambda joins these lines, one per line.
    auto plan = [&](const char *column) {
        QString text;
        auto st = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE %1 = 'x'")
                                 .arg(QLatin1String(column)));
        while (st->step())
            text += st->value(3).toString() + '\n';
        return text;
    };
    EXPECT_TRUE(plan("TEXT_FIELD2").contains("USING INDEX IX_REPEAT_TEXT_FIELD2")) << plan("TEXT_FIELD2").toStdString();
    // TEXT_FIELD3 is not checked, so its lookup plan mentions no index.
    EXPECT_FALSE(plan("TEXT_FIELD3").contains("INDEX")) << "only checked fields are indexed";
    // Building the rules again leaves the one index.
    archiveCheckRules(db, 1, QStringLiteral("档案编号"), false);
    // A second build of the rules still leaves a single IX_REPEAT_ index, so the index is not made
    // again.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'IX_REPEAT_%'").toInt(), 1);
}

TEST_F(FieldDefinitionsTest, EveryOfferedOrderIsServedByAnIndexUnderTheGbkCollation)
{
    // IX_SORT_ indexes are made only where no index already serves the order. ARCHIVE_ID,
    // ARCHIVE_NAME and DETAIL_ARCHIVE_ID have GBK indexes of their own, and NO_SUCH_FIELD gets
    // none.
    ensureSortIndexes(db, FieldRecordKind::Master, {"ARCHIVE_ID", "ARCHIVE_NAME", "DATE_FIELD1", "NO_SUCH_FIELD"});
    ensureSortIndexes(db, FieldRecordKind::Detail, {"DETAIL_ARCHIVE_ID", "DETAIL_TEXT_FIELD1"});
    ensureSortIndexes(db, FieldRecordKind::Master, {"DATE_FIELD1"}); // kept, not made twice
    // group_concat over the names, sorted alphabetically, gives one stable string to compare.
    EXPECT_EQ(db.scalar("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index'"
                        " AND name LIKE 'IX_SORT_%' ORDER BY name)")
                  .toString(),
              QStringLiteral("IX_SORT_DATE_FIELD1 IX_SORT_DETAIL_TEXT_FIELD1"));

    auto plan = [&](const QString &sql) {
        QString text;
        auto st = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        while (st->step())
            text += st->value(3).toString() + '\n';
        return text;
    };
    // The whole register, and a find by a text the index of the order cannot narrow.
    const QString master = QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE");
    // A LIKE with a leading % cannot narrow through the index of the order, yet the plan must
    // still walk that index rather than sort.
    const QString found = QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '%预算%'");
    const QString detail = QStringLiteral("SELECT A.*,B.ARCHIVE_TYPE_ID,B.ARCHIVE_ID,B.ARCHIVE_NAME  FROM "
                                          "VEL_ARCHIVE_DETAIL_TABLE A,VEL_ARCHIVE_MASTER_TABLE B WHERE "
                                          "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");
    const QString lend = QStringLiteral("SELECT A.*,B.ARCHIVE_ID,B.ARCHIVE_NAME,B.ARCHIVE_TYPE_ID FROM "
                                        "VEL_ARCHIVE_LEND_TABLE A,VEL_ARCHIVE_MASTER_TABLE B WHERE "
                                        "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");
    // Each order as the windows write it, and the index that serves it.
    const struct
    {
        // The plan for sql must mention this index name.
        QString sql;
        const char *index;
    } cases[] = {
        {master + " ORDER BY ARCHIVE_ID", "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_ID__GBK"},
        {master + " ORDER BY ARCHIVE_NAME", "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_NAME__GBK"},
        {master + " ORDER BY DATE_FIELD1", "IX_SORT_DATE_FIELD1"},
        {found + " ORDER BY ARCHIVE_ID", "VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_ID__GBK"},
        {detail + " ORDER BY DETAIL_ARCHIVE_ID", "VEL_ARCHIVE_DETAIL_TABLE__DETAIL_ARCHIVE_ID_ARCHIVE_RECORD_ID__GBK"},
        {detail + " ORDER BY DETAIL_TEXT_FIELD1", "IX_SORT_DETAIL_TEXT_FIELD1"},
        {lend + "  ORDER BY A.LEND_ID,A.LEND_DATE,B.ARCHIVE_ID", "VEL_ARCHIVE_LEND_TABLE__LEND_ID_LEND_DATE_ARCHIVE_RECORD_ID__GBK"},
        {lend + "  ORDER BY A.LEND_DATE,A.LEND_ID,B.ARCHIVE_ID", "VEL_ARCHIVE_LEND_TABLE__LEND_DATE_LEND_ID_ARCHIVE_RECORD_ID__GBK"},
    };
    for (const auto &c : cases) {
        const QString p = plan(c.sql);
        // The check below matches only a sort of the whole result. A partial sort such as "USE
        // TEMP B-TREE FOR RIGHT PART OF ORDER BY" does not contain that text and so is allowed;
        // that is how the lending orders may finish ties.
        EXPECT_TRUE(p.contains(QLatin1String(c.index))) << c.sql.toStdString() << "\n" << p.toStdString();
        // A sort of the whole result would read every row before the first
        // page; the lending orders may finish ties within one number or date.
        EXPECT_FALSE(p.contains(QLatin1String("TEMP B-TREE FOR ORDER BY"))) << c.sql.toStdString() << "\n"
                                                                            << p.toStdString();
    }
}

TEST_F(FieldDefinitionsTest, FieldTypeLetters)
{
    // The match is exact and case-sensitive. Integer and Float give N, Date gives D, and every
    // other text, including "DATE", "float" and the empty string, gives C.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"String", "C"}, {"Integer", "N"}, {"Float", "N"}, {"Date", "D"},
        {"DATE", "C"},   {"float", "C"},   {"", "C"},      {"Memo", "C"},
    };
    for (const auto &[type, letter] : cases)
        EXPECT_EQ(FieldTypeLetter(QString::fromLatin1(type)), QString::fromLatin1(letter)) << type;
}

TEST_F(FieldDefinitionsTest, CaptionsGoToTheProgramWideCaptionOfTheirColumn)
{
    // Setting the defaults' captions fills the program-wide caption globals, which SetUp reset to
    // empty.
    setFieldCaptions(FieldRecordKind::Master, defaultDefinitions(FieldRecordKind::Master));
    setFieldCaptions(FieldRecordKind::Detail, defaultDefinitions(FieldRecordKind::Detail));
    EXPECT_EQ(ArchiveIdCaption, QStringLiteral("档案编号"));
    EXPECT_EQ(ArchiveNameCaption, QStringLiteral("档案名称"));
    EXPECT_EQ(DateFieldCaption[0], QStringLiteral("档案日期"));
    EXPECT_EQ(TextFieldCaption[1], QStringLiteral("存放位置"));
    EXPECT_EQ(TextNoteCaption, QStringLiteral("档案备注"));
    EXPECT_EQ(DetailArchiveIdCaption, QStringLiteral("资料编号"));
    EXPECT_EQ(DetailTextNoteCaption, QStringLiteral("备注"));

    // SetFieldCaption finds the column whatever its case and writes the global for its position.
    // TEXT_FIELD12 goes to TextFieldCaption[11], and number_field6 goes to NumberFieldCaption[5].
    EXPECT_TRUE(SetFieldCaption(FieldRecordKind::Master, "TEXT_FIELD12", "十二"));
    EXPECT_TRUE(SetFieldCaption(FieldRecordKind::Master, "number_field6", "六"));
    EXPECT_TRUE(SetFieldCaption(FieldRecordKind::Detail, "DETAIL_DATE_FIELD4", "四"));
    EXPECT_TRUE(SetFieldCaption(FieldRecordKind::Detail, "DETAIL_NUMBER_FIELD1", "一"));
    EXPECT_EQ(TextFieldCaption[11], QStringLiteral("十二"));
    EXPECT_EQ(NumberFieldCaption[5], QStringLiteral("六"));
    EXPECT_EQ(DetailDateFieldCaption[3], QStringLiteral("四"));
    EXPECT_EQ(DetailNumberFieldCaption[0], QStringLiteral("一"));
    // No default row names DATE_FIELD4, so its caption stays empty.
    EXPECT_TRUE(DateFieldCaption[3].isEmpty());

    // A column of the other kind, or one outside the catalogue, returns false and leaves the
    // captions as they were.
    EXPECT_FALSE(SetFieldCaption(FieldRecordKind::Master, "DETAIL_TEXT_NOTE", "x"));
    EXPECT_FALSE(SetFieldCaption(FieldRecordKind::Master, "CREATE_NAME", "x"));
    EXPECT_EQ(DetailTextNoteCaption, QStringLiteral("备注"));
}

TEST(FieldSlots, PositionsOnTheEditorGrid)
{
    struct Case
    {
        int slot;
        bool placed;
        int row, column;
    };
    // The grid has four slots per row: row is (slot - 1) / 4 and column is (slot - 1) % 4. So slot
    // 20 is row 4, column 3, and slot 21 is row 5, column 0. Slots below 1 or above 21 are not
    // placed.
    for (const auto &c : std::vector<Case>{{1, true, 0, 0}, {2, true, 0, 1}, {4, true, 0, 3}, {5, true, 1, 0},
                                           {20, true, 4, 3}, {21, true, 5, 0}, {0, false, 0, 0},
                                           {22, false, 0, 0}, {-3, false, 0, 0}}) {
        int row = -1, column = -1;
        EXPECT_EQ(slotPosition(c.slot, row, column), c.placed) << c.slot;
        // Row and column are checked only for placed slots; what slotPosition leaves in them
        // otherwise is not tested.
        if (c.placed) {
            EXPECT_EQ(row, c.row) << c.slot;
            EXPECT_EQ(column, c.column) << c.slot;
        }
    }
}

} // namespace
