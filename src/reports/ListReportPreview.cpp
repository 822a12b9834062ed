/*
 * Shows a shared TListReportPrinter's prepared pages in a QPrintPreviewWidget that paints through
 * an off-screen high-resolution PDF QPrinter owned by this control. SetQRPrinter keeps the pages
 * and copies their paper size and orientation onto that printer. It then asks the view to update,
 * and the view calls back paintPages, which paints each page at millimetre scales taken from the
 * printer's logical DPI. Page number and zoom are read from and written to the view.
 */
#include "reports/ListReportPreview.h"

#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QVBoxLayout>
#include <cmath>

#include "reports/ListReport.h"

TListReportPreview::TListReportPreview(QWidget *parent)
    : QWidget(parent), m_previewPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // The preview never prints; PDF keeps it away from the system's printers.
    m_previewPrinter->setOutputFormat(QPrinter::PdfFormat);
    // With the full page the painter's origin lies on the paper's corner, where PaintPage measures
    // its millimetres from.
    m_previewPrinter->setFullPage(true);
    m_view = new QPrintPreviewWidget(m_previewPrinter.get(), this);
    m_view->setObjectName(QStringLiteral("PreviewView"));
    m_view->setSinglePageViewMode();
    m_view->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_view->setZoomFactor(1.0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, &TListReportPreview::paintPages);
}

TListReportPreview::~TListReportPreview()
{
    // The view paints through the printer: it goes first.
    delete m_view;
    m_view = nullptr;
}

void TListReportPreview::paintPages(QPrinter *printer)
{
    if (!m_printer || m_printer->Pages.isEmpty())
        return;
    QPainter painter;
    if (!painter.begin(printer))
        return;
    // Device dots per millimetre are DPI over 25.4; at 1200 dpi, 1200 / 25.4 gives about 47.2.
    const double sx = printer->logicalDpiX() / 25.4;
    const double sy = printer->logicalDpiY() / 25.4;
    for (int i = 0; i < m_printer->PageCount(); ++i) {
        // A new page only between pages; calling it before the first would add an empty page.
        if (i > 0)
            printer->newPage();
        m_printer->PaintPage(painter, i, sx, sy);
    }
    painter.end();
}

void TListReportPreview::SetQRPrinter(std::shared_ptr<TListReportPrinter> printer)
{
    m_printer = std::move(printer);
    if (m_printer) {
        // The paper is set before updatePreview so that the view lays its pages out at the
        // report's size.
        m_previewPrinter->setPageSize(m_printer->PageSize);
        m_previewPrinter->setPageOrientation(m_printer->Orientation);
    }
    m_view->updatePreview();
    m_view->setCurrentPage(1);
    emit PageAvailable();
}

int TListReportPreview::PageNumber() const { return m_printer ? m_view->currentPage() : 0; }

void TListReportPreview::SetPageNumber(int page) { m_view->setCurrentPage(page); }

// The view's factor as a rounded percentage: 1.0 gives 100, 1.255 gives 126.
int TListReportPreview::Zoom() const { return int(std::lround(m_view->zoomFactor() * 100.0)); }

void TListReportPreview::SetZoom(int percent)
{
    if (percent < 1)
        return;
    m_view->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_view->setZoomFactor(percent / 100.0);
}

void TListReportPreview::ZoomToFit() { m_view->fitInView(); }
