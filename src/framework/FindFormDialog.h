#pragma once
// The multi-condition find: the user adds conditions (field, relation, value)
// one by one, joined by "并且" or "或者", and confirms. TFindFormDialog is the
// component a list window holds; TVelFindForm is its window.
//
// The calling window: SetFieldsData when it builds its fields; on its find
// button Execute; when that returns true, either GetAllData (show all records)
// or "(" + the pieces of GetConditions joined + ")" into its WHERE clause, and
// GetConditionCaption as the label of the condition.
#include <QStringList>
#include <memory>

#include "framework/FindFormBase.h"

class QGroupBox;
class QRadioButton;
class TVelListBox;
namespace Ui { class VelFindForm; }

class TVelFindForm : public TVelFindFormBase
{
    Q_OBJECT
public:
    explicit TVelFindForm(QWidget *parent = nullptr);
    ~TVelFindForm() override;

    QGroupBox *GroupBox1 = nullptr; // "查找逻辑"
    QRadioButton *AndButton = nullptr;
    QRadioButton *OrButton = nullptr;
    QPushButton *DownButton = nullptr;
    QPushButton *ClearButton = nullptr;
    TVelListBox *ListBox1 = nullptr;

    // The SQL pieces, parallel to the lines of ListBox1.
    const QStringList &ConditionList() const { return Conditions.Pieces(); }
    TFindConditionList Conditions;

    void DownButtonClick();
    void ClearButtonClick();
    void SureButtonClick();
    void AllDataButtonClick();
    void ListBox1Click();
    // Empties the lists, the value boxes and the conditions.
    void ClearConditions();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLines();
    std::unique_ptr<Ui::VelFindForm> ui;
};

class TFindFormDialog : public TFindDialogBase
{
    Q_OBJECT
public:
    explicit TFindFormDialog(QObject *parent = nullptr);

    TVelFindForm *Form() const { return static_cast<TVelFindForm *>(baseForm()); }

    // Keeps the fields and clears the conditions entered.
    void SetFieldsData(const TFieldsDataArray &fields) override;
    void ClearConditions();
    // The pieces: the first without connective, each further one beginning
    // with " and " or " or ".
    QStringList GetConditions() const;
    // The lines as shown, joined without separator.
    QString GetConditionText() const;
    // "查找条件：" + GetConditionText(), the caller's label of the condition.
    QString GetConditionCaption() const;

protected:
    void BeforeShow() override;
};
