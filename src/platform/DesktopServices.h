#pragma once
// Handing a file or address to the desktop: the program that the desktop
// associates with it opens it (a spreadsheet program for a workbook, the
// browser for a help page). Goes through one routine that tests replace, so
// that no outside program is started while testing.
#include <QUrl>
#include <functional>

namespace DesktopServices {

// Returns whether the desktop accepted the request.
using OpenHandler = std::function<bool(const QUrl &)>;

bool openUrl(const QUrl &url);

// Replaces the handler; an empty function restores QDesktopServices.
void setOpenHandler(OpenHandler handler);

} // namespace DesktopServices
