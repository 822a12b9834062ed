#pragma once
// TSelectReportForm: a choice between radio buttons with one way out, "确定"
// (Esc presses it; the window has no close button and ignores requests to
// close). The caller replaces the caption and the texts of RadioButton1 and
// RadioButton2 (RadioButton3 is hidden) and after OK reads which is checked.
#include <QDialog>
#include <memory>

class QPushButton;
class QRadioButton;
namespace Ui { class SelectReportForm; }

class TSelectReportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectReportForm(QWidget *parent = nullptr);
    ~TSelectReportForm() override;

    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QPushButton *Button_ok = nullptr;

    // None checked: "必须选择一个选项"; otherwise the OK result.
    void Button_okClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void arrange();
    std::unique_ptr<Ui::SelectReportForm> ui;
};
