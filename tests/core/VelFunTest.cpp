// The common routines: message boxes, one-statement SQL routines, text and
// number helpers, folders and files, and the menu-group locks.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Connection name passed to every SQL routine; any other name, such as "OtherDataBase", throws
// EngineError.
const QString DB = QStringLiteral("VelArchivesDataBase");

TEST(MessageBoxes, TitlesKindsAndTheQuestionMark)
{
    // Answers are queued before each AskYesNo; only Yes gives true, and NoButton, a box closed
    // without an answer, gives false.
    PromptRecorder rec;
    rec.answer(QMessageBox::No);
    EXPECT_FALSE(AskYesNo(QStringLiteral("请确认是否删除")));
    rec.answer(QMessageBox::Yes);
    EXPECT_TRUE(AskYesNo(QStringLiteral("请确认是否删除")));
    rec.answer(QMessageBox::NoButton); // the box closed without an answer
    EXPECT_FALSE(AskYesNo(QStringLiteral("请确认是否删除")));
    ShowError(QStringLiteral("错误"));
    ShowWarning(QStringLiteral("警告"));
    ShowOwnedWarning(nullptr, QStringLiteral("程序已经运行"));
    ShowOwnedError(nullptr, QStringLiteral("坏"));

    const auto &m = rec.messages();
    // Seven messages: three questions, then four shows at indexes 3 to 6. AskYesNo adds " ?" and
    // offers Yes and No; errors are titled 错误信息 and the others 提示信息, and a null owner changes
    // nothing.
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0].text, QStringLiteral("请确认是否删除 ?"));
    EXPECT_EQ(m[0].kind, UserPrompts::Kind::Question);
    EXPECT_EQ(m[0].buttons, QMessageBox::Yes | QMessageBox::No);
    const struct
    {
        size_t i;
        UserPrompts::Kind kind;
        const char *title;
        const char *text;
    } expect[] = {
        {0, UserPrompts::Kind::Question, "提示信息", "请确认是否删除 ?"},
        {3, UserPrompts::Kind::Error, "错误信息", "错误"},
        {4, UserPrompts::Kind::Warning, "提示信息", "警告"},
        {5, UserPrompts::Kind::Warning, "提示信息", "程序已经运行"},
        {6, UserPrompts::Kind::Error, "错误信息", "坏"},
    };
    for (const auto &e : expect) {
        EXPECT_EQ(m[e.i].kind, e.kind) << e.i;
        EXPECT_EQ(m[e.i].title, QString::fromUtf8(e.title)) << e.i;
        EXPECT_EQ(m[e.i].text, QString::fromUtf8(e.text)) << e.i;
    }
}

class SqlRoutines : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        Database::instance().open(dbFolder());
        Database::instance().exec("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20), AMOUNT VARCHAR(20), R REAL)");
        Database::instance().exec("INSERT INTO T VALUES (1, '张三', '1,234.50', 2.5)");
        Database::instance().exec("INSERT INTO T VALUES (2, NULL, 'abc', NULL)");
    }
    void TearDown() override
    {
        Database::instance().close();
        TempFolderTest::TearDown();
    }
    PromptRecorder prompts;
};

TEST_F(SqlRoutines, ValuesOfTheFirstRow)
{
    // Takes the first column of the first row as text; a NULL and an empty result both give a null
    // QString, and numbers are turned into text.
    EXPECT_EQ(GetSqlText(DB, "SELECT NAME FROM T WHERE ID = 1"), QStringLiteral("张三"));
    EXPECT_EQ(GetSqlText(DB, "SELECT NAME FROM T WHERE ID = 2"), QString()); // null
    EXPECT_EQ(GetSqlText(DB, "SELECT NAME FROM T WHERE ID = 9"), QString()); // no row
    EXPECT_EQ(GetSqlText(DB, "SELECT R FROM T WHERE ID = 1"), QStringLiteral("2.5"));
    EXPECT_EQ(GetSqlText(DB, "SELECT COUNT(*) FROM T"), QStringLiteral("2"));

    // The text is read as money: "1,234.50" gives 1234.5; text that is not a number, or no row,
    // gives 0.
    EXPECT_DOUBLE_EQ(GetSqlNumber(DB, "SELECT AMOUNT FROM T WHERE ID = 1"), 1234.5);
    EXPECT_DOUBLE_EQ(GetSqlNumber(DB, "SELECT AMOUNT FROM T WHERE ID = 2"), 0); // not a number
    EXPECT_DOUBLE_EQ(GetSqlNumber(DB, "SELECT AMOUNT FROM T WHERE ID = 9"), 0); // no row

    // No row gives a null QVariant, one column gives a scalar, and several columns give a list
    // from the first row only.
    EXPECT_TRUE(GetSqlRow(DB, "SELECT * FROM T WHERE ID = 9").isNull());
    EXPECT_EQ(GetSqlRow(DB, "SELECT ID FROM T WHERE ID = 2"), QVariant(qlonglong(2)));
    const QVariantList row = GetSqlRow(DB, "SELECT ID, NAME, R FROM T ORDER BY ID").toList();
    ASSERT_EQ(row.size(), 3);
    EXPECT_EQ(row[0].toLongLong(), 1);
    EXPECT_EQ(row[1].toString(), QStringLiteral("张三"));
    EXPECT_DOUBLE_EQ(row[2].toDouble(), 2.5);

    // The Fmt variants build the SQL with Format first; text arguments go through quoteSql.
    EXPECT_EQ(GetSqlTextFmt(DB, "SELECT NAME FROM T WHERE ID = %d AND NAME = %s", {1, quoteSql("张三")}),
              QStringLiteral("张三"));
    EXPECT_EQ(GetSqlRowFmt(DB, "SELECT ID FROM T WHERE ID = %d", {2}), QVariant(qlonglong(2)));
}

TEST_F(SqlRoutines, ErrorsPropagateExceptFromExecSql)
{
    // The Get routines throw EngineError on bad SQL or an unknown connection.
    EXPECT_THROW(GetSqlText(DB, "SELECT NOPE FROM T"), EngineError);
    EXPECT_THROW(GetSqlNumber(DB, "SELEC 1"), EngineError);
    EXPECT_THROW(GetSqlRow(DB, "SELECT * FROM MISSING"), EngineError);
    EXPECT_THROW(GetSqlText("OtherDataBase", "SELECT 1"), EngineError);

    // ExecSql and ExecSqlFmt instead return false without showing a message; a Format failure (%d
    // with text) also gives false, not an exception.
    EXPECT_FALSE(ExecSql(DB, "DELETE FROM MISSING"));
    EXPECT_FALSE(ExecSql(DB, "THIS IS NOT SQL"));
    EXPECT_FALSE(ExecSqlFmt(DB, "DELETE FROM T WHERE ID = %d", {"not a number"}));
    EXPECT_TRUE(prompts.messages().empty());

    EXPECT_TRUE(ExecSql(DB, "UPDATE T SET NAME = 'x' WHERE ID = 2"));
    EXPECT_TRUE(ExecSqlFmt(DB, "DELETE FROM T WHERE ID = %d", {2}));
    // After the update and the delete only row 1 is left.
    EXPECT_EQ(GetSqlText(DB, "SELECT COUNT(*) FROM T"), QStringLiteral("1"));
}

TEST_F(SqlRoutines, OpenSqlHandsOverAnOpenQuery)
{
    auto q = OpenSql(DB, "SELECT ID, NAME FROM T ORDER BY ID");
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName("NAME").AsString(), QStringLiteral("张三"));
    // Last then First with RecNo 1 shows the query can move backwards; an empty result is still
    // open, and a bad query throws.
    q->Last(); // not a forward-only query
    q->First();
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_TRUE(OpenSql(DB, "SELECT * FROM T WHERE ID = 9")->IsEmpty()); // open and empty
    EXPECT_THROW(OpenSql(DB, "SELECT * FROM MISSING"), EngineError);
}

TEST(FormatText, Conversions)
{
    const struct
    {
        const char *pattern;
        QVariantList args;
        const char *expected;
    } cases[] = {
        {"%s-%d", {"a", 7}, "a-7"},
        {"%5d|%-5d|%.3d", {42, 42, 7}, "   42|42   |007"},
        {"%.2f %f", {3.14159, 2}, "3.14 2.00"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%x %.4x", {255, 255}, "FF 00FF"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%e", {1500.0}, "1.50000000000000E+003"},
        {"%g", {0.1}, "0.1"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%*d", {4, 5}, "   5"},
        {"100%%", {}, "100%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Format(c.pattern, c.args), QString::fromUtf8(c.expected)) << c.pattern;
    // Throws on a type mismatch, too few arguments, an unknown conversion and a trailing single %.
    EXPECT_THROW(Format("%d", {"x"}), std::invalid_argument);
    EXPECT_THROW(Format("%s %s", {"x"}), std::invalid_argument);
    EXPECT_THROW(Format("%q", {1}), std::invalid_argument);
    EXPECT_THROW(Format("50%", {}), std::invalid_argument);
}

TEST(TextHelpers, ExtractPiece)
{
    const struct
    {
        const char *text, *sep;
        int n;
        const char *expected;
    } cases[] = {
        {"a;b;c", ";", 1, "b"},    {"a;b;c", ";", 2, "c"},   {"a;b;c", ";", 3, ""},
        {"a;b;c", ";", -1, "c"},   {"abc", ";", -1, "abc"},  {"a;b;c", ";", 0, ""},
        {"a::b::c", "::", 1, "b"}, {"a::b::c", "::", -1, "c"}, {"a;;c", ";", 1, ""},
        {"a;b;", ";", 2, ""},      {"", ";", 1, ""},         {"abc", "", 1, ""},
        {"甲、乙、丙", "、", 2, "丙"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExtractPiece(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), c.n), QString::fromUtf8(c.expected))
            << c.text << " " << c.sep << " " << c.n;
}

TEST(TextHelpers, PadZeros)
{
    const struct
    {
        const char *text;
        int count;
        const char *expected;
    } cases[] = {
        {"12", 4, "0012"}, {"12345", 3, "345"}, {"", 2, "00"},           {"7", 9, "000000007"},
        {"7", 12, "0000000007"}, {"12", 0, ""}, {"12", -3, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PadZeros(c.text, c.count), QString::fromUtf8(c.expected)) << c.text << " " << c.count;
}

TEST(TextHelpers, MoneyToFloat)
{
    const struct
    {
        const char *text;
        double expected;
    } cases[] = {
        {"  1,000  ", 1000},   {"1,234.50", 1234.5}, {"", 0},          {"abc", 0},
        {"-12.5", -12.5},      {"1 , 000", 0},       {"1,000,000", 1e6}, {",", 0},
        {"12abc", 0},          {"1e3", 1000},        {"inf", 0},         {"nan", 0},
        {" 3.", 3},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(MoneyToFloat(c.text), c.expected) << c.text;
}

TEST(Dates, StrToDateReadsTheShortDateFormat)
{
    // Restores the default short date format with '-' as the separator.
    ResetGlobalState();
    // Two-digit years fall in a 100-year window starting 70 years back: the last two digits of
    // base map to base, and those of base + 99 map to base + 99.
    const int base = QDate::currentDate().year() - 70;
    const struct
    {
        QString text;
        QDate expected;
    } cases[] = {
        {"2024-03-05", QDate(2024, 3, 5)},
        {" 2024-3-5 ", QDate(2024, 3, 5)},
        {"2004-02-29", QDate(2004, 2, 29)},
        {"2005-02-29", QDate()},
        {"2024/03/05", QDate()},
        {"2024-03-05 10:00", QDate()},
        {"abc", QDate()},
        {"", QDate()},
        {QString::number(base % 100) + "-6-1", QDate(base, 6, 1)},
        {QString::number((base + 99) % 100).rightJustified(2, '0') + "-6-1", QDate(base + 99, 6, 1)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrToDate(c.text), c.expected) << c.text.toStdString();
    EXPECT_EQ(DateToStr(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
}

TEST(Folders, CopyFilesAndFolderExists)
{
    // Removed with everything in it when the test ends; write creates parent folders, and read
    // gives "<missing>" for an absent file.
    QTemporaryDir dir;
    auto write = [&](const QString &rel, const QByteArray &body) {
        QDir().mkpath(QFileInfo(dir.filePath(rel)).absolutePath());
        QFile f(dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    auto read = [&](const QString &rel) {
        QFile f(dir.filePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    write("src/a.txt", "new");
    write("src/deep/b.txt", "b");
    write("out/a.txt", "old");

    // True only for an existing directory: a file path and a missing path are both false.
    EXPECT_TRUE(FolderExists(dir.filePath("src")));
    EXPECT_FALSE(FolderExists(dir.filePath("src/a.txt")));
    EXPECT_FALSE(FolderExists(dir.filePath("nowhere")));

    // A file into an existing folder, overwriting; a file to a new name in a new folder.
    EXPECT_TRUE(CopyFiles(dir.filePath("src/a.txt"), dir.filePath("out")));
    EXPECT_EQ(read("out/a.txt"), "new");
    EXPECT_TRUE(CopyFiles(dir.filePath("src/a.txt"), dir.filePath("made/c.txt")));
    EXPECT_EQ(read("made/c.txt"), "new");
    // A folder with its contents: into an existing folder, or as the new name.
    EXPECT_TRUE(CopyFiles(dir.filePath("src"), dir.filePath("out")));
    EXPECT_EQ(read("out/src/deep/b.txt"), "b");
    EXPECT_TRUE(CopyFiles(dir.filePath("src"), dir.filePath("copy")));
    EXPECT_EQ(read("copy/deep/b.txt"), "b");
    // Failures.
    EXPECT_FALSE(CopyFiles(dir.filePath("missing"), dir.filePath("out")));
    EXPECT_FALSE(CopyFiles(dir.filePath("src"), dir.filePath("src/deep")));
}

} // namespace
