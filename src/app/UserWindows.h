#pragma once
// Wires the users window (用户管理), the password change (用户口令修改) and the
// company window (单位名称录入编辑) into the main window's menu.
class TMainForm;

void WireUserWindows(TMainForm *main);
