// Printing the pages of a report: print at once and through the print dialog
// into PDF files, the page range, the template's paper on the printer, the
// refusals and errors, and how one page is drawn on the printer's sheet.
#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>

#include "PrintTestSupport.h"

using namespace print_test;

namespace {

class ReportPrintTest : public PrintTest
{
};

TEST_F(ReportPrintTest, PrintsEveryPageAtOnceIntoTheFileAskedFor)
{
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    prepareList(rt, 25);
    const QString pdf = filePath("list.pdf");
    rec.answerFile(pdf);

    EXPECT_TRUE(rt.Print(1));
    EXPECT_EQ(pdfPageCount(pdf), 3);
    EXPECT_EQ(rt.ReportTitle, u8("未命名报表")) << "an untitled job keeps the title it was given";
    EXPECT_TRUE(rt.DataSets().isEmpty()) << "printing releases the bindings";
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();

    // A second job asks for its own file again rather than overwriting the first.
    const QString second = filePath("again");
    rec.answerFile(second);
    rt.ReportTitle = u8("借阅清单");
    rt.RegisterDataSet("D", detail.get());
    EXPECT_TRUE(rt.Print(1));
    EXPECT_EQ(pdfPageCount(second + ".pdf"), 3) << "a name without suffix gets .pdf";
    EXPECT_EQ(rt.ReportTitle, u8("借阅清单"));
}

TEST_F(ReportPrintTest, PrintDialogOffersEveryPageAndPrintsTheChosenRange)
{
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    prepareList(rt, 25);
    const QString pdf = filePath("range.pdf");
    rec.onDialog([&](QDialog *d) {
        auto *dialog = qobject_cast<QPrintDialog *>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        EXPECT_EQ(dialog->minPage(), 1);
        EXPECT_EQ(dialog->maxPage(), 3);
        EXPECT_EQ(dialog->printer()->printRange(), QPrinter::AllPages) << "preset to all pages";
        dialog->printer()->setOutputFileName(pdf);
        dialog->printer()->setPrintRange(QPrinter::PageRange);
        dialog->printer()->setFromTo(2, 3);
        return int(QDialog::Accepted);
    });

    EXPECT_TRUE(rt.Print(0));
    EXPECT_EQ(pdfPageCount(pdf), 2);
    // The last page printed was page 3: its header and 3 rows come before the footer.
    EXPECT_EQ(rt.BodyLineCount(), 4);
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
}

TEST_F(ReportPrintTest, CancellingPrintsNothingAndReleasesTheBindings)
{
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    prepareList(rt, 25);

    // The print dialog cancelled (no driver: the dialog is rejected).
    EXPECT_FALSE(rt.Print(0));
    EXPECT_TRUE(rt.DataSets().isEmpty());

    // The file of a job printed at once not chosen.
    rt.RegisterDataSet("D", detail.get());
    EXPECT_FALSE(rt.Print(1));
    EXPECT_TRUE(rt.DataSets().isEmpty());

    EXPECT_TRUE(QDir(dbFolder()).entryList({"*.pdf"}).isEmpty());
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
}

TEST_F(ReportPrintTest, RefusalsAndErrorsAreReportedOnceAndPrintNothing)
{
    struct Case
    {
        const char *name;
        int records;
        bool printer;
        bool companyCell;
        bool unknownField;
        const char *text;
        const char *title;
        bool previewToo; // the preview answers the same
    } cases[] = {
        {"no printer", 25, false, true, false, "未安装打印机", "警告", true},
        {"no company cell", 25, true, false, false, "必须在报表里设置打印软件使用单位名称的地方才能打印", "提示信息",
         false},
        {"no records", 0, true, true, false, "没有数据记录", "提示信息", true},
        {"unknown field", 25, true, true, true, "形成报表时发生错误，请检查各项参数与模板设置等是否正确",
         "提示信息", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM DETAIL");
        printer_device::setInstalledCheck([&] { return c.printer; });
        testing_support::PromptRecorder rec;
        rec.answerFile(filePath("refused.pdf"));
        TReportRunTime rt;
        setUpFields(rt);
        if (c.unknownField) {
            auto fields = makeSharedArray<TPrintFields>();
            fields->push_back({"NOSUCH", u8("名称"), "D", false, true});
            rt.PrintFields = fields;
        }
        runtime_test::PageDef page;
        page.height = 280;
        ASSERT_TRUE(rt.LoadFromBytes(runtime_test::templateBytes(
            {{"档案清单", c.companyCell ? "<单位名称>" : "单位"}, {"`序号", "[名称]"}}, page)));
        if (c.records > 0)
            fillDetail(c.records);
        detail = openDetail();

        for (int flag : {1, 0}) {
            rt.RegisterDataSet("D", detail.get());
            rec.clear();
            EXPECT_FALSE(rt.Print(flag));
            ASSERT_EQ(rec.messages().size(), 1u) << rec.texts().join('|').toStdString();
            EXPECT_EQ(rec.messages().front().text, u8(c.text));
            EXPECT_EQ(rec.messages().front().title, u8(c.title));
            if (c.companyCell) {
                EXPECT_TRUE(rt.DataSets().isEmpty());
            }
        }
        if (c.previewToo) {
            rt.RegisterDataSet("D", detail.get());
            rec.clear();
            bool shown = false;
            rec.onDialog([&](QDialog *) {
                shown = true;
                return int(QDialog::Rejected);
            });
            EXPECT_FALSE(rt.Preview(1));
            EXPECT_FALSE(shown) << "no preview window without pages";
            ASSERT_EQ(rec.messages().size(), 1u) << rec.texts().join('|').toStdString();
            EXPECT_EQ(rec.messages().front().text, u8(c.text));
            EXPECT_TRUE(rt.DataSets().isEmpty());
        }
        EXPECT_FALSE(QFile::exists(filePath("refused.pdf")));
    }
}

TEST_F(ReportPrintTest, ThePrinterTakesTheTemplatesPaper)
{
    struct Case
    {
        const char *name;
        int paperSize;
        int orientation;
        int pageHeight;
        bool noPaging;
        int length; // expected, tenths of a millimetre
        int width;
        QPageLayout::Orientation printed;
        int pages;
    } cases[] = {
        // A page of its own size: derived from the page in pixels, always portrait.
        {"user-defined", 256, 2, 1037, false, 2970, 2100, QPageLayout::Portrait, 1},
        {"A3 landscape", 8, 2, 280, false, 4200, 2970, QPageLayout::Landscape, 3},
        // One long page: 10 + 20 header + 25 rows of 20 + 40 footer + 10 = 580 px.
        {"unbroken", 9, 1, 280, true, 1661, 2100, QPageLayout::Portrait, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM DETAIL");
        testing_support::PromptRecorder rec;
        TReportRunTime rt;
        rt.NoPaging = c.noPaging;
        prepareList(rt, 25, withPaper(listTemplate(c.pageHeight), c.paperSize, c.orientation));
        const QString pdf = filePath(QString::fromUtf8(c.name) + ".pdf");
        rec.answerFile(pdf);

        EXPECT_TRUE(rt.Print(1));
        EXPECT_EQ(pdfPageCount(pdf), c.pages);
        const PrinterDevMode mode = printer_device::readDevMode(printer_device::currentPrinter());
        EXPECT_EQ(mode.PaperLength, c.length);
        EXPECT_EQ(mode.PaperWidth, c.width);
        EXPECT_EQ(printer_device::currentPrinter().pageLayout().orientation(), c.printed);
    }
}

// A one-page template: a red cell, and beside it a cell holding a 20 x 10
// picture, on a page of 200 x 100 px.
QByteArray pictureTemplate()
{
    auto *line = new TReportLine;
    auto *filled = new TReportCell;
    filled->SetLine(line);
    filled->Left = 20;
    filled->Width = 100;
    filled->BackColor = colorRef(255, 0, 0);
    auto *pictured = new TReportCell;
    pictured->SetLine(line);
    pictured->Left = 120;
    pictured->Width = 100;
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    pictured->Picture.setImage(image);
    pictured->HasPicture = 1;
    line->Cells = {filled, pictured};
    for (TReportCell *c : line->Cells)
        c->Measure();
    line->Refresh();
    ReportPageSettings s;
    s.PageWidth = 200;
    s.PageHeight = 100;
    s.TopMargin = 10;
    s.BottomMargin = 10;
    const QByteArray bytes = report_stream::write(s, {line});
    delete line;
    return bytes;
}

TEST_F(ReportPrintTest, PrintPageScalesThePageEvenlyFromTheTopLeftAndCentresPictures)
{
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    ASSERT_TRUE(rt.LoadFromBytes(pictureTemplate()));
    ASSERT_EQ(rt.BuildPages(false, 0), 1);
    rt.BuildPages(true, 1);
    ASSERT_TRUE(rt.SelectPage(1));
    const TReportCell *cell = rt.PageLines().at(0)->Cells.at(1);
    ASSERT_EQ(cell->CellRect, (ReportRect{120, 10, 220, 30}));

    // A sheet 400 x 1000: twice the page's width, ten times its height; the
    // smaller scale (2) serves both ways.
    QImage sheet(400, 1000, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        rt.PrintPage(painter);
    }
    EXPECT_TRUE(rt.PageLines().isEmpty()) << "the page lines are freed after printing";

    auto at = [&](int x, int y) { return QColor(sheet.pixel(x, y)); };
    EXPECT_EQ(at(80, 40), QColor(Qt::red)) << "the filled cell, at twice its place";
    EXPECT_EQ(at(80, 80), QColor(Qt::white)) << "nothing below the line";
    EXPECT_EQ(at(80, 300), QColor(Qt::white));
    // The picture at its own size: left 120 + (80 / 2 + 0.5 rounded to even) =
    // 160, top 10 + at most 3 = 13; on the sheet 320..360 across, 26..46 down.
    EXPECT_EQ(at(330, 30), QColor(Qt::blue));
    EXPECT_EQ(at(356, 44), QColor(Qt::blue));
    EXPECT_NE(at(316, 30), QColor(Qt::blue));
    EXPECT_NE(at(364, 30), QColor(Qt::blue));
    EXPECT_NE(at(330, 50), QColor(Qt::blue));

    // A page without lines draws nothing.
    QImage blank(100, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    {
        QPainter painter(&blank);
        rt.PrintPage(painter);
    }
    EXPECT_EQ(QColor(blank.pixel(50, 50)), QColor(Qt::white));
}

} // namespace
