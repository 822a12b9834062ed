#pragma once
class TMainForm;

// Wires the archive-type editor into the main window's menu item
// "档案类别资料录入编辑".
void WireArchiveTypeForm(TMainForm *main);
