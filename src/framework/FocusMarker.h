#pragma once
// The mark of the control that has the keyboard: a ring in the highlight
// colour drawn over the edge of the focused control, the same for edits,
// combo boxes, trees, grids and buttons, whatever colours the control itself
// takes on focus.
class QWidget;

namespace FocusMarker {

// Follows the application's focus from now on (once; later calls do nothing).
void install();

// The control the mark goes on for a focused widget: the combo box of its
// line edit, the grid or tree of its viewport or cell editor, the button edit
// of its inner parts; else the widget itself.
QWidget *markedControl(QWidget *focus);

// The mark shown on `control`, or null when it shows none.
QWidget *markOn(const QWidget *control);

} // namespace FocusMarker
