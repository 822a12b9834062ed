#pragma once
// TEditIntoArchivesForm: the editor of staged records. It is the archive
// record editor (records/EditArchivesForm.h: layout, pick lists, date picker,
// type choice, numbering scope, the save checks) over the staging window's
// staged list, without the copy button, and with "审核[F3]", which verifies
// the shown record into the archive under the staging window's rules.
//
//     UserPrompts::OwnedDialog editor(TVelBaseForm::Create<TEditIntoArchivesForm>(this));
//     editor->EditDataSet = Query;           // the staged list
//     editor->Rights = Rights;               // the staging window's own
//     editor->CanVerify = CanVerify;         // the archive's add right too
//     editor->ArchiveQuery = QyInto;         // receives verified records
//     editor->FieldQuery = QyFieldName;      // open definitions
//     editor->CheckRules = CheckRules;       // shared, not copied
//     editor->InsertRules = InsertRules;
//     editor->TypeChooser = typeChooser();   // lent
//     editor->TypeId = CurrentTypeId; editor->TypeName = CurrentTypeName;
//     editor->AutoNumber = AutoNumber; editor->AutoEdit = fromEditButton;
//     editor.exec();
//
// The rule arrays are the staging window's: the scope this editor writes into
// them stays after it is gone; the focus control it lends the archive-number
// rule does not (it is taken back when the editor goes).
#include <QPointer>

#include "records/EditArchivesForm.h"

class TEditIntoArchivesForm : public TEditArchivesForm
{
    Q_OBJECT
public:
    explicit TEditIntoArchivesForm(QWidget *owner = nullptr);
    ~TEditIntoArchivesForm() override;

    QPointer<TVelQuery> ArchiveQuery;
    // Verification writes the archive: it needs the archive's add right
    // besides the staging window's own.
    bool CanVerify = false;

    // 审核[F3]: the shown record into the archive, under the editor's type.
    void button_OkClick() override;
    // Add, edit and the type choice scope the archive-number rule only: the
    // repetition rules keep the condition they last received (verification
    // gives them its own).
    void ApplyScopeSuffix(const QString &suffix) override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;

private:
    void followVerifyRight();
    void releaseFocusControl();
};
