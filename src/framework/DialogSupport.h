#pragma once
// The place of the small modal windows on the screen.
class QWidget;

namespace DialogSupport {

// Puts the window in the middle of the screen it is on (the primary screen
// before it is shown).
void centreOnScreen(QWidget *window);

} // namespace DialogSupport
