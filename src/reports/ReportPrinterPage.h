#pragma once
// The printable page of the current printer, as the editor control sizes its
// page from it: the printable area in the printer's own dots and the printer's
// resolution, from the program's current printer (PDF output where the system
// has none). Tests install a source of their own.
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

// The current printer's printable page; nothing when it reports no usable page.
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
