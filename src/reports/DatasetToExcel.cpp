/*
 * Writes a data set as a bare BIFF worksheet stream. ExportToFile copies the three lists, checks
 * the data set, opens a QSaveFile and hands it to WriteToStream, which points m_stream at it for
 * one WriteWorksheet run. WriteWorksheet lays out the title cells, the header row, one row per
 * record and the footer cells, moving the Row and Column cursor that the Write* record writers
 * read and advance. Every writer goes through writeRecord, which frames the data with its type and
 * length and sets m_writeFailed on a short write. The file is committed only when the worksheet
 * was written completely.
 */
#include "reports/DatasetToExcel.h"

#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>
#include <vector>

#include "core/VelFun.h"
#include "platform/DataSet.h"
#include "platform/GbkText.h"
#include "platform/ScopeGuards.h"
#include "reports/ExportSupport.h"

namespace {

// The format is little-endian whatever the host's byte order.
void putU16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian<quint16>(v, c);
    b.append(c, 2);
}

void putU32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}

// Row, column and format index: the start of every cell record.
QByteArray cellHead(quint16 row, quint16 column, quint16 format)
{
    QByteArray b;
    putU16(b, row);
    putU16(b, column);
    putU16(b, format);
    return b;
}

// Rows a title or footer list takes: 2 when an entry has a label above its
// value, 1 when entries have values only, 0 without entries.
int cellListHeight(const TExcelFieldArray &list)
{
    // Example: entries {Name "A"} and {Name "B", Caption "X"} give 2; an entry with a Caption but
    // no Name counts for nothing.
    int height = 0;
    if (list)
        for (const TExcelFieldName &e : *list)
            if (!e.Name.isEmpty())
                height = std::max(height, e.Caption.isEmpty() ? 1 : 2);
    return height;
}

TExcelFieldArray copyOf(const TExcelFieldArray &list)
{
    // The vector itself is copied, so later changes to the caller's list do not reach the export;
    // a null list becomes an empty one.
    return list ? std::make_shared<std::vector<TExcelFieldName>>(*list) : makeSharedArray<TExcelFieldName>();
}

} // namespace

TDatasetToExcel::TDatasetToExcel(QObject *owner)
    : QObject(owner), Columns(makeSharedArray<TExcelFieldName>()), Titles(makeSharedArray<TExcelFieldName>()),
      Footers(makeSharedArray<TExcelFieldName>())
{
}

TDatasetToExcel::~TDatasetToExcel() = default;

bool TDatasetToExcel::ExportToFile(const QString &fileName, const TExcelFieldArray &columns,
                                   const TExcelFieldArray &titles, const TExcelFieldArray &footers)
{
    Columns = copyOf(columns);
    Titles = copyOf(titles);
    Footers = copyOf(footers);
    FileName = fileName;

    // A refusal leaves an existing file of that name alone.
    if (!Dataset || !Dataset->Active()) {
        ShowWarning(QString::fromUtf8("没有数据源"));
        return false;
    }
    if (Dataset->RecordCount() <= 0) {
        ShowWarning(QString::fromUtf8("没有数据"));
        return false;
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so an early
    // return leaves any existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowError(QString::fromUtf8("无法创建文件“%1”：%2").arg(fileName, file.errorString()));
        return false;
    }
    // A failing row raises through here; the unfinished file is discarded.
    if (!WriteToStream(file)) {
        // Every false return of WriteWorksheet has already shown a warning, so without a write
        // failure no second message is shown.
        if (m_writeFailed)
            ShowError(QString::fromUtf8("无法保存文件“%1”：%2").arg(fileName, file.errorString()));
        return false;
    }
    if (!file.commit()) {
        ShowError(QString::fromUtf8("无法保存文件“%1”：%2").arg(fileName, file.errorString()));
        return false;
    }
    ShowWarning(QString::fromUtf8("数据成功导出到：") + fileName);
    return true;
}

bool TDatasetToExcel::WriteToStream(QIODevice &stream)
{
    // Resetting the cursor makes every export start at cell (0, 0), even when this object has
    // exported before.
    Row = 0;
    Column = 0;
    m_stream = &stream;
    m_writeFailed = false;
    const ResetOnExit detach(m_stream, nullptr);
    // A worksheet can be laid out completely and still fail when any record came up short on the
    // stream.
    return WriteWorksheet() && !m_writeFailed;
}

bool TDatasetToExcel::WriteWorksheet()
{
    if (!Dataset || !Dataset->Active()) {
        ShowWarning(QString::fromUtf8("没有数据源"));
        return false;
    }
    DataSet &ds = *Dataset;
    const int records = ds.RecordCount();
    if (records <= 0) {
        ShowWarning(QString::fromUtf8("没有数据"));
        return false;
    }
    const std::vector<TExcelFieldName> noEntries;
    const std::vector<TExcelFieldName> &columns = Columns ? *Columns : noEntries;
    const std::vector<TExcelFieldName> &titles = Titles ? *Titles : noEntries;
    const std::vector<TExcelFieldName> &footers = Footers ? *Footers : noEntries;
    const int titleHeight = cellListHeight(Titles);
    // Rows are 16-bit: a larger sheet would wrap round and overwrite its top.
    if (qint64(titleHeight) + 1 + records + cellListHeight(Footers) > MaxRows) {
        ShowWarning(QString::fromUtf8("数据超过%1行,不能导出成Excel文件").arg(MaxRows));
        return false;
    }
    // Every column's field, found before anything is written (a missing one
    // raises the data set's error).
    std::vector<Field *> fields;
    // The same skip rule as the header loop below, so fields[k] lines up with the k-th header
    // caption.
    for (const TExcelFieldName &c : columns)
        if (!c.Name.isEmpty())
            fields.push_back(&exportField(ds, c.Name));

    WriteBof();
    WriteCodePage();

    // Title cells keep the column of their index. The header goes below the
    // tallest of them, so that no title value is overwritten.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const TExcelFieldName &t = titles[i];
        if (t.Name.isEmpty())
            continue;
        if (!t.Caption.isEmpty()) {
            // The caption goes in row 0 and the value in row 1; an entry without a Name still
            // keeps its index column empty.
            WriteLabelAt(t.Caption, 0, quint16(i));
            WriteLabelAt(t.Name, 1, quint16(i));
        } else {
            WriteLabelAt(t.Name, 0, quint16(i));
        }
    }

    // With no titles titleHeight is 0, so the header is row 0.
    Row = quint16(titleHeight);
    Column = 0;
    // The numbering column shifts every data column one to the right.
    if (ID)
        WriteLabel(QString::fromUtf8("序号"));
    for (const TExcelFieldName &c : columns)
        if (!c.Name.isEmpty())
            WriteLabel(c.Caption);
    ++Row;
    Column = 0;

    {
        // The walk's controls are off, and the data set is back where it was
        // afterwards, also when a row fails.
        const ControlsOffWhile off(ds);
        const Bookmark start = ds.GetBookmark();
        const auto back = onScopeExit([&] {
            try {
                if (ds.Active() && !start.isNull() && ds.BookmarkValid(start))
                    ds.GotoBookmark(start);
            } catch (...) {
                // The position is a courtesy; the export's own outcome stands.
            }
        });
        ds.First();
        qint64 number = 1;
        while (!ds.Eof()) {
            if (ID)
                WriteInteger(number);
            for (Field *f : fields) {
                const QString text = f->AsString();
                // An empty value becomes a BLANK cell whatever the field's type, rather than a
                // zero or an empty label.
                if (text.isEmpty()) {
                    WriteBlank();
                    continue;
                }
                switch (f->DataType()) {
                case FieldType::SmallInt:
                case FieldType::Integer:
                case FieldType::Word:
                    WriteInteger(f->AsInteger());
                    break;
                case FieldType::Float:
                case FieldType::Currency:
                    WriteNumber(f->AsFloat());
                    break;
                // Memo and blob contents are not exported; the empty label only keeps the later
                // fields in their columns.
                case FieldType::Memo:
                case FieldType::Blob:
                    WriteLabel(QString());
                    break;
                default:
                    WriteLabel(text);
                    break;
                }
            }
            ++Row;
            Column = 0;
            ++number;
            ds.Next();
        }
    }

    // Footers shift with the numbering column, so footer index 0 sits under the first data column
    // (column 1 when ID is set); titles do not shift.
    const int offset = ID ? 1 : 0;
    for (std::size_t j = 0; j < footers.size(); ++j) {
        const TExcelFieldName &f = footers[j];
        if (f.Name.isEmpty())
            continue;
        const quint16 column = quint16(j + offset);
        if (!f.Caption.isEmpty()) {
            WriteLabelAt(f.Caption, Row, column);
            // The row check above counted this extra footer row, so Row + 1 stays at most 65535
            // and does not wrap.
            WriteLabelAt(f.Name, quint16(Row + 1), column);
        } else {
            WriteLabelAt(f.Name, Row, column);
        }
    }

    WriteEof();
    return true;
}

void TDatasetToExcel::writeRecord(quint16 type, const QByteArray &data)
{
    // Outside WriteToStream there is no stream, and every writer does nothing.
    if (!m_stream)
        return;
    QByteArray record;
    record.reserve(4 + data.size());
    putU16(record, type);
    putU16(record, quint16(data.size()));
    record.append(data);
    // Writing goes on after a short write; the flag is read once, when the worksheet ends.
    if (m_stream->write(record) != record.size())
        m_writeFailed = true;
}

void TDatasetToExcel::writeLabelRecord(const QString &text, quint16 row, quint16 column)
{
    // The length field counts bytes: three Chinese characters encode to 6 GBK bytes, so n is 6.
    const QByteArray bytes = Gbk::truncateBytes(Gbk::encode(text), MaxLabelBytes);
    QByteArray data = cellHead(row, column, 0);
    putU16(data, quint16(bytes.size()));
    data.append(bytes);
    writeRecord(RecordLabel, data);
}

void TDatasetToExcel::WriteLabel(const QString &text)
{
    writeLabelRecord(text, Row, Column);
    NextColumn();
}

void TDatasetToExcel::WriteLabelAt(const QString &text, quint16 row, quint16 column)
{
    writeLabelRecord(text, row, column);
}

void TDatasetToExcel::WriteNumber(double value)
{
    QByteArray data = cellHead(Row, Column, 0);
    quint64 bits;
    // memcpy takes the double's bit pattern without aliasing it through another pointer type.
    std::memcpy(&bits, &value, sizeof bits);
    char c[8];
    qToLittleEndian<quint64>(bits, c);
    data.append(c, 8);
    writeRecord(RecordNumber, data);
    NextColumn();
}

void TDatasetToExcel::WriteInteger(qint64 value)
{
    // An RK value keeps 30 bits of an integer; a larger one would come back
    // as another number, so it goes as a NUMBER record instead.
    if (value < MinRkInteger || value > MaxRkInteger) {
        WriteNumber(double(value));
        return;
    }
    QByteArray data = cellHead(Row, Column, 0);
    // Bit 1 marks an integer and bit 0 clear means not divided by 100; for example 5 becomes 5 <<
    // 2 | 2 = 22, and -1 becomes 0xFFFFFFFE.
    putU32(data, (quint32(qint32(value)) << 2) | 2u);
    writeRecord(RecordRk, data);
    NextColumn();
}

void TDatasetToExcel::WriteBlank()
{
    writeRecord(RecordBlank, cellHead(Row, Column, 0x0017));
    NextColumn();
}

void TDatasetToExcel::WriteBof()
{
    QByteArray data;
    putU16(data, 0x0000);
    putU16(data, 0x0010);
    putU16(data, 0);
    putU16(data, 0);
    writeRecord(RecordBof, data);
}

void TDatasetToExcel::WriteCodePage()
{
    QByteArray data;
    putU16(data, GbkCodePage);
    writeRecord(RecordCodePage, data);
}

void TDatasetToExcel::WriteEof() { writeRecord(RecordEof, QByteArray()); }

// Only the column advances; WriteWorksheet moves Row and resets Column itself.
void TDatasetToExcel::NextColumn() { ++Column; }
