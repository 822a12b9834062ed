#pragma once
// TArchiveForm ("档案资料录入编辑窗口"): the window of the daily work on archive
// records. The archive-type tree on the left chooses the records listed in
// the grid on the right: the root lists every record, a type node the records
// of that type and of every type below it. A find narrows the list under the
// selected node; the sort order is chosen after every find. From here records
// are added and edited (the record editor), moved to another type one by one
// or in a batch, deleted one by one or in a batch together with their detail
// records, lendings, documents and pictures, printed through the report
// dialog, and their details, lendings, documents and pictures are opened.
//
// The fields shown come from the field definitions (SYS_ARCHIVE_FIELD_TABLE):
// an empty table is given its six default rows at the first show; the
// definitions give the grid's columns and captions, the find fields, the sort
// choices, the print fields, the program-wide captions and the repetition
// checks. Administrators change them through 设 置.
//
// The main window opens it as a function window (program group "档案管理",
// program "档案资料录入编辑管理"); the start-up date reminder opens it with a
// preset condition (Condition, ConditionCaption, ConditionPreset), which
// replaces the find dialog of the first show.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/CommitGroups.h"
#include "core/VelRecords.h"
#include "framework/VelDForm.h"

namespace ObsoleteData {
enum class RecordStep;
}

class QFrame;
class QStackedWidget;
class QToolButton;
class QTreeWidgetItem;
class TFindFormDialog;
class TSelectArchivesTypeForm;
class TVel3DLabel;
class TVelNDBGrid;
class TVelQuery;
class TVelThread;
class TVelTreeView;
class UpdateSql;

class TArchiveForm : public TVelDForm
{
    Q_OBJECT

public:
    static constexpr const char *RootTypeId = "G001";
    static constexpr int FieldCount = 48;
    static constexpr int RecordPrintFieldCount = 110;
    // The condition of a list that shows nothing, and its caption.
    static constexpr const char *NoRecordsCondition = "ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'";
    static constexpr const char *NoRecordsCaption = "查找条件：不显示资料";

    explicit TArchiveForm(QWidget *owner = nullptr);
    ~TArchiveForm() override;

    // ---- components ------------------------------------------------------------------------
    TVelTreeView *VelTreeView = nullptr;
    TVelNDBGrid *DBGrid1 = nullptr;
    TVel3DLabel *Vel3DLabel1 = nullptr; // the condition caption above the grid
    QFrame *Panel3 = nullptr;           // below the grid, holds Panel5
    QFrame *Panel4 = nullptr;           // above the grid, holds Vel3DLabel1
    QFrame *Panel5 = nullptr;           // the four list buttons, centred in Panel3
    QWidget *PanelShow = nullptr;       // "正在处理数据......", behind the grid
    QToolButton *SpeedButton1 = nullptr; // the detail records (DetailTitle)
    QToolButton *SpeedButton2 = nullptr; // 档案借阅记录
    QToolButton *SpeedButton3 = nullptr; // 档案电子文档
    QToolButton *SpeedButton4 = nullptr; // 档案图片资料
    QToolButton *Button_Move = nullptr;  // 关闭F12 (button_close is 快速查找 here)
    TFindFormDialog *FindFormDialog = nullptr;
    TVelThread *VelThread = nullptr;
    TVelQuery *QyArchiveType = nullptr; // the type names of the lookup field
    TVelQuery *QyFieldName = nullptr;   // SYS_ARCHIVE_FIELD_TABLE in slot order
    UpdateSql *UPFieldName = nullptr;

    // ---- public fields ---------------------------------------------------------------------
    // The find part of the list's WHERE clause (empty: none) and its caption;
    // the date reminder presets both and sets ConditionPreset.
    QString Condition;
    QString ConditionCaption;
    bool ConditionPreset = false;
    // The selected type node ("G001" for the root or no selection).
    QString TypeId;
    QString TypeName;
    QTreeWidgetItem *CurrentNode = nullptr;
    // Setting "档案编号": archive numbers are given automatically.
    bool AutoNumber = false;
    // The archive-type picker, made on first use and lent to the editor and
    // the batch jobs.
    TSelectArchivesTypeForm *TypeChooser = nullptr;
    // The fields of the window's single-table templates, and the master
    // fields handed to the detail and lending lists for their templates.
    TPrintFieldsArray ListPrintFields;
    TPrintFieldsArray RecordPrintFields;
    // The sort choices: captions and fields of the definitions offered for sorting.
    QStringList SortCaptions;
    QStringList SortFields;

    // What the start-up date reminder hands over before the window is shown:
    // the condition replaces the find dialog of the first show.
    static void PresetCondition(QWidget *window, const QString &conditionCaption, const QString &condition);

    // ---- read by the record editor, the lists and tests -------------------------------------
    QString TypeCondition() const { return m_typeCondition; }
    bool BatchRunning() const { return m_batchRunning; }
    // How the batch delete groups its records into transactions.
    CommitGroups::Limits BatchGroups;
    bool Loading() const { return m_loading; }

    // ---- field set-up ----------------------------------------------------------------------
    // Opens QyFieldName; an empty table is first given the six default rows.
    void OpenFieldDefinitions();
    // Orders the query's fields as the definitions do and shows the fixed ones.
    void ArrangeQueryFields();
    // The field list, print fields, sort choices and captions from QyFieldName;
    // hands the field list to the query, the grid and the find dialog.
    void ApplyFieldDefinitions();
    void ReadFieldDefinitions(int &entry, int &printEntry);
    // The check rules: archive number (unless the scope is 3), one warn-only
    // rule per text field marked for the repetition check, the record id.
    void BuildCheckRules();
    // Lists the records of the selected type under the current condition.
    // When another program's lock refuses the open, the refusal is told
    // (raised to the caller) and the list opens by itself once the lock is
    // gone, or at the next command that needs it.
    void RunQuery();

    // ---- buttons ---------------------------------------------------------------------------
    void button_addClick() override;
    void button_editClick() override;
    void button_deleteClick() override;
    void button_saveClick() override;   // 批处理F8
    void button_cancelClick() override; // 移动F9
    void button_findClick() override;
    void button_printClick() override;
    void Button_OtherClick() override;  // 设 置
    void button_closeClick() override;  // 快速查找
    void Button_MoveClick();            // 关闭F12
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void DBGrid1DblClick();

    // ---- batch jobs ------------------------------------------------------------------------
    // Moves every listed record to the chosen type.
    void BatchMove();
    // Deletes every listed record with its details, lendings, documents and
    // pictures, one record at a time, each in one transaction.
    void BatchDelete();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void VelTreeViewExpanding(QTreeWidgetItem *node);
    void VelTreeViewChange(QTreeWidgetItem *node);
    void VelTreeViewCollapsing(QTreeWidgetItem *node);
    void FindFormDialogPopupWindow(QString &value, QString &id, QString &fieldName);
    void DSStateChange();
    void QueryBeforeDelete();
    void Panel3Resize();
    void showConditionCaption();
    // Takes the find dialog's result into Condition and ConditionCaption;
    // false when it was cancelled.
    bool takeFindResult();
    void setInsertAndEditRules();
    void addQueryFields();
    void buildLayout();
    TSelectArchivesTypeForm *typeChooser();
    // The busy window of a batch job over `count` records, with Stop; the
    // list's controls are off until the job ends.
    void startBusy(const QString &caption, int kind, int count);
    // The warning for the step of a record's deletion that failed.
    QString deleteFailureText(ObsoleteData::RecordStep step) const;
    // The refusals before the record editor opens; false when refused.
    bool canOpenEditor(bool editing);
    bool requireSelectedNode();
    bool requireRecords(const QString &message);
    // The reminder setting (SetArchiveReminderField).
    void chooseReminderField();
    void openFieldDesigner();
    // The field designer on QyFieldName; `changed` when a slot dialog ran.
    void openFieldDesignerWindow(bool &changed);

    // The record editor, modal over Query: adding, editing, or (neither) browsing.
    void openEditor(bool add, bool edit);
    // Where the detail, lending, document and picture lists open.
    void openDetailList();
    void openLendList();
    void openDocumentList();
    void openPictureList();
    // Runs a list window with its speed button disabled meanwhile.
    void runList(QToolButton *button, void (TArchiveForm::*open)());
    // RunQuery's open of the list.
    void openList();
    // The list read again after a batch job: false when another program's
    // lock refused it (it then opens by itself once the lock is gone).
    bool reopenAfterJob();

    QString m_queriedTypeId;
    QString m_typeCondition;
    bool m_loading = false;
    bool m_queryCurrent = false;
    bool m_batchRunning = false;
    // Attachment files of the record being deleted, removed once its delete
    // has been written.
    QStringList m_pendingFiles;
    QStackedWidget *m_gridStack = nullptr;
};
