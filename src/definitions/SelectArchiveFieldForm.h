#pragma once
// TSelectArchiveFieldForm (字段选择窗口): what one slot of the record editor
// holds: the caption, the record column (chosen by its kind caption from the
// catalogue), the input style, whether the field is offered for sorting and
// whether a repeated value is flagged. "确定" writes the slot's definition row,
// or removes it when the caption is cleared; TSelectArchiveDetailFieldForm is
// the same dialog over the detail records' definitions.
//
// The caller (a field designer) sets the public fields and CheckBox1, runs the
// dialog modally and, on Accepted, reads FieldName, DisplayName and FindType
// back (the other outputs are set too).
//
// One OK is one change: every check runs before anything is written, and the
// removal of the slot's former row and the write of its new one are one
// transaction, so a refusal, a failure or a later "关闭" leaves the
// definitions as they were. When shown, the dialog reads the slot's current
// row itself (by column, or by slot when it was handed none), so one slot
// keeps one row however stale the caller's proposal is. Every value goes into
// SQL as a bound parameter.
#include <QDialog>

#include "core/FieldDefinitions.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TVelComboBox;
class TVelEdit;

class TSelectArchiveFieldForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectArchiveFieldForm(QWidget *owner = nullptr, FieldRecordKind kind = FieldRecordKind::Master);
    ~TSelectArchiveFieldForm() override;

    FieldRecordKind recordKind() const { return m_kind; }

    // In: the slot's definition (empty for an undefined slot); out after OK:
    // what was written (after a clear: no column and "未定义").
    QString FieldName;
    QString DisplayName;
    QString FieldType;
    QString FindType;
    QString FieldWidth;   // out only
    QString DisplayWidth; // out only
    QString FieldOrder;   // the slot, "1" to "21"
    int FieldIteration = 0;

    TVelEdit *VelEdit1 = nullptr;          // 字段名称, at most 12 GBK bytes
    TVelComboBox *VelComboBox1 = nullptr;  // 字段选择: the kinds
    TVelComboBox *VelComboBox2 = nullptr;  // 输入方式选择: 直接输入 / 选择输入
    QCheckBox *CheckBox1 = nullptr;        // 是排序字段
    QCheckBox *CheckBox2 = nullptr;        // 是否重复提示 (text fields only)
    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

    // The column of a kind caption ("1日期字段" -> DATE_FIELD1); "" for any other text.
    QString ColumnOfKind(const QString &kindCaption) const;

    void FormShow();
    void VelComboBox1Change();
    void Button_okClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void adoptStoredRow();
    bool refuse(const QString &message, QWidget *focus);
    bool clearSlot();
    bool defineSlot(const QString &name);

    FieldRecordKind m_kind;
};

class TSelectArchiveDetailFieldForm : public TSelectArchiveFieldForm
{
    Q_OBJECT
public:
    explicit TSelectArchiveDetailFieldForm(QWidget *owner = nullptr)
        : TSelectArchiveFieldForm(owner, FieldRecordKind::Detail)
    {
    }
};
