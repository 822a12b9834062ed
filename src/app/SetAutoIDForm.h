#pragma once
// TSetAutoIDForm (编号方式设置窗口): the modal dialog of the program-wide
// switches of numbering, the overdue-lending reminder and the automatic
// backup. Each control shows one row of SYS_ID_TABLE when the dialog is
// shown; "确定" writes them all back and makes the chosen numbering scope the
// running program's ArchiveIdScope at once. Closing the dialog any other way
// stores nothing.
//
//   CheckBox1  "档案编号"        "是"/"否"
//   CheckBox2  "档案明细编号"    "是"/"否" (caption names the detail title)
//   CheckBox3  "档案借阅编号"    "是"/"否"
//   CheckBox5  "过期未还提醒"    "是"/"否"
//   CheckBox4  "不自动数据备份"  the inverse: "否" when checked
//   RadioGroup1 "分类编号"       "0".."3", the chosen item
#include <QDialog>
#include <memory>

class QCheckBox;
class QPushButton;
class VelRadioGroup;
namespace Ui {
class SetAutoIDForm;
}

class TSetAutoIDForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetAutoIDForm(QWidget *owner = nullptr);
    ~TSetAutoIDForm() override;

    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    VelRadioGroup *RadioGroup1 = nullptr;
    QPushButton *Button_ok = nullptr;

    // Reads the settings into the controls (on every show).
    void FormShow();
    // Writes the settings in their fixed order, sets ArchiveIdScope, closes.
    void Button_okClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::SetAutoIDForm> ui;
};

// The main window's command "编号方式设置修改": administrators only (others
// are told "只有系统管理员才能有设置修改编号方式的权限"); the dialog is shown
// modally over `owner` and freed. True when the settings were saved.
bool ShowSetAutoIDForm(QWidget *owner);
