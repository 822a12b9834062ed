// The data set and its fields: typing and conversions, opening, navigation,
// bookmarks, Locate, editing, cached updates and events.
#include "DataSetFixture.h"

#include <functional>

#include "platform/SilentAbort.h"
#include "platform/SqlLines.h"

namespace {

// ---- fields ------------------------------------------------------------------------

class FieldTest : public DataSetFixture
{
protected:
    // The fixture's own setup runs first, then TYPED is created empty, so each FieldTest starts
    // with no rows. ID is the primary key, so every appended row needs a distinct id.
    void SetUp() override
    {
        DataSetFixture::SetUp();
        // The declared type names (MEMO, WORD, MONEY, BIGINT and so on) are what the field types
        // in the next test are checked against.
        db.exec("CREATE TABLE TYPED (ID INTEGER PRIMARY KEY, S VARCHAR(20), M MEMO, I INTEGER, SI SMALLINT,"
                " W WORD, B BOOLEAN, F FLOAT, C MONEY, L BIGINT, D DATE, DT DATETIME)");
    }
};

// COUNT(*) and the literal 1.5 have no declared column type, so the test expects their types to
// come from their values: a count gives Integer and 1.5 gives Float. With no GROUP BY, the
// aggregate still gives one row over the empty table.
TEST_F(FieldTest, TypesFollowTheDeclaredColumns)
{
    auto q = query("SELECT T.*, COUNT(*) AS N, 1.5 AS X FROM TYPED T");
    q->Open();
    // The list covers every TYPED column except ID, plus the two computed columns. The loop
    // streams each name into the failure message, so a mismatch names its column.
    const std::pair<const char *, FieldType> expected[] = {
        {"S", FieldType::String},     {"M", FieldType::Memo},     {"I", FieldType::Integer},
        {"SI", FieldType::SmallInt},  {"W", FieldType::Word},     {"B", FieldType::Boolean},
        {"F", FieldType::Float},      {"C", FieldType::Currency}, {"L", FieldType::LargeInt},
        {"D", FieldType::Date},       {"DT", FieldType::DateTime}, {"N", FieldType::Integer},
        {"X", FieldType::Float},
    };
    for (const auto &[name, type] : expected)
        EXPECT_EQ(q->FieldByName(name).DataType(), type) << name;
    // VARCHAR(20) gives a size of 20. With no width set, the display width equals that size.
    EXPECT_EQ(q->FieldByName("S").Size(), 20);
    EXPECT_EQ(q->FieldByName("S").DisplayWidth(), 20);
}

// Each case writes a text into a field of a new record and reads it back, before
// and after the record has been written and fetched again.
TEST_F(FieldTest, TextConversionsRoundTrip)
{
    // One row of the table below. An empty asString also means the field must read as null (see
    // the IsNull check after the write).
    struct Case
    {
        const char *field;
        QString input;
        QString asString; // expected AsString
        // Holds SQLite's typeof and the value joined by ':', as built by the query after Post.
        // "null:" means NULL was written, because ifnull turns NULL into an empty value.
        QString stored;   // expected typeof:value in the table
    };
    // Some worked cases: " 42 " is trimmed and stored as integer 42; "2024-3-5" is padded to
    // 2024-03-05; "f" gives False and integer 0. A DT value given as date only is stored with
    // 00:00:00 but reads back as "2024-03-05". 9007199254740993 is 2^53+1, which a double cannot
    // hold exactly, so it checks that LargeInt keeps the full integer.
    const Case cases[] = {
        {"S", QString::fromUtf8("档案 01"), QString::fromUtf8("档案 01"), QString::fromUtf8("text:档案 01")},
        {"S", "", "", "null:"},
        {"M", QString::fromUtf8("备注\n第二行"), QString::fromUtf8("备注\n第二行"), QString::fromUtf8("text:备注\n第二行")},
        {"I", " 42 ", "42", "integer:42"},
        {"I", "", "", "null:"},
        {"SI", "-32768", "-32768", "integer:-32768"},
        {"W", "65535", "65535", "integer:65535"},
        {"B", QString::fromUtf8("是"), "True", "integer:1"},
        {"B", "f", "False", "integer:0"},
        {"F", "1234.50", "1234.5", "real:1234.5"},
        {"F", "-0.125", "-0.125", "real:-0.125"},
        {"C", "99.99", "99.99", "real:99.99"},
        {"L", "9007199254740993", "9007199254740993", "integer:9007199254740993"},
        {"D", "2024-3-5", "2024-03-05", "text:2024-03-05"},
        {"D", "2024/12/31", "2024-12-31", "text:2024-12-31"},
        {"DT", "2024-03-05 14:07", "2024-03-05 14:07:00", "text:2024-03-05 14:07:00"},
        {"DT", "2024-3-5T8:05:09", "2024-03-05 08:05:09", "text:2024-03-05 08:05:09"},
        {"DT", "2024-03-05", "2024-03-05", "text:2024-03-05 00:00:00"},
    };
    auto q = query("SELECT * FROM TYPED");
    // Live mode makes Post write to TYPED at once. The typeof query below depends on that, since
    // it runs before the close.
    q->setRequestLive(true);
    int id = 0;
    // Each case reopens and appends a row under a fresh id. Earlier rows stay in the table but
    // never match this case's WHERE ID.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.input.toStdString());
        q->Open();
        q->Append();
        q->FieldByName("ID").setAsInteger(++id);
        Field &f = q->FieldByName(c.field);
        f.setAsString(c.input);
        EXPECT_EQ(f.AsString(), c.asString);
        // Null-ness follows emptiness: an empty input clears the field instead of storing an empty
        // text.
        EXPECT_EQ(f.IsNull(), c.asString.isEmpty());
        q->Post();
        EXPECT_EQ(f.AsString(), c.asString);
        // This reads through the test connection, not the data set, so it checks what Post
        // actually wrote. %1 becomes the column name and %2 the id.
        EXPECT_EQ(rows(QString("SELECT typeof(%1) || ':' || ifnull(%1, '') FROM TYPED WHERE ID = %2").arg(c.field).arg(id)),
                  QStringList{c.stored});
        q->Close();
        // Reopening fetches from the table again. Locate makes the new row current, and ASSERT
        // ends the case if the row is missing.
        q->Open();
        ASSERT_TRUE(q->Locate("ID", id));
        EXPECT_EQ(q->FieldByName(c.field).AsString(), c.asString);
        q->Close();
    }
}

// Each bad input must throw ConversionError whose message contains the given part. Parse failures
// quote the input; range failures name the field.
TEST_F(FieldTest, BadValuesRaiseConversionErrors)
{
    struct Case
    {
        const char *field;
        QString input;
        const char *message;
    };
    // "3000000000" parses as a number but is outside a 32-bit Integer, so it gets range wording.
    // "2024-02-30" has the right shape but no such day. "05/03/2024" uses an order the parser
    // refuses. "1,5" has a comma where a decimal point is expected.
    const Case cases[] = {
        {"D", "2024-02-30", "'2024-02-30' is not a valid date"},
        {"D", "05/03/2024", "'05/03/2024' is not a valid date"},
        {"DT", "2024-03-05 25:00", "is not a valid date"},
        {"I", "4.5", "'4.5' is not a valid integer value"},
        {"I", "3000000000", "is not a valid value for field 'I'"},
        {"SI", "40000", "is not a valid value for field 'SI'"},
        {"W", "-1", "is not a valid value for field 'W'"},
        {"F", "1,5", "'1,5' is not a valid floating point value"},
        {"B", "maybe", "'maybe' is not a valid boolean value"},
    };
    auto q = query("SELECT * FROM TYPED");
    q->setRequestLive(true);
    q->Open();
    q->Append();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.input.toStdString());
        Field &f = q->FieldByName(c.field);
        // Clearing first makes the null check after the catch test only this case's input, not a
        // value left from the previous case.
        f.Clear();
        try {
            f.setAsString(c.input);
            // Reaching this line means nothing was thrown. An exception of another type escapes
            // the try and fails the test on its own.
            ADD_FAILURE() << "no error";
        } catch (const ConversionError &e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
        // A refused value must leave the field null, as it was after Clear.
        EXPECT_TRUE(f.IsNull()) << "a refused value must leave the field as it was";
    }
}

// Accessors convert both ways on fields of another type. Display formats change DisplayText only;
// AsString is unaffected.
TEST_F(FieldTest, TypedAccessorsAndDisplayFormats)
{
    auto q = query("SELECT * FROM TYPED");
    q->setRequestLive(true);
    q->Open();
    q->Append();
    Field &s = q->FieldByName("S");
    Field &f = q->FieldByName("F");
    Field &d = q->FieldByName("D");
    Field &b = q->FieldByName("B");

    s.setAsBoolean(true); // flags are stored as 是/否 in text columns
    EXPECT_EQ(s.AsString(), QString::fromUtf8("是"));
    // The flag text stored by setAsBoolean reads back as true, so a boolean round-trips through a
    // string field.
    EXPECT_TRUE(s.AsBoolean());
    s.setAsString("abc");
    // "abc" is accepted into the string field. The error comes only when it is read as an integer
    // or a date.
    EXPECT_THROW(s.AsInteger(), ConversionError);
    try {
        s.AsDateTime();
        ADD_FAILURE();
    } catch (const ConversionError &e) {
        EXPECT_TRUE(e.message().contains("is not a valid date"));
    }
    // A date set into a string field is written as yyyy-MM-dd text, and AsDate parses it back.
    s.setAsDate(QDate(2024, 3, 5));
    EXPECT_EQ(s.AsString(), "2024-03-05");
    EXPECT_EQ(s.AsDate(), QDate(2024, 3, 5));

    f.setAsFloat(1234567.125);
    // 1234567.125 reads as the integer 1234567; the .125 is dropped.
    EXPECT_EQ(f.AsInteger(), 1234567);
    // With no format the float shows its shortest form. "0.########" allows up to eight decimals,
    // so .125 shows unchanged.
    EXPECT_EQ(f.DisplayText(), "1234567.125");
    f.setDisplayFormat("0.########");
    EXPECT_EQ(f.DisplayText(), "1234567.125");
    f.setDisplayFormat("#,##0.00");
    // "#,##0.00" groups thousands and keeps two decimals. 1234567.125 becomes 1,234,567.13, with
    // the trailing 5 rounded up.
    EXPECT_EQ(f.DisplayText(), "1,234,567.13");
    f.setAsFloat(-3);
    // The section after ';' is used for negative values, without a minus sign: -3 shows as (3.00).
    f.setDisplayFormat("0.00;(0.00)");
    EXPECT_EQ(f.DisplayText(), "(3.00)");
    f.setAsString("1e20");
    // The text "1e20" is accepted into a Float field, and AsString renders it with a capital E.
    EXPECT_EQ(f.AsString(), "1E20");

    // A date-time written into a Date field keeps only 2024-03-05; the 09:30 is dropped.
    d.setAsDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
    EXPECT_EQ(d.AsString(), "2024-03-05"); // a date field keeps the date only
    // Quoted parts are literal. Here m and d give month and day without leading zeros, hence 3 and
    // 5.
    d.setDisplayFormat("yyyy'年'm'月'd'日'");
    EXPECT_EQ(d.DisplayText(), QString::fromUtf8("2024年3月5日"));
    // An invalid QVariant makes the field null. AsDateTime on null returns an invalid QDateTime
    // instead of throwing.
    d.setValue(QVariant());
    EXPECT_TRUE(d.IsNull());
    EXPECT_FALSE(d.AsDateTime().isValid());

    // true is stored as the integer 1, and Value returns a qlonglong, not a bool.
    b.setValue(true);
    EXPECT_EQ(b.AsInteger(), 1);
    EXPECT_EQ(b.Value(), QVariant(qlonglong(1)));
}

// Field lookup by name is case-sensitive. FindField returns nullptr for a miss, while FieldByName
// throws DataSetError naming the field.
TEST_F(FieldTest, FieldsByIndexAndExactName)
{
    auto q = archives();
    q->Open();
    // Opened without persistent fields, the query gets one field per result column: five here,
    // with ARCHIVE_NAME at index 2.
    EXPECT_EQ(q->FieldCount(), 5);
    EXPECT_EQ(q->Fields(2)->FieldName(), "ARCHIVE_NAME");
    EXPECT_EQ(q->FindField("archive_name"), nullptr);
    EXPECT_THROW(q->FieldByName("archive_name"), DataSetError);
    try {
        q->FieldByName("NO_SUCH");
        ADD_FAILURE();
    } catch (const DataSetError &e) {
        EXPECT_TRUE(e.message().contains("Field 'NO_SUCH' not found"));
    }
    // Reordering moves the field; values stay with their field.
    Field &name = q->FieldByName("ARCHIVE_NAME");
    // Moving the field to index 0 shifts ARCHIVE_RECORD_ID to 1. The reference from FieldByName
    // stays valid and still reads the current record's name.
    name.setIndex(0);
    EXPECT_EQ(q->Fields(0), &name);
    EXPECT_EQ(q->Fields(1)->FieldName(), "ARCHIVE_RECORD_ID");
    EXPECT_EQ(name.Index(), 0);
    EXPECT_EQ(name.AsString(), QString::fromUtf8("合同一"));
    // Fields made by opening go with the close.
    q->Close();
    // These fields were made by Open, so Close removes them and the count drops to 0. The
    // reference taken above is not used after this.
    EXPECT_EQ(q->FieldCount(), 0);
}

// Fields added before Open are persistent. Open then builds only those, in the order added, and
// keeps their label, tag and width across Close and Open.
TEST_F(FieldTest, PersistentFieldsAreConfiguredBeforeOpening)
{
    auto types = query("SELECT ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME FROM ARCHIVE_TYPE");
    types->Open();
    auto q = archives();
    q->addField("ARCHIVE_RECORD_ID", FieldType::String, 16);
    q->addField("ARCHIVE_TYPE_ID", FieldType::String, 16);
    // The lookup matches this data set's ARCHIVE_TYPE_ID against ARCHIVE_TYPE_ID in types and
    // shows the matched row's ARCHIVE_TYPE_NAME. types is opened first so the lookup has rows to
    // search.
    Field *typeName = q->addLookupField("ARCHIVE_TYPE_NAME", FieldType::String, 40, types.get(), "ARCHIVE_TYPE_ID",
                                        "ARCHIVE_TYPE_ID", "ARCHIVE_TYPE_NAME");
    Field *name = q->addField("ARCHIVE_NAME", FieldType::String, 180);
    name->setDisplayLabel(QString::fromUtf8("档案名称"));
    name->setTag(7);
    typeName->setDisplayWidth(20);
    q->Open();
    // Only the persistent fields, in their order; their settings survive close and open.
    ASSERT_EQ(q->FieldCount(), 4);
    // Three data fields plus the lookup make four; DATE_FIELD1 and NUMBER_FIELD1 get no field. The
    // lookup sits at index 2 because it was added third.
    EXPECT_EQ(q->Fields(2), typeName);
    EXPECT_EQ(typeName->AsString(), QString::fromUtf8("文书"));
    q->Close();
    q->Open();
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").DisplayLabel(), QString::fromUtf8("档案名称"));
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").Tag(), 7);
    q->Close();

    // A persistent field whose column the statement lacks fails the open.
    q->SQL().setText("SELECT ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID FROM ARCHIVE");
    // The new statement has no ARCHIVE_NAME column for the persistent field, so Open throws and
    // the data set stays closed.
    EXPECT_THROW(q->Open(), DataSetError);
    EXPECT_FALSE(q->Active());
}

// ---- opening and navigation ----------------------------------------------------------------

TEST_F(DataSetFixture, NavigationAndEndFlags)
{
    // Open itself fires AfterScroll once and lands on record 1 with Bof set.
    auto q = archives();
    int scrolls = 0;
    q->AfterScroll = [&](DataSet &) { ++scrolls; };
    q->Open();
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(q->RecordCount(), 5);
    EXPECT_TRUE(q->Bof());
    EXPECT_FALSE(q->Eof());
    EXPECT_EQ(q->RecNo(), 1);

    QStringList walked;
    // Eof is set only by a Next that cannot move. The loop therefore reads A5 before it stops, and
    // the data set stays on A5.
    for (q->First(); !q->Eof(); q->Next())
        walked << q->FieldByName("ARCHIVE_RECORD_ID").AsString();
    EXPECT_EQ(walked, QStringList({"A1", "A2", "A3", "A4", "A5"}));
    EXPECT_EQ(q->RecNo(), 5); // Next on the last record sets Eof and stays
    q->Prior();
    EXPECT_EQ(q->RecNo(), 4);
    EXPECT_FALSE(q->Eof());
    // MoveBy returns how far it actually moved. From record 4, -10 can only go back 3, to record
    // 1, which sets Bof. Then +2 lands on record 3, A3.
    EXPECT_EQ(q->MoveBy(-10), -3);
    EXPECT_TRUE(q->Bof());
    EXPECT_EQ(q->MoveBy(2), 2);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A3");
    // Last sets Eof even though it stands on a real record. setRecNo then moves straight to a
    // position.
    q->Last();
    EXPECT_TRUE(q->Eof());
    q->setRecNo(2);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A2");

    // On an empty result Bof and Eof are both true and RecNo is 0. Next is harmless, and fields
    // read as null and empty text without throwing.
    auto empty = query("SELECT * FROM ARCHIVE WHERE 1 = 0");
    empty->Open();
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->Bof() && empty->Eof());
    EXPECT_EQ(empty->RecNo(), 0);
    empty->Next();
    EXPECT_TRUE(empty->FieldByName("ARCHIVE_NAME").IsNull());
    EXPECT_EQ(empty->FieldByName("ARCHIVE_NAME").AsString(), "");
}

// Bookmarks follow records, not positions. Changes to other records keep them valid; deleting
// their own record or reopening invalidates them.
TEST_F(DataSetFixture, BookmarksSurviveOtherChangesOnly)
{
    auto q = archives();
    q->setCachedUpdates(true);
    q->Open();
    q->setRecNo(3);
    const Bookmark a3 = q->GetBookmark();
    q->setRecNo(5);
    const Bookmark a5 = q->GetBookmark();
    q->First();
    q->Delete(); // A1 goes: A3 moves up a row
    q->Insert(); // and a new record comes in at the top
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A0");
    q->FieldByName("ARCHIVE_NAME").setAsString("new");
    q->Post();
    ASSERT_TRUE(q->BookmarkValid(a3));
    // After the delete and insert the rows are A0, A2, A3, A4, A5, and a3 still leads to A3.
    q->GotoBookmark(a3);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A3");
    q->GotoBookmark(a5);
    q->Delete();
    EXPECT_FALSE(q->BookmarkValid(a5));
    // a5's record is gone, so BookmarkValid is false and GotoBookmark throws instead of moving.
    EXPECT_THROW(q->GotoBookmark(a5), DataSetError);
    // A bookmark belongs to one open of the data set.
    q->CancelUpdates();
    // Cancelling undoes the cached delete, insert and second delete before the reopen.
    q->Close();
    q->Open();
    // Even though A3 exists again after the reopen, a bookmark from the earlier open is not valid.
    // A default Bookmark is not valid either.
    EXPECT_FALSE(q->BookmarkValid(a3));
    Bookmark none;
    EXPECT_FALSE(q->BookmarkValid(none));
}

// Each case starts on record 1. A hit moves there and returns true; a miss returns false and
// leaves A1 current.
TEST_F(DataSetFixture, LocateOnOneOrMoreFields)
{
    auto q = archives();
    q->Open();
    struct Case
    {
        QString fields;
        QVariant values;
        LocateOptions options;
        QString found; // "" when not found
    };
    // Several fields are separated by ';' with a QVariantList of values in the same order.
    // PartialKey matches a prefix, and A2 is the first such name. 20 and the text "40.25" both
    // match the numeric field. A null value finds the first null date, A3. The last case's two
    // values exist, but never in one record.
    const Case cases[] = {
        {"ARCHIVE_RECORD_ID", "A4", {}, "A4"},
        {"ARCHIVE_RECORD_ID", "a4", {}, ""},
        {"ARCHIVE_RECORD_ID", "a4", LocateOption::CaseInsensitive, "A4"},
        {"ARCHIVE_TYPE_ID;ARCHIVE_NAME", QVariantList{"002", QString::fromUtf8("图纸五")}, {}, "A5"},
        {"ARCHIVE_NAME", QString::fromUtf8("图纸"), LocateOption::PartialKey, "A2"},
        {"NUMBER_FIELD1", 20, {}, "A2"},
        {"NUMBER_FIELD1", "40.25", {}, "A4"},
        {"DATE_FIELD1", QDate(2024, 4, 8), {}, "A4"},
        {"DATE_FIELD1", QVariant(), {}, "A3"},
        {"ARCHIVE_TYPE_ID;ARCHIVE_NAME", QVariantList{"001", QString::fromUtf8("图纸五")}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields.toStdString() + " " + c.values.toString().toStdString());
        q->setRecNo(1);
        EXPECT_EQ(q->Locate(c.fields, c.values, c.options), !c.found.isEmpty());
        EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), c.found.isEmpty() ? "A1" : c.found);
    }
}

// One-way reading still walks every row and ends on A5 with RecNo 5. Prior, First and Locate all
// throw DataSetError, and the data set cannot be modified.
TEST_F(DataSetFixture, UnidirectionalMovesForwardOnly)
{
    auto q = archives();
    q->setUniDirectional(true);
    q->Open();
    QStringList walked;
    while (!q->Eof()) {
        walked << q->FieldByName("ARCHIVE_RECORD_ID").AsString();
        q->Next();
    }
    EXPECT_EQ(walked, QStringList({"A1", "A2", "A3", "A4", "A5"}));
    EXPECT_EQ(q->RecNo(), 5);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A5");
    EXPECT_THROW(q->Prior(), DataSetError);
    EXPECT_THROW(q->First(), DataSetError);
    EXPECT_THROW(q->Locate("ARCHIVE_RECORD_ID", "A1"), DataSetError);
    EXPECT_FALSE(q->CanModify());
}

// ---- SQL lines and parameters ---------------------------------------------------------------

TEST_F(DataSetFixture, SqlLinesAndParameters)
{
    // ':NOT_A_PARAM' is inside a quoted literal, so only :TYPE counts as a parameter.
    auto q = query("SELECT * FROM ARCHIVE\nWHERE ARCHIVE_TYPE_ID = :TYPE\n  AND ARCHIVE_NAME <> ':NOT_A_PARAM'");
    ASSERT_EQ(q->ParamCount(), 1);
    // Opening with a parameter that has no value throws instead of binding null.
    EXPECT_THROW(q->Open(), DataSetError); // no value yet
    // Parameter names match regardless of case, so "type" finds :TYPE. Field names, by contrast,
    // are case-sensitive.
    q->ParamByName("type").setAsString("002");
    q->Open();
    EXPECT_EQ(column(*q, "ARCHIVE_RECORD_ID"), QStringList({"A2", "A5"}));

    // Replacing one line closes the query; the parameter keeps its value.
    q->SQL().setLine(2, "ORDER BY ARCHIVE_RECORD_ID DESC");
    // Lines are indexed from zero, so setLine(2) replaces the third line, the name filter, with
    // ORDER BY. The TYPE filter stays, the line count stays 3, and the query closes.
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->SQL().count(), 3);
    q->Open();
    EXPECT_EQ(column(*q, "ARCHIVE_RECORD_ID"), QStringList({"A5", "A2"}));
    q->Close();

    q->SQL().setText("UPDATE ARCHIVE SET NUMBER_FIELD1 = :N WHERE ARCHIVE_TYPE_ID = :TYPE");
    q->ParamByName("N").setAsFloat(7);
    // ExecSQL returns the number of rows changed: two rows have type 002, A2 and A5.
    EXPECT_EQ(q->ExecSQL(), 2);
    EXPECT_EQ(rows("SELECT NUMBER_FIELD1 FROM ARCHIVE WHERE ARCHIVE_TYPE_ID = '002'"), QStringList({"7", "7"}));
    // A statement that returns no rows cannot be opened.
    EXPECT_THROW(q->Open(), DataSetError); // a statement without rows is not opened
    EXPECT_FALSE(q->Active());

    // Names inside single quotes, double-quoted identifiers, line comments and block comments are
    // ignored. :E and :e count as one parameter, listed as "E".
    EXPECT_EQ(statementParameterNames("SELECT ':A', \"B:C\" -- :D\n FROM T WHERE X = :E /* :F */ AND Y = :e"),
              QStringList{"E"});
}

// SqlLines keeps its joined text between changes. Each kind of change must rebuild it.
TEST(SqlLinesText, FollowsEveryChange)
{
    // The joined text is kept between changes: each kind of change makes it anew.
    SqlLines lines;
    // other is a second list, filled so that assign has distinct content to copy.
    SqlLines other;
    other.setText("SELECT 1\nFROM T");
    struct Step
    {
        std::function<void()> change;
        const char *text;
    };
    // "A\r\nB\rC\n" splits on CRLF, CR and LF, and the trailing newline adds no empty line, giving
    // three lines. setLine(3) on a three-line list then appends D as a fourth.
    const Step steps[] = {
        {[&] { lines.setText("A\r\nB\rC\n"); }, "A\nB\nC"},
        {[&] { lines.setLine(1, "b"); }, "A\nb\nC"},
        {[&] { lines.setLine(3, "D"); }, "A\nb\nC\nD"},
        {[&] { lines.add("E"); }, "A\nb\nC\nD\nE"},
        {[&] { lines.insert(0, "Z"); }, "Z\nA\nb\nC\nD\nE"},
        {[&] { lines.removeAt(2); }, "Z\nA\nC\nD\nE"},
        {[&] { lines.setLines({"X", "Y"}); }, "X\nY"},
        {[&] { lines.assign(other); }, "SELECT 1\nFROM T"},
        {[&] { lines.clear(); }, ""},
    };
    for (const Step &s : steps) {
        // Before every change, the cached text must equal the lines joined with '\n'. The streamed
        // text names the step that follows.
        EXPECT_EQ(lines.text(), lines.lines().join('\n')) << "before: " << s.text;
        s.change();
        // fromLatin1 is enough because every expected text is ASCII.
        EXPECT_EQ(lines.text(), QString::fromLatin1(s.text));
    }
}

// ---- editing -------------------------------------------------------------------------------

TEST_F(DataSetFixture, AppendThenCancelLeavesNothing)
{
    // Append adds its record at the end even though record 2 is current, and it counts in
    // RecordCount at once: six records, on record 6. Cancel removes it, leaves A5 current and
    // leaves nothing pending.
    auto q = archives();
    q->setCachedUpdates(true);
    q->Open();
    q->setRecNo(2);
    q->Append();
    EXPECT_EQ(q->State(), DataSetState::Insert);
    EXPECT_EQ(q->RecordCount(), 6);
    EXPECT_EQ(q->RecNo(), 6);
    q->FieldByName("ARCHIVE_NAME").setAsString("draft");
    q->Cancel();
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_EQ(q->RecordCount(), 5);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A5");
    EXPECT_FALSE(q->UpdatesPending());

    // Inserting in the middle and cancelling gives the old record back.
    q->setRecNo(3);
    // Insert puts a blank record at position 3 and pushes A3 down. Cancel removes it, so A3 is
    // current again and the order is unchanged.
    q->Insert();
    EXPECT_EQ(q->RecNo(), 3);
    EXPECT_TRUE(q->FieldByName("ARCHIVE_RECORD_ID").IsNull());
    q->Cancel();
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A3");
    EXPECT_EQ(column(*q, "ARCHIVE_RECORD_ID"), QStringList({"A1", "A2", "A3", "A4", "A5"}));

    // A failing OnNewRecord undoes the append.
    q->OnNewRecord = [](DataSet &) { throw std::runtime_error("no numbers left"); };
    // The exception from OnNewRecord reaches the caller unchanged, and the append is undone. The
    // state is back to Browse, there are five records, and the current record is still A3. ids()
    // shows the table untouched.
    EXPECT_THROW(q->Append(), std::runtime_error);
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_EQ(q->RecordCount(), 5);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A3");
    EXPECT_EQ(ids().size(), 5);
}

// A SilentAbort raised in a Before handler reaches the caller, but the data set stays in its prior
// state. Edit is not entered; a stopped Post stays in Edit with the typed value; Delete and Append
// leave five records.
TEST_F(DataSetFixture, BeforeEventsStopOperationsQuietly)
{
    auto q = archives();
    q->setCachedUpdates(true);
    q->Open();
    q->BeforeEdit = [](DataSet &) { SilentAbort::raise(); };
    EXPECT_THROW(q->Edit(), SilentAbort);
    EXPECT_EQ(q->State(), DataSetState::Browse);

    q->BeforeEdit = nullptr;
    q->Edit();
    q->FieldByName("ARCHIVE_NAME").setAsString("changed");
    q->BeforePost = [](DataSet &) { SilentAbort::raise(); };
    EXPECT_THROW(q->Post(), SilentAbort);
    EXPECT_EQ(q->State(), DataSetState::Edit);
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), "changed");
    q->Cancel();

    q->BeforeDelete = [](DataSet &) { SilentAbort::raise(); };
    EXPECT_THROW(q->Delete(), SilentAbort);
    EXPECT_EQ(q->RecordCount(), 5);
    q->BeforeInsert = [](DataSet &) { SilentAbort::raise(); };
    EXPECT_THROW(q->Append(), SilentAbort);
    EXPECT_EQ(q->RecordCount(), 5);
    EXPECT_FALSE(q->UpdatesPending());

    // Field values can only be set while editing.
    EXPECT_THROW(q->FieldByName("ARCHIVE_NAME").setAsString("x"), DataSetError);
    // Events chain: a component keeps the window's handler and calls it.
    QStringList calls;
    // kept copies the current handler by value into the new lambda. The component's part runs
    // first, then the window's, each once per Next.
    q->AfterScroll = [&](DataSet &) { calls << "window"; };
    auto kept = q->AfterScroll;
    q->AfterScroll = [&, kept](DataSet &ds) {
        calls << "component";
        kept(ds);
    };
    q->Next();
    EXPECT_EQ(calls, QStringList({"component", "window"}));
}

// Without cached updates each post and delete is written at once, by statements
// generated on the table's key.
TEST_F(DataSetFixture, LiveEditingWritesAtOnce)
{
    // Live mode finds ARCHIVE as the one table to write. Each Post and Delete below reaches the
    // table immediately.
    auto q = archives();
    q->setRequestLive(true);
    q->Open();
    EXPECT_EQ(q->liveTable(), "ARCHIVE");
    q->setRecNo(2);
    q->Edit();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A2X"); // the key itself changes
    q->FieldByName("DATE_FIELD1").setAsString("2025-1-2");
    q->Post();
    // rows joins a row's columns with '|'. The date typed as "2025-1-2" is stored as 2025-01-02.
    EXPECT_EQ(rows("SELECT * FROM ARCHIVE WHERE ARCHIVE_RECORD_ID LIKE 'A2%'"),
              QStringList{QString::fromUtf8("A2X|002|图纸二|2025-01-02|20")});
    // The delete removes A2X from the table at once, and the append with Post inserts A6.
    q->Delete();
    q->Append();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A6");
    q->FieldByName("ARCHIVE_NAME").setAsString("new");
    q->Post();
    EXPECT_EQ(ids(), QStringList({"A1", "A3", "A4", "A5", "A6"}));

    // A write that fails leaves the record in edit state with what was typed.
    q->setRecNo(1);
    q->Edit();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A3"); // duplicate key
    // The engine's duplicate-key error surfaces as EngineError. The record stays in Edit with A3
    // typed, and Cancel brings A1 back.
    EXPECT_THROW(q->Post(), EngineError);
    EXPECT_EQ(q->State(), DataSetState::Edit);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A3");
    q->Cancel();
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A1");
    // A record deleted behind the data set's back is not silently "updated".
    // (The data set reads the record again by its key and finds it gone.)
    db.exec("DELETE FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A1'");
    EXPECT_THROW(
        {
            q->Edit();
            q->FieldByName("ARCHIVE_NAME").setAsString("gone");
            q->Post();
        },
        DataSetError);
    // Unlike the engine failure above, which stayed in Edit, a row found missing leaves the data
    // set in Browse.
    EXPECT_EQ(q->State(), DataSetState::Browse);

    // Results from several tables are read-only unless statements are given.
    auto joined = query("SELECT A.ARCHIVE_NAME, T.ARCHIVE_TYPE_NAME FROM ARCHIVE A, ARCHIVE_TYPE T"
                        " WHERE A.ARCHIVE_TYPE_ID = T.ARCHIVE_TYPE_ID");
    // A two-table result has no single table to write, so CanModify is false and Edit throws.
    joined->setRequestLive(true);
    joined->Open();
    EXPECT_FALSE(joined->CanModify());
    EXPECT_THROW(joined->Edit(), DataSetError);
}

// CODES has no key, yet each write touches one row. From x, x, y the delete leaves x, y, and
// editing the remaining x gives y, z.
TEST_F(DataSetFixture, LiveEditingWithoutAKeyTouchesOneRow)
{
    db.exec("CREATE TABLE CODES (NAME VARCHAR(20))");
    db.exec("INSERT INTO CODES VALUES ('x'),('x'),('y')");
    auto q = query("SELECT NAME FROM CODES");
    q->setRequestLive(true);
    q->Open();
    q->Delete();
    EXPECT_EQ(rows("SELECT NAME FROM CODES ORDER BY NAME"), QStringList({"x", "y"}));
    q->Edit();
    q->FieldByName("NAME").setAsString("z");
    q->Post();
    EXPECT_EQ(rows("SELECT NAME FROM CODES ORDER BY NAME"), QStringList({"y", "z"}));
}

// ---- cached updates ------------------------------------------------------------------------

TEST_F(DataSetFixture, CachedEditsApplyWithOldKeys)
{
    // With cached updates and an update object, changes stay in the cache until ApplyUpdates runs
    // the statements.
    auto q = archives();
    auto statements = archiveStatements();
    q->setCachedUpdates(true);
    q->setUpdateObject(statements.get());
    q->Open();
    q->setRecNo(1);
    q->Edit();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A9"); // the key changes: OLD_ finds the row
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("合同一（改）"));
    q->Post();
    // The record is marked Modified, and its old key A1 is kept as OldValue, which is what locates
    // the row when the key has changed.
    EXPECT_EQ(q->UpdateStatus(), RecordStatus::Modified);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").OldValue(), QVariant("A1"));
    q->setRecNo(4);
    q->Delete();
    q->Append();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A6");
    q->FieldByName("ARCHIVE_NAME").setAsString("new");
    q->FieldByName("NUMBER_FIELD1").setAsString("6.5");
    q->Post();
    // Changes show at once but the table is untouched until applied.
    EXPECT_EQ(column(*q, "ARCHIVE_RECORD_ID"), QStringList({"A9", "A2", "A3", "A5", "A6"}));
    EXPECT_EQ(ids(), QStringList({"A1", "A2", "A3", "A4", "A5"}));
    EXPECT_TRUE(q->UpdatesPending());

    q->setRecNo(2);
    q->ApplyUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(q->RecNo(), 2); // the position is kept
    // The table now has A9 in place of A1, A4 is gone and A6 is added. A9 keeps A1's untouched
    // date.
    EXPECT_EQ(ids(), QStringList({"A2", "A3", "A5", "A6", "A9"}));
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME, DATE_FIELD1 FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A9'"),
              QStringList{QString::fromUtf8("合同一（改）|2024-01-05")});
    EXPECT_EQ(rows("SELECT NUMBER_FIELD1 FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A6'"), QStringList{"6.5"});

    // Applied changes are not written again: a later edit writes only itself,
    // keyed by the values now in the table.
    db.exec("UPDATE ARCHIVE SET ARCHIVE_NAME = 'elsewhere' WHERE ARCHIVE_RECORD_ID = 'A6'");
    // A6 was changed in the table behind the data set. If the applied insert ran again, that
    // change would be lost or the insert would fail. 'elsewhere' surviving shows that only the A9
    // to A1 edit is written, keyed by A9, the value now in the table.
    q->setRecNo(1);
    q->Edit();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A1");
    q->Post();
    q->ApplyUpdates();
    EXPECT_EQ(ids(), QStringList({"A1", "A2", "A3", "A5", "A6"}));
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A6'"), QStringList{"elsewhere"});
}

// The first change is valid, but the second collides with A3. The whole apply rolls back: A1's
// name is unchanged in the table, both changes stay pending, and no transaction is left open.
TEST_F(DataSetFixture, FailedApplyRollsBackEverything)
{
    auto q = archives();
    auto statements = archiveStatements();
    q->setCachedUpdates(true);
    q->setUpdateObject(statements.get());
    q->Open();
    q->Edit();
    q->FieldByName("ARCHIVE_NAME").setAsString("first");
    q->Post();
    q->Next();
    q->Edit();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A3"); // duplicate key: fails
    q->Post();
    EXPECT_THROW(q->ApplyUpdates(), EngineError);
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A1'"),
              QStringList{QString::fromUtf8("合同一")});
    EXPECT_TRUE(q->UpdatesPending());
    EXPECT_EQ(db.transactionDepth(), 0);

    // Skipped by the handler, the failing change stays pending while the
    // others are written; once mended it is written alone.
    int calls = 0;
    // Skip leaves the failing change pending and lets the valid one be written. The handler runs
    // once, for a Modify.
    q->OnUpdateError = [&](DataSet &, const std::exception &, UpdateKind kind, UpdateAction &action) {
        ++calls;
        EXPECT_EQ(kind, UpdateKind::Modify);
        action = UpdateAction::Skip;
    };
    q->ApplyUpdates();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(q->UpdatesPending());
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A1'"), QStringList{"first"});
    // Record 2 still holds the colliding A3. Setting A2B mends it, and the next apply writes it
    // without calling the handler again.
    q->setRecNo(2);
    q->Edit();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A2B");
    q->Post();
    q->ApplyUpdates();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(ids(), QStringList({"A1", "A2B", "A3", "A4", "A5"}));

    // Abort ends the apply silently, also rolled back.
    q->Edit();
    // Record 2, now A2B, is set to A1, which already exists. The handler's Abort makes
    // ApplyUpdates throw SilentAbort, and the change stays pending.
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A1");
    q->Post();
    q->OnUpdateError = [](DataSet &, const std::exception &, UpdateKind, UpdateAction &action) {
        action = UpdateAction::Abort;
    };
    EXPECT_THROW(q->ApplyUpdates(), SilentAbort);
    EXPECT_TRUE(q->UpdatesPending());
}

// The query component's error hook puts the record back into edit state with
// what the user typed, so that it can be corrected and saved again.
TEST_F(DataSetFixture, UpdateErrorHandlerReturnsTheRecordToEdit)
{
    // The appended record takes the key A2, which the table already has, so its insert fails when
    // applied.
    auto q = archives();
    auto statements = archiveStatements();
    q->setCachedUpdates(true);
    q->setUpdateObject(statements.get());
    q->Open();
    q->setRecNo(3);
    q->Append();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A2"); // taken
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("新档案"));
    q->FieldByName("DATE_FIELD1").setAsString("2024-06-01");
    q->Post();

    QString seen;
    q->OnUpdateError = [&](DataSet &ds, const std::exception &e, UpdateKind kind, UpdateAction &action) {
        EXPECT_EQ(kind, UpdateKind::Insert);
        // The exception passed to the handler is the engine's error itself.
        EXPECT_NE(dynamic_cast<const EngineError *>(&e), nullptr);
        seen = ds.FieldByName("ARCHIVE_NAME").AsString(); // the failing record is current
        ds.Edit();
        // The action arrives as Fail. Because the handler leaves it unchanged, ApplyUpdates then
        // throws the original EngineError.
        EXPECT_EQ(action, UpdateAction::Fail);
    };
    EXPECT_THROW(q->ApplyUpdates(), EngineError);
    EXPECT_EQ(seen, QString::fromUtf8("新档案"));
    // The handler's Edit leaves the failed record current and in Edit with every typed value.
    // Setting the free key A6 and posting lets the next apply insert it.
    EXPECT_EQ(q->State(), DataSetState::Edit);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A2");
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), QString::fromUtf8("新档案"));
    EXPECT_EQ(q->FieldByName("DATE_FIELD1").AsString(), "2024-06-01");

    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A6");
    q->Post();
    q->ApplyUpdates();
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME, DATE_FIELD1 FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A6'"),
              QStringList{QString::fromUtf8("新档案|2024-06-01")});
    EXPECT_EQ(ids().size(), 6);
}

TEST_F(DataSetFixture, CancelUpdatesRestoresFetchedRecords)
{
    auto q = archives();
    q->setCachedUpdates(true);
    q->Open();
    q->setRecNo(2);
    q->Edit();
    q->FieldByName("ARCHIVE_NAME").setAsString("changed");
    q->Post();
    q->Delete(); // A2, already modified
    q->setRecNo(1);
    q->Delete(); // A1
    q->Delete(); // A3, which followed A1's follower
    q->Insert();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A0");
    q->FieldByName("ARCHIVE_NAME").setAsString("new");
    q->Post();
    q->Last();
    q->Edit();
    q->FieldByName("NUMBER_FIELD1").setAsFloat(0);
    q->Post();
    q->Append();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A7");
    q->Post();
    q->Delete(); // inserted and deleted: never reaches the table
    EXPECT_EQ(column(*q, "ARCHIVE_RECORD_ID"), QStringList({"A0", "A4", "A5"}));

    q->setRecNo(2);
    // Cancelling brings back the fetched rows and values: A2's name, A5's 50, and no A0. The
    // current record stays A4, now at row 4.
    q->CancelUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(column(*q, "ARCHIVE_RECORD_ID"), QStringList({"A1", "A2", "A3", "A4", "A5"}));
    EXPECT_EQ(column(*q, "ARCHIVE_NAME").at(1), QString::fromUtf8("图纸二"));
    EXPECT_EQ(column(*q, "NUMBER_FIELD1").at(4), "50");
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A4"); // still on the same record
    EXPECT_EQ(q->UpdateStatus(), RecordStatus::Unmodified);
    EXPECT_EQ(ids(), QStringList({"A1", "A2", "A3", "A4", "A5"}));
    // Nothing is left to apply.
    q->ApplyUpdates();
    // With nothing pending, ApplyUpdates writes nothing.
    EXPECT_EQ(ids(), QStringList({"A1", "A2", "A3", "A4", "A5"}));
}

TEST_F(DataSetFixture, CommitUpdatesAcceptsTheCache)
{
    // CommitUpdates accepts the cache as the fetched state without writing the table. Nothing is
    // pending afterwards, so CancelUpdates keeps "kept" while the table still holds the original
    // name.
    auto q = archives();
    q->setCachedUpdates(true);
    q->Open();
    q->Edit();
    q->FieldByName("ARCHIVE_NAME").setAsString("kept");
    q->Post();
    q->CommitUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    q->CancelUpdates();
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), "kept");
    EXPECT_EQ(rows("SELECT ARCHIVE_NAME FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = 'A1'"),
              QStringList{QString::fromUtf8("合同一")});
}

// ---- computed fields ---------------------------------------------------------------------

TEST_F(DataSetFixture, LookupFieldFollowsKeyAndLookupData)
{
    auto types = query("SELECT ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME FROM ARCHIVE_TYPE");
    // Cached updates on types keep its edit below out of the table. The lookup still sees it, so
    // lookups read the types data set, not the table.
    types->setCachedUpdates(true);
    types->Open();
    auto q = archives();
    q->setCachedUpdates(true);
    q->addField("ARCHIVE_RECORD_ID", FieldType::String, 16);
    q->addField("ARCHIVE_TYPE_ID", FieldType::String, 16);
    Field *typeName = q->addLookupField("ARCHIVE_TYPE_NAME", FieldType::String, 40, types.get(),
                                        "ARCHIVE_TYPE_ID", "ARCHIVE_TYPE_ID", "ARCHIVE_TYPE_NAME");
    q->Open();
    EXPECT_EQ(column(*q, "ARCHIVE_TYPE_NAME"),
              QStringList({QString::fromUtf8("文书"), QString::fromUtf8("科技"), QString::fromUtf8("文书"),
                           QString::fromUtf8("会计"), QString::fromUtf8("科技")}));

    // The value follows the key while it is edited.
    q->Edit();
    // Changing the key changes the lookup at once. An unknown key such as 999 makes it null.
    q->FieldByName("ARCHIVE_TYPE_ID").setAsString("003");
    EXPECT_EQ(typeName->AsString(), QString::fromUtf8("会计"));
    q->FieldByName("ARCHIVE_TYPE_ID").setAsString("999");
    EXPECT_TRUE(typeName->IsNull());
    // Writing the lookup field writes its key.
    typeName->setAsString(QString::fromUtf8("科技"));
    // Writing the lookup finds the types row with that name and copies its key, 002, into
    // ARCHIVE_TYPE_ID. An unknown name throws DataSetError and leaves the key unchanged.
    EXPECT_EQ(q->FieldByName("ARCHIVE_TYPE_ID").AsString(), "002");
    EXPECT_THROW(typeName->setAsString(QString::fromUtf8("没有")), DataSetError);
    EXPECT_EQ(q->FieldByName("ARCHIVE_TYPE_ID").AsString(), "002");
    q->Post();

    // A change in the looked-up data shows without reopening.
    types->Locate("ARCHIVE_TYPE_ID", "002");
    // The edited type name shows through the lookup without reopening. Once types is closed, the
    // lookup reads null.
    types->Edit();
    types->FieldByName("ARCHIVE_TYPE_NAME").setAsString(QString::fromUtf8("科技档案"));
    types->Post();
    EXPECT_EQ(typeName->AsString(), QString::fromUtf8("科技档案"));
    types->Close();
    EXPECT_TRUE(typeName->IsNull());
}

TEST_F(DataSetFixture, CalculatedFieldsForEveryRow)
{
    auto q = archives();
    q->setCachedUpdates(true);
    // All three are persistent fields. Only NUMBER_FIELD1 starts with 'N', so it alone becomes
    // Float.
    for (const char *name : {"ARCHIVE_RECORD_ID", "ARCHIVE_NAME", "NUMBER_FIELD1"})
        q->addField(name, name[0] == 'N' ? FieldType::Float : FieldType::String);
    Field *label = q->addCalculatedField("LABEL", FieldType::String, 40);
    int calls = 0;
    // The handler runs in CalcFields state. It builds LABEL from the same row's id and number.
    q->OnCalcFields = [&](DataSet &ds) {
        ++calls;
        EXPECT_EQ(ds.State(), DataSetState::CalcFields);
        ds.FieldByName("LABEL").setAsString(ds.FieldByName("ARCHIVE_RECORD_ID").AsString() + ":"
                                            + ds.FieldByName("NUMBER_FIELD1").AsString());
    };
    q->Open();
    // Open computes row A1 as "A1:10.5". textAt(3) computes the fourth row, A4, for display
    // without moving off A1, and the state returns to Browse afterwards.
    EXPECT_EQ(label->AsString(), "A1:10.5");
    EXPECT_EQ(q->textAt(3, label), "A4:40.25"); // other rows, as a grid reads them
    EXPECT_EQ(q->State(), DataSetState::Browse);
    q->Edit();
    q->FieldByName("NUMBER_FIELD1").setAsFloat(11);
    EXPECT_EQ(label->AsString(), "A1:11"); // recomputed on each change while editing
    // With AutoCalcFields off, changing a field no longer recomputes LABEL, so it stays "A1:11".
    // Post still recomputes it, giving "A1:12".
    q->setAutoCalcFields(false);
    q->FieldByName("NUMBER_FIELD1").setAsFloat(12);
    EXPECT_EQ(label->AsString(), "A1:11");
    q->Post();
    EXPECT_EQ(label->AsString(), "A1:12");
    EXPECT_GT(calls, 0);
}

} // namespace
