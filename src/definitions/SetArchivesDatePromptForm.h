#pragma once
// TSetArchivesDatePromptForm (档案提醒字段选择设置窗口): the date field and the
// number of days of the start-up date reminder. The caller fills
// VelDBComboBox1 with the captions of the archive's date fields (and two
// empty entries); the dialog preselects the stored caption and the running
// program's day count. "确定" closes on an empty choice, and on a chosen
// field only with a day count; Esc closes and nothing is stored.
//
// SetArchiveReminderField is the whole job of the archive window's setting
// "设置档案提醒字段": it fills the list, runs the dialog and stores the
// choice, in SYS_ID_TABLE and in the running program's ReminderField and
// ReminderDays at once. An empty choice switches the reminder off.
#include <QDialog>

class QPushButton;
class TVelComboBox;
class TVelEdit;

class TSetArchivesDatePromptForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetArchivesDatePromptForm(QWidget *owner = nullptr);
    ~TSetArchivesDatePromptForm() override;

    TVelComboBox *VelDBComboBox1 = nullptr; // 提醒字段选择
    TVelEdit *VelEdit1 = nullptr;           // 提醒天数输入, whole numbers
    QPushButton *Button_ok = nullptr;

    void FormShow();
    void Button_okClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The reminder setting over `owner`: with no date field among the archive's
// definitions, says so and switches the reminder off.
void SetArchiveReminderField(QWidget *owner);
