// The table operations of the editor control: new tables, lines and cells
// added, inserted and deleted, merges and splits, and the format setters;
// after each the table stays well formed and the control names no freed cell.
#include <QBuffer>
#include <QRandomGenerator>

#include "ControlTestSupport.h"

using namespace control_test;

namespace {

// Fixture for the editor control's table operations, adding two helpers: one gives every cell a
// text naming its place, and one lists the cell count of each line so that a whole table's shape
// can be compared at once.
class ReportTableOpsTest : public ControlTest
{
protected:
    // Every cell's text names its place: "a0" is line 0, cell 0.
    void nameCells()
    {
        // 'a' + l gives a distinct letter only for the first 26 lines; the tables here have at
        // most six lines.
        for (int l = 0; l < control.Lines.size(); ++l)
            for (int c = 0; c < control.Lines[l]->Cells.size(); ++c)
                cell(l, c)->SetText(QString(QChar('a' + l)) + QString::number(c));
        // Relayout runs once after all texts are set, so the geometry checked afterwards follows
        // from the new texts.
        control.Relayout();
    }
    QList<qsizetype> cellCounts() const
    {
        QList<qsizetype> out;
        for (const TReportLine *line : control.Lines)
            out << line->Cells.size();
        return out;
    }
    static QString longText() { return QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"); } // three lines
};

// Widths are the 643 pixels between the margins divided by the column count and rounded: 643 / 3 =
// 214.33 gives 214, 643 / 4 = 160.75 gives 161. A row count of zero still yields one line.
TEST_F(ReportTableOpsTest, NewTableFillsThePageBetweenTheMargins)
{
    // columns, rows and zoom are the inputs; lines and width are the expected line count and cell
    // width.
    struct Case
    {
        int columns, rows, zoom;
        int lines, width;
    } cases[] = {
        {6, 10, 100, 10, 107}, // 643 / 6 = 107.17
        {6, 0, 100, 1, 107},
        {6, 1, 100, 1, 107},
        {1, 2, 100, 2, 643},
        {4, 3, 50, 3, 161}, // at any zoom the table spans the page
    };
    // Each case clears first because NewTable refuses while a table exists, as the next test
    // shows.
    for (const Case &k : cases) {
        control.ClearTable();
        control.SetZoom(k.zoom);
        ASSERT_TRUE(control.NewTable(k.columns, k.rows));
        ASSERT_EQ(control.Lines.size(), k.lines) << k.columns << "x" << k.rows;
        for (int l = 0; l < k.lines; ++l) {
            // Lines start at the 77-pixel margin and stack 20 pixels apart, so line l's top is 77
            // + 20 * l.
            EXPECT_EQ(control.Lines[l]->Top, 77 + 20 * l);
            EXPECT_EQ(control.Lines[l]->Height(), 20);
            ASSERT_EQ(control.Lines[l]->Cells.size(), k.columns);
            for (int c = 0; c < k.columns; ++c) {
                EXPECT_EQ(cell(l, c)->Width, k.width);
                // Cell c of a line spans from 77 + width * c to 77 + width * (c + 1), so
                // neighbouring cells share an edge with no gap.
                EXPECT_EQ(cell(l, c)->CellRect, (ReportRect{77 + k.width * c, 77 + 20 * l, 77 + k.width * (c + 1),
                                                            97 + 20 * l}));
            }
        }
    }
    // A successful creation shows no message.
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(ReportTableOpsTest, NewTableRefusals)
{
    // Zero columns is refused quietly, unlike the refusal below, which warns.
    EXPECT_FALSE(control.NewTable(0, 5));
    EXPECT_TRUE(control.Lines.isEmpty());
    EXPECT_TRUE(prompts.messages().empty());

    // With a table already open, NewTable warns once and leaves the existing 2 x 2 table
    // untouched.
    makeTable(2, 2);
    EXPECT_FALSE(control.NewTable(6, 10));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, QString::fromUtf8("关闭正在编辑的报表后，才能建立新表格。"));
    EXPECT_EQ(prompts.messages()[0].title, QString::fromUtf8("警告"));
    EXPECT_EQ(prompts.messages()[0].kind, UserPrompts::Kind::Warning);
    EXPECT_EQ(cellCounts(), (QList<qsizetype>{2, 2}));
}

TEST_F(ReportTableOpsTest, AddLineCopiesTheLastLineWithoutTexts)
{
    makeTable(3, 2);
    nameCells();
    cell(1, 1)->SetRightBorder(0);
    ReportLogFont big = cell(1, 2)->Font;
    big.setHeight(-32);
    cell(1, 2)->SetFont(big);
    control.Relayout();
    select({{0, 0}});
    ASSERT_TRUE(control.AddLine());
    ASSERT_EQ(control.Lines.size(), 3);
    EXPECT_EQ(control.Lines[2]->Top, 97 + 36);
    EXPECT_EQ(control.Lines[2]->Height(), 36);
    EXPECT_EQ(widths(2), widths(1));
    for (const TReportCell *c : control.Lines[2]->Cells)
        EXPECT_TRUE(c->Text.isEmpty());
    EXPECT_EQ(cell(2, 1)->RightBorder, 0);
    EXPECT_EQ(cell(2, 2)->Font, big);

    // A selection over two cells, or no table at all, makes AddLine fail.
    select({{0, 0}, {0, 1}});
    EXPECT_FALSE(control.AddLine());
    control.ClearTable();
    EXPECT_FALSE(control.AddLine());
    EXPECT_TRUE(control.Lines.isEmpty());
}

TEST_F(ReportTableOpsTest, AddLineExtendsABlockThatReachesTheLastLine)
{
    makeTable(3, 3);
    select({{1, 1}, {2, 1}});
    ASSERT_TRUE(control.CombineCells());
    ASSERT_TRUE(control.AddLine());
    EXPECT_EQ(cell(1, 1)->MergedCells, (QList<TReportCell *>{cell(2, 1), cell(3, 1)}));
    EXPECT_EQ(cell(1, 1)->CellRect.Bottom, control.Lines[3]->Top + control.Lines[3]->Height());
    EXPECT_EQ(cell(3, 0)->MergeOwner, nullptr);
    expectWellFormed();
}

TEST_F(ReportTableOpsTest, InsertLineCopiesTheFirstSelectedLineAboveIt)
{
    makeTable(3, 4);
    nameCells();
    select({{0, 1}, {1, 1}, {2, 1}});
    ASSERT_TRUE(control.CombineCells());
    TReportCell *owner = cell(0, 1);
    TReportCell *middle = cell(1, 1), *lowest = cell(2, 1);

    control.ClearSelection();
    EXPECT_FALSE(control.InsertLine());
    select({{2, 0}, {0, 0}});
    ASSERT_TRUE(control.InsertLine());
    ASSERT_EQ(control.Lines.size(), 5);
    EXPECT_EQ(cell(2, 0)->Text, QString());
    EXPECT_EQ(cell(3, 0)->Text, QStringLiteral("c0"));
    // The copy of an absorbed cell joins the block just before the cell it copies.
    EXPECT_EQ(owner->MergedCells, (QList<TReportCell *>{middle, cell(2, 1), lowest}));
    EXPECT_EQ(owner->CellRect.Bottom, control.Lines[3]->Top + control.Lines[3]->Height());
    EXPECT_EQ(control.Lines[4]->Top, 77 + 4 * 20);
    expectWellFormed();
}

TEST_F(ReportTableOpsTest, DeleteLine)
{
    // The line of a block's owner: the cells below become free, empty cells.
    makeTable(3, 4);
    nameCells();
    select({{1, 1}, {2, 1}, {3, 1}});
    ASSERT_TRUE(control.CombineCells());
    ASSERT_EQ(cell(1, 1)->Text, QStringLiteral("b1c1d1"));
    select({{1, 0}});
    ASSERT_TRUE(control.DeleteLine());
    EXPECT_EQ(control.Lines.size(), 3);
    // Current and last-selected cells are cleared, since either could name a deleted cell.
    EXPECT_EQ(control.CurrentCell, nullptr);
    EXPECT_EQ(control.LastSelectedCell, nullptr);
    for (int l : {1, 2}) {
        EXPECT_EQ(cell(l, 1)->MergeOwner, nullptr);
        EXPECT_TRUE(cell(l, 1)->Text.isEmpty());
    }
    EXPECT_EQ(control.Lines[2]->Top, 117);
    expectWellFormed();

    // The lowest line of a block: the owner, left alone, takes the height
    // its whole text needs.
    control.ClearTable();
    makeTable(6, 3);
    cell(0, 0)->SetText(longText());
    select({{0, 0}, {1, 0}});
    ASSERT_TRUE(control.CombineCells());
    ASSERT_EQ(control.Lines[0]->Height() + control.Lines[1]->Height(), 52);
    // A cell outside the block, in the block's lower line, picks the line to delete.
    select({{1, 2}});
    ASSERT_TRUE(control.DeleteLine());
    EXPECT_TRUE(cell(0, 0)->MergedCells.isEmpty());
    EXPECT_EQ(control.Lines[0]->Height(), 52);
    expectWellFormed();

    // Every line.
    select({{0, 0}, {1, 1}});
    ASSERT_TRUE(control.DeleteLine());
    EXPECT_TRUE(control.Lines.isEmpty());
    EXPECT_TRUE(control.Selection.isEmpty());
    EXPECT_FALSE(control.DeleteLine());
}

// AddCell appends to the selected cell's line, copying the last cell's width and back colour but
// not its text; its left edge is 77 + 3 * 214.
TEST_F(ReportTableOpsTest, AddAndInsertCell)
{
    makeTable(3, 2);
    nameCells();
    cell(1, 2)->SetBackColor(colorRef(255, 0, 0));
    select({{1, 0}});
    ASSERT_TRUE(control.AddCell());
    EXPECT_EQ(cellCounts(), (QList<qsizetype>{3, 4}));
    EXPECT_EQ(cell(1, 3)->CellRect.Left, 77 + 3 * 214);
    EXPECT_EQ(cell(1, 3)->Width, 214);
    EXPECT_EQ(cell(1, 3)->BackColor, colorRef(255, 0, 0));
    EXPECT_TRUE(cell(1, 3)->Text.isEmpty());

    // InsertCell puts an empty cell of the selected cell's width before it and shifts the rest
    // right, so "a1" moves to 77 + 2 * 214.
    select({{0, 1}});
    ASSERT_TRUE(control.InsertCell());
    EXPECT_EQ(cellCounts(), (QList<qsizetype>{4, 4}));
    EXPECT_TRUE(cell(0, 1)->Text.isEmpty());
    EXPECT_EQ(cell(0, 1)->Width, 214);
    EXPECT_EQ(cell(0, 2)->Text, QStringLiteral("a1"));
    EXPECT_EQ(cell(0, 2)->Left, 77 + 2 * 214);

    // A selection over two lines is refused by both operations, and the counts stay {4, 4}.
    select({{0, 0}, {1, 1}});
    EXPECT_FALSE(control.AddCell());
    EXPECT_FALSE(control.InsertCell());
    EXPECT_EQ(cellCounts(), (QList<qsizetype>{4, 4}));
}

TEST_F(ReportTableOpsTest, AddCellBesideABlockMakesAFreeCell)
{
    makeTable(3, 2);
    select({{0, 2}, {1, 2}});
    ASSERT_TRUE(control.CombineCells());
    select({{1, 0}});
    ASSERT_TRUE(control.AddCell());
    TReportCell *added = cell(1, 3);
    EXPECT_EQ(added->MergeOwner, nullptr);
    EXPECT_EQ(cell(0, 2)->MergedCells, (QList<TReportCell *>{cell(1, 2)}));
    EXPECT_EQ(control.CellAt(centre(added)), added);
    expectWellFormed();
}

// Deleting cell(1, 0) moves "b1" to the left margin and clears the selection, so a second call has
// nothing to delete.
TEST_F(ReportTableOpsTest, DeleteCell)
{
    makeTable(3, 3);
    nameCells();
    select({{1, 0}});
    ASSERT_TRUE(control.DeleteCell());
    EXPECT_EQ(cellCounts(), (QList<qsizetype>{3, 2, 3}));
    EXPECT_EQ(cell(1, 0)->Text, QStringLiteral("b1"));
    EXPECT_EQ(cell(1, 0)->Left, 77);
    EXPECT_EQ(control.CurrentCell, nullptr);
    EXPECT_TRUE(control.Selection.isEmpty());
    EXPECT_FALSE(control.DeleteCell());

    // An owner goes with the cells it absorbed.
    select({{0, 1}, {1, 1}});
    ASSERT_TRUE(control.CombineCells());
    ASSERT_TRUE(control.DeleteCell());
    EXPECT_EQ(cellCounts(), (QList<qsizetype>{2, 1, 3}));
    expectWellFormed();

    // The only cell of a line takes the line along; the lines below move up.
    control.ClearTable();
    makeTable(1, 3);
    // The deleted line's dragged height of 40 must not survive: the line moved up starts at 97,
    // and its Index is renumbered.
    control.Lines[1]->SetDragHeight(40);
    control.Relayout();
    select({{1, 0}});
    ASSERT_TRUE(control.DeleteCell());
    ASSERT_EQ(control.Lines.size(), 2);
    EXPECT_EQ(control.Lines[1]->Top, 97);
    EXPECT_EQ(control.Lines[1]->Index, 1);
}

// Each case uses six columns of 107 pixels, so two cells combined in a line give 214. Refused
// combines must leave the selection and widths untouched.
TEST_F(ReportTableOpsTest, CombineCells)
{
    using Cells = std::initializer_list<std::pair<int, int>>;
    struct Case
    {
        const char *what;
        Cells cells;
        bool combines;
        int width;
        qsizetype absorbed;
        const char *text;
        QList<qsizetype> counts;
    } cases[] = {
        {"side by side", {{0, 0}, {0, 1}}, true, 214, 0, "a0", {5, 6, 6}},
        {"three lines of two", {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}, true, 214, 2, "a1b1c1", {5, 5, 5}},
        {"apart in one line", {{0, 0}, {0, 2}}, true, 214, 0, "a0", {5, 6, 6}},
        {"unequal edges", {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 3}}, false, 0, 0, "", {6, 6, 6}},
        {"lines apart", {{0, 0}, {2, 0}}, false, 0, 0, "", {6, 6, 6}},
        {"one cell", {{1, 1}}, false, 0, 0, "", {6, 6, 6}},
    };
    for (const Case &k : cases) {
        control.ClearTable();
        makeTable(6, 3);
        nameCells();
        const QList<int> before = widths(0);
        select(k.cells);
        // Copied before combining, since a successful combine leaves only the first cell selected.
        const QList<TReportCell *> selection = control.Selection;
        TReportCell *first = selection.first();
        EXPECT_EQ(control.CombineCells(), k.combines) << k.what;
        EXPECT_EQ(cellCounts(), k.counts) << k.what;
        if (k.combines) {
            EXPECT_EQ(control.Selection, QList<TReportCell *>{first}) << k.what;
            EXPECT_EQ(first->Width, k.width) << k.what;
            EXPECT_EQ(first->MergedCount(), k.absorbed) << k.what;
            EXPECT_EQ(first->Text, QString::fromLatin1(k.text)) << k.what;
        } else {
            EXPECT_EQ(control.Selection, selection) << k.what;
            EXPECT_EQ(widths(0), before) << k.what;
        }
        expectWellFormed();
    }
}

TEST_F(ReportTableOpsTest, CombineCellsWithBlocks)
{
    // A block grows by a line below it.
    makeTable(3, 3);
    nameCells();
    select({{0, 0}, {1, 0}});
    ASSERT_TRUE(control.CombineCells());
    select({{0, 0}, {2, 0}});
    ASSERT_TRUE(control.CombineCells());
    EXPECT_EQ(cell(0, 0)->MergedCells, (QList<TReportCell *>{cell(1, 0), cell(2, 0)}));
    EXPECT_EQ(cell(0, 0)->Text, QStringLiteral("a0b0c0"));
    EXPECT_EQ(cell(0, 0)->CellRect.Bottom, 137);
    expectWellFormed();

    // A block merged with the cells beside it: the whole block takes part.
    control.ClearTable();
    makeTable(3, 3);
    nameCells();
    select({{0, 1}, {1, 1}});
    ASSERT_TRUE(control.CombineCells());
    select({{0, 0}, {0, 1}, {1, 0}});
    ASSERT_TRUE(control.CombineCells());
    EXPECT_EQ(cellCounts(), (QList<qsizetype>{2, 2, 3}));
    EXPECT_EQ(cell(0, 0)->Width, 428);
    EXPECT_EQ(cell(0, 0)->MergedCells, (QList<TReportCell *>{cell(1, 0)}));
    EXPECT_EQ(cell(1, 0)->Width, 428);
    EXPECT_EQ(cell(0, 0)->Text, QStringLiteral("a0b0"));
    expectWellFormed();
}

// A cell that absorbed nothing cannot be split.
TEST_F(ReportTableOpsTest, SplitCellReleasesABlock)
{
    makeTable(6, 3);
    nameCells();
    select({{0, 1}});
    EXPECT_FALSE(control.CanSplitCell());
    EXPECT_FALSE(control.SplitCell());

    // The long text goes into the future owner so that its height can be checked after the split.
    cell(0, 1)->SetText(longText());
    select({{0, 1}, {1, 1}, {2, 1}});
    ASSERT_TRUE(control.CombineCells());
    ASSERT_TRUE(control.CanSplitCell());
    ASSERT_TRUE(control.SplitCell());
    EXPECT_EQ(control.Selection, QList<TReportCell *>{cell(0, 1)});
    EXPECT_EQ(cell(0, 1)->Text, longText() + QStringLiteral("b1c1"));
    for (int l : {1, 2}) {
        EXPECT_EQ(cell(l, 1)->MergeOwner, nullptr);
        EXPECT_TRUE(cell(l, 1)->Text.isEmpty());
        EXPECT_EQ(control.Lines[l]->Height(), 20);
    }
    // The joined text (34 characters, three lines) now fits its own line.
    EXPECT_EQ(control.Lines[0]->Height(), 52);
    EXPECT_TRUE(cell(0, 1)->MergedCells.isEmpty());
    expectWellFormed();
}

// When the count is too large for the width, fewer parts are made: 50 parts of 107 pixels become 9
// parts summing to 107. Count 0, count 1 and a 10-pixel cell leave the cell whole, and the call
// returns false.
TEST_F(ReportTableOpsTest, VSplitCellMakesPartsOfAboutTwelvePixels)
{
    struct Case
    {
        int width, count;
        QList<int> parts;
    } cases[] = {
        {40, 5, {13, 14, 13}},
        {101, 2, {50, 51}},
        {107, 50, {11, 19, 11, 11, 11, 11, 11, 11, 11}},
        {40, 0, {40}},
        {40, 1, {40}},
        {10, 5, {10}},
    };
    for (const Case &k : cases) {
        control.ClearTable();
        makeTable(2, 1);
        cell(0, 0)->SetWidth(k.width);
        cell(0, 0)->SetText(QStringLiteral("keep"));
        control.Relayout();
        select({{0, 0}});
        EXPECT_EQ(control.VSplitCell(k.count), k.parts.size() > 1) << k.width << "/" << k.count;
        // Only the first parts.size() widths are compared, since the table's second cell follows
        // the parts.
        EXPECT_EQ(widths(0).mid(0, k.parts.size()), k.parts) << k.width << "/" << k.count;
        EXPECT_EQ(control.Lines[0]->Cells.size(), k.parts.size() + 1);
        EXPECT_EQ(cell(0, 0)->Text, QStringLiteral("keep"));
        for (qsizetype i = 1; i < k.parts.size(); ++i)
            EXPECT_TRUE(cell(0, int(i))->Text.isEmpty());
    }

    // A block is split column by column.
    control.ClearTable();
    makeTable(3, 3);
    select({{0, 1}, {1, 1}});
    ASSERT_TRUE(control.CombineCells());
    ASSERT_TRUE(control.VSplitCell(2));
    EXPECT_EQ(widths(0), (QList<int>{214, 107, 107, 214}));
    EXPECT_EQ(widths(1), (QList<int>{214, 107, 107, 214}));
    EXPECT_EQ(widths(2), (QList<int>{214, 214, 214}));
    EXPECT_EQ(cell(0, 1)->MergedCells, (QList<TReportCell *>{cell(1, 1)}));
    EXPECT_EQ(cell(0, 2)->MergedCells, (QList<TReportCell *>{cell(1, 2)}));
    EXPECT_EQ(cell(0, 2)->CellRect.Bottom, 117);
    expectWellFormed();
}

// The selected cells lie in different lines; cell(0, 1) is not selected and must keep its defaults
// throughout.
TEST_F(ReportTableOpsTest, FormatSettersChangeEverySelectedCell)
{
    makeTable(3, 2);
    nameCells();
    select({{0, 0}, {1, 2}});
    // The four booleans switch the left, top, right and bottom borders, each to 0 or 1, and the
    // four numbers set their widths in the same order.
    control.ApplyBorders(false, true, false, true, 2, 3, 4, 5);
    for (const TReportCell *c : control.Selection) {
        EXPECT_EQ((QList<int>{c->LeftBorder, c->TopBorder, c->RightBorder, c->BottomBorder}), (QList<int>{0, 1, 0, 1}));
        EXPECT_EQ((QList<int>{c->LeftBorderWidth, c->TopBorderWidth, c->RightBorderWidth, c->BottomBorderWidth}),
                  (QList<int>{2, 3, 4, 5}));
    }
    EXPECT_EQ(control.Lines[0]->Height(), 16 + 2 + 8);
    EXPECT_EQ(cell(0, 1)->LeftBorder, 1);

    control.ApplyDiagonals(TReportCell::DiagonalLeft1 | TReportCell::DiagonalRight3);
    ReportLogFont big = cell(0, 0)->Font;
    big.setHeight(-32);
    control.ApplyFont(big);
    control.ApplyColors(colorRef(255, 0, 0), colorRef(0, 0, 255));
    control.ApplyAlignment(2, 0);
    control.ApplyDisplayFormat(QStringLiteral("0.00"));
    control.ApplyText(QString::fromUtf8("合计"));
    for (const TReportCell *c : control.Selection) {
        EXPECT_EQ(c->Diagonals, 0x401);
        EXPECT_EQ(c->Font, big);
        EXPECT_EQ(c->TextColor, colorRef(255, 0, 0));
        EXPECT_EQ(c->BackColor, colorRef(0, 0, 255));
        EXPECT_EQ(c->HAlign, 2);
        EXPECT_EQ(c->VAlign, 0);
        EXPECT_EQ(c->TextRect.Top, c->CellRect.Top + 3 + 1);
        EXPECT_EQ(c->DisplayFormat, QStringLiteral("0.00"));
        EXPECT_EQ(c->Text, QString::fromUtf8("合计"));
    }
    EXPECT_EQ(control.Lines[0]->Height(), 32 + 2 + 8);
    // The unselected cell keeps its text, has no diagonals and keeps black text.
    EXPECT_EQ(cell(0, 1)->Text, QStringLiteral("a1"));
    EXPECT_EQ(cell(0, 1)->Diagonals, 0);
    EXPECT_EQ(cell(0, 1)->TextColor, kBlack);

    // The font of the cell selected last is the current font.
    select({{0, 1}, {1, 2}});
    EXPECT_EQ(control.CurrentFont, big);
}

// An open editor is dropped with the table. NewTable working again afterwards shows the table
// counts as closed.
TEST_F(ReportTableOpsTest, ClearTableDropsEverything)
{
    makeTable(3, 3);
    select({{1, 1}});
    control.OpenEditor(cell(2, 2));
    control.ClearTable();
    EXPECT_TRUE(control.Lines.isEmpty());
    EXPECT_TRUE(control.Selection.isEmpty());
    EXPECT_EQ(control.CurrentCell, nullptr);
    EXPECT_EQ(control.EditingCell, nullptr);
    EXPECT_EQ(control.EditWindow(), nullptr);
    EXPECT_TRUE(control.NewTable(2, 2));
}

// Any sequence of selections, operations, border drags and typing leaves the
// table well formed, and what is saved loads back the same.
TEST_F(ReportTableOpsTest, RandomEditingKeepsTheTableWellFormed)
{
    // The fixed seed makes a failing run repeat the same steps, and the failure message names the
    // step and operation.
    QRandomGenerator random(20240611);
    // Returns null when there are no lines or the chosen line has no cells.
    auto anyCell = [&]() -> TReportCell * {
        if (control.Lines.isEmpty())
            return nullptr;
        const TReportLine *line = control.Lines.at(random.bounded(int(control.Lines.size())));
        return line->Cells.isEmpty() ? nullptr : line->Cells.at(random.bounded(int(line->Cells.size())));
    };
    // The points reach a little past the 77-pixel margins, so drags may start or end outside the
    // cells.
    auto anyPoint = [&] { return QPoint(random.bounded(60, 740), random.bounded(60, 400)); };
    makeTable(5, 6);
    for (int step = 0; step < 600; ++step) {
        // Sixteen outcomes: 8 and 9 both combine, giving merges double weight, and 15 rebuilds a
        // table only once everything has been deleted.
        const int op = random.bounded(16);
        switch (op) {
        // Case 0 clears the selection and then falls through, so a new selection starts; case 1 on
        // its own adds to the current one.
        case 0: control.ClearSelection(); [[fallthrough]];
        case 1:
            // A cell, and often the one below it, so that merges happen.
            if (TReportCell *c = anyCell(); control.SelectCell(c) && random.bounded(3))
                control.SelectCell(control.CellAt({c->Left + 1, c->CellRect.Bottom + 1}));
            break;
        case 2: control.AddLine(); break;
        case 3: control.InsertLine(); break;
        case 4: control.DeleteLine(); break;
        case 5: control.AddCell(); break;
        case 6: control.InsertCell(); break;
        case 7: control.DeleteCell(); break;
        case 8:
        case 9: control.CombineCells(); break;
        case 10: control.SplitCell(); break;
        // bounded(-1, 6) yields -1 to 5, so negative and zero split counts are exercised.
        case 11: control.VSplitCell(random.bounded(-1, 6)); break;
        case 12: drag(anyPoint(), anyPoint(), random.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier); break;
        case 13: {
            // A border drag from the corner of a cell.
            if (const TReportCell *c = anyCell()) {
                // The corner is one pixel inside the right edge and 1 to 7 pixels above the
                // bottom, so a drag may catch either border.
                const QPoint corner(c->CellRect.Right - 1, c->CellRect.Bottom - random.bounded(1, 8));
                drag(corner, corner + QPoint(random.bounded(-60, 60), random.bounded(-30, 30)));
            }
            break;
        }
        case 14:
            if (TReportCell *c = anyCell()) {
                control.OpenEditor(c);
                // Typing 1 to 29 characters into the opened editor can change the cell's needed
                // height.
                control.EditWindow()->insertPlainText(QString(random.bounded(1, 30), QChar(0x6C49)));
            }
            break;
        default:
            if (control.Lines.isEmpty())
                control.NewTable(random.bounded(1, 7), random.bounded(1, 7));
            break;
        }
        expectWellFormed();
        // Stops at the first broken invariant, so later steps don't pile up follow-on failures.
        if (testing::Test::HasFailure())
            FAIL() << "after step " << step << ", operation " << op;
    }

    // The table is saved to a buffer and loaded back into the same control, and the widths of
    // every line must come back unchanged.
    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    ASSERT_TRUE(control.SaveToStream(saved, 0));
    QList<QList<int>> before;
    for (int l = 0; l < control.Lines.size(); ++l)
        before << widths(l);
    ASSERT_TRUE(control.LoadFromStream(saved, 0));
    QList<QList<int>> after;
    for (int l = 0; l < control.Lines.size(); ++l)
        after << widths(l);
    EXPECT_EQ(after, before);
    expectWellFormed();
}

} // namespace
