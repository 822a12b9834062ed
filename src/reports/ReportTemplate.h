#pragma once
// A report table with its page settings: the lines of a template (or a page)
// and the margins, page and paper figures stored with them. The editor control
// is one (it lays its lines out between its margins and repaints what a
// relayout moved); the run time holds its template and page lines in one whose
// lines are not attached (AttachLines false).
#include <QByteArray>
#include <QList>
#include <QString>

#include "reports/ReportStream.h"
#include "reports/ReportTypes.h"

class QIODevice;
class TReportLine;

class TReportTemplate : public ReportPageSettings
{
public:
    // Margins in px from the margins in mm at the screen's horizontal
    // resolution (77, 77, 38, 58 at 96 pixels per inch); an A4 page of 758 x 1037.
    TReportTemplate();
    virtual ~TReportTemplate();
    TReportTemplate(const TReportTemplate &) = delete;
    TReportTemplate &operator=(const TReportTemplate &) = delete;

    // The table, top to bottom; owned.
    QList<TReportLine *> Lines;
    // Loaded lines get this table as their Control, so that each line's first
    // cell starts at LeftMargin. Run-time tables keep the stored left edges.
    bool AttachLines = true;

    // Measures merge owners, refreshes every line, then stacks the lines from
    // TopMargin down and places their cells.
    void Relayout();
    void ClearLines();

    // Writes the table at `position` (the zoom written is 100, and Zoom becomes
    // 100). Texts over 3000 bytes are cut at a character boundary and the user
    // is told which cell. False when the device takes fewer bytes.
    bool SaveToStream(QIODevice &device, qint64 position);
    // Replaces the table by the template at `position` and lays it out. A
    // stream that is not a template, or is damaged, is refused with "格式不正确"
    // and leaves the table as it was.
    bool LoadFromStream(QIODevice &device, qint64 position);
    // The file is replaced only once the whole template is written.
    bool SaveToFile(const QString &fileName);
    bool LoadFromFile(const QString &fileName);

    // Texts cut by the last save.
    const QList<report_stream::CutText> &LastCutTexts() const { return m_cut; }

protected:
    // A relayout moved or resized a line: its old and new rectangles.
    virtual void LineRectChanged(TReportLine *line, const ReportRect &oldRect, const ReportRect &newRect);
    // The lines are about to be freed (a load or ClearLines): drop every
    // pointer to their cells.
    virtual void AboutToReplaceLines() {}
    // A template was loaded and laid out (the page size may have changed).
    virtual void TemplateLoaded() {}

private:
    QList<report_stream::CutText> m_cut;
};
