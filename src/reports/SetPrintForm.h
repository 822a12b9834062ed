#pragma once
// TSetPrintForm: the margin dialog of a list report (报表边距设置窗口). The
// opener sets the four margins and the two totals (top plus bottom, left
// plus right); the user enters the top and left margins and the window keeps
// the bottom and right ones at the totals' rest. On OK the four margins are
// read back from the fields below.
#include <QDialog>
#include <memory>

namespace Ui { class SetPrintForm; }

class QPushButton;
class TVelEdit;

class TSetPrintForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetPrintForm(QWidget *owner = nullptr);
    ~TSetPrintForm() override;

    int TopMargin = 0;
    int BottomMargin = 0;
    int LeftMargin = 0;
    int RightMargin = 0;
    double VerticalTotal = 0;
    double HorizontalTotal = 0;

    TVelEdit *TopEdit = nullptr;    // 上边距
    TVelEdit *LeftEdit = nullptr;   // 左边距
    TVelEdit *BottomEdit = nullptr; // 下边距, read-only
    TVelEdit *RightEdit = nullptr;  // 右边距, read-only
    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

    void FormShow();
    void TopEditChange();
    void LeftEditChange();
    void Button_okClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::SetPrintForm> ui;
};
