// The worksheet file writer: the records of the stream byte by byte, the
// layout of titles, header, data and footers, the value kinds, and what a
// refused or failed export leaves behind.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>
#include <QtEndian>
#include <cstring>

#include "ExportFixture.h"
#include "platform/DataSetErrors.h"
#include "platform/GbkText.h"
#include "reports/DatasetToExcel.h"

namespace {

// Reads a little-endian 16-bit word at byte offset `at`, the byte order every length, type and
// cell field of the stream uses.
quint16 u16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// One line per record: "BOF", "CODEPAGE n", "LABEL row,col text", "RK row,col n",
// "NUMBER row,col x", "BLANK row,col", "EOF". A record whose length, format
// index or fixed fields differ from the format says so in its line.
QStringList describe(const QByteArray &b)
{
    // Walks the stream one record at a time: a two-byte type, a two-byte length, then that many
    // payload bytes. Anything it cannot recognise or that does not fit becomes a line of its own,
    // so the tests see layout faults as text differences rather than crashes.
    QStringList out;
    int p = 0;
    while (p < b.size()) {
        // Fewer than four bytes left means even the type and length cannot be read, so the walk
        // stops here.
        if (p + 4 > b.size()) {
            out << "TRUNCATED";
            break;
        }
        const quint16 type = u16(b, p);
        const quint16 len = u16(b, p + 2);
        const QByteArray d = b.mid(p + 4, len);
        // mid() returns fewer bytes when the declared length runs past the end of the buffer. That
        // case is reported instead of being described from a short payload.
        if (d.size() != len) {
            out << "TRUNCATED";
            break;
        }
        // Advances past the header and payload before the record is described, so an unknown type
        // still moves the walk forward.
        p += 4 + len;
        // Each cell record starts with its row at offset 0, its column at 2 and its format index
        // at 4. The lambda adds " len=" or " fmt=" only when they differ from what that record
        // type is expected to carry, so a matching record prints as a bare "NAME row,col".
        auto cell = [&](const char *name, int size, quint16 format) {
            QString s = QStringLiteral("%1 %2,%3").arg(QLatin1String(name)).arg(u16(d, 0)).arg(u16(d, 2));
            if (len != size)
                s += QStringLiteral(" len=%1").arg(len);
            if (u16(d, 4) != format)
                s += QStringLiteral(" fmt=%1").arg(u16(d, 4));
            return s;
        };
        switch (type) {
        case 0x0809:
            // The BOF payload is compared as a whole against one fixed value; any other payload is
            // shown in hex so the difference is visible.
            out << (d == QByteArray::fromHex("0000100000000000") ? "BOF" : "BOF " + d.toHex());
            break;
        case 0x0042:
            out << (len == 2 ? QStringLiteral("CODEPAGE %1").arg(u16(d, 0)) : QStringLiteral("CODEPAGE len"));
            break;
        case 0x000A:
            out << (len == 0 ? "EOF" : "EOF len");
            break;
        case 0x0204: {
            const int n = u16(d, 6);
            // The text length sits at offset 6 and the text starts at 8. The expected record
            // length is therefore 8 plus that count, and the text is decoded from GBK for
            // comparison with Chinese captions.
            out << cell("LABEL", 8 + n, 0) + ' ' + Gbk::decode(d.mid(8, n));
            break;
        }
        case 0x027E: {
            const quint32 v = qFromLittleEndian<quint32>(d.constData() + 6);
            // The value is the signed 32-bit word shifted right by two, keeping 30 bits. For
            // example, a word of 6 (binary 110) has low bits 2 and prints 1. Any other low-bit
            // pattern is marked " flags".
            QString s = cell("RK", 10, 0) + ' ' + QString::number(qint32(v) >> 2);
            if ((v & 3) != 2)
                s += " flags";
            out << s;
            break;
        }
        case 0x0203: {
            double v;
            // The eight bytes are copied into a double with memcpy rather than a pointer cast. The
            // number is printed with 17 significant digits so values like -1.5 or 1e+20 compare
            // exactly.
            const quint64 bits = qFromLittleEndian<quint64>(d.constData() + 6);
            std::memcpy(&v, &bits, 8);
            out << cell("NUMBER", 14, 0) + ' ' + QString::number(v, 'g', 17);
            break;
        }
        case 0x0201:
            out << cell("BLANK", 6, 0x17);
            break;
        default:
            // Unknown record types print as "?" plus four hex digits, so an unexpected record
            // fails the comparison with its type visible.
            out << QStringLiteral("?%1").arg(type, 4, 16, QChar('0'));
        }
    }
    return out;
}

// Builds the expected lines from UTF-8 literals, so Chinese expectations compare against the
// GBK-decoded texts of describe().
QStringList lines(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l)
        out << QString::fromUtf8(s);
    return out;
}

class DatasetToExcelTest : public ExportFixture
{
protected:
    // Writes through the file export and returns the file's bytes.
    QByteArray exportBytes(const TExcelFieldArray &columns, const TExcelFieldArray &titles = nullptr,
                           const TExcelFieldArray &footers = nullptr)
    {
        // Every call writes the same file in the temporary folder, so each export replaces the
        // previous one.
        const QString path = filePath("out.XLS");
        writer.ExportToFile(path, columns, titles, footers);
        QFile f(path);
        // A missing file yields an empty array, which is how the tests recognise an export that
        // wrote nothing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TDatasetToExcel writer;
};

TEST_F(DatasetToExcelTest, StreamBytesAreExactlyTheRecordsOfTheFormat)
{
    auto q = query("SELECT QTY FROM T WHERE CODE = 'A1'");
    writer.Dataset = q.get();
    // Pins the whole stream byte for byte. The other tests go through describe() and would not
    // notice reordered fixed fields that still decode the same.
    const QByteArray expected = QByteArray::fromHex("0908 0800 0000 1000 0000 0000"   // BOF
                                                    "4200 0200 a803"                   // CODEPAGE 936 (GBK)
                                                    "0402 0c00 0000 0000 0000 0400 cafdc1bf" // LABEL 0,0 数量
                                                    "7e02 0a00 0100 0000 0000 0e000000"      // RK 1,0 3
                                                    "0a00 0000");                            // EOF
    EXPECT_EQ(exportBytes(list({{"QTY", "数量"}})).toHex(), expected.toHex());
    EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8("数据成功导出到：") + filePath("out.XLS")});
}

TEST_F(DatasetToExcelTest, NumberedExportOfTwoColumns)
{
    auto q = query("SELECT CODE AS A, NAME AS B FROM T ORDER BY CODE");
    writer.Dataset = q.get();
    // With ID set, column 0 holds the record number as RK values and every field moves one column
    // to the right.
    writer.ID = true;
    EXPECT_EQ(describe(exportBytes(list({{"A", "编号"}, {"B", "名称"}}))),
              lines({"BOF", "CODEPAGE 936", "LABEL 0,0 序号", "LABEL 0,1 编号", "LABEL 0,2 名称",
                     "RK 1,0 1", "LABEL 1,1 A1", "LABEL 1,2 合同一",
                     "RK 2,0 2", "LABEL 2,1 A2", "LABEL 2,2 图纸二",
                     "RK 3,0 3", "LABEL 3,1 A3", "BLANK 3,2",
                     "EOF"}));
}

TEST_F(DatasetToExcelTest, EachKindOfValueGetsItsRecord)
{
    db.exec("CREATE TABLE K (I INTEGER, S SMALLINT, F FLOAT, M MONEY, D DATE, B BOOLEAN, L BIGINT)");
    // The first row holds zeros, a negative small integer, a fractional money value, a date and
    // true, to show which kinds become RK, NUMBER or LABEL.
    db.exec("INSERT INTO K VALUES (0, -5, 0, 2.25, '2024-01-05', 1, 123)");
    // These values are exactly the ends of the 30-bit RK range, with NULLs in money, date and
    // bigint.
    db.exec("INSERT INTO K VALUES (536870911, -536870912, -1.5, NULL, NULL, 0, NULL)");
    // One past each RK end falls back to NUMBER. The bigint 9007199254740993 cannot be held
    // exactly in a double, and it comes out as a LABEL with all its digits.
    db.exec("INSERT INTO K VALUES (536870912, -536870913, 1e20, 0, NULL, NULL, 9007199254740993)");
    auto q = query("SELECT * FROM K ORDER BY rowid");
    writer.Dataset = q.get();
    const QStringList out = describe(
        exportBytes(list({{"I", "i"}, {"S", "s"}, {"F", "f"}, {"M", "m"}, {"D", "d"}, {"B", "b"}, {"L", "l"}})));
    // The first nine lines are skipped: BOF, CODEPAGE and the seven header labels.
    EXPECT_EQ(out.mid(9),
              lines({"RK 1,0 0", "RK 1,1 -5", "NUMBER 1,2 0", "NUMBER 1,3 2.25", "LABEL 1,4 2024-01-05",
                     "LABEL 1,5 True", "LABEL 1,6 123",
                     // The ends of the RK range, and the integers just past them.
                     "RK 2,0 536870911", "RK 2,1 -536870912", "NUMBER 2,2 -1.5", "BLANK 2,3", "BLANK 2,4",
                     "LABEL 2,5 False", "BLANK 2,6",
                     "NUMBER 3,0 536870912", "NUMBER 3,1 -536870913", "NUMBER 3,2 1e+20",
                     "NUMBER 3,3 0", "BLANK 3,4", "BLANK 3,5", "LABEL 3,6 9007199254740993",
                     "EOF"}));
}

TEST_F(DatasetToExcelTest, MemoAndBinaryColumnsGiveEmptyLabelsAndEmptyTextsBlanks)
{
    auto q = query("SELECT NOTE, PIC, NAME FROM T ORDER BY CODE");
    writer.Dataset = q.get();
    // Skips BOF, CODEPAGE and the three header labels.
    EXPECT_EQ(describe(exportBytes(list({{"NOTE", "备注"}, {"PIC", "图"}, {"NAME", "名称"}}))).mid(5),
              lines({"LABEL 1,0 ", "LABEL 1,1 ", "LABEL 1,2 合同一",
                     "BLANK 2,0", "BLANK 2,1", "LABEL 2,2 图纸二",
                     "BLANK 3,0", "BLANK 3,1", "BLANK 3,2", "EOF"}));
}

TEST_F(DatasetToExcelTest, TitlesSitAboveTheHeaderInTheColumnOfTheirIndex)
{
    auto q = query("SELECT CODE FROM T WHERE CODE = 'A1'");
    writer.Dataset = q.get();
    // Labelled titles: label in row 0, value in row 1, header in row 2. An
    // entry without a value leaves its column empty.
    const auto titled = list({{"A001", "档案编号"}, {"", "x"}, {"合同", "档案名称"}});
    // Each entry pairs a value with a label. A labelled entry writes its label in row 0 and its
    // value in row 1, both in the column of its index, so index 2 lands in column 2. The entry
    // with an empty value writes neither.
    EXPECT_EQ(describe(exportBytes(list({{"CODE", "编号"}}), titled)),
              lines({"BOF", "CODEPAGE 936", "LABEL 0,0 档案编号", "LABEL 1,0 A001", "LABEL 0,2 档案名称", "LABEL 1,2 合同",
                     "LABEL 2,0 编号", "LABEL 3,0 A1", "EOF"}));
    // Values only: the header in row 1.
    EXPECT_EQ(describe(exportBytes(list({{"CODE", "编号"}}), list({{"甲", ""}, {"乙", ""}}))),
              lines({"BOF", "CODEPAGE 936", "LABEL 0,0 甲", "LABEL 0,1 乙", "LABEL 1,0 编号", "LABEL 2,0 A1", "EOF"}));
    // A labelled title followed by a value-only one: the header still goes
    // below the labelled title's value instead of over it.
    EXPECT_EQ(describe(exportBytes(list({{"CODE", "编号"}}), list({{"A001", "档案编号"}, {"乙", ""}}))),
              lines({"BOF", "CODEPAGE 936", "LABEL 0,0 档案编号", "LABEL 1,0 A001", "LABEL 0,1 乙", "LABEL 2,0 编号",
                     "LABEL 3,0 A1", "EOF"}));
}

TEST_F(DatasetToExcelTest, FootersFollowTheDataAndShiftWithTheNumberColumn)
{
    auto q = query("SELECT QTY FROM T WHERE CODE = 'A1'");
    writer.Dataset = q.get();
    const auto footers = list({{"", ""}, {"2000", "合计"}, {"终", ""}});
    // The first footer is empty and writes nothing. The labelled footer at index 1 puts its label
    // in row 2 and its value in row 3, and the value-only footer at index 2 uses row 2. With ID
    // set, both move one column right.
    EXPECT_EQ(describe(exportBytes(list({{"QTY", "数量"}}), nullptr, footers)),
              lines({"BOF", "CODEPAGE 936", "LABEL 0,0 数量", "RK 1,0 3",
                     "LABEL 2,1 合计", "LABEL 3,1 2000", "LABEL 2,2 终", "EOF"}));
    writer.ID = true;
    EXPECT_EQ(describe(exportBytes(list({{"QTY", "数量"}}), nullptr, footers)),
              lines({"BOF", "CODEPAGE 936", "LABEL 0,0 序号", "LABEL 0,1 数量", "RK 1,0 1", "RK 1,1 3",
                     "LABEL 2,2 合计", "LABEL 3,2 2000", "LABEL 2,3 终", "EOF"}));
}

TEST_F(DatasetToExcelTest, ColumnsWithoutAFieldTakeNoColumnAndFieldsAreFoundInAnyCase)
{
    auto q = query("SELECT CODE, QTY FROM T WHERE CODE = 'A1'");
    writer.Dataset = q.get();
    // Entries with an empty field name take no column. "qty" and "Code" find QTY and CODE
    // regardless of case, and Code's empty caption still writes an empty header label.
    EXPECT_EQ(describe(exportBytes(list({{"", "空"}, {"qty", "数量"}, {"", ""}, {"Code", ""}}))),
              lines({"BOF", "CODEPAGE 936", "LABEL 0,0 数量", "LABEL 0,1 ", "RK 1,0 3", "LABEL 1,1 A1", "EOF"}));
}

TEST_F(DatasetToExcelTest, TextsAreGbkAndCutAtACharacterBoundaryToTheCellLimit)
{
    db.exec("CREATE TABLE L (S VARCHAR(1000))");
    db.exec("INSERT INTO L VALUES (:A), (:B), (:C)",
            {{"A", QString(300, 'x')}, {"B", QString::fromUtf8("档").repeated(200)},
             {"C", QString::fromUtf8("x档").repeated(100)}});
    auto q = query("SELECT S FROM L ORDER BY rowid");
    writer.Dataset = q.get();
    const QByteArray b = exportBytes(list({{"S", "长文本"}}));
    const QStringList out = describe(b);
    // Seven lines: BOF, CODEPAGE, the header, three data rows and EOF.
    ASSERT_EQ(out.size(), 7);
    EXPECT_EQ(out[2], QString::fromUtf8("LABEL 0,0 长文本"));
    // 300 ASCII characters are one byte each and are cut to 255.
    EXPECT_EQ(out[3], "LABEL 1,0 " + QString(255, 'x'));
    // Each character is two GBK bytes, so 200 of them (400 bytes) are cut to 127, or 254 bytes. A
    // 128th character would need 256 bytes and exceed the limit.
    EXPECT_EQ(out[4], "LABEL 2,0 " + QString::fromUtf8("档").repeated(127)); // 254 bytes
    // Each "x档" is three bytes, so 85 repeats fill exactly 255 bytes.
    EXPECT_EQ(out[5], "LABEL 3,0 " + QString::fromUtf8("x档").repeated(85)); // 255 bytes
    // The header label is the GBK bytes of the text.
    EXPECT_EQ(b.mid(12 + 6 + 4 + 8, 6), Gbk::encode(QString::fromUtf8("长文本")));
}

TEST_F(DatasetToExcelTest, RefusalsLeaveAnExistingFileAlone)
{
    const QString path = filePath("out.XLS");
    auto keep = [&] {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("old");
    };
    auto content = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    // A closed query is refused with the same message as having no data set at all; an open query
    // with no rows gets its own message.
    auto closed = query("SELECT CODE FROM T");
    closed->Close();
    auto empty = query("SELECT CODE FROM T WHERE CODE = 'none'");
    struct Case
    {
        DataSet *ds;
        const char *message;
    } cases[] = {{nullptr, "没有数据源"}, {closed.get(), "没有数据源"}, {empty.get(), "没有数据"}};
    for (const Case &c : cases) {
        // The file is rewritten with "old" before each case, so each refusal is checked on its
        // own.
        keep();
        prompts.clear();
        writer.Dataset = c.ds;
        EXPECT_FALSE(writer.ExportToFile(path, list({{"CODE", "编号"}}), nullptr, nullptr));
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(content(), QByteArray("old"));
    }
    QFile::remove(path);
    // Dataset still points at the empty query from the last case, so this refusal is checked
    // against a missing file and must create none.
    EXPECT_FALSE(writer.ExportToFile(path, list({{"CODE", "编号"}}), nullptr, nullptr));
    EXPECT_EQ(content(), QByteArray("<none>"));
}

TEST_F(DatasetToExcelTest, AMissingFieldRaisesAndLeavesTheDataSetAsItWas)
{
    const QString path = filePath("out.XLS");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("old");
    }
    auto q = query("SELECT CODE FROM T ORDER BY CODE");
    // Moves to record 2 first, so the test can check that the failed export returns to it and
    // re-enables controls.
    q->setRecNo(2);
    writer.Dataset = q.get();
    EXPECT_THROW(writer.ExportToFile(path, list({{"CODE", "编号"}, {"NOPE", "无"}}), nullptr, nullptr),
                 DataSetError);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_FALSE(q->ControlsDisabled());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // Only out.XLS remains, so the failed export left no other file beginning with "out" in the
    // folder.
    EXPECT_EQ(QDir(dbFolder()).entryList(QDir::Files).filter("out"), QStringList{"out.XLS"});
}

TEST_F(DatasetToExcelTest, ASuccessfulExportReplacesTheFileAndReturnsToTheRecord)
{
    const QString path = filePath("out.XLS");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The old file is 5000 bytes, much larger than the new one, so a partly overwritten file
        // would still contain leftover bytes.
        f.write(QByteArray(5000, 'z'));
    }
    auto q = query("SELECT CODE FROM T ORDER BY CODE");
    q->setRecNo(3);
    writer.Dataset = q.get();
    EXPECT_TRUE(writer.ExportToFile(path, list({{"CODE", "编号"}}), nullptr, nullptr));
    // Reads the replaced file back through a second export; seven lines mean no old bytes were
    // left behind.
    EXPECT_EQ(describe(exportBytes(list({{"CODE", "编号"}}))).size(), 7);
    EXPECT_EQ(q->RecNo(), 3);
    EXPECT_FALSE(q->ControlsDisabled());
    EXPECT_EQ(writer.FileName, path);
}

TEST_F(DatasetToExcelTest, RowsBeyondTheSixteenBitRangeAreRefused)
{
    // 65535 records and the header fill rows 0 to 65535 exactly.
    auto q = query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 65535) "
                   "SELECT x AS N FROM c");
    writer.Dataset = q.get();
    const QStringList out = describe(exportBytes(list({{"N", "n"}})));
    // 65539 lines are BOF, CODEPAGE, the header, 65535 records and EOF. Index 65537 is the last
    // record, at row 65535.
    ASSERT_EQ(out.size(), 65539);
    EXPECT_EQ(out[65537], "RK 65535,0 65535");
    EXPECT_EQ(out.last(), "EOF");

    prompts.clear();
    QFile::remove(filePath("out.XLS"));
    // A value-only title pushes the header to row 1 and the last record to row 65536, which is
    // refused. The file was removed beforehand, so the empty result shows nothing was written.
    EXPECT_TRUE(exportBytes(list({{"N", "n"}}), list({{"一", ""}})).isEmpty());
    EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8("数据超过65536行,不能导出成Excel文件")});
}

TEST_F(DatasetToExcelTest, WriteToStreamStartsAtTheTopLeftEachTime)
{
    auto q = query("SELECT QTY FROM T WHERE CODE = 'A1'");
    writer.Dataset = q.get();
    writer.Columns = list({{"QTY", "数量"}});
    writer.Titles = nullptr; // lists set by hand may be missing
    writer.Footers = nullptr;
    for (int round = 0; round < 2; ++round) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Titles and Footers are null here, and WriteToStream must accept lists left unset.
        EXPECT_TRUE(writer.WriteToStream(buffer));
        EXPECT_EQ(describe(bytes), lines({"BOF", "CODEPAGE 936", "LABEL 0,0 数量", "RK 1,0 3", "EOF"}));
    }
    // Row is 2 after the second round as after the first. Each write therefore started again at
    // row 0 instead of continuing from where the last one ended.
    EXPECT_EQ(writer.Row, 2);
}

// A reader that does not assume GBK (LibreOffice in the C locale) takes the
// texts' code page from the file and reads the Chinese texts intact.
TEST_F(DatasetToExcelTest, AReaderInTheCLocaleReadsTheChineseTexts)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Skips instead of failing, since the check needs an external reader.
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the worksheet file is not read back";
    auto q = query("SELECT CODE, NAME FROM T ORDER BY CODE");
    writer.Dataset = q.get();
    writer.ID = true;
    ASSERT_FALSE(exportBytes(list({{"CODE", "编号"}, {"NAME", "名称"}})).isEmpty());

    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Forcing the C locale means the reader cannot take GBK from the environment; it can only use
    // the CODEPAGE record.
    for (const char *name : {"LC_ALL", "LANG", "LANGUAGE", "LC_CTYPE"})
        env.insert(QString::fromLatin1(name), QStringLiteral("C"));
    // HOME and the user installation point into the temporary folder, so the conversion uses a
    // fresh profile there.
    env.insert(QStringLiteral("HOME"), dbFolder());
    office.setProcessEnvironment(env);
    office.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(filePath("office")).toString(),
                           "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                           filePath("csv"), filePath("out.XLS")});
    // Allows up to 180 seconds, since a first start with a fresh profile can be slow.
    ASSERT_TRUE(office.waitForFinished(180000)) << "LibreOffice did not finish";
    QFile csv(filePath("csv/out.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    // The output is decoded as UTF-8 and split into lines, skipping empty ones.
    const QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList cleaned;
    for (const QString &r : rows)
        cleaned << QString(r).remove(QLatin1Char('\r')).remove(QLatin1Char('"'));
    // The last row ends with an empty field, matching the BLANK written for its empty name.
    EXPECT_EQ(cleaned, lines({"序号,编号,名称", "1,A1,合同一", "2,A2,图纸二", "3,A3,"}));
}

} // namespace
