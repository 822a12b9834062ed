#pragma once
// How the lending lists colour a lending row, by its state (core/LendRules):
//  - returned, or out and due after today: the grid's own look;
//  - out without a due date: light magenta ($FFD2FF) with black text;
//  - overdue (due today or earlier): light red ($CACAFF) with black text.
// In the selected row the selection colour stays and only the text takes
// the state's colour ($FFACFF for no due date, $CACAFF for overdue).
#include <QDate>

struct TGridCellCanvas;
class QWidget;

// The cell-attribute step of a lending grid: reads RETURN_DATE and
// RETURN_LIMIT_DATE of the row being drawn.
void ApplyLendRowColours(const QWidget *grid, TGridCellCanvas &canvas, const QDate &today);
