#pragma once
// Printing fixtures: the current printer writes PDF files (whatever printers
// the machine has), a list template of three pages for 25 records, and PDF
// files read back as a page count.
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QtEndian>

#include "RunTimeTestSupport.h"
#include "platform/PrinterDevice.h"

namespace print_test {

using runtime_test::u8;

// The number of pages of a PDF file Qt wrote (its page objects); -1 when the
// file is missing.
inline int pdfPageCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(f.readAll());
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b"));
    return int(text.count(page));
}

// The template's paper in its trailer (the last 20 bytes): paper size code,
// orientation, paper length and width in tenths of a millimetre.
inline QByteArray withPaper(QByteArray bytes, int paperSize, int orientation, int length = 0, int width = 0)
{
    char *trailer = bytes.data() + bytes.size() - report_stream::TrailerSize;
    qToLittleEndian<qint32>(paperSize, trailer);
    qToLittleEndian<qint32>(orientation, trailer + 4);
    qToLittleEndian<qint32>(length, trailer + 8);
    qToLittleEndian<qint32>(width, trailer + 12);
    return bytes;
}

class PrintTest : public runtime_test::RunTimeTest
{
protected:
    void SetUp() override
    {
        RunTimeTest::SetUp();
        printer_device::currentPrinter().setOutputFormat(QPrinter::PdfFormat);
    }
    void TearDown() override
    {
        printer_device::setInstalledCheck({});
        TReportRunTime::SetPageSetupEditor({});
        TReportRunTime::SetDesignerOpener({});
        RunTimeTest::TearDown();
    }

    // Header (with the company cell), detail line, page footer with the page
    // numbers, and a grand total on the last page. Every line is 20 px high:
    // a page of 280 px holds 11 rows, so 25 records make pages of 11, 11, 3.
    QByteArray listTemplate(int pageHeight = 280)
    {
        runtime_test::PageDef page;
        page.height = pageHeight;
        return runtime_test::templateBytes({{"档案清单", "<单位名称>", ""},
                                            {"`序号", "[名称]", "[金额]"},
                                            {"`PAGENUM/", "", ""},
                                            {"合计", "", "`SUM(3)"}},
                                           page);
    }

    void setUpFields(TReportRunTime &rt)
    {
        auto fields = makeSharedArray<TPrintFields>();
        fields->push_back({"NAME", u8("名称"), "D", false, true});
        fields->push_back({"AMOUNT", u8("金额"), "D", false, true});
        rt.PrintFields = fields;
        rt.SetVarValue(u8("单位名称"), u8("档案室"));
    }

    // The list template loaded, the detail table holding `records` rows bound
    // as "D".
    void prepareList(TReportRunTime &rt, int records, const QByteArray &bytes = {})
    {
        setUpFields(rt);
        ASSERT_TRUE(rt.LoadFromBytes(bytes.isEmpty() ? listTemplate() : bytes));
        if (records > 0)
            fillDetail(records);
        detail = openDetail();
        rt.RegisterDataSet("D", detail.get());
    }

    // The texts of page `n` of the run time's page cache.
    static QStringList pageTexts(TReportRunTime &rt, int n)
    {
        EXPECT_TRUE(rt.SelectPage(n));
        return runtime_test::lineTexts(rt.PageLines());
    }

    std::unique_ptr<SqlQuery> detail;
};

} // namespace print_test
