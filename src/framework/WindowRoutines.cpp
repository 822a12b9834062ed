/*
 * Implements the window helpers used by the core routines. The two menu-group functions only
 * choose a counter and two tag lists, then share one counter-based lock, lockGroup. That lock
 * walks the submenus of each top-level menu and the tool bar's actions, matching their tags.
 */
#include "framework/WindowRoutines.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

#include "core/VelFun.h"
#include "framework/VelControlBase.h"
#include "platform/UserPrompts.h"

// ---- windows ----------------------------------------------------------------------

bool ForceForeground(QWidget *window)
{
    UserPrompts::bringForward(window);
    // The result reports only whether a window was given; the outcome of bringForward is not read.
    return window != nullptr;
}

void FillComboFromQuery(QComboBox *combo, DataSet &query, const QString &fieldName)
{
    // The field values are read even without a combo box, so the query still ends after its last
    // row and a missing field still raises.
    const QStringList items = FieldValues(query, fieldName);
    if (combo) {
        combo->clear();
        combo->addItems(items);
    }
}

// ---- menu groups ------------------------------------------------------------------

namespace {

void switchMenuItems(QMenuBar *menu, const QList<int> &tags, bool enable)
{
    for (QAction *top : menu->actions()) {
        QMenu *sub = top->menu();
        if (!sub)
            continue;
        for (QAction *item : sub->actions())
            if (tags.contains(controlTag(item)))
                item->setEnabled(enable);
    }
}

void switchButtons(QToolBar *toolBar, int tag, bool enable)
{
    if (!toolBar)
        return;
    for (QAction *a : toolBar->actions()) {
        int t = controlTag(a);
        // A button placed as a widget may carry its tag on the widget rather than on the action,
        // so the widget is asked when the action's tag is 0.
        if (t == 0)
            t = controlTag(toolBar->widgetForAction(a));
        if (t == tag) {
            a->setEnabled(enable);
            if (QWidget *w = toolBar->widgetForAction(a))
                w->setEnabled(enable);
        }
    }
}

void lockGroup(QToolBar *toolBar, QMenuBar *menu, bool enable, int &counter,
               const QList<int> &menuTags, const QList<int> &buttonTags)
{
    // Without a menu bar nothing is switched, including tool bar buttons, and the counter stays as
    // it is.
    if (!menu)
        return;
    // A window destroyed before its first show unlocks without having locked:
    // the counter stays at zero instead of going negative.
    if (enable && counter > 0)
        --counter;
    // Example: two nested disables take the counter 0→1→2 and switch only at the first; the first
    // enable takes it to 1 and switches nothing, and the second takes it to 0 and switches the
    // items back on.
    if (counter == 0) {
        switchMenuItems(menu, menuTags, enable);
        for (int tag : buttonTags)
            switchButtons(toolBar, tag, enable);
    }
    if (!enable)
        ++counter;
}

} // namespace

void EnableMenuGroup(QToolBar *toolBar, QMenuBar *menu, bool enable, bool isDetailKind,
                     int &detailCounter, int &masterCounter)
{
    if (isDetailKind)
        lockGroup(toolBar, menu, enable, detailCounter, {200, 300}, {200});
    else
        lockGroup(toolBar, menu, enable, masterCounter, {100, 300}, {100, 300});
}

void EnableSubMenuGroup(QToolBar *toolBar, QMenuBar *menu, bool enable, bool isDetailKind,
                        int &detailCounter, int &masterCounter)
{
    if (isDetailKind)
        lockGroup(toolBar, menu, enable, detailCounter, {20, 300}, {20, 300});
    else
        lockGroup(toolBar, menu, enable, masterCounter, {10, 300}, {10, 300});
}
