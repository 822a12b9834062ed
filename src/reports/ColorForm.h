#pragma once
// TColorForm ("颜色设置"): a sample panel showing a text colour (at first the
// system's window-text colour) on a background (at first white). "前景色"
// and "背景色" pick either through the colour dialog; cancelling that dialog
// leaves the panel as it was.
#include <QDialog>
#include <memory>

#include "reports/ReportTypes.h"

class QLabel;
class QPushButton;
class QToolButton;
class TReportControl;

namespace Ui { class ColorForm; }

class TColorForm : public QDialog
{
    Q_OBJECT
public:
    explicit TColorForm(QWidget *parent = nullptr);
    ~TColorForm() override;

    QLabel *Panel1 = nullptr;
    QToolButton *SpeedButton1 = nullptr; // 前景色
    QToolButton *SpeedButton2 = nullptr; // 背景色
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    void SpeedButton1Click();
    void SpeedButton2Click();

    // The panel's colours.
    ColorRef PanelTextColor() const;
    ColorRef PanelBackColor() const;
    // TReportControl::ApplyColors with both, picked or not.
    void ApplyTo(TReportControl &control) const;

private:
    // Runs the colour dialog on `initial`; true with the chosen colour.
    bool chooseColor(const QColor &initial, QColor &chosen);
    std::unique_ptr<Ui::ColorForm> ui;
};
