#pragma once
// How the lending lists colour a lending row, by its state (core/LendRules):
//  - returned, or out and due after today: the grid's own look;
//  - out without a due date: light magenta with black text;
//  - overdue (due today or earlier): red with black text, a red deep enough
//    to be told at a glance from the magenta of no due date.
// In the selected row the selection colour stays and only the text takes
// the state's light colour. The colours are BGR values, as ColorFromBgr reads.
#include <QDate>

#include <QtGlobal>

struct TGridCellCanvas;

inline constexpr quint32 LendNoLimitBackground = 0xFFD2FF;   // RGB 255,210,255
inline constexpr quint32 LendNoLimitSelectedText = 0xFFACFF; // RGB 255,172,255
inline constexpr quint32 LendOverdueBackground = 0x9696FF;   // RGB 255,150,150
inline constexpr quint32 LendOverdueSelectedText = 0xCACAFF; // RGB 255,202,202
class QWidget;

// The cell-attribute step of a lending grid: reads RETURN_DATE and
// RETURN_LIMIT_DATE of the row being drawn.
void ApplyLendRowColours(const QWidget *grid, TGridCellCanvas &canvas, const QDate &today);
