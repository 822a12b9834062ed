// Fonts as stored in templates, and the Qt canvas: real text measuring and
// painting agree on where a cell's text goes.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "platform/ChineseFonts.h"
#include "reports/ReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportTemplate.h"

namespace {

TEST(ReportLogFontTest, RecordBecomesTheQtFont)
{
    ReportLogFont f = ReportLogFont::defaultFont(96);
    // A negative height is the character height in pixels: -24 gives a pixel size of 24.
    f.setHeight(-24);
    // 700 becomes QFont::Bold.
    f.setWeight(700);
    f.setItalic(true);
    f.setUnderline(true);
    f.setStrikeOut(true);
    f.setFaceName(QString::fromUtf8("黑体"));
    const QFont q = f.toQFont();
    EXPECT_EQ(q.pixelSize(), 24);
    EXPECT_EQ(q.weight(), QFont::Bold);
    EXPECT_TRUE(q.italic());
    EXPECT_TRUE(q.underline());
    EXPECT_TRUE(q.strikeOut());
    EXPECT_EQ(q.families().first(), QString::fromUtf8("黑体"));
    // The Chinese face falls back to the installed CJK font.
    EXPECT_EQ(QFontInfo(q).family(), ChineseFonts::cjkFamily());

    // 0 gives 16, and very large heights are capped at 4096; INT_MIN, which has no positive
    // counterpart in an int, still gives 4096.
    const struct
    {
        int height;
        int pixels;
    } sizes[] = {{-16, 16}, {0, 16}, {-100000, 4096}, {INT_MIN, 4096}};
    for (const auto &s : sizes) {
        f.setHeight(s.height);
        EXPECT_EQ(f.toQFont().pixelSize(), s.pixels) << s.height;
    }
    // A positive height is the cell height: the character is smaller.
    f.setHeight(20);
    EXPECT_LT(f.pixelSize(), 20);
    EXPECT_GT(f.pixelSize(), 10);
    // A weight of 0 gives QFont::Normal.
    f.setWeight(0);
    EXPECT_EQ(f.toQFont().weight(), QFont::Normal);
}

TEST(ReportLogFontTest, FaceNameIsBoundedAndRoundTrips)
{
    ReportLogFont f;
    // Each character of the name takes two bytes, so 40 take 80; the 32-byte name field keeps one
    // byte for its terminator, and 31 bytes hold 15 whole characters.
    f.setFaceName(QString(40, QChar(0x6863))); // 80 bytes: 15 characters fit in 31
    EXPECT_EQ(f.faceName(), QString(15, QChar(0x6863)));
    // Byte 59, the last of the 60-byte record and of its name field, stays zero.
    EXPECT_EQ(f.bytes()[59], 0);

    // A record whose name fills all 32 bytes (no terminator) reads 32 bytes.
    QByteArray raw(60, '\0');
    // Bytes 28 to 59 are the name field, all filled with no zero byte among them.
    for (int i = 28; i < 60; ++i)
        raw[i] = 'A';
    EXPECT_EQ(ReportLogFont::fromBytes(raw.constData()).faceName(), QString(32, QLatin1Char('A')));

    QFont q(QString::fromUtf8("宋体"));
    q.setPixelSize(18);
    q.setItalic(true);
    const ReportLogFont back = ReportLogFont::fromQFont(q);
    // Pixel size 18 is stored as height -18; the normal QFont weight comes back as 400.
    EXPECT_EQ(back.height(), -18);
    EXPECT_EQ(back.weight(), 400);
    EXPECT_TRUE(back.italic());
    EXPECT_EQ(back.faceName(), QString::fromUtf8("宋体"));
}

TEST(QtReportCanvasTest, MeasuresLinesOfText)
{
    QtReportCanvas canvas;
    const ReportLogFont font = ReportLogFont::defaultFont(96);
    const int line = canvas.lineHeight(font);
    ASSERT_GT(line, 10);
    // Empty text and text ending in CR LF still measure one line; only a break followed by more
    // text adds one.
    EXPECT_EQ(canvas.textHeight(QString(), font, 100), line);
    EXPECT_EQ(canvas.textHeight("A", font, 100), line);
    EXPECT_EQ(canvas.textHeight("A\r\n", font, 100), line);
    EXPECT_EQ(canvas.textHeight("A\r\nB", font, 100), 2 * line);
    // Sixteen 16-px characters in 100 px: three lines at least.
    EXPECT_GE(canvas.textHeight(QString(16, QChar(0x6863)), font, 100), 3 * line);
    // A long word with no break in it still wraps.
    EXPECT_GE(canvas.textHeight(QString(60, QLatin1Char('x')), font, 100), 3 * line);
}

// Text drawn with real fonts stays inside the rectangle its measuring gave,
// and its last line is drawn.
TEST(QtReportCanvasTest, PaintedTextFillsTheMeasuredRectangle)
{
    TReportTemplate table;
    auto *line = new TReportLine;
    line->Control = &table;
    line->CreateCells(table.LeftMargin, 1, 150);
    table.Lines.append(line);
    TReportCell *c = line->Cells[0];
    // With no borders drawn, every dark pixel on the page comes from the text.
    c->LeftBorder = c->TopBorder = c->RightBorder = c->BottomBorder = 0;
    c->SetText(QString::fromUtf8("档案管理系统的报表模板可以在设计器中修改，单元格中的文字自动换行显示。"));
    table.Relayout();
    // More than three 16 px lines, so the text wraps.
    ASSERT_GT(c->NeededHeight, 3 * 16);

    QImage page(table.PageWidth, table.PageHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        // The inner scope ends the painter before the image's pixels are read.
        QtReportCanvas canvas(&painter);
        c->Paint(canvas, true);
    }
    // The bounding box of all dark pixels, which must lie within the cell's TextRect.
    int lowest = -1, rightmost = -1, highest = page.height();
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                lowest = qMax(lowest, y);
                highest = qMin(highest, y);
                rightmost = qMax(rightmost, x);
            }
    ASSERT_GE(lowest, 0) << "no text drawn";
    EXPECT_GE(highest, c->TextRect.Top);
    EXPECT_LT(lowest, c->TextRect.Bottom);
    // A lowest dark pixel within one line height of TextRect's bottom shows that the last line was
    // drawn.
    EXPECT_GT(lowest, c->TextRect.Bottom - QtReportCanvas().lineHeight(c->Font)) << "last line missing";
    // No glyph may reach past the cell's right edge less its margin.
    EXPECT_LT(rightmost, c->CellRect.Right - c->Margin + 1);
}

TEST(QtReportCanvasTest, PaintsBordersAndGuides)
{
    TReportTemplate table;
    auto *line = new TReportLine;
    line->Control = &table;
    line->CreateCells(table.LeftMargin, 1, 100);
    table.Lines.append(line);
    TReportCell *c = line->Cells[0];
    // With the right border removed, painting with false shows a gray (192) guide where the border
    // would be.
    c->RightBorder = 0;
    c->BackColor = colorRef(255, 255, 0);
    table.Relayout();

    QImage page(300, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QtReportCanvas canvas(&painter);
        c->Paint(canvas, false);
    }
    const ReportRect r = c->CellRect;
    const int midY = (r.Top + r.Bottom) / 2, midX = (r.Left + r.Right) / 2;
    EXPECT_EQ(QColor(page.pixel(r.Left, midY)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(midX, r.Bottom)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(r.Right, midY)), QColor(192, 192, 192));
    // Three pixels in from the top-left corner lies inside the borders, on the yellow background.
    EXPECT_EQ(QColor(page.pixel(r.Left + 3, r.Top + 3)), QColor(255, 255, 0));
}

} // namespace
