#pragma once
// The keyboard in every window: the control that has it is marked by a ring
// in the highlight colour drawn over its edge, the same for edits, combo
// boxes, trees, grids and buttons, whatever colours the control itself takes
// on focus. Enter on a focused button presses it, as Space does; on a button
// of a tool bar (QToolBar, a "ToolBar..." row) it passes the focus on (Space
// presses it) - unless the window gives Enter a meaning of its own, which then
// holds on its buttons too. The arrows move within a choice group (below).
#include <QList>
#include <initializer_list>
#include <utility>

class QAbstractButton;
class QEvent;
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

// `window` gives Enter its own meaning (its key handler decides what Enter
// does on every one of its controls): the rule above leaves it alone.
void setWindowGivesEnter(QWidget *window);
bool windowGivesEnter(const QWidget *widget);

// The rule above for Enter on `focus`, whatever the window: a button is
// pressed, a tool bar's button hands the focus on. False when `focus` is no
// push or tool button (or is disabled), and the key is left to others.
bool enterOnButton(QWidget *focus);

// True for a key press of Enter (the main keyboard's or the keypad's).
bool isEnterPress(const QEvent *event);

// A window's function key stands for one of its buttons and presses it only
// while the button can be pressed: enabled and shown in its window. A key
// does nothing for a button the window disables or hides.
bool canPress(const QAbstractButton *button);

// A key and the button it stands for.
using KeyButton = std::pair<int, QAbstractButton *>;
// Presses the button `key` stands for among `keys`, while it can be pressed.
// True when `key` is one of them, pressed or not.
bool pressKeyButton(int key, std::initializer_list<KeyButton> keys);

// A choice group: the options of which one is chosen (radio buttons of one
// exclusive button group, or auto-exclusive ones of one parent), in their
// order, those that can be chosen (enabled and shown). Empty unless `option`
// is one of at least two. The arrows choose the option they reach as seen:
// Down the one below, Right the one beside; past the group's edge on in its
// order (Up, Left back; Down, Right on; round). Tab and the moves below treat
// the group as one stop, its chosen option (`choiceGroupEntry`), else first.
QList<QAbstractButton *> choiceGroup(const QWidget *option);
QAbstractButton *choiceGroupEntry(const QWidget *option);
// The move of Down (forward) or Up in `focus`'s group; false outside one.
bool moveInChoiceGroup(QWidget *focus, bool forward);

// The next (or previous) control after `from` in its window's Tab order that
// can take the focus (enabled, shown, reached by Tab; a choice group once, at
// its entry); null when there is none.
QWidget *nextControl(QWidget *window, QWidget *from, bool forward = true);
// Gives that control the focus, as Tab (Shift+Tab) would.
void moveOn(QWidget *window, QWidget *from, bool forward = true);

// Gives the focus to the first control inside `container` in its window's
// Tab order that can take it (a tool bar's first button that can be
// pressed); false, and the focus where it was, when there is none.
bool focusFirstIn(QWidget *container);

// After a save that handed the focus to `holder` (a tool bar or a button
// panel, so that the editor being typed in hands over its text): when the
// focus is still there, it goes on to holder's first control, where it is
// seen. A save that put it elsewhere (on a refused field) keeps it there.
void focusOnFromHolder(QWidget *holder);

} // namespace KeyboardFocus
