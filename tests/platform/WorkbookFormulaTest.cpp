// Formulas whose result a workbook does not hold: what the libraries and
// LibreOffice write (tests/data/workbooks/formula-books.py), formula texts
// of an .xlsx, chains of formulas in either order, and the limits the
// computation is charged to.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <zip.h>

#include <algorithm>
#include <map>
#include <set>

#include "BiffWorkbook.h"
#include "support/WorkbookVariants.h"
#include "platform/WorkbookReader.h"

using WorkbookReader::ErrorKind;

namespace {

const QString Data = QStringLiteral(VEL_SOURCE_DIR "/tests/data/workbooks/");

std::vector<QStringList> allRows(const WorkbookTable &t)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < t.rowCount(); ++r)
        rows.push_back(t.rowValues(r));
    return rows;
}

// Every cell is marked as an error value exactly where it reads as one of the marks.
void expectMarksAreErrors(const WorkbookTable &t, const char *what)
{
    for (int row = 0; row < t.rowCount(); ++row)
        for (int col = 0; col < t.columnCount(); ++col) {
            const QString v = t.value(row, col);
            EXPECT_EQ(t.isError(row, col), v == WorkbookReader::notHeldText() || v == WorkbookReader::notKnownHeldText())
                << what << " " << row << "," << col;
        }
}

// An .xlsx of one sheet (`sheetData` as it stands), asking to be computed on
// opening when `computeOnLoad`.
QByteArray xlsxOf(const QByteArray &sheetData, bool computeOnLoad)
{
    std::map<std::string, QByteArray> parts;
    parts["xl/workbook.xml"] = QByteArray("<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"s\" r:id=\"rId1\"/></sheets>")
                               + (computeOnLoad ? "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/>" : "")
                               + "</workbook>";
    parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/worksheet\" Target=\"s.xml\"/></Relationships>";
    parts["xl/s.xml"] = "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>";
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("book.xlsx"));
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    if (!z)
        return {};
    for (const auto &[name, data] : parts) {
        zip_source_t *src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QByteArray xmlEscaped(const QString &s) { return s.toHtmlEscaped().toUtf8(); }

// BIFF8 expression tokens.
QByteArray ref(int row, int col)
{
    return QByteArray(1, char(0x24)) + biff_test::Writer::le16(quint16(row)) + biff_test::Writer::le16(quint16(col));
}
QByteArray str(const QByteArray &latin) { return QByteArray(1, 0x17) + char(latin.size()) + char(0) + latin; }
const QByteArray Join(1, 0x08);
QByteArray concatenate(int count) { return QByteArray(1, 0x42) + char(count) + biff_test::Writer::le16(336); }

// ---- what the libraries and LibreOffice write ----------------------------------------

// openpyxl leaves a formula's <v> empty, XlsxWriter writes 0 in it, and both
// ask to be computed on opening: the joins of texts and cells are computed,
// =1.5, B3*1.5 and a reference to =1.5 too, as Calc computes them.
TEST(WorkbookFormulas, XlsxFormulasWithoutASavedResultAreComputed)
{
    const std::vector<QStringList> expected = {
        {"OP-1", "1", "关于第1号文件", "OP-1备注", "1.5"},
        {"OP-2", "2", "关于第2号文件", "OP-2备注", "3"},
        {"OP-3", "3", "关于第3号文件", "OP-3备注", "1.5"},
    };
    for (const char *file : {"formula-openpyxl.xlsx", "formula-xlsxwriter.xlsx"}) {
        const auto r = WorkbookReader::readFile(Data + QString::fromLatin1(file));
        ASSERT_TRUE(r.ok()) << file << ": " << r.detail.toStdString();
        EXPECT_EQ(r.table.columnNames(), (QStringList{"档案编号", "序号", "档案名称", "备注", "金额"})) << file;
        EXPECT_EQ(allRows(r.table), expected) << file;
        expectMarksAreErrors(r.table, file);
    }
}

// LibreOffice converting an XlsxWriter file without computing it saves 0 as
// every result, texts among them: nothing it saved is taken, each formula
// is computed as Calc computes it (ROW()-1, the error of 1/0 and of a text
// joined to it, texts joined to cells). Computed and saved by LibreOffice,
// zeros next to saved texts are results; in a file whose every result is 0
// the zeros IF gives are computed.
TEST(WorkbookFormulas, XlsFormulasOfAWriterThatComputedNothingAreComputed)
{
    const QString div = QStringLiteral("#DIV/0!");
    struct Case
    {
        const char *file;
        std::vector<QStringList> rows;
    };
    const std::vector<Case> cases = {
        {"calc-formula-uncomputed.xls",
         {{"1", "第1号文件", "1.5", div, div, "T-1", "T-1号"},
          {"2", "第2号文件", "3", div, div, "T-2", "T-2号"},
          {"3", "第3号文件", "4.5", div, div, "T-3", "T-3号"}}},
        {"calc-formula-zeros.xls", {{"1", "0", "第1号"}, {"2", "0", "第2号"}, {"3", "30", "第3号"}, {"4", "40", "第4号"}}},
        {"calc-formula-only-zeros.xls", {{"合同1", "1", "0"}, {"合同2", "2", "0"}}},
    };
    for (const Case &c : cases) {
        const auto r = WorkbookReader::readFile(Data + QString::fromLatin1(c.file));
        ASSERT_TRUE(r.ok()) << c.file << ": " << r.detail.toStdString();
        EXPECT_EQ(allRows(r.table), c.rows) << c.file;
        for (int row = 0; row < r.table.rowCount(); ++row)
            for (int col = 0; col < r.table.columnCount(); ++col)
                EXPECT_EQ(r.table.isError(row, col), r.table.value(row, col) == div) << c.file << " " << row << "," << col;
    }
}

// LibreOffice's view of a book once it has computed it (a CSV of the cells
// as shown, written by formula-writers.py: no cell holds a comma).
std::vector<QStringList> shownRows(const char *csvName)
{
    QFile csv(Data + QString::fromLatin1(csvName));
    EXPECT_TRUE(csv.open(QIODevice::ReadOnly | QIODevice::Text)) << csvName;
    std::vector<QStringList> rows;
    for (const QString &line : QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(u','));
    return rows;
}

// Each cell of `file` reads as LibreOffice shows it (`shown`, titles first),
// but those `marked` as not held; an error value is marked as one.
void expectShown(const char *file, const std::vector<QStringList> &shown, const std::set<std::pair<int, int>> &marked)
{
    const auto r = WorkbookReader::readFile(Data + QString::fromLatin1(file));
    ASSERT_TRUE(r.ok()) << file << ": " << r.detail.toStdString();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(r.table.columnNames(), shown[0]) << file;
    ASSERT_EQ(r.table.rowCount(), int(shown.size()) - 1) << file;
    for (int row = 0; row < r.table.rowCount(); ++row)
        for (int col = 0; col < int(shown[std::size_t(row) + 1].size()); ++col) {
            const QString cell = shown[std::size_t(row) + 1][col];
            const bool mark = marked.count({row, col}) > 0;
            EXPECT_EQ(r.table.value(row, col), mark ? WorkbookReader::notHeldText() : cell) << file << " " << row << "," << col;
            EXPECT_EQ(r.table.isError(row, col), mark || cell.startsWith(u'#')) << file << " " << row << "," << col;
        }
}

// The lookups book (tests/data/workbooks/formula-writers.py) converted
// without computing by LibreOffice (.xls and .xlsx) and by gnumeric: each
// formula is computed and reads as LibreOffice shows it once it has
// computed the book (calc-lookups-shown.csv), VLOOKUP's #N/A among them,
// ROUND of 2.675 and 12.345 among them (scaled, they are halves, as Calc
// scales them), except where the programs part, which is marked: ROUND of
// 1.005 (scaled, a binary fraction just below a half) and VLOOKUP of an
// empty cell (with the IFERROR over it); so is IFERROR in an .xls, where
// it is no function of the file's own but a name the writer adds. In an
// .xls, VLOOKUP's table may stand on another sheet (its own formulas are
// not computed there, and taken as saved where the writer is believed).
TEST(WorkbookFormulas, LookupsAndTheOtherFunctionsReadAsCalcComputesThem)
{
    const std::vector<QStringList> shown = shownRows("calc-lookups-shown.csv");
    ASSERT_EQ(shown.size(), 7u);
    const auto column = [&shown](const char *title) { return int(shown[0].indexOf(QString::fromUtf8(title))); };
    for (const char *file : {"calc-converted-lookups.xls", "calc-converted-lookups.xlsx", "gnumeric-converted-lookups.xls"}) {
        std::set<std::pair<int, int>> marked = {{1, column("两位")}, {4, column("类别名")}, {4, column("有名")}};
        if (QByteArray(file).endsWith(".xls"))
            for (int row = 0; row < 6; ++row)
                marked.insert({row, column("有名")});
        expectShown(file, shown, marked);
    }
    for (const char *file : {"calc-converted-other-sheet.xls", "gnumeric-converted-other-sheet.xls"})
        expectShown(file, shownRows("calc-other-sheet-shown.csv"), {});
}

// A reference to another sheet whose BOUNDSHEET points anywhere but to a
// worksheet's BOF record (the globals', the middle of a record, past the
// end, a worksheet cut short) gives no value: its formulas are marked, and
// the sheet read stays as it is.
TEST(WorkbookFormulas, AnotherSheetThatCannotBeReadGivesNoValue)
{
    const QByteArray stream = workbook_variants::workbookStream(Data + QStringLiteral("gnumeric-converted-other-sheet.xls"));
    // The second BOUNDSHEET's position field, and where it points.
    qsizetype at = 0, field = -1;
    int sheets = 0;
    while (at + 4 <= stream.size() && field < 0) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        if (type == 0x0085 && ++sheets == 2)
            field = at + 4;
        at += 4 + qFromLittleEndian<quint16>(stream.constData() + at + 2);
    }
    ASSERT_GT(field, 0);
    const quint32 codes = qFromLittleEndian<quint32>(stream.constData() + field);
    const auto pointedAt = [&](quint32 position, qsizetype keep = -1) {
        QByteArray s = stream;
        qToLittleEndian(position, s.data() + field);
        return keep < 0 ? s : s.left(keep);
    };
    const QString no = WorkbookReader::notHeldText();
    struct Case
    {
        const char *what;
        QByteArray stream;
    };
    const std::vector<Case> cases = {
        {"the globals' BOF", pointedAt(0)},
        {"the middle of a record", pointedAt(codes + 6)},
        {"past the end", pointedAt(quint32(stream.size()) + 100)},
        {"the last bytes", pointedAt(quint32(stream.size() - 4))},
        {"a worksheet cut short", pointedAt(codes, codes + 40)},
    };
    for (const Case &c : cases) {
        const auto r = WorkbookReader::readXls(c.stream);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.detail.toStdString();
        ASSERT_EQ(r.table.rowCount(), 5) << c.what;
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(r.table.value(row, 2), no) << c.what << " " << row;
            EXPECT_EQ(r.table.value(row, 4), QStringLiteral("第%1行").arg(row + 2)) << c.what << " " << row;
        }
    }
}

// ---- who wrote the workbook ----------------------------------------------------------

// gnumeric writes the BOF record's build, year, history and lowest version
// as Excel 2002 did, and saves a book it converted without computing it:
// a 0 an INDEX gives (not computed here) in a book it computed cannot be
// told from one it did not (marked), numbers other than 0 are results.
// Excel 2000 and later write a RECALCID record, the engine that last
// computed the book, which gnumeric never writes: Excel's book, made here
// from gnumeric's with the RECALCID Excel 2002 and 2003 write (engine
// 92512) put where Excel puts it, is believed, zeros included. An .xlsx is
// told by the Application of its docProps/app.xml: LibreOffice's zeros
// cannot be told, Excel's are believed, and where no Application is named
// the mark says the writer cannot be told.
TEST(WorkbookFormulas, AZeroIsBelievedWhereTheFileNamesAWriterThatComputes)
{
    const QString unsure = WorkbookReader::notKnownHeldText(), unnamed = WorkbookReader::notKnownWriterText();
    const auto prices = [](const WorkbookReader::Result &r) {
        QStringList column;
        for (int row = 0; row < r.table.rowCount(); ++row)
            column << r.table.value(row, 2) + (r.table.isError(row, 2) ? "!" : "");
        return column;
    };
    const QStringList believed = {"0", "0", "7", "8", "9"};

    const QByteArray stream = workbook_variants::workbookStream(Data + QStringLiteral("gnumeric-recalc-index.xls"));
    const auto asGnumeric = WorkbookReader::readXls(stream);
    ASSERT_TRUE(asGnumeric.ok()) << asGnumeric.detail.toStdString();
    EXPECT_EQ(prices(asGnumeric), (QStringList{unsure + "!", unsure + "!", "7", "8", "9"}));
    const auto asExcel = WorkbookReader::readXls(workbook_variants::withExcelRecalcId(stream));
    ASSERT_TRUE(asExcel.ok()) << asExcel.detail.toStdString();
    EXPECT_EQ(prices(asExcel), believed);

    QFile calc(Data + QStringLiteral("calc-recalc-index.xlsx"));
    ASSERT_TRUE(calc.open(QIODevice::ReadOnly));
    const QByteArray xlsx = calc.readAll();
    struct Case
    {
        const char *what;
        QByteArray appXml; // null: none
        QStringList prices;
    };
    const QByteArray excel = workbook_variants::appXml("<Application>Microsoft Excel</Application>");
    const QByteArray nameless = workbook_variants::appXml("<TotalTime>0</TotalTime>");
    const std::vector<Case> cases = {
        {"as LibreOffice wrote it", xlsx, {unsure + "!", unsure + "!", "7", "8", "9"}},
        {"naming Excel", excel, believed},
        {"naming no application", nameless, {unnamed + "!", unnamed + "!", "7", "8", "9"}},
        {"without app.xml", QByteArray(), {unnamed + "!", unnamed + "!", "7", "8", "9"}},
    };
    for (const Case &c : cases) {
        const auto r = WorkbookReader::readXlsx(c.appXml.data() == xlsx.data() ? xlsx : workbook_variants::withPart(xlsx, "docProps/app.xml", c.appXml));
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.detail.toStdString();
        EXPECT_EQ(prices(r), c.prices) << c.what;
    }
}

// ---- formula texts of an .xlsx -------------------------------------------------------

// What is computed of a formula's text, in a workbook that asks to be
// computed on opening (its <v> is not taken) and in one that holds its
// results (an empty <v> is no result; an empty text result is one).
TEST(WorkbookFormulas, XlsxFormulaTextsAreComputedWithinWhatIsExact)
{
    const QString no = WorkbookReader::notHeldText();
    struct Case
    {
        QString formula;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"A1&\"-\"&B1", "文本-7"},
        {"$A$1 & \" \" & $B1", "文本 7"},
        {"\"说\"\"是\"\"\"&A1", "说\"是\"文本"},
        {"concatenate(A1, (\"x\"), B1&C1)", "文本x7"},
        {"((A1))", "文本"},
        {"C1", "0"},          // an empty cell
        {"A1&C1", "文本"},
        {"B1", "7"},
        {"D1&\"\"", no},       // 0.5 has no exact text
        {"A5", "文本!"},       // a formula, computed in turn
        {"B1*2", "14"},
        {"SUM(B1)", "7"},
        {"s!A1", no},
        {"A1:B1", no},
        {"-B1", "-7"},
        {"B1/(C1)", "#DIV/0!"},
        {"IF(B1>=7,A1,1/0)&\"!\"", "文本!"},
        {"IF(A1=\"文本\",LEN(A1&B1),\"否\")", "3"},
        {"IF(A1<\"x\",1,2)", no},  // texts are not ordered here
        {"B1<A1", "TRUE"},       // a number is less than a text
        {"MID(A1,0,1)", no},      // Calc's Err:502
        {"E1&\"x\"", no},         // Calc joins TRUE as 1, Excel as TRUE
        {"SUM(B1:D1)+0.1+0.2-0.3", "7.5"},
        {"VLOOKUP(B1,A1:B1,2,0)", "#N/A"},
        {"VLOOKUP(\"文本\",A1:B1,2,FALSE)", "7"},
        {"VLOOKUP(\"文*\",A1:B1,2,FALSE)", no},  // a wildcard
        {"VLOOKUP(8,B1:D1,1)", "7"},               // the nearest below
        {"VLOOKUP(6,B1:D1,1)", "#N/A"},
        {"VLOOKUP(7,B1:D1,2,0)", no},              // an empty cell: 0 to Excel, empty to Calc
        {"MAX(A1:D1)+COUNTA(A1:D1)", "10"},        // a text and an empty cell passed over
        {"COUNT(A1:E1)", no},                      // a boolean in a range
        {"IFERROR(B1/C1,\"除零\")", "除零"},
        {"AND(B1>1,ISBLANK(C1),NOT(ISBLANK(A1)))", "TRUE"},
        {"ROUND(D1,0)&MOD(-7,B1-4)&INT(-D1)", "12-1"},
        {"MOD(B1,D1)", no},                        // not whole
        {"UPPER(\"straße\")", no},               // a case a language decides
        {"TRIM(\"  a   b \")&LOWER(\"AB\")", "a bab"},
        {"\"open", no},
        {"CONCATENATE()", no},
        {"A1&", no},
        {"名称", no},
    };
    QByteArray titles, row2;
    for (std::size_t i = 5; i < std::min<std::size_t>(cases.size(), 26); ++i)
        titles += "<c r=\"" + QByteArray(1, char('A' + i)) + "1\" t=\"inlineStr\"><is><t>t</t></is></c>";
    for (std::size_t i = 0; i < cases.size(); ++i)
        row2 += "<c r=\"" + QByteArray(1, char('A' + i % 26)) + QByteArray::number(2 + int(i) / 26) + "\"><f>"
                + xmlEscaped(cases[i].formula) + "</f><v>0</v></c>";
    const QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>文本</t></is></c><c r=\"B1\"><v>7</v></c>"
                             "<c r=\"D1\"><v>0.5</v></c><c r=\"E1\" t=\"b\"><v>1</v></c>" + titles + "</row>"
                             "<row r=\"2\">" + row2 + "</row>"
                             "<row r=\"5\"><c r=\"A5\"><f>A1&amp;\"!\"</f><v>0</v></c></row>";
    const auto r = WorkbookReader::readXlsx(xlsxOf(sheet, true));
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int row = int(i) / 26, col = int(i % 26);
        EXPECT_EQ(r.table.value(row, col), cases[i].expected) << cases[i].formula.toStdString();
        EXPECT_EQ(r.table.isError(row, col), cases[i].expected == no || cases[i].expected.startsWith(u'#'))
            << cases[i].formula.toStdString();
    }

    // Held results are taken as they stand; an empty <v> is none, except for
    // the empty text of a text result; a text result without a <v> is none
    // either; a shared formula's other cells carry no text to compute.
    const QByteArray held = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c>"
                            "<c r=\"B1\" t=\"inlineStr\"><is><t>i</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>j</t></is></c>"
                            "<c r=\"D1\" t=\"inlineStr\"><is><t>k</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>l</t></is></c>"
                            "<c r=\"F1\" t=\"inlineStr\"><is><t>m</t></is></c></row>"
                            "<row r=\"2\"><c r=\"A2\"><f>B2*2</f><v>0</v></c><c r=\"B2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>saved</v></c>"
                            "<c r=\"C2\" t=\"str\"><f>IF(1,\"\",\"x\")</f><v></v></c><c r=\"D2\"><f>\"x\"&amp;A2</f><v></v></c>"
                            "<c r=\"E2\" t=\"str\"><f>A1&amp;\"!\"</f></c><c r=\"F2\" t=\"str\"><f>T(A1)</f></c></row>"
                            "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" ref=\"A3:A4\" si=\"0\">\"s\"&amp;B1</f><v>si</v></c></row>"
                            "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/><v></v></c><c r=\"B4\"><f>A2</f></c></row>";
    const auto h = WorkbookReader::readXlsx(xlsxOf(held, false));
    ASSERT_TRUE(h.ok()) << h.detail.toStdString();
    EXPECT_EQ(allRows(h.table), (std::vector<QStringList>{
                                    {"0", "saved", "", "x0", "h!", no}, {"si", "", "", "", "", ""}, {no, "0", "", "", "", ""}}));
    expectMarksAreErrors(h.table, "held");
}

// ---- chains and limits ---------------------------------------------------------------

// A chain of 70 formulas (each joins "x" to the one above it) gives the same
// values whichever end the file writes first; formulas that come back to
// themselves, two or a hundred of them, have none.
TEST(WorkbookFormulas, AChainIsComputedInEitherOrderAndARingIsNot)
{
    const int length = 70;
    for (const bool endFirst : {true, false}) {
        biff_test::Writer w;
        w.text(0, 0, QStringLiteral("链"));
        w.text(1, 0, QStringLiteral("s"));
        for (int i = 0; i < length; ++i) {
            const int row = endFirst ? length + 1 - i : 2 + i;
            w.formulaNumber(row, 0, 0, biff_test::Writer::General, ref(row - 1, 0) + str("x") + Join);
        }
        const auto r = WorkbookReader::readXls(w.stream());
        ASSERT_TRUE(r.ok()) << r.detail.toStdString();
        ASSERT_EQ(r.table.rowCount(), length + 1);
        for (int row = 0; row <= length; ++row)
            EXPECT_EQ(r.table.value(row, 0), QStringLiteral("s") + QString(row, u'x')) << row << (endFirst ? " end first" : "");
    }
    // The same chain in an .xlsx that asks to be computed, end first.
    QByteArray rows = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>s</t></is></c></row>";
    for (int i = 0; i < length; ++i) {
        const int row = length + 2 - i; // 1-based
        rows += "<row r=\"" + QByteArray::number(row) + "\"><c r=\"A" + QByteArray::number(row) + "\"><f>A"
                + QByteArray::number(row - 1) + "&amp;\"x\"</f><v></v></c></row>";
    }
    const auto x = WorkbookReader::readXlsx(xlsxOf("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>链</t></is></c></row>" + rows, true));
    ASSERT_TRUE(x.ok()) << x.detail.toStdString();
    for (int row = 0; row <= length; ++row)
        EXPECT_EQ(x.table.value(row, 0), QStringLiteral("s") + QString(row, u'x')) << row << " xlsx";

    for (const int ring : {2, 100}) {
        biff_test::Writer w;
        w.text(0, 0, QStringLiteral("环"));
        for (int i = 0; i < ring; ++i)
            w.formulaNumber(1 + i, 0, 0, biff_test::Writer::General, ref(1 + (i + 1) % ring, 0) + str("x") + Join);
        const auto r = WorkbookReader::readXls(w.stream());
        ASSERT_TRUE(r.ok()) << r.detail.toStdString();
        for (int row = 0; row < ring; ++row)
            EXPECT_EQ(r.table.value(row, 0), WorkbookReader::notHeldText()) << ring << ": " << row;
    }
}

// What the computation holds is charged to the limits as the table is: the
// computed texts (here a text doubled up to 32,640 characters, then joined
// to by 40 formulas that one CONCATENATE written before them refers to), and
// the sheet's values read again for a formula.
TEST(WorkbookFormulas, WhatTheComputationHoldsIsChargedToTheLimits)
{
    biff_test::Writer texts;
    texts.text(0, 0, QStringLiteral("文"));
    QByteArray all;
    for (int i = 0; i < 40; ++i)
        all += ref(10 + i, 0);
    texts.formulaNumber(1, 0, 0, biff_test::Writer::General, all + concatenate(40));
    texts.formulaNumber(2, 0, 0, biff_test::Writer::General, str(QByteArray(255, 'a')));
    for (int row = 3; row <= 9; ++row)
        texts.formulaNumber(row, 0, 0, biff_test::Writer::General, ref(row - 1, 0) + ref(row - 1, 0) + Join);
    for (int i = 0; i < 40; ++i)
        texts.formulaNumber(10 + i, 0, 0, biff_test::Writer::General, ref(9, 0) + str("x") + Join);
    WorkbookReader::Limits limits;
    const auto whole = WorkbookReader::readXls(texts.stream(), limits);
    ASSERT_TRUE(whole.ok()) << whole.detail.toStdString();
    EXPECT_EQ(whole.table.value(8, 0), QString(255 * 128, u'a'));
    EXPECT_EQ(whole.table.value(9, 0), QString(255 * 128, u'a') + u'x');
    EXPECT_EQ(whole.table.value(0, 0), WorkbookReader::notHeldText()); // 40 times 32,641 characters is too long a text
    // The table's texts (1.4 million characters, 2.8 MB) fit, not with the
    // computation's beside them.
    limits.maxHeldBytes = 4 * 1024 * 1024;
    const auto texts2 = WorkbookReader::readXls(texts.stream(), limits);
    EXPECT_EQ(texts2.error, ErrorKind::TooLarge) << texts2.detail.toStdString();
    EXPECT_EQ(texts2.limit, WorkbookReader::Limit::HeldBytes);

    biff_test::Writer numbers;
    numbers.text(0, 0, QStringLiteral("数"));
    numbers.text(0, 1, QStringLiteral("号"));
    for (int row = 1; row <= 2000; ++row)
        numbers.number(row, 0, row);
    numbers.formulaNumber(1, 1, 0, biff_test::Writer::General, ref(1, 0) + str("h") + Join);
    // The values read again are held beside the table, charged to the
    // memory: the cells are counted once each (and the two shared strings).
    limits = {};
    limits.maxCells = 2004;
    const auto counted = WorkbookReader::readXls(numbers.stream(), limits);
    EXPECT_EQ(counted.error, ErrorKind::TooLarge) << counted.detail.toStdString();
    EXPECT_EQ(counted.limit, WorkbookReader::Limit::Cells);
    limits.maxCells = 2005;
    const auto fits = WorkbookReader::readXls(numbers.stream(), limits);
    ASSERT_TRUE(fits.ok()) << fits.detail.toStdString();
    EXPECT_EQ(fits.table.value(0, 1), "1h");
}

} // namespace
