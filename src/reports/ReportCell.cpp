/*
 * Measures how tall a report cell needs to be, lays out its cell and text rectangles from the line
 * that holds it, and paints it onto a ReportCanvas. Vertical merging links cells in both
 * directions: an owner lists the cells it absorbed in MergedCells, and each absorbed cell points
 * back through MergeOwner. Measuring an owner stores its text height in BlockNeededHeight and then
 * re-measures the absorbed cells, so that the lowest of them grows until the block's lines can
 * hold the text. Place reads NeededHeight or BlockNeededHeight and the line's geometry, so Measure
 * and the line's refresh must come before it. GBK bytes loaded from a template are kept so that
 * the same bytes can be saved back.
 */
#include "reports/ReportCell.h"

#include "platform/GbkText.h"
#include "reports/ReportCanvas.h"
#include "reports/ReportLine.h"

using report_math::clampInt;
using report_math::halfRounded;

// The screen canvas's vertical resolution is passed to the default font, so a test canvas
// installed before construction affects the font a new cell starts with.
TReportCell::TReportCell() : Font(ReportLogFont::defaultFont(ReportCanvas::screen().dpiY())) {}

TReportCell::~TReportCell()
{
    // Unlinks in both directions. Absorbed cells lose their owner only while it is still this
    // cell; a cell that has since joined another block keeps its new owner.
    if (MergeOwner && MergeOwner != this)
        MergeOwner->MergedCells.removeAll(this);
    for (TReportCell *c : std::as_const(MergedCells))
        if (c != this && c->MergeOwner == this)
            c->MergeOwner = nullptr;
}

void TReportCell::SetLine(TReportLine *line)
{
    // A null line is ignored, so SetLine cannot detach a cell from its line.
    if (line)
        Line = line;
}

// The two widths are added in 64 bits and then clamped, so very large border widths cannot
// overflow int.
int TReportCell::bordersHeight() const { return clampInt(qint64(TopBorderWidth) + BottomBorderWidth); }

int TReportCell::RequiredHeight() const
{
    // A cell that is not yet in a line requires no height. Otherwise the larger of NeededHeight
    // and FloorHeight is used: needed 20 and floor 30 give 30.
    if (!Line)
        return 0;
    return NeededHeight > FloorHeight ? NeededHeight : FloorHeight;
}

// Both return 0 without a line, so the merge code can call them on detached cells.
int TReportCell::LineTop() const { return Line ? Line->Top : 0; }
int TReportCell::LineHeight() const { return Line ? Line->Height() : 0; }

void TReportCell::Absorb(TReportCell *cell)
{
    // Null, self and an already absorbed cell are ignored, so a repeated Absorb does not append
    // the same text twice.
    if (!cell || cell == this || MergedCells.contains(cell))
        return;
    // A cell belongs to one block at a time.
    if (cell->MergeOwner && cell->MergeOwner != this)
        cell->MergeOwner->MergedCells.removeAll(cell);
    // MergeOwner is set before the cell's text is cleared, so the Measure inside that SetText
    // takes the absorbed-cell branch.
    cell->MergeOwner = this;
    // The texts are joined with no separator: "ab" absorbing "cd" gives "abcd". The absorbed cell
    // then holds no text, so the owner alone paints it.
    SetText(Text + cell->Text);
    cell->SetText(QString());
    MergedCells.append(cell);
    // The list is copied because ReleaseAll clears it and re-measures those cells as standalone
    // cells. The loop then moves them under this owner, skipping this cell and any it already
    // holds.
    const QList<TReportCell *> taken = cell->MergedCells;
    cell->ReleaseAll();
    for (TReportCell *c : taken) {
        if (c == this || MergedCells.contains(c))
            continue;
        MergedCells.append(c);
        c->MergeOwner = this;
    }
}

void TReportCell::ReleaseAll()
{
    // Each released cell is re-measured with no owner, so its NeededHeight again comes from its
    // own text. A back-pointer is cleared only if it still names this cell.
    const QList<TReportCell *> cells = MergedCells;
    for (TReportCell *c : cells) {
        if (c->MergeOwner == this)
            c->MergeOwner = nullptr;
        c->Measure();
    }
    MergedCells.clear();
}

void TReportCell::Release(TReportCell *cell)
{
    if (!cell)
        return;
    // Every occurrence is removed. The cell's owner is cleared even if it was a different cell,
    // and nothing is re-measured, unlike ReleaseAll.
    MergedCells.removeAll(cell);
    cell->MergeOwner = nullptr;
}

void TReportCell::SetLeft(int x)
{
    // Setting the same value skips Place.
    if (x == Left)
        return;
    Left = x;
    Place();
}

void TReportCell::SetWidth(int w)
{
    if (w == Width)
        return;
    // 4 becomes 10, 10 stays 10 and 11 stays 11. Width feeds the wrap width, so the cell is
    // measured again before it is placed.
    Width = w <= 10 ? 10 : w;
    Measure();
    Place();
}

// Each border setter skips an equal value. Border widths enter NeededHeight and the text
// rectangle, so each change re-measures and re-places the cell.
#define REPORT_BORDER_SETTER(name, field)                                                                              \
    void TReportCell::name(decltype(field) v)                                                                         \
    {                                                                                                                  \
        if (field == v)                                                                                                \
            return;                                                                                                    \
        field = v;                                                                                                     \
        Measure();                                                                                                     \
        Place();                                                                                                       \
    }
REPORT_BORDER_SETTER(SetLeftBorder, LeftBorder)
REPORT_BORDER_SETTER(SetLeftBorderWidth, LeftBorderWidth)
REPORT_BORDER_SETTER(SetTopBorder, TopBorder)
REPORT_BORDER_SETTER(SetTopBorderWidth, TopBorderWidth)
REPORT_BORDER_SETTER(SetRightBorder, RightBorder)
REPORT_BORDER_SETTER(SetRightBorderWidth, RightBorderWidth)
REPORT_BORDER_SETTER(SetBottomBorder, BottomBorder)
REPORT_BORDER_SETTER(SetBottomBorderWidth, BottomBorderWidth)
#undef REPORT_BORDER_SETTER

void TReportCell::SetText(const QString &text)
{
    // Equal text skips measuring. Loaders that assign Text directly bypass measuring altogether.
    if (text == Text)
        return;
    Text = text;
    Measure();
}

// There is no equality test: every call measures again.
void TReportCell::SetFont(const ReportLogFont &font)
{
    Font = font;
    Measure();
}

void TReportCell::Measure()
{
    // With borders of 1 and 1, plain is 2 + 18 = 20. This is the height used when no text is
    // measured for this cell.
    const qint64 tb = qint64(TopBorderWidth) + BottomBorderWidth;
    const int plain = clampInt(tb + 18);

    // Too narrow for any text between the margins.
    if (qint64(Width) <= 2 * qint64(Margin)) {
        NeededHeight = plain;
        return;
    }

    // An absorbed cell needs only its borders; the lowest cell of a block grows
    // until the block can hold its owner's text.
    if (MergeOwner) {
        // Each cell of the block is reset to its plain height and its line refreshed before the
        // line heights are summed, so growth given to the lowest cell on an earlier pass is not
        // counted again. The lowest cell is the one with the greatest line top; on a tie the first
        // one found wins.
        NeededHeight = plain;
        TReportCell *owner = MergeOwner;
        qint64 sum = 0;
        TReportCell *lowest = nullptr;
        int lowestTop = 0;
        for (TReportCell *s : std::as_const(owner->MergedCells)) {
            s->NeededHeight = clampInt(qint64(s->TopBorderWidth) + s->BottomBorderWidth + 18);
            if (s->Line)
                s->Line->Refresh();
            sum += s->LineHeight();
            if (!lowest || s->LineTop() > lowestTop) {
                lowest = s;
                lowestTop = s->LineTop();
            }
        }
        if (lowest == this) {
            const qint64 total = qint64(owner->LineHeight()) + sum;
            if (total < owner->BlockNeededHeight)
                NeededHeight = clampInt(qint64(LineHeight()) + (owner->BlockNeededHeight - total));
        }
        return;
    }

    ReportCanvas &screen = ReportCanvas::screen();
    // An empty cell is measured on one character, so it is as tall as a one-line cell.
    const QString text = Text.isEmpty() ? QString::fromUtf8("汉") : Text;
    // Width 100 with Margin 5 wraps at 90 pixels.
    const int wrapWidth = clampInt(qint64(Width) - 2 * qint64(Margin));
    qint64 h = screen.textHeight(text, Font, wrapWidth);
    // The canvas drops one break at the very end, so a trailing CR LF adds one line here. "a\r\n"
    // measures as "a" plus one line height; a lone trailing LF or CR adds nothing.
    if (Text.size() >= 2 && Text.endsWith(QLatin1String("\r\n")))
        h += screen.lineHeight(Font);
    // A canvas that reports 0 or less is given 16.
    if (h <= 0)
        h = 16;

    if (!MergedCells.isEmpty()) {
        // An owner keeps only its plain height in its own line. The block's text height goes to
        // BlockNeededHeight (h 48 with borders 1+1 gives 52). The line is then refreshed and each
        // absorbed cell re-measured from a copied list, so the lowest one takes the extra height.
        BlockNeededHeight = clampInt(h + 2 + tb);
        NeededHeight = plain;
        if (Line)
            Line->Refresh();
        const QList<TReportCell *> cells = MergedCells;
        for (TReportCell *c : cells)
            c->Measure();
    } else {
        // h 16 with borders 1+1 gives 20.
        NeededHeight = clampInt(h + 2 + tb);
    }
}

void TReportCell::Place()
{
    const qint64 top = LineTop();
    const qint64 lineHeight = LineHeight();
    const qint64 tb = qint64(TopBorderWidth) + BottomBorderWidth;
    if (MergedCells.isEmpty()) {
        // The cell rectangle spans its line's height. The text rectangle sits 1 pixel inside the
        // margins and borders, and its height comes from NeededHeight, not from the line.
        CellRect = {Left, int(top), clampInt(qint64(Left) + Width), clampInt(top + lineHeight)};
        TextRect = {clampInt(qint64(CellRect.Left) + Margin + 1), clampInt(top + TopBorderWidth + 1),
                    clampInt(qint64(CellRect.Right) - Margin - 1),
                    clampInt(top + NeededHeight - 1 - BottomBorderWidth)};
        qint64 shift = 0;
        if (VAlign == 1)
            shift = halfRounded(lineHeight - NeededHeight);
        else if (VAlign == 2)
            shift = lineHeight - NeededHeight;
        TextRect.Top = clampInt(TextRect.Top + shift);
        TextRect.Bottom = clampInt(TextRect.Bottom + shift);
        return;
    }
    // A block's height is the owner's line plus each absorbed cell's line: 20 + 20 + 20 gives 60.
    // Its text is aligned within that whole height using BlockNeededHeight, and its right inset is
    // Margin instead of Margin + 1.
    qint64 block = lineHeight;
    for (const TReportCell *c : std::as_const(MergedCells))
        block += c->LineHeight();
    CellRect = {Left, int(top), clampInt(qint64(Left) + Width), clampInt(top + block)};
    const qint64 textTop = top + TopBorderWidth + 1;
    TextRect = {clampInt(qint64(CellRect.Left) + Margin + 1), clampInt(textTop),
                clampInt(qint64(CellRect.Right) - Margin), clampInt(textTop + BlockNeededHeight - 2 - tb)};
    qint64 shift = 0;
    if (VAlign == 1)
        shift = halfRounded(block - BlockNeededHeight);
    else if (VAlign == 2)
        shift = block - BlockNeededHeight;
    TextRect.Top = clampInt(TextRect.Top + shift);
    TextRect.Bottom = clampInt(TextRect.Bottom + shift);
}

void TReportCell::Paint(ReportCanvas &canvas, bool print) const
{
    // An absorbed cell paints nothing; its owner's CellRect already covers the block.
    if (MergeOwner)
        return;
    canvas.save();
    const ReportRect r = CellRect;
    // White means no fill. The fill starts one row below Top, and its exclusive right edge of
    // Right + 1 lets it cover column Right; the borders are drawn over it afterwards.
    if (BackColor != kWhite)
        canvas.fillRect({r.Left, clampInt(qint64(r.Top) + 1), clampInt(qint64(r.Right) + 1), r.Bottom}, BackColor);

    const QPoint lt(r.Left, r.Top), lb(r.Left, r.Bottom), rt(r.Right, r.Top), rb(r.Right, r.Bottom);
    // A set border is drawn in black at its width. A missing one gets a 1-pixel grey guide only on
    // screen, and only where the guide flag holds: left guides only for the cell with Index 0, top
    // guides only on the first line, and right and bottom guides always, so each shared edge gets
    // one guide.
    auto border = [&](bool on, int width, bool guide, QPoint a, QPoint b) {
        if (on)
            canvas.drawLine(a, b, kBlack, width);
        else if (!print && guide)
            canvas.drawLine(a, b, GuideColor, 1);
    };
    const bool firstLine = Line && Line->Index == 0;
    border(LeftBorder != 0, LeftBorderWidth, Index == 0, lt, lb);
    border(TopBorder != 0, TopBorderWidth, firstLine, lt, rt);
    border(RightBorder != 0, RightBorderWidth, true, rt, rb);
    border(BottomBorder != 0, BottomBorderWidth, true, lb, rb);

    if (Diagonals != 0) {
        const int l = clampInt(qint64(r.Left) + 1), t = clampInt(qint64(r.Top) + 1);
        const int rr = clampInt(qint64(r.Right) - 1), b = clampInt(qint64(r.Bottom) - 1);
        const int midX = halfRounded(qint64(r.Left) + r.Right);
        const int midY = halfRounded(qint64(r.Top) + r.Bottom);
        const struct {
            int bit;
            QPoint from, to;
        } diagonals[] = {
            {DiagonalLeft1, {l, t}, {rr, b}},    {DiagonalLeft2, {l, t}, {rr, midY}},
            {DiagonalLeft3, {l, t}, {midX, b}},  {DiagonalRight1, {rr, t}, {l, b}},
            {DiagonalRight2, {rr, t}, {l, midY}}, {DiagonalRight3, {rr, t}, {midX, b}},
        };
        // Each set bit draws its diagonal 1 pixel inside the cell; the mid points are half the
        // sums of the edges.
        for (const auto &d : diagonals)
            if (Diagonals & d.bit)
                canvas.drawLine(d.from, d.to, kBlack, 1);
    }

    if (!Text.isEmpty()) {
        // Laid out at the width the measuring used, between the margins.
        const int left = clampInt(qint64(r.Left) + Margin);
        // The box is as wide as the wrap width Measure used (Width minus both margins, never below
        // 0), so lines break where they were measured. Its top and bottom come from the aligned
        // TextRect.
        const ReportRect box{left, TextRect.Top, clampInt(qint64(left) + qMax<qint64>(0, qint64(Width) - 2 * qint64(Margin))),
                             TextRect.Bottom};
        canvas.drawText(box, Text, Font, TextColor, HAlign);
    }
    canvas.restore();
}

void TReportCell::CopyFrom(TReportCell *source, bool insert)
{
    // Null and self are ignored.
    if (!source || source == this)
        return;
    Margin = source->Margin;
    Index = source->Index;
    Left = source->Left;
    Width = source->Width;
    FloorHeight = source->FloorHeight;
    NeededHeight = source->NeededHeight;
    LeftBorder = source->LeftBorder;
    LeftBorderWidth = source->LeftBorderWidth;
    TopBorder = source->TopBorder;
    TopBorderWidth = source->TopBorderWidth;
    RightBorder = source->RightBorder;
    RightBorderWidth = source->RightBorderWidth;
    BottomBorder = source->BottomBorder;
    BottomBorderWidth = source->BottomBorderWidth;
    Diagonals = source->Diagonals;
    TextColor = source->TextColor;
    BackColor = source->BackColor;
    HAlign = source->HAlign;
    VAlign = source->VAlign;
    Font = source->Font;
    // Rectangles are cleared for the next Place. Line, text, display format and picture are not
    // copied.
    CellRect = ReportRect();
    TextRect = ReportRect();

    TReportCell *owner = source->MergeOwner;
    if (!owner)
        return;
    // With insert, the copy goes into the owner's list just before its source, or at the end if
    // the source is not found, without moving any text or measuring. Otherwise Absorb appends the
    // copy's current text to the owner's.
    if (insert) {
        const qsizetype at = owner->MergedCells.indexOf(source);
        owner->MergedCells.insert(at < 0 ? owner->MergedCells.size() : at, this);
        MergeOwner = owner;
    } else {
        owner->Absorb(this);
    }
}

QByteArray TReportCell::TextBytes() const
{
    // The loaded bytes are returned only while Text still equals what they decoded to; any edit
    // falls back to encoding the current text.
    if (!m_storedText.isNull() && Text == m_storedTextDecoded)
        return m_storedText;
    return Gbk::encode(Text);
}

QByteArray TReportCell::DisplayFormatBytes() const
{
    if (!m_storedFormat.isNull() && DisplayFormat == m_storedFormatDecoded)
        return m_storedFormat;
    return Gbk::encode(DisplayFormat);
}

void TReportCell::SetStoredTexts(const QByteArray &text, const QByteArray &displayFormat)
{
    // Null input is stored as empty but non-null bytes, so a loaded cell always counts as loaded.
    // Text and DisplayFormat are assigned directly, so nothing is measured here.
    m_storedText = text.isNull() ? QByteArray("") : text;
    m_storedTextDecoded = Gbk::decode(text);
    m_storedFormat = displayFormat.isNull() ? QByteArray("") : displayFormat;
    m_storedFormatDecoded = Gbk::decode(displayFormat);
    Text = m_storedTextDecoded;
    DisplayFormat = m_storedFormatDecoded;
}
