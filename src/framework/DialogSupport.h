#pragma once
// The place of windows on the screen: the small modal windows in the middle
// of the screen, the record editors over the window they are placed on, and
// no window over the main window's menu bar.
#include <QPoint>

class QLayout;
class QWidget;

namespace DialogSupport {

// Puts the window in the middle of the screen it is on (the primary screen
// before it is shown).
void centreOnScreen(QWidget *window);

// The first screen row below the main window's menu bar; the lowest int
// when no main window shows a menu bar.
int belowMainMenu();

// Puts the window's frame at `top` (never above belowMainMenu()), centred
// across `over` (the main window when null); left never off the screen.
void placeAcross(QWidget *window, const QWidget *over, int top);

// Moves the window's frame (title bar included) to `at`, also when the
// window manager frames the window only after this call.
void moveFrameTo(QWidget *window, QPoint at);

// Makes Tab run through the layout's widgets (those of its inner layouts
// included) in the layout's order (a button row read left to right),
// whenever each was made. The row follows `after` in the tab order when
// given, else keeps the place of its first widget.
void tabAlongLayout(QLayout *layout, QWidget *after = nullptr);

// The last widget inside `container` in its window's tab order that takes
// the focus in any way (a button row below a panel goes after it).
QWidget *lastInTabOrder(QWidget *container);

} // namespace DialogSupport
