#pragma once
// TEditArchivesForm (档案资料录入编辑窗口): the modal editor of archive records.
// It has no data set of its own: it adds, edits and copies records of the
// archive window's query (EditDataSet), so the window's grid shows every
// change at once. Its editors are laid out from the field definitions
// (FieldQuery) by the field layout engine; text fields offer their code lists
// (the button, or Enter while the field is being edited), date fields the
// date picker (the button, or Enter in an empty field).
//
// Use, as the archive window does:
//     UserPrompts::OwnedDialog editor(TVelBaseForm::Create<TEditArchivesForm>(this));
//     editor->EditDataSet = Query;           // the window's own query
//     editor->Rights = Rights;
//     editor->FieldQuery = QyFieldName;      // open, in FIELD_ORDER order
//     editor->CheckRules = Query->CheckData();   // shared, not copied
//     editor->InsertRules = Query->InsertData();
//     editor->TypeChooser = TypeChooser;     // lent; created on demand if null
//     editor->TypeId = TypeId;               // "G001" at the root
//     editor->TypeName = TypeName;
//     editor->AutoNumber = AutoNumber;
//     editor->AutoAdd = true;                // or AutoEdit; neither to browse
//     ForceForeground(editor.get());
//     editor.exec();
//
// Numbering scope (ArchiveIdScope, setting "分类编号"): before an add, an
// edit, a copy and a type choice the archive-number check rule (check rule 0)
// and the repetition rules after it get the scope as their SqlSuffix, and
// with automatic numbering the archive-number insert rule (insert rule 3)
// gets it as its WhereText: 0 the whole register, 1 the top-level type (its
// first three characters), 2 the type itself (an empty type is refused with
// "错误的档案类别"), 3 no number check (nothing changes). The rules are the
// archive window's, so the scope stays in effect there after the editor closes.
//
// A copy is a new record: it takes every field of the current record but its
// record id, its audit fields (creator, creation date, editor, edit date: the
// insert rules give the copy its own) and, with automatic numbering, its
// number; it is numbered and checked in the scope of its type.
#include <QPointer>
#include <QString>
#include <memory>

#include "core/VelRecords.h"
#include "framework/VelBasePopEditShowForm.h"

class FieldLayoutPanel;
class QLabel;
class TSelectArchivesTypeForm;
class TVelDBComboEdit;

class TEditArchivesForm : public TVelBasePopEditShowForm
{
    Q_OBJECT

public:
    explicit TEditArchivesForm(QWidget *owner = nullptr);
    ~TEditArchivesForm() override;

    // ---- set by the opener before the editor is shown ----------------------------------
    QPointer<TVelQuery> FieldQuery;
    TCheckDataArray CheckRules;
    TInsertDataArray InsertRules;
    QString TypeId = QStringLiteral("G001");
    QString TypeName;
    bool AutoNumber = false;
    QPointer<TSelectArchivesTypeForm> TypeChooser;
    bool AutoAdd = false;
    bool AutoEdit = false;

    // ---- components ---------------------------------------------------------------------
    QPushButton *Button_Type = nullptr;
    QPushButton *Button_Copy = nullptr;
    QLabel *Label24 = nullptr;   // the archive-type path above the editors
    QFrame *FieldsPanel = nullptr; // the editors' grid (807 x 144)
    FieldLayoutPanel *Fields() const { return m_fields.get(); }
    // The archive-number editor.
    QWidget *VelDBEdit41() const;

    // ---- handlers -------------------------------------------------------------------------
    void Button_addClick() override;
    void button_editClick() override;
    void button_saveClick() override;
    void button1_firstClick() override;
    void button1_priorClick() override;
    void button1_nextClick() override;
    void button1_lastClick() override;
    // In edit or insert state: the record takes the type chosen in the picker.
    void Button_TypeClick();
    // Outside edit and insert, with a record: adds a copy of it.
    void Button_CopyClick();
    void DSStateChange();

    // The code list of a text field (ARCHIVE_NAME, TEXT_FIELD1..12) in edit or
    // insert state; a chosen value is written into the record. True when
    // nothing was chosen (the focus stays on the field).
    bool PickFieldValue(const QString &field);
    // The date picker of DATE_FIELD1..4 in edit or insert state, started on the
    // field's text (the working date when empty); a chosen date is written into
    // the record. True when a date was chosen.
    bool PickDateValue(const QString &field);

    // The numbering scope for type `typeId` (see above); false when refused.
    bool ApplyScope(const QString &typeId);
    // The repetition rules (after the archive-number rule, before the last,
    // the record-id rule) take `suffix`.
    virtual void ApplyScopeSuffix(const QString &suffix);
    // Label24 := the names of the type's path (empty for an empty id).
    void ShowTypePath(const QString &typeId);

protected:
    // Whether add and edit set the archive-number rule's renumbering: the
    // archive editor's own rules only. The staged editor shares the staging
    // window's rules, which verification uses too, and leaves the flag alone.
    bool SetsRenumbering = true;
    void FormCreate() override;
    void FormShow() override;

private:
    bool editing() const;
    QString currentTypeId() const;
    // The archive-number check rule, null when there is none (scope 3).
    TCheckData *numberCheckRule() const;
    // Runs the type picker over this window; true on OK.
    bool chooseType();
    // The record takes the type: its id and the shown type name.
    void setRecordType(const QString &id, const QString &name);
    // Focus, check-rule control and renumbering after a new record was added.
    void prepareNewRecord();
    void focusNumberEditor();
    void connectFieldEditors();

    std::unique_ptr<FieldLayoutPanel> m_fields;
};
