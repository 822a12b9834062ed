#pragma once
// The printable page of the current printer, as the editor control sizes its
// page from it: the printable area in the printer's own dots and the printer's
// resolution. The system's printers are asked through Qt's printer list; a
// machine without a printer gives none. Tests (and the printing layer, if it
// counts other outputs as printers) install a source of their own.
#include <functional>
#include <optional>

namespace report_printer {

struct PrintablePage
{
    int widthDots = 0;  // printable width in printer dots
    int heightDots = 0; // printable height in printer dots
    int dpiX = 0;       // printer dots per inch across
    int dpiY = 0;       // and down
};

// The current (default) printer's printable page; nothing when the system has
// no printer.
std::optional<PrintablePage> currentPrintablePage();

using PageSource = std::function<std::optional<PrintablePage>()>;
// Replace the source; an empty function restores the system's printers.
void setPageSource(PageSource source);

// Installs a page source for the lifetime of the guard.
class ScopedPageSource
{
public:
    explicit ScopedPageSource(PageSource source) { setPageSource(std::move(source)); }
    ~ScopedPageSource() { setPageSource({}); }
    ScopedPageSource(const ScopedPageSource &) = delete;
    ScopedPageSource &operator=(const ScopedPageSource &) = delete;
};

} // namespace report_printer
