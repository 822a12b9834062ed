#pragma once
// TBorderForm ("边框线"): one check box and one pen width (1 to 6) for each of
// the four borders of the selected cells. "添加全部" checks and "取消全部"
// clears all four boxes; neither touches the widths.
#include <QDialog>
#include <memory>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QToolButton;
class TReportCell;
class TReportControl;

namespace Ui { class BorderForm; }

class TBorderForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBorderForm(QWidget *parent = nullptr);
    ~TBorderForm() override;

    QCheckBox *LeftLine = nullptr;
    QCheckBox *TopLine = nullptr;
    QCheckBox *RightLine = nullptr;
    QCheckBox *BottomLine = nullptr;
    QSpinBox *SpinEdit1 = nullptr; // left width
    QSpinBox *SpinEdit2 = nullptr; // top width
    QSpinBox *SpinEdit3 = nullptr; // right width
    QSpinBox *SpinEdit4 = nullptr; // bottom width
    QToolButton *SpeedButton1 = nullptr; // 添加全部
    QToolButton *SpeedButton2 = nullptr; // 取消全部
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    void SpeedButton1Click();
    void SpeedButton2Click();

    // The boxes and widths from a cell (the designer's current cell).
    void LoadFromCell(const TReportCell &cell);
    // TReportControl::ApplyBorders with the four flags and four widths.
    void ApplyTo(TReportControl &control) const;

private:
    std::unique_ptr<Ui::BorderForm> ui;
};
