#pragma once
// One line of a report table: its cells from left to right (owned) and its
// height, the larger of the height its cells need and the height a drag set.
#include <QList>

#include "reports/ReportTypes.h"

class TReportCell;
class TReportTemplate;

class TReportLine
{
public:
    TReportLine() = default;
    ~TReportLine();
    TReportLine(const TReportLine &) = delete;
    TReportLine &operator=(const TReportLine &) = delete;

    // The table that lays the line out on a page with margins (the editor's);
    // nullptr for lines held by the run time.
    TReportTemplate *Control = nullptr;
    QList<TReportCell *> Cells;
    int Index = 0;
    int MinHeight = 0;   // largest RequiredHeight of the cells
    int DragHeight = 0;  // 0 = none
    int Top = 0;
    ReportRect LineRect;

    // MinHeight from the cells, renumbers them and sets each cell's left edge
    // from the one before (the first at the table's left margin when the line
    // has a Control).
    void Refresh();
    // Fills this empty line with copies of `source`'s cells (no texts).
    void CopyLine(TReportLine *source, bool insert);
    // `count` cells of equal width (total / count, rounded) from `left`; nothing
    // for a count of 0 or less.
    void CreateCells(int left, int count, int total);
    int Height() const { return DragHeight > MinHeight ? DragHeight : MinHeight; }
    // Places every cell and stores and returns the line's rectangle.
    ReportRect MeasureRect();
    void SetDragHeight(int h) { DragHeight = h; }
    void SetTop(int y);
};
