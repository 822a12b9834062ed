#include "queries/RecordAttachments.h"

#include <QString>
#include <QWidget>

#include "core/VelFun.h"

namespace {

// The document and picture lists are not part of this build yet.
void NotAvailable()
{
    ShowWarning(QStringLiteral("该功能尚未提供"));
}

} // namespace

ButtonOffWhile::ButtonOffWhile(QWidget *b)
    : button(b)
{
    button->setEnabled(false);
}

ButtonOffWhile::~ButtonOffWhile() { button->setEnabled(true); }

void ShowRecordDocuments(QWidget *, DataSet *) { NotAvailable(); }
void ShowRecordPictures(QWidget *, DataSet *) { NotAvailable(); }
void ShowDetailDocuments(QWidget *, DataSet *) { NotAvailable(); }
void ShowDetailPictures(QWidget *, DataSet *) { NotAvailable(); }
