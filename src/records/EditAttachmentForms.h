#pragma once
// The editors of one document (TEditArchivesFileForm, "档案电子文档保存窗口")
// or one picture (TEditArchivePictureForm, "档案图片保存窗口") over the
// query of their list. The list sets EditDataSet, Rights and AutoAdd or
// AutoEdit and runs the editor modally.
//
// The title editor's button attaches a file while the row is edited or
// added, and exports or views the stored body otherwise. An attached file
// is copied into the store under a temporary name first (behind the busy
// window, which can stop it); only 保存 puts it under the row's record id,
// in the same step as the row: a refused or failed save keeps the old body
// and the old row, and 取消 drops the new copy. No row is ever saved
// without a body.
#include <QString>

#include "framework/VelBasePopEditShowForm.h"
#include "records/AttachmentActions.h"

class QLabel;
class TVelDBComboEdit;
class TVelDBEdit;

class TAttachmentEditForm : public TVelBasePopEditShowForm
{
    Q_OBJECT
public:
    TAttachmentEditForm(const AttachmentTexts &texts, QWidget *owner);
    ~TAttachmentEditForm() override;

    bool AutoAdd = false;
    bool AutoEdit = false;

    TVelDBComboEdit *VelDBComboEdit1 = nullptr; // the title
    TVelDBEdit *VelDBEdit2 = nullptr;           // NOTE
    TVelDBEdit *VelDBEdit1 = nullptr;           // the sequence number

    // The file attached but not yet saved ("" for none).
    QString StagedBody() const { return m_staged; }

    // Lets the user pick a file and copies it into the store (editing only).
    void AttachFile();
    // Export or view of the stored body (browsing).
    void OpenAttachment();

    void button_editClick() override;
    // Deletes the row, then its body.
    void button_deleteClick() override;
    void button_saveClick() override;
    void button_cancelClick() override;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    bool editing() const;
    QString idColumn() const;
    QString titleColumn() const;
    void discardStaged();

    const AttachmentTexts &m_texts;
    QString m_staged;
};

class TEditArchivesFileForm : public TAttachmentEditForm
{
    Q_OBJECT
public:
    explicit TEditArchivesFileForm(QWidget *owner = nullptr);
};

class TEditArchivePictureForm : public TAttachmentEditForm
{
    Q_OBJECT
public:
    explicit TEditArchivePictureForm(QWidget *owner = nullptr);
};
