// Page building: the template's page header, detail line and footers laid
// out over the records of the detail data set, page after page, each page
// written into the page cache as a page stream and read back for printing.
#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <algorithm>
#include <memory>

#include "core/VelFun.h"
#include "platform/ScopeGuards.h"
#include "reports/REPmessform.h"
#include "platform/DataSet.h"
#include "platform/Field.h"
#include "platform/JobEvents.h"
#include "platform/UserPrompts.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportRunTime.h"

using report_math::clampInt;

namespace {

const QString kSerialText = QStringLiteral("`序号");

// The most empty rows that pad one page: a bound for templates whose page
// height is far beyond any paper.
constexpr int kMaxPaddingRows = 10000;

qint64 heightOf(const QList<TReportLine *> &lines)
{
    qint64 h = 0;
    for (const TReportLine *line : lines)
        h += line->Height();
    return h;
}

} // namespace

// The lines of one pass. Freed when the pass ends, however it ends; the
// detail data set then goes back to the record it was on when the pass began,
// so that both passes see the same records.
struct TReportRunTime::Pass
{
    explicit Pass(TReportRunTime &runTime) : rt(runTime) {}
    ~Pass()
    {
        rt.setPageLines({}, false);
        for (QList<TReportLine *> *list : {&rows, &finalFooter, &pageFooter, &header}) {
            for (TReportLine *line : std::as_const(*list))
                rt.freeLine(line);
            list->clear();
        }
        rt.m_cellTables.clear();
        if (detail && detail->Active() && !start.isNull()) {
            try {
                if (detail->BookmarkValid(start))
                    detail->GotoBookmark(start);
            } catch (...) {
                // The data set refused to move back; building is over either way.
            }
        }
    }
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

    void remember(DataSet *ds)
    {
        detail = ds;
        try {
            start = ds->GetBookmark();
        } catch (...) {
            start = Bookmark();
        }
    }

    TReportRunTime &rt;
    QList<TReportLine *> header, pageFooter, finalFooter, rows;
    QPointer<DataSet> detail;
    Bookmark start;
};

TReportLine *TReportRunTime::buildLine(TReportLine *templateLine, DataSet *detail, bool blank, int serial)
{
    auto *line = new TReportLine;
    line->MinHeight = templateLine->MinHeight;
    line->DragHeight = templateLine->DragHeight;
    {
        const auto undo = onFailure([&] { freeLine(line); });
        for (TReportCell *t : std::as_const(templateLine->Cells)) {
            auto *g = new TReportCell;
            g->SetLine(line);
            line->Cells.append(g);
            FillCell(g, t, blank, detail);
            if (serial >= 0 && t->Text == kSerialText)
                g->SetText(QString::number(serial));
        }
    }
    line->Refresh();
    return line;
}

void TReportRunTime::freeLine(TReportLine *line)
{
    if (!line)
        return;
    // No merge owner of the pass may stand for a cell that is gone.
    for (auto it = m_cellTables.begin(); it != m_cellTables.end();) {
        if (it.value()->Line == line)
            it = m_cellTables.erase(it);
        else
            ++it;
    }
    delete line;
}

void TReportRunTime::setPageLines(QList<TReportLine *> lines, bool owned)
{
    if (m_pageLinesOwned)
        qDeleteAll(m_pageLines);
    m_pageLines = std::move(lines);
    m_pageLinesOwned = owned;
}

void TReportRunTime::LayoutPageLines() { layoutLines(m_pageLines, m_page.TopMargin); }

int TReportRunTime::BuildPages(bool write, int pageTotal)
{
    ClearPages();
    setPageLines({}, false);
    m_pageSums.fill(0);
    m_grandSums.fill(0);
    m_firstSumLine = 0;
    m_bodyLineCount = 0;
    m_pageNumber = 1;
    m_serialNumber = 1;
    m_cellTables.clear();
    Pass pass(*this);

    // Page header: the lines before the first line that holds a detail cell.
    int detailIndex = -1;
    QString detailText;
    for (int l = 0; l < m_templateLines.size() && detailIndex < 0; ++l) {
        TReportLine *t = m_templateLines.at(l);
        for (const TReportCell *c : std::as_const(t->Cells))
            if (c->Text.startsWith(QLatin1Char('#'))) {
                detailIndex = l;
                detailText = c->Text;
                break;
            }
        if (detailIndex < 0)
            pass.header.append(buildLine(t, nullptr, false));
    }

    if (detailIndex < 0) {
        // No detail line: the template is the one page.
        setPageLines(pass.header, false);
        finishPage(write, 1, pageTotal);
        m_pageNumber = 1;
        return write ? 0 : 1;
    }

    TReportLine *detailLine = m_templateLines.at(detailIndex);
    DataSet *ds = DataSetOfCell(detailText);
    if (!ds)
        ds = DefaultDataSet.data();
    int recordCount = 0;
    if (ds) {
        pass.remember(ds);
        recordCount = ds->RecordCount();
        ds->First();
    }
    const qint64 headerHeight = heightOf(pass.header);

    // Page footer (without the lines holding grand totals) and final footer.
    for (int l = detailIndex + 1; l < m_templateLines.size(); ++l) {
        TReportLine *t = m_templateLines.at(l);
        bool grandTotal = false;
        for (const TReportCell *c : std::as_const(t->Cells))
            if (upperAscii(c->Text.left(5)) == QLatin1String("`SUM("))
                grandTotal = true;
        if (grandTotal) {
            if (m_firstSumLine == 0)
                m_firstSumLine = l;
            continue;
        }
        pass.pageFooter.append(buildLine(t, ds, false));
    }
    for (int l = detailIndex + 1; l < m_templateLines.size(); ++l)
        pass.finalFooter.append(buildLine(m_templateLines.at(l), ds, false));
    const qint64 pageFooterHeight = heightOf(pass.pageFooter);
    const qint64 finalFooterHeight = heightOf(pass.finalFooter);

    const qint64 pageHeight = NoPaging ? NoPagingHeight : m_buildHeight;
    const bool addSpace = AddSpace && !NoPaging;
    const qint64 fixed = qint64(m_page.TopMargin) + headerHeight + m_page.BottomMargin;
    qint64 rowsHeight = 0;
    QList<qint64> rowHeights;
    auto used = [&](qint64 footer) { return fixed + rowsHeight + footer; };

    // The totals before the last row was added, to take that row back exactly.
    std::array<double, SumCount> pageSumsBefore{}, grandSumsBefore{};
    int row = 0;
    bool padded = false;
    bool stayOnLast = false;

    auto takeBack = [&](bool toLast) {
        freeLine(pass.rows.takeLast());
        rowsHeight -= rowHeights.takeLast();
        if (toLast)
            ds->Last();
        else
            ds->Prior();
        m_pageSums = pageSumsBefore;
        m_grandSums = grandSumsBefore;
        --m_serialNumber;
        --row;
    };

    for (;;) {
        // The last page is filled up with empty detail rows.
        if (addSpace && row == recordCount && !padded && used(finalFooterHeight) < pageHeight) {
            for (int n = 0; n < kMaxPaddingRows; ++n) {
                TReportLine *blank = buildLine(detailLine, ds, true);
                const qint64 h = blank->Height();
                if (h <= 0) {
                    freeLine(blank);
                    break;
                }
                pass.rows.append(blank);
                rowHeights.append(h);
                rowsHeight += h;
                if (used(finalFooterHeight) > pageHeight) {
                    freeLine(pass.rows.takeLast());
                    rowsHeight -= rowHeights.takeLast();
                    break;
                }
            }
            padded = true;
        }

        if (used(pageFooterHeight) > pageHeight || row == recordCount) {
            if (!pass.rows.isEmpty()) {
                if (row < recordCount) {
                    // The page overflowed: its last row starts the next page.
                    takeBack(false);
                } else if (used(finalFooterHeight) > pageHeight && !padded) {
                    // The final footer does not fit below the rows: the last
                    // record goes alone onto a new last page.
                    takeBack(true);
                    stayOnLast = true;
                }
            }
            if (pass.rows.isEmpty()) {
                ShowWarning(QStringLiteral("没有数据记录"));
                break;
            }
            const bool last = row == recordCount;
            QList<TReportLine *> lines = pass.header;
            lines += pass.rows;
            lines += last ? pass.finalFooter : pass.pageFooter;
            m_bodyLineCount = int(pass.header.size() + pass.rows.size());
            setPageLines(lines, false);
            finishPage(write, m_pageNumber, pageTotal);
            setPageLines({}, false);
            m_pageSums.fill(0);
            ++m_pageNumber;
            for (TReportLine *line : std::as_const(pass.rows))
                freeLine(line);
            pass.rows.clear();
            rowHeights.clear();
            rowsHeight = 0;
            if (last)
                break;
        }

        // The next detail row.
        TReportLine *line = buildLine(detailLine, ds, false, m_serialNumber);
        pass.rows.append(line);
        ++m_serialNumber;
        pageSumsBefore = m_pageSums;
        grandSumsBefore = m_grandSums;
        try {
            for (qsizetype d = 0; d < detailLine->Cells.size() && d < SumCount; ++d) {
                const QString &text = detailLine->Cells.at(d)->Text;
                if (!text.startsWith(QLatin1Char('#')))
                    continue;
                const Field &f = ds->FieldByName(FieldNameOfCell(text));
                if (isNumberField(f) && !f.IsNull()) {
                    const double v = f.AsFloat();
                    m_pageSums[std::size_t(d)] += v;
                    m_grandSums[std::size_t(d)] += v;
                }
            }
        } catch (...) {
            ShowWarning(QStringLiteral("统计时发生错误，请检查模板设置是否正确"));
            m_pageNumber = std::max(0, m_pageNumber - 1);
            return 0;
        }
        if (!stayOnLast)
            ds->Next();
        const qint64 h = line->Height();
        rowHeights.append(h);
        rowsHeight += h;
        ++row;
    }

    --m_pageNumber;
    return write ? detailIndex : m_pageNumber;
}

void TReportRunTime::finishPage(bool write, int pageNumber, int pageTotal)
{
    // A macro such as "`SUMPAGE(6)" is wider than its value and may wrap: the
    // line is measured again on the values.
    struct Kept
    {
        TReportCell *cell;
        QString text;
        QString format;
    };
    QList<Kept> kept;
    // The counting pass needs no values: pages are cut on the heights measured
    // before, alike in both passes, and its totals would report their errors
    // twice.
    const QList<TReportLine *> valued = write ? m_pageLines : QList<TReportLine *>();
    for (TReportLine *line : valued)
        for (TReportCell *c : std::as_const(line->Cells)) {
            if (!c->Text.startsWith(QLatin1Char('`')))
                continue;
            const QString value = pageText(c, pageNumber, pageTotal);
            if (value == c->Text)
                continue;
            kept.append({c, c->Text, c->DisplayFormat});
            c->DisplayFormat.clear();
            c->SetText(value);
        }
    LayoutPageLines();
    if (write) {
        AddPageStream(pageNumber, pageTotal);
        if (m_waitWindow && m_waitWindow->isVisible()) {
            m_waitWindow->Label1->setText(QString::number(pageNumber));
            JobEvents::serve();
        }
    }
    // The lines serve the next page with their macros.
    for (const Kept &k : std::as_const(kept)) {
        k.cell->DisplayFormat = k.format;
        k.cell->SetText(k.text);
    }
}

void TReportRunTime::AddPageStream(int pageNumber, int pageTotal)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WritePage(buffer, pageNumber, pageTotal, 0);
    buffer.close();
    m_pages.append(bytes);
}

QString TReportRunTime::pageText(const TReportCell *cell, int pageNumber, int pageTotal)
{
    const QString &text = cell->Text;
    if (!text.startsWith(QLatin1Char('`')))
        return text;
    const QString upper = upperAscii(text);
    if (upper == QLatin1String("`PAGENUM"))
        return QStringLiteral("第 %1 页").arg(pageNumber);
    if (upper == QLatin1String("`PAGENUM/"))
        return QStringLiteral("第 %1/%2 页").arg(pageNumber).arg(pageTotal);
    if (upper == QLatin1String("`PAGENUM-"))
        return QStringLiteral("第 %1-%2 页").arg(pageTotal).arg(pageNumber);
    if (upper.startsWith(QLatin1String("`SUMPAGE(")))
        return EvaluateSumPage(cell->DisplayFormat, text);
    if (upper.startsWith(QLatin1String("`SUM("))) {
        const QString total = EvaluateSum(cell->DisplayFormat, text);
        return total.isEmpty() ? QStringLiteral("0") : total;
    }
    return text;
}

bool TReportRunTime::WritePage(QIODevice &stream, int pageNumber, int pageTotal, qint64 start)
{
    if (NoPaging)
        SetPageSize(m_page.PageWidth,
                    clampInt(heightOf(m_pageLines) + qint64(m_page.TopMargin) + m_page.BottomMargin));

    // The page shows the page-time values and no display formats; the lines
    // themselves keep theirs (header and footer lines serve every page).
    struct Saved
    {
        TReportCell *cell;
        QString text;
        QString format;
    };
    QList<Saved> saved;
    for (TReportLine *line : std::as_const(m_pageLines))
        for (TReportCell *c : std::as_const(line->Cells)) {
            const QString text = pageText(c, pageNumber, pageTotal);
            if (text == c->Text && c->DisplayFormat.isEmpty())
                continue;
            saved.append({c, c->Text, c->DisplayFormat});
            c->Text = text;
            c->DisplayFormat.clear();
        }
    ReportPageSettings settings = m_page;
    settings.BodyLineCount = m_bodyLineCount;
    const bool ok = report_stream::write(stream, start, settings, m_pageLines);
    for (const Saved &s : std::as_const(saved)) {
        s.cell->Text = s.text;
        s.cell->DisplayFormat = s.format;
    }
    return ok;
}

bool TReportRunTime::SelectPage(int n)
{
    if (n < 1 || n > m_pages.size())
        return false;
    QByteArray bytes = m_pages.at(n - 1);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadPage(buffer, 0);
}

bool TReportRunTime::LoadPage(QIODevice &stream, qint64 start)
{
    report_stream::ReadResult result;
    report_stream::read(stream, start, nullptr, result);
    if (!result.ok()) {
        ShowPlain(QStringLiteral("格式不正确..."));
        return false;
    }
    QList<TReportLine *> lines = result.takeLines();
    for (TReportLine *line : std::as_const(lines))
        for (TReportCell *c : std::as_const(line->Cells))
            c->DisplayFormat.clear();
    m_page = result.Settings;
    m_buildWidth = m_page.PageWidth;
    m_buildHeight = m_page.PageHeight;
    m_bodyLineCount = m_page.BodyLineCount;
    setPageLines(std::move(lines), true);
    LayoutPageLines();
    return true;
}
