#pragma once
// The preview control of the fixed list reports: shows the pages of a list
// report's printer object (TListReportPrinter) one below the other, with a
// current page that follows the scroll bars, a page number to move to and a
// zoom in percent (100 shows the paper at its real size on the screen).
#include <QWidget>
#include <memory>

class QPrinter;
class QPrintPreviewWidget;
class TListReportPrinter;

class TListReportPreview : public QWidget
{
    Q_OBJECT
public:
    explicit TListReportPreview(QWidget *parent = nullptr);
    ~TListReportPreview() override;

    // Shows the printer object's pages from page 1 and raises PageAvailable.
    void SetQRPrinter(std::shared_ptr<TListReportPrinter> printer);
    const std::shared_ptr<TListReportPrinter> &QRPrinter() const { return m_printer; }

    // The page in view (1-based; 0 without pages). A number outside the
    // pages is ignored.
    int PageNumber() const;
    void SetPageNumber(int page);
    // Zoom in percent; values below 1 are ignored.
    int Zoom() const;
    void SetZoom(int percent);
    // Zooms so that a whole page fits the control.
    void ZoomToFit();

    QPrintPreviewWidget *view() const { return m_view; }

signals:
    // The pages of a new printer object are ready to be shown.
    void PageAvailable();

private:
    void paintPages(QPrinter *printer);

    std::unique_ptr<QPrinter> m_previewPrinter;
    QPrintPreviewWidget *m_view = nullptr;
    std::shared_ptr<TListReportPrinter> m_printer;
};
