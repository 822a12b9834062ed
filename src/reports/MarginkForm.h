#pragma once
// TMarginkForm: the page set-up of the template designer (报表属性设置): the
// four margins in millimetres and the paper, custom (a size in millimetres)
// or standard (the printer set-up dialog). The designer calls
//
//     int result = TMarginkForm::RunForDesigner(designerWindow, editor, [&] { FitZoom(); });
//
// with its editor control (a TPageSetupTarget); 1 when confirmed, 2 otherwise.
// A paper chosen while the window is open changes the editor at once; 取消
// (or closing the window) puts back the page size and paper it had.
#include <QString>
#include <functional>
#include <memory>

#include "platform/PrinterDevMode.h"
#include "reports/KestrinForm.h"
#include "reports/ReportStream.h"

namespace Ui { class MarginkForm; }

class QPushButton;
class QSpinBox;
class QToolButton;
class TPageSetupTarget;

class TMarginkForm : public TKestrinForm
{
    Q_OBJECT
public:
    enum Result { ResultConfirmed = 1, ResultCancelled = 2 };

    // The two-option choice window ("设置选择窗口"): the chosen option, 1 or 2;
    // 0 when it was closed. Replaceable (the common chooser, tests).
    using ChooseOfTwo = std::function<int(const QString &item1, const QString &item2, const QString &caption)>;
    static ChooseOfTwo SelectItemQueryOf2;
    // The built-in chooser used when SelectItemQueryOf2 is empty.
    static int DefaultChooseOfTwo(const QString &item1, const QString &item2, const QString &caption);

    static int RunForDesigner(QWidget *designer, TPageSetupTarget &control, std::function<void()> fitZoom = {});

    TMarginkForm(QWidget *designer, TPageSetupTarget &control, std::function<void()> fitZoom);
    ~TMarginkForm() override;

    void SpeedButton2Click();
    void BitBtn2Click();

protected:
    void reject() override;

private:
    void customPaper();
    void standardPaper();
    void restore();
    void fitZoom();

    std::unique_ptr<Ui::MarginkForm> ui;
    TPageSetupTarget &m_control;
    std::function<void()> m_fitZoom;
    // As the editor was when the window opened.
    int m_paperSize = 0;
    int m_orientation = 0;
    int m_paperLength = 0;
    int m_paperWidth = 0;
    int m_savedWidth = 0;
    int m_savedHeight = 0;
    printer_devmode::DevMode m_printerPaper;
    bool m_restoring = false;
};
