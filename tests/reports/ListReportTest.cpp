// The banded list report: how rows fall into pages, what each page holds and
// where, and printing the pages into a PDF file.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <cmath>
#include <QPrinter>
#include <QTemporaryDir>

#include "ListReportFixture.h"

namespace {

using list_report::planPages;

QList<int> rowCounts(const std::shared_ptr<TListReportPrinter> &p)
{
    QList<int> out;
    for (const TListPage &page : p->Pages)
        out << page.RowCount;
    return out;
}

class ListReportTest : public ListReportFixture
{
};

// Rows per page come from the row limit or, without one, from the space
// between the page's bands: (297 - 15 - 15 - 16 - 8 - 8) / 6 = 39 rows.
TEST_F(ListReportTest, RowsFallIntoPagesByTheLimitOrTheSpace)
{
    const struct {
        int rows;
        int rowsPerPage;
        QList<int> pages;
    } cases[] = {
        {0, 38, {0}},           // an empty list still prints its headers once
        {1, 38, {1}},
        {38, 38, {38}},         // exactly full: no empty page after it
        {39, 38, {38, 1}},
        {76, 38, {38, 38}},
        {80, 38, {38, 38, 4}},
        {80, 0, {39, 39, 2}},   // no limit: as many as fit
        {80, 50, {39, 39, 2}},  // a limit above the space does not overfill a page
        {12, 1, QList<int>(12, 1)},
    };
    addUsers(80);
    openUsers();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, limit " << c.rowsPerPage);
        users->Close();
        users->SQL().setText(QStringLiteral("SELECT * FROM SYS_USER_TABLE WHERE USE_ID <= 'U%1' ORDER BY USE_ID")
                                 .arg(c.rows, 5, 10, QLatin1Char('0')));
        users->Open();
        const auto pages = userList(c.rowsPerPage).Prepare();
        EXPECT_EQ(rowCounts(pages), c.pages);
        int next = 0;
        for (const TListPage &p : pages->Pages) {
            EXPECT_EQ(p.FirstRow, next);
            next += p.RowCount;
        }
    }
}

TEST_F(ListReportTest, EveryPageCarriesHeadingsRowsAndFooterInPlace)
{
    addUsers(80);
    const auto pages = userList().Prepare();
    ASSERT_EQ(pages->PageCount(), 3);

    const TListPage &second = pages->Pages.at(1);
    EXPECT_EQ(second.texts(TListBandKind::PageHeader), QStringList{QString::fromUtf8("用户列表")});
    EXPECT_EQ(second.texts(TListBandKind::ColumnHeader),
              QString::fromUtf8("用户编号,用户姓名,用户状态,注册日期,备注").split(','));
    const QStringList rows = second.texts(TListBandKind::Detail);
    ASSERT_EQ(rows.size(), 38 * 5);
    EXPECT_EQ(rows.mid(0, 5), QString::fromUtf8("U00039,用户39,有效,2024-02-08,备注39").split(','));
    EXPECT_EQ(rows.mid(37 * 5, 1), QStringList{"U00076"});
    EXPECT_EQ(second.texts(TListBandKind::PageFooter),
              QString::fromUtf8("共:3,页,第:2,页,打印日期:2024-05-06").split(','));
    EXPECT_EQ(pages->Pages.at(2).textOf("QRSysData1"), QString::fromUtf8("第:3"));

    // Places in millimetres from the paper's corner: the left margin is 20,
    // rows stack under the headers, the footer sits on the bottom margin.
    for (const TListDrawOp &op : second.Ops) {
        if (op.What != TListDrawOp::DrawFrame)
            continue;
        if (op.Band == TListBandKind::ColumnHeader) {
            EXPECT_DOUBLE_EQ(op.Rect.top(), kTop + kHeader);
        } else if (op.Band == TListBandKind::Detail) {
            EXPECT_DOUBLE_EQ(op.Rect.top(), kTop + kHeader + kColumns + (op.Row - 38) * kRow) << op.Row;
            EXPECT_GE(op.Rect.left(), 20.0);
            EXPECT_LE(op.Rect.right(), 200.0);
        }
    }
    for (const TListDrawOp &op : second.Ops) {
        if (op.Band == TListBandKind::PageFooter) {
            EXPECT_DOUBLE_EQ(op.Rect.top(), 297.0 - kTop - kFooter + 1);
        }
    }
}

TEST_F(ListReportTest, NumberColumnCountsOnAcrossPagesAndFieldNamesIgnoreCase)
{
    addUsers(5);
    TListReport &r = userList(2);
    r.SetColumns({{QString(), QString::fromUtf8("序号"), 12, Qt::AlignRight | Qt::AlignVCenter, true},
                  {"use_name", QString::fromUtf8("用户姓名"), 40}},
                 kColumns, kRow);
    const auto pages = r.Prepare();
    ASSERT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(pages->Pages.at(1).texts(TListBandKind::Detail),
              QString::fromUtf8("3,用户3,4,用户4").split(','));
    EXPECT_EQ(pages->Pages.at(2).texts(TListBandKind::Detail), QString::fromUtf8("5,用户5").split(','));
}

TEST_F(ListReportTest, PreparingLeavesTheDataSetWhereItWasAndAClosedOneGivesNoRows)
{
    addUsers(10);
    TListReport &r = userList();
    users->setRecNo(7);
    EXPECT_EQ(rowCounts(r.Prepare()), QList<int>{10});
    EXPECT_EQ(users->RecNo(), 7);

    users->Close();
    const auto closed = r.Prepare();
    ASSERT_EQ(closed->PageCount(), 1);
    EXPECT_TRUE(closed->Pages.at(0).texts(TListBandKind::Detail).isEmpty());
    EXPECT_EQ(closed->Pages.at(0).textOf("QRLabelTotalPageNumber"), QString::fromUtf8("共:1"));
}

// The summary follows the last row, or takes a page of its own when the
// last page is full; a row taller than the page still gets printed.
TEST(ListReportPlanTest, SummaryAndOversizedRows)
{
    const struct {
        int rows;
        double available, detail, summary;
        int limit;
        QList<int> counts;
        QList<bool> summaryOn;
    } cases[] = {
        {5, 100, 10, 30, 0, {5}, {true}},          // 50 + 30 fits
        {5, 75, 10, 30, 0, {5, 0}, {false, true}}, // 50 + 30 does not
        {10, 100, 10, 30, 0, {10, 0}, {false, true}},
        {3, 100, 10, 30, 2, {2, 1}, {false, true}}, // the limit leaves room on the next page
        {2, 40, 60, 0, 0, {1, 1}, {false, false}},  // each row alone on its page
        {0, 100, 10, 30, 0, {0}, {true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows in " << c.available);
        const auto plan = planPages(c.rows, c.available, 0, 0, c.detail, c.summary, c.summary > 0, c.limit);
        QList<int> counts;
        QList<bool> summaries;
        for (const auto &p : plan) {
            counts << p.RowCount;
            summaries << p.Summary;
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(summaries, c.summaryOn);
    }
}

TEST(ListReportPaint, ATextWiderThanItsBoxEndsWithAWholeCharacter)
{
    const int dpi = 200;
    const double pxPerMm = dpi / 25.4;
    QImage probe(10, 10, QImage::Format_RGB32);
    probe.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    probe.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QFont font(QString::fromUtf8("宋体"));
    font.setPointSize(12);
    const double advance = QFontMetricsF(font, &probe).horizontalAdvance(QString::fromUtf8("档"));

    TListReportPrinter printer;
    TListPage page;
    TListDrawOp op;
    op.Text = QString::fromUtf8("档档档档档档");
    op.Font = font;
    // Room for two and a half characters.
    op.Rect = QRectF(10, 10, 2.5 * advance / pxPerMm, 10);
    page.Ops << op;
    printer.Pages << page;
    const QImage image = printer.RenderPage(0, dpi);

    const int left = int(10 * pxPerMm), top = int(10 * pxPerMm), bottom = int(20 * pxPerMm);
    int rightmostInk = -1;
    for (int x = left; x < left + int(3 * advance); ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 128)
                rightmostInk = x;
    ASSERT_GT(rightmostInk, left);
    EXPECT_LE(rightmostInk, left + 2 * advance + 1);
}

TEST_F(ListReportTest, PrintingWritesOnePdfPagePerPage)
{
    addUsers(80);
    const auto pages = userList().Prepare();
    QTemporaryDir out;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath("users.pdf"));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
    ASSERT_TRUE(pages->PrintOn(printer));
    EXPECT_EQ(pdfPages(out.filePath("users.pdf")), 3);
    // The job prints on the report's paper, whatever the printer had.
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

// On a machine whose printer is PDF output the user names the file; the
// printer keeps its own paper and no file name afterwards.
TEST_F(ListReportTest, PrintingOnThePdfPrinterAsksForTheFile)
{
    addUsers(40);
    const auto pages = userList().Prepare();
    QPrinter &printer = printer_devmode::currentPrinter();
    ASSERT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A5));
    printer.setPageOrientation(QPageLayout::Landscape);

    testing_support::PromptRecorder prompts;
    prompts.answerFile(filePath("printed"));
    EXPECT_TRUE(pages->Print());
    EXPECT_EQ(pdfPages(filePath("printed.pdf")), 2);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(printer.outputFileName().isEmpty());

    // No file named: nothing printed, nothing said.
    EXPECT_FALSE(pages->Print());
    EXPECT_TRUE(prompts.texts().isEmpty());
}

} // namespace
