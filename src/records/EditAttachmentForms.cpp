/*
 * The editor of one document or picture record, working on its opener's query (EditDataSet);
 * AttachmentTexts picks the columns, captions and messages, and the two subclasses differ only in
 * the texts they pass. In edit or insert state the title's button stages a copy of a chosen file
 * in m_staged and writes its file name as the title; outside those states the button opens the
 * stored attachment. Save puts the staged body under the record id just before the row is written
 * and commits it only when the save went through, while cancel and the destructor discard whatever
 * is still staged.
 */
#include "records/EditAttachmentForms.h"

#include <QFileInfo>
#include <algorithm>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/DialogSupport.h"
#include "framework/VelChild.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "platform/SilentAbort.h"
#include "platform/UserPrompts.h"

TAttachmentEditForm::TAttachmentEditForm(const AttachmentTexts &texts, QWidget *owner)
    : TVelBasePopEditShowForm(owner), m_texts(texts)
{
    // The picture flag chooses the object name here and, below, the title and order columns, so
    // the one class serves both kinds of record.
    setObjectName(texts.picture ? QStringLiteral("EditArchivePictureForm") : QStringLiteral("EditArchivesFileForm"));
    setWindowTitle(texts.editorCaption);

    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(24, 16, 24, 16);
    grid->setHorizontalSpacing(8);
    // Each caption goes into column 0 of its row, with the editor as its buddy and the same text
    // as the editor's accessible name; the editors span columns 1 to 3, and column 3 takes the
    // spare width.
    auto caption = [&](const QString &text, int row, QWidget *buddy) {
        auto *label = new QLabel(text, Panel1);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(buddy);
        buddy->setAccessibleName(text);
        grid->addWidget(label, row, 0);
    };

    VelDBComboEdit1 = new TVelDBComboEdit(Panel1);
    VelDBComboEdit1->setObjectName(QStringLiteral("VelDBComboEdit1"));
    VelDBComboEdit1->setGlyphKind(TVelCustomComboEdit::gkEllipsis);
    // Read-only text in every state: only the button sets the title.
    VelDBComboEdit1->setTag(2);
    VelDBComboEdit1->setDataSource(DS);
    VelDBComboEdit1->setDataField(QLatin1String(texts.picture ? "PICTURE_TITLE_NAME" : "FILE_TITLE_NAME"));
    caption(texts.titleCaption, 0, VelDBComboEdit1);
    grid->addWidget(VelDBComboEdit1, 0, 1, 1, 3);

    VelDBEdit2 = new TVelDBEdit(Panel1);
    VelDBEdit2->setObjectName(QStringLiteral("VelDBEdit2"));
    VelDBEdit2->setDataSource(DS);
    VelDBEdit2->setDataField(QStringLiteral("NOTE"));
    VelDBEdit2->setMaxLength(255);
    caption(QStringLiteral("备注"), 1, VelDBEdit2);
    grid->addWidget(VelDBEdit2, 1, 1, 1, 3);

    VelDBEdit1 = new TVelDBEdit(Panel1);
    VelDBEdit1->setObjectName(QStringLiteral("VelDBEdit1"));
    VelDBEdit1->setDataSource(DS);
    VelDBEdit1->setDataField(QLatin1String(texts.picture ? "PICTURE_ORDER" : "FILE_ORDER"));
    VelDBEdit1->setEditType(VelEditTypes::etInteger);
    // The order editor accepts integers only, and no more digits than the texts allow.
    VelDBEdit1->setMaxLength(texts.orderDigits);
    VelDBEdit1->setFixedWidth(120);
    caption(QStringLiteral("序号"), 2, VelDBEdit1);
    grid->addWidget(VelDBEdit1, 2, 1);
    grid->setColumnStretch(3, 1);

    // One button, two meanings chosen by the query's state at the click: attach a new file while
    // editing, otherwise open the stored one.
    connectHandled(VelDBComboEdit1, &TVelDBComboEdit::ButtonClick, this, [this] {
        if (editing())
            AttachFile();
        else
            OpenAttachment();
    });

    Button_Print->hide();
    button_Ok->hide();
    // The height is the fixed 185 of the editors' panel plus whatever height the bottom button bar
    // asks for.
    resize(807, 185 + Panel2->sizeHint().height());
}

// A file staged but never saved is discarded when the editor goes away.
TAttachmentEditForm::~TAttachmentEditForm() { discardStaged(); }

TEditArchivesFileForm::TEditArchivesFileForm(QWidget *owner) : TAttachmentEditForm(DocumentTexts(), owner) {}

TEditArchivePictureForm::TEditArchivePictureForm(QWidget *owner) : TAttachmentEditForm(PictureTexts(), owner) {}

QString TAttachmentEditForm::idColumn() const
{
    return QLatin1String(m_texts.picture ? "PICTURE_RECORD_ID" : "FILE_RECORD_ID");
}

QString TAttachmentEditForm::titleColumn() const
{
    return QLatin1String(m_texts.picture ? "PICTURE_TITLE_NAME" : "FILE_TITLE_NAME");
}

bool TAttachmentEditForm::editing() const
{
    if (!EditDataSet)
        return false;
    const DataSetState s = EditDataSet->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void TAttachmentEditForm::discardStaged()
{
    AttachmentStore::DiscardStaged(m_staged);
    // Clearing after the discard keeps a later cancel or the destructor from handing the same path
    // over again.
    m_staged.clear();
}

void TAttachmentEditForm::FormCreate()
{
    TVelBasePopEditShowForm::FormCreate();
    // Put back near the top when restored.
    VelChild->RestoreTop = 160;
}

void TAttachmentEditForm::FormShow()
{
    TVelBasePopEditShowForm::FormShow();
    // Made without an owner: centred on the main window, 50 from the top.
    DialogSupport::placeAcross(this, nullptr, 50);
    // The handlers run here, not through the buttons' clicks: what they raise
    // ends the showing, as it would if the window did it itself.
    if (AutoAdd && Button_add->isEnabled())
        Button_addClick();
    else if (AutoEdit && button_edit->isEnabled())
        button_editClick();
    if (editing())
        VelDBComboEdit1->setFocus();
}

void TAttachmentEditForm::button_editClick()
{
    TVelBasePopEditShowForm::button_editClick();
    VelDBComboEdit1->setFocus();
}

void TAttachmentEditForm::button_deleteClick()
{
    // Without an open query the delete ends silently; an empty list has nothing to delete.
    if (!EditDataSet || !EditDataSet->Active())
        SilentAbort::raise();
    if (EditDataSet->IsEmpty())
        return;
    // The id and title columns are the same for archive and detail records.
    AttachmentActions::RemoveRecordWithBody(EditDataSet,
                                            m_texts.picture ? AttachmentStore::MasterPictures
                                                            : AttachmentStore::MasterDocuments);
}

void TAttachmentEditForm::AttachFile()
{
    if (!editing())
        return;
    TVelQuery *query = EditDataSet;
    const QString oldTitle = query->FieldByName(titleColumn()).AsString();
    // An empty title asks nothing; a "no" stops before any file is chosen.
    if (!oldTitle.isEmpty()
        && !AskYesNoDefaultNo(m_texts.replaceQuestion + QLatin1Char('"') + oldTitle + QLatin1Char('"')
                              + QStringLiteral("将被新选的") + m_texts.noun + QStringLiteral("替换，是否继续")))
        return;

    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::OpenFile;
    request.title = m_texts.titleCaption;
    request.filter = m_texts.openFilter;
    request.parent = this;
    const QString source = UserPrompts::chooseFile(request);
    if (source.isEmpty())
        return;
    // The title is the file name alone, without its folder.
    const QString title = QFileInfo(source).fileName();
    if (title.isEmpty()) {
        ShowOwnedWarning(this, m_texts.chooseFirst);
        return;
    }
    // A wrong kind of picture is refused before anything is copied: by its
    // name, and by its content, which must load as the picture its name says
    // (a text file renamed .jpg could never be shown).
    if (m_texts.picture && !AttachmentActions::IsPictureFile(source, title)) {
        ShowOwnedWarning(this, QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式"));
        return;
    }
    if (!AttachmentStore::EnsureFolder()) {
        ShowOwnedWarning(this, QStringLiteral("文件夹 ") + AttachmentStore::Folder() + QStringLiteral(" 建立过程发生错误"));
        return;
    }
    QString staged;
    const AttachmentStore::CopyResult result = AttachmentActions::StageWithProgress(this, source, staged);
    // A stopped copy ends with no message; any other failed result shows the save-failed text.
    if (result == AttachmentStore::CopyResult::Stopped)
        return;
    if (result != AttachmentStore::CopyResult::Ok) {
        ShowOwnedError(this, m_texts.saveFailed);
        return;
    }
    // The earlier staged copy is discarded only once the new one has been staged, so a failed
    // attach keeps the earlier choice.
    discardStaged();
    m_staged = staged;
    query->FieldByName(titleColumn()).setAsString(title);
}

void TAttachmentEditForm::OpenAttachment()
{
    if (!EditDataSet || !EditDataSet->Active() || EditDataSet->IsEmpty()) {
        // Without a record the open is still asked for, with an empty id, title and error text.
        AttachmentActions::OpenAttachment(this, m_texts, QString(), QString(), QString());
        return;
    }
    // A picture reports its copy-failed text, a document a fixed export-error text.
    AttachmentActions::OpenAttachment(this, m_texts, EditDataSet->FieldByName(idColumn()).AsString(),
                                      EditDataSet->FieldByName(titleColumn()).AsString(),
                                      m_texts.picture ? m_texts.copyFailed : QStringLiteral("电子文档导出错误"));
}

void TAttachmentEditForm::button_saveClick()
{
    if (!editing()) {
        // Outside edit and insert the base's save runs unchanged.
        TVelBasePopEditShowForm::button_saveClick();
        return;
    }
    Panel2->setFocus();
    TVelQuery *query = EditDataSet;
    // A record without a title is never saved: the warning shows, the title editor takes the
    // focus, and SilentAbort ends the save.
    if (query->FieldByName(titleColumn()).AsString().trimmed().isEmpty()) {
        ShowOwnedWarning(this, QStringLiteral("必须选择要保存的电子文档"));
        VelDBComboEdit1->setFocus();
        SilentAbort::raise();
    }
    // Nothing was attached in this edit (only the note or the order changed), so there is no body
    // to swap.
    if (m_staged.isEmpty()) {
        TVelBasePopEditShowForm::button_saveClick();
        return;
    }
    // The new body goes under the record id just before the row that names
    // it is written; a save that does not go through puts the old one back.
    AttachmentStore::BodySwap swap(m_staged, query->FieldByName(idColumn()).AsString());
    if (!swap.Ok()) {
        ShowOwnedError(this, m_texts.saveFailed);
        SilentAbort::raise();
    }
    TVelBasePopEditShowForm::button_saveClick();
    // Leaving before Commit leaves the swap uncommitted and m_staged still set, so a cancel or the
    // destructor can discard the staged copy.
    if (!query->Succeeded || editing())
        SilentAbort::raise();
    swap.Commit();
    // After the commit the staged path is cleared, so that neither cancel nor the destructor
    // discards the body now stored.
    m_staged.clear();
}

void TAttachmentEditForm::button_cancelClick()
{
    TVelBasePopEditShowForm::button_cancelClick();
    // The staged copy is dropped only when the cancel actually left edit or insert state; if
    // editing goes on, the chosen file stays staged for the next save.
    if (!editing())
        discardStaged();
}
