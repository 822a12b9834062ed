#pragma once
class TMainForm;

// Lets the detail title dialog retitle the main window's detail query entry
// (menu item N1 and its tool button) as soon as a new title is stored.
void WireFieldDesigners(TMainForm *main);
