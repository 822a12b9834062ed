#pragma once
// TDiagonalForm ("斜线设置"): six check boxes, all clear when the dialog opens,
// for the diagonal lines of the selected cells.
#include <QDialog>
#include <memory>

class QCheckBox;
class QPushButton;
class TReportControl;

namespace Ui { class DiagonalForm; }

class TDiagonalForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDiagonalForm(QWidget *parent = nullptr);
    ~TDiagonalForm() override;

    QCheckBox *LeftDiagonal1 = nullptr;
    QCheckBox *LeftDiagonal2 = nullptr;
    QCheckBox *LeftDiagonal3 = nullptr;
    QCheckBox *RightDiagonal1 = nullptr;
    QCheckBox *RightDiagonal2 = nullptr;
    QCheckBox *RightDiagonal3 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    // Left 1, 2, 3 = 0x001, 0x002, 0x004; right 1, 2, 3 = 0x100, 0x200, 0x400.
    int DiagonalBits() const;
    // TReportControl::ApplyDiagonals with those bits (they replace the old set).
    void ApplyTo(TReportControl &control) const;

private:
    std::unique_ptr<Ui::DiagonalForm> ui;
};
