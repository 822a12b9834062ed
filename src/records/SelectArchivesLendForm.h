#pragma once
// The lendings of one archive record (档案借阅录入编辑窗口): the modal list
// TSelectArchivesLendForm over VEL_ARCHIVE_LEND_TABLE and its record editor
// TEditArchivesLendForm.
//
// The archive window opens the list for its current record:
//
//     UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TSelectArchivesLendForm>(this));
//     list->MasterDataSet = Query;            // its current record is the archive
//     list->PrintFields = RecordPrintFields;  // the same array, not a copy
//     ForceForeground(list.get());
//     list.exec();
//
// The list colours open and overdue lendings (records/LendColours), moves the
// caller's data set through the archives with 首条/前条/下条/末条 (reloading
// the lendings each time), prints master-detail through the report dialog
// ("D,SelectArchivesLendForm.Query") and opens the editor for adding, editing
// and viewing. With the setting "档案借阅编号" = "是" lending numbers are given
// automatically (insert rule Y, width 12, one numbering over the table) and the
// editor keeps LEND_ID read-only.
#include <QPointer>
#include <QString>

#include "core/VelRecords.h"
#include "framework/VelAppPopForm.h"
#include "framework/VelBasePopEditShowForm.h"

class DataSet;
class QLabel;
class QPushButton;
class TVelDBComboEdit;
class TVelDBEdit;

class TSelectArchivesLendForm : public TVelAppPopForm
{
    Q_OBJECT

public:
    explicit TSelectArchivesLendForm(QWidget *owner = nullptr);
    ~TSelectArchivesLendForm() override;

    // ---- set by the caller ----------------------------------------------------------------
    // The archive window's query; its current record is the archive listed.
    QPointer<DataSet> MasterDataSet;
    // The archive window's master-detail print fields: entries 48-53 receive
    // the lending fields at each print.
    TPrintFieldsArray PrintFields;

    // ---- own fields ------------------------------------------------------------------------
    // The setting "档案借阅编号" is "是" (read at creation).
    bool AutoNumber = false;
    // The lending fields offered to templates (11 entries, the last empty).
    TPrintFieldsArray LendPrintFields;
    TFieldsDataArray FieldsData;
    TCheckDataArray CheckRules;
    TInsertDataArray InsertRules;
    TEditDataArray EditRules;

    QLabel *Label240 = nullptr;
    QPushButton *button1_first = nullptr;
    QPushButton *button1_prior = nullptr;
    QPushButton *button1_next = nullptr;
    QPushButton *button1_last = nullptr;

    // The caption above the grid and the lendings of the master's current
    // record. When another program's lock refuses the list, the refusal is
    // raised to the caller (told once) and the list opens by itself once the
    // lock is gone, or at the next command that needs it.
    void RunQuery();

    void button_addClick() override;
    void button_editClick() override;
    void Button_PrintClick() override;
    void DBGridDblClick() override;
    void button1_firstClick();
    void button1_priorClick();
    void button1_nextClick();
    void button1_lastClick();

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    // RunQuery's open of the list.
    void openList();
    bool masterHasRecords() const;
    QString masterText(const char *field) const;
    // Creates the editor on Query with the archive of new lendings and its
    // start flags, runs it modally and frees it.
    void openEditor(const QString &archiveRecordId, bool autoAdd, bool autoEdit);
};

class TEditArchivesLendForm : public TVelBasePopEditShowForm
{
    Q_OBJECT

public:
    explicit TEditArchivesLendForm(QWidget *owner = nullptr);
    ~TEditArchivesLendForm() override;

    // ---- set by the list before the modal run ----------------------------------------------
    QString ArchiveRecordId; // the archive of new lendings
    bool AutoAdd = false;    // starts adding at once
    bool AutoEdit = false;   // starts editing at once
    bool AutoNumber = false; // LEND_ID is given by the numbering: read-only

    QLabel *Label1 = nullptr;
    TVelDBEdit *VelDBEdit1 = nullptr;         // LEND_ID 借阅编号
    TVelDBComboEdit *VelDBComboEdit2 = nullptr; // LEND_DATE 借阅日期
    TVelDBComboEdit *VelDBComboEdit1 = nullptr; // LEND_NAME 借阅人员
    TVelDBComboEdit *VelDBComboEdit4 = nullptr; // RETURN_LIMIT_DATE 归还期限
    TVelDBComboEdit *VelDBComboEdit3 = nullptr; // RETURN_DATE 归还日期
    TVelDBEdit *VelDBEdit2 = nullptr;         // NOTE 备注

    void Button_addClick() override;
    void button_editClick() override;
    // The number, the lending date and the borrower must be filled, in this
    // order, before the query's own checks run.
    void button_saveClick() override;

    // The borrower pick list (VEL_LEND_NAME_TABLE).
    void PickLendName();
    // The date picker of a date editor: the button (`fromButton`, the focus
    // moves on whether or not a date was chosen) or Enter (`handled` keeps the
    // focus when none was).
    void PickLendDate(TVelDBComboEdit *editor, QWidget *next, bool fromButton, bool *handled);

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    bool editing() const;
    void LockLendId();
};
