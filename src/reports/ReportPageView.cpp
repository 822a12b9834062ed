/*
 * Shows one page stream, read into a TReportTemplate, as a white sheet sized to the page at the
 * current zoom. LoadPage, ClearPage and SetZoom each resize the widget through zoomedSize and
 * schedule a repaint. paintEvent maps the dirty area back to page pixels and walks the page's
 * lines and cells. It draws each visible picture inset in widget pixels, then lets each cell that
 * has no merge owner paint itself under a page-to-widget scale. A mouse release sets the zoom back
 * to 100 and then emits zoomReset.
 */
#include "reports/ReportPageView.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include "reports/ReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"

using report_math::roundHalfUp;

TReportPageView::TReportPageView(QWidget *parent) : QWidget(parent)
{
    m_page.AttachLines = false;
    // paintEvent fills every dirty rectangle white itself, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With no page loaded, zoomedSize gives 0 x 0.
    resizeToZoom();
}

TReportPageView::~TReportPageView() = default;

bool TReportPageView::LoadPage(const QByteArray &page)
{
    // QBuffer needs a non-const QByteArray, hence the local copy.
    QByteArray bytes = page;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // On refusal, m_loaded, the widget size and the display are left as they were.
    if (!m_page.LoadFromStream(buffer, 0))
        return false;
    m_loaded = true;
    resizeToZoom();
    update();
    return true;
}

void TReportPageView::ClearPage()
{
    m_page.ClearLines();
    m_loaded = false;
    resizeToZoom();
    update();
}

void TReportPageView::SetZoom(int percent)
{
    // A zero or negative zoom becomes 1, so the scale paintEvent divides by is never zero.
    m_zoom = qMax(1, percent);
    resizeToZoom();
    update();
}

int TReportPageView::PageWidth() const { return m_loaded ? qMax(0, m_page.PageWidth) : 0; }
int TReportPageView::PageHeight() const { return m_loaded ? qMax(0, m_page.PageHeight) : 0; }

QSize TReportPageView::zoomedSize(int zoom) const
{
    // Pages far beyond any paper are shown no larger than a widget can be.
    static constexpr int kLargest = 16000000;
    // Works in double to avoid int overflow, then caps the result. For example, width 595 at zoom
    // 150 gives 892.5, which rounds to 893.
    auto scaled = [zoom](int v) { return qMin(kLargest, roundHalfUp(double(v) * zoom / 100.0)); };
    return QSize(scaled(PageWidth()), scaled(PageHeight()));
}

void TReportPageView::SetPrintLook(bool on)
{
    m_printLook = on;
    update();
}

void TReportPageView::resizeToZoom() { resize(zoomedSize(m_zoom)); }

void TReportPageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!m_loaded)
        return;
    const double scale = m_zoom / 100.0;
    auto device = [scale](int v) { return roundHalfUp(v * scale); };
    // The part of the page to repaint, in page pixels.
    const QRect dirty = event->rect();
    // Dividing by the scale turns widget pixels into page pixels; the +1 covers fractions lost at
    // the far edges. At zoom 200, a dirty rectangle from x 101 with width 50 becomes left 50.5 and
    // width 26.
    const QRectF dirtyPage(dirty.left() / scale, dirty.top() / scale, dirty.width() / scale + 1,
                           dirty.height() / scale + 1);

    QtReportCanvas canvas(&painter);
    for (const TReportLine *line : std::as_const(m_page.Lines)) {
        for (const TReportCell *cell : std::as_const(line->Cells)) {
            const ReportRect &r = cell->CellRect;
            // Ends this line's walk at the first cell right of or below the dirty area; later
            // lines are still visited.
            if (r.Left > dirtyPage.right() || r.Top > dirtyPage.bottom())
                break;
            // Cells wholly left of or above the dirty area are skipped, but the line goes on.
            if (r.Right < dirtyPage.left() || r.Bottom < dirtyPage.top())
                continue;
            if (cell->HasPicture && !cell->Picture.isEmpty()) {
                const QImage image = cell->Picture.image();
                // A QRect built from two points includes both corners, so the -4 on the right and
                // bottom leaves the same 3-pixel gap as the +3 on the left and top.
                const QRect target(QPoint(device(r.Left) + 3, device(r.Top) + 3),
                                   QPoint(device(r.Right) - 4, device(r.Bottom) - 4));
                if (!image.isNull() && target.isValid())
                    painter.drawImage(target, image);
            }
            // Merged cells draw no text or borders of their own, but their picture has already
            // been drawn above.
            if (!cell->MergeOwner) {
                painter.save();
                // Cells paint in page pixels; save/restore keeps the scale from piling up from one
                // cell to the next.
                painter.scale(scale, scale);
                cell->Paint(canvas, m_printLook);
                painter.restore();
            }
        }
    }
}

void TReportPageView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // SetZoom resizes and repaints before listeners hear of the reset.
    SetZoom(100);
    emit zoomReset();
}
