/*
 * Implements the behaviour shared by the import and mapping dialogs: their buttons, a hook run
 * once on first show, choosing and loading a workbook, and the mapping pair lists. loadWorkbook
 * reads the file on a side thread under a busy window that can be stopped. It turns each reader
 * failure into a message the user can act on, through refusalReason and its helpers, and moves
 * only a table that fits into the sheet. The two pair lists stay row-aligned: adding, removing and
 * selecting act on the same row of both.
 */
#include "framework/ImportDialog.h"

#include <QFile>
#include <QHBoxLayout>

#include <algorithm>
#include <atomic>

#include "core/ExceptionHandler.h"
#include "core/ImportMapping.h"
#include "core/VelFun.h"
#include "framework/ThreadForm.h"
#include "framework/VelEdit.h"
#include "framework/VelThread.h"
#include "platform/BesideEvents.h"
#include "platform/Field.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookDataSet.h"
#include "platform/WorkbookReader.h"

void TImportDialog::makeButtons(const QString &okText)
{
    Button_ok = new QPushButton(okText, this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    // In a QDialog, Enter presses a focused auto-default button; with this off, Enter does not
    // confirm or close by accident.
    Button_ok->setAutoDefault(false);
    Button_Close = new QPushButton(QStringLiteral("关闭"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setAutoDefault(false);
    // Only Button_Close gets its action here; Button_ok is left unconnected for the concrete
    // dialog.
    connectHandled(Button_Close, &QPushButton::clicked, this, [this] { Button_CloseClick(); });
}

QHBoxLayout *TImportDialog::centredButtons() const
{
    // The row has no parent; the caller takes ownership by adding it to a layout.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Button_ok);
    row->addWidget(Button_Close);
    row->addStretch();
    return row;
}

void TImportDialog::showEvent(QShowEvent *event)
{
    // showEvent comes again on each later show, so the flag keeps firstShow to the first one. It
    // runs before the base class handles the event.
    if (!m_shown) {
        m_shown = true;
        firstShow();
    }
    QDialog::showEvent(event);
}

QString TImportDialog::chooseWorkbook(const QString &filter)
{
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::OpenFile;
    request.title = QStringLiteral("选择记录客户资料的Excel文件");
    request.filter = filter;
    request.parent = this;
    return UserPrompts::chooseFile(request);
}

namespace {

// What a file that is no workbook holds, told by its first bytes: a web page
// or a text (a CSV file) saved under a workbook's name.
QString notAWorkbookReason(const QString &path)
{
    QFile file(path);
    QByteArray head;
    // A file that cannot be opened leaves head empty, which is not counted as text and so gets the
    // plain "not a workbook" reason.
    if (file.open(QIODevice::ReadOnly))
        head = file.read(512);
    // Dropping the UTF-8 byte order mark lets a BOM-prefixed page or CSV still be recognised.
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    // Trimming and lowercasing the first 64 bytes means "  <HTML>" matches as well.
    const QByteArray lower = head.trimmed().left(64).toLower();
    if (lower.startsWith("<!doctype html") || lower.startsWith("<html") || lower.startsWith("<table")
        || lower.startsWith("<?xml") || lower.startsWith("<meta"))
        return QStringLiteral("该文件是网页(HTML或XML)文件,不是Excel工作簿,只是用了Excel文件的扩展名。"
                              "请用Excel打开它,另存为Excel工作簿(.xlsx)后再导入");
    // Text means no NUL and no control byte other than tab, CR or LF in the first 512 bytes. Bytes
    // of 0x80 and up pass, so multibyte Chinese text counts as text.
    const bool text = !head.isEmpty() && std::none_of(head.cbegin(), head.cend(), [](char c) {
        return c == '\0' || (uchar(c) < 0x20 && c != '\t' && c != '\r' && c != '\n');
    });
    if (text)
        return QStringLiteral("该文件是文本文件(例如逗号分隔的CSV文件),不是Excel工作簿,只是用了Excel文件的扩展名。"
                              "请用Excel打开它,另存为Excel工作簿(.xlsx)后再导入");
    return QStringLiteral("该文件不是Excel工作簿");
}

// Which bound a workbook went beyond, and what the clerk can do.
QString tooLargeReason(WorkbookReader::Limit limit)
{
    using WorkbookReader::Limit;
    // A default Limits supplies the figures quoted. mib truncates, so a bound of 100.5 MiB reads
    // as 100.
    const WorkbookReader::Limits limits;
    const auto mib = [](qint64 bytes) { return QString::number(bytes / (1024 * 1024)); };
    const QString split = QStringLiteral("请把要导入的资料复制到新的工作簿(只粘贴数值),分几次导入");
    switch (limit) {
    case Limit::FileBytes:
        return QStringLiteral("文件超过了%1MB,程序不能读取。").arg(mib(limits.maxFileBytes)) + split;
    case Limit::PartBytes:
        return QStringLiteral("文件里的工作表解压后超过了%1MB,程序不能读取。").arg(mib(limits.maxPartBytes)) + split;
    case Limit::Parts:
        return QStringLiteral("文件里的工作表或其他部件太多(超过%1个),程序不能读取。请把要导入的工作表复制到新的工作簿后再导入")
            .arg(limits.maxZipEntries);
    case Limit::Rows:
        return QStringLiteral("工作表超过了%1行,程序不能读取。").arg(limits.maxRows) + split;
    case Limit::Columns:
        return QStringLiteral("工作表超过了%1列,程序不能读取。请删去不用的列后再导入").arg(limits.maxColumns);
    case Limit::Cells:
        return QStringLiteral("工作表里有内容的单元格(连同文件里保存的不同文字)超过了%1个,程序不能读取。").arg(limits.maxCells)
               + split;
    case Limit::TextChars:
        return QStringLiteral("工作表里的文字共超过了%1个字,程序不能读取。").arg(limits.maxTextChars) + split;
    case Limit::Styles:
        return QStringLiteral("文件里的单元格格式超过了%1种,程序不能读取。请在Excel中清除不用的格式,或把资料复制到新的工作簿后再导入")
            .arg(limits.maxStyles);
    case Limit::HeldBytes:
    // These two cases leave the switch and get the memory-limit message below it.
    case Limit::None:
        break;
    }
    return QStringLiteral("读取这个文件需要的内存超过了程序的限度(%1MB):工作表的资料太多,或公式太多、太长,"
                          "或文件里保存的不同文字太多。")
               .arg(mib(limits.maxHeldBytes))
           + split;
}

QString refusalReason(const WorkbookReader::Result &read, const QString &path)
{
    using WorkbookReader::ErrorKind;
    switch (read.error) {
    case ErrorKind::CannotRead:
        return QStringLiteral("文件不存在或不能读取,请检查它是否已被移走、删除,或正被别的程序独占打开");
    case ErrorKind::NotAWorkbook:
        return notAWorkbookReason(path);
    case ErrorKind::Encrypted:
        return QStringLiteral("文件设有打开密码(已加密)。请在Excel中打开它,去掉密码后另存,再导入");
    case ErrorKind::TooLarge:
        return tooLargeReason(read.limit);
    case ErrorKind::NoSheet:
        return QStringLiteral("文件里没有可以导入的工作表:它不是Excel工作簿(例如是Word文档),"
                              "或它的工作表都已隐藏(隐藏的工作表不导入)");
    case ErrorKind::Damaged:
    case ErrorKind::Stopped:
    // These cases, and any unlisted kind, get the damaged-file message below.
    case ErrorKind::None:
        break;
    }
    return QStringLiteral("文件已损坏,或不是Excel能打开的工作簿。请用Excel打开它,另存为新的工作簿后再导入");
}

} // namespace

TImportDialog::Loaded TImportDialog::loadWorkbook(WorkbookDataSet &sheet, const QString &path, QString &reason)
{
    // One flag is shared by the reader (through limits.stop) and the busy window's stop button.
    std::atomic<bool> stop{false};
    WorkbookReader::Limits limits;
    limits.stop = &stop;
    WorkbookReader::Result read;
    {
        TVelThread busy(this);
        busy.Caption = QStringLiteral("正在读取Excel文件,请稍候.....");
        busy.Kind = crFind;
        busy.CanStop = true;
        busy.Start();
        const auto stopPressed = [&busy, &stop] {
            // Each poll copies the window's stop state into the flag that the reader watches on
            // its thread.
            if (const TThreadForm *form = busy.Form(); form && form->Stopped())
                stop = true;
            return stop.load();
        };
        // The reader touches no window and no database: only the file.
        if (!stopPressed())
            BesideEvents::run([&] { read = WorkbookReader::readFile(path, limits); }, stopPressed);
        // The busy window is finished and destroyed before any result is looked at.
        busy.Finish();
    }
    // The flag is tested first, so a read that failed some other way after a stop still counts as
    // Stopped.
    if (stop || read.error == WorkbookReader::ErrorKind::Stopped)
        return Loaded::Stopped;
    if (!read.ok()) {
        reason = refusalReason(read, path);
        return Loaded::Refused;
    }
    // The size check comes before setTable, so a refused table leaves the sheet as it was.
    if (!WorkbookDataSet::fits(read.table)) {
        reason = QStringLiteral("工作表“%1”太大,程序不能显示:标题行(第一个有内容的行)有%2列,下面有%3行,"
                                "共%4个单元格,超过了%5个。请删去标题行里多余的单元格和不用的行,或把资料分几次导入")
                     .arg(read.table.sheetName())
                     .arg(read.table.columnCount())
                     .arg(read.table.rowCount())
                     .arg(qint64(read.table.columnCount()) * read.table.rowCount())
                     .arg(WorkbookDataSet::MaxCells);
        return Loaded::Refused;
    }
    // The table read is handed on, not copied.
    sheet.setTable(std::make_shared<const WorkbookTable>(std::move(read.table)));
    sheet.Open();
    for (Field *f : sheet.fieldList())
        f->setDisplayWidth(15);
    return Loaded::Opened;
}

QString TImportDialog::emptySheetReason(const WorkbookDataSet &sheet)
{
    const std::shared_ptr<const WorkbookTable> table = sheet.table();
    // A sheet with no table gives an empty reason.
    if (!table)
        return QString();
    if (table->isBlank())
        return QStringLiteral("工作表“%1”是空的(只导入第一个可以看到的工作表)").arg(table->sheetName());
    // Any table that is not blank gets the header-only text, so this reason fits only when the
    // sheet has no data rows.
    return QStringLiteral("工作表“%1”只有标题行,标题行下面没有资料").arg(table->sheetName());
}

void TImportMappingDialog::makePairLists(const QString &sheetListName, const QString &fieldListName)
{
    VelComboBox1 = new TVelComboBox(this);
    VelComboBox1->setObjectName(QStringLiteral("VelComboBox1"));
    VelComboBox2 = new TVelComboBox(this);
    VelComboBox2->setObjectName(QStringLiteral("VelComboBox2"));
    VelListBox1 = new TVelListBox(this);
    VelListBox1->setObjectName(QStringLiteral("VelListBox1"));
    // Right-to-left direction right-aligns the sheet-side items.
    VelListBox1->setLayoutDirection(Qt::RightToLeft);
    VelListBox1->setAccessibleName(sheetListName);
    VelListBox2 = new TVelListBox(this);
    VelListBox2->setObjectName(QStringLiteral("VelListBox2"));
    VelListBox2->setAccessibleName(fieldListName);
    connect(VelListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        // The inequality test stops each list from setting the other back in an endless loop.
        if (VelListBox2->currentRow() != row)
            VelListBox2->setCurrentRow(row);
    });
    connect(VelListBox2, &QListWidget::currentRowChanged, this, [this](int row) {
        if (VelListBox1->currentRow() != row)
            VelListBox1->setCurrentRow(row);
    });
}

void TImportMappingDialog::addPairRow(const QString &column, const QString &caption)
{
    addSheetColumn(column);
    VelListBox2->addItem(caption);
}

int TImportMappingDialog::pairRowCount() const
{
    // Taking the smaller count keeps row reads inside both lists, even when an override of
    // addSheetColumn adds to VelListBox1 differently.
    return std::min(VelListBox1->count(), VelListBox2->count());
}

void TImportMappingDialog::addSheetColumn(const QString &column)
{
    VelListBox1->addItem(column);
}

QString TImportMappingDialog::sheetColumn(int row) const
{
    // item() is null for a row outside the list, so callers must keep rows below pairRowCount.
    return VelListBox1->item(row)->text();
}

QString TImportMappingDialog::fieldText(int row) const
{
    return VelListBox2->item(row)->text();
}

void TImportMappingDialog::removeCurrentPair()
{
    // The mirrored selection makes VelListBox1's current row the current row of both lists.
    const int row = VelListBox1->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item back unowned. Removing the same row from both lists keeps the pairs
    // aligned.
    delete VelListBox1->takeItem(row);
    delete VelListBox2->takeItem(row);
}

void TImportMappingDialog::savePairs(const std::function<void()> &save, const QString &saveFailedText)
{
    // Only the sheet side is counted when checking for an empty list.
    if (VelListBox1->count() == 0) {
        ShowWarning(QStringLiteral("没有设置要导入的字段"));
        return;
    }
    try {
        save();
    } catch (const ImportMapping::SaveError &e) {
        ShowWarning(e.deletingOld ? QStringLiteral("旧的要导入的字段设置删除过程发生错误") : saveFailedText);
        return;
    }
    // Accepted is reached only after save returned normally.
    done(QDialog::Accepted);
}
