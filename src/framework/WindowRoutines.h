#pragma once
// The routines that drive a window's widgets for the common routines of the
// core (core/VelFun.h): bringing a window to the front, a combo box filled
// from a query, and the locks of the main-menu groups.
#include <QString>

class DataSet;
class QComboBox;
class QMenuBar;
class QToolBar;
class QWidget;

// Brings the window to the front and gives it the focus; false without a window.
bool ForceForeground(QWidget *window);

// Sets the combo box's items to the text of the named field of every row of
// the open query (FieldValues); the query is left after its last row. A
// missing field raises.
void FillComboFromQuery(QComboBox *combo, DataSet &query, const QString &fieldName);

// ---- menu groups ------------------------------------------------------------------
// Locks or unlocks the main-menu group of a data window: the first of nested
// disables switches the items off, the last matching enable on again. Items are
// the actions of the top-level menus and the tool bar's buttons, marked by their
// "Tag" property: master kind 100 and 300 (buttons 100, 300), detail kind 200
// and 300 (buttons 200). A counter never goes below zero.
void EnableMenuGroup(QToolBar *toolBar, QMenuBar *menu, bool enable, bool isDetailKind,
                     int &detailCounter, int &masterCounter);
// The same on a second menu: groups 20 (detail) or 10 (master), each with 300.
void EnableSubMenuGroup(QToolBar *toolBar, QMenuBar *menu, bool enable, bool isDetailKind,
                        int &detailCounter, int &masterCounter);
