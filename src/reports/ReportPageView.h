#pragma once
// The page view of the preview window: one page stream of the run time's page
// cache, drawn at a zoom as a sheet of paper. Cells paint themselves as in the
// editor (grey guides where a border is missing) unless the print look is on,
// which paints them as printed. Pictures are stretched into their cells, 3 px
// inside each edge. Releasing a mouse button over the page returns it to 100 %.
#include <QWidget>

#include "reports/ReportTemplate.h"

class TReportLine;

class TReportPageView : public QWidget
{
    Q_OBJECT
public:
    explicit TReportPageView(QWidget *parent = nullptr);
    ~TReportPageView() override;

    // Replaces the page by the page stream `page`; keeps the zoom. A stream
    // that is not a page is refused with "格式不正确" and keeps the page shown.
    bool LoadPage(const QByteArray &page);
    void ClearPage();

    int Zoom() const { return m_zoom; }
    // Zoom in percent (at least 1); the view takes the page's size at it.
    void SetZoom(int percent);
    // The loaded page's size in page pixels (0 x 0 without a page).
    int PageWidth() const;
    int PageHeight() const;
    // The size the page takes at `zoom` percent.
    QSize zoomedSize(int zoom) const;

    bool PrintLook() const { return m_printLook; }
    void SetPrintLook(bool on);

    const QList<TReportLine *> &Lines() const { return m_page.Lines; }

signals:
    // A mouse button was released over the page; the view is at 100 % now.
    void zoomReset();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void resizeToZoom();

    TReportTemplate m_page;
    bool m_loaded = false;
    int m_zoom = 100;
    bool m_printLook = false;
};
