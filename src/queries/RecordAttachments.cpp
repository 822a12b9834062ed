/*
 * Four entry points that open an attachment list over the owner for the current row of a data set.
 * Each picks the list form type (record or detail, documents or pictures) and always passes false
 * and AttachmentListMode::ReadOnly.
 */
#include "queries/RecordAttachments.h"

#include <QString>

#include "records/AttachmentListForms.h"

void ShowRecordDocuments(QWidget *owner, DataSet *master)
{
    RunAttachmentList<TSelectArchivesMasterFileForm>(owner, master, false, AttachmentListMode::ReadOnly);
}

void ShowRecordPictures(QWidget *owner, DataSet *master)
{
    RunAttachmentList<TSelectArchiveMasterPictureForm>(owner, master, false, AttachmentListMode::ReadOnly);
}

void ShowDetailDocuments(QWidget *owner, DataSet *detail)
{
    RunAttachmentList<TSelectArchivesDetailFileForm>(owner, detail, false, AttachmentListMode::ReadOnly);
}

void ShowDetailPictures(QWidget *owner, DataSet *detail)
{
    RunAttachmentList<TSelectArchiveDetailPictureForm>(owner, detail, false, AttachmentListMode::ReadOnly);
}
