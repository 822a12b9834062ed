/*
 * Gives the page set-up windows a second interface to the same shared printer that printer_devmode
 * keeps. It also reads and applies PrinterDevMode records, using rules slightly different from
 * printer_devmode's: a length and width override the paper number, and readDevMode leaves Fields
 * alone. printerInstalled returns true unless a check has been installed. PrinterDevModeLock binds
 * to the printer when it is built and reads Mode, and it writes Mode back only when Commit is
 * called.
 */
#include "platform/PrinterDevice.h"
#include "platform/PrinterDevMode.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <memory>

namespace printer_device {

namespace {

std::function<bool()> &installedCheck()
{
    // Empty until setInstalledCheck is called; setting an empty function restores the answer of
    // true.
    static std::function<bool()> check;
    return check;
}

int tenths(qreal mm) { return int(std::lround(mm * 10.0)); }

} // namespace

// One printer for the whole program: the page set-up windows and printing
// must see the same paper settings.
QPrinter &currentPrinter() { return printer_devmode::currentPrinter(); }

bool printerInstalled()
{
    if (installedCheck())
        return installedCheck()();
    // A system printer, or else PDF output, which every machine has.
    return true;
}

void setInstalledCheck(std::function<bool()> check) { installedCheck() = std::move(check); }

PrinterDevMode readDevMode(const QPrinter &printer)
{
    PrinterDevMode mode;
    const QPageLayout layout = printer.pageLayout();
    const QPageSize size = layout.pageSize();
    // Unlike printer_devmode, a windowsId of 0 stays 0 here, and Fields is not set.
    mode.PaperSize = size.id() == QPageSize::Custom ? PrinterDevMode::UserDefinedPaper : size.windowsId();
    mode.Orientation =
        layout.orientation() == QPageLayout::Landscape ? PrinterDevMode::Landscape : PrinterDevMode::Portrait;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    mode.PaperWidth = tenths(mm.width());
    mode.PaperLength = tenths(mm.height());
    return mode;
}

void applyDevMode(QPrinter &printer, const PrinterDevMode &mode)
{
    // Paper length and width, when given, override the paper size's own.
    QPageSize size;
    const bool lengthAndWidth = (mode.Fields & PrinterDevMode::PaperLengthField)
                                && (mode.Fields & PrinterDevMode::PaperWidthField) && mode.PaperLength > 0
                                && mode.PaperWidth > 0;
    // A flagged positive length and width take precedence over the paper number, the reverse of
    // printer_devmode's order.
    if (lengthAndWidth)
        size = QPageSize(QSizeF(mode.PaperWidth / 10.0, mode.PaperLength / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    else if ((mode.Fields & PrinterDevMode::PaperSizeField) && mode.PaperSize != PrinterDevMode::UserDefinedPaper
             && QPageSize::id(mode.PaperSize) != QPageSize::Custom)
        size = QPageSize(QPageSize::id(mode.PaperSize));
    // A default-built QPageSize is invalid, so when neither branch matched, the printer's paper
    // stays as it was.
    if (size.isValid())
        printer.setPageSize(size);
    if (mode.Fields & PrinterDevMode::OrientationField) {
        if (mode.Orientation == PrinterDevMode::Portrait)
            printer.setPageOrientation(QPageLayout::Portrait);
        else if (mode.Orientation == PrinterDevMode::Landscape)
            printer.setPageOrientation(QPageLayout::Landscape);
    }
}

} // namespace printer_device

PrinterDevModeLock::PrinterDevModeLock() : m_printer(&printer_device::currentPrinter())
{
    // On an invalid printer, the shared printer is rebuilt once; if it is still invalid,
    // construction throws and no Mode is read.
    if (!m_printer->isValid()) {
        // Make the printer afresh and ask once more.
        printer_devmode::resetCurrentPrinter();
        m_printer = &printer_devmode::currentPrinter();
        if (!m_printer->isValid())
            throw PrinterDevModeError();
    }
    Mode = printer_device::readDevMode(*m_printer);
}

PrinterDevModeLock::~PrinterDevModeLock() = default;

// Every call applies Mode again, and nothing is applied when the lock is destroyed without a
// Commit.
void PrinterDevModeLock::Commit() { printer_device::applyDevMode(*m_printer, Mode); }
