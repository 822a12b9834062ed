#pragma once
// TSelectFindArchivesForm ("档案快速查找窗口"): finds archive records by one
// field and one value. The user picks a field by its caption (remembered as
// the setting "查找字段"), types a value and presses Enter; the archive
// window's query is reopened on the records of its selected type whose field
// equals the value. Text fields compare as text, date fields as dates and
// number fields as numbers; the value goes into the statement only as a
// quoted literal or a checked number.
//
// The archive window sets TypeCondition and ArchiveQuery, runs it modally and
// on OK shows ConditionCaption. 标准查找 closes it with StandardFindChosen
// set, and the archive window opens its multi-condition find instead.
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class TVelComboEdit;
class TVelEdit;
class TVelQuery;

class TSelectFindArchivesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectFindArchivesForm(QWidget *parent = nullptr);
    ~TSelectFindArchivesForm() override;

    // ---- set by the caller -------------------------------------------------------------
    QString TypeCondition;            // the archive window's type condition (empty under the root)
    QPointer<TVelQuery> ArchiveQuery; // the archive window's query, reopened here

    // ---- read by the caller ------------------------------------------------------------
    QString Condition;        // "(" + field = value + ")"
    QString ConditionCaption; // "查找条件：" + caption + " 等于 " + value
    bool StandardFindChosen = false;

    TVelComboEdit *VelComboEdit1 = nullptr; // 查找字段
    TVelEdit *YearEdit = nullptr;           // 查找值
    QLabel *Label2 = nullptr;
    QPushButton *Button_ok = nullptr;    // 快速查找
    QPushButton *Button_Close = nullptr; // 关闭
    QPushButton *Button_Find = nullptr;  // 标准查找

    // Lets the user choose the field from the definitions.
    void ChooseField();
    void Button_okClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_shown = false;
};
