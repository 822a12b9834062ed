#pragma once
// Workbooks a real program wrote, changed as another writer would have
// written them, for the tests of how the reader tells the writer.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace workbook_variants {

// The .xlsx package `xlsx` with its part `name` replaced by `data`, or
// without it where `data` is null.
QByteArray withPart(const QByteArray &xlsx, const char *name, const QByteArray &data);

// docProps/app.xml holding `properties`.
QByteArray appXml(const QByteArray &properties);

// The BIFF8 workbook stream `stream` with `record` put before the workbook
// globals' SST record (where Excel writes RECALCID), the sheets' positions
// in BOUNDSHEET moved on to match.
QByteArray withGlobalsRecord(QByteArray stream, const QByteArray &record);

// The stream with the RECALCID record Excel 2002 and 2003 write (engine
// 92512): what Excel 2000 and later write and gnumeric never does.
QByteArray withExcelRecalcId(const QByteArray &stream);

// The workbook stream of an .xls file (its compound file's "Workbook").
QByteArray workbookStream(const QString &xlsFile);

// `bytes` written to `name` in `dir`; the file's path.
QString saved(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

// The books of tests/data/workbooks `data` whose zeros only their writer
// can vouch for, as another writer would have written them, in a folder of
// their own: gnumeric-recalc-index.xls with the RECALCID Excel writes, and
// calc-recalc-index.xlsx without the docProps/app.xml that names LibreOffice.
struct IndexBooks
{
    QTemporaryDir dir;
    QString excel;
    QString unnamed;
};
std::unique_ptr<IndexBooks> indexBooks(const QString &data);

} // namespace workbook_variants
