/*
 * Holds the captions and settings that make one set of attachment actions serve both archive
 * documents and archive pictures, and the actions themselves. Opening an attachment offers export
 * or viewing and copies the stored body, keyed by record id, to the chosen file or to a fresh view
 * copy. Every copy runs behind a busy window whose bar follows the bytes and whose stop button can
 * end it. Removing a record gives up its stored body only once the row is gone.
 */
#include "records/AttachmentActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ArchivePickers.h"
#include "framework/ComponentHelpers.h"
#include "framework/VelThread.h"
#include "platform/PictureLoader.h"
#include "platform/ScopeGuards.h"
#include "platform/ShellOpen.h"
#include "platform/UserPrompts.h"

using AttachmentStore::CopyResult;

// Built once on the first call and shared by reference; documents are not a picture kind and carry
// an empty file filter.
const AttachmentTexts &DocumentTexts()
{
    static const AttachmentTexts t{false,
                                   QStringLiteral("电子文档"),
                                   QStringLiteral("文件名称"),
                                   QStringLiteral("浏览电子文档"),
                                   QStringLiteral("没有档案资料"),
                                   QStringLiteral("电子文档保存浏览窗口"),
                                   QStringLiteral("档案电子文档保存窗口"),
                                   QStringLiteral("以前保存的电子文档"),
                                   QStringLiteral("必须选择要保存的电子文档"),
                                   QStringLiteral("电子文档保存过程发生错误"),
                                   QStringLiteral("导出电子文档"),
                                   QStringLiteral("浏览电子文档"),
                                   QStringLiteral("电子文档不存在"),
                                   QStringLiteral("电子文档成功导出到："),
                                   QStringLiteral("电子文档复制错误"),
                                   QString(),
                                   5};
    return t;
}

// Like DocumentTexts but marked as pictures, with a filter that accepts BMP, JPG and JPEG in upper
// or lower case.
const AttachmentTexts &PictureTexts()
{
    static const AttachmentTexts t{true,
                                   QStringLiteral("图片文件"),
                                   QStringLiteral("图片名称"),
                                   QStringLiteral("浏览图片"),
                                   QStringLiteral("没有图片资料"),
                                   QStringLiteral("图片保存浏览窗口"),
                                   QStringLiteral("档案图片保存窗口"),
                                   QStringLiteral("以前保存的图片文件"),
                                   QStringLiteral("必须选择要保存的图片文件"),
                                   QStringLiteral("图片文件保存过程发生错误"),
                                   QStringLiteral("导出图片"),
                                   QStringLiteral("浏览图片"),
                                   QStringLiteral("图片文件不存在"),
                                   QStringLiteral("图片文件成功导出到："),
                                   QStringLiteral("图片文件复制错误"),
                                   QStringLiteral("BMP JPG JPEG (*.BMP *.JPG *.JPEG *.bmp *.jpg *.jpeg)"),
                                   4};
    return t;
}

namespace AttachmentActions {

namespace {

// A copy behind the busy window: the bar follows the bytes, 停止 ends it.
CopyResult copyWithProgress(QWidget *owner, const QString &caption,
                            const std::function<CopyResult(const AttachmentStore::Progress &)> &copy)
{
    // The bar runs from 0 to 1000 whatever the file size, so 250 of 1000 bytes puts it at 250, and
    // 3 MB of 12 MB also at 250.
    constexpr int Steps = 1000;
    TVelThread busy(owner);
    busy.Caption = caption;
    busy.Kind = crCopy;
    busy.CanStop = true;
    busy.SetMax(Steps);
    CopyResult result = CopyResult::TargetError;
    {
        // The busy window is up only for this block; the callback tells the copy whether to go on,
        // false once stop has been pressed.
        const BusyWhile shown(busy);
        busy.SetProgressBar1(true);
        result = copy([&](qint64 done, qint64 total) {
            // A total of 0 bytes shows a full bar rather than dividing by zero.
            busy.SetPosition(total > 0 ? int(done * Steps / total) : Steps);
            return !busy.IsStopped();
        });
    }
    // The busy window has gone: the keyboard is back in the window that asked.
    if (owner && owner->window()->isVisible())
        owner->window()->activateWindow();
    return result;
}

// Wraps a title in ASCII double quotes for the start of a message.
QString quoted(const QString &title) { return QLatin1Char('"') + title + QLatin1Char('"'); }

} // namespace

bool IsPictureName(const QString &fileName)
{
    // Upper-casing first makes the match ignore case, so "scan.Jpeg" counts as a picture.
    const QString upper = fileName.toUpper();
    return upper.endsWith(QLatin1String(".BMP")) || upper.endsWith(QLatin1String(".JPG"))
           || upper.endsWith(QLatin1String(".JPEG"));
}

bool IsPictureFile(const QString &path, const QString &title)
{
    if (!IsPictureName(title))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    file.close();
    // A readable file counts only if it loads in the format its title's extension names.
    return PictureLoader::loadFile(path, PictureLoader::formatForName(title)).ok();
}

// The staged path is filled in by StageBody, and the caller reads it back through the reference.
CopyResult StageWithProgress(QWidget *owner, const QString &source, QString &staged)
{
    return copyWithProgress(owner, QStringLiteral("正在保存文件，请稍候....."),
                            [&](const AttachmentStore::Progress &p) { return AttachmentStore::StageBody(source, staged, p); });
}

void OpenAttachment(QWidget *owner, const AttachmentTexts &texts, const QString &id, const QString &title,
                    const QString &exportFailed)
{
    // An empty title means nothing is stored. Pictures say so, and documents return silently.
    if (title.isEmpty()) {
        if (texts.picture)
            ShowOwnedWarning(owner, QStringLiteral("没有保存的图片"));
        return;
    }
    // Documents offer export first, pictures viewing first.
    const int choice = texts.picture ? SelectItemQueryOf2(texts.viewItem, texts.exportItem, QStringLiteral("操作选择窗口"))
                                     : SelectItemQueryOf2(texts.exportItem, texts.viewItem, QStringLiteral("操作选择窗口"));
    if (choice == 0)
        return;
    // Choice 1 is the first offered item. For documents, 1 is export: (1==1) != false is true. For
    // pictures, 1 is viewing: true != true is false, while 2 gives false != true, true.
    const bool exporting = (choice == 1) != texts.picture;
    const QString missing = quoted(title) + texts.missing;

    if (exporting) {
        UserPrompts::FileRequest request;
        request.mode = UserPrompts::FileRequest::SaveFile;
        request.title = texts.exportItem;
        // The save dialog starts in the home folder with the title made into a usable file name.
        request.folder = QDir(QDir::homePath()).filePath(AttachmentStore::SafeFileName(title));
        request.parent = owner;
        const QString target = UserPrompts::chooseFile(request);
        if (target.isEmpty())
            return;
        // The body is checked only after a target was chosen, so cancelling the dialog never
        // warns.
        if (!AttachmentStore::BodyExists(id)) {
            ShowOwnedWarning(owner, missing);
            return;
        }
        const CopyResult result =
            copyWithProgress(owner, QStringLiteral("正在导出文件，请稍候....."), [&](const AttachmentStore::Progress &p) {
                return AttachmentStore::CopyFile(AttachmentStore::BodyPath(id), target, p);
            });
        // A stopped copy ends quietly; only other failures show the caller's export error.
        if (result == CopyResult::Ok)
            ShowOwnedWarning(owner, texts.exported + target);
        else if (result != CopyResult::Stopped)
            ShowOwnedError(owner, exportFailed);
        return;
    }

    if (!AttachmentStore::BodyExists(id)) {
        ShowOwnedWarning(owner, missing);
        return;
    }
    // An empty view-copy path is handled as a target error without starting a copy.
    const QString copy = AttachmentStore::NewViewCopyPath(title);
    const CopyResult result =
        copy.isEmpty() ? CopyResult::TargetError
                       : copyWithProgress(owner, QStringLiteral("正在读取文件，请稍候....."),
                                          [&](const AttachmentStore::Progress &p) {
                                              return AttachmentStore::CopyFile(AttachmentStore::BodyPath(id), copy, p);
                                          });
    if (result == CopyResult::Stopped)
        return;
    if (result != CopyResult::Ok) {
        ShowOwnedError(owner, texts.copyFailed);
        return;
    }
    // Pictures open in the program's own picture window, while documents are handed to the
    // system's default opener.
    if (texts.picture)
        ShowPicture(QStringLiteral("图片显示窗口"), copy, title, owner);
    else
        ShellOpen::open(copy);
}

void RemoveRecordWithBody(TVelQuery *query, const AttachmentStore::Kind &kind)
{
    // Id and title are read before RemoveRecord, because the row they come from is gone
    // afterwards.
    const QString id = query->FieldByName(QLatin1String(kind.idColumn)).AsString();
    const QString title = query->FieldByName(QLatin1String(kind.titleColumn)).AsString();
    query->RemoveRecord();
    // Only a row that is gone for good gives up its body (a row without a
    // title never had one).
    if (query->Succeeded && !title.isEmpty())
        AttachmentStore::RemoveBody(id);
}

} // namespace AttachmentActions
