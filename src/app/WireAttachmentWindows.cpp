/*
 * Installs the detail record list's document and picture hooks. Each opens an editable attachment
 * list of its kind over the given detail query and passes on whether adding is allowed.
 */
#include "app/WireAttachmentWindows.h"

#include "core/VelQuery.h"
#include "records/AttachmentListForms.h"
#include "records/SelectArchivesDetailForm.h"

void WireAttachmentWindows()
{
    // Opened from the detail record list: the window keeps 460 of height.
    TSelectArchivesDetailForm::DocumentList = [](QWidget *owner, TVelQuery *details, bool rightAdd) {
        RunAttachmentList<TSelectArchivesDetailFileForm>(owner, details, rightAdd, AttachmentListMode::Editable, 460);
    };
    TSelectArchivesDetailForm::PictureList = [](QWidget *owner, TVelQuery *details, bool rightAdd) {
        RunAttachmentList<TSelectArchiveDetailPictureForm>(owner, details, rightAdd, AttachmentListMode::Editable,
                                                           460);
    };
}
