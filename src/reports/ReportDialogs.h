#pragma once
// What the small dialogs of the report designer share: a fixed-size dialog
// window with a close button, optionally centred on the screen.
class QWidget;

namespace report_dialogs {

// Fixes the dialog at its designed size; centres it on the screen when asked.
void makeFixedDialog(QWidget *dialog, bool centreOnScreen);

} // namespace report_dialogs
