#include "reports/VelExcel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <cmath>
#include <memory>
#include <xlsxwriter.h>

#include "core/VelFun.h"
#include "platform/DataSet.h"
#include "platform/DesktopServices.h"
#include "platform/GbkText.h"
#include "platform/UserPrompts.h"
#include "reports/ExportSupport.h"

namespace {

const char *const kNoExcel = "必须安装Microsoft Excel才能将数据导出到Excel中 ";
const char *const kFillFailed = "Excel打开过程发生错误";

// The longest text a cell holds, in characters.
constexpr int kMaxCellChars = 32767;
// The longest workbook file name made from a report name, in characters.
constexpr int kMaxFileNameChars = 100;

// The program's private folder for workbooks: made on first use, readable by
// this user only, removed when the program ends.
QString workbookFolder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir || !dir->isValid())
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velarchives-excel-XXXXXX"));
    return dir->isValid() ? dir->path() : QString();
}

// A file name from the report name: no folder separators or control
// characters, no leading dot, not too long.
QString fileBaseFor(const QString &reportName)
{
    QString base;
    for (const QChar c : reportName.trimmed())
        base += (c == '/' || c == '\\' || c.category() == QChar::Other_Control) ? QChar('_') : c;
    while (base.startsWith('.'))
        base[0] = '_';
    base.truncate(kMaxFileNameChars);
    return base.isEmpty() ? QStringLiteral("Book") : base;
}

QString uniqueWorkbookPath(const QString &folder, const QString &base)
{
    QDir dir(folder);
    QString path = dir.filePath(base + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".part")); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).xlsx").arg(base).arg(n));
    return path;
}

// A text as a cell holds it, in UTF-8: at most 32767 characters.
QByteArray cellText(const QString &text)
{
    QString t = text;
    if (t.size() > kMaxCellChars) {
        qsizetype cut = kMaxCellChars;
        if (t.at(cut - 1).isHighSurrogate())
            --cut;
        t.truncate(cut);
    }
    return t.toUtf8();
}

// A value that a spreadsheet reads as this very number: a plain decimal
// without leading zeros and with at most 15 digits, so that nothing changes
// when it becomes a number. The value of a number field may also be in
// exponent form ("1E-6", "1E20": how a float field gives its very small and
// very large values); a text such as the archive number "12E3" stays text.
bool isPlainNumber(const QString &text, bool numberField, double &value)
{
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][-+]?[0-9]{1,3})?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || (m.capturedStart(3) >= 0 && !numberField))
        return false;
    int digits = 0;
    for (const QChar c : text.left(m.capturedStart(3) < 0 ? text.size() : m.capturedStart(3)))
        digits += c.isDigit() ? 1 : 0;
    if (digits > 15)
        return false;
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

struct CellWriteFailed
{
    lxw_error error;
};

// One workbook with one worksheet, written to a temporary name in the
// private folder and renamed to its own name once complete.
class Workbook
{
public:
    explicit Workbook(const QString &path) : m_path(path)
    {
        m_tmpDir = QFile::encodeName(QFileInfo(path).absolutePath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows are written top to bottom
        options.tmpdir = m_tmpDir.data();
        m_book = workbook_new_opt(QFile::encodeName(partPath()).constData(), &options);
        if (m_book)
            m_text = workbook_add_format(m_book);
        if (m_text)
            format_set_num_format_index(m_text, 49); // the built-in text format "@"
    }
    ~Workbook()
    {
        if (m_book) {
            workbook_close(m_book);
            QFile::remove(partPath());
        }
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    bool addSheet(const QString &name)
    {
        if (!m_book || !m_text)
            return false;
        const QByteArray n = name.toUtf8();
        if (workbook_validate_sheet_name(m_book, n.constData()) != LXW_NO_ERROR)
            return false;
        m_sheet = workbook_add_worksheet(m_book, n.constData());
        return m_sheet != nullptr;
    }

    // A string as Excel takes a value put into a cell: a general cell turns a
    // plain number into a number; a text-formatted cell keeps the text.
    // `numberField`: the value is that of a number field.
    void put(int row, int column, const QString &text, bool textTest, bool numberField = false)
    {
        if (text.isEmpty())
            return; // an empty value leaves the cell empty
        if (textTest && TVelExcel::NeedsTextFormat(text)) {
            check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), cellText(text).constData(),
                                         m_text));
            return;
        }
        double number = 0;
        if (isPlainNumber(text, numberField, number))
            check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), number, nullptr));
        else
            check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), cellText(text).constData(),
                                         nullptr));
    }
    void putInteger(int row, int column, qint64 value)
    {
        check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), double(value), nullptr));
    }

    // Writes the file and gives it its name; false when that fails.
    bool finish()
    {
        const lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        if (e != LXW_NO_ERROR || !QFile::rename(partPath(), m_path)) {
            QFile::remove(partPath());
            return false;
        }
        return true;
    }

private:
    QString partPath() const { return m_path + QStringLiteral(".part"); }
    static void check(lxw_error e)
    {
        if (e != LXW_NO_ERROR)
            throw CellWriteFailed{e};
    }

    QString m_path;
    QByteArray m_tmpDir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_text = nullptr;
};

} // namespace

TVelExcel::TVelExcel(QObject *owner) : QObject(owner) {}

TVelExcel::~TVelExcel() = default;

bool TVelExcel::NeedsTextFormat(const QString &value)
{
    const int bytes = Gbk::byteLength(value);
    return bytes > 10 || ((bytes == 9 || bytes == 10) && !value.contains('.'));
}

QString TVelExcel::SheetNameFor(const QString &reportName)
{
    static const QString invalid = QStringLiteral("[]:*?/\\");
    QList<uint> chars = reportName.trimmed().toUcs4();
    for (uint &c : chars)
        if (c < 0x20 || (c < 0x80 && invalid.contains(QChar(c))))
            c = '_';
    if (chars.size() > 31)
        chars.resize(31);
    if (!chars.isEmpty() && chars.first() == '\'')
        chars.first() = '_';
    if (!chars.isEmpty() && chars.last() == '\'')
        chars.last() = '_';
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), chars.size());
}

void TVelExcel::Export(const TExcelFieldArray &columns, const TExcelFieldArray &titles,
                       const TExcelFieldArray &footers)
{
    if (!DataSet || !DataSet->Active()) {
        ShowWarning(QString::fromUtf8("没有数据源"));
        return;
    }
    if (ReportName.trimmed().isEmpty()) {
        ShowWarning(QString::fromUtf8("没有报表名称"));
        return;
    }
    ::DataSet &ds = *DataSet;
    if (ds.RecordCount() <= 0) {
        ShowWarning(QString::fromUtf8("没有数据"));
        return;
    }

    const QString folder = Folder.isEmpty() ? workbookFolder() : Folder;
    if (folder.isEmpty()) {
        ShowWarning(QString::fromUtf8(kNoExcel));
        return;
    }
    const QString path = uniqueWorkbookPath(folder, fileBaseFor(ReportName));
    Workbook book(path);
    if (!book.addSheet(SheetNameFor(ReportName))) {
        ShowWarning(QString::fromUtf8(kNoExcel));
        return;
    }

    const std::vector<TExcelFieldName> noEntries;
    const std::vector<TExcelFieldName> &columnList = columns ? *columns : noEntries;
    const std::vector<TExcelFieldName> &titleList = titles ? *titles : noEntries;
    const std::vector<TExcelFieldName> &footerList = footers ? *footers : noEntries;

    bool filled = true;
    try {
        // Titles, row by row; the header goes below the tallest title so that
        // no title value is overwritten.
        int headerRow = 0; // 0-based from here on
        for (std::size_t i = 0; i < titleList.size(); ++i) {
            const TExcelFieldName &t = titleList[i];
            if (t.Name.isEmpty())
                continue;
            if (!t.Caption.isEmpty()) {
                book.put(0, int(i), t.Caption, false);
                headerRow = 2;
            } else {
                book.put(0, int(i), t.Name, true);
                headerRow = std::max(headerRow, 1);
            }
        }
        for (std::size_t i = 0; i < titleList.size(); ++i) {
            const TExcelFieldName &t = titleList[i];
            if (!t.Name.isEmpty() && !t.Caption.isEmpty())
                book.put(1, int(i), t.Name, true);
        }

        const int offset = ID ? 1 : 0;
        if (ID)
            book.put(headerRow, 0, QString::fromUtf8("序号"), false);
        for (std::size_t i = 0; i < columnList.size(); ++i)
            book.put(headerRow, offset + int(i), columnList[i].Caption, false);

        std::vector<std::pair<int, Field *>> fields;
        for (std::size_t i = 0; i < columnList.size(); ++i)
            if (!columnList[i].Name.isEmpty())
                fields.emplace_back(offset + int(i), &exportField(ds, columnList[i].Name));

        // The data set is left on its end, as a walk over it leaves it.
        ds.First();
        int row = headerRow + 1;
        qint64 number = 1;
        while (!ds.Eof()) {
            if (ID)
                book.putInteger(row, 0, number);
            for (const auto &[column, field] : fields)
                book.put(row, column, field->AsString().trimmed(), true, field->IsNumeric());
            ++number;
            ++row;
            ds.Next();
        }

        // Footers: labels in the row after the data, values below them, each
        // under the data column of its index.
        for (std::size_t i = 0; i < footerList.size(); ++i) {
            const TExcelFieldName &f = footerList[i];
            if (!f.Name.isEmpty())
                book.put(row, offset + int(i), f.Caption.isEmpty() ? f.Name : f.Caption, f.Caption.isEmpty());
        }
        for (std::size_t i = 0; i < footerList.size(); ++i) {
            const TExcelFieldName &f = footerList[i];
            if (!f.Name.isEmpty() && !f.Caption.isEmpty())
                book.put(row + 1, offset + int(i), f.Name, true);
        }
    } catch (...) {
        // What was written so far stays in the workbook.
        ShowWarning(QString::fromUtf8(kFillFailed));
        filled = false;
    }

    if (!book.finish()) {
        if (filled)
            ShowWarning(QString::fromUtf8(kFillFailed));
        return;
    }
    m_lastWorkbook = path;
    if (!DesktopServices::openUrl(QUrl::fromLocalFile(path)))
        offerToKeep(path);
}

// No program opens the workbook: the user learns where it is and may keep a
// copy elsewhere (the temporary folder goes when the program ends).
void TVelExcel::offerToKeep(const QString &path)
{
    QWidget *owner = nullptr;
    for (QObject *o = parent(); o && !owner; o = o->parent())
        owner = qobject_cast<QWidget *>(o);
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Question;
    m.title = QString::fromUtf8("提示信息");
    m.text = QString::fromUtf8("没有找到可以打开Excel文件的程序，数据已导出到文件：\n%1\n\n是否将文件另存到其它地方？")
                 .arg(QDir::toNativeSeparators(path));
    m.buttons = QMessageBox::Yes | QMessageBox::No;
    m.defaultButton = QMessageBox::Yes;
    m.parent = owner;
    if (UserPrompts::show(m) != QMessageBox::Yes)
        return;
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::SaveFile;
    request.title = QString::fromUtf8("另存为");
    request.filter = QString::fromUtf8("Excel 工作簿 (*.xlsx)");
    request.folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                         .filePath(QFileInfo(path).fileName());
    request.parent = owner;
    QString chosen = UserPrompts::chooseFile(request);
    if (chosen.isEmpty())
        return;
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".xlsx");
    if (!CopyFiles(path, chosen))
        ShowWarning(QString::fromUtf8("文件保存失败：") + QDir::toNativeSeparators(chosen));
}
