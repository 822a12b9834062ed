#pragma once
// The choice windows ("打印选择窗口"): a radio group the caller fills, and
// "确定", which hands back the chosen item's number, 1-based, in `Choice`.
// TSelectItemForm has only "确定", which Esc presses too; TSelectItemQueryForm
// adds "关闭" (cancel). Callers own them with UserPrompts::OwnedDialog and run them.
#include <QDialog>
#include <memory>

class QPushButton;
class VelRadioGroup;

class SelectItemDialog : public QDialog
{
    Q_OBJECT
public:
    VelRadioGroup *RadioGroup = nullptr;
    QPushButton *Button_ok = nullptr;
    // The chosen item number (1-based), set by an accepted "确定".
    int Choice = 0;

    // Gives the group the height of its item count (89, 113, 129 for 2, 3,
    // 4 items), chooses the first item when none is, focuses the group.
    void FormShow();
    // No item chosen: "必须选择一个选项"; otherwise Choice and the OK result.
    void Button_okClick();

protected:
    explicit SelectItemDialog(QWidget *parent);
    // Called by the subclass once its form is set up.
    void setControls(VelRadioGroup *group, QPushButton *ok);
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The row of buttons stays at the bottom of the window.
    virtual void placeButtons();
};

namespace Ui { class SelectItemForm; }

class TSelectItemForm : public SelectItemDialog
{
    Q_OBJECT
public:
    explicit TSelectItemForm(QWidget *parent = nullptr);
    ~TSelectItemForm() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::SelectItemForm> ui;
};
