// The workbook reader: .xlsx written with libxlsxwriter or put together part by
// part, .xls written as BIFF8 records in a compound file, and damaged or hostile
// files of both kinds.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "BiffWorkbook.h"
#include "platform/Field.h"
#include "platform/WorkbookDataSet.h"
#include "platform/WorkbookReader.h"
#include "platform/WorkbookReaderParts.h"
#include "platform/WorkbookXmlScanner.h"

using WorkbookReader::ErrorKind;

namespace {

class WorkbookReaderTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString save(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // A zip package of the given parts (stored as given, deflated).
    QByteArray zipOf(const std::map<std::string, QByteArray> &parts) const
    {
        const QString file = path(QStringLiteral("package.zip"));
        QFile::remove(file);
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        for (const auto &[name, data] : parts) {
            zip_source_t *src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
            EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
        }
        EXPECT_EQ(zip_close(z), 0);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // A package of one worksheet with optional shared strings and styles.
    QByteArray xlsxOf(const QByteArray &sheetData, const QByteArray &shared = {}, const QByteArray &styles = {},
                      const QByteArray &workbookPr = {}) const
    {
        std::map<std::string, QByteArray> parts;
        parts["_rels/.rels"] =
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>";
        parts["xl/workbook.xml"] =
            "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            + workbookPr + "<sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        QByteArray rels =
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
        if (!shared.isEmpty()) {
            rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
            parts["xl/sharedStrings.xml"] = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + shared + "</sst>";
        }
        if (!styles.isEmpty()) {
            rels += "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"/xl/styles.xml\"/>";
            parts["xl/styles.xml"] = "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + styles + "</styleSheet>";
        }
        parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
        parts["xl/worksheets/sheet1.xml"] =
            "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<sheetData>" + sheetData + "</sheetData></worksheet>";
        return zipOf(parts);
    }

    // A package whose only part besides the workbook is the worksheet given as it stands.
    QByteArray packageOfSheetPart(const QByteArray &sheetPart) const
    {
        std::map<std::string, QByteArray> parts;
        parts["xl/workbook.xml"] = "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"s\" r:id=\"rId1\"/></sheets></workbook>";
        parts["xl/_rels/workbook.xml.rels"] =
            "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/worksheet\" Target=\"s.xml\"/></Relationships>";
        parts["xl/s.xml"] = sheetPart;
        return zipOf(parts);
    }

    static std::vector<QStringList> allRows(const WorkbookTable &t)
    {
        std::vector<QStringList> rows;
        for (int r = 0; r < t.rowCount(); ++r)
            rows.push_back(t.rowValues(r));
        return rows;
    }

    QTemporaryDir m_dir;
};

// ---- .xlsx --------------------------------------------------------------------------

TEST_F(WorkbookReaderTest, XlsxFromAWriterGivesHeaderNamesAndCellTexts)
{
    const QString file = path(QStringLiteral("book.xlsx"));
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "档案");
    lxw_worksheet *second = workbook_add_worksheet(wb, "其他");
    worksheet_write_string(second, 0, 0, "not read", nullptr);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format_index(date, 14);
    lxw_format *chineseDate = workbook_add_format(wb);
    format_set_num_format(chineseDate, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm");
    lxw_format *clock = workbook_add_format(wb);
    format_set_num_format(clock, "[$-804]h:mm:ss");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00 [$元-804];[Red]-#,##0.00");
    lxw_format *border = workbook_add_format(wb);
    format_set_border(border, LXW_BORDER_THIN);

    // The table starts at B2; C2 is an empty header, E2 repeats B2's name
    // in another letter case; F2 has a trailing blank.
    worksheet_write_string(ws, 1, 1, "编号", nullptr);
    worksheet_write_string(ws, 1, 3, "日期", nullptr);
    worksheet_write_string(ws, 1, 4, "编号", nullptr);
    worksheet_write_string(ws, 1, 5, "Name ", nullptr);
    worksheet_write_string(ws, 1, 6, "NAME ", nullptr);
    // Row 3: every kind of value.
    worksheet_write_number(ws, 2, 1, 42, nullptr);
    worksheet_write_number(ws, 2, 2, 1.25, money);
    lxw_datetime d1 = {2024, 3, 5, 0, 0, 0};
    worksheet_write_datetime(ws, 2, 3, &d1, date);
    worksheet_write_boolean(ws, 2, 4, 1, nullptr);
    worksheet_write_formula_str(ws, 2, 5, "=\"甲\"&\"乙\"", nullptr, "甲乙");
    worksheet_write_formula_num(ws, 2, 6, "=1/3", nullptr, 1.0 / 3);
    // Row 4 is blank but formatted; row 5 has dates in other formats.
    worksheet_write_blank(ws, 3, 1, border);
    lxw_datetime d2 = {1999, 12, 31, 0, 0, 0};
    worksheet_write_datetime(ws, 4, 1, &d2, chineseDate);
    lxw_datetime d3 = {2024, 3, 5, 8, 30, 0};
    worksheet_write_datetime(ws, 4, 3, &d3, stamp);
    lxw_datetime t = {1899, 12, 31, 18, 0, 0};
    worksheet_write_datetime(ws, 4, 4, &t, clock);
    worksheet_write_boolean(ws, 4, 5, 0, nullptr);
    worksheet_write_number(ws, 4, 6, -1e20, nullptr);
    // Row 6: a merged range keeps its value in the first cell only.
    worksheet_merge_range(ws, 5, 1, 5, 3, "合并", nullptr);
    // Formatted cells beyond the last value do not widen or lengthen the table.
    worksheet_write_blank(ws, 9, 9, border);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const auto r = WorkbookReader::readFile(file);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    const WorkbookTable &table = r.table;
    EXPECT_EQ(table.sheetName(), QStringLiteral("档案"));
    EXPECT_EQ(table.columnNames(),
              (QStringList{"编号", "F2", "日期", "编号1", "Name ", "NAME 1"}));
    EXPECT_EQ(table.columnIndex(QStringLiteral("Name ")), 4);
    EXPECT_EQ(table.columnIndex(QStringLiteral("Name")), -1);
    ASSERT_EQ(table.rowCount(), 4);
    // The workbook asks to be computed when it opens (libxlsxwriter writes
    // so), so the results written with the formulas are not taken: a join
    // of texts and 1/3 are computed.
    const std::vector<QStringList> expected = {
        {"42", "1.25", "2024-03-05", "TRUE", "甲乙", "0.333333333333333"},
        {"", "", "", "", "", ""},
        {"1999-12-31", "", "2024-03-05 08:30:00", "18:00:00", "FALSE", "-1e+20"},
        {"合并", "", "", "", "", ""},
    };
    EXPECT_EQ(allRows(table), expected);
    EXPECT_EQ(table.value(99, 0), QString());
    EXPECT_EQ(table.value(0, 99), QString());
    EXPECT_TRUE(table.rowValues(4).isEmpty());
}

TEST_F(WorkbookReaderTest, XlsxPartsAsOtherWritersLayThemOut)
{
    // Rich text with a phonetic run and an escaped carriage return, inline
    // strings, cells and rows without positions, rows out of order, an ISO
    // date cell, an error, the 1904 date system and a time-only format.
    const QByteArray shared =
        "<si><r><t>档案</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> 名称</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>dang</t></rPh></si>"
        "<si><t>一_x000D_二</t></si>";
    const QByteArray styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"&quot;第&quot;0&quot;号&quot;\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"170\"/><xf numFmtId=\"46\"/></cellXfs>";
    const QByteArray sheet =
        "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>0</v></c><c t=\"inlineStr\"><is><t>后</t></is></c></row>"
        "<row><c r=\"A4\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"B4\" t=\"d\"><v>2023-07-01T00:00:00</v></c></row>"
        "<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>7</v></c><c r=\"B2\" s=\"3\"><v>1.5</v></c></row>";
    const auto r = WorkbookReader::readXlsx(xlsxOf(sheet, shared, styles, "<workbookPr date1904=\"1\"/>"));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.sheetName(), QStringLiteral("数据"));
    EXPECT_EQ(r.table.columnNames(), (QStringList{"档案 名称", "一\r二"}));
    const std::vector<QStringList> expected = {
        {"7", "36:00:00"},
        {"1904-01-01", "后"},
        {"#DIV/0!", "2023-07-01"},
    };
    EXPECT_EQ(allRows(r.table), expected);
}

TEST_F(WorkbookReaderTest, XlsxMarkupReadsAsXmlDefinesIt)
{
    // References, character data, comments, prefixed names, single quotes,
    // line ends and blanks inside tags: the texts come out as XML means them.
    const QByteArray shared =
        "<si><t>a&amp;b&lt;&gt;&quot;&apos;&#x6863;&#26696;</t></si>"
        "<!-- between --><si><t><![CDATA[<x>&amp;]]>!</t></si>";
    const QByteArray sheet =
        "<row r='1'><c r='A1' t='s'><v>0</v></c><c r='B1' t='s' ><v>1</v></c></row>"
        "<x:row r=\"2\" xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:c r=\"A2\" t=\"inlineStr\"><x:is><x:t>one\r\ntwo\rthree</x:t></x:is></x:c>"
        "<x:c\n r=\"B2\"\t><x:v>1<!-- c -->2<?pi x?>3</x:v></x:c></x:row>";
    const auto r = WorkbookReader::readXlsx(xlsxOf(sheet, shared));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.columnNames(), (QStringList{QStringLiteral("a&b<>\"'档案"), "<x>&amp;!"}));
    EXPECT_EQ(allRows(r.table), (std::vector<QStringList>{{"one\ntwo\nthree", "123"}}));

    // A worksheet in UTF-16 with a byte order mark, and one in UTF-8 with a mark.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><worksheet><sheetData><row r=\"1\">"
        "<c t=\"inlineStr\"><is><t>编号</t></is></c></row><row r=\"2\"><c><v>7</v></c></row></sheetData></worksheet>");
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray utf8Marked = "\xEF\xBB\xBF" + text.toUtf8().replace("UTF-16", "UTF-8");
    for (const QByteArray &part : {utf16, utf8Marked}) {
        const auto u = WorkbookReader::readXlsx(packageOfSheetPart(part));
        ASSERT_TRUE(u.ok()) << u.detail.toStdString();
        EXPECT_EQ(u.table.columnNames(), QStringList{"编号"});
        EXPECT_EQ(allRows(u.table), (std::vector<QStringList>{{"7"}}));
    }

    // A sheet far larger than one inflated piece: tags and texts cut at
    // every place between pieces still read whole.
    QByteArray big = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>名称</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>n</t></is></c></row>";
    for (int i = 2; i <= 3000; ++i)
        big += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>第%1号 &amp; 档案</t></is></c>"
                              "<c r=\"B%1\"><v>%1.5</v></c></row>")
                   .arg(i)
                   .toUtf8();
    auto b = WorkbookReader::readXlsx(xlsxOf(big));
    ASSERT_TRUE(b.ok()) << b.detail.toStdString();
    ASSERT_EQ(b.table.rowCount(), 2999);
    for (int i = 2; i <= 3000; ++i) {
        ASSERT_EQ(b.table.value(i - 2, 0), QStringLiteral("第%1号 & 档案").arg(i));
        ASSERT_EQ(b.table.value(i - 2, 1), QStringLiteral("%1.5").arg(i));
    }
}

TEST_F(WorkbookReaderTest, XlsxWithoutValuesIsOneColumnAndNoRow)
{
    // Formatted empty cells hold no value, even far beyond the limits.
    WorkbookReader::Limits small;
    small.maxRows = 100;
    small.maxColumns = 10;
    const auto r = WorkbookReader::readXlsx(
        xlsxOf("<row r=\"1\"><c r=\"A1\" s=\"0\"/></row><row r=\"5000\"><c r=\"Z5000\" s=\"0\"><v></v></c></row>"),
        small);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.columnNames(), QStringList{"F1"});
    EXPECT_EQ(r.table.rowCount(), 0);
}

// The header row's cells are the columns: values left or right of them, a
// stray value far off, a row with such values only, widen and lengthen
// nothing. A header as wide as the grid over many rows is more than a data
// set holds, and says so before anything is read into one.
TEST_F(WorkbookReaderTest, ValuesOutsideTheHeaderColumnsAreNotRead)
{
    const auto r = WorkbookReader::readXlsx(xlsxOf(
        "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>编号</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t>名称</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>9</v></c><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v></c><c r=\"E2\"><v>9</v></c></row>"
        "<row r=\"3\"><c r=\"XFD3\"><v>9</v></c></row>"
        "<row r=\"4\"><c r=\"D4\" t=\"e\"><v>#N/A</v></c><c r=\"E4\" t=\"e\"><v>#REF!</v></c></row>"
        "<row r=\"10000\"><c r=\"XFD10000\"><v>9</v></c></row>"
        "<row r=\"1048576\"><c r=\"A1048576\"><v>9</v></c></row>"));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.columnNames(), (QStringList{"编号", "F2", "名称"}));
    EXPECT_EQ(allRows(r.table), (std::vector<QStringList>{{"1", "2", ""}, {"", "", ""}, {"", "", "#N/A"}}));
    EXPECT_TRUE(r.table.isError(2, 2));
    EXPECT_FALSE(r.table.isError(2, 3));
    ASSERT_TRUE(WorkbookDataSet::fits(r.table));
    WorkbookDataSet ds;
    ds.setTable(std::make_shared<WorkbookTable>(r.table));
    ds.Open();
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.RecordCount(), 3);

    QByteArray rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\"><v>2</v></c></row>";
    rows += "<row r=\"1300\"><c r=\"A1300\"><v>3</v></c></row>";
    const auto wide = WorkbookReader::readXlsx(xlsxOf(rows));
    ASSERT_TRUE(wide.ok()) << wide.detail.toStdString();
    EXPECT_EQ(wide.table.columnCount(), 16384);
    EXPECT_EQ(wide.table.rowCount(), 1299);
    EXPECT_FALSE(WorkbookDataSet::fits(wide.table));
    ds.setTable(std::make_shared<WorkbookTable>(wide.table));
    EXPECT_ANY_THROW(ds.Open());
}

TEST_F(WorkbookReaderTest, DamagedAndHostileXlsxGiveErrors)
{
    WorkbookReader::Limits small;
    small.maxRows = 100;
    small.maxColumns = 10;
    small.maxCells = 50;
    small.maxPartBytes = 100000;
    const QByteArray cell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    QByteArray manyCells;
    for (int i = 1; i <= 60; ++i)
        manyCells += QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c></row>").arg(i).toLatin1();
    // Deflates to almost nothing and inflates past the part limit.
    const QByteArray bomb = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + QByteArray(200000, ' ');
    const QByteArray valid = xlsxOf(cell);

    struct Case
    {
        const char *what;
        QByteArray bytes;
        ErrorKind expected;
    };
    const std::vector<Case> cases = {
        {"empty input", QByteArray(), ErrorKind::Damaged},
        {"truncated package", valid.left(valid.size() / 2), ErrorKind::Damaged},
        {"package without a workbook", zipOf({{"a.txt", "x"}}), ErrorKind::Damaged},
        {"shared string that does not exist", xlsxOf("<row><c t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"),
         ErrorKind::Damaged},
        {"cell beyond the grid", xlsxOf("<row><c r=\"XFE1\"><v>1</v></c></row>"), ErrorKind::Damaged},
        {"row zero", xlsxOf("<row r=\"0\"><c><v>1</v></c></row>"), ErrorKind::Damaged},
        {"unclosed element", xlsxOf("<row><c><v>1</v></c>"), ErrorKind::Damaged},
        {"closing tag of another element", xlsxOf("<row><c><v>1</c></v></row>"), ErrorKind::Damaged},
        {"undeclared entity", xlsxOf("<row><c t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>"), ErrorKind::Damaged},
        {"reference to no character", xlsxOf("<row><c t=\"inlineStr\"><is><t>&#0;</t></is></c></row>"),
         ErrorKind::Damaged},
        {"bare ampersand", xlsxOf("<row><c t=\"inlineStr\"><is><t>a & b</t></is></c></row>"), ErrorKind::Damaged},
        {"unquoted attribute", xlsxOf("<row r=1><c><v>1</v></c></row>"), ErrorKind::Damaged},
        {"< inside an attribute", xlsxOf("<row r=\"<1\"><c><v>1</v></c></row>"), ErrorKind::Damaged},
        {"text after the root", xlsxOf("</sheetData></worksheet>x<worksheet><sheetData>"), ErrorKind::Damaged},
        {"a second root", xlsxOf("</sheetData></worksheet><worksheet><sheetData>"), ErrorKind::Damaged},
        {"unknown encoding", packageOfSheetPart("<?xml version=\"1.0\" encoding=\"no-such-code\"?><worksheet/>"),
         ErrorKind::Damaged},
        {"document type declaration in the sheet",
         packageOfSheetPart("<!DOCTYPE w [<!ENTITY a \"aaaa\">]><worksheet/>"), ErrorKind::Damaged},
        {"tag cut off at the end", packageOfSheetPart("<worksheet><sheetData></sheetData></worksheet"),
         ErrorKind::Damaged},
        {"document type declaration",
         zipOf({{"xl/workbook.xml", "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaa\">]><workbook/>"}}),
         ErrorKind::Damaged},
        {"rows beyond the limit", xlsxOf("<row r=\"101\"><c r=\"A101\"><v>1</v></c></row>"), ErrorKind::TooLarge},
        {"columns beyond the limit", xlsxOf("<row r=\"1\"><c r=\"K1\"><v>1</v></c></row>"), ErrorKind::TooLarge},
        {"cells beyond the limit", xlsxOf(manyCells), ErrorKind::TooLarge},
        {"part inflating beyond the limit", xlsxOf(bomb), ErrorKind::TooLarge},
    };
    for (const auto &c : cases) {
        const auto r = WorkbookReader::readXlsx(c.bytes, small);
        EXPECT_EQ(r.error, c.expected) << c.what << ": " << r.detail.toStdString();
        EXPECT_FALSE(r.ok()) << c.what;
    }

    // A workbook whose only sheet is a chart sheet has no worksheet.
    std::map<std::string, QByteArray> parts;
    parts["xl/workbook.xml"] = "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"c\" r:id=\"rId1\"/></sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/chartsheet\" Target=\"chartsheets/sheet1.xml\"/></Relationships>";
    parts["xl/chartsheets/sheet1.xml"] = "<chartsheet/>";
    EXPECT_EQ(WorkbookReader::readXlsx(zipOf(parts)).error, ErrorKind::NoSheet);
    // Nor has one whose only worksheet is hidden from the user.
    parts["xl/workbook.xml"] = "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"c\" r:id=\"rId1\"/>"
                               "<sheet name=\"h\" state=\"hidden\" r:id=\"rId2\"/></sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://x/worksheet\" Target=\"s.xml\"/></Relationships>";
    parts["xl/s.xml"] = "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>";
    EXPECT_EQ(WorkbookReader::readXlsx(zipOf(parts)).error, ErrorKind::NoSheet);

    // A cell holds 32,767 characters at most: a text growing beyond what they
    // take is refused as it comes, in a cell or a shared string.
    const QByteArray most = QString(32767, QChar(0x6863)).toUtf8();
    const auto full = WorkbookReader::readXlsx(xlsxOf("<row><c t=\"inlineStr\"><is><t>" + most + "</t></is></c></row>"));
    ASSERT_TRUE(full.ok()) << full.detail.toStdString();
    EXPECT_EQ(full.table.columnNames().at(0).size(), 32767);
    const QByteArray endless(8 * 32767, ' ');
    EXPECT_EQ(WorkbookReader::readXlsx(xlsxOf("<row><c t=\"inlineStr\"><is><t>" + endless + "x</t></is></c></row>")).error,
              ErrorKind::Damaged);
    EXPECT_EQ(WorkbookReader::readXlsx(xlsxOf("<row><c><v>" + endless + "1</v></c></row>")).error, ErrorKind::Damaged);
    EXPECT_EQ(WorkbookReader::readXlsx(xlsxOf("<row><c t=\"s\"><v>0</v></c></row>", "<si><t>" + endless + "x</t></si>")).error,
              ErrorKind::Damaged);
}

// A text not ended yet goes on to the handler as the bytes come, so that a
// long run of blanks is never held whole; a reference or a line end that the
// pieces cut reads as it would whole.
TEST(WorkbookXmlScanner, ALongTextGoesOnAsItComes)
{
    using WorkbookReader::detail::XmlScanner;
    struct Collect
    {
        std::string got;
        void start(std::string_view, const XmlScanner::Attributes &) {}
        void end(std::string_view) {}
        void text(std::string_view t) { got.append(t); }
    };
    {
        XmlScanner scanner(QStringLiteral("s"));
        Collect c;
        scanner.feed("<a>", 3, c);
        const std::string piece(65536, ' ');
        for (std::size_t i = 1; i <= 64; ++i) {
            scanner.feed(piece.data(), qsizetype(piece.size()), c);
            ASSERT_GE(c.got.size(), i * piece.size() - 12) << i; // all but what may begin a reference
        }
        scanner.feed("x</a>", 5, c);
        scanner.finish(c);
        EXPECT_EQ(c.got, std::string(64 * piece.size(), ' ') + "x");
    }
    const std::string head(70000, 'p');
    const std::string tail = "a&amp;b\r\nc&#x6863;d&lt;\r";
    const std::string whole = "<a>" + head + tail + "e</a>";
    for (std::size_t cut = 3 + head.size() - 2; cut < whole.size() - 4; ++cut) {
        XmlScanner scanner(QStringLiteral("s"));
        Collect c;
        scanner.feed(whole.data(), qsizetype(cut), c);
        scanner.feed(whole.data() + cut, qsizetype(whole.size() - cut), c);
        scanner.finish(c);
        EXPECT_TRUE(c.got == head + "a&b\nc\xE6\xA1\xA3" "d<\ne") << "cut at " << cut << ": " << c.got.substr(head.size());
    }
}

// ---- a large sheet scanned in slices ----------------------------------------------

// The reader with the sheet's rows cut into small slices for three threads, or
// with one thread scanning it all.
WorkbookReader::Result readScanned(const QByteArray &bytes, const WorkbookReader::Limits &limits, bool sliced)
{
    WorkbookReader::Result r;
    try {
        r.table = WorkbookReader::detail::readXlsxPackage(bytes, limits, sliced ? WorkbookReader::detail::SheetScan{3, 512}
                                                                                : WorkbookReader::detail::SheetScan{0, 0});
    } catch (const WorkbookReader::detail::Failure &f) {
        r.error = f.kind;
        r.detail = f.detail;
    }
    return r;
}

void expectSameResult(const WorkbookReader::Result &sliced, const WorkbookReader::Result &whole, const char *what)
{
    EXPECT_EQ(sliced.error, whole.error) << what;
    EXPECT_EQ(sliced.detail, whole.detail) << what;
    EXPECT_EQ(sliced.table.columnNames(), whole.table.columnNames()) << what;
    EXPECT_EQ(sliced.table.rowCount(), whole.table.rowCount()) << what;
    const auto &a = sliced.table.storedRows();
    const auto &b = whole.table.storedRows();
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].index, b[i].index) << what;
        ASSERT_EQ(a[i].cells, b[i].cells) << what << ", row " << a[i].index;
    }
}

TEST_F(WorkbookReaderTest, SheetScannedInSlicesReadsAsOneScan)
{
    // 2,000 rows: rows with and without numbers, empty rows, skipped cells,
    // cells without positions after ones with them, cells placed in earlier
    // rows, a row that comes back; shared strings, dates, booleans.
    const auto rowsUpTo = [](int last, const QByteArray &insertAt1700, const QByteArray &insertAt1900 = {}) {
        QByteArray rows;
        for (int i = 1; i <= last; ++i) {
            const QByteArray n = QByteArray::number(i);
            if (i == 1700)
                rows += insertAt1700;
            if (i == 1900)
                rows += insertAt1900;
            if (i % 11 == 0) {
                rows += "<row r=\"" + n + "\"/>";
            } else if (i % 7 == 0) {
                rows += "<row><c t=\"inlineStr\"><is><t>无号" + n + "</t></is></c><c><v>" + n + "</v></c></row>";
            } else {
                rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>第" + n
                        + "行 &amp; 档案</t></is></c><c><v>" + n + ".5</v></c>";
                if (i % 3 != 0)
                    rows += "<c r=\"D" + n + "\" t=\"s\"><v>" + QByteArray::number(i % 3) + "</v></c>";
                rows += "<c s=\"1\"><v>" + QByteArray::number(40000 + i) + "</v></c><c t=\"b\"><v>"
                        + QByteArray::number(i % 2) + "</v></c>";
                if (i % 13 == 0)
                    rows += "<c r=\"G" + QByteArray::number(i - 5) + "\"><v>x</v></c>";
                if (i == 1)
                    rows += "<c r=\"H1\"><v>last</v></c>"; // the header reaches H
                rows += "</row>";
            }
            if (i == 1500)
                rows += "<row r=\"3\"><c r=\"H3\"><v>7</v></c></row><row><c><v>after 3</v></c></row>";
        }
        return rows;
    };
    const QByteArray shared = "<si><t>甲</t></si><si><t>乙</t></si><si><t>丙</t></si>";
    const QByteArray styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    const QByteArray manyRowEnds = QByteArray("</row>").repeated(400); // longer than a slice: a cut falls inside
    const WorkbookReader::Limits limits;

    struct Case
    {
        const char *what;
        QByteArray insert;
        QByteArray insertLater;
    };
    for (const Case &c : std::vector<Case>{
             {"plain rows", "", ""},
             {"rows inside another element", "<group>", "</group>"},
             {"an empty sheet data among the rows", "<sheetData/>", ""},
             {"a comment", "<!-- " + manyRowEnds + " -->", ""},
             {"character data", "<row><c t=\"inlineStr\"><is><t><![CDATA[" + manyRowEnds + "]]></t></is></c></row>", ""},
             {"a processing instruction", "<?note " + manyRowEnds + "?>", ""},
             {"a prefixed row", "<x:row xmlns:x=\"urn:x\"><x:c><x:v>1</x:v></x:c>" + manyRowEnds.left(6).replace("row", "x:row"), ""},
         }) {
        const QByteArray book = xlsxOf(rowsUpTo(2000, c.insert, c.insertLater), shared, styles);
        const auto whole = readScanned(book, limits, false);
        ASSERT_TRUE(whole.ok()) << c.what << ": " << whole.detail.toStdString();
        expectSameResult(readScanned(book, limits, true), whole, c.what);
    }
    const auto whole = readScanned(xlsxOf(rowsUpTo(2000, ""), shared, styles), limits, false);
    EXPECT_EQ(whole.table.value(1497, 0), QStringLiteral("第1499行 & 档案"));
    EXPECT_EQ(whole.table.value(1, 7), QStringLiteral("7")); // H3, placed when row 3 came back
    EXPECT_EQ(whole.table.value(2, 0), QStringLiteral("after 3"));

    // A failure in a late slice is the one a single scan meets first, after
    // the same cells; a failure in placing the cells comes before a damaged
    // tag behind it.
    WorkbookReader::Limits fewRows;
    fewRows.maxRows = 1950;
    WorkbookReader::Limits fewCells;
    fewCells.maxCells = 7000;
    struct Late
    {
        const char *what;
        QByteArray insert;
        WorkbookReader::Limits limits;
        ErrorKind expected;
    };
    for (const Late &c : std::vector<Late>{
             {"closing tag of another element", "<row><c><v>1</c></v></row>", limits, ErrorKind::Damaged},
             {"cell reference that is no cell", "<row><c r=\"A0\"><v>1</v></c></row>", limits, ErrorKind::Damaged},
             {"shared string that does not exist", "<row><c t=\"s\"><v>99</v></c></row>", limits, ErrorKind::Damaged},
             {"a row end inside an attribute", "<row><c r=\"</row>\"><v>1</v></c></row>", limits, ErrorKind::Damaged},
             {"a comment never closed", "<!-- " + manyRowEnds, limits, ErrorKind::Damaged},
             {"a row past the sheet, then a damaged tag",
              "<row r=\"1048576\"/><row><c><v>1</v></c></row><row><c></v></c></row>", limits, ErrorKind::Damaged},
             {"a row left open", "<row><c><v>1</v></c>" + manyRowEnds.left(6) + "</row>", limits, ErrorKind::Damaged},
             {"rows beyond the limit", "", fewRows, ErrorKind::TooLarge},
             {"cells beyond the limit", "", fewCells, ErrorKind::TooLarge},
         }) {
        const QByteArray book = xlsxOf(rowsUpTo(2000, c.insert), shared, styles);
        const auto one = readScanned(book, c.limits, false);
        EXPECT_EQ(one.error, c.expected) << c.what << ": " << one.detail.toStdString();
        expectSameResult(readScanned(book, c.limits, true), one, c.what);
    }
}

// ---- .xls ---------------------------------------------------------------------------

TEST_F(WorkbookReaderTest, XlsGivesTheSameTableAsXlsx)
{
    biff_test::Writer w;
    w.sheetName(QStringLiteral("档案"));
    w.text(0, 1, QStringLiteral("编号"));
    w.text(0, 2, QStringLiteral("日期"));
    w.text(0, 4, QStringLiteral("编号"));
    w.number(1, 1, 42);
    w.number(1, 2, 45356, biff_test::Writer::Date);         // 2024-03-05
    w.number(1, 3, 45356.354166666664, biff_test::Writer::DateTime);
    w.boolean(1, 4, true);
    w.number(3, 1, 0.75, biff_test::Writer::Time);
    w.text(3, 2, QStringLiteral("档案名称"));
    w.number(3, 4, -2.5);
    const QString file = save(QStringLiteral("book.xls"), w.file());

    const auto r = WorkbookReader::readFile(file);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.sheetName(), QStringLiteral("档案"));
    EXPECT_EQ(r.table.columnNames(), (QStringList{"编号", "日期", "F3", "编号1"}));
    const std::vector<QStringList> expected = {
        {"42", "2024-03-05", "2024-03-05 08:30:00", "TRUE"},
        {"", "", "", ""},
        {"18:00:00", "档案名称", "", "-2.5"},
    };
    EXPECT_EQ(allRows(r.table), expected);
}

// The same sheet as LibreOffice Calc saves it in both kinds (its .xls keeps
// the small workbook stream in the compound file's mini stream): Chinese
// texts, dates in three formats, times, 15- and 17-digit numbers, a merged
// cell, a blank row, a second sheet, and formulas of every kind.
TEST_F(WorkbookReaderTest, WorkbooksACalcProgramWroteReadAlikeAsXlsAndXlsx)
{
    const QString data = QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/");
    const auto xls = WorkbookReader::readFile(data + QStringLiteral("calc-sheet.xls"));
    const auto xlsx = WorkbookReader::readFile(data + QStringLiteral("calc-sheet.xlsx"));
    ASSERT_TRUE(xls.ok()) << xls.detail.toStdString();
    ASSERT_TRUE(xlsx.ok()) << xlsx.detail.toStdString();
    const std::vector<QStringList> expected = {
        {"A-001", "合同甲", "2024-03-05", "08:30:00", "1.5", "0.125", "123456789012345", "0.3", "档案一", "TRUE",
         "2023-01-02"},
        {"A-002", "多行\n文本", "2023-12-31", "", "-2", "1", "1.23456789012346e+16", "6", "", "TRUE", "2024-01-01"},
        {"A-003", "错误行", "2024-02-29", "", "1e-06", "0.005", "1e+20", "#DIV/0!", "A-003x", "FALSE", "2024-02-29"},
        {"", "", "", "", "", "", "", "", "", "", ""},
        {"A-005", "合并的名称", "", "23:59:59", "42", "", "98765432109876", "10.5", "合并", "TRUE", "2024-11-30"},
    };
    for (const auto *r : {&xls, &xlsx}) {
        EXPECT_EQ(r->table.sheetName(), QStringLiteral("档案"));
        EXPECT_EQ(r->table.columnNames(), (QStringList{"编号", "名称", "日期", "时间", "数值", "比例", "长数", "公式数",
                                                       "公式文本", "公式真假", "公式日期"}));
        EXPECT_EQ(allRows(r->table), expected);
        for (int row = 0; row < r->table.rowCount(); ++row)
            for (int col = 0; col < r->table.columnCount(); ++col)
                EXPECT_EQ(r->table.isError(row, col), row == 2 && col == 7) << row << "," << col;
    }

    // Converted without computing its formulas first, Calc keeps no text of a
    // text formula in an .xls (0 in its place, even for ""): its formulas are
    // computed (texts joined from literals and cells, the comparisons Calc
    // shows as TRUE and FALSE).
    const auto unread = WorkbookReader::readFile(data + QStringLiteral("calc-unread-formulas.xls"));
    ASSERT_TRUE(unread.ok()) << unread.detail.toStdString();
    const std::vector<QStringList> unreadRows = {
        {"A-001", "合同甲", "2024-03-05", "1.5", "0.3", "档案一", "TRUE", "123456789012345"},
        {"A-002", "多行\n文本", "2023-12-31", "-2", "6", "", "FALSE", "1.23456789012346e+16"},
        {"A-003", "错误行", "2024-02-29", "1e-06", "#DIV/0!", "A-002x", "TRUE", "1e+20"},
    };
    EXPECT_EQ(allRows(unread.table), unreadRows);
    for (int row = 0; row < unread.table.rowCount(); ++row)
        for (int col = 0; col < unread.table.columnCount(); ++col)
            EXPECT_EQ(unread.table.isError(row, col), row == 2 && col == 4) << row << "," << col;
}

// Formulas Calc filled down (shared formulas, their expression after the
// first cell) and saved without computing them (0 in place of every
// result, texts among them): each is computed as Calc computes it (texts
// joined from cells, IF, VLOOKUP, arithmetic); INDEX and CHOOSE are not, and
// are marked as not held.
TEST_F(WorkbookReaderTest, CalcFormulasSavedWithoutTheirTextAreComputedOrMarkedNotHeld)
{
    const auto r =
        WorkbookReader::readFile(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/calc-filled-formulas.xls"));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    const QString no = WorkbookReader::notHeldText();
    EXPECT_EQ(r.table.columnNames(), (QStringList{"编号", "名称", "备注", "索引", "选择", "数值", "零"}));
    const std::vector<QStringList> expected = {
        {"1", "第1号档案", "第1号档案", no, no, "2", "0"},   {"2", "第2号档案", "第2号档案", no, no, "4", "0"},
        {"3", "第3号档案", "第3号档案-3", no, no, "6", "0"}, {"4", "第4号档案", "大", no, no, "8", "0"},
        {"5", "第5号档案", "第5号档案", no, no, "10", "0"},
    };
    EXPECT_EQ(allRows(r.table), expected);
    for (int row = 0; row < r.table.rowCount(); ++row)
        for (int col = 0; col < r.table.columnCount(); ++col)
            EXPECT_EQ(r.table.isError(row, col), r.table.value(row, col) == no) << row << "," << col;
}

// Workbooks the Python libraries wrote (tests/data/workbooks/writer-books.py):
// 16-digit archive numbers as numbers; dates under a conditional format whose
// own number format reuses the id of theirs; dates at the end of a day; the
// sheet the user sees after a hidden and a very hidden one.
TEST_F(WorkbookReaderTest, WorkbooksPythonLibrariesWroteReadAsTheSpreadsheetShowsThem)
{
    struct Case
    {
        const char *file;
        const char *sheet;
        QStringList columns;
        std::vector<QStringList> rows;
    };
    const std::vector<Case> cases = {
        {"writer-long-numbers.xlsx", "编号", {"档案编号"},
         {{"2024010100000001"}, {"2024010100000002"}, {"2024010100000003"}, {"-2024010100000001"},
          {"9007199254740991"}, {"1000000000000000"}, {"1e+16"}, {"0.1"}, {"0.3"}, {"123456.789012346"},
          {"1e+20"}, {"1.5e-07"}, {"0.0001"}}},
        {"writer-dates.xlsx", "日期", {"日期"},
         {{"2023-03-15"}, {"2023-03-15"}, {"2023-03-15"}, {"2023-03-16"}, {"2023-03-15"}, {"2023-03-16"}}},
        {"writer-import-cases.xlsx", "档案", {"档案编号", "档案名称", "日期"},
         {{"2024010100000001", "合同甲", "2023-03-15"},
          {"2024010100000002", "合同乙", "2023-03-15"},
          {"2024010100000003", "合同丙", "2023-03-15"}}},
    };
    for (const Case &c : cases) {
        const auto r = WorkbookReader::readFile(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/") + c.file);
        ASSERT_TRUE(r.ok()) << c.file << ": " << r.detail.toStdString();
        EXPECT_EQ(r.table.sheetName(), QString::fromUtf8(c.sheet)) << c.file;
        EXPECT_EQ(r.table.columnNames(), c.columns) << c.file;
        EXPECT_EQ(allRows(r.table), c.rows) << c.file;
    }
}

// Workbooks LibreOffice and gnumeric saved from an XlsxWriter book, with and
// without computing it (tests/data/workbooks/formula-writers.py), read as
// Calc shows them once it has computed them: where a formula that gives
// text holds a number, every formula is computed (texts joined, IF over
// numbers, dates and texts, arithmetic, ROW, SUM, LEN, LEFT, RIGHT, MID) or
// marked as not held (#N/A); where no text tells, the zeros IF and VLOOKUP
// give are computed; a text gnumeric continued
// in the middle of a character is read whole.
TEST_F(WorkbookReaderTest, BooksConvertedWithOrWithoutComputingReadAsCalcShowsThem)
{
    const QString no = WorkbookReader::notHeldText(), unsure = WorkbookReader::notKnownHeldText();
    std::vector<QStringList> texts;
    for (int n = 1; n <= 8; ++n)
        texts.push_back({QStringLiteral("DA-%1").arg(n), QString::number(n), QStringLiteral("关于第%1号文件").arg(n),
                         n > 2 ? QStringLiteral("二号库") : QStringLiteral("一号库"), WorkbookReader::numberText(n * 1.5 + 0.25), "7",
                         QStringLiteral("关于第文件%1").arg(n), QString::number(n * (n + 1) / 2)});
    std::vector<QStringList> numbers;
    for (int n = 1; n <= 5; ++n)
        numbers.push_back({QStringLiteral("合同%1").arg(n), QString::number(n), QString::number(n > 2 ? n * 10 : 0),
                           QString::number(n > 2 ? n + 4 : 0), QString::number(n),
                           QString::number(n > 2 ? n + 4 : 0)});
    struct Case
    {
        const char *file;
        std::vector<QStringList> rows;
    };
    const std::vector<Case> cases = {
        {"calc-converted-texts.xlsx", texts},
        {"gnumeric-converted-texts.xlsx", texts},
        {"calc-converted-mixed.xls",
         {{"合同甲", "2024-03-01", "早期", "1", "1.5", "第1件", no},
          {"合同乙", "2024-03-02", "早期", "3", "4.5", "第3件", "x"},
          {"合同丙", "2024-03-03", "早期", "6", "9", "第6件", "x"},
          {"合同丁", "2024-03-04", "", "8", "12", "第8件", "x"}}},
        {"calc-recalc-numbers.xls", numbers},
        {"gnumeric-recalc-numbers.xls", numbers},
        {"gnumeric-long-text.xls",
         {{"长的一", QString(5000, QChar(0x6863)), QString(9000, u'a') + u'z'}, {"长的二", "第3号", "x"}}},
    };
    for (const Case &c : cases) {
        const auto r = WorkbookReader::readFile(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/") + c.file);
        ASSERT_TRUE(r.ok()) << c.file << ": " << r.detail.toStdString();
        EXPECT_EQ(allRows(r.table), c.rows) << c.file;
        for (int row = 0; row < r.table.rowCount(); ++row)
            for (int col = 0; col < r.table.columnCount(); ++col)
                EXPECT_EQ(r.table.isError(row, col), r.table.value(row, col) == no || r.table.value(row, col) == unsure)
                    << c.file << " " << row << "," << col;
    }
}

// Formulas as Excel keeps their results: a number (shown in the cell's
// format), a text in the STRING record after it, a boolean, an error, an
// empty text.
TEST_F(WorkbookReaderTest, XlsFormulasGiveTheirCachedResults)
{
    using W = biff_test::Writer;
    const QByteArray concatX = QByteArray::fromHex("24000000001701007808");          // =A1&"x"
    const QByteArray concatenate = QByteArray::fromHex("170100611701006242025001"); // =CONCATENATE("a","b")
    const QByteArray product = QByteArray::fromHex("1e02001e030005");               // =2*3
    W w;
    w.text(0, 0, QStringLiteral("结果"));
    w.text(0, 1, QStringLiteral("其他"));
    w.formulaNumber(1, 0, 0.30000000000000004);
    w.formulaNumber(2, 0, 45356, W::Date);
    w.formulaText(3, 0, QStringLiteral("档案一"));
    w.formulaText(4, 0, QStringLiteral("ABC档案"), 3); // runs on into a CONTINUE record, 16 bits wide there
    w.formulaText(5, 0, QStringLiteral("共享"), -1, W::record(0x04BC, QByteArray(10, '\0'))); // a shared formula's record between
    w.formulaBool(6, 0, true);
    w.formulaBool(7, 0, false);
    w.formulaError(8, 0, 0x07);
    w.formulaEmpty(9, 0);
    w.formulaNumber(10, 0, 6, W::General, product);
    w.formulaText(11, 0, QStringLiteral("结果x"), -1, {}, concatX);
    w.formulaText(12, 0, QStringLiteral("ab"), -1, {}, concatenate);
    w.error(13, 0, 0x2A);
    // Another cell comes before the text: the formula has none.
    QByteArray otherCell = QByteArray::fromHex("0e000100 0000") + QByteArray::fromHex("000000000000f03f");
    w.formulaText(14, 0, QStringLiteral("丢失"), -1, W::record(0x0203, otherCell));
    const auto r = WorkbookReader::readXls(w.file());
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    const QStringList expected = {"0.3", "2024-03-05", "档案一", "ABC档案", "共享", "TRUE", "FALSE", "#DIV/0!", "",
                                  "6", "结果x", "ab", "#N/A", ""};
    QStringList got;
    for (int row = 0; row < expected.size(); ++row)
        got << r.table.value(row, 0);
    EXPECT_EQ(got, expected);
    for (int row = 0; row < expected.size(); ++row)
        EXPECT_EQ(r.table.isError(row, 0), row == 7 || row == 12) << row;
    EXPECT_EQ(r.table.value(13, 1), "1");
}

// Whether a formula's cached number is its result is decided by the
// writer, then computed: a formula that gives text holding a number shows a
// writer that computed nothing (nothing it cached is believed: each formula
// is computed, or marked as not held); a writer that computes before it
// saves (its BOF record is not LibreOffice's or gnumeric's), or one that
// saved a text result (a STRING record), is believed, zeros included; else
// a number other than 0 is believed, and a 0 is computed or marked as one
// the reader cannot tell is a result.
TEST_F(WorkbookReaderTest, XlsCachedNumbersAreBelievedByTheirWriterOrComputed)
{
    const QString no = WorkbookReader::notHeldText(), unsure = WorkbookReader::notKnownHeldText();
    struct Case
    {
        const char *formula;
        const char *tokens;
        double cached;
        QString notComputed; // where a text formula holds a number
        QString believed;    // where the writer computes, or saved a text result
        QString unknown;     // in a file of LibreOffice's without a text result
    };
    const std::vector<Case> cases = {
        {"=VLOOKUP(1,B1:B2,2) giving 5", "1e01002500000100010001001e020042036600", 5, no, "5", "5"},
        {"=SUM(B1:B2) over a text and a boolean", "25000001000100010042010400", 0, no, "0", unsure},
        {"=VLOOKUP(1,B1:B2,2) giving 0", "1e01002500000100010001001e020042036600", 0, no, "0", unsure},
        {"=名录!A1, another sheet", "3a000000000000", 0, no, "0", unsure},
        {"=B1 on a text cell", "2400000100", 0, "文本", "0", "文本"},
        {"=A7, a formula that refers to itself", "2406000000", 0, no, "0", unsure},
        {"=+B1, a plus sign on a text cell", "240000010012", 0, "文本", "0", "文本"},
        {"=IF(1>2,B1,0)", "1e01001e02000d190200002400000100190800001e00001908000042030100", 0, "0", "0", "0"},
        // Formulas that give text, in the first file only.
        {"=B1&C1 on a text and an empty cell", "2400000100240000020008", 0, "文本", "", ""},
        {"=B1&2.5, a number that has no exact text", "24000001001f000000000000044008", 0, no, "", ""},
        {"=\"x\"&B2 on a boolean", "17010078240100010008", 0, no, "", ""},
        {"=B1&\"x\" with a cached 7", "24000001001701007808", 7, "文本x", "", ""},
    };
    enum File { NotComputed, TextSaved, ExcelWrote, Unknown };
    for (const File file : {NotComputed, TextSaved, ExcelWrote, Unknown}) {
        biff_test::Writer w;
        w.text(0, 0, QStringLiteral("结果"));
        w.text(0, 1, QStringLiteral("文本"));
        w.boolean(1, 1, true);
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (file == NotComputed || !cases[i].unknown.isEmpty())
                w.formulaNumber(int(i) + 1, 0, cases[i].cached, biff_test::Writer::General,
                                QByteArray::fromHex(cases[i].tokens));
        if (file == TextSaved)
            w.formulaText(20, 1, QStringLiteral("保存的文本"));
        QByteArray bytes = w.file();
        if (file == ExcelWrote) // the build and year of Excel 2003 in place of LibreOffice's
            bytes.replace(QByteArray::fromHex("bb0dcc07"), QByteArray::fromHex("af18cd07"));
        const auto r = WorkbookReader::readXls(bytes);
        ASSERT_TRUE(r.ok()) << r.detail.toStdString();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const QString expected = file == NotComputed ? cases[i].notComputed
                                     : file == Unknown   ? cases[i].unknown
                                                         : cases[i].believed;
            if (expected.isEmpty())
                continue;
            EXPECT_EQ(r.table.value(int(i), 0), expected) << cases[i].formula << " in file " << int(file);
            EXPECT_EQ(r.table.isError(int(i), 0), expected == no || expected == unsure) << cases[i].formula;
        }
    }
}

// A bare stream of BIFF records without a compound file, as the program's
// own worksheet export writes it: texts as bytes of the code page it names.
TEST_F(WorkbookReaderTest, BareBiffStreamIsReadInItsCodePage)
{
    using W = biff_test::Writer;
    const auto cell = [](quint16 row, quint16 col, quint16 xf) { return W::le16(row) + W::le16(col) + W::le16(xf); };
    const auto label = [&](quint16 row, quint16 col, const QByteArray &gbk) {
        return W::record(0x0204, cell(row, col, 0) + W::le16(quint16(gbk.size())) + gbk);
    };
    QByteArray number = cell(1, 1, 0);
    const double v = 1e-06;
    char b[8];
    qToLittleEndian(v, b);
    number.append(b, 8);
    const QByteArray gbkName = QByteArray::fromHex("b5b5b0b8c3fbb3c6"); // 档案名称
    const QByteArray stream = W::record(0x0809, QByteArray::fromHex("0000100000000000"))
                              + W::record(0x0042, W::le16(936)) + label(0, 0, "ID") + label(0, 1, gbkName)
                              + W::record(0x027E, cell(1, 0, 0) + QByteArray::fromHex("06000000")) // RK 1
                              + W::record(0x0203, number) + W::record(0x0201, cell(2, 0, 0x17))
                              + label(2, 1, QByteArray::fromHex("d6d0cec4")) // 中文
                              + W::record(0x000A, {});
    const QString file = save(QStringLiteral("export.XLS"), stream);
    const auto r = WorkbookReader::readFile(file);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.sheetName(), QString());
    EXPECT_EQ(r.table.columnNames(), (QStringList{"ID", "档案名称"}));
    EXPECT_EQ(allRows(r.table), (std::vector<QStringList>{{"1", "1e-06"}, {"", "中文"}}));
}

TEST_F(WorkbookReaderTest, DamagedAndHostileXlsGiveErrors)
{
    using W = biff_test::Writer;
    W w;
    w.text(0, 0, QStringLiteral("a"));
    const QByteArray good = w.file();
    const QByteArray goodStream = w.stream();

    QByteArray badFat = good;
    qToLittleEndian<quint32>(0x7FFFFFF0, badFat.data() + 512 + 4); // the stream's chain leaves the file
    const int dirSector = int(good.size() / 512) - 2;
    QByteArray longName = good;
    qToLittleEndian<quint16>(40000, longName.data() + 512 * (dirSector + 1) + 128 + 64);
    QByteArray loop = good;
    qToLittleEndian<quint32>(quint32(dirSector), loop.data() + 512 + 4 * dirSector);
    QByteArray noWorkbook = good;
    noWorkbook[512 * (dirSector + 1) + 128] = 'V'; // the stream is no longer named "Workbook"

    const auto withCell = [](quint16 type, const QByteArray &data) {
        W x;
        x.text(0, 0, QStringLiteral("a"));
        x.raw(type, data);
        return x.file();
    };
    W locked;
    locked.text(0, 0, QStringLiteral("a"));
    locked.rawGlobal(0x002F, QByteArray(6, '\0')); // FILEPASS
    const QByteArray globalsOnly = W::record(0x0809, QByteArray::fromHex("0006050000000000")) + W::record(0x000A, {});
    W manyCells;
    for (int i = 0; i < 20; ++i)
        manyCells.number(i, 0, i);

    WorkbookReader::Limits fewCells, fewStyles;
    fewCells.maxCells = 10;
    fewStyles.maxStyles = 3; // the writer's workbook has 5
    struct Case
    {
        const char *what;
        QByteArray bytes;
        ErrorKind expected;
        const WorkbookReader::Limits *limits = nullptr;
    };
    const std::vector<Case> cases = {
        {"truncated compound file", good.left(700), ErrorKind::Damaged},
        {"header only", good.left(512), ErrorKind::Damaged},
        {"chain out of the file", badFat, ErrorKind::Damaged},
        {"directory name longer than its entry", longName, ErrorKind::Damaged},
        {"directory chain that loops", loop, ErrorKind::Damaged},
        {"compound file without a workbook stream", noWorkbook, ErrorKind::NoSheet},
        {"stream that is no BIFF", W::compoundFile(QByteArray(5000, '\x01')), ErrorKind::Damaged},
        {"record cut at the end", goodStream.left(goodStream.size() - 3), ErrorKind::Damaged},
        {"worksheet without its end", goodStream.left(goodStream.size() - 4), ErrorKind::Damaged},
        {"workbook without a worksheet", globalsOnly, ErrorKind::NoSheet},
        {"password", locked.file(), ErrorKind::Encrypted},
        {"shared string that does not exist", withCell(0x00FD, QByteArray::fromHex("0100000000000900000000")),
         ErrorKind::Damaged},
        {"MULRK whose columns do not match its values", withCell(0x00BD, QByteArray::fromHex("010000000000060000000900")),
         ErrorKind::Damaged},
        {"cell record shorter than its fields", withCell(0x0203, QByteArray::fromHex("0100000000")), ErrorKind::Damaged},
        {"text cut inside a character", withCell(0x0204, QByteArray::fromHex("01000000000005000141004200")),
         ErrorKind::Damaged},
        {"cells beyond the limit", manyCells.file(), ErrorKind::TooLarge, &fewCells},
        {"formats beyond the limit", good, ErrorKind::TooLarge, &fewStyles},
    };
    for (const auto &c : cases) {
        const QString file = save(QStringLiteral("bad.xls"), c.bytes);
        const auto r = WorkbookReader::readFile(file, c.limits ? *c.limits : WorkbookReader::Limits());
        EXPECT_EQ(r.error, c.expected) << c.what << ": " << r.detail.toStdString();
        EXPECT_FALSE(r.detail.isEmpty()) << c.what;
    }
}

// The first sheet a user sees is read: Calc's workbook with two hidden sheets
// before it, and a workbook whose only sheet is very hidden.
TEST_F(WorkbookReaderTest, HiddenSheetsArePassedOver)
{
    const auto r =
        WorkbookReader::readFile(QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/calc-hidden-sheets.xls"));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.sheetName(), QStringLiteral("档案"));
    EXPECT_EQ(allRows(r.table), (std::vector<QStringList>{{"S-1", "看得见的一"}, {"S-2", "看得见的二"}}));

    biff_test::Writer w;
    w.text(0, 0, QStringLiteral("a"));
    w.sheetVisibility(2);
    const auto none = WorkbookReader::readXls(w.file());
    EXPECT_EQ(none.error, ErrorKind::NoSheet) << none.detail.toStdString();
}

// A workbook whose structure is protected is saved encrypted with the default
// password and opens; one saved with a password of its own is refused.
TEST_F(WorkbookReaderTest, ProtectedStructureOpensAndAPasswordIsRefused)
{
    const QString data = QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/");
    const auto r = WorkbookReader::readFile(data + QStringLiteral("calc-protected-structure.xls"));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.columnNames(), (QStringList{"编号", "名称"}));
    EXPECT_EQ(allRows(r.table), (std::vector<QStringList>{{"P-1", "受保护的一"}, {"P-2", "受保护的二"}}));

    const auto locked = WorkbookReader::readFile(data + QStringLiteral("calc-password.xls"));
    EXPECT_EQ(locked.error, ErrorKind::Encrypted);
    EXPECT_TRUE(locked.detail.contains(QStringLiteral("asks for a password"))) << locked.detail.toStdString();
}

// A BIFF8 stream encrypted as Excel encrypts a workbook whose structure is
// protected: a FILEPASS after the first BOF (RC4 CryptoAPI, 40-bit keys),
// then every record's data after it encrypted with the key of its 1024-byte
// block of the stream, save BOF records and the position in BOUNDSHEET.
QByteArray cryptoApiEncrypted(const QByteArray &plain, const QString &password)
{
    using W = biff_test::Writer;
    const auto le32 = [](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        return QByteArray(b, 4);
    };
    struct Rc4
    {
        quint8 s[256], i = 0, j = 0;
        explicit Rc4(const QByteArray &key)
        {
            for (int k = 0; k < 256; ++k)
                s[k] = quint8(k);
            for (int k = 0, m = 0; k < 256; ++k) {
                m = (m + s[k] + quint8(key[k % key.size()])) & 0xFF;
                std::swap(s[k], s[m]);
            }
        }
        quint8 next()
        {
            j = quint8(j + s[++i]);
            std::swap(s[i], s[j]);
            return s[quint8(s[i] + s[j])];
        }
    };
    QByteArray pw;
    for (QChar c : password)
        pw += W::le16(c.unicode());
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray h0 = QCryptographicHash::hash(salt + pw, QCryptographicHash::Sha1);
    const auto key = [&](quint32 block) {
        return QCryptographicHash::hash(h0 + le32(block), QCryptographicHash::Sha1).left(5) + QByteArray(11, '\0');
    };
    const QByteArray verifier = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    Rc4 first(key(0));
    QByteArray sealed = verifier + QCryptographicHash::hash(verifier, QCryptographicHash::Sha1);
    for (char &c : sealed)
        c = char(quint8(c) ^ first.next());
    QByteArray header = le32(0) + le32(0) + le32(0x6801) + le32(0x8004) + le32(40) + le32(1) + le32(0) + le32(0);
    for (QChar c : QStringLiteral("Microsoft Base Cryptographic Provider v1.0"))
        header += W::le16(c.unicode());
    header += W::le16(0);
    const QByteArray filePass = W::le16(1) + W::le16(4) + W::le16(2) + le32(0) + le32(quint32(header.size())) + header
                                + le32(16) + salt + sealed.left(16) + le32(20) + sealed.mid(16);
    const QByteArray filePassRecord = W::record(0x002F, filePass);

    const qsizetype bofEnd = 4 + qFromLittleEndian<quint16>(plain.constData() + 2);
    QByteArray out = plain.left(bofEnd) + filePassRecord + plain.mid(bofEnd);
    for (qsizetype at = bofEnd + filePassRecord.size(); at + 4 <= out.size();) {
        const quint16 type = qFromLittleEndian<quint16>(out.constData() + at);
        const qsizetype length = qFromLittleEndian<quint16>(out.constData() + at + 2);
        if (type == 0x0085) // the sheet's BOF moved with the FILEPASS record
            qToLittleEndian(quint32(qFromLittleEndian<quint32>(out.constData() + at + 4) + filePassRecord.size()),
                            out.data() + at + 4);
        if (type != 0x0809) {
            for (qsizetype b = at + 4 + (type == 0x0085 ? 4 : 0); b < at + 4 + length; ++b) {
                Rc4 rc4(key(quint32(b / 1024)));
                for (qsizetype skip = b / 1024 * 1024; skip < b; ++skip)
                    rc4.next();
                out[b] = char(quint8(out[b]) ^ rc4.next());
            }
        }
        at += 4 + length;
    }
    return out;
}

// Excel's scheme for a protected structure opens as well (the default
// password), and refuses with any other password.
TEST_F(WorkbookReaderTest, CryptoApiEncryptedWorkbookOpensWithTheDefaultPasswordOnly)
{
    biff_test::Writer w;
    w.text(0, 0, QStringLiteral("名称"));
    for (int row = 1; row <= 150; ++row) // the records run over several blocks of the key
        w.text(row, 0, QStringLiteral("加密的第%1行").arg(row));
    w.number(151, 0, 42);
    const QByteArray plain = w.stream();
    ASSERT_GT(plain.size(), 3 * 1024);

    const auto r =
        WorkbookReader::readXls(biff_test::Writer::compoundFile(cryptoApiEncrypted(plain, QStringLiteral("VelvetSweatshop"))));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.rowCount(), 151);
    EXPECT_EQ(r.table.value(149, 0), QStringLiteral("加密的第150行"));
    EXPECT_EQ(r.table.value(150, 0), QStringLiteral("42"));

    const auto locked =
        WorkbookReader::readXls(biff_test::Writer::compoundFile(cryptoApiEncrypted(plain, QStringLiteral("档案"))));
    EXPECT_EQ(locked.error, ErrorKind::Encrypted);
    EXPECT_TRUE(locked.detail.contains(QStringLiteral("asks for a password"))) << locked.detail.toStdString();
}

// An Excel 95 (BIFF5) stream: a LABEL and an RSTRING whose texts go on in
// CONTINUE records are read whole.
TEST_F(WorkbookReaderTest, Biff5TextsContinuedInContinueRecordsAreReadWhole)
{
    using W = biff_test::Writer;
    const auto head = [](quint16 row) { return W::le16(row) + W::le16(0) + W::le16(0); };
    QByteArray gbk; // 档 600 times
    for (int i = 0; i < 600; ++i)
        gbk += QByteArray::fromHex("b5b5");
    const QByteArray label = head(1) + W::le16(quint16(gbk.size())) + gbk;
    const QByteArray rstring = head(2) + W::le16(quint16(gbk.size())) + gbk + QByteArray::fromHex("010000"); // one run
    const QByteArray stream =
        W::record(0x0809, W::le16(0x0500) + W::le16(0x0010) + W::le16(0) + W::le16(0)) + W::record(0x0042, W::le16(936))
        + W::record(0x0204, head(0) + W::le16(4) + QByteArray::fromHex("c3fbb3c6")) // 名称
        + W::record(0x0204, label.left(501)) + W::record(0x003C, label.mid(501, 500))
        + W::record(0x003C, label.mid(1001)) + W::record(0x00D6, rstring.left(700))
        + W::record(0x003C, rstring.mid(700)) + W::record(0x000A, {});
    const auto r = WorkbookReader::readXls(stream);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.columnNames(), QStringList{"名称"});
    EXPECT_EQ(allRows(r.table), (std::vector<QStringList>{{QString(600, QChar(0x6863))}, {QString(600, QChar(0x6863))}}));
}

// An object embedded in the workbook keeps a "Workbook" stream of its own in
// a storage; listed first in the directory, it is still not the file's.
TEST_F(WorkbookReaderTest, TheRootStoragesWorkbookIsReadNotAnEmbeddedOne)
{
    biff_test::Writer embedded, own;
    embedded.text(0, 0, QStringLiteral("嵌入的"));
    own.text(0, 0, QStringLiteral("名称"));
    own.text(1, 0, QStringLiteral("本文件的"));
    using E = biff_test::Writer::Entry;
    // Root -> storage (left: the root's Workbook) -> the embedded Workbook.
    const QByteArray file = biff_test::Writer::compoundFile(
        {E{QStringLiteral("Workbook"), 2, embedded.stream()}, E{QStringLiteral("Workbook"), 2, own.stream()},
         E{QStringLiteral("MBD0001A2B3"), 1, {}, 2, 0xFFFFFFFF, 1}},
        3);
    const auto r = WorkbookReader::readXls(file);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.table.columnNames(), QStringList{"名称"});
    EXPECT_EQ(allRows(r.table), (std::vector<QStringList>{{"本文件的"}}));
}

// ---- files, numbers and dates -----------------------------------------------------

TEST_F(WorkbookReaderTest, FilesAreToldByContentNotByName)
{
    biff_test::Writer w;
    w.text(0, 0, QStringLiteral("a"));
    w.text(1, 0, QStringLiteral("b"));
    const QString xlsNamedXlsx = save(QStringLiteral("old.xlsx"), w.file());
    const QString xlsxNamedXls = save(QStringLiteral("new.xls"),
                                      xlsxOf("<row><c t=\"inlineStr\"><is><t>a</t></is></c></row>"));
    EXPECT_TRUE(WorkbookReader::readFile(xlsNamedXlsx).ok());
    EXPECT_TRUE(WorkbookReader::readFile(xlsxNamedXls).ok());
    EXPECT_EQ(WorkbookReader::readFile(save(QStringLiteral("a.xls"), "name,value\n1,2\n")).error,
              ErrorKind::NotAWorkbook);
    EXPECT_EQ(WorkbookReader::readFile(path(QStringLiteral("missing.xls"))).error, ErrorKind::CannotRead);
    EXPECT_EQ(WorkbookReader::readFile(m_dir.path()).error, ErrorKind::CannotRead);
    WorkbookReader::Limits tiny;
    tiny.maxFileBytes = 100;
    EXPECT_EQ(WorkbookReader::readFile(xlsNamedXlsx, tiny).error, ErrorKind::TooLarge);
}

TEST(WorkbookValueTexts, NumbersDatesAndFormats)
{
    using WorkbookReader::numberText;
    using WorkbookReader::serialText;
    using Kind = WorkbookReader::NumberFormatKind;
    // Whole numbers below 2^53 as their digits, so that no two of them read
    // alike; any other number to 15 significant digits, as a spreadsheet
    // shows it.
    struct NumberCase
    {
        double value;
        const char *text;
    };
    for (const auto &c : std::vector<NumberCase>{
             {3, "3"},
             {-0.1, "-0.1"},
             {123456789012345, "123456789012345"},
             {1e15, "1000000000000000"},
             {2024010100000001, "2024010100000001"}, // an archive number of 16 digits
             {2024010100000002, "2024010100000002"},
             {-2024010100000003, "-2024010100000003"},
             {9007199254740991, "9007199254740991"}, // 2^53 - 1
             {9007199254740992, "9.00719925474099e+15"},
             {1e16, "1e+16"},
             {1e20, "1e+20"},
             {0.1 + 0.2, "0.3"},
             {100 * 1.1, "110"},
             {1.5e-7, "1.5e-07"},
             {std::nan(""), ""},
         })
        EXPECT_EQ(numberText(c.value), QString::fromLatin1(c.text)) << c.text;

    // The shortest-digit form against Qt's 15-digit general form, over
    // random doubles, short decimals, ties at the 16th digit, the edges of
    // the notations and of the double range, both signs.
    const auto general = [](double v) {
        return v == std::floor(v) && std::fabs(v) < 9007199254740992.0 ? QString::number(qint64(v))
                                                                       : QString::number(v, 'g', 15);
    };
    std::vector<double> values = {0.1, 1.0 / 3, 2.5e-7, 1e-5, 9.99999999999999e-5, 1e-4, 1.5e15, 1e16,
                                  33110032036284.25, 0.30000000000000004, 1.7976931348623157e308,
                                  std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                  std::nextafter(std::numeric_limits<double>::min(), 0.0)};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const quint64 bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        values.push_back(double(rng() % 100000000) / std::pow(10.0, double(rng() % 12)));
        values.push_back((double(rng() >> 11) + 0.5) * std::pow(2.0, double(int(rng() % 40) - 20)));
        values.push_back(double(rng() % 9007199254740992ULL));
    }
    for (int e = -6; e <= 17; ++e)
        for (double m : {1.0, 1.5, 9.99999999999999, 9.999999999999999, 1.234567890123456})
            values.push_back(m * std::pow(10.0, double(e)));
    int wrong = 0;
    for (double v : values)
        for (double signed_ : {v, -v})
            if (std::isfinite(signed_) && numberText(signed_) != general(signed_) && ++wrong <= 5)
                ADD_FAILURE() << "numberText(" << general(signed_).toStdString()
                              << ") = " << numberText(signed_).toStdString();
    EXPECT_EQ(wrong, 0);

    struct SerialCase
    {
        double serial;
        bool date1904;
        Kind kind;
        const char *text;
    };
    for (const auto &c : std::vector<SerialCase>{
             {1, false, Kind::Date, "1900-01-01"},
             {59, false, Kind::Date, "1900-02-28"},
             {60, false, Kind::Date, "1900-02-29"}, // the day the 1900 system counts but the calendar has not
             {61, false, Kind::Date, "1900-03-01"},
             // A date only shows the day its time lies in (taken to the
             // millisecond), without the time; a date with a time is rounded
             // to the second; a time shows the seconds begun.
             {45000.5, false, Kind::Date, "2023-03-15"},
             {45000 + 86399.6 / 86400, false, Kind::Date, "2023-03-15"},
             {45000 + 86399.6 / 86400, false, Kind::DateTime, "2023-03-16"},
             {45000 + 86399.4 / 86400, false, Kind::DateTime, "2023-03-15 23:59:59"},
             {45000 + 86399.9996 / 86400, false, Kind::Date, "2023-03-16"},
             {45000 + 86399.9994 / 86400, false, Kind::Date, "2023-03-15"},
             {45000.5, false, Kind::DateTime, "2023-03-15 12:00:00"},
             {59 + 86399.6 / 86400, false, Kind::Date, "1900-02-28"},
             {2958465 + 86399.6 / 86400, false, Kind::Date, "9999-12-31"},
             {0.999999, false, Kind::TimeOfDay, "23:59:59"},
             {0.5 + 1.0 / 86400, false, Kind::TimeOfDay, "12:00:01"},
             // An elapsed time is rounded to the second, counted in its
             // bracket's unit (as Calc shows [h]:mm:ss, [mm]:ss and [ss]).
             {1 + 86399.9 / 86400, false, Kind::Elapsed, "48:00:00"},
             {45356.99999999, false, Kind::Elapsed, "1088568:00:00"},
             {2.49999, false, Kind::Elapsed, "59:59:59"},
             {1.5, false, Kind::ElapsedMinutes, "2160:00"},
             {100.75 / 1440, false, Kind::ElapsedMinutes, "100:45"},
             {1.5, false, Kind::ElapsedSeconds, "129600"},
             {0.4999968 / 86400, false, Kind::ElapsedSeconds, "00"},
             // One letter in the bracket: the first number without a
             // leading zero (Calc shows [h]:mm:ss of 5.5 hours as 5:30:00).
             {5.5 / 24, false, Kind::ElapsedHour, "5:30:00"},
             {0, false, Kind::ElapsedHour, "0:00:00"},
             {45356.99999999, false, Kind::ElapsedHour, "1088568:00:00"},
             {5.75 / 1440, false, Kind::ElapsedMinute, "5:45"},
             {0.4999968 / 86400, false, Kind::ElapsedSecond, "0"},
             {0, true, Kind::Date, "1904-01-01"},
             {2958465, false, Kind::Date, "9999-12-31"},
             {1.25, false, Kind::TimeOfDay, "06:00:00"},
             {1.25, false, Kind::Elapsed, "30:00:00"},
             {45000.5, false, Kind::Plain, ""},
             {0, false, Kind::Date, ""},
             {-1, false, Kind::Date, ""},
             {2958466, false, Kind::Date, ""},
             {1e300, false, Kind::TimeOfDay, ""},
         })
        EXPECT_EQ(serialText(c.serial, c.date1904, c.kind), QString::fromLatin1(c.text)) << c.serial;

    struct FormatCase
    {
        const char *code;
        Kind kind;
    };
    for (const auto &c : std::vector<FormatCase>{
             {"yyyy/mm/dd", Kind::Date},
             {"mmm", Kind::Date},
             {"yyyy-mm-dd hh:mm", Kind::DateTime},
             {"yyyy\"年\"m\"月\"d\"日\"", Kind::Date},
             {"h:mm AM/PM", Kind::TimeOfDay},
             {"[h]:mm", Kind::ElapsedHour},
             {"[mm]:ss", Kind::ElapsedMinutes},
             {"[m]:ss", Kind::ElapsedMinute},
             {"[ss]", Kind::ElapsedSeconds},
             {"[s]", Kind::ElapsedSecond},
             {"[hh]:mm:ss", Kind::Elapsed},
             {"[$-804]yyyy\"年\"m\"月\"", Kind::Date},
             {"General", Kind::Plain},
             {"0.00E+00", Kind::Plain},
             {"[Red]#,##0.00", Kind::Plain},
             {"\"day\" 0", Kind::Plain},
             {"0\\d", Kind::Plain},
             {"0.0_m", Kind::Plain},
             {"0;[h]:mm", Kind::Plain},
         })
        EXPECT_EQ(WorkbookReader::numberFormatKind(QString::fromUtf8(c.code)), c.kind) << c.code;
    EXPECT_EQ(WorkbookReader::builtinFormatKind(14), Kind::Date);
    EXPECT_EQ(WorkbookReader::builtinFormatKind(31), Kind::Date); // yyyy"年"m"月"d"日"
    EXPECT_EQ(WorkbookReader::builtinFormatKind(22), Kind::DateTime); // m/d/yy h:mm
    EXPECT_EQ(WorkbookReader::builtinFormatKind(33), Kind::TimeOfDay);
    EXPECT_EQ(WorkbookReader::builtinFormatKind(46), Kind::ElapsedHour); // [h]:mm:ss
    EXPECT_EQ(WorkbookReader::builtinFormatKind(4), Kind::Plain);
}

// ---- the data set -------------------------------------------------------------------

TEST_F(WorkbookReaderTest, DataSetWalksTheTableLikeAQuery)
{
    const QString longText(300, QChar(0x6863)); // 600 GBK bytes
    const auto r = WorkbookReader::readXlsx(xlsxOf(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>编号</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>名称</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>" + longText.toUtf8() + "</t></is></c></row>"
        "<row r=\"4\"><c r=\"A4\"><v>3</v></c></row>"));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();

    WorkbookDataSet ds;
    ds.setTable(std::make_shared<WorkbookTable>(r.table));
    ds.Open();
    ASSERT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.Fields(1)->FieldName(), QStringLiteral("名称"));
    EXPECT_EQ(ds.Fields(0)->Size(), 255);
    EXPECT_EQ(ds.Fields(1)->Size(), 600);
    EXPECT_EQ(ds.RecordCount(), 3);
    QStringList seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName(QStringLiteral("编号")).AsString() + u'|' + ds.Fields(1)->AsString().left(1);
    EXPECT_EQ(seen, (QStringList{"1|档", "|", "3|"}));
    EXPECT_FALSE(ds.CanModify());

    ds.setTable(nullptr);
    EXPECT_FALSE(ds.Active());
    EXPECT_ANY_THROW(ds.Open());
}

} // namespace
