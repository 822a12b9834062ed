#pragma once
class TMainForm;
// Wires the staging window of the workbook import into the main window's item
// "EXCEL资料导入管理" (and with it its desktop icon).
void WireImportWindows(TMainForm *main);
