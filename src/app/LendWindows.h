#pragma once
class TMainForm;

// Wires the lending query window into the main window: the menu item
// "档案借阅记录查询管理" (N24) with its tool button and desktop icon, and the
// start-up overdue reminder's preset condition.
void WireLendWindows(TMainForm *main);
