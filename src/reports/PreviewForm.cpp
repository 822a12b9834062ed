/*
 * Shows a modal preview of a list of page streams that the window copies into PageStreams.
 * ShowPages stores the pages, shows the current one and fits the zoom before exec. ShowCurrentPage
 * is the one place that clamps CurrentPage, sets the navigation buttons and status text, and loads
 * the page view; the navigation methods only change CurrentPage and then call it. Zoom is a
 * percentage kept within MinZoom..MaxZoom; applyZoom passes it to the view and Recentre places the
 * view and sizes the scroll contents. Printing, page set-up and template editing go through the
 * run time when there is one.
 */
#include "reports/PreviewForm.h"

#include "ui_PreviewForm.h"

#include <QResizeEvent>

#include "core/ExceptionHandler.h"
#include "platform/JobEvents.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"
#include "reports/ReportPageView.h"
#include "reports/ReportRunTime.h"

TPreviewForm::TPreviewForm(TReportRunTime *runTime, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::PreviewForm>()), m_runTime(runTime)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    resize(715, 550);
    QPalette pal = ui->ScrollContents->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Dark));
    ui->ScrollContents->setPalette(pal);
    ui->ScrollContents->setAutoFillBackground(true);
    // The filter lets a resize of the scroll box alone, not only of the dialog, re-centre the
    // page.
    ui->ScrollBox1->installEventFilter(this);

    // Stop printing waits for a print, and previous and first stay off because the window starts
    // on page 1.
    ui->SpeedButton2->setEnabled(false);
    ui->PrevPageBtn->setEnabled(false);
    ui->But1->setEnabled(false);
    ui->EditEptk->setVisible(false);

    connectHandled(ui->PrintBtn, &QToolButton::clicked, this, [this] { PrintBtnClick(); });
    connectHandled(ui->SpeedButton1, &QToolButton::clicked, this, [this] { PageSetupClick(); });
    connectHandled(ui->SpeedButton2, &QToolButton::clicked, this, [this] { AbortClick(); });
    connectHandled(ui->SpeedButton3, &QToolButton::clicked, this, [this] { Fit(); });
    connectHandled(ui->SpeedButton4, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connectHandled(ui->SpeedButton5, &QToolButton::clicked, this, [this] { ZoomOut(); });
    connectHandled(ui->PrevPageBtn, &QToolButton::clicked, this, [this] { PreviousPage(); });
    connectHandled(ui->NextPageBtn, &QToolButton::clicked, this, [this] { NextPage(); });
    connectHandled(ui->But1, &QToolButton::clicked, this, [this] { FirstPage(); });
    connectHandled(ui->But2, &QToolButton::clicked, this, [this] { LastPage(); });
    connectHandled(ui->EditEptk, &QToolButton::clicked, this, [this] { EditTemplateClick(); });
    connectHandled(ui->CloseBtn, &QToolButton::clicked, this, [this] { close(); });
    connect(ui->ReportControl1, &TReportPageView::zoomReset, this, [this] {
        // A click shows the page at 100 %; the next zoom step starts there.
        Zoom = 100;
        Recentre();
    });

    // This first fit uses the 715 x 550 size; resizeEvent fits again once the window is maximised.
    Fit();
    setWindowState(Qt::WindowMaximized);
}

TPreviewForm::~TPreviewForm() = default;

TReportPageView *TPreviewForm::ReportControl1() const { return ui->ReportControl1; }
QScrollArea *TPreviewForm::ScrollBox1() const { return ui->ScrollBox1; }
QLabel *TPreviewForm::StatusBar1() const { return ui->StatusBar1; }
QToolButton *TPreviewForm::PrintBtn() const { return ui->PrintBtn; }
QToolButton *TPreviewForm::SpeedButton1() const { return ui->SpeedButton1; }
QToolButton *TPreviewForm::SpeedButton2() const { return ui->SpeedButton2; }
QToolButton *TPreviewForm::SpeedButton3() const { return ui->SpeedButton3; }
QToolButton *TPreviewForm::SpeedButton4() const { return ui->SpeedButton4; }
QToolButton *TPreviewForm::SpeedButton5() const { return ui->SpeedButton5; }
QToolButton *TPreviewForm::PrevPageBtn() const { return ui->PrevPageBtn; }
QToolButton *TPreviewForm::NextPageBtn() const { return ui->NextPageBtn; }
QToolButton *TPreviewForm::But1() const { return ui->But1; }
QToolButton *TPreviewForm::But2() const { return ui->But2; }
QToolButton *TPreviewForm::EditEptk() const { return ui->EditEptk; }
QToolButton *TPreviewForm::CloseBtn() const { return ui->CloseBtn; }

// ---- pages --------------------------------------------------------------------------

int TPreviewForm::ShowPages(const QList<QByteArray> &pages)
{
    // The page is loaded before Fit because FitZoom reads the page view's PageWidth and
    // PageHeight; with no page loaded it keeps the old Zoom.
    SetPages(pages);
    ShowCurrentPage();
    Fit();
    return UserPrompts::execDialog(this);
}

void TPreviewForm::SetPages(const QList<QByteArray> &pages) { PageStreams = pages; }

void TPreviewForm::ShowCurrentPage()
{
    // Clamps CurrentPage: 5 with 3 pages becomes 3. With no pages it ends at 0 or below, every
    // navigation button turns off, the status reads "第0／0页" and the view is cleared.
    PageCount = int(PageStreams.size());
    if (CurrentPage > PageCount)
        CurrentPage = PageCount;
    if (CurrentPage < 1 && PageCount > 0)
        CurrentPage = 1;
    ui->PrevPageBtn->setEnabled(CurrentPage > 1);
    ui->But1->setEnabled(CurrentPage > 1);
    ui->NextPageBtn->setEnabled(CurrentPage < PageCount);
    ui->But2->setEnabled(CurrentPage < PageCount);
    ui->StatusBar1->setText(QStringLiteral("第%1／%2页").arg(CurrentPage).arg(PageCount));

    // Painting is held back while one page is swapped for the next and turned on again afterwards.
    setUpdatesEnabled(false);
    if (CurrentPage >= 1)
        ui->ReportControl1->LoadPage(PageStreams.at(CurrentPage - 1));
    else
        ui->ReportControl1->ClearPage();
    setUpdatesEnabled(true);
    // The flags are applied again and the view re-centred, because a new page may have another
    // size.
    applyFlags();
    Recentre();
}

void TPreviewForm::NextPage()
{
    if (CurrentPage < PageCount) {
        ++CurrentPage;
        ShowCurrentPage();
    }
}

void TPreviewForm::PreviousPage()
{
    if (CurrentPage > 1) {
        --CurrentPage;
        ShowCurrentPage();
    }
}

void TPreviewForm::FirstPage()
{
    CurrentPage = 1;
    ShowCurrentPage();
}

void TPreviewForm::LastPage()
{
    // With no pages this sets 0, and ShowCurrentPage then clears the view.
    CurrentPage = PageCount;
    ShowCurrentPage();
}

// ---- zoom ---------------------------------------------------------------------------

int TPreviewForm::FitZoom() const
{
    const int pageWidth = ui->ReportControl1->PageWidth();
    const int pageHeight = ui->ReportControl1->PageHeight();
    if (pageWidth <= 0 || pageHeight <= 0)
        return Zoom;
    // For example, in a 1000 x 800 window the room is 830 x 690. A 794 x 1123 page gives zoomH =
    // int(690 / 1123 * 100) = 61 and zoomW = 100 because it fits across, so the result is 61. Each
    // factor is truncated, not rounded, and is at most 100 when the page fits.
    const int roomHeight = height() - 110;
    const int roomWidth = width() - 170;
    const int zoomH = roomHeight < pageHeight ? int(double(roomHeight) / pageHeight * 100.0) : 100;
    const int zoomW = roomWidth < pageWidth ? int(double(roomWidth) / pageWidth * 100.0) : 100;
    return qBound(MinZoom, qMin(zoomH, zoomW), MaxZoom);
}

void TPreviewForm::Fit()
{
    Zoom = FitZoom();
    applyZoom();
}

void TPreviewForm::ZoomIn()
{
    // Steps clamp at the bounds: 395 zooms in to 400, and 15 zooms out to 10.
    Zoom = qMin(MaxZoom, Zoom + ZoomStep);
    applyZoom();
}

void TPreviewForm::ZoomOut()
{
    Zoom = qMax(MinZoom, Zoom - ZoomStep);
    applyZoom();
}

void TPreviewForm::applyZoom()
{
    TReportPageView *view = ui->ReportControl1;
    // The view is hidden while it changes size, so it never shows at the new size in the old
    // place. It is shown again only if it was visible before, so a hidden view stays hidden.
    const bool visible = !view->isHidden();
    view->hide();
    view->SetZoom(Zoom);
    Recentre();
    if (visible)
        view->show();
}

void TPreviewForm::Recentre()
{
    TReportPageView *view = ui->ReportControl1;
    const int clientWidth = width();
    // For example, a 1000-pixel-wide window and a 600-pixel view give left = (1000 - 600 - 20) / 2
    // = 190; a view 980 or wider sits at 23. With height 800 and a view 500 high, top = (800 - 500
    // - 110) / 2 + 10 = 105, and it is never less than 10.
    const int left = view->width() < clientWidth - 20 ? (clientWidth - view->width() - 20) / 2 : 23;
    const int top = qMax(10, (height() - view->height() - 110) / 2 + 10);
    view->move(left, top);
    // The scrolling range reaches past the page by its distance from the top.
    const QSize room = ui->ScrollBox1->viewport()->size();
    // The contents never shrink below the viewport, so a page that fits gets no scroll bars. A
    // 1200-wide view at left 23 makes the contents 1246 wide.
    ui->ScrollContents->resize(qMax(room.width(), left + view->width() + left),
                               qMax(room.height(), top + view->height() + top));
}

// ---- buttons ------------------------------------------------------------------------

void TPreviewForm::PrintBtnClick()
{
    // A window without a run time does not print.
    if (!m_runTime)
        return;
    // Printing is a job: no command starts inside it, and of the windows open
    // before it (this one among them) only 中止打印 takes input, which the
    // print answers between its pages. Leafing, page set-up or a template
    // edited in the middle would change the pages it prints.
    const JobEvents::Running job;
    JobEvents::setInputAnsweredByJob(ui->SpeedButton2, true);
    // The guard releases and disables stop printing however Print ends, including by an exception.
    const auto ended = onScopeExit([this] {
        JobEvents::setInputAnsweredByJob(ui->SpeedButton2, false);
        ui->SpeedButton2->setEnabled(false);
    });
    ui->SpeedButton2->setEnabled(true);
    m_runTime->Print(0);
}

void TPreviewForm::AbortClick()
{
    // The button turns off only when AbortPrinting reports success, so a failed request can be
    // tried again.
    if (TReportRunTime::AbortPrinting())
        ui->SpeedButton2->setEnabled(false);
}

void TPreviewForm::PageSetupClick()
{
    // After a confirmed page set-up, the window goes back to page 1 of the pages it holds; the
    // page is fitted again whether or not the set-up was confirmed.
    if (m_runTime && m_runTime->PageSetup()) {
        CurrentPage = 1;
        ShowCurrentPage();
    }
    Fit();
}

void TPreviewForm::EditTemplateClick()
{
    // Needs a real current page and an available designer. The designer gets the address of this
    // window's own copy of that page; the window then rebuilds through the run time and returns to
    // page 1.
    if (CurrentPage < 1 || CurrentPage > PageStreams.size() || !TReportRunTime::HasDesigner())
        return;
    TReportRunTime::OpenDesigner(this, QString(), &PageStreams[CurrentPage - 1]);
    if (m_runTime)
        m_runTime->RebuildPreview();
    FirstPage();
}

// Shows or hides 修改模板 from EditTemplateVisible. It runs on every page shown and on every
// activation.
void TPreviewForm::applyFlags() { ui->EditEptk->setVisible(EditTemplateVisible); }

// ---- events -------------------------------------------------------------------------

void TPreviewForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Every resize fits again, so a zoom set by hand gives way to the fitted one when the window's
    // size changes.
    Fit();
}

void TPreviewForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        applyFlags();
}

bool TPreviewForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the scroll box are acted on, and the event is always passed on, never
    // consumed.
    if (watched == ui->ScrollBox1 && event->type() == QEvent::Resize)
        Recentre();
    return QDialog::eventFilter(watched, event);
}
