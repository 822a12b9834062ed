#pragma once
// TQueryArchiveDetailForm: the query of detail records across archive records
// (window title DetailTitle + "查询窗口", program DetailQueryTitle in the
// group "档案管理"). A read-only list of VEL_ARCHIVE_DETAIL_TABLE joined with
// the archive record of each row, restricted to the archive type chosen in
// the tree on the left (with all its descendants), to a condition built in
// the multi-condition find dialog over either the detail fields or the
// archive fields, and sorted by a detail field the user picks.
//
// From the current row the user opens the read-only record viewer of its
// archive, and the documents and pictures of the detail record (read-only,
// with the currency right); 打印F11 prints, previews or exports the rows
// through the report dialog (report group "QueryArchiveDetail").
//
// The statement:
//     SELECT A.*,B.ARCHIVE_TYPE_ID,B.ARCHIVE_ID,B.ARCHIVE_NAME  FROM
//     VEL_ARCHIVE_DETAIL_TABLE A,VEL_ARCHIVE_MASTER_TABLE B
//     WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID
//       [ AND (find condition)] [ AND type condition] ORDER BY ...
// Every value in the find condition is quoted by the find layer; the type
// condition takes the id of a tree node through the quoting helper.
#include <QString>
#include <QStringList>
#include <memory>

#include "core/VelRecords.h"
#include "framework/VelDForm.h"

class DataSet;
class QFrame;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
class TFindFormDialog;
class TVel3DLabel;
class TVelNDBGrid;
class TVelQuery;
class TVelTreeView;

class TQueryArchiveDetailForm : public TVelDForm
{
    Q_OBJECT

public:
    explicit TQueryArchiveDetailForm(QWidget *owner = nullptr);
    ~TQueryArchiveDetailForm() override;

    // ---- components ------------------------------------------------------------------
    TVelTreeView *VelTreeView = nullptr;
    QFrame *Panel4 = nullptr;        // right side: label, grid, button strip
    TVel3DLabel *Vel3DLabel1 = nullptr; // the condition caption
    QLabel *BusyPanel = nullptr;     // "正在处理数据......", behind the grid
    TVelNDBGrid *DBGrid1 = nullptr;
    QFrame *Panel3 = nullptr;
    QFrame *Panel5 = nullptr;        // centred in Panel3
    QPushButton *SpeedButton1 = nullptr; // 档案资料
    QPushButton *SpeedButton2 = nullptr; // 电子文档资料
    QPushButton *SpeedButton3 = nullptr; // 图片资料
    TVelQuery *QyFieldName = nullptr;       // SYS_ARCHIVE_DETAIL_FIELD_TABLE
    TVelQuery *QyFieldNameMaster = nullptr; // SYS_ARCHIVE_FIELD_TABLE
    TFindFormDialog *FindFormDialog = nullptr;

    // ---- state -------------------------------------------------------------------------
    TFieldsDataArray ArchiveFindFields; // the archive-side find fields
    TPrintFieldsArray PrintFields;      // offered to templates; also the Excel columns
    int FindFieldSet = 0;               // 1 detail fields, 2 archive fields handed to the find dialog
    QString FindPart;                   // the find condition
    QString SelectedTypeId;             // "G001" when no node is selected
    QString SelectedTypeName;
    QTreeWidgetItem *SelectedNode = nullptr;
    QString TypePart;                   // the archive-type condition
    QString AppliedTypeId;              // the SelectedTypeId TypePart was built for
    bool QueryBuilt = false;            // Query is open with the current find part and order
    bool TreeLoading = true;            // until the end of the first show
    QString ConditionCaption;
    QStringList SortCaptions;
    QStringList SortFields;

    // ---- operations ----------------------------------------------------------------------
    // Builds the statement and opens Query again, unless it is open with the
    // current condition, type and order.
    // When another program's lock refuses the open, the refusal is raised
    // to the caller (told once) and the list opens by itself once the lock
    // is gone, or at the next command that needs it.
    void RunQuery();
    void ResetFieldDefs();
    void ResetMasterFindDefs();
    void SeedDetailFieldTable();
    void SeedMasterFieldTable();
    // Puts the defined detail fields first (behind ARCHIVE_RECORD_ID), in
    // FIELD_ORDER order; the others keep their declared order after them.
    void OrderQueryFields();

    void button_findClick() override;
    void button_printClick() override;
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void VelTreeViewChange(QTreeWidgetItem *node);
    void VelTreeViewExpanding(QTreeWidgetItem *node);
    void VelTreeViewCollapsing(QTreeWidgetItem *node);
    void FindFormDialogPopupWindow(QString &Value, QString &Id, QString &FieldName);
    void Panel3Resize();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // RunQuery's open of the list.
    void openList();
    // The document or picture list of the current row, unless the list is empty.
    void showAttachments(QPushButton *button, const QString &what, void (*show)(QWidget *, DataSet *));
    void BuildDetailFieldDefs();
    void BuildMasterFieldDefs();
    // Chooses the detail (1) or archive (2) fields for the find dialog; a
    // change of set clears the conditions entered before.
    void UseFindFieldSet(int set);
    // After an accepted find dialog: FindPart and ConditionCaption.
    void TakeFindResult();
    // The condition no row meets, shown as "查找条件：不显示资料".
    void ShowNoRows();
    void RefreshConditionLabel();
    QString NoRowsText() const;

    // The persistent fields of Query in their declared order.
    void DeclareQueryFields();
};
