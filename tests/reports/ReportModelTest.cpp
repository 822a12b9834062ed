// The table model: measuring, placing, merging, copying and painting cells and
// lines, with text measured by the fixed-figure canvas (an ASCII character
// 8 px, a Chinese character 16 px, a line 16 px for the default font).
#include <gtest/gtest.h>

#include "reports/FixedReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportTemplate.h"

namespace {

class ReportModelTest : public ::testing::Test
{
protected:
    FixedReportCanvas canvas;
    // screen is declared after canvas, so it is built after canvas and destroyed before it, for as
    // long as each test runs.
    ScopedScreenCanvas screen{&canvas};

    // A line attached to `table` with `count` cells sharing `total` px.
    static TReportLine *addLine(TReportTemplate &table, int count, int total)
    {
        auto *line = new TReportLine;
        line->Control = &table;
        // CreateCells gives each cell an equal share of total, starting at left; for example, 643
        // px over 6 cells gives 107 each from x = 77.
        line->CreateCells(table.LeftMargin, count, total);
        table.Lines.append(line);
        return line;
    }
};

TEST_F(ReportModelTest, NewCellAndLineHaveTheirDefaults)
{
    TReportCell c;
    EXPECT_EQ(c.Margin, 5);
    EXPECT_EQ(c.Line, nullptr);
    EXPECT_EQ(c.MergeOwner, nullptr);
    EXPECT_EQ(c.MergedCount(), 0);
    EXPECT_EQ(c.Index, -1);
    EXPECT_EQ(c.Left, 0);
    EXPECT_EQ(c.Width, 0);
    EXPECT_EQ(c.CellRect, ReportRect());
    EXPECT_EQ(c.TextRect, ReportRect());
    EXPECT_EQ(c.FloorHeight, 0);
    EXPECT_EQ(c.NeededHeight, 0);
    EXPECT_EQ(c.BlockNeededHeight, 0);
    for (quint8 flag : {c.LeftBorder, c.TopBorder, c.RightBorder, c.BottomBorder})
        EXPECT_EQ(flag, 1);
    for (int w : {c.LeftBorderWidth, c.TopBorderWidth, c.RightBorderWidth, c.BottomBorderWidth})
        EXPECT_EQ(w, 1);
    EXPECT_EQ(c.Diagonals, 0);
    EXPECT_EQ(c.TextColor, 0x000000u);
    EXPECT_EQ(c.BackColor, 0xFFFFFFu);
    EXPECT_EQ(c.HAlign, 0);
    EXPECT_EQ(c.VAlign, 1);
    EXPECT_TRUE(c.Text.isEmpty());
    EXPECT_TRUE(c.DisplayFormat.isEmpty());
    EXPECT_TRUE(c.Picture.isEmpty());
    EXPECT_EQ(c.HasPicture, 0);
    // 12 points at 96 pixels per inch, "宋体", default character set.
    EXPECT_EQ(c.Font.height(), -16);
    EXPECT_EQ(c.Font.charSet(), 1);
    EXPECT_EQ(c.Font.faceName(), QString::fromUtf8("宋体"));
    // The face name is also checked as raw bytes at offset 28 of the font record, ending with a
    // zero byte.
    EXPECT_EQ(QByteArray(c.Font.data() + 28, 5), QByteArray("\xCB\xCE\xCC\xE5\0", 5));
    // Bytes 4 to 22 of the font record must all be zero.
    for (int i = 4; i < 23; ++i)
        EXPECT_EQ(c.Font.bytes()[i], 0) << "byte " << i;

    TReportLine line;
    EXPECT_EQ(line.Control, nullptr);
    EXPECT_TRUE(line.Cells.isEmpty());
    // A new line starts with index 0, unlike a new cell, which starts with index -1.
    EXPECT_EQ(line.Index, 0);
    EXPECT_EQ(line.MinHeight, 0);
    EXPECT_EQ(line.DragHeight, 0);
    EXPECT_EQ(line.Top, 0);
    EXPECT_EQ(line.Height(), 0);
}

TEST_F(ReportModelTest, MeasureGivesTheHeightTheTextNeeds)
{
    // 107 px wide with margins of 5: 97 px for text, 12 ASCII or 6 Chinese
    // characters a line.
    struct Case
    {
        const char *what;
        QString text;
        int width;
        int topBorder, bottomBorder;
        int needed;
    } cases[] = {
        {"empty measures one line of \"汉\"", "", 107, 1, 1, 16 + 2 + 2},
        {"a short word needs the same", "abc", 107, 1, 1, 20},
        {"twelve characters fit one line", "abcdefghijkl", 107, 1, 1, 20},
        {"thirteen wrap onto a second", "abcdefghijklm", 107, 1, 1, 16 * 2 + 4},
        {"Chinese characters are twice as wide", QString::fromUtf8("档案管理系统档"), 107, 1, 1, 36},
        {"a trailing line break adds a line", "abc\r\n", 107, 1, 1, 36},
        {"a line break inside breaks the line", "ab\r\ncd", 107, 1, 1, 36},
        {"a lone LF at the end adds nothing", "abc\n", 107, 1, 1, 20},
        {"border widths count", "abc", 107, 3, 4, 16 + 2 + 7},
        {"10 px wide is too narrow for text", "abcdefghijklmnopqrstuvwxyz", 10, 1, 1, 20},
        {"11 px wide measures its text", "abc", 11, 1, 1, 16 * 3 + 4},
    };
    for (const Case &k : cases) {
        // A fresh line and cell are used for each case so that no height carries over from the one
        // before.
        TReportLine line;
        TReportCell c;
        c.SetLine(&line);
        c.Width = k.width;
        c.TopBorderWidth = k.topBorder;
        c.BottomBorderWidth = k.bottomBorder;
        c.Text = k.text;
        c.Measure();
        EXPECT_EQ(c.NeededHeight, k.needed) << k.what;
    }
}

TEST_F(ReportModelTest, SetWidthKeepsTenPixelsAndMeasures)
{
    TReportLine line;
    TReportCell c;
    c.SetLine(&line);
    c.Text = QString::fromUtf8("一段很长很长的文字");
    c.SetWidth(3);
    // SetWidth raises any width below 10 to 10; at that width the long text still measures as one
    // line, giving 20.
    EXPECT_EQ(c.Width, 10);
    EXPECT_EQ(c.NeededHeight, 20);
    c.SetWidth(107);
    EXPECT_EQ(c.Width, 107);
    // Nine Chinese characters at 6 a line take two lines: 32 + 4 = 36.
    EXPECT_EQ(c.NeededHeight, 36); // nine characters: two lines
}

TEST_F(ReportModelTest, RequiredHeightNeedsALineAndHonoursTheFloor)
{
    TReportCell c;
    c.NeededHeight = 20;
    // RequiredHeight is 0 while the cell has no line; with a line it is the larger of NeededHeight
    // and FloorHeight.
    EXPECT_EQ(c.RequiredHeight(), 0);
    TReportLine line;
    c.SetLine(&line);
    EXPECT_EQ(c.RequiredHeight(), 20);
    c.FloorHeight = 33;
    EXPECT_EQ(c.RequiredHeight(), 33);
    c.SetLine(nullptr); // ignored
    EXPECT_EQ(c.Line, &line);
}

TEST_F(ReportModelTest, LineIsAsHighAsItsDragOrItsCells)
{
    TReportTemplate table;
    TReportLine *line = addLine(table, 3, 300);
    table.Relayout();
    // Three one-line cells each need 20 px, so MinHeight is 20.
    EXPECT_EQ(line->MinHeight, 20);
    line->SetDragHeight(50);
    table.Relayout();
    EXPECT_EQ(line->Height(), 50);
    line->SetDragHeight(10);
    table.Relayout();
    // A drag height below MinHeight is not honoured: a drag of 10 still gives 20.
    EXPECT_EQ(line->Height(), 20);
    // A cell that needs more raises the line above its drag height.
    line->SetDragHeight(30);
    // Each cell is 100 px wide, leaving 90 px for text, which fits 11 characters a line; 30
    // characters take 3 lines, so 52 px is needed, which beats the drag of 30.
    line->Cells[1]->SetText(QString(30, QLatin1Char('x'))); // 90 px: 11 a line, 3 lines
    table.Relayout();
    EXPECT_EQ(line->Height(), 16 * 3 + 4);
}

TEST_F(ReportModelTest, CreateCellsSharesTheWidth)
{
    TReportLine line;
    line.CreateCells(77, 6, 643);
    ASSERT_EQ(line.Cells.size(), 6);
    for (int d = 0; d < 6; ++d) {
        // 6 times 107 is 642, so one of the 643 pixels goes to no cell.
        EXPECT_EQ(line.Cells[d]->Width, 107);
        EXPECT_EQ(line.Cells[d]->Left, 77 + 107 * d);
        EXPECT_EQ(line.Cells[d]->Index, d);
        EXPECT_EQ(line.Cells[d]->Line, &line);
    }
    TReportLine none;
    none.CreateCells(77, 0, 643);
    // A count of zero creates no cells.
    EXPECT_TRUE(none.Cells.isEmpty());
}

TEST_F(ReportModelTest, RelayoutStacksLinesAndChainsCells)
{
    TReportTemplate table;
    TReportLine *first = addLine(table, 2, 200);
    TReportLine *second = addLine(table, 3, 300);
    second->Cells[0]->SetWidth(50);
    second->Cells[1]->SetText(QString(20, QLatin1Char('x'))); // two lines
    first->Cells[0]->Left = 500; // the margin puts it back
    table.Relayout();

    // Relayout stacks lines from TopMargin and, for lines with a Control, sets each line's first
    // cell Left back to LeftMargin before chaining the rest by width.
    EXPECT_EQ(first->Top, table.TopMargin);
    EXPECT_EQ(second->Top, table.TopMargin + 20);
    EXPECT_EQ(first->Cells[0]->Left, table.LeftMargin);
    // The second line's cells are 50, 100 and 100 wide, so they start at 77, 127 and 227.
    EXPECT_EQ(second->Cells[1]->Left, table.LeftMargin + 50);
    EXPECT_EQ(second->Cells[2]->Left, table.LeftMargin + 150);
    // The rectangle spans the widths 50 + 100 + 100 = 250 and is 36 px high, because 20 characters
    // at 11 a line take two lines.
    EXPECT_EQ(second->LineRect, (ReportRect{77, 97, 77 + 250, 97 + 36}));
    EXPECT_EQ(second->Index, 1);

    // Lines of the run time (no Control) keep the first cell's left edge.
    TReportLine loose;
    loose.CreateCells(40, 2, 100);
    loose.Cells[0]->Left = 10;
    // Refresh on a line with no Control chains the cells from the first cell's own Left: 10, then
    // 10 + 50 = 60.
    loose.Refresh();
    EXPECT_EQ(loose.Cells[0]->Left, 10);
    EXPECT_EQ(loose.Cells[1]->Left, 60);
}

TEST_F(ReportModelTest, PlaceAlignsTheTextRectangle)
{
    TReportLine line;
    line.Top = 100;
    line.DragHeight = 60;
    TReportCell c;
    c.SetLine(&line);
    c.Left = 10;
    c.Width = 107;
    c.NeededHeight = 20;

    const struct
    {
        int vAlign;
        ReportRect text;
    } cases[] = {
        {0, {16, 102, 111, 118}},
        {1, {16, 122, 111, 138}}, // (60 - 20) / 2 lower
        {2, {16, 142, 111, 158}},
        {7, {16, 102, 111, 118}}, // unknown values act as top
    };
    for (const auto &k : cases) {
        c.VAlign = k.vAlign;
        c.Place();
        EXPECT_EQ(c.CellRect, (ReportRect{10, 100, 117, 160}));
        EXPECT_EQ(c.TextRect, k.text) << "VAlign " << k.vAlign;
    }
}

TEST_F(ReportModelTest, AbsorbJoinsTextsOnce)
{
    TReportTemplate table;
    TReportCell *a = addLine(table, 1, 107)->Cells[0];
    TReportCell *b = addLine(table, 1, 107)->Cells[0];
    a->SetText("A");
    b->SetText("B");
    // Absorb appends the absorbed text to the owner, empties the absorbed cell, points it at its
    // owner and records it in MergedCells.
    a->Absorb(b);
    EXPECT_EQ(a->Text, "AB");
    EXPECT_EQ(b->Text, "");
    EXPECT_EQ(b->MergeOwner, a);
    EXPECT_EQ(a->MergedCells, QList<TReportCell *>{b});
    // Absorbing the same cell again, a null pointer, or the owner itself changes nothing.
    a->Absorb(b);
    a->Absorb(nullptr);
    a->Absorb(a);
    EXPECT_EQ(a->Text, "AB");
    EXPECT_EQ(a->MergedCount(), 1);
    EXPECT_EQ(a->MergeOwner, nullptr);
}

TEST_F(ReportModelTest, AbsorbTakesOverTheBlockOfTheAbsorbedCell)
{
    TReportTemplate table;
    TReportCell *top = addLine(table, 1, 107)->Cells[0];
    TReportCell *mid = addLine(table, 1, 107)->Cells[0];
    TReportCell *low = addLine(table, 1, 107)->Cells[0];
    top->SetText("1");
    mid->SetText("2");
    low->SetText("3");
    // mid becomes the owner of low first, with mid's text "23".
    mid->Absorb(low);
    top->Absorb(mid);
    EXPECT_EQ(top->Text, "123");
    // When top absorbs mid, mid's own block moves over to top after mid, in order, and mid's list
    // is emptied.
    EXPECT_EQ(top->MergedCells, (QList<TReportCell *>{mid, low}));
    EXPECT_EQ(mid->MergeOwner, top);
    EXPECT_EQ(low->MergeOwner, top);
    EXPECT_EQ(mid->MergedCount(), 0);
}

TEST_F(ReportModelTest, ReleaseFreesAbsorbedCells)
{
    TReportTemplate table;
    TReportCell *top = addLine(table, 1, 107)->Cells[0];
    TReportCell *mid = addLine(table, 1, 107)->Cells[0];
    TReportCell *low = addLine(table, 1, 107)->Cells[0];
    top->Absorb(mid);
    top->Absorb(low);
    // Release frees one cell: it clears that cell's MergeOwner and takes it out of the owner's
    // list.
    top->Release(mid);
    EXPECT_EQ(mid->MergeOwner, nullptr);
    EXPECT_EQ(top->MergedCells, QList<TReportCell *>{low});
    low->NeededHeight = 0;
    top->ReleaseAll();
    EXPECT_EQ(low->MergeOwner, nullptr);
    EXPECT_EQ(top->MergedCount(), 0);
    // ReleaseAll frees every absorbed cell and measures each one again, so low gets back its
    // one-line height of 20.
    EXPECT_EQ(low->NeededHeight, 20); // measured again as a free cell
}

TEST_F(ReportModelTest, FreeingACellLeavesNoBlockPointingAtIt)
{
    TReportTemplate table;
    addLine(table, 1, 107);
    addLine(table, 1, 107);
    addLine(table, 1, 107);
    TReportCell *top = table.Lines[0]->Cells[0];
    TReportCell *mid = table.Lines[1]->Cells[0];
    TReportCell *low = table.Lines[2]->Cells[0];
    top->Absorb(mid);
    top->Absorb(low);
    // Deleting the middle line takes its cell out of the owner's list.
    delete table.Lines.takeAt(1);
    EXPECT_EQ(top->MergedCells, QList<TReportCell *>{low});
    // Deleting the owner's line clears MergeOwner on the cells it still held.
    delete table.Lines.takeAt(0);
    EXPECT_EQ(low->MergeOwner, nullptr);
}

TEST_F(ReportModelTest, OnlyTheLowestLineOfABlockGrowsForTheOwnersText)
{
    TReportTemplate table;
    for (int i = 0; i < 4; ++i)
        addLine(table, 1, 107);
    table.Relayout();
    TReportCell *owner = table.Lines[0]->Cells[0];
    owner->Absorb(table.Lines[1]->Cells[0]);
    owner->Absorb(table.Lines[2]->Cells[0]);
    // 96 characters at 12 a line take 8 lines: 128 + 4 = 132 px for the whole block.
    owner->SetText(QString(96, QLatin1Char('x'))); // 8 lines of 12
    table.Relayout();

    EXPECT_EQ(owner->BlockNeededHeight, 8 * 16 + 2 + 2);
    EXPECT_EQ(table.Lines[0]->Height(), 20);
    EXPECT_EQ(table.Lines[1]->Height(), 20);
    // The upper lines of the block keep 20 px each, and only the lowest absorbed line grows, to
    // 132 - 40 = 92, so the block totals 132.
    EXPECT_EQ(table.Lines[2]->Height(), 132 - 40);
    // The line below the block starts where the block ends, at TopMargin + 132.
    EXPECT_EQ(table.Lines[3]->Top, table.TopMargin + 132);
    EXPECT_EQ(owner->CellRect, (ReportRect{77, 77, 184, 77 + 132}));
    // The owner's text area spans the block and reaches a pixel further right.
    EXPECT_EQ(owner->TextRect, (ReportRect{83, 79, 184 - 5, 79 + 128}));

    // A short text leaves every line of the block at its own height.
    owner->SetText("x");
    table.Relayout();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.Lines[i]->Height(), 20) << "line " << i;
    EXPECT_EQ(owner->CellRect.Bottom, 77 + 60);
    // The block is three lines of 20 px, and the default middle alignment lowers the 20-px text
    // need by (60 - 20) / 2 = 20.
    EXPECT_EQ(owner->TextRect.Top, 79 + 20); // middle of the 60-px block
}

TEST_F(ReportModelTest, CopyFromCopiesFormatNotContent)
{
    TReportTemplate table;
    TReportLine *line = addLine(table, 1, 107);
    TReportCell *src = line->Cells[0];
    src->Margin = 7;
    src->FloorHeight = 30;
    src->SetLeftBorder(0);
    src->SetBottomBorderWidth(3);
    src->Diagonals = TReportCell::DiagonalLeft1;
    src->TextColor = 0x0000FF;
    src->BackColor = 0x00FF00;
    src->HAlign = 2;
    src->VAlign = 0;
    ReportLogFont bold = src->Font;
    bold.setWeight(700);
    src->SetFont(bold);
    src->SetText("secret");
    src->SetDisplayFormat("0.00");
    src->Picture.setImage(QImage(2, 2, QImage::Format_RGB32));
    src->HasPicture = 1;
    table.Relayout();

    TReportCell copy;
    // CopyFrom copies the format and geometry but leaves out the text, display format, picture,
    // rectangles and block membership.
    copy.CopyFrom(src, false);
    EXPECT_EQ(copy.Margin, 7);
    EXPECT_EQ(copy.Index, src->Index);
    EXPECT_EQ(copy.Left, src->Left);
    EXPECT_EQ(copy.Width, 107);
    EXPECT_EQ(copy.FloorHeight, 30);
    EXPECT_EQ(copy.NeededHeight, src->NeededHeight);
    EXPECT_EQ(copy.LeftBorder, 0);
    EXPECT_EQ(copy.BottomBorderWidth, 3);
    EXPECT_EQ(copy.Diagonals, TReportCell::DiagonalLeft1);
    EXPECT_EQ(copy.TextColor, 0x0000FFu);
    EXPECT_EQ(copy.BackColor, 0x00FF00u);
    EXPECT_EQ(copy.HAlign, 2);
    EXPECT_EQ(copy.VAlign, 0);
    EXPECT_EQ(copy.Font, bold);
    EXPECT_EQ(copy.CellRect, ReportRect());
    EXPECT_EQ(copy.TextRect, ReportRect());
    EXPECT_TRUE(copy.Text.isEmpty());
    EXPECT_TRUE(copy.DisplayFormat.isEmpty());
    EXPECT_TRUE(copy.Picture.isEmpty());
    EXPECT_EQ(copy.HasPicture, 0);
    EXPECT_EQ(copy.MergeOwner, nullptr);
}

TEST_F(ReportModelTest, CopiesOfAbsorbedCellsJoinTheBlock)
{
    TReportTemplate table;
    for (int i = 0; i < 3; ++i)
        addLine(table, 1, 107);
    TReportCell *owner = table.Lines[0]->Cells[0];
    TReportCell *s1 = table.Lines[1]->Cells[0];
    TReportCell *s2 = table.Lines[2]->Cells[0];
    owner->SetText("top");
    owner->Absorb(s1);
    owner->Absorb(s2);

    // Inserting a line above s2 puts its copy just before s2 in the block.
    auto *inserted = new TReportLine;
    // CopyLine with true puts the new cell into the owner's block just before the cell it was
    // copied from; the copy also takes the table as its Control and gets a measured MinHeight.
    inserted->CopyLine(table.Lines[2], true);
    table.Lines.insert(2, inserted);
    TReportCell *before = inserted->Cells[0];
    EXPECT_EQ(before->MergeOwner, owner);
    EXPECT_EQ(owner->MergedCells, (QList<TReportCell *>{s1, before, s2}));
    EXPECT_EQ(inserted->Control, &table);
    EXPECT_EQ(inserted->MinHeight, 20);

    // Adding a line below appends its copy to the block.
    auto *added = new TReportLine;
    // CopyLine with false adds the new cell at the end of the block, and the owner's text is left
    // as it was.
    added->CopyLine(table.Lines.last(), false);
    table.Lines.append(added);
    EXPECT_EQ(owner->MergedCells.last(), added->Cells[0]);
    EXPECT_EQ(owner->Text, "top");
    table.Relayout();
    // After Relayout the owner's rectangle reaches down to the bottom of the newly added line.
    EXPECT_EQ(owner->CellRect.Bottom, table.Lines.last()->LineRect.Bottom);
}

class ReportPaintTest : public ReportModelTest
{
protected:
    TReportTemplate table;
    // Returns the cell at index within the given line, by line first.
    TReportCell *cell(int line, int index) { return table.Lines[line]->Cells[index]; }

    void SetUp() override
    {
        addLine(table, 2, 200); // cells 77..177, 177..277; lines 77..97, 97..117
        addLine(table, 2, 200);
        table.Relayout();
    }
    // Paints one cell onto the logging canvas and returns only the entries that paint produced.
    QStringList paint(const TReportCell *c, bool print)
    {
        canvas.log.clear();
        c->Paint(canvas, print);
        return canvas.log;
    }
    static void noBorders(TReportCell *c)
    {
        c->LeftBorder = c->TopBorder = c->RightBorder = c->BottomBorder = 0;
    }
};

TEST_F(ReportPaintTest, MissingBordersShowAsGuidesWhileEditing)
{
    for (int l = 0; l < 2; ++l)
        for (int d = 0; d < 2; ++d)
            noBorders(cell(l, d));
    // While editing, sides with no border are drawn as 1-px grey guides.
    EXPECT_EQ(paint(cell(0, 0), false), (QStringList{
                                            "line 77,77-77,97 #C0C0C0 1",
                                            "line 77,77-177,77 #C0C0C0 1",
                                            "line 177,77-177,97 #C0C0C0 1",
                                            "line 77,97-177,97 #C0C0C0 1",
                                        }));
    // Not the first cell of its line and not in the first line: right and
    // bottom guides only.
    EXPECT_EQ(paint(cell(1, 1), false), (QStringList{
                                            "line 277,97-277,117 #C0C0C0 1",
                                            "line 177,117-277,117 #C0C0C0 1",
                                        }));
    // When printing, a cell with no borders draws nothing.
    EXPECT_TRUE(paint(cell(0, 0), true).isEmpty());
}

TEST_F(ReportPaintTest, BordersFillDiagonalsAndText)
{
    TReportCell *c = cell(1, 1);
    c->RightBorder = 0;
    c->SetTopBorderWidth(2);
    c->BackColor = colorRef(0x12, 0x34, 0x56);
    c->Diagonals = TReportCell::DiagonalLeft2 | TReportCell::DiagonalRight3;
    c->TextColor = colorRef(0xFF, 0, 0);
    c->HAlign = 1;
    c->SetText("abc");
    table.Relayout();
    const ReportRect r = c->CellRect;
    // The top width of 2 raises the needed height to 16 + 2 + 2 + 1 = 21, so the cell's bottom
    // edge is at 118.
    ASSERT_EQ(r, (ReportRect{177, 97, 277, 118}));
    // The fill starts just below the top border, and with no right border it reaches x = 278; each
    // border line carries its own width, and HAlign 1 shows up as a1.
    EXPECT_EQ(paint(c, true), (QStringList{
                                  "fill 177,98,278,118 #123456",
                                  "line 177,97-177,118 #000000 1",
                                  "line 177,97-277,97 #000000 2",
                                  "line 177,118-277,118 #000000 1",
                                  "line 178,98-276,108 #000000 1", // to the middle of the right edge
                                  "line 276,98-227,117 #000000 1", // to the middle of the bottom
                                  "text 182,100,272,116 #FF0000 a1 abc",
                              }));
}

TEST_F(ReportPaintTest, AbsorbedCellsPaintNothing)
{
    cell(0, 0)->Absorb(cell(1, 0));
    table.Relayout();
    // An absorbed cell paints nothing even while editing.
    EXPECT_TRUE(paint(cell(1, 0), false).isEmpty());
    // The owner draws the whole block.
    EXPECT_TRUE(paint(cell(0, 0), true).contains("line 77,117-177,117 #000000 1"));
}

} // namespace
