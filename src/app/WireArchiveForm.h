#pragma once
class TMainForm;

// Wires the archive window into the main window: the menu item
// "档案资料录入编辑管理" (N13) with its tool button and desktop icon, and the
// condition the start-up date reminder opens it with.
void WireArchiveForm(TMainForm *main);
