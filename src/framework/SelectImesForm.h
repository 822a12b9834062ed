#pragma once
// TSelectImesForm ("输入法选择窗口"): the choice of the input method the
// program activates. The list holds the installed input methods in the
// platform's order (none on Linux) and three empty items, an empty one
// choosing no input method. "确定" gives the OK result (Esc presses it too),
// "关闭" closes; the caller reads VelComboBox1's text.
#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class TVelComboBox;
namespace Ui { class SelectImesForm; }

class TSelectImesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectImesForm(QWidget *parent = nullptr);
    ~TSelectImesForm() override;

    TVelComboBox *VelComboBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::SelectImesForm> ui;
};
