// The report editor control: its page and zoom, the selection by mouse, border
// drags, the in-place editor, loading and saving, painting and the widths of
// preview pages.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>

#include "ControlTestSupport.h"
#include "platform/GbkText.h"

using namespace control_test;

namespace {

using ReportControlTest = ControlTest;

TEST_F(ReportControlTest, PageComesFromThePrinterOrIsA4)
{
    // Without a printer: the A4 page of 758 x 1037, margins of 20, 20, 10, 15 mm.
    EXPECT_EQ(control.PageWidth, 758);
    EXPECT_EQ(control.PageHeight, 1037);
    EXPECT_EQ(control.size(), QSize(758, 1037));
    EXPECT_EQ(control.GetMargins(), (ReportMargins{20, 20, 10, 15}));
    EXPECT_EQ((QList<int>{control.LeftMargin, control.TopMargin, control.RightMargin, control.BottomMargin}),
              (QList<int>{77, 77, 38, 58}));
    EXPECT_EQ(control.Zoom, 100);
    EXPECT_TRUE(control.Lines.isEmpty());

    // A printer's printable area of 8 x 11 inches at 600 dots: 768 x 1056
    // screen pixels, taken once the remembered size is cleared.
    report_printer::ScopedPageSource printer{[] {
        return std::optional<report_printer::PrintablePage>({4800, 6600, 600, 600});
    }};
    control.RefreshPageSize();
    EXPECT_EQ(control.PageWidth, 758) << "a remembered size stays";
    control.SavedPageWidth = 0;
    control.RefreshPageSize();
    EXPECT_EQ(QSize(control.PageWidth, control.PageHeight), QSize(768, 1056));
    EXPECT_EQ(QSize(control.SavedPageWidth, control.SavedPageHeight), QSize(768, 1056));

    control.SetZoom(50);
    EXPECT_EQ(control.size(), QSize(384, 528));
    EXPECT_EQ(control.PageWidth, 768);
}

TEST_F(ReportControlTest, ClickOnAZoomedPageOnlyReturnsItToFullSize)
{
    makeTable();
    control.SetZoom(80);
    const int heightBefore = control.Lines[0]->Height();
    // Near the bottom border of the first cell, in widget pixels at 80 %.
    const QPoint p = QPoint(centre(cell(0, 1)).x(), cell(0, 1)->CellRect.Bottom - 1) * 0.8;
    drag(p, p + QPoint(0, 40));
    EXPECT_EQ(control.Zoom, 100);
    EXPECT_EQ(control.size(), QSize(758, 1037));
    EXPECT_TRUE(control.Selection.isEmpty());
    EXPECT_EQ(control.Lines[0]->Height(), heightBefore);
    EXPECT_EQ(control.Lines[0]->DragHeight, 0);
}

TEST_F(ReportControlTest, PressNearABottomBorderDragsTheLineHeight)
{
    makeTable();
    const int bottom = cell(0, 1)->CellRect.Bottom; // 97
    const int x = centre(cell(0, 1)).x();
    struct Case
    {
        int above;
        bool drags;
    } cases[] = {{0, false}, {1, true}, {3, true}, {4, false}};
    for (const Case &c : cases) {
        control.ClearTable();
        makeTable();
        drag({x, bottom - c.above}, {x, 130});
        if (c.drags) {
            EXPECT_EQ(control.Lines[0]->DragHeight, 130 - 77) << c.above;
            EXPECT_EQ(control.Lines[1]->Top, 130) << c.above;
            EXPECT_TRUE(control.Selection.isEmpty()) << c.above;
        } else {
            EXPECT_EQ(control.Lines[0]->DragHeight, 0) << c.above;
            EXPECT_EQ(control.Lines[1]->Top, 97) << c.above;
            EXPECT_FALSE(control.Selection.isEmpty()) << c.above;
        }
    }

    // Dragged shorter than its contents, a line keeps the height they need;
    // and the guide stops 5 px below the line's top.
    control.ClearTable();
    makeTable();
    cell(0, 0)->SetText(QStringLiteral("abcdefghijklmnopqrstuvwx")); // two lines: 36 px
    control.Relayout();
    ASSERT_EQ(control.Lines[0]->Height(), 36);
    drag({x, 77 + 36 - 2}, {x, 80});
    EXPECT_EQ(control.Lines[0]->DragHeight, 5);
    EXPECT_EQ(control.Lines[0]->Height(), 36);
}

TEST_F(ReportControlTest, RightBorderDragMovesTheBorderOfEveryLineOrOfTheSelectedOnes)
{
    makeTable(6, 4);
    const int edge = cell(0, 1)->CellRect.Right; // 291
    const QList<int> moved{107, 127, 87, 107, 107, 107};
    const QList<int> still{107, 107, 107, 107, 107, 107};

    drag({edge - 2, centre(cell(2, 1)).y()}, {edge + 20, 300});
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(widths(l), moved) << "line " << l;
    EXPECT_EQ(cell(3, 2)->Left, edge + 20);

    control.ClearTable();
    makeTable(6, 4);
    click(centre(cell(2, 1)));
    drag({edge - 2, centre(cell(2, 1)).y()}, {edge + 20, 300});
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(widths(l), l == 2 ? moved : still) << "line " << l;

    // The guide stops 10 px inside the cell and its right neighbour.
    control.ClearTable();
    makeTable(6, 4);
    drag({edge - 1, centre(cell(0, 1)).y()}, {edge + 500, 300});
    EXPECT_EQ(widths(0), (QList<int>{107, 204, 10, 107, 107, 107}));
}

TEST_F(ReportControlTest, RightBorderDragBesideABlock)
{
    makeTable(6, 5);
    select({{1, 2}, {2, 2}});
    ASSERT_TRUE(control.CombineCells());
    const int edge = cell(1, 1)->CellRect.Right;

    // Only the upper line of the block moves: the block reaches below it.
    select({{1, 1}});
    drag({edge - 1, centre(cell(1, 1)).y()}, {edge + 20, 0});
    for (int l = 0; l < 5; ++l)
        EXPECT_EQ(widths(l), (QList<int>{107, 107, 107, 107, 107, 107})) << "line " << l;

    // With nothing selected every line moves, the block with its absorbed cell.
    control.ClearSelection();
    drag({edge - 1, centre(cell(1, 1)).y()}, {edge + 20, 0});
    for (int l = 0; l < 5; ++l)
        EXPECT_EQ(widths(l), (QList<int>{107, 127, 87, 107, 107, 107})) << "line " << l;
    EXPECT_EQ(cell(1, 2)->CellRect, (ReportRect{edge + 20, 97, edge + 107, 137}));
}

TEST_F(ReportControlTest, CursorShowsWhatAPressWouldDo)
{
    makeTable();
    const TReportCell *c = cell(1, 1);
    struct Case
    {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {centre(c), Qt::IBeamCursor},
        {{c->CellRect.Right - 3, centre(c).y()}, Qt::SizeHorCursor},
        {{c->CellRect.Right - 3, c->CellRect.Bottom - 1}, Qt::SizeHorCursor}, // right edge first
        {{centre(c).x(), c->CellRect.Bottom - 3}, Qt::SizeVerCursor},
        {{centre(c).x(), c->CellRect.Bottom - 4}, Qt::IBeamCursor},
        {{20, 20}, Qt::ArrowCursor},
    };
    for (const Case &k : cases) {
        hover(k.at);
        EXPECT_EQ(control.cursor().shape(), k.shape) << k.at.x() << "," << k.at.y();
    }
}

TEST_F(ReportControlTest, MouseSelection)
{
    makeTable();
    // A plain drag selects the cells the rectangle meets.
    drag(centre(cell(2, 2)), centre(cell(3, 3)));
    EXPECT_EQ(control.Selection, selected({{2, 2}, {2, 3}, {3, 2}, {3, 3}}));
    EXPECT_EQ(control.CurrentCell, cell(3, 3));
    EXPECT_EQ(control.LastSelectedCell, cell(3, 3));

    // A plain drag replaces the selection; Shift adds to it.
    click(centre(cell(0, 0)));
    EXPECT_EQ(control.Selection, selected({{0, 0}}));
    drag(centre(cell(2, 2)), centre(cell(2, 3)), Qt::ShiftModifier);
    EXPECT_EQ(control.Selection, selected({{0, 0}, {2, 2}, {2, 3}}));
    drag(centre(cell(5, 5)), centre(cell(5, 4)));
    EXPECT_EQ(control.Selection, selected({{5, 5}, {5, 4}}));

    // Dragging back deselects what the rectangle no longer meets.
    press(centre(cell(6, 0)));
    QMouseEvent far(QEvent::MouseMove, centre(cell(7, 2)), control.mapToGlobal(centre(cell(7, 2))), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&control, &far);
    QMouseEvent back(QEvent::MouseMove, centre(cell(6, 1)), control.mapToGlobal(centre(cell(6, 1))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&control, &back);
    release(centre(cell(6, 1)));
    EXPECT_EQ(control.Selection, selected({{6, 0}, {6, 1}}));

    // A block is selected by its owner, whichever of its lines is met.
    select({{8, 0}, {9, 0}});
    ASSERT_TRUE(control.CombineCells());
    click({centre(cell(9, 0)).x(), cell(9, 0)->LineTop() + 5});
    EXPECT_EQ(control.Selection, selected({{8, 0}}));
    EXPECT_EQ(control.CellAt({centre(cell(9, 0)).x(), cell(9, 0)->LineTop() + 5}), cell(8, 0));
}

TEST_F(ReportControlTest, RightClickKeepsASelectionItHits)
{
    makeTable();
    select({{1, 1}, {1, 2}});
    press(centre(cell(1, 2)), {}, Qt::RightButton);
    release(centre(cell(1, 2)), {}, Qt::RightButton);
    EXPECT_EQ(control.Selection, selected({{1, 1}, {1, 2}}));

    press(centre(cell(4, 4)), {}, Qt::RightButton);
    release(centre(cell(4, 4)), {}, Qt::RightButton);
    EXPECT_EQ(control.Selection, selected({{4, 4}}));

    press({20, 20}, {}, Qt::RightButton);
    EXPECT_TRUE(control.Selection.isEmpty());
}

TEST_F(ReportControlTest, DoubleClickOpensTheEditorOnCellsWiderThan10)
{
    for (int width : {10, 11}) {
        control.ClearTable();
        makeTable();
        cell(0, 0)->SetWidth(width);
        control.Relayout();
        doubleClick({cell(0, 0)->Left + 5, centre(cell(0, 0)).y()});
        EXPECT_EQ(control.EditWindow() != nullptr, width == 11) << width;
        EXPECT_EQ(control.EditingCell, width == 11 ? cell(0, 0) : nullptr) << width;
        EXPECT_TRUE(control.Selection.isEmpty());
    }
}

// The keyboard alone: the arrows select the cell beside the selected one
// (the first arrow on a page without a selection its first cell; a merged
// block is one cell; the edge stops them), Shift+arrow adds; Enter edits the
// selected cell and Esc ends the editing, the cell selected again.
TEST_F(ReportControlTest, ArrowsSelectTheNeighbourAndEnterEditsIt)
{
    makeTable(3, 3);
    control.SelectCell(cell(1, 1));
    control.SelectCell(cell(2, 1));
    ASSERT_TRUE(control.CombineCells()); // (1,1) over (2,1)
    control.ClearSelection();
    control.setFocus();
    auto key = [this](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(&control, k, m); };

    key(Qt::Key_Right);
    EXPECT_EQ(control.Selection, selected({{0, 0}}));
    const struct
    {
        Qt::Key key;
        std::pair<int, int> to;
    } steps[] = {{Qt::Key_Left, {0, 0}}, {Qt::Key_Up, {0, 0}},   {Qt::Key_Right, {0, 1}}, {Qt::Key_Down, {1, 1}},
                 {Qt::Key_Down, {1, 1}}, {Qt::Key_Right, {1, 2}}, {Qt::Key_Down, {2, 2}}, {Qt::Key_Left, {1, 1}},
                 {Qt::Key_Left, {1, 0}}};
    for (const auto &s : steps) {
        key(s.key);
        EXPECT_EQ(control.Selection, selected({s.to})) << s.to.first << "," << s.to.second;
    }
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(control.Selection, selected({{1, 0}, {0, 0}}));

    key(Qt::Key_Return);
    QPlainTextEdit *editor = control.EditWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(control.EditingCell, cell(0, 0));
    EXPECT_TRUE(editor->hasFocus());
    QTest::keyClicks(editor, QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(control.EditWindow(), nullptr);
    EXPECT_EQ(cell(0, 0)->Text, QStringLiteral("ab"));
    EXPECT_EQ(control.Selection, selected({{0, 0}}));
    EXPECT_TRUE(control.hasFocus());
    key(Qt::Key_Right);
    EXPECT_EQ(control.Selection, selected({{0, 1}}));
}

TEST_F(ReportControlTest, TypingMakesTheLineGrowAndMovesTheLinesBelow)
{
    makeTable();
    doubleClick(centre(cell(1, 0)));
    QPlainTextEdit *editor = control.EditWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry(), cell(1, 0)->TextRect.toQRect());

    // 12 characters a line at 97 px between the margins.
    QTest::keyClicks(editor, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_EQ(cell(1, 0)->Text, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_EQ(control.Lines[1]->Height(), 3 * 16 + 4);
    EXPECT_EQ(control.Lines[2]->Top, 97 + 52);
    EXPECT_EQ(editor->geometry(), cell(1, 0)->TextRect.toQRect());

    // Enter breaks the line as CR LF; a text ending in a break needs a line more.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(cell(1, 0)->Text, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123\r\n"));
    EXPECT_EQ(control.Lines[1]->Height(), 4 * 16 + 4);

    // A click elsewhere closes the editor; the text stays in the cell.
    click(centre(cell(5, 5)));
    EXPECT_EQ(control.EditWindow(), nullptr);
    EXPECT_EQ(control.EditingCell, nullptr);
    EXPECT_EQ(cell(1, 0)->Text, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123\r\n"));
    EXPECT_EQ(control.Selection, selected({{5, 5}}));
}

TEST_F(ReportControlTest, EditorHoldsNoMoreThanACellStores)
{
    makeTable();
    cell(0, 0)->SetText(QString(2999, QLatin1Char('x')));
    control.OpenEditor(cell(0, 0));
    control.EditWindow()->insertPlainText(QString::fromUtf8("汉"));
    EXPECT_EQ(Gbk::byteLength(cell(0, 0)->Text), 2999);
    EXPECT_EQ(control.EditWindow()->toPlainText(), cell(0, 0)->Text);
    control.CloseEditor();
    EXPECT_EQ(control.EditWindow(), nullptr);
}

TEST_F(ReportControlTest, SetMarginsWithTheCurrentValuesDoesNothing)
{
    makeTable();
    int paints = 0;
    struct Counter : QObject
    {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    control.installEventFilter(&counter);
    QApplication::processEvents();
    paints = 0;

    control.SetMargins(20, 20, 10, 15);
    QApplication::processEvents();
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(control.LeftMargin, 77);

    control.SetMargins(20, 20, 10, 16);
    QApplication::processEvents();
    EXPECT_GT(paints, 0);
    EXPECT_EQ((QList<int>{control.LeftMargin, control.TopMargin, control.RightMargin, control.BottomMargin}),
              (QList<int>{72, 70, 36, 56}));
    EXPECT_EQ(cell(3, 0)->Left, 72);
    EXPECT_EQ(control.Lines[0]->Top, 70);
    control.removeEventFilter(&counter);
}

TEST_F(ReportControlTest, SavingAtAZoomLeavesZoomAt100AndTheControlItsSize)
{
    makeTable();
    control.SetZoom(75);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(control.SaveToStream(buffer, 0));
    EXPECT_EQ(control.Zoom, 100);
    EXPECT_EQ(control.size(), QSize(569, 778));

    // The page is still drawn at 75 %, and clicks hit what is drawn there.
    click(centre(cell(4, 3)) * 0.75);
    EXPECT_EQ(control.Selection, selected({{4, 3}}));
    EXPECT_EQ(control.size(), QSize(569, 778));
}

TEST_F(ReportControlTest, LoadingReplacesTheTableAndForgetsItsCells)
{
    makeTable(3, 2);
    cell(1, 2)->SetText(QString::fromUtf8("档案"));
    control.SetPageSize(800, 1100);
    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    ASSERT_TRUE(control.SaveToStream(saved, 0));

    control.ClearTable();
    makeTable(6, 10);
    control.SetPageSize(758, 1037);
    click(centre(cell(4, 4)));
    control.OpenEditor(cell(4, 4));
    ASSERT_TRUE(control.LoadFromStream(saved, 0));
    EXPECT_EQ(control.Lines.size(), 2);
    EXPECT_EQ(cell(1, 2)->Text, QString::fromUtf8("档案"));
    EXPECT_TRUE(control.Selection.isEmpty());
    EXPECT_EQ(control.CurrentCell, nullptr);
    EXPECT_EQ(control.LastSelectedCell, nullptr);
    EXPECT_EQ(control.EditingCell, nullptr);
    EXPECT_EQ(control.EditWindow(), nullptr);
    EXPECT_EQ(QSize(control.SavedPageWidth, control.SavedPageHeight), QSize(800, 1100));
    EXPECT_EQ(control.size(), QSize(800, 1100));

    // Not a template: the table stays.
    QBuffer junk;
    junk.setData(QByteArray(100, '\x01'));
    junk.open(QIODevice::ReadOnly);
    EXPECT_FALSE(control.LoadFromStream(junk, 0));
    EXPECT_EQ(prompts.lastText(), QString::fromUtf8("格式不正确"));
    EXPECT_EQ(control.Lines.size(), 2);

    // Files: saved and loaded whole.
    const QString file = filePath(QStringLiteral("t.Rep"));
    ASSERT_TRUE(control.SaveToFile(file));
    control.ClearTable();
    ASSERT_TRUE(control.LoadFromFile(file));
    EXPECT_EQ(cell(1, 2)->Text, QString::fromUtf8("档案"));
}

TEST_F(ReportControlTest, PaintingShowsThePrintableCornersAndTheSelection)
{
    FixedReportCanvas log;
    control.PaintPage(log, {0, 0, 758, 1037});
    const QStringList corners{
        QStringLiteral("line 77,77-77,52 #808080 1"),     QStringLiteral("line 77,77-52,77 #808080 1"),
        QStringLiteral("line 720,77-720,52 #808080 1"),   QStringLiteral("line 720,77-745,77 #808080 1"),
        QStringLiteral("line 77,979-77,1004 #808080 1"),  QStringLiteral("line 77,979-52,979 #808080 1"),
        QStringLiteral("line 720,979-720,1004 #808080 1"), QStringLiteral("line 720,979-745,979 #808080 1"),
    };
    for (const QString &c : corners)
        EXPECT_TRUE(log.log.contains(c)) << c.toStdString();

    makeTable(3, 3);
    select({{1, 1}});
    QImage shot = control.grab().toImage();
    const QPoint inSelected = centre(cell(1, 1)), inOther = centre(cell(1, 0));
    EXPECT_EQ(shot.pixelColor(inSelected), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(inOther), QColor(Qt::white));
    // Guides of missing borders are drawn while editing, not in print look.
    cell(2, 2)->SetBottomBorder(0);
    const QPoint onBottom(centre(cell(2, 2)).x(), cell(2, 2)->CellRect.Bottom);
    shot = control.grab().toImage();
    EXPECT_EQ(shot.pixelColor(onBottom), QColor(192, 192, 192));
    control.PrintLook = true;
    shot = control.grab().toImage();
    EXPECT_EQ(shot.pixelColor(inSelected), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(onBottom), QColor(Qt::white));
}

TEST_F(ReportControlTest, CellPictures)
{
    makeTable(2, 1);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString bmp = filePath(QStringLiteral("p.bmp"));
    ASSERT_TRUE(image.save(bmp, "BMP"));
    const QString text = filePath(QStringLiteral("p.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    EXPECT_FALSE(control.LoadCellPicture(cell(0, 0), text));
    EXPECT_EQ(cell(0, 0)->HasPicture, 0);
    ASSERT_TRUE(control.LoadCellPicture(cell(0, 0), bmp));
    EXPECT_EQ(cell(0, 0)->HasPicture, 1);
    EXPECT_EQ(control.CellPicture(cell(0, 0)).size(), QSize(8, 6));
    const QImage shot = control.grab().toImage();
    EXPECT_EQ(shot.pixelColor(centre(cell(0, 0))), QColor(Qt::red));

    control.ClearCellPicture(cell(0, 0));
    EXPECT_EQ(cell(0, 0)->HasPicture, 0);
    EXPECT_TRUE(control.CellPicture(cell(0, 0)).isNull());
}

// A preview window that writes the captured widths into its page stream.
struct FakePreview : TReportPreviewHost
{
    int tag = 1;
    QBuffer *page = nullptr;
    int applied = 0;
    int PreviewTag() const override { return tag; }
    void ApplyCapturedWidths(TReportControl &control) override
    {
        ++applied;
        control.ApplyWidthsToStream(*page);
    }
};

TEST_F(ReportControlTest, BorderDragOnAPreviewPageWritesTheWidthsIntoThePage)
{
    // A page of 5 lines of 3 cells: header lines 0 and 1, footer from line 3.
    makeTable(3, 5);
    control.BodyLineCount = 3;
    control.WidthRows = 2;
    QBuffer page;
    page.open(QIODevice::ReadWrite);
    ASSERT_TRUE(control.SaveToStream(page, 0));

    FakePreview preview;
    preview.page = &page;
    control.PreviewHost = &preview;
    control.PreviewActive = true;
    const int edge = cell(0, 0)->CellRect.Right;
    drag({edge - 1, centre(cell(0, 0)).y()}, {edge + 30, 0});
    EXPECT_EQ(preview.applied, 1);
    // Rows 0 and 1 (lines 0, 1), then lines 3 and 4: row 39 column 0 is 3.
    EXPECT_EQ(control.WidthTable[39][0], 3);
    EXPECT_EQ(control.WidthTable[1][0], 244);
    EXPECT_EQ(control.WidthTable[2][0], 244);

    // The page has 5 lines, not 4: only the first WidthRows lines took the
    // widths, and the control shows the page as written.
    const QList<int> dragged{244, 184, 214}, original{214, 214, 214};
    auto expectPage = [&] {
        for (int l = 0; l < 5; ++l)
            EXPECT_EQ(widths(l), l < 2 ? dragged : original) << "line " << l;
    };
    expectPage();
    control.ClearTable();
    ASSERT_TRUE(control.LoadFromStream(page, 0));
    expectPage();

    // A page with one line per captured row takes every row; widths not
    // captured (0) leave their cells alone.
    control.WidthTable[39][0] = 4;
    control.WidthTable[4] = {};
    control.WidthTable[4][0] = 50;
    control.ApplyCapturedWidths();
    EXPECT_EQ(widths(2), dragged);
    EXPECT_EQ(widths(4), (QList<int>{50, 214, 214}));

    // TorvexEdit or no data line: the page is left alone.
    control.TorvexEdit = true;
    drag({cell(0, 0)->CellRect.Right - 1, centre(cell(0, 0)).y()}, {edge + 10, 0});
    control.TorvexEdit = false;
    preview.tag = 0;
    drag({cell(0, 0)->CellRect.Right - 1, centre(cell(0, 0)).y()}, {edge + 5, 0});
    EXPECT_EQ(preview.applied, 1);
    control.PreviewHost = nullptr;
}

TEST_F(ReportControlTest, CapturedWidthsStayInsideTheTable)
{
    makeTable(45, 45);
    control.BodyLineCount = 0;
    control.CaptureColumnWidths(44);
    EXPECT_EQ(control.WidthTable[39][0], 38);
    for (int l = 0; l < 39; ++l)
        control.WidthTable[l].fill(20);
    control.WidthRows = 45;
    control.ApplyCapturedWidths();
    EXPECT_EQ(widths(38)[39], 20);
    EXPECT_EQ(widths(38)[40], cell(39, 40)->Width);
    EXPECT_NE(widths(39)[0], 20);
}

} // namespace
