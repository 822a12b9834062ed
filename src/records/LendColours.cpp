/*
 * Colours one lending-grid cell by the state LendState gives from RETURN_DATE and
 * RETURN_LIMIT_DATE against today. Returned rows and rows out in time keep the grid's own look.
 * The other states get the state's background with black text, or, in a selected cell, the active
 * highlight with the state's text colour.
 */
#include "records/LendColours.h"

#include <QWidget>

#include "core/GlobalVarUnit.h"
#include "core/LendRules.h"
#include "framework/VelGridBase.h"

void ApplyLendRowColours(const QWidget *grid, TGridCellCanvas &canvas, const QDate &today)
{
    quint32 background = 0, selectedText = 0;
    switch (LendState(canvas.Value(QStringLiteral("RETURN_DATE")), canvas.Value(QStringLiteral("RETURN_LIMIT_DATE")),
                      today)) {
    case TLendState::Returned:
    case TLendState::OpenInTime:
        // The canvas is left exactly as the grid prepared it.
        return;
    case TLendState::OpenNoLimit:
        background = LendNoLimitBackground;
        selectedText = LendNoLimitSelectedText;
        break;
    case TLendState::Overdue:
        background = LendOverdueBackground;
        selectedText = LendOverdueSelectedText;
        break;
    }
    if (canvas.DrawSelected) {
        canvas.Brush = QBrush(grid->palette().color(QPalette::Active, QPalette::Highlight));
        canvas.FontColor = ColorFromBgr(selectedText);
        canvas.DrawSelected = false;
    } else {
        canvas.Brush = QBrush(ColorFromBgr(background));
        canvas.FontColor = Qt::black;
    }
}
