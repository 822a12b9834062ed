#pragma once
// TEditIntoArchivesForm ("档案资料录入编辑窗口"): the modal editor in which a
// user reviews and corrects staged records: the record laid out from the
// field definitions as the archive editor lays out an archive record, pick
// lists on the text fields (the archive name too, when its definition asks
// for one), a date picker on the date fields, add, edit, save, cancel,
// delete and browse over the staging window's staged query, "档案类别选择"
// to give the record another type, and "审核[F3]" to verify the shown record
// into the archive.
//
//     auto *editor = TVelBaseForm::Create<TEditIntoArchivesForm>(this);
//     editor->EditDataSet = Query;           // the staged list
//     editor->Rights = Rights;               // the staging window's own
//     editor->CanVerify = ...;               // verification is allowed
//     editor->ArchiveQuery = QyInto;         // receives verified records
//     editor->CheckRules = CheckRules;       // shared, not copied
//     editor->InsertRules = InsertRules;
//     editor->TypeChooser = TypeChooser;     // lent
//     editor->TypeId = CurrentTypeId; editor->TypeName = CurrentTypeName;
//     editor->AutoNumber = AutoNumber; editor->AutoEdit = fromEditButton;
//     UserPrompts::execDialog(editor);
//     delete editor;
//
// The rule arrays are the staging window's: the scope condition this editor
// writes into them stays after it is gone; the focus control it lends the
// archive-number rule does not (it is taken back when the editor goes).
#include <QPointer>
#include <memory>

#include "core/VelRecords.h"
#include "framework/VelBasePopEditShowForm.h"

class FieldLayoutPanel;
class QLabel;
class TSelectArchivesTypeForm;
class TVelDBComboEdit;
class TVelDBEdit;

class TEditIntoArchivesForm : public TVelBasePopEditShowForm
{
    Q_OBJECT
public:
    explicit TEditIntoArchivesForm(QWidget *owner = nullptr);
    ~TEditIntoArchivesForm() override;

    // ---- set by the caller ---------------------------------------------------------
    QPointer<TVelQuery> ArchiveQuery;
    TCheckDataArray CheckRules;
    TInsertDataArray InsertRules;
    QPointer<TSelectArchivesTypeForm> TypeChooser;
    QString TypeId;
    QString TypeName;
    bool AutoNumber = false;
    bool AutoEdit = false;
    // Verification writes the archive: it needs the archive's add right
    // besides the staging window's own.
    bool CanVerify = false;

    // ---- components ----------------------------------------------------------------
    QLabel *Label24 = nullptr;           // the type path
    QWidget *FieldsPanel = nullptr;      // the laid-out editors
    QPushButton *Button_Type = nullptr;  // 档案类别选择
    std::unique_ptr<FieldLayoutPanel> Fields;

    TVelDBEdit *NumberEditor() const;    // VelDBEdit41, ARCHIVE_ID
    // The visible editor of ARCHIVE_NAME (plain or pick list), null when none.
    QWidget *NameEditor() const;

    void Button_addClick() override;
    void button_editClick() override;
    void button_saveClick() override;
    void button_OkClick() override;
    void button1_firstClick() override;
    void button1_priorClick() override;
    void button1_nextClick() override;
    void button1_lastClick() override;
    void Button_TypeClick();
    // The pick list of a text column ("ARCHIVE_NAME", "TEXT_FIELD1" ...):
    // true when the list was cancelled (Enter keeps the focus then).
    bool PickFieldValue(const QString &column);
    // The date picker of a date column; `fromEnter`: only on an empty editor,
    // true when the picker was cancelled.
    bool PickDateValue(const QString &column, bool fromEnter);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;

private:
    void showTitle(const QString &typeId);
    void showRecordTitle();
    bool applyScopeCondition(const QString &typeId);
    void DSStateChange();
    bool editingDataSet() const;
    void releaseFocusControl();
};
