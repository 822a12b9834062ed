#pragma once
// The lists of the documents and pictures of one archive record or one
// detail record: TSelectArchivesMasterFileForm, TSelectArchivesDetailFileForm,
// TSelectArchiveMasterPictureForm and TSelectArchiveDetailPictureForm. The
// caller sets the public fields and runs the list modally:
//
//     UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TSelectArchivesMasterFileForm>(this));
//     list->MasterDataSet = Query;          // its current row owns the documents
//     list->Rights.Add = Rights.Add;        // 新增, 编辑 and 删除
//     ForceForeground(list.get());
//     list.exec();
//
// A read-only list (the query windows) also switches the cached updates of
// the list's Query off and clears Rights.Add; viewing and exporting stay.
// RunAttachmentList does all of this in one call:
//
//     RunAttachmentList<TSelectArchivesDetailFileForm>(this, Query, Rights.Add);          // detail list
//     RunAttachmentList<TSelectArchiveMasterPictureForm>(this, QyMaster, false,
//                                                        AttachmentListMode::ReadOnly);     // record viewer
//
// 新增 and 编辑 open the editor over the list's Query; 删除 deletes the row
// and, once it is gone, its body; 浏览电子文档 / 浏览图片 exports or views the
// body; 首条 前条 下条 末条 move MasterDataSet and show its attachments. A
// right click on the grid puts its columns back to their defaults.
#include <QPointer>

#include "platform/DataSet.h"

#include "core/VelRecords.h"
#include "framework/VelAppPopForm.h"
#include "records/AttachmentActions.h"

class QLabel;

class TAttachmentListForm : public TVelAppPopForm
{
    Q_OBJECT
public:
    TAttachmentListForm(const AttachmentStore::Kind &kind, QWidget *owner);
    ~TAttachmentListForm() override;

    // The data set whose current row owns the attachments.
    QPointer<DataSet> MasterDataSet;

    QLabel *Label240 = nullptr;
    QPushButton *button1_first = nullptr;
    QPushButton *button1_prior = nullptr;
    QPushButton *button1_next = nullptr;
    QPushButton *button1_last = nullptr;

    const AttachmentStore::Kind &Kind() const { return m_kind; }
    const AttachmentTexts &Texts() const { return m_texts; }

    // Shows the attachments of MasterDataSet's current row.
    void RefreshList();
    // Export or view of the current row's body.
    void OpenAttachment();

    void button_addClick() override;
    void button_editClick() override;
    void button_deleteClick() override;
    void button_findClick() override;
    void button1_firstClick();
    void button1_priorClick();
    void button1_nextClick();
    void button1_lastClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString ownerId() const;
    // Moves MasterDataSet, shows its attachments and warns at the end `atEnd` tells.
    void moveMaster(void (DataSet::*move)(), bool (DataSet::*atEnd)() const = nullptr, const QString &endText = {});
    void runEditor(bool adding);

    const AttachmentStore::Kind &m_kind;
    const AttachmentTexts &m_texts;
    TFieldsDataArray m_fields;
    TCheckDataArray m_checks;
    TInsertDataArray m_inserts;
    TEditDataArray m_edits;
};

// Documents of an archive record ("档案电子文档保存浏览窗口").
class TSelectArchivesMasterFileForm : public TAttachmentListForm
{
    Q_OBJECT
public:
    explicit TSelectArchivesMasterFileForm(QWidget *owner = nullptr);
};

// Documents of a detail record (DetailTitle + "电子文档保存浏览窗口").
class TSelectArchivesDetailFileForm : public TAttachmentListForm
{
    Q_OBJECT
public:
    explicit TSelectArchivesDetailFileForm(QWidget *owner = nullptr);
};

// Pictures of an archive record ("档案图片保存浏览窗口").
class TSelectArchiveMasterPictureForm : public TAttachmentListForm
{
    Q_OBJECT
public:
    explicit TSelectArchiveMasterPictureForm(QWidget *owner = nullptr);
};

// Pictures of a detail record (DetailTitle + "图片保存浏览窗口").
class TSelectArchiveDetailPictureForm : public TAttachmentListForm
{
    Q_OBJECT
public:
    explicit TSelectArchiveDetailPictureForm(QWidget *owner = nullptr);
};

// The modes of RunAttachmentList.
enum class AttachmentListMode { Editable, ReadOnly };

// Runs a list of type List modally over `owner` for the current row of
// `master` and frees it. `canAdd` is the caller's add right; ReadOnly also
// switches the list's cached updates off (the query windows). A `height`
// above 0 fixes the window's height (460 from the detail list).
void RunAttachmentListForm(TAttachmentListForm *list, DataSet *master, bool canAdd, AttachmentListMode mode,
                           int height);
template <class List>
void RunAttachmentList(QWidget *owner, DataSet *master, bool canAdd,
                       AttachmentListMode mode = AttachmentListMode::Editable, int height = 0)
{
    RunAttachmentListForm(TVelAppPopForm::Create<List>(owner), master, canAdd, mode, height);
}
