#pragma once
// TEditArchivesDetailForm: the editor of one detail record, working on the
// detail list's own query (EditDataSet) so that add, edit, save, delete and
// moving all act on the list and its rules. Its editors are laid out from
// the detail field definitions (FieldQuery) by the field layout engine; the
// text fields with a code list open the code-list picker, the date fields
// the date picker (the button, or Enter in an empty editor).
//
// Use (the detail list):
//     UserPrompts::OwnedDialog editor(TVelBaseForm::Create<TEditArchivesDetailForm>(this));
//     editor->EditDataSet = Query;
//     editor->Rights = Rights;
//     editor->FieldQuery = QyFieldName;
//     editor->ArchiveRecordId = id;
//     editor->CheckRules = CheckRules;   // the same array: check 0 is pointed at the archive record
//     editor->AutoAdd = true;            // or AutoEdit
//     editor->AutoNumber = AutoNumber;
//     editor.exec();
//
// A copy (DetailTitle + "复制") adds a record holding the current one's
// values; its record id, its number (with automatic numbering) and its four
// audit fields are its own.
#include <QPointer>
#include <functional>
#include <memory>

#include "core/VelRecords.h"
#include "framework/VelBasePopEditShowForm.h"

class DataSet;
class FieldLayoutPanel;
class TVelDBComboEdit;

class TEditArchivesDetailForm : public TVelBasePopEditShowForm
{
    Q_OBJECT

public:
    explicit TEditArchivesDetailForm(QWidget *owner = nullptr);
    ~TEditArchivesDetailForm() override;

    // ---- set by the list before showing ----------------------------------------------------
    QPointer<DataSet> FieldQuery;
    QString ArchiveRecordId;
    TCheckDataArray CheckRules;
    bool AutoAdd = false;
    bool AutoEdit = false;
    bool AutoNumber = false;
    // The list's delete (with the record's documents and pictures); without
    // one the base's delete runs.
    std::function<void()> DeleteRecord;

    // ---- components ----------------------------------------------------------------------------
    QPushButton *Button_Copy = nullptr;
    std::unique_ptr<FieldLayoutPanel> Fields;
    // The editor of DETAIL_ARCHIVE_ID.
    QWidget *VelDBEdit41 = nullptr;

    // ---- handlers ----------------------------------------------------------------------------
    void Button_addClick() override;
    void button_editClick() override;
    void button_saveClick() override;
    void button_deleteClick() override;
    void Button_CopyClick();
    // The code-list picker of a text column (DETAIL_TEXT_FIELD1..12, DETAIL_ARCHIVE_NAME):
    // true when a value was chosen (or nothing was to be picked and the focus may move on).
    bool PickFieldValue(const QString &column);
    // The date picker of a date column; `fromEnter`: only into an empty editor.
    bool PickDateValue(const QString &column, bool fromEnter);

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    bool editingDataSet() const;
    void updateCopyButton();
};
