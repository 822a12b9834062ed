/*
 * Keeps one printer for the whole process, made on first use, and turns its page layout into
 * DevMode records and back. readDevMode reports paper number, orientation and size with every
 * member flagged, while applyDevMode writes back only the flagged members. DevModeLock keeps a
 * snapshot taken when it is built and a working copy whose flags start cleared, and it applies
 * that copy to the current printer once, on unlock or on destruction. resetCurrentPrinter drops
 * the shared printer, so the next currentPrinter call builds a fresh one.
 */
#include "platform/PrinterDevMode.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <memory>

namespace printer_devmode {

namespace {

std::unique_ptr<QPrinter> &printerSlot()
{
    // A function-local static, so the printer lives until reset; a QPrinter reference taken before
    // resetCurrentPrinter then refers to a destroyed object.
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

// Rounds half away from zero: 210.0 mm gives 2100 and 297.04 mm gives 2970.
int tenths(double mm) { return int(std::lround(mm * 10.0)); }

} // namespace

QPrinter &currentPrinter()
{
    auto &slot = printerSlot();
    if (!slot) {
        slot = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Without a system printer Qt prints to PDF already; say so explicitly
        // so that the choice does not depend on how the printer was set up.
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            slot->setOutputFormat(QPrinter::PdfFormat);
    }
    return *slot;
}

void resetCurrentPrinter() { printerSlot().reset(); }

bool printerInstalled()
{
    // A machine without a system printer prints to PDF files.
    return true;
}

DevMode readDevMode(const QPrinter &printer)
{
    const QPageLayout layout = printer.pageLayout();
    const QPageSize size = layout.pageSize();
    DevMode m;
    int code = size.windowsId();
    // A page size Qt has no paper number for (windowsId 0), or any custom size, reads as 256 and
    // relies on the width and length below.
    if (code == 0 || size.id() == QPageSize::Custom)
        code = PaperCustom;
    m.PaperSize = code;
    m.Orientation = layout.orientation() == QPageLayout::Landscape ? OrientationLandscape : OrientationPortrait;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    m.PaperWidth = tenths(mm.width());
    m.PaperLength = tenths(mm.height());
    m.Fields = FieldPaperSize | FieldOrientation | FieldPaperLength | FieldPaperWidth;
    return m;
}

void applyDevMode(QPrinter &printer, const DevMode &mode)
{
    if (mode.Fields & FieldPaperSize) {
        // A custom size needs both flags and both values above zero; a flagged zero length leaves
        // the paper unchanged.
        const bool sized = (mode.Fields & FieldPaperLength) && (mode.Fields & FieldPaperWidth)
                           && mode.PaperLength > 0 && mode.PaperWidth > 0;
        const QPageSize::PageSizeId id = QPageSize::id(mode.PaperSize);
        // A known paper number wins over any length and width; 0, 256 or a number Qt maps to
        // Custom falls to the custom size. For example, width 2100 and length 2970 give a 210 x
        // 297 mm page.
        if (mode.PaperSize != PaperCustom && mode.PaperSize != 0 && id != QPageSize::Custom) {
            printer.setPageSize(QPageSize(id));
        } else if (sized) {
            printer.setPageSize(QPageSize(QSizeF(mode.PaperWidth / 10.0, mode.PaperLength / 10.0),
                                          QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        }
    }
    if (mode.Fields & FieldOrientation) {
        // Orientation values other than 1 and 2 are ignored.
        if (mode.Orientation == OrientationPortrait)
            printer.setPageOrientation(QPageLayout::Portrait);
        else if (mode.Orientation == OrientationLandscape)
            printer.setPageOrientation(QPageLayout::Landscape);
    }
}

DevModeLock::DevModeLock() : m_original(readDevMode(currentPrinter()))
{
    m_mode = m_original;
    m_mode.Fields = 0;
}

DevModeLock::~DevModeLock() { unlock(); }

DevModeLock::DevModeLock(DevModeLock &&other) noexcept
    : m_mode(other.m_mode), m_original(other.m_original), m_locked(other.m_locked)
{
    // The moved-from lock must not apply anything, or the settings would be written twice.
    other.m_locked = false;
}

void DevModeLock::unlock()
{
    if (!m_locked)
        return;
    // Cleared before applying, so an explicit unlock followed by the destructor applies only once.
    m_locked = false;
    if (m_mode.Fields != 0)
        applyDevMode(currentPrinter(), m_mode);
}

DevModeLock LockPrinterDevMode() { return DevModeLock(); }

QSize printerPageInScreenPixels(int dpiX, int dpiY)
{
    // Measured in millimetres: Qt keeps inches and points rounded to two
    // decimals, which moves a page by a pixel.
    const QRectF mm = currentPrinter().pageLayout().paintRect(QPageLayout::Millimeter);
    // A printable width of 190 mm at 96 dpi is 718.11 pixels, plus 0.5, truncated to 718.
    return QSize(int(mm.width() / 25.4 * dpiX + 0.5), int(mm.height() / 25.4 * dpiY + 0.5));
}

} // namespace printer_devmode
