#pragma once
// TVelExcel: copies a data set into a new workbook and opens it in the
// desktop's spreadsheet program. The workbook is an .xlsx file written into a
// private temporary folder of the program (one file per export, never reused),
// then handed to the desktop (DesktopServices::openUrl), which shows it. The
// folder goes when the program ends. When the desktop has no program for it,
// the user is told where the file is and may save a copy elsewhere.
//
// Layout of the sheet (rows and columns from 1):
//   title cells   entry i in column i + 1: its label in row 1 and its value in
//                 row 2, or its value alone in row 1
//   header        in the row below the titles (row 1 without titles):
//                 "序号" first when numbered, then every column entry's caption
//                 in column offset + i + 1, an empty caption for an entry
//                 without a field
//   data          one row per record; the running number in column 1 when
//                 numbered; each column entry with a field: its value as text,
//                 trimmed, in the column of its header
//   footer cells  from the row after the data, entry i in column offset + i + 1,
//                 its label above its value
// A value that the text test marks (more than 10 GBK bytes, or 9 or 10 bytes
// without a ".") goes into a cell formatted "@", so that a long number such as
// an archive number stays the text it is. Other values that are plain decimal
// numbers (also in exponent form, "1E-6") become numbers, and the running
// number is an integer.
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/VelRecords.h"

class DataSet;

class TVelExcel : public QObject
{
    Q_OBJECT
public:
    explicit TVelExcel(QObject *owner = nullptr);
    ~TVelExcel() override;

    // The data set whose records are exported.
    QPointer<::DataSet> DataSet;
    // Name of the worksheet (made fit for a sheet name) and of the workbook file.
    QString ReportName;
    // A leading "序号" column with the record's running number.
    bool ID = false;
    // The folder the workbook is written into; empty = the program's private
    // temporary folder.
    QString Folder;

    // Fills a new workbook and opens it; reports every failure itself.
    // Columns: Name = field name, Caption = header. Titles and footers: Name =
    // the value written, Caption = an optional label above it.
    void Export(const TExcelFieldArray &columns, const TExcelFieldArray &titles, const TExcelFieldArray &footers);

    // The workbook written by the last export ("" before the first).
    QString LastWorkbook() const { return m_lastWorkbook; }

    // Whether a value goes into a text-formatted cell.
    static bool NeedsTextFormat(const QString &value);
    // ReportName made into a valid worksheet name: at most 31 characters, none
    // of []:*?/\ and no apostrophe at either end.
    static QString SheetNameFor(const QString &reportName);

private:
    void offerToKeep(const QString &path);
    QString m_lastWorkbook;
};
