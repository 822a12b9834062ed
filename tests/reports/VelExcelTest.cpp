// The Excel export: the workbook read back cell by cell (titles, header, data,
// footers, text formats), the refusals, and the hand-over to the desktop,
// which the tests replace so that no program is started.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

#include "ExportFixture.h"
#include "XlsxSheet.h"
#include "platform/DesktopServices.h"
#include "reports/VelExcel.h"

namespace {

using Cells = QMap<QString, QString>;

const QString kFillFailed = QString::fromUtf8("Excel打开过程发生错误");

Cells cells(std::initializer_list<std::pair<const char *, const char *>> l)
{
    Cells out;
    for (const auto &[k, v] : l)
        out[QString::fromLatin1(k)] = QString::fromUtf8(v);
    return out;
}

// The cells of one row ("3" gives A3, B3, ...).
Cells rowOf(const Cells &all, int row)
{
    Cells out;
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.key().mid(it.key().indexOf(QRegularExpression("[0-9]"))).toInt() == row)
            out.insert(it.key(), it.value());
    return out;
}

} // namespace

inline void PrintTo(const Cells &c, std::ostream *os)
{
    *os << "{\n";
    for (auto it = c.begin(); it != c.end(); ++it)
        *os << "  " << it.key().toStdString() << ": " << it.value().toStdString() << "\n";
    *os << '}';
}

namespace {

class VelExcelTest : public ExportFixture
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        DesktopServices::setOpenHandler([this](const QUrl &url) {
            opened << url;
            return desktopAccepts;
        });
        excel.ReportName = QString::fromUtf8("档案资料");
        // A folder of the test's own: workbooks of earlier tests do not change
        // the names given here.
        QDir(dbFolder()).mkdir("books");
        excel.Folder = filePath("books");
    }
    void TearDown() override
    {
        DesktopServices::setOpenHandler({});
        ExportFixture::TearDown();
    }

    // Exports and reads the workbook back.
    xlsx_test::Sheet run(DataSet *ds, const TExcelFieldArray &columns, const TExcelFieldArray &titles = nullptr,
                         const TExcelFieldArray &footers = nullptr)
    {
        excel.DataSet = ds;
        excel.Export(columns, titles, footers);
        return excel.LastWorkbook().isEmpty() ? xlsx_test::Sheet() : xlsx_test::readSheet(excel.LastWorkbook());
    }

    TVelExcel excel;
    QList<QUrl> opened;
    bool desktopAccepts = true;
};

TEST_F(VelExcelTest, NumberedExportFillsTheSheetAndOpensIt)
{
    auto q = query("SELECT CODE, NAME FROM T ORDER BY CODE");
    excel.ID = true;
    const auto sheet = run(q.get(), list({{"CODE", "编号"}, {"NAME", "名称"}}));
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.name, QString::fromUtf8("档案资料"));
    EXPECT_EQ(sheet.cells, cells({{"A1", "序号"}, {"B1", "编号"}, {"C1", "名称"},
                                  {"A2", "#1"}, {"B2", "A1"}, {"C2", "合同一"},
                                  {"A3", "#2"}, {"B3", "A2"}, {"C3", "图纸二"},
                                  {"A4", "#3"}, {"B4", "A3"}}));
    EXPECT_TRUE(prompts.texts().isEmpty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), excel.LastWorkbook());
    EXPECT_EQ(QFileInfo(excel.LastWorkbook()).fileName(), QString::fromUtf8("档案资料.xlsx"));
    // The walk leaves the data set on its end.
    EXPECT_TRUE(q->Eof());
}

TEST_F(VelExcelTest, LongAndNumberLikeValuesKeepTheirTextThroughTheTextFormat)
{
    db.exec("CREATE TABLE V (S VARCHAR(40))");
    const char *values[] = {"123456789",   "1234567.89", "12345678901", "12345678",  "1234567.8",
                            "档案12345",    "档案资料编号", "2024-01-05",  "20",        " 12 ",
                            "-3.5",        "0012",       "1.50",        "合同"};
    for (const char *v : values)
        db.exec("INSERT INTO V VALUES (:S)", {{"S", QString::fromUtf8(v)}});
    auto q = query("SELECT S FROM V ORDER BY rowid");
    const auto sheet = run(q.get(), list({{"S", "值"}}));
    EXPECT_EQ(sheet.cells, cells({{"A1", "值"},
                                  {"A2", "@123456789"},   // 9 bytes without a point
                                  {"A3", "#1234567.89"},  // 10 with a point
                                  {"A4", "@12345678901"}, // more than 10
                                  {"A5", "#12345678"},
                                  {"A6", "#1234567.8"},   // 9 with a point
                                  {"A7", "@档案12345"},    // 9 GBK bytes
                                  {"A8", "@档案资料编号"},
                                  {"A9", "@2024-01-05"},
                                  {"A10", "#20"},
                                  {"A11", "#12"},         // trimmed
                                  {"A12", "#-3.5"},
                                  {"A13", "0012"},        // would lose its zeros as a number
                                  {"A14", "#1.5"},
                                  {"A15", "合同"}}));
}

// A number field gives its very small and very large values in exponent form
// ("1E-6"): they stay numbers; the same text in a text field stays text.
TEST_F(VelExcelTest, NumbersOfANumberFieldStayNumbersInExponentForm)
{
    db.exec("CREATE TABLE N (R FLOAT, S VARCHAR(10))");
    const double numbers[] = {1e-06, 1e+20, -1.5e-10, 0.1, 1.2345678901234567e+20};
    for (double v : numbers)
        db.exec("INSERT INTO N VALUES (:R, '12E3')", {{"R", v}});
    auto q = query("SELECT R, S FROM N ORDER BY rowid");
    ASSERT_EQ(q->FieldByName("R").AsString(), "1E-6");
    const auto sheet = run(q.get(), list({{"R", "数"}, {"S", "编号"}}));
    Cells expected = cells({{"A1", "数"}, {"B1", "编号"},
                            {"A2", "#1E-06"}, {"A3", "#1E+20"}, {"A4", "#-1.5E-10"}, {"A5", "#0.1"},
                            {"A6", "@1.23456789012346E20"}}); // more than 10 bytes: the text format decides
    for (int row = 2; row <= 6; ++row)
        expected[QStringLiteral("B%1").arg(row)] = "12E3";
    EXPECT_EQ(sheet.cells, expected);
}

TEST_F(VelExcelTest, EveryColumnEntryGetsAHeaderCellAndOnlyFilledOnesGetData)
{
    auto q = query("SELECT CODE, QTY FROM T WHERE CODE = 'A1'");
    auto columns = makeSharedArray<TExcelFieldName>(48);
    for (int i = 0; i < 10; ++i)
        (*columns)[std::size_t(i)] = {i % 2 ? "QTY" : "code", QString(), QStringLiteral("C%1").arg(i)};
    (*columns)[3].Name.clear(); // a caption without a field
    excel.ID = true;
    const auto sheet = run(q.get(), columns);
    EXPECT_EQ(sheet.cells, cells({{"A1", "序号"}, {"B1", "C0"}, {"C1", "C1"}, {"D1", "C2"}, {"E1", "C3"},
                                  {"F1", "C4"}, {"G1", "C5"}, {"H1", "C6"}, {"I1", "C7"}, {"J1", "C8"},
                                  {"K1", "C9"},
                                  {"A2", "#1"}, {"B2", "A1"}, {"C2", "#3"}, {"D2", "A1"}, {"F2", "A1"},
                                  {"G2", "#3"}, {"H2", "A1"}, {"I2", "#3"}, {"J2", "A1"}, {"K2", "#3"}}));
}

TEST_F(VelExcelTest, TitlesPutTheHeaderBelowThem)
{
    auto q = query("SELECT CODE FROM T WHERE CODE = 'A1'");
    const auto columns = list({{"CODE", "编号"}});
    struct Case
    {
        const char *what;
        TExcelFieldArray titles;
        Cells expected;
    } cases[] = {
        {"labelled titles, one entry empty",
         list({{"A001", "档案编号"}, {"", "x"}, {"123456789", "档案名称"}}),
         cells({{"A1", "档案编号"}, {"A2", "A001"}, {"C1", "档案名称"}, {"C2", "@123456789"}, {"A3", "编号"},
                {"A4", "A1"}})},
        {"values only", list({{"甲", ""}, {"乙", ""}}),
         cells({{"A1", "甲"}, {"B1", "乙"}, {"A2", "编号"}, {"A3", "A1"}})},
        {"a labelled title, then a value only", list({{"A001", "档案编号"}, {"乙", ""}}),
         cells({{"A1", "档案编号"}, {"A2", "A001"}, {"B1", "乙"}, {"A3", "编号"}, {"A4", "A1"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(q.get(), columns, c.titles).cells, c.expected);
    }
}

TEST_F(VelExcelTest, FootersStandUnderTheirDataColumnAfterTheLastRow)
{
    auto q = query("SELECT CODE, QTY FROM T ORDER BY CODE");
    const auto columns = list({{"CODE", "编号"}, {"QTY", "数量"}});
    const auto footers = list({{"", ""}, {"2000", "合计"}, {"终", ""}});
    excel.ID = true;
    EXPECT_EQ(rowOf(run(q.get(), columns, nullptr, footers).cells, 5), cells({{"C5", "合计"}, {"D5", "终"}}));
    EXPECT_EQ(rowOf(xlsx_test::readSheet(excel.LastWorkbook()).cells, 6), cells({{"C6", "#2000"}}));
    excel.ID = false;
    const auto sheet = run(q.get(), columns, nullptr, footers);
    EXPECT_EQ(rowOf(sheet.cells, 4), cells({{"A4", "A3"}, {"B4", "#0"}}));
    EXPECT_EQ(rowOf(sheet.cells, 5), cells({{"B5", "合计"}, {"C5", "终"}}));
    EXPECT_EQ(rowOf(sheet.cells, 6), cells({{"B6", "#2000"}}));
}

TEST_F(VelExcelTest, RefusalsStartNothing)
{
    auto closed = query("SELECT CODE FROM T");
    closed->Close();
    auto empty = query("SELECT CODE FROM T WHERE CODE = 'none'");
    auto full = query("SELECT CODE FROM T");
    struct Case
    {
        DataSet *ds;
        const char *reportName;
        const char *message;
    } cases[] = {{nullptr, "档案资料", "没有数据源"},
                 {closed.get(), "档案资料", "没有数据源"},
                 {full.get(), "  ", "没有报表名称"},
                 {empty.get(), "档案资料", "没有数据"}};
    for (const Case &c : cases) {
        prompts.clear();
        excel.ReportName = QString::fromUtf8(c.reportName);
        run(c.ds, list({{"CODE", "编号"}}));
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)});
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(excel.LastWorkbook().isEmpty());
}

TEST_F(VelExcelTest, AFailureWhileFillingKeepsWhatWasWritten)
{
    auto q = query("SELECT CODE FROM T ORDER BY CODE");
    const auto sheet = run(q.get(), list({{"CODE", "编号"}, {"NOPE", "无"}}), list({{"甲", ""}}));
    EXPECT_EQ(prompts.texts(), QStringList{kFillFailed});
    EXPECT_EQ(sheet.cells, cells({{"A1", "甲"}, {"A2", "编号"}, {"B2", "无"}}));
    EXPECT_EQ(opened.size(), 1);
}

// Without a program for workbooks the user learns where the file is and may
// keep a copy elsewhere.
TEST_F(VelExcelTest, ADesktopWithoutASpreadsheetProgramTellsWhereTheFileIsAndOffersACopy)
{
    desktopAccepts = false;
    auto q = query("SELECT CODE FROM T");
    struct Case { const char *name; QMessageBox::StandardButton answer; QString chosen; QString copy; QStringList after; };
    const QList<Case> cases{
        {"no copy", QMessageBox::No, QString(), QString(), {}},
        {"copy without extension", QMessageBox::Yes, filePath("kept"), filePath("kept.xlsx"), {}},
        {"copy over a file", QMessageBox::Yes, filePath("kept.xlsx"), filePath("kept.xlsx"), {}},
        {"dialog left", QMessageBox::Yes, QString(), QString(), {}},
        // Below a file: no folder can be made there.
        {"copy refused", QMessageBox::Yes, filePath("kept.xlsx/x.xlsx"), QString(),
         {QString::fromUtf8("文件保存失败：") + QDir::toNativeSeparators(filePath("kept.xlsx/x.xlsx"))}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        opened.clear();
        prompts.answer(k.answer);
        if (k.answer == QMessageBox::Yes)
            prompts.answerFile(k.chosen);
        run(q.get(), list({{"CODE", "编号"}}));
        ASSERT_EQ(opened.size(), 1);
        ASSERT_FALSE(prompts.messages().empty());
        const UserPrompts::Message &m = prompts.messages().front();
        EXPECT_EQ(m.kind, UserPrompts::Kind::Question);
        EXPECT_TRUE(m.text.contains(QDir::toNativeSeparators(excel.LastWorkbook()))) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QString::fromUtf8("是否将文件另存到其它地方"))) << m.text.toStdString();
        EXPECT_EQ(prompts.texts().mid(1), k.after);
        if (!k.copy.isEmpty()) {
            EXPECT_EQ(xlsx_test::readSheet(k.copy).cells, xlsx_test::readSheet(excel.LastWorkbook()).cells);
        }
        EXPECT_TRUE(QFileInfo::exists(excel.LastWorkbook()));
    }
}

TEST_F(VelExcelTest, ReportNamesMakeSafeSheetAndFileNamesAndEveryExportANewWorkbook)
{
    // The program's own private folder, shared with earlier exports.
    excel.Folder.clear();
    auto q = query("SELECT CODE FROM T");
    const auto first = run(q.get(), list({{"CODE", "编号"}}));
    const QString firstBook = excel.LastWorkbook();
    const QString folder = QFileInfo(firstBook).absolutePath();

    excel.ReportName = QString::fromUtf8("../../档案[1]:*?/资料\\'") + QString(40, 'x');
    const auto second = run(q.get(), list({{"CODE", "编号"}}));
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.name, QString::fromUtf8(".._.._档案_1_____资料_'") + QString(12, 'x'));
    EXPECT_EQ(QFileInfo(excel.LastWorkbook()).absolutePath(), folder);

    excel.ReportName = QString::fromUtf8("档案资料");
    run(q.get(), list({{"CODE", "编号"}}));
    EXPECT_NE(excel.LastWorkbook(), firstBook);
    EXPECT_TRUE(QFileInfo(excel.LastWorkbook()).fileName().contains(QRegularExpression(QString::fromUtf8("^档案资料 \\(\\d+\\)\\.xlsx$"))))
        << excel.LastWorkbook().toStdString();
    EXPECT_TRUE(QFileInfo(firstBook).isFile());
    EXPECT_EQ(QDir(folder).entryList({"*.part"}, QDir::Files), QStringList());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

} // namespace
