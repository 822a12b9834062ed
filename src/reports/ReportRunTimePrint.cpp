// Printing and previewing the pages of a report: the printer checks, the
// template's paper on the printer, the print job page by page, the preview
// window, and rebuilding the pages for it.
#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QToolButton>
#include <cmath>

#include "core/VelFun.h"
#include "platform/JobEvents.h"
#include "platform/PrinterDevice.h"
#include "platform/OwnedDialog.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"
#include "reports/PreviewForm.h"
#include "reports/REPmessform.h"
#include "reports/ReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportPageView.h"
#include "reports/ReportRunTime.h"

namespace {

// Every catch in Print, Preview, ShowPreview and rebuildForPreview shows this same warning,
// whatever was thrown while the pages were built or printed.
const QString kBuildError = QStringLiteral("形成报表时发生错误，请检查各项参数与模板设置等是否正确");
const QString kPromptTitle = QStringLiteral("提示信息");

// Page pixels per millimetre across and down the page.
constexpr double kPixelsPerMmAcross = 3.6095238;
// applyJobSettings divides the page's pixel width and height by these and multiplies by ten,
// turning them into paper sizes in tenths of a millimetre.
constexpr double kPixelsPerMmDown = 3.49158249158;

// The print job that runs: its printer, and whether it was asked to stop.
QPrinter *g_jobPrinter = nullptr;
// printPages clears this at the start of each job and reads it after each page; AbortPrinting sets
// it. g_jobPrinter is non-null only while printPages runs, because its scope guard resets it on
// every exit, including a throw.
bool g_stopRequested = false;

// Function-local static: one editor shared by every TReportRunTime, created on first use and empty
// until SetPageSetupEditor stores one. EditPageSetup and HasPageSetupEditor test it for emptiness
// before any call.
TReportRunTime::PageSetupEditor &pageSetupEditor()
{
    static TReportRunTime::PageSetupEditor editor;
    return editor;
}

// Shared the same way as the page-setup editor; while it is empty, OpenDesigner does nothing and
// HasDesigner is false.
TReportRunTime::DesignerOpener &designerOpener()
{
    static TReportRunTime::DesignerOpener opener;
    return opener;
}

void tell(QWidget *parent, UserPrompts::Kind kind, const QString &title, const QString &text)
{
    UserPrompts::Message m;
    m.kind = kind;
    m.title = title;
    m.text = text;
    m.parent = parent;
    UserPrompts::show(m);
}

// Nearest integer, halves to the even one.
int roundHalfEven(double v)
{
    // nearbyint gives the result for every value that is not an exact half. Traced: 2.4 gives 2,
    // 2.5 gives 2*round(1.25) = 2, 3.5 gives 2*round(1.75) = 4, and -2.5 gives -2.
    const double r = std::nearbyint(v);
    // Only an exact .5 fraction takes the even branch; fabs makes negative halves such as -3.5
    // take it too.
    if (std::fabs(v - std::trunc(v)) == 0.5)
        return int(2.0 * std::round(v / 2.0));
    return int(r);
}

// A printer that writes PDF files needs a file for each job.
bool writesPdf(const QPrinter &printer) { return printer.outputFormat() == QPrinter::PdfFormat; }

// The name of the PDF file a job writes, asked of the user; empty when cancelled.
QString askPdfFile(QWidget *owner, const QString &title)
{
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::SaveFile;
    request.title = QStringLiteral("打印到文件");
    // Falls back to the home folder when the platform reports no documents folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString name = title;
    // A '/' in the report title would add a folder to the suggested path, so the title is kept as
    // a single file name.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The request's folder carries the whole suggested path, folder plus title plus ".pdf", so the
    // save box opens on that name.
    request.folder = QDir(folder).filePath(name + QStringLiteral(".pdf"));
    request.filter = QStringLiteral("PDF 文件 (*.pdf)");
    request.parent = owner;
    QString file = UserPrompts::chooseFile(request);
    // A name typed without any suffix gets ".pdf"; a name with another suffix is kept as typed.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    return file;
}

} // namespace

// ---- the printer -------------------------------------------------------------------

bool TReportRunTime::PrinterInstalled() { return printer_device::printerInstalled(); }

bool TReportRunTime::AbortPrinting()
{
    // With no job running there is nothing to stop, yet the call still reports true, just as it
    // does after a stop request.
    if (!g_jobPrinter)
        return true;
    g_stopRequested = true;
    // A system printer drops the job at once; PDF output stops after the page.
    if (g_jobPrinter->printerState() == QPrinter::Active)
        g_jobPrinter->abort();
    return true;
}

void TReportRunTime::applyJobSettings(PrinterDevModeLock &lock) const
{
    PrinterDevMode &mode = lock.Mode;
    mode.PaperSize = m_page.PaperSize;
    mode.Orientation = m_page.PaperSize == PrinterDevMode::UserDefinedPaper ? PrinterDevMode::Portrait
                                                                            : m_page.Orientation;
    mode.PaperLength = m_page.PaperLength;
    mode.PaperWidth = m_page.PaperWidth;
    // Here the paper size comes from the page's pixel size. Traced: a PageWidth of 750 px gives
    // 750 / 3.6095238 ≈ 207.78 mm, times ten is 2077.8, which rounds to 2078.
    if (m_page.PaperSize == PrinterDevMode::UserDefinedPaper || NoPaging) {
        mode.PaperLength = roundHalfEven(m_page.PageHeight / kPixelsPerMmDown * 10.0);
        mode.PaperWidth = roundHalfEven(m_page.PageWidth / kPixelsPerMmAcross * 10.0);
    }
    // The field bits mark which members of the mode carry values; DefaultSource is set below
    // without one.
    mode.Fields |= PrinterDevMode::PaperSizeField | PrinterDevMode::OrientationField
                   | PrinterDevMode::PaperLengthField | PrinterDevMode::PaperWidthField;
    if (NoPaging)
        mode.DefaultSource = 4; // manual feed, kept without its field bit
    // Commit comes only after every member is set, so Print's later lock.Printer() sees the
    // template's paper, size and orientation.
    lock.Commit();
}

// ---- openers -----------------------------------------------------------------------

void TReportRunTime::SetPageSetupEditor(PageSetupEditor editor) { pageSetupEditor() = std::move(editor); }
void TReportRunTime::SetDesignerOpener(DesignerOpener opener) { designerOpener() = std::move(opener); }
bool TReportRunTime::HasPageSetupEditor() { return bool(pageSetupEditor()); }
bool TReportRunTime::HasDesigner() { return bool(designerOpener()); }

// pageStream is passed through untouched; Design passes null.
void TReportRunTime::OpenDesigner(QWidget *owner, const QString &fileName, QByteArray *pageStream)
{
    if (designerOpener())
        designerOpener()(owner, fileName, pageStream);
}

// False when no editor is installed or when the editor returns false; PageSetup rebuilds the pages
// only on true.
bool TReportRunTime::EditPageSetup(const QString &fileName)
{
    return pageSetupEditor() && pageSetupEditor()(dialogOwner(), fileName);
}

void TReportRunTime::Design() { OpenDesigner(dialogOwner(), m_reportFile, nullptr); }

// ---- helpers -----------------------------------------------------------------------

TPreviewForm *TReportRunTime::PreviewWindow() const { return m_previewWindow.data(); }

// An open preview comes first, then the top-level window of the nearest widget in the QObject
// parent chain. Null when there is neither.
QWidget *TReportRunTime::dialogOwner() const
{
    if (m_previewWindow)
        return m_previewWindow.data();
    for (QObject *o = parent(); o; o = o->parent())
        if (auto *w = qobject_cast<QWidget *>(o))
            return w->window();
    return nullptr;
}

// Old pages are dropped first and data sets are bound only if none are bound yet. When no printer
// is found, the bindings are released here, so callers can simply return false.
bool TReportRunTime::preparePages(QWidget *owner)
{
    ClearPages();
    if (m_dataSets.isEmpty())
        RunSetData(false, true);
    if (PrinterInstalled())
        return true;
    tell(owner, UserPrompts::Kind::Warning, QStringLiteral("警告"), QStringLiteral("未安装打印机"));
    ReleaseDataSets();
    return false;
}

// Created once and kept in m_waitWindow; closeWaitBox only hides it, so later builds reuse the
// same box. With no dialog owner, the active window owns it.
TREPmessform *TReportRunTime::WaitWindow()
{
    if (!m_waitWindow) {
        QWidget *owner = dialogOwner();
        m_waitWindow = new TREPmessform(owner ? owner : QApplication::activeWindow());
    }
    return m_waitWindow;
}

void TReportRunTime::closeWaitBox()
{
    if (m_waitWindow)
        m_waitWindow->hide();
}

// Two passes. The counting pass BuildPages(false, 0) returns the page total, and the second pass
// builds with that total. It returns the second pass's result, which Preview stores in the form's
// Tag. If the build throws, the box stays up, so every caller's catch calls closeWaitBox.
int TReportRunTime::buildWithWaitBox(int &pageCount)
{
    pageCount = BuildPages(false, 0);
    if (pageCount <= 0) {
        // Nothing to write ("没有数据记录" has been shown by the counting pass).
        ClearPages();
        return 0;
    }
    TREPmessform *box = WaitWindow();
    box->Label1->setText(QString());
    box->show();
    box->raise();
    // Serving events lets the box paint before the long second pass holds the thread.
    JobEvents::serve();
    const int result = BuildPages(true, pageCount);
    closeWaitBox();
    return result;
}

// ---- printing ----------------------------------------------------------------------

bool TReportRunTime::Print(int dialogFlag)
{
    // Guards against re-entry, for example a Print started from the preview while a job is already
    // running.
    if (m_printing)
        return false;
    // With no company-name cell in the template, nothing is built or printed.
    if (!HasCompanyCell) {
        ShowOwnedWarning(dialogOwner(), QStringLiteral("必须在报表里设置打印软件使用单位名称的地方才能打印"));
        return false;
    }
    // Printing from an open preview keeps the bindings for the preview.
    auto release = [this] {
        if (!m_previewActive)
            ReleaseDataSets();
    };
    QWidget *owner = dialogOwner();
    // Set before the try; every return path below, the catch included, clears it again.
    m_printing = true;
    bool printed = false;
    try {
        if (!preparePages(owner)) {
            m_printing = false;
            return false;
        }
        // The same counting and building passes as buildWithWaitBox, but without the wait box.
        const int pageCount = BuildPages(false, 0);
        if (pageCount <= 0) {
            ClearPages();
            release();
            m_printing = false;
            return false;
        }
        BuildPages(true, pageCount);

        // The lock lives to the end of the try, so the settings stay applied through the dialog
        // and the whole job.
        PrinterDevModeLock lock;
        applyJobSettings(lock);
        QPrinter &printer = lock.Printer();
        // The default title is stored back into ReportTitle, so it also names the PDF file and
        // later jobs.
        if (ReportTitle.isEmpty())
            ReportTitle = QStringLiteral("未命名报表");
        printer.setDocName(ReportTitle);
        printer.setPrintRange(QPrinter::AllPages);
        // This is the default range the dialog offers: every page.
        printer.setFromTo(1, PageCount());
        // Every job writing a PDF file names its own file.
        if (writesPdf(printer))
            printer.setOutputFileName(QString());

        bool go = true;
        // A dialogFlag of 1 prints at once, without the print dialog.
        if (dialogFlag != 1) {
            UserPrompts::OwnedDialog dialog(new QPrintDialog(&printer, owner));
            dialog->setMinMax(1, PageCount());
            dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
            dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
            dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
            dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
            go = dialog.exec() == QDialog::Accepted;
        }
        // PDF output still without a file after the dialog, or with no dialog shown: ask for the
        // file; cancelling that stops the job.
        if (go && writesPdf(printer) && printer.outputFileName().isEmpty()) {
            const QString file = askPdfFile(owner, ReportTitle);
            go = !file.isEmpty();
            printer.setOutputFileName(file);
        }
        if (!go) {
            release();
            m_printing = false;
            return false;
        }

        // The chosen pages: all, or those of the ranges the dialog gave.
        QList<int> pages;
        // Traced: with PageCount() = 5 and a dialog range of 2-3, pages becomes [2, 3]. With
        // PageRange chosen but no ranges, or any other print range, all five pages are printed.
        const QPageRanges ranges = printer.pageRanges();
        const bool chosen = printer.printRange() == QPrinter::PageRange && !ranges.isEmpty();
        for (int n = 1; n <= PageCount(); ++n)
            if (!chosen || ranges.contains(n))
                pages.append(n);
        printed = printPages(printer, pages);
    } catch (...) {
        closeWaitBox();
        m_printing = false;
        tell(owner, UserPrompts::Kind::Warning, kPromptTitle, kBuildError);
        ReleaseDataSets();
        return false;
    }
    m_printing = false;
    release();
    return printed;
}

bool TReportRunTime::printPages(QPrinter &printer, const QList<int> &pages)
{
    QPainter painter;
    g_jobPrinter = &printer;
    g_stopRequested = false;
    // Runs on every exit, throws included, so the painter is ended and the global printer pointer
    // never outlives the job.
    const auto jobEnded = onScopeExit([&painter] {
        if (painter.isActive())
            painter.end();
        g_jobPrinter = nullptr;
    });

    // An empty page list returns before begin(), so no empty job or empty PDF file is created.
    if (pages.isEmpty())
        return false;
    if (!painter.begin(&printer))
        throw std::runtime_error("the print job could not start");
    bool stopped = false;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // begin() already opened the first sheet, so only later pages ask for a new one.
        if (i > 0 && !printer.newPage())
            throw std::runtime_error("no new sheet");
        // SelectPage loads the page's lines; PrintPage frees them again after drawing.
        if (!SelectPage(pages.at(i)))
            throw std::runtime_error("page not readable");
        PrintPage(painter);
        if (m_previewActive) {
            // The preview's "中止打印" acts between pages, as the one control
            // the print lets input reach (TPreviewForm::PrintBtnClick).
            JobEvents::serve();
        }
        // Checked after the page is drawn, so a stop always finishes the current page first.
        if (g_stopRequested || printer.printerState() == QPrinter::Aborted) {
            stopped = true;
            break;
        }
    }
    // The painter is ended before the file is removed, so the PDF file is closed when it is
    // deleted.
    painter.end();
    if (stopped && writesPdf(printer))
        QFile::remove(printer.outputFileName()); // a stopped job leaves no part of its file
    return !stopped;
}

// Draws the lines loaded by SelectPage, then frees them. If the page or device has no size,
// nothing is drawn, but the lines are still freed.
void TReportRunTime::PrintPage(QPainter &painter)
{
    if (m_pageLines.isEmpty())
        return;
    const int pageWidth = m_page.PageWidth;
    const int pageHeight = m_page.PageHeight;
    QPaintDevice *device = painter.device();
    if (pageWidth > 0 && pageHeight > 0 && device && device->width() > 0 && device->height() > 0) {
        // Isotropic: one scale across and down, the page at the top left of
        // the printable area.
        const double scale = qMin(double(device->width()) / pageWidth, double(device->height()) / pageHeight);
        painter.save();
        painter.setWindow(0, 0, pageWidth, pageHeight);
        painter.setViewport(0, 0, qMax(1, int(pageWidth * scale)), qMax(1, int(pageHeight * scale)));
        QtReportCanvas canvas(&painter);
        for (const TReportLine *line : std::as_const(m_pageLines)) {
            for (const TReportCell *cell : std::as_const(line->Cells)) {
                // A cell with a MergeOwner is absorbed into its owner's block, which draws the
                // whole block.
                if (cell->MergeOwner)
                    continue;
                const ReportRect &r = cell->CellRect;
                if (cell->HasPicture && !cell->Picture.isEmpty()) {
                    const QImage image = cell->Picture.image();
                    if (!image.isNull()) {
                        // At its own size, centred across, at most 3 px below
                        // the cell's top, cut at the cell's right and bottom.
                        const int left =
                            r.Left + roundHalfEven((r.width() - image.width()) / 2.0 + 0.5);
                        // Traced: a cell 50 high and an image 30 high give 10, capped to 3.
                        const int top = r.Top + qMin(roundHalfEven((r.height() - image.height()) / 2.0), 3);
                        const QRect target(left, top, image.width(), image.height());
                        // The clip runs from the image's corner to the cell's last pixel. It is
                        // invalid when the image starts past the cell's right or bottom edge, and
                        // then the image is skipped.
                        const QRect clip(QPoint(left, top), QPoint(r.Right - 1, r.Bottom - 1));
                        if (clip.isValid()) {
                            painter.save();
                            painter.setClipRect(clip, Qt::IntersectClip);
                            painter.drawImage(target, image);
                            painter.restore();
                        }
                    }
                }
                // The cell is painted after its picture, so its text and borders lie over the
                // image.
                cell->Paint(canvas, true);
            }
        }
        painter.restore();
    }
    // Lines and cell tables are freed after every page, so each page needs its own SelectPage.
    FreePageLines();
    m_cellTables.clear();
}

// ---- previewing --------------------------------------------------------------------

bool TReportRunTime::Preview(int printLook)
{
    // Only one preview at a time, and none while a job prints.
    if (m_printing || m_previewWindow)
        return false;
    QWidget *owner = dialogOwner();
    bool shown = false;
    try {
        if (!preparePages(owner))
            return false;
        int pageCount = 0;
        const int detailLine = buildWithWaitBox(pageCount);
        // Tests the built pages rather than the counting result; a count of 0 leaves no pages, so
        // no form opens.
        if (PageCount() > 0) {
            PrinterDevModeLock lock;
            applyJobSettings(lock);

            UserPrompts::OwnedDialog form(new TPreviewForm(this, owner));
            form->ReportControl1()->setEnabled(true);
            form->EditEnabled = EnableEdit;
            // The template button shows only when editing is allowed and a designer opener is
            // installed.
            form->EditTemplateVisible = EditEpt && HasDesigner();
            form->Tag = detailLine;
            form->ReportControl1()->SetPrintLook(printLook != 0);
            // Matches PageSetup's own conditions: a report file and an installed editor.
            form->SpeedButton1()->setEnabled(!m_reportFile.isEmpty() && HasPageSetupEditor());

            {
                // While set, dialogOwner parents dialogs to the form, and Print keeps the data
                // bindings and serves events between pages.
                m_previewWindow = form.get();
                m_previewActive = true;
                // Runs when ShowPages returns or throws, so the pages and preview state never
                // outlive this block.
                const auto closed = onScopeExit([this] {
                    ClearPages();
                    m_previewActive = false;
                    m_previewWindow = nullptr;
                });
                form->ShowPages(m_pages);
            }
            shown = true;
        }
    } catch (...) {
        closeWaitBox();
        ClearPages();
        tell(owner, UserPrompts::Kind::Warning, kPromptTitle, kBuildError);
        ReleaseDataSets();
        return false;
    }
    // Reached after the preview, or when no pages were built; either way the bindings end here.
    ReleaseDataSets();
    return shown;
}

// Builds from a clean state: the file is loaded and the data bound afresh. RunSetData(false,
// false) at the end frees the bound data sets' controls again, whether a form was shown or not.
void TReportRunTime::ShowPreview()
{
    ClearPages();
    ReleaseDataSets();
    QWidget *owner = dialogOwner();
    // Nothing to build from without a report file or set data.
    if (m_reportFile.isEmpty() && m_setData.isEmpty()) {
        tell(owner, UserPrompts::Kind::Warning, kPromptTitle, QStringLiteral("ReportFile或SetData属性未填列，不能预览"));
        return;
    }
    int detailLine = 0;
    try {
        if (!m_reportFile.isEmpty())
            LoadReportFile();
        RunSetData(true, true);
        // The counting pass gives the page-number cells their true total.
        const int pageCount = BuildPages(false, 0);
        if (pageCount > 0)
            detailLine = BuildPages(true, pageCount);
        else
            ClearPages();
    } catch (...) {
        ClearPages();
        tell(owner, UserPrompts::Kind::Warning, kPromptTitle, kBuildError);
        // The bound data sets' controls work again.
        RunSetData(false, false);
        return;
    }
    if (PageCount() > 0) {
        UserPrompts::OwnedDialog form(new TPreviewForm(this, owner));
        form->ReportControl1()->setEnabled(EnableEdit);
        // In this form, printing and page setup are both turned off.
        form->SpeedButton1()->setEnabled(false);
        form->PrintBtn()->setEnabled(false);
        form->Tag = detailLine;
        form->EditEnabled = EnableEdit;
        form->ReportControl1()->SetPrintLook(true);
        form->ReportControl1()->SetZoom(100);
        form->Zoom = 100;
        m_previewWindow = form.get();
        form->ShowPages(m_pages);
        m_previewWindow = nullptr;
        ClearPages();
    }
    RunSetData(false, false);
}

// ---- rebuilding for the open preview -----------------------------------------------

bool TReportRunTime::PageSetup()
{
    // Page setup edits the report file, so there is nothing to do without one.
    if (m_printing || m_reportFile.isEmpty())
        return false;
    if (!EditPageSetup(m_reportFile))
        return false;
    return rebuildForPreview();
}

void TReportRunTime::RebuildPreview() { rebuildForPreview(); }

// Reloads the file and rebuilds the pages without rebinding the data, then gives the open form the
// new pages. It returns true even when no form is open.
bool TReportRunTime::rebuildForPreview()
{
    if (m_printing)
        return false;
    try {
        if (!m_reportFile.isEmpty())
            LoadReportFile();
        int pageCount = 0;
        buildWithWaitBox(pageCount);
    } catch (...) {
        closeWaitBox();
        ClearPages();
        tell(dialogOwner(), UserPrompts::Kind::Warning, kPromptTitle, kBuildError);
        return false;
    }
    if (TPreviewForm *form = m_previewWindow.data()) {
        form->SetPages(m_pages);
        form->ShowCurrentPage();
    }
    return true;
}
