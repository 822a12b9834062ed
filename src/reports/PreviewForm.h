#pragma once
// TPreviewForm ("打印预览"): the print preview of a report run time. It shows
// one page of the run time's page cache at a time in its page view
// (ReportControl1), with page navigation, zoom, printing, stopping a print
// job, page set-up, and (where allowed) editing the page's template.
//
// The run time creates the window, sets its flags and calls ShowPages, which
// shows it modally; the window keeps its own copy of the page streams, so a
// rebuild of the run time's cache (printing from the preview builds the pages
// again) leaves the pages shown valid.
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;
class TReportPageView;
class TReportRunTime;
namespace Ui { class PreviewForm; }

class TPreviewForm : public QDialog
{
    Q_OBJECT
public:
    // Bounds of the zoom, in percent.
    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 400;
    static constexpr int ZoomStep = 10;

    // `runTime` is the run time the window belongs to (printing, page set-up
    // and rebuilding go through it); nullptr for a window on its own.
    explicit TPreviewForm(TReportRunTime *runTime, QWidget *parent = nullptr);
    ~TPreviewForm() override;

    int Zoom = 75;
    int CurrentPage = 1;
    int PageCount = 1;
    // The page streams shown (page n at n - 1).
    QList<QByteArray> PageStreams;
    // The writing pass's result (the template position of the detail line).
    int Tag = 0;
    // Whether the page may be edited and whether "修改模板" is offered;
    // applied again whenever the window is activated.
    bool EditEnabled = false;
    bool EditTemplateVisible = false;

    // Shows `pages` modally from the current page; the dialog's result.
    int ShowPages(const QList<QByteArray> &pages);
    // Takes a new set of pages (after a rebuild); the caller shows one.
    void SetPages(const QList<QByteArray> &pages);
    // Loads the current page into the page view and updates the buttons and
    // the status panel ("第1／3页").
    void ShowCurrentPage();
    // The zoom at which the page fits the window (in percent).
    int FitZoom() const;
    // Fits the page into the window.
    void Fit();
    void ZoomIn();
    void ZoomOut();
    // Places the page view in the middle of the scrolling box.
    void Recentre();
    void NextPage();
    void PreviousPage();
    void FirstPage();
    void LastPage();

    TReportRunTime *RunTime() const { return m_runTime; }
    TReportPageView *ReportControl1() const;
    QScrollArea *ScrollBox1() const;
    QLabel *StatusBar1() const;
    QToolButton *PrintBtn() const;
    QToolButton *SpeedButton1() const; // 打印设置
    QToolButton *SpeedButton2() const; // 中止打印
    QToolButton *SpeedButton3() const; // fit
    QToolButton *SpeedButton4() const; // 放大
    QToolButton *SpeedButton5() const; // 缩小
    QToolButton *PrevPageBtn() const;
    QToolButton *NextPageBtn() const;
    QToolButton *But1() const;         // 第一页
    QToolButton *But2() const;         // 最后一页
    QToolButton *EditEptk() const;     // 修改模板
    QToolButton *CloseBtn() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PrintBtnClick();
    void PageSetupClick();
    void AbortClick();
    void EditTemplateClick();
    void applyFlags();
    // Zooms the page view to Zoom, hidden meanwhile, and re-centres it.
    void applyZoom();

    std::unique_ptr<Ui::PreviewForm> ui;
    QPointer<TReportRunTime> m_runTime;
};
