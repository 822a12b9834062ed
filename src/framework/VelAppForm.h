#pragma once
// TVelAppForm: a TVelBaseForm with the tool bar of standard buttons and the
// function keys. The cool bar `CoolBar1` holds the flat tool bar `ToolBar1`
// with, in this order: 增加F5, 编辑F6, 删除F7, 保存F8, 取消F9, 查找F10, the
// hidden navigation buttons 头一条, 前一条, 下一条, 末一条 and 补充, 确认
// (Tag 1), 打印F11 and 关闭F12 (Tag 1). F5 to F12 click add, edit, delete,
// save, cancel, find, print and close, each only while that button is
// enabled and shown. A derived window's form goes below the tool bar (clientArea()).
// A button pressed with the mouse takes the keyboard itself (the bar around
// it never does), so that after the dialog it opens the keyboard is back on
// it, marked.
//
// Each button calls its virtual handler (button_addClick, ...); a derived
// window overrides the ones it needs and calls the inherited one.
#include <memory>

#include "framework/VelBaseForm.h"

class QToolButton;
namespace Ui {
class VelAppForm;
}

class TVelAppForm : public TVelBaseForm
{
    Q_OBJECT

public:
    explicit TVelAppForm(QWidget *owner = nullptr);
    ~TVelAppForm() override;

    QWidget *CoolBar1 = nullptr;
    QWidget *ToolBar1 = nullptr;
    QToolButton *button_add = nullptr;
    QToolButton *button_edit = nullptr;
    QToolButton *button_delete = nullptr;
    QToolButton *button_save = nullptr;
    QToolButton *button_cancel = nullptr;
    QToolButton *button_find = nullptr;
    QToolButton *button_First = nullptr;
    QToolButton *button_Prior = nullptr;
    QToolButton *button_next = nullptr;
    QToolButton *button_Last = nullptr;
    QToolButton *Button_Other = nullptr;
    QToolButton *button_check = nullptr;
    QToolButton *button_print = nullptr;
    QToolButton *button_close = nullptr;

    // True after 确认, false again after add, edit and save.
    bool Checked() const { return m_checked; }

    QWidget *clientArea() const override;

    // ---- button handlers ----------------------------------------------------------------
    virtual void button_addClick() {}
    virtual void button_editClick() {}
    virtual void button_deleteClick() {}
    // Clears the checked flag and moves the focus to the tool bar, so that
    // the editor being typed in hands its text to its field.
    virtual void button_saveClick();
    virtual void button_cancelClick() {}
    virtual void button_findClick() {}
    virtual void button_FirstClick() {}
    virtual void button_PriorClick() {}
    virtual void button_nextClick() {}
    virtual void button_LastClick() {}
    virtual void Button_OtherClick() {}
    virtual void button_checkClick();
    virtual void button_printClick() {}
    virtual void button_closeClick();

protected:
    void FormShow() override;
    void FormClose(TCloseAction &Action) override;
    // F5..F12 click their buttons while enabled and shown.
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;

    void setChecked(bool checked) { m_checked = checked; }

private:
    // 保存 pressed: button_saveClick, then the focus on a button it shows on.
    void saveClicked();

    std::unique_ptr<Ui::VelAppForm> m_appUi;
    bool m_checked = false;
};
