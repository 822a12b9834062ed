#pragma once
// The report engine component: binds a report template to the data sets and
// variables of the calling window, turns every template cell into the text,
// number or picture of a generated cell, and lays the template out over the
// records of the detail data set as pages, each page kept as a page stream in
// the template format.
//
// Cell texts at run time (what a loaded template cell holds after conversion):
//   "@ALIAS.FIELD"  a field of the current record of a bound data set (master)
//   "#ALIAS.FIELD"  a field of the detail data set, one value per detail row;
//                   the first template line holding one is the detail line
//   "`NAME"         a function or variable, evaluated when the cell is filled
//   "`PAGENUM", "`PAGENUM/", "`PAGENUM-", "`SUM(..)", "`SUMPAGE(..)"
//                   page-time macros, resolved when a page is written
//   "`序号"          the serial number of the detail row
// In the designer a cell names a master field as {display name}, a detail
// field as [display name] and a function or variable as <name>;
// ConvertCellText turns those into the forms above when a template is loaded.
//
// Building runs in two passes over the data: a counting pass (BuildPages with
// write = false) that gives the number of pages, and a writing pass (write =
// true) that writes every page into the page cache (Pages()) told that total.
// Printing and previewing then bring one page at a time back into PageLines()
// with SelectPage.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <stdexcept>

#include "core/VelRecords.h"
#include "reports/ReportStream.h"

class DataSet;
class Field;
class PrinterDevModeLock;
class QIODevice;
class QPainter;
class QPrinter;
class QWidget;
class TPreviewForm;
class TReportCell;
class TReportLine;
class TREPmessform;

// A template file that cannot be opened: the file system's message.
class ReportFileError : public std::runtime_error
{
public:
    explicit ReportFileError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A data set bound under an alias (upper case). The pointer clears itself when
// the data set goes, so a binding to a closed window finds nothing.
struct TDatasetItem
{
    QString Alias;
    QPointer<DataSet> Data;
};

// A report variable: upper-case name and its value.
struct TVarTableItem
{
    QString Name;
    QString Value;
};

class TReportRunTime : public QObject
{
    Q_OBJECT
public:
    // Number of page and grand totals: one for each of the first 41 cells of
    // the detail line.
    static constexpr int SumCount = 41;
    // The page height used for breaking when the whole report is one page.
    static constexpr int NoPagingHeight = 50000;

    explicit TReportRunTime(QObject *owner = nullptr);
    ~TReportRunTime() override;

    // ---- properties --------------------------------------------------------------
    // The template file; assigning a non-empty name loads it at once.
    QString ReportFile() const { return m_reportFile; }
    void setReportFile(const QString &fileName);
    // The binding lines. Assigning copies them and runs each one (binding,
    // controls left enabled); the other two only change the list.
    QStringList SetData() const { return m_setData; }
    void setSetData(const QStringList &lines);
    void addSetDataLine(const QString &line) { m_setData.append(line); }
    void clearSetData() { m_setData.clear(); }

    bool AddSpace = false;           // pad the last page with empty detail rows
    QPointer<QObject> PrDBGrid;      // kept for the form resource; never read
    bool EnableEdit = false;         // the preview page may be edited
    bool EditEpt = false;            // the preview offers "修改模板"

    // ---- set by callers before building ------------------------------------------
    TPrintFieldsArray PrintFields;   // the fields templates may name
    QPointer<DataSet> DefaultDataSet; // for @ and # cells whose alias is not bound
    bool NoPaging = false;           // the whole report is one page
    QString ReportTitle;             // print job title
    // Set when a loaded template holds "<单位名称>"; never cleared.
    bool HasCompanyCell = false;
    // The clock of the date and time functions.
    std::function<QDateTime()> Clock;

    // ---- data sets and variables ---------------------------------------------------
    const QList<TDatasetItem> &DataSets() const { return m_dataSets; }
    const QList<TVarTableItem> &Variables() const { return m_variables; }
    // The value of a variable (names compare after upper-casing a to z); empty
    // when there is none.
    QString VarValue(const QString &name) const;
    // Sets every variable of that name (a to z upper-cased) or appends one;
    // nothing for an empty name.
    void SetVarValue(const QString &name, const QString &value);
    // Runs one binding line, "Command(first,second)": SetDataSet(alias,reference)
    // binds a data set, SETVARVALUE(name,value) sets a variable, anything else
    // is ignored. The line is split at its first "(", first "," and first ")"
    // and nothing is trimmed. In the release phase (bind false) a SetDataSet
    // line only enables the data set's controls again. Never raises: a line
    // that fails in any way has no effect.
    void ExecuteSetDataLine(const QString &line, bool disableControls, bool bind);
    // Every SetData line in turn.
    void RunSetData(bool disableControls, bool bind);
    // "Component" among the components of `owner`, or "Form.Component" among
    // the open windows and data modules; names compare without regard to case.
    // nullptr when not found or not a data set.
    DataSet *FindDataSetComponent(QObject *owner, const QString &reference) const;
    void RegisterDataSet(const QString &alias, DataSet *dataSet);
    // Forgets every bound data set.
    void ReleaseDataSets() { m_dataSets.clear(); }
    // The data set of the last binding of this (upper-case) alias.
    DataSet *DataSetByAlias(const QString &alias) const;
    DataSet *DataSetOfCell(const QString &text) const;
    // The field an "@" text names, in its alias's data set or else in
    // DefaultDataSet; nullptr when neither exists. A field the data set lacks
    // raises its DataSetError.
    Field *FieldOfCell(const QString &text) const;
    // Alias of an "@" or "#" text: after the marker up to the first ".",
    // blanks and tabs dropped, upper-cased.
    static QString AliasOfCell(const QString &text);
    // Field name: after the first ".", blanks, tabs and further "." dropped.
    static QString FieldNameOfCell(const QString &text);

    // ---- the template ----------------------------------------------------------------
    // Loads ReportFile. A file that cannot be opened raises ReportFileError; a
    // file that is not a template (or is damaged) shows "打开报表错误" and keeps
    // the template loaded before (false).
    bool LoadReportFile();
    // Loads the template at `position` of a stream (a template body from a
    // table); a stream that is not a template shows "格式不正确..." (false).
    bool LoadFromStream(QIODevice &stream, qint64 position);
    // The same over a template body in memory; `fromFile`: the body was read
    // from a template file, and a damaged one shows "打开报表错误" as
    // LoadReportFile does.
    bool LoadFromBytes(const QByteArray &bytes, bool fromFile = false);
    const QList<TReportLine *> &TemplateLines() const { return m_templateLines; }
    // Measures merge owners, refreshes the lines and stacks them from the top
    // margin.
    void LayoutTemplateLines();
    // Design-time text to run-time text ({name}, [name], <name>).
    QString ConvertCellText(const QString &text);

    // The page geometry: from the template, replaced by each page loaded.
    const ReportPageSettings &PageSettings() const { return m_page; }
    // The size of the page being built (page size times zoom) and the custom
    // page size handed to the preview.
    int BuildWidth() const { return m_buildWidth; }
    int BuildHeight() const { return m_buildHeight; }
    int CustomPageWidth() const { return m_customWidth; }
    int CustomPageHeight() const { return m_customHeight; }
    void SetPageSize(int width, int height);

    // ---- filling cells -----------------------------------------------------------------
    // Fills a generated cell (already in its line) from a template cell: layout,
    // borders, colours, format, picture and font, its text (none with `blank`),
    // and its place in merged blocks of the page being built.
    void FillCell(TReportCell *generated, TReportCell *templateCell, bool blank, DataSet *detail);
    // The value of a function or variable text ("`DATE", "`单位名称", ...).
    QString EvaluateFunction(const QString &text) const;
    // "`SUM(1+3-2)" over the grand totals and "`SUMPAGE(..)" over the page
    // totals, formatted with the cell's display format.
    QString EvaluateSum(const QString &displayFormat, const QString &text);
    QString EvaluateSumPage(const QString &displayFormat, const QString &text);

    // ---- pages ------------------------------------------------------------------------
    // One pass over the data (see the top of this file). Counting: the number
    // of pages. Writing: the position of the detail line in the template (0
    // when there is none); 0 after an error in the totals. The detail data set
    // is back on the record it was on when the pass began.
    int BuildPages(bool write, int pageTotal);
    void ClearPages() { m_pages.clear(); }
    // The page cache: page n at position n - 1.
    const QList<QByteArray> &Pages() const { return m_pages; }
    int PageCount() const { return int(m_pages.size()); }
    // Assembles PageLines() into a new page stream at the end of the cache.
    void AddPageStream(int pageNumber, int pageTotal);
    // Writes PageLines() as a page stream at `start`.
    bool WritePage(QIODevice &stream, int pageNumber, int pageTotal, qint64 start);
    // Loads page n (from 1) of the cache into PageLines(); false when there is
    // no such page.
    bool SelectPage(int n);
    // Replaces PageLines() and the page geometry by the page at `start`; a
    // stream that is not a page shows "格式不正确..." and changes nothing.
    bool LoadPage(QIODevice &stream, qint64 start);
    void LayoutPageLines();
    // The lines of the page loaded last (empty after building).
    const QList<TReportLine *> &PageLines() const { return m_pageLines; }
    // Frees the page lines (after a page has been printed).
    void FreePageLines() { setPageLines({}, false); }

    // ---- page building state -------------------------------------------------------
    const std::array<double, SumCount> &PageSums() const { return m_pageSums; }
    const std::array<double, SumCount> &GrandSums() const { return m_grandSums; }
    // After a pass: the number of pages built.
    int PageNumber() const { return m_pageNumber; }
    int SerialNumber() const { return m_serialNumber; }
    // Template position of the first line after the detail line that holds a
    // grand total; 0 when none.
    int FirstSumLine() const { return m_firstSumLine; }
    // Lines before the footer on the last assembled or loaded page.
    int BodyLineCount() const { return m_bodyLineCount; }

    // ---- printing and previewing (ReportRunTimePrint.cpp) ----------------------------
    // Both build the pages afresh: the binding lines run first when no data set
    // is bound, then a counting pass and a writing pass told the count. Errors
    // are reported to the user ("形成报表时发生错误，..."), never raised.

    // Prints every page: with `dialogFlag` 1 at once, otherwise through the
    // print dialog, which offers the pages 1 to the page count. A template
    // without a "<单位名称>" cell is refused. The printer takes the template's
    // paper. Output to a PDF file asks for the file's name when the dialog gave
    // none. True when a job was printed to its end.
    bool Print(int dialogFlag);
    // Builds the pages and shows them in a new preview window, modally; the
    // flag gives the page view its print look (cells as printed). Nothing is
    // shown when no page was built. True when the window was shown.
    bool Preview(int printLook);
    // The component's own operations: the template designer on ReportFile, and
    // a preview of ReportFile over the SetData bindings (controls of the bound
    // data sets disabled while it is built and shown; no printing from it).
    virtual void Design();
    virtual void ShowPreview();
    // The preview's page set-up: the page set-up dialog on ReportFile, then
    // the pages rebuilt and handed to the open preview. True when rebuilt.
    bool PageSetup();
    // The page set-up dialog for a template file; true when confirmed.
    bool EditPageSetup(const QString &fileName);
    // Reloads ReportFile, builds the pages again and hands them to the open
    // preview window (after the template was changed from the preview).
    void RebuildPreview();
    // Draws the page loaded by SelectPage on `painter`'s device, scaled to its
    // width and height keeping the page's proportions, then frees the page
    // lines. Nothing for a page without lines.
    void PrintPage(QPainter &painter);

    // Whether the system has a printer (PDF output counts as one).
    static bool PrinterInstalled();
    // Stops the print job that runs, after the page being printed; true
    // unless stopping failed.
    static bool AbortPrinting();
    // True while Preview shows its window.
    bool PreviewActive() const { return m_previewActive; }
    // The preview window while one is open.
    TPreviewForm *PreviewWindow() const;
    // The wait box ("提示", "正在处理：" and the page being written) shown
    // above the window the run time serves while a preview's pages are written.
    TREPmessform *WaitWindow();

    // The page set-up dialog and the template designer belong to windows of
    // their own; each is reached through an opener installed by the program.
    // Without one, page set-up offers nothing and the designer does not open.
    using PageSetupEditor = std::function<bool(QWidget *owner, const QString &fileName)>;
    // `pageStream` is the preview's current page when the designer edits a
    // page, nullptr when it opens `fileName`.
    using DesignerOpener = std::function<void(QWidget *owner, const QString &fileName, QByteArray *pageStream)>;
    static void SetPageSetupEditor(PageSetupEditor editor);
    static void SetDesignerOpener(DesignerOpener opener);
    static bool HasPageSetupEditor();
    static bool HasDesigner();
    // Runs the installed designer (nothing without one).
    static void OpenDesigner(QWidget *owner, const QString &fileName, QByteArray *pageStream);

private:
    // The window dialogs of this run time belong to: the open preview, else
    // the window of the nearest widget among the owners.
    QWidget *dialogOwner() const;
    // Clears the pages and reads the data when none is read; false, told and
    // with the data released, when no printer is installed.
    bool preparePages(QWidget *owner);
    // The template's paper onto the current printer.
    void applyJobSettings(PrinterDevModeLock &lock) const;
    // Counting pass, writing pass under the wait box; the writing pass's result.
    int buildWithWaitBox(int &pageCount);
    void closeWaitBox();
    // Reloads ReportFile and rebuilds the pages for the open preview; an error
    // is reported (false).
    bool rebuildForPreview();
    // Prints the chosen pages of the page cache on `printer`; false when the
    // job was stopped.
    bool printPages(QPrinter &printer, const QList<int> &pages);

    bool m_previewActive = false;
    bool m_printing = false;
    QPointer<TPreviewForm> m_previewWindow;
    QPointer<TREPmessform> m_waitWindow;

    struct Pass;
    // a to z upper-cased, every other character kept.
    static QString upperAscii(const QString &text);
    // Numbers that print through display formats and add up in totals
    // (Boolean fields are not among them).
    static bool isNumberField(const Field &field);
    // Merge owners measure their blocks, every line refreshes, the lines stack
    // from `top` and place their cells.
    static void layoutLines(const QList<TReportLine *> &lines, int top);
    void replaceTemplate(report_stream::ReadResult &result);
    // Reads a template from `stream`; one that is not a template shows `refusal`.
    bool loadTemplate(QIODevice &stream, qint64 position, const QString &refusal);
    void setTemplateLines(QList<TReportLine *> lines);
    void setPageLines(QList<TReportLine *> lines, bool owned);
    // A page line from a template line; `serial` (when not negative) goes
    // into its serial-number cells.
    TReportLine *buildLine(TReportLine *templateLine, DataSet *detail, bool blank, int serial = -1);
    void freeLine(TReportLine *line);
    QString fieldText(Field &field, TReportCell *generated, const QString &displayFormat, bool master);
    QString evaluateTotal(const QString &displayFormat, const QString &text, bool grand);
    QString pageText(const TReportCell *cell, int pageNumber, int pageTotal);
    // Lays PageLines() out and, when writing, puts the page-time values (page
    // numbers, page and grand totals) in place of their macros first, so that
    // a line is as tall as its values need, and adds the page to the cache.
    // Both passes cut the pages alike.
    void finishPage(bool write, int pageNumber, int pageTotal);

    QString m_reportFile;
    QStringList m_setData;
    QList<TDatasetItem> m_dataSets;
    QList<TVarTableItem> m_variables;
    QList<TReportLine *> m_templateLines;
    ReportPageSettings m_page;
    int m_buildWidth = 0;
    int m_buildHeight = 0;
    int m_customWidth = 0;
    int m_customHeight = 0;

    QList<TReportLine *> m_pageLines;
    bool m_pageLinesOwned = false;
    QList<QByteArray> m_pages;
    // The generated cell of each template merge owner in the pass being built.
    QHash<TReportCell *, TReportCell *> m_cellTables;
    std::array<double, SumCount> m_pageSums{};
    std::array<double, SumCount> m_grandSums{};
    int m_pageNumber = 1;
    int m_serialNumber = 1;
    int m_firstSumLine = 0;
    int m_bodyLineCount = 0;
};
