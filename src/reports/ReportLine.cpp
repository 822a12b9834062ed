/*
 * Builds, copies and lays out a line's cells. CreateCells and CopyLine fill a line, Refresh
 * renumbers the cells and chains their left edges, MeasureRect places each cell and stores the
 * line's rectangle, and SetTop moves the cells with the line. The line owns its cells.
 */
#include "reports/ReportLine.h"

#include "reports/ReportCell.h"
#include "reports/ReportTemplate.h"

using report_math::clampInt;

TReportLine::~TReportLine()
{
    qDeleteAll(Cells);
    Cells.clear();
}

void TReportLine::Refresh()
{
    MinHeight = 0;
    for (qsizetype i = 0; i < Cells.size(); ++i) {
        TReportCell *c = Cells.at(i);
        const int h = c->RequiredHeight();
        if (h > MinHeight)
            MinHeight = h;
        c->Index = int(i);
        // Order in Cells is order on the page; without a Control the first cell keeps its own left
        // edge.
        if (i == 0) {
            if (Control)
                c->SetLeft(Control->LeftMargin);
        } else {
            const TReportCell *prev = Cells.at(i - 1);
            c->SetLeft(clampInt(qint64(prev->Left) + prev->Width));
        }
    }
}

void TReportLine::CopyLine(TReportLine *source, bool insert)
{
    if (!source)
        return;
    // A copy keeps none of the source's heights: no drag height, and a MinHeight of 20.
    DragHeight = 0;
    MinHeight = 20;
    Control = source->Control;
    const QList<TReportCell *> cells = source->Cells;
    for (TReportCell *src : cells) {
        auto *c = new TReportCell;
        Cells.append(c);
        c->SetLine(this);
        c->CopyFrom(src, insert);
    }
}

void TReportLine::CreateCells(int left, int count, int total)
{
    if (count <= 0)
        return;
    // Rounding can leave the widths off the total: 100 over 3 gives three cells of 33, 99 in all.
    const int w = report_math::roundHalfUp(double(total) / count);
    for (int d = 0; d < count; ++d) {
        auto *c = new TReportCell;
        c->SetLine(this);
        c->Index = d;
        c->SetLeft(clampInt(qint64(left) + qint64(w) * d));
        c->SetWidth(w);
        Cells.append(c);
    }
}

ReportRect TReportLine::MeasureRect()
{
    qint64 widths = 0;
    for (qsizetype i = 0; i < Cells.size(); ++i) {
        TReportCell *c = Cells.at(i);
        c->Index = int(i);
        c->Place();
        widths += c->Width;
    }
    const int left = Cells.isEmpty() ? 0 : Cells.first()->Left;
    LineRect = {left, Top, clampInt(left + widths), clampInt(qint64(Top) + Height())};
    return LineRect;
}

void TReportLine::SetTop(int y)
{
    if (y == Top)
        return;
    Top = y;
    for (TReportCell *c : std::as_const(Cells))
        c->Place();
}
