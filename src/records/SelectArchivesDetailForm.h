#pragma once
// TSelectArchivesDetailForm: the modal list of the detail records of one
// archive record (VEL_ARCHIVE_DETAIL_TABLE rows whose ARCHIVE_RECORD_ID is
// that of the caller's current archive record), with columns and captions
// from the detail field definitions (SYS_ARCHIVE_DETAIL_FIELD_TABLE, seeded
// with three rows when empty).
//
// Use (the archive window's detail button; the lending query opens it
// read-only by clearing Rights.Add and Rights.Print and hiding button_Ok):
//
//     UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TSelectArchivesDetailForm>(this));
//     list->MasterDataSet = Query;      // offers ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME
//     list->Rights = Rights;            // Add: add/edit/delete/import/batch delete; Print; Currency
//     list->PrintFields = PrintFields;  // at least 97 entries; entries 48.. get the detail fields
//     list->CallerButton = SpeedButton1;
//     list.exec();
//
// The window's name is "SelectArchivesDetailForm" and its list query's
// "Query", so report templates bind the details by "D,SelectArchivesDetailForm.Query".
//
// Deleting a detail record (one, through the editor, or all of the archive
// record) deletes its document and picture rows in the same transaction and
// their files once the transaction has committed.
#include <QPointer>
#include <QStringList>
#include <functional>

#include "core/VelRecords.h"
#include "framework/VelAppPopForm.h"

class DataSet;
class QAbstractButton;
class QLabel;

class TSelectArchivesDetailForm : public TVelAppPopForm
{
    Q_OBJECT

public:
    explicit TSelectArchivesDetailForm(QWidget *owner = nullptr);
    ~TSelectArchivesDetailForm() override;

    // ---- set by the caller before showing ----------------------------------------------
    QPointer<DataSet> MasterDataSet;
    TPrintFieldsArray PrintFields;
    QPointer<QAbstractButton> CallerButton;

    // ---- windows this list opens that live elsewhere (set by their subsystems) ---------
    // Without one, the button says "该功能尚未提供".
    static std::function<void(QWidget *owner, TVelQuery *details, bool rightAdd)> DocumentList;
    static std::function<void(QWidget *owner, TVelQuery *details, bool rightAdd)> PictureList;

    // ---- components ----------------------------------------------------------------------
    QPushButton *Button_AllDelete = nullptr; // 批量删除
    QPushButton *button_File = nullptr;      // 电子文档
    QPushButton *button_Picture = nullptr;   // 图片资料
    QPushButton *button1_first = nullptr;
    QPushButton *button1_prior = nullptr;
    QPushButton *button1_next = nullptr;
    QPushButton *button1_last = nullptr;
    QLabel *Label240 = nullptr;              // the archive record shown
    QLabel *PanelShow = nullptr;             // "正在处理数据......"
    TVelQuery *QyFieldName = nullptr;        // the detail field definitions
    TVelQuery *QyInto = nullptr;             // the import's target
    UpdateSql *UPFieldName = nullptr;
    UpdateSql *UPInto = nullptr;

    // ---- state -----------------------------------------------------------------------------
    bool AutoNumber = false;
    TFieldsDataArray FieldsData;        // 58 entries
    TPrintFieldsArray DetailPrintFields; // 58 entries
    QStringList SortCaptions;
    QStringList SortFields;
    TCheckDataArray CheckRules;         // shared by Query, QyInto and the editors
    TInsertDataArray InsertRules;
    TInsertDataArray IntoInsertRules;
    TEditDataArray EditRules;
    QString OrderSuffix;
    QString ListSql;

    QString ArchiveRecordId() const;

    // Shows the archive record MasterDataSet is on and lists its details.
    // When another program's lock refuses the list, the refusal is raised to
    // the caller (told once) and the list opens by itself once the lock is
    // gone, or at the next command that needs it.
    void RefreshList();
    void ArrangeQueryFields();
    void RebuildFieldDefs();
    void BuildFieldDefs();
    // Deletes the current detail record with its documents and pictures.
    void RemoveDetail(bool confirm);

    // ---- handlers ----------------------------------------------------------------------------
    void button_addClick() override;
    void button_editClick() override;
    void button_deleteClick() override;
    void button_findClick() override;
    void Button_PrintClick() override;
    void button_OkClick() override;
    void DBGridDblClick() override;
    void Button_AllDeleteClick();
    void button_FileClick();
    void button_PictureClick();
    void button1_firstClick();
    void button1_priorClick();
    void button1_nextClick();
    void button1_lastClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // After an import: the list shows its rows from the first column again.
    void showFirstColumn();
    void openEditor(bool add, bool edit);
    void applyButtonRights();
    void removePendingFiles();
    // Reads the office's definitions of the detail columns and lays the list
    // out by them.
    void readDefinitions();
    // Opens the list of the record shown (ListSql), in the order chosen; the
    // definitions first when the window's show could not read them.
    void openList();
    void stateChanged();

    QStringList m_pendingFiles;
    bool m_definitionsRead = false;
};
