#pragma once
class TMainForm;

// Wires the archive-detail query window into the main window's detail-query
// item (captioned with the current detail title), its tool button and icon.
void WireQueryArchiveDetailForm(TMainForm *main);
