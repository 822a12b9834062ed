#pragma once
// How the lending lists colour a lending row, by its state (core/LendRules):
//  - returned, or out and due after today: the grid's own look;
//  - out without a due date: light magenta ($FFD2FF) with black text;
//  - overdue (due today or earlier): light red ($CACAFF) with black text.
// In the selected row the selection colour stays and only the text takes
// the state's colour ($FFACFF for no due date, $CACAFF for overdue). The
// colours are BGR values, as ColorFromBgr reads.
#include <QDate>

#include <QtGlobal>

struct TGridCellCanvas;

inline constexpr quint32 LendNoLimitBackground = 0xFFD2FF;   // RGB 255,210,255
inline constexpr quint32 LendNoLimitSelectedText = 0xFFACFF; // RGB 255,172,255
inline constexpr quint32 LendOverdueBackground = 0xCACAFF;   // RGB 255,202,202
inline constexpr quint32 LendOverdueSelectedText = 0xCACAFF; // RGB 255,202,202
class QWidget;

// The cell-attribute step of a lending grid: reads RETURN_DATE and
// RETURN_LIMIT_DATE of the row being drawn.
void ApplyLendRowColours(const QWidget *grid, TGridCellCanvas &canvas, const QDate &today);
