#pragma once
// TKestrinForm: the base of the two page set-up windows, which exist only
// with an owner (the designer, or the window that edits a template file).
// Both show the four margins with the same boxes and buttons.
#include <QDialog>
#include <stdexcept>

class QPushButton;
class QSpinBox;
class QToolButton;

class TKestrinForm : public QDialog
{
    Q_OBJECT
public:
    // Creates the window owned by `owner`. Without an owner the creation is
    // refused with std::logic_error("不允许调用该方法").
    explicit TKestrinForm(QWidget *owner);

    // The same through the form's class: `TKestrinForm::CreateOwned<TMarginForm>(owner, ...)`.
    template <class Form, class... Args>
    static Form *CreateOwned(QWidget *owner, Args &&...args)
    {
        return new Form(owner, std::forward<Args>(args)...);
    }

    QSpinBox *LeftMargin = nullptr;
    QSpinBox *TopMargin = nullptr;
    QSpinBox *RightMargin = nullptr;
    QSpinBox *BottomMargin = nullptr;
    QToolButton *SpeedButton2 = nullptr; // Setup
    QPushButton *BitBtn1 = nullptr;      // 确定
    QPushButton *BitBtn2 = nullptr;      // 取消

protected:
    // Sets the window up from its form: the form's controls, the name and a
    // fixed-size dialog frame.
    template <class Form>
    void setUpForm(Form &ui, const QString &name)
    {
        ui.setupUi(this);
        setObjectName(name);
        setFixedSizeFrame();
        LeftMargin = ui.LeftMargin;
        TopMargin = ui.TopMargin;
        RightMargin = ui.RightMargin;
        BottomMargin = ui.BottomMargin;
        SpeedButton2 = ui.SpeedButton2;
        BitBtn1 = ui.BitBtn1;
        BitBtn2 = ui.BitBtn2;
    }
    // Shows the margins of a page (millimetres) in the four boxes.
    void showMargins(int left, int top, int right, int bottom);

private:
    void setFixedSizeFrame();
    static QWidget *requireOwner(QWidget *owner);
};
