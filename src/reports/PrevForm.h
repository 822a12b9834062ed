#pragma once
// TPrevForm: the preview window of the fixed list reports. A window answers
// its list report's preview event (TListReport::OnPreview) like this:
//
//     auto *prev = new TPrevForm(owner);          // owner: a window, or nullptr
//     PrevForm = prev;
//     prev->Button_Excel->setVisible(true);       // optional Excel export:
//     prev->VelExcel->DataSet = &query;           //   the data set,
//     prev->VelExcel->ReportName = title;         //   the sheet's name,
//     prev->ExcelColumns = columns;               //   the columns,
//     prev->ExcelNumbered = true;                 //   a leading "序号" column
//     prev->OwnQRPre->SetQRPrinter(printer);      // the event's pages: page 1 shows
//     prev->show();                               // not modal
//
// The window frees itself when it is closed. Several may be open at once;
// each shows its own pages.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/VelRecords.h"

namespace Ui { class PrevForm; }

class QAction;
class QMenu;
class QStatusBar;
class QToolButton;
class TListReport;
class TListReportPreview;
class TVelExcel;

class TPrevForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPrevForm(QWidget *owner = nullptr);
    ~TPrevForm() override;

    // Columns of 导到Excel (Name = field name, Caption = header); titles and
    // footers above and below the data.
    TExcelFieldArray ExcelColumns;
    TExcelFieldArray ExcelTitles;
    TExcelFieldArray ExcelFooters;
    // 导到Excel adds the "序号" column; false after creation.
    bool ExcelNumbered = false;
    // The report whose margins 打印设置 edits (nothing shows that button).
    QPointer<TListReport> MarginReport;

    TVelExcel *VelExcel = nullptr;
    TListReportPreview *OwnQRPre = nullptr;
    QStatusBar *sbarPrint = nullptr;
    QToolButton *Button_Zoom100 = nullptr; // 按1:1显示
    QToolButton *Button_ZoomFit = nullptr; // 整页显示
    QToolButton *Button_First = nullptr;
    QToolButton *Button_Prior = nullptr;
    QToolButton *Button_Next = nullptr;
    QToolButton *Button_Last = nullptr;
    QToolButton *Button_Print = nullptr;   // F11
    QToolButton *Button_Set = nullptr;     // 打印设置, hidden
    QToolButton *Button_Excel = nullptr;   // 导到Excel, hidden until a caller offers it
    QToolButton *Button_Close = nullptr;   // F4, Esc
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr; // 打印机设定, Ctrl+P
    QAction *N3 = nullptr; // 放大, Ctrl+Up
    QAction *N4 = nullptr; // 缩小, Ctrl+Down

    void FormCreate();
    void FormActivate();
    void OwnQRPrePageAvailable();
    void Button_Zoom100Click();
    void Button_ZoomFitClick();
    void Button_FirstClick();
    void Button_PriorClick();
    void Button_NextClick();
    void Button_LastClick();
    void Button_PrintClick();
    void Button_SetClick();
    void Button_ExcelClick();
    void Button_CloseClick();
    void N1Click();
    void N3Click();
    void N4Click();

protected:
    bool event(QEvent *event) override;

private:
    void showPosition(const QString &separator);

    std::unique_ptr<Ui::PrevForm> ui;
};

// The preview window created last (null once it is gone).
extern QPointer<TPrevForm> PrevForm;
