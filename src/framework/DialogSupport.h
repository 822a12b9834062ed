#pragma once
// What the small modal windows share: their refusal message and their place
// on the screen.
#include <QString>

class QWidget;

namespace DialogSupport {

// A refusal shown over the window ("提示信息", warning icon).
void warn(QWidget *window, const QString &text);
// Puts the window in the middle of the screen it is on (the primary screen
// before it is shown).
void centreOnScreen(QWidget *window);
// Brings the window to the front and makes it the active one.
void bringToFront(QWidget *window);

} // namespace DialogSupport
