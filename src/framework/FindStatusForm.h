#pragma once
// TFindStatusForm ("状态选择窗口"): the lending-state choice. The list offers
// "已归还" and "未归还" with nothing chosen at first; "确定" refuses without a
// choice ("必须选择状态"). The caller reads VelComboBox1's text after OK.
#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class TVelComboBox;
namespace Ui { class FindStatusForm; }

class TFindStatusForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFindStatusForm(QWidget *parent = nullptr);
    ~TFindStatusForm() override;

    TVelComboBox *VelComboBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

    void FormShow();
    void Button_okClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::FindStatusForm> ui;
};
