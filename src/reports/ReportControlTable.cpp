// The operations of TReportControl that change the table's structure (lines,
// cells, merges, splits) and the format of the selected cells. Each works on
// the current Selection; none can be undone. Cells an operation frees are
// dropped from the selection, the editor and CurrentCell/LastSelectedCell
// first, so the control never hands out a freed cell.
#include "reports/ReportControl.h"

#include <algorithm>

#include "platform/UserPrompts.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"

using report_math::clampInt;
using report_math::roundHalfUp;

bool TReportControl::CanAddLine() const { return Selection.size() <= 1; }
bool TReportControl::CanInsertLine() const { return !Selection.isEmpty(); }
bool TReportControl::CanSplitCell() const
{
    return Selection.size() == 1 && !Selection.first()->MergedCells.isEmpty();
}

bool TReportControl::NewTable(int columns, int rows)
{
    if (!Lines.isEmpty()) {
        UserPrompts::Message m;
        m.kind = UserPrompts::Kind::Warning;
        m.title = QString::fromUtf8("警告");
        m.text = QString::fromUtf8("关闭正在编辑的报表后，才能建立新表格。");
        m.parent = this;
        UserPrompts::show(m);
        return false;
    }
    if (columns < 1)
        return false;
    auto *line = new TReportLine;
    line->Control = this;
    line->SetTop(TopMargin);
    // The cells share the page's width between the margins, whatever the zoom.
    line->CreateCells(LeftMargin, columns, clampInt(qint64(PageWidth) - LeftMargin - RightMargin));
    line->Index = 0;
    Lines.append(line);
    for (int i = 1; i < rows; ++i) {
        TReportLine *last = Lines.last();
        auto *next = new TReportLine;
        next->Control = this;
        next->SetTop(clampInt(qint64(last->Top) + last->Height()));
        next->CopyLine(last, false);
        next->Index = int(Lines.size());
        Lines.append(next);
    }
    relayoutAll();
    return true;
}

bool TReportControl::AddLine()
{
    if (!CanAddLine() || Lines.isEmpty())
        return false;
    TReportLine *last = Lines.last();
    auto *line = new TReportLine;
    line->Control = this;
    line->SetTop(clampInt(qint64(last->Top) + last->Height()));
    // Copies of absorbed cells join their blocks, so blocks reaching the last
    // line grow downwards.
    line->CopyLine(last, false);
    Lines.append(line);
    line->Index = int(Lines.size()) - 1;
    relayoutAll();
    return true;
}

bool TReportControl::InsertLine()
{
    if (!CanInsertLine())
        return false;
    TReportLine *below = Selection.first()->Line;
    const qsizetype at = Lines.indexOf(below);
    if (at < 0)
        return false;
    auto *line = new TReportLine;
    line->Control = this;
    line->SetTop(below->Top);
    // Copies of absorbed cells join their blocks just before the cells they copy.
    line->CopyLine(below, true);
    line->Index = int(at);
    Lines.insert(at, line);
    relayoutAll();
    return true;
}

bool TReportControl::DeleteLine()
{
    if (Selection.isEmpty())
        return false;
    QList<TReportLine *> marked;
    for (const TReportCell *cell : std::as_const(Selection))
        if (cell->Line && Lines.contains(cell->Line) && !marked.contains(cell->Line))
            marked.append(cell->Line);
    ClearSelection();
    std::sort(marked.begin(), marked.end(),
              [this](TReportLine *a, TReportLine *b) { return Lines.indexOf(a) > Lines.indexOf(b); });
    for (TReportLine *line : std::as_const(marked)) {
        invalidatePage(line->LineRect);
        for (TReportCell *cell : std::as_const(line->Cells)) {
            if (TReportCell *owner = cell->MergeOwner) {
                owner->Release(cell);
                // An owner left without a block measures its (joined) text again.
                if (owner->MergedCells.isEmpty())
                    owner->Measure();
            }
            if (!cell->MergedCells.isEmpty())
                cell->ReleaseAll();
        }
        forgetLine(line);
        Lines.removeAll(line);
        delete line;
    }
    relayoutAll();
    return true;
}

bool TReportControl::AddCell()
{
    if (Selection.size() != 1)
        return false;
    TReportLine *line = Selection.first()->Line;
    if (!line || line->Cells.isEmpty())
        return false;
    TReportCell *last = line->Cells.last();
    auto *cell = new TReportCell;
    cell->SetLine(line);
    cell->CopyFrom(last, false);
    // A copy of an absorbed last cell would join a block it does not lie
    // under, where it could be neither seen nor selected: it stays a free cell.
    if (TReportCell *owner = cell->MergeOwner)
        owner->Release(cell);
    cell->SetLeft(last->CellRect.Right);
    line->Cells.append(cell);
    relayoutAll();
    return true;
}

bool TReportControl::InsertCell()
{
    if (Selection.size() != 1)
        return false;
    TReportCell *selected = Selection.first();
    TReportLine *line = selected->Line;
    const qsizetype at = line ? line->Cells.indexOf(selected) : -1;
    if (at < 0)
        return false;
    auto *cell = new TReportCell;
    cell->SetLine(line);
    cell->CopyFrom(selected, false);
    if (TReportCell *owner = cell->MergeOwner)
        owner->Release(cell);
    line->Cells.insert(at, cell);
    relayoutAll();
    return true;
}

bool TReportControl::DeleteCell()
{
    if (Selection.isEmpty())
        return false;
    while (!Selection.isEmpty()) {
        TReportCell *cell = Selection.last();
        const QList<TReportCell *> absorbed = cell->MergedCells;
        for (TReportCell *a : absorbed) {
            if (a->Line)
                a->Line->Cells.removeAll(a);
            freeCell(a);
        }
        if (cell->Line)
            cell->Line->Cells.removeAll(cell);
        freeCell(cell); // also leaves the selection
    }
    emit SelectionChanged();
    Relayout();
    for (qsizetype i = Lines.size() - 1; i >= 0; --i) {
        TReportLine *line = Lines.at(i);
        if (!line->Cells.isEmpty())
            continue;
        invalidatePage(line->LineRect);
        Lines.removeAt(i);
        delete line;
    }
    // The lines below a removed one move up.
    relayoutAll();
    return true;
}

bool TReportControl::CombineCells()
{
    if (Selection.size() < 2)
        return false;
    // Whole blocks take part.
    QList<TReportCell *> cells = Selection;
    for (qsizetype i = 0; i < cells.size(); ++i)
        for (TReportCell *a : std::as_const(cells.at(i)->MergedCells))
            if (!cells.contains(a))
                cells.append(a);

    // One mark per line: the outer edges of its selected cells.
    struct Mark
    {
        qsizetype line;
        int left;
        int right;
        QList<TReportCell *> cells; // left to right
    };
    QList<Mark> marks;
    for (qsizetype li = 0; li < Lines.size(); ++li) {
        Mark mark{li, 0, 0, {}};
        for (TReportCell *c : std::as_const(Lines.at(li)->Cells)) {
            if (!cells.contains(c))
                continue;
            if (mark.cells.isEmpty()) {
                mark.left = c->Left;
                mark.right = c->CellRect.Right;
            } else {
                mark.left = std::min(mark.left, c->Left);
                mark.right = std::max(mark.right, c->CellRect.Right);
            }
            mark.cells.append(c);
        }
        if (!mark.cells.isEmpty())
            marks.append(mark);
    }
    if (marks.isEmpty())
        return false;
    // Every marked line must have the first one's edges, and the lines must
    // follow one another (a block cannot skip a line).
    for (qsizetype i = 1; i < marks.size(); ++i) {
        if (marks.at(i).left != marks.first().left || marks.at(i).right != marks.first().right)
            return false;
        if (marks.at(i).line != marks.at(i - 1).line + 1)
            return false;
    }

    // Side by side: the first selected cell of each line takes the others' widths.
    QList<TReportCell *> kept;
    for (const Mark &mark : std::as_const(marks)) {
        TReportCell *first = mark.cells.first();
        qint64 width = 0;
        for (const TReportCell *c : mark.cells)
            width += c->Width;
        for (qsizetype i = 1; i < mark.cells.size(); ++i) {
            TReportCell *c = mark.cells.at(i);
            invalidateCell(c);
            if (c->Line)
                c->Line->Cells.removeAll(c);
            freeCell(c);
        }
        first->SetWidth(clampInt(width));
        kept.append(first);
    }
    // Top to bottom: the top cell absorbs the cell left in every other line.
    TReportCell *owner = kept.first();
    for (qsizetype i = 1; i < kept.size(); ++i)
        owner->Absorb(kept.at(i));

    ClearSelection();
    SelectCell(owner);
    relayoutAll();
    return true;
}

bool TReportControl::SplitCell()
{
    if (!CanSplitCell())
        return false;
    TReportCell *cell = Selection.first();
    for (const TReportCell *a : std::as_const(cell->MergedCells))
        invalidateCell(a);
    invalidateCell(cell);
    cell->ReleaseAll();
    // No longer an owner: the joined text is measured for the cell's own line.
    cell->Measure();
    relayoutAll();
    return true;
}

bool TReportControl::VSplitCell(int count)
{
    if (Selection.size() != 1)
        return false;
    TReportCell *cell = Selection.first();
    TReportLine *line = cell->Line;
    const int total = cell->CellRect.width();
    int n = roundHalfUp(double(total) / 12.0);
    if (count < n)
        n = count;
    // One part is the cell as it is; none cannot be.
    if (n < 2 || total <= 0 || !line)
        return false;
    const int w = total / n;
    const int r = total % n;

    cell->SetWidth(w);
    const QList<TReportCell *> absorbed = cell->MergedCells;
    for (TReportCell *a : absorbed)
        a->SetWidth(w);
    for (int i = 1; i < n; ++i) {
        auto *part = new TReportCell;
        part->SetLine(line);
        part->CopyFrom(cell, false);
        if (i == n - 1)
            part->SetWidth(w + r);
        line->Cells.insert(line->Cells.indexOf(cell) + 1, part);
        // The block is split column by column.
        for (TReportCell *a : absorbed) {
            if (!a->Line)
                continue;
            auto *copy = new TReportCell;
            copy->SetLine(a->Line);
            copy->CopyFrom(part, false);
            part->Absorb(copy);
            a->Line->Cells.insert(a->Line->Cells.indexOf(a) + 1, copy);
        }
    }
    relayoutAll();
    return true;
}

// ---- cell format ------------------------------------------------------------------------

void TReportControl::ApplyBorders(bool left, bool top, bool right, bool bottom, int leftWidth, int topWidth,
                                  int rightWidth, int bottomWidth)
{
    for (TReportCell *c : std::as_const(Selection)) {
        c->SetLeftBorder(left ? 1 : 0);
        c->SetLeftBorderWidth(leftWidth);
        c->SetTopBorder(top ? 1 : 0);
        c->SetTopBorderWidth(topWidth);
        c->SetRightBorder(right ? 1 : 0);
        c->SetRightBorderWidth(rightWidth);
        c->SetBottomBorder(bottom ? 1 : 0);
        c->SetBottomBorderWidth(bottomWidth);
        invalidateCell(c, 1);
    }
    Relayout();
}

void TReportControl::ApplyDiagonals(int bits)
{
    for (TReportCell *c : std::as_const(Selection)) {
        c->Diagonals = bits;
        invalidateCell(c);
    }
}

void TReportControl::ApplyFont(const ReportLogFont &font)
{
    for (TReportCell *c : std::as_const(Selection)) {
        c->SetFont(font);
        invalidateCell(c, 1);
    }
    Relayout();
    for (const TReportCell *c : std::as_const(Selection))
        invalidateCell(c, 1);
}

void TReportControl::ApplyColors(ColorRef text, ColorRef background)
{
    for (TReportCell *c : std::as_const(Selection))
        c->SetBackColor(background);
    ApplyTextColor(text);
}

void TReportControl::ApplyTextColor(ColorRef color)
{
    for (TReportCell *c : std::as_const(Selection)) {
        c->SetTextColor(color);
        invalidateCell(c);
    }
}

void TReportControl::ApplyAlignment(int horizontal, int vertical)
{
    for (TReportCell *c : std::as_const(Selection)) {
        c->HAlign = horizontal;
        c->VAlign = vertical;
        invalidateCell(c);
    }
    // The texts are placed anew.
    Relayout();
}

void TReportControl::ApplyDisplayFormat(const QString &format)
{
    for (TReportCell *c : std::as_const(Selection))
        c->SetDisplayFormat(format);
}

void TReportControl::ApplyText(const QString &text)
{
    for (TReportCell *c : std::as_const(Selection))
        c->SetText(text);
}

void TReportControl::ClearTable()
{
    ClearLines();
    update();
}
