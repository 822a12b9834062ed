#pragma once
// TQueryArchiveLendForm (档案借阅记录查询管理窗口): the lendings of
// VEL_ARCHIVE_LEND_TABLE across the archives, joined with their archive record
// (alias B), restricted to a subtree of the archive-type tree on the left and
// to a find condition, in one of four orders. Read-only. Open and overdue
// lendings are coloured as in the lending list (records/LendColours); from
// the current row the user views the archive record or its detail records,
// and prints or exports the rows through the report dialog.
//
// The main window opens it as a function window; its overdue reminder sets
// PresetCondition first, which the first show takes instead of asking for a
// condition.
//
// Statement: BaseSql + " AND " + FindPart (when set) + " AND " + TypePart
// (when set) + OrderSql.
#include <QString>

#include "core/VelRecords.h"
#include "framework/VelDForm.h"

class QPushButton;
class QTreeWidgetItem;
class QWidget;
class TFindFormDialog;
class TVel3DLabel;
class TVelNDBGrid;
class TVelTreeView;

class TQueryArchiveLendForm : public TVelDForm
{
    Q_OBJECT

public:
    explicit TQueryArchiveLendForm(QWidget *owner = nullptr);
    ~TQueryArchiveLendForm() override;

    // ---- set by a caller before the first show ----------------------------------------------
    // A WHERE fragment on the lendings (alias A) taken as the first condition.
    QString PresetCondition;

    // ---- components ----------------------------------------------------------------------------
    TVelTreeView *VelTreeView = nullptr;
    TVel3DLabel *Vel3DLabel1 = nullptr;
    TVelNDBGrid *DBGrid1 = nullptr;
    QWidget *Panel4 = nullptr;
    QWidget *Panel3 = nullptr;
    QWidget *Panel5 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // 档案资料
    QPushButton *SpeedButton2 = nullptr; // DetailTitle
    TFindFormDialog *FindFormDialog = nullptr;

    // ---- state ----------------------------------------------------------------------------------
    TPrintFieldsArray PrintFields;
    QString FindPart;
    QString SelectedTypeId = QStringLiteral("G001");
    QString SelectedTypeName;
    QTreeWidgetItem *SelectedNode = nullptr;
    QString TypePart;
    QString AppliedTypeId;
    bool QueryBuilt = false;
    bool TreeLoading = false;
    QString ConditionCaption;

    // Builds the statement and reopens Query, unless it is open on the current
    // condition, type and order; the label shows ConditionCaption afterwards,
    // also after a failure.
    // When another program's lock refuses the open, the refusal is raised
    // to the caller (told once) and the list opens by itself once the lock
    // is gone, or at the next command that needs it.
    void RunQuery();
    // The caption of an archive column from the field definitions; without
    // definitions "档案编号" / "档案名称".
    QString GetMasterCaption(const QString &field) const;
    // The program-wide captions of the archive columns.
    void LoadMasterCaptions();

    void button_findClick() override;
    void button_printClick() override;
    void SpeedButton1Click();
    void SpeedButton2Click();
    void VelTreeViewChange(QTreeWidgetItem *node);
    void VelTreeViewExpanding(QTreeWidgetItem *node);
    // The find dialog's pick list: the lending state for STATUS.
    void FindFormDialogPopupWindow(QString &value, QString &id, QString &fieldName);

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    // RunQuery's open of the list.
    void openList();
    // Takes the find dialog's answer: false when it was cancelled.
    bool takeFind();
    // Asks for the order; a closed chooser keeps OrderSql.
    void askOrder();
};
