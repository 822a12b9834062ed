/*
 * Moves paper settings between a template and the current printer's device mode, rounds millimetre
 * figures, and keeps TPageSetupTemplate's margins and page size. Margins are held in millimetres
 * and mirrored as pixels. The page size is held twice, as the current size and a saved copy. A
 * saved width of 0 tells RefreshPageSize to take the size from the printer again.
 */
#include "reports/PageSetupTarget.h"

#include <climits>
#include <cmath>

#include <QPageSetupDialog>

#include "platform/PrinterDevMode.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "reports/ReportCanvas.h"

namespace page_units {

// Rounds half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. NaN gives 0, and results beyond
// int's range are clamped to it.
int roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    const double floor = std::floor(value);
    const double rest = value - floor;
    double r = floor;
    // An odd floor on an exact half rounds up to the even neighbour.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(floor, 2.0) != 0.0))
        r = floor + 1.0;
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

} // namespace page_units

namespace page_setup {

bool runPrinterSetup(QWidget *parent)
{
    UserPrompts::OwnedDialog dialog(new QPageSetupDialog(&printer_devmode::currentPrinter(), parent));
    dialog->setObjectName(QStringLiteral("PrinterSetupDialog1"));
    return dialog.exec() == QDialog::Accepted;
}

void pushPaperToPrinter(const ReportPageSettings &s)
{
    using namespace printer_devmode;
    DevModeLock lock = LockPrinterDevMode();
    lock->PaperSize = s.PaperSize;
    lock->Orientation = s.Orientation;
    lock->PaperLength = s.PaperLength;
    lock->PaperWidth = s.PaperWidth;
    // The field flags mark the four paper values as set in the device mode.
    lock->Fields |= FieldPaperSize | FieldOrientation | FieldPaperLength | FieldPaperWidth;
    lock.unlock();
}

void takePaperFromPrinter(ReportPageSettings &s)
{
    printer_devmode::DevModeLock lock = printer_devmode::LockPrinterDevMode();
    s.PaperSize = lock->PaperSize;
    s.Orientation = lock->Orientation;
    s.PaperLength = lock->PaperLength;
    s.PaperWidth = lock->PaperWidth;
}

} // namespace page_setup

TPageSetupTemplate::TPageSetupTemplate() { RefreshPageSize(); }

void TPageSetupTemplate::GetMargins(int &left, int &top, int &right, int &bottom)
{
    left = LeftMarginMm;
    top = TopMarginMm;
    right = RightMarginMm;
    bottom = BottomMarginMm;
}

void TPageSetupTemplate::SetMargins(int left, int top, int right, int bottom)
{
    // Unchanged margins return early, so no needless Relayout.
    if (left == LeftMarginMm && top == TopMarginMm && right == RightMarginMm && bottom == BottomMarginMm)
        return;
    LeftMarginMm = left;
    TopMarginMm = top;
    RightMarginMm = right;
    BottomMarginMm = bottom;
    // Horizontal margins convert with the X scale and vertical ones with the Y scale.
    LeftMargin = page_units::mmToPixelsX(left);
    RightMargin = page_units::mmToPixelsX(right);
    TopMargin = page_units::mmToPixelsY(top);
    BottomMargin = page_units::mmToPixelsY(bottom);
    Relayout();
}

void TPageSetupTemplate::SetPageSize(int width, int height)
{
    // The saved copy is set as well, so that a later RefreshPageSize keeps this size.
    PageWidth = m_savedWidth = width;
    PageHeight = m_savedHeight = height;
}

void TPageSetupTemplate::RefreshPageSize()
{
    // Without an installed printer, a saved size becomes the page size again.
    if (!printer_devmode::printerInstalled() && m_savedWidth != 0) {
        PageWidth = m_savedWidth;
        PageHeight = m_savedHeight;
    }
    // A saved width of 0 means there is no size to keep: the page comes from the printer's page in
    // screen pixels, or from fixed figures when no printer is installed.
    if (m_savedWidth == 0) {
        if (printer_devmode::printerInstalled()) {
            const ReportCanvas &screen = ReportCanvas::screen();
            const QSize page = printer_devmode::printerPageInScreenPixels(screen.dpiX(), screen.dpiY());
            PageWidth = page.width();
            PageHeight = page.height();
        } else {
            PageWidth = 758;
            PageHeight = 1037;
        }
    }
    // The saved copy follows the page, so the next refresh keeps what was settled here.
    m_savedWidth = PageWidth;
    m_savedHeight = PageHeight;
}

void TPageSetupTemplate::SetSavedPageSize(int width, int height)
{
    // Only the saved copy changes; a width of 0 makes the next RefreshPageSize measure the page
    // again.
    m_savedWidth = width;
    m_savedHeight = height;
}
