#include "queries/RecordAttachments.h"

#include <QString>

#include "core/VelFun.h"

namespace {

// The document and picture lists are not part of this build yet.
void NotAvailable()
{
    ShowWarning(QStringLiteral("该功能尚未提供"));
}

} // namespace

void ShowRecordDocuments(QWidget *, DataSet *) { NotAvailable(); }
void ShowRecordPictures(QWidget *, DataSet *) { NotAvailable(); }
void ShowDetailDocuments(QWidget *, DataSet *) { NotAvailable(); }
void ShowDetailPictures(QWidget *, DataSet *) { NotAvailable(); }
