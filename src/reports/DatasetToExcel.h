#pragma once
// TDatasetToExcel: writes the records of a data set into a worksheet file
// without any spreadsheet program. The file is a bare stream of BIFF records
// (no compound-document container) that spreadsheet programs open as one
// worksheet:
//
//     BOF  CODEPAGE  title cells  header row  data rows  footer cells  EOF
//
// Each record is a little-endian 16-bit type, a 16-bit data length and the
// data; rows and columns are 16-bit, texts are GBK bytes without terminator.
//
//   BOF    0x0809  8        version 0, stream type 0x0010 (worksheet), 0, 0
//   CODEPAGE 0x0042 2      936: the texts are GBK, whatever the reader's locale
//   LABEL  0x0204  8 + n    row, column, format 0, n, n text bytes
//   NUMBER 0x0203  14       row, column, format 0, IEEE 754 double
//   RK     0x027E  10       row, column, format 0, integer << 2 | 2
//   BLANK  0x0201  6        row, column, format 0x0017
//   EOF    0x000A  0
//
// The report dialog holds one and exports the caller's data set with it.
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/VelRecords.h"

class DataSet;
class QIODevice;

class TDatasetToExcel : public QObject
{
    Q_OBJECT
public:
    // Record types of the stream.
    static constexpr quint16 RecordBof = 0x0809;
    static constexpr quint16 RecordCodePage = 0x0042;
    static constexpr quint16 GbkCodePage = 936;
    static constexpr quint16 RecordLabel = 0x0204;
    static constexpr quint16 RecordNumber = 0x0203;
    static constexpr quint16 RecordRk = 0x027E;
    static constexpr quint16 RecordBlank = 0x0201;
    static constexpr quint16 RecordEof = 0x000A;
    // The longest cell text the worksheet format holds, in bytes; longer texts
    // are cut at a character boundary.
    static constexpr int MaxLabelBytes = 255;
    // Rows are numbered 0 to 65535.
    static constexpr int MaxRows = 65536;
    // The integers an RK record holds exactly; others go as NUMBER.
    static constexpr qint64 MinRkInteger = -536870912;
    static constexpr qint64 MaxRkInteger = 536870911;

    explicit TDatasetToExcel(QObject *owner = nullptr);
    ~TDatasetToExcel() override;

    // The data set written.
    QPointer<DataSet> Dataset;
    // Numbered export: a leading "序号" column with the record number.
    bool ID = false;

    // Where the next record writer writes (both from 0).
    quint16 Row = 0;
    quint16 Column = 0;
    // Copies of the lists of the last export. Columns: Name = field name,
    // Caption = header text. Titles and footers: Name = value, Caption = the
    // label written above it. Entries without a Name are skipped; a title or
    // footer keeps the column of its index.
    TExcelFieldArray Columns;
    TExcelFieldArray Titles;
    TExcelFieldArray Footers;
    QString FileName;

    // Writes the worksheet file and tells the user the outcome ("数据成功导出到："
    // + the file name, or why nothing was exported). The file appears (replacing
    // one of that name) only once it is complete: a refusal or a failure leaves
    // the folder as it was. A column naming a field the data set lacks raises
    // the data set's error to the caller. True when the file was written.
    bool ExportToFile(const QString &fileName, const TExcelFieldArray &columns, const TExcelFieldArray &titles,
                      const TExcelFieldArray &footers);
    // Writes the worksheet into the stream from row and column 0; false (with
    // the message shown) when the data set cannot be exported or the stream
    // takes fewer bytes.
    bool WriteToStream(QIODevice &stream);

    // Record writers: one record at (Row, Column), then one column right.
    void WriteLabel(const QString &text);
    void WriteNumber(double value);
    void WriteInteger(qint64 value);
    void WriteBlank();
    // A LABEL at the given place; Row and Column stay.
    void WriteLabelAt(const QString &text, quint16 row, quint16 column);
    void WriteBof();
    // The code page of the texts (GBK), right after the BOF.
    void WriteCodePage();
    void WriteEof();
    void NextColumn();

protected:
    bool WriteWorksheet();

private:
    void writeRecord(quint16 type, const QByteArray &data);
    void writeLabelRecord(const QString &text, quint16 row, quint16 column);

    QIODevice *m_stream = nullptr;
    bool m_writeFailed = false;
};
