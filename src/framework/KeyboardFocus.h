#pragma once
// The keyboard in every window: the control that has it is marked by a ring
// in the highlight colour drawn over its edge, the same for edits, combo
// boxes, trees, grids and buttons, whatever colours the control itself takes
// on focus; and Enter presses the focused button, as Space does, in dialogs
// as in the data windows.
class QWidget;

namespace KeyboardFocus {

// Follows the application's focus and keys from now on (once; later calls do
// nothing).
void install();

// The control the mark goes on for a focused widget: the combo box of its
// line edit, the grid or tree of its viewport or cell editor, the button edit
// of its inner parts; else the widget itself.
QWidget *markedControl(QWidget *focus);

// The mark shown on `control`, or null when it shows none.
QWidget *markOn(const QWidget *control);

} // namespace KeyboardFocus
