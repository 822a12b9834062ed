#pragma once
// What the document and picture windows share: their texts, the copy into
// the attachment store behind the busy window, export and view of a stored
// body, and the delete of a row together with its body.
#include <QString>

#include "core/AttachmentStore.h"

class QWidget;
class TVelQuery;

// The texts of one family of attachment windows (documents or pictures).
struct AttachmentTexts
{
    bool picture;
    QString noun;            // "电子文档" / "图片文件"
    QString titleCaption;    // "文件名称" / "图片名称"
    QString findCaption;     // "浏览电子文档" / "浏览图片"
    QString emptyListEdit;   // "没有档案资料" / "没有图片资料"
    QString listCaption;     // after "档案" or the detail title
    QString editorCaption;
    QString replaceQuestion; // before the quoted title
    QString chooseFirst;     // a file dialog that gives no name
    QString saveFailed;
    QString exportItem, viewItem;
    QString missing;         // after the quoted title
    QString exported;        // before the chosen name
    QString copyFailed;      // export (lists) and view copies
    QString openFilter;      // "" for every file
    int orderDigits;
};
const AttachmentTexts &DocumentTexts();
const AttachmentTexts &PictureTexts();

namespace AttachmentActions {

// The extension check of pictures: .BMP, .JPG or .JPEG in any letter case.
bool IsPictureName(const QString &fileName);
// The picture check on attaching: the name passes IsPictureName and the file
// `path` loads as the picture kind that name gives. A file that cannot be
// read is left to the copy, which reports its own failure.
bool IsPictureFile(const QString &path, const QString &title);

// Copies `source` into the store behind the busy window of `owner` (progress
// bar, 停止). On Ok `staged` names the new body.
AttachmentStore::CopyResult StageWithProgress(QWidget *owner, const QString &source, QString &staged);

// Export or view of the body of `id` as the user chooses (documents: export
// or view; pictures: view or export). Documents with an empty title do
// nothing; pictures say "没有保存的图片". `exportFailed` is the message of a
// failed export copy.
void OpenAttachment(QWidget *owner, const AttachmentTexts &texts, const QString &id, const QString &title,
                    const QString &exportFailed);

// Deletes the current row of `query` (with the query's question); once the
// row is gone for good its body is removed.
void RemoveRecordWithBody(TVelQuery *query, const AttachmentStore::Kind &kind);

} // namespace AttachmentActions
