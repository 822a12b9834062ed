#include "reports/ReportPrinterPage.h"

#include <QPrinter>

#include "platform/PrinterDevMode.h"

namespace report_printer {

static PageSource &installedSource()
{
    static PageSource source;
    return source;
}

static std::optional<PrintablePage> systemPrintablePage()
{
    // The program's one current printer (PDF output on a machine without a
    // system printer, which counts as installed).
    QPrinter &printer = printer_devmode::currentPrinter();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    if (page.width() <= 0 || page.height() <= 0 || printer.resolution() <= 0)
        return std::nullopt;
    return PrintablePage{page.width(), page.height(), printer.resolution(), printer.resolution()};
}

std::optional<PrintablePage> currentPrintablePage()
{
    if (const PageSource &source = installedSource())
        return source();
    return systemPrintablePage();
}

void setPageSource(PageSource source) { installedSource() = std::move(source); }

} // namespace report_printer
