/*
 * Builds the free-standing preview window of the list reports around the preview control OwnQRPre,
 * which pages, zooms and prints through its QRPrinter. A table ties each toolbar button to a
 * standard icon and a handler, a popup menu adds printer, zoom-in and zoom-out items with Ctrl
 * keys, and window-wide actions give F11, F4 and Esc. After every page move the status bar is
 * rewritten from the printer's page count and the control's page number. Excel export passes the
 * public Excel fields to VelExcel, and the margin button edits MarginReport's margins and stores
 * them in SYS_PRINT_TABLE of the main database.
 */
#include "reports/PrevForm.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <cmath>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "reports/ListReport.h"
#include "reports/ListReportPreview.h"
#include "reports/SetPrintForm.h"
#include "reports/VelExcel.h"
#include "ui_PrevForm.h"

QPointer<TPrevForm> PrevForm;

// ui must exist before setupUi, so it is made in the initialiser list; the widget pointers copied
// below are valid only after setupUi.
TPrevForm::TPrevForm(QWidget *owner) : QWidget(owner), ui(std::make_unique<Ui::PrevForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("PrevForm"));
    // Its own window, with only the system menu and the close button.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Closing by button, Esc or the title bar deletes the window and with it ui, VelExcel and the
    // menu; PrevForm and other QPointers then read null, but plain pointers held by callers
    // dangle.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(Qt::WindowMaximized);

    // The generated widgets are copied into public fields so callers can reach them, as in the
    // header's example; the window still owns them.
    OwnQRPre = ui->OwnQRPre;
    sbarPrint = ui->sbarPrint;
    sbarPrint->setSizeGripEnabled(false);
    Button_Zoom100 = ui->Button_Zoom100;
    Button_ZoomFit = ui->Button_ZoomFit;
    Button_First = ui->Button_First;
    Button_Prior = ui->Button_Prior;
    Button_Next = ui->Button_Next;
    Button_Last = ui->Button_Last;
    Button_Print = ui->Button_Print;
    Button_Set = ui->Button_Set;
    Button_Excel = ui->Button_Excel;
    Button_Close = ui->Button_Close;
    VelExcel = new TVelExcel(this);
    VelExcel->setObjectName(QStringLiteral("VelExcel"));

    // Each row pairs a button with its icon and click handler. A new button needs a row here and a
    // widget of that name in the .ui file, or setIcon is called through a null pointer.
    const struct {
        QToolButton *button;
        QStyle::StandardPixmap icon;
        void (TPrevForm::*handler)();
    } buttons[] = {
        {Button_Zoom100, QStyle::SP_FileDialogContentsView, &TPrevForm::Button_Zoom100Click},
        {Button_ZoomFit, QStyle::SP_TitleBarMaxButton, &TPrevForm::Button_ZoomFitClick},
        {Button_First, QStyle::SP_MediaSkipBackward, &TPrevForm::Button_FirstClick},
        {Button_Prior, QStyle::SP_MediaSeekBackward, &TPrevForm::Button_PriorClick},
        {Button_Next, QStyle::SP_MediaSeekForward, &TPrevForm::Button_NextClick},
        {Button_Last, QStyle::SP_MediaSkipForward, &TPrevForm::Button_LastClick},
        {Button_Print, QStyle::SP_DialogSaveButton, &TPrevForm::Button_PrintClick},
        {Button_Set, QStyle::SP_FileDialogDetailedView, &TPrevForm::Button_SetClick},
        {Button_Excel, QStyle::SP_FileDialogListView, &TPrevForm::Button_ExcelClick},
        {Button_Close, QStyle::SP_DialogCloseButton, &TPrevForm::Button_CloseClick},
    };
    for (const auto &b : buttons) {
        b.button->setIcon(style()->standardIcon(b.icon));
        connectHandled(b.button, &QToolButton::clicked, this, b.handler);
    }

    // The popup menu of the preview and of the print button; its keys work
    // anywhere in the window.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QString::fromUtf8("打印机设定"), this, &TPrevForm::N1Click);
    N1->setObjectName(QStringLiteral("N1"));
    N1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(QString::fromUtf8("放大"), this, &TPrevForm::N3Click);
    N3->setObjectName(QStringLiteral("N3"));
    N3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    N4 = PopupMenu1->addAction(QString::fromUtf8("缩小"), this, &TPrevForm::N4Click);
    N4->setObjectName(QStringLiteral("N4"));
    N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    // A hidden popup's actions have no working shortcuts, so the three actions are also added to
    // the window itself; that makes Ctrl+P, Ctrl+Up and Ctrl+Down work with the menu closed.
    addActions({N1, N3, N4});
    for (QWidget *w : {static_cast<QWidget *>(OwnQRPre), static_cast<QWidget *>(Button_Print)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // pos arrives in the clicked widget's coordinates, so it is mapped through that widget
        // (w), not through the window, before the menu pops up there.
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &pos) { PopupMenu1->popup(w->mapToGlobal(pos)); });
    }

    // The window's own keys, ahead of whatever control has the focus.
    auto key = [this](const QKeySequence &sequence, auto handler) {
        // Each key is an invisible QAction on the window with WindowShortcut context, so it fires
        // whichever child of this window has the focus.
        auto *action = new QAction(this);
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        connectHandled(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    // F11 and F4 follow their buttons: hiding or disabling Print or Close also turns its key off.
    // Esc has no such check and always closes.
    key(QKeySequence(Qt::Key_F11), [this] {
        if (Button_Print->isVisible() && Button_Print->isEnabled())
            Button_PrintClick();
    });
    key(QKeySequence(Qt::Key_F4), [this] {
        if (Button_Close->isVisible() && Button_Close->isEnabled())
            Button_CloseClick();
    });
    key(QKeySequence(Qt::Key_Escape), [this] { Button_CloseClick(); });

    // When the preview reports its pages are ready, it is put on page 1 and the status text is
    // written once.
    connect(OwnQRPre, &TListReportPreview::PageAvailable, this, &TPrevForm::OwnQRPrePageAvailable);
    FormCreate();
}

TPrevForm::~TPrevForm() = default;

void TPrevForm::FormCreate()
{
    // Only the height changes here. ExcelNumbered is reset to false during construction, so a
    // caller must set it after creating the window.
    resize(width(), 575);
    ExcelNumbered = false;
}

bool TPrevForm::event(QEvent *event)
{
    // The base class handles the event first; the result it gives is passed on unchanged.
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

void TPrevForm::FormActivate()
{
    // Runs on every activation, so a window moved elsewhere jumps back to its screen's top-left
    // corner when activated again. Without any screen the window stays where it is.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s)
        move(s->geometry().topLeft());
}

void TPrevForm::showPosition(const QString &separator)
{
    // Writes e.g. "总共5页,第1页". The separator is "," when pages arrive and ", " after a button; with
    // no printer the count reads 0.
    const auto &printer = OwnQRPre->QRPrinter();
    const int count = printer ? printer->PageCount() : 0;
    sbarPrint->showMessage(QString::fromUtf8("总共") + QString::number(count) + QString::fromUtf8("页") + separator
                           + QString::fromUtf8("第") + QString::number(OwnQRPre->PageNumber())
                           + QString::fromUtf8("页"));
}

void TPrevForm::OwnQRPrePageAvailable()
{
    OwnQRPre->SetPageNumber(1);
    showPosition(QStringLiteral(","));
}

void TPrevForm::Button_Zoom100Click() { OwnQRPre->SetZoom(100); }

void TPrevForm::Button_ZoomFitClick() { OwnQRPre->ZoomToFit(); }

void TPrevForm::Button_FirstClick()
{
    OwnQRPre->SetPageNumber(1);
    showPosition(QStringLiteral(", "));
}

void TPrevForm::Button_PriorClick()
{
    // The page shown in the status bar is read back from PageNumber after the set, so it shows the
    // page the preview actually holds.
    OwnQRPre->SetPageNumber(OwnQRPre->PageNumber() - 1);
    showPosition(QStringLiteral(", "));
}

void TPrevForm::Button_NextClick()
{
    OwnQRPre->SetPageNumber(OwnQRPre->PageNumber() + 1);
    showPosition(QStringLiteral(", "));
}

void TPrevForm::Button_LastClick()
{
    const auto &printer = OwnQRPre->QRPrinter();
    // With no printer the page number passed is 0.
    OwnQRPre->SetPageNumber(printer ? printer->PageCount() : 0);
    showPosition(QStringLiteral(", "));
}

void TPrevForm::Button_PrintClick()
{
    // Without a printer the click does nothing and shows no message.
    if (const auto &printer = OwnQRPre->QRPrinter())
        printer->Print();
}

void TPrevForm::Button_ExcelClick()
{
    // ID is copied from ExcelNumbered on each click, so a change made after the window opened
    // still applies.
    VelExcel->ID = ExcelNumbered;
    VelExcel->Export(ExcelColumns, ExcelTitles, ExcelFooters);
}

void TPrevForm::Button_CloseClick() { close(); }

void TPrevForm::N1Click()
{
    // The printer item only refreshes the preview created last.
    if (PrevForm)
        PrevForm->repaint();
}

// Ctrl+Up and Ctrl+Down move the zoom by 1 per press, in the units of the control's Zoom.
void TPrevForm::N3Click() { OwnQRPre->SetZoom(OwnQRPre->Zoom() + 1); }

void TPrevForm::N4Click() { OwnQRPre->SetZoom(OwnQRPre->Zoom() - 1); }

void TPrevForm::Button_SetClick()
{
    // MarginReport is a QPointer, so it is null both when never set and when the report has been
    // destroyed; either way only the warning appears.
    if (!MarginReport) {
        ShowWarning(QString::fromUtf8("没有报表对象"));
        return;
    }
    TListReport &report = *MarginReport;
    UserPrompts::OwnedDialog form(new TSetPrintForm(this));
    // The dialog shows the margins rounded with lround (halves away from zero); the totals are
    // summed from the unrounded values. For example top 10.6 and bottom 9.5 show as 11 and 10
    // while VerticalTotal is built from 20.1.
    form->TopMargin = int(std::lround(report.TopMargin));
    form->BottomMargin = int(std::lround(report.BottomMargin));
    form->LeftMargin = int(std::lround(report.LeftMargin));
    form->RightMargin = int(std::lround(report.RightMargin));
    form->VerticalTotal = report.TopMargin + report.BottomMargin;
    form->HorizontalTotal = report.LeftMargin + report.RightMargin;
    // Cancelling leaves both the report and the database unchanged.
    if (form.exec() != QDialog::Accepted)
        return;
    // The report takes the new margins before the database write, so it keeps them even when
    // storing fails.
    report.TopMargin = form->TopMargin;
    report.BottomMargin = form->BottomMargin;
    report.LeftMargin = form->LeftMargin;
    report.RightMargin = form->RightMargin;

    // The name is quoted because it goes into SQL text; the four margins are plain digits from
    // QString::number.
    const QString name = quoteSql(report.objectName());
    const QString top = QString::number(form->TopMargin);
    const QString bottom = QString::number(form->BottomMargin);
    const QString left = QString::number(form->LeftMargin);
    const QString right = QString::number(form->RightMargin);
    bool stored = false;
    try {
        // Any text returned for PRINT_NAME means a row exists and is updated; otherwise a new row
        // is inserted with the name and all four margins.
        const bool exists = !GetSqlText(MainDatabaseName,
                                        QStringLiteral("SELECT * FROM SYS_PRINT_TABLE WHERE PRINT_NAME = ") + name)
                                 .isEmpty();
        stored = exists ? ExecSql(MainDatabaseName, QStringLiteral("UPDATE SYS_PRINT_TABLE SET TOP_MARGIN = ") + top
                                                        + QStringLiteral(",BUTTOM_MARGIN = ") + bottom
                                                        + QStringLiteral(",LEFT_MARGIN = ") + left
                                                        + QStringLiteral(",RIGHT_MARGIN = ") + right
                                                        + QStringLiteral(" WHERE PRINT_NAME = ") + name)
                        : ExecSql(MainDatabaseName,
                                  QStringLiteral("INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN,BUTTOM_MARGIN,"
                                                 "LEFT_MARGIN,RIGHT_MARGIN) VALUES(")
                                      + name + QStringLiteral(",") + top + QStringLiteral(",") + bottom
                                      + QStringLiteral(",") + left + QStringLiteral(",") + right + QStringLiteral(")"));
    } catch (const std::exception &) {
        // An exception from either query counts as a failed store, the same as a false return from
        // ExecSql.
        stored = false;
    }
    if (!stored)
        ShowError(QString::fromUtf8("设置参数保存错误"));
    // This warning follows both success and failure. Nothing here lays the pages out again with
    // the new margins, so the user is told to reopen the preview.
    ShowWarning(QString::fromUtf8("请关闭打印预览窗口后，再重新打开"));
}
