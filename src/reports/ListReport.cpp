/*
 * Lays out a banded list report as pages of draw operations placed in millimetres, then paints
 * those pages to a printer or an image. TListReport holds bands of items. Prepare reads every
 * row's field texts from the data set, asks planPages how many rows each page takes, and emits
 * each band's items as TListDrawOp entries into the pages of a TListReportPrinter. PaintPage
 * scales millimetres to device units and serves Print, PrintOn and RenderPage alike. Preview and
 * Print both call Prepare first, and the texts are copied at that point.
 */
#include "reports/ListReport.h"

#include <QFileInfo>
#include <QImage>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <cmath>

#include "core/VelFun.h"
#include "platform/DataSet.h"
#include "platform/PrinterDevMode.h"
#include "platform/UserPrompts.h"
#include "reports/ExportSupport.h"
#include "reports/ListReportPreview.h"
#include "reports/PrevForm.h"

namespace list_report {

namespace {
// Heights are sums of millimetre figures; a row that fits to within this
// much still fits.
constexpr double Slack = 1e-6;
} // namespace

// Each page takes as many detail rows as fit in available minus that page's fixed height
// (fixedFirst on the first page), capped by rowsPerPage when it is positive. The summary goes on
// the last page if it fits there, otherwise on an extra page with no rows. Example: 10 rows,
// available 100, both fixed heights 20, detail 10: page one holds 8 rows and page two the last 2.
QList<PagePlan> planPages(int rows, double available, double fixedFirst, double fixedOther, double detail,
                          double summary, bool hasSummary, int rowsPerPage)
{
    QList<PagePlan> pages;
    int row = 0;
    bool first = true;
    // Negative counts become zero, so an empty data set still yields exactly one page with zero
    // rows.
    rows = std::max(rows, 0);
    for (;;) {
        const double fixed = first ? fixedFirst : fixedOther;
        const int remaining = rows - row;
        int fit = remaining;
        // A detail height of zero or less puts all remaining rows on this page.
        if (detail > 0) {
            // Slack keeps a row that overflows only by rounding error from moving to the next
            // page.
            const double f = std::floor((available - fixed + Slack) / detail);
            fit = f < 0 ? 0 : (f > double(remaining) ? remaining : int(f));
        }
        int n = std::min(remaining, fit);
        if (rowsPerPage > 0)
            n = std::min(n, rowsPerPage);
        // A row taller than the page goes on a page of its own.
        if (n <= 0 && remaining > 0)
            n = 1;
        PagePlan page{row, n, false};
        row += n;
        if (row < rows) {
            pages << page;
            first = false;
            continue;
        }
        if (hasSummary) {
            const double used = fixed + n * detail;
            // With n == 0 the summary stays on this rowless page, so an oversized summary never
            // adds a second empty page.
            if (used + summary <= available + Slack || n == 0) {
                page.Summary = true;
                pages << page;
            } else {
                pages << page;
                // The extra page starts at `rows` with zero rows, so Prepare puts only the
                // headers, the summary and the footer on it.
                pages << PagePlan{rows, 0, true};
            }
        } else {
            pages << page;
        }
        break;
    }
    return pages;
}

} // namespace list_report

// ---- pages ------------------------------------------------------------------------

QStringList TListPage::texts(TListBandKind band) const
{
    QStringList out;
    // Only the DrawText ops of that band are returned, in emission order; frames and lines are
    // skipped.
    for (const TListDrawOp &op : Ops)
        if (op.What == TListDrawOp::DrawText && op.Band == band)
            out << op.Text;
    return out;
}

QString TListPage::textOf(const QString &name) const
{
    // Returns the first matching text. For a detail item repeated on each row, that is the
    // earliest row on the page. The result is empty when nothing matches.
    for (const TListDrawOp &op : Ops)
        if (op.What == TListDrawOp::DrawText && op.Name == name)
            return op.Text;
    return QString();
}

QSizeF TListReportPrinter::PaperMm() const
{
    const QSizeF s = PageSize.size(QPageSize::Millimeter);
    // In landscape, width and height are swapped, so callers get the paper as it is printed.
    return Orientation == QPageLayout::Landscape ? s.transposed() : s;
}

void TListReportPrinter::PaintPage(QPainter &painter, int index, double sx, double sy) const
{
    // sx and sy are device units per millimetre. An out-of-range index paints nothing, and the
    // painter's state is restored afterwards.
    if (index < 0 || index >= Pages.size())
        return;
    painter.save();
    QPen pen(Qt::black);
    // A 0.2 mm line width, converted to device units.
    pen.setWidthF(0.2 * sx);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const TListDrawOp &op : Pages.at(index).Ops) {
        const QRectF r(op.Rect.x() * sx, op.Rect.y() * sy, op.Rect.width() * sx, op.Rect.height() * sy);
        switch (op.What) {
        case TListDrawOp::DrawText: {
            painter.setFont(op.Font);
            // A text wider than its box ends with the last whole character
            // that fits, not with half a character clipped at the edge.
            const QFontMetricsF fm(painter.font(), painter.device());
            QString text = op.Text;
            // Drops one character at a time until the text fits. When a chop leaves a high
            // surrogate at the end, that is chopped too, so no half pair is drawn.
            while (!text.isEmpty() && fm.horizontalAdvance(text) > r.width()) {
                text.chop(1);
                if (!text.isEmpty() && text.back().isHighSurrogate())
                    text.chop(1);
            }
            painter.drawText(r, int(op.Alignment) | Qt::TextSingleLine, text);
            break;
        }
        case TListDrawOp::DrawLine:
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case TListDrawOp::DrawFrame:
            painter.drawRect(r);
            break;
        }
    }
    painter.restore();
}

bool TListReportPrinter::PrintOn(QPrinter &printer) const
{
    // Full-page coordinates start at the paper's corner, which matches the margins Prepare has
    // already added to every op.
    printer.setFullPage(true);
    printer.setPageSize(PageSize);
    printer.setPageOrientation(Orientation);
    if (!Title.isEmpty())
        printer.setDocName(Title);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Logical dpi divided by 25.4 gives device units per millimetre; at 600 dpi one millimetre is
    // about 23.6 units.
    const double sx = printer.logicalDpiX() / 25.4;
    const double sy = printer.logicalDpiY() / 25.4;
    for (int i = 0; i < Pages.size(); ++i) {
        // Page breaks come only between pages; a failed break ends the job with false.
        if (i > 0 && !printer.newPage())
            return false;
        PaintPage(painter, i, sx, sy);
    }
    return painter.end();
}

bool TListReportPrinter::Print() const
{
    QPrinter &printer = printer_devmode::currentPrinter();
    const QString oldFile = printer.outputFileName();
    // A PDF printer with no file name asks for one. Cancelling returns false without printing, and
    // a name without a suffix gets ".pdf".
    if (printer.outputFormat() == QPrinter::PdfFormat && oldFile.isEmpty()) {
        UserPrompts::FileRequest request;
        request.mode = UserPrompts::FileRequest::SaveFile;
        request.title = QString::fromUtf8("打印到PDF文件");
        request.filter = QString::fromUtf8("PDF文件 (*.pdf)");
        QString name = UserPrompts::chooseFile(request);
        if (name.isEmpty())
            return false;
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".pdf");
        printer.setOutputFileName(name);
    }
    // The job takes the report's paper; the printer's own settings come back
    // afterwards, so the templates' page set-up sees what it set.
    const QPageLayout oldLayout = printer.pageLayout();
    const bool oldFullPage = printer.fullPage();
    const bool ok = PrintOn(printer);
    printer.setFullPage(oldFullPage);
    printer.setPageLayout(oldLayout);
    // The output name is put back as well, so a PDF name chosen here applies only to this job.
    printer.setOutputFileName(oldFile);
    if (!ok)
        ShowError(QString::fromUtf8("打印过程发生错误"));
    return ok;
}

QImage TListReportPrinter::RenderPage(int index, int dpi) const
{
    const QSizeF mm = PaperMm();
    const double s = dpi / 25.4;
    // The image is sized to the paper at dpi: A4 portrait at 96 dpi is 210 × 3.78 by 297 × 3.78,
    // rounded to 794 × 1123 px.
    QImage image(int(std::lround(mm.width() * s)), int(std::lround(mm.height() * s)), QImage::Format_RGB32);
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintPage(painter, index, s, s);
    return image;
}

// ---- the report ------------------------------------------------------------------

TListReport::TListReport(QObject *owner) : QObject(owner)
{
    // Items take the 10 pt Font unless they are ReportTitle items, which take the 16 pt TitleFont,
    // or carry a font of their own.
    Font = QFont(QString::fromUtf8("宋体"));
    Font.setPointSize(10);
    TitleFont = QFont(QString::fromUtf8("宋体"));
    TitleFont.setPointSize(16);
}

TListReportBand &TListReport::AddBand(TListBandKind kind, double height)
{
    // There is one band per kind. An existing band of that kind is reset to the new height with no
    // items, so calling twice discards the items added after the first call.
    for (TListReportBand &b : Bands)
        if (b.Kind == kind) {
            b = TListReportBand{kind, height, {}};
            return b;
        }
    Bands.push_back(TListReportBand{kind, height, {}});
    return Bands.back();
}

TListReportBand *TListReport::Band(TListBandKind kind)
{
    // Returns the first band of that kind, or null when there is none.
    for (TListReportBand &b : Bands)
        if (b.Kind == kind)
            return &b;
    return nullptr;
}

void TListReport::SetColumns(const QList<TListColumn> &columns, double headerHeight, double rowHeight)
{
    TListReportBand &header = AddBand(TListBandKind::ColumnHeader, headerHeight);
    TListReportBand &detail = AddBand(TListBandKind::Detail, rowHeight);
    double x = 0;
    // Each column adds a framed, centred heading and a framed cell, placed side by side from x 0;
    // widths 30 and 50 put the second column at 30. A Numbered column with no field name becomes a
    // row-number cell. The cell's Name is its field name, so ItemByName and textOf find cells by
    // field.
    for (const TListColumn &c : columns) {
        TListReportItem heading;
        heading.Kind = TListItemKind::Label;
        heading.Text = c.Caption;
        heading.Rect = QRectF(x, 0, c.Width, headerHeight);
        heading.Alignment = Qt::AlignCenter;
        heading.Frame = true;
        header.Items << heading;

        TListReportItem cell;
        cell.Kind = c.FieldName.isEmpty() && c.Numbered ? TListItemKind::RowNumber : TListItemKind::Field;
        cell.FieldName = c.FieldName;
        cell.Name = c.FieldName;
        cell.Rect = QRectF(x, 0, c.Width, rowHeight);
        cell.Alignment = c.Alignment;
        cell.Frame = true;
        detail.Items << cell;
        x += c.Width;
    }
}

TListReportItem *TListReport::ItemByName(const QString &name)
{
    // Bands are searched in order, and the first item with that name is returned, or null.
    for (TListReportBand &b : Bands)
        for (TListReportItem &i : b.Items)
            if (i.Name == name)
                return &i;
    return nullptr;
}

QString TListReport::systemText(const TListReportItem &item, int pageNumber, int pageCount, const QString &date,
                                int rowNumber, const QString &title)
{
    // Returns the item's text followed by the page number, page count, date, row number or title.
    // Field and Line items give empty text. A RowNumber item outside the detail band shows 0,
    // because those bands are emitted with row -1.
    switch (item.Kind) {
    case TListItemKind::Label: return item.Text;
    case TListItemKind::PageNumber: return item.Text + QString::number(pageNumber);
    case TListItemKind::PageCount: return item.Text + QString::number(pageCount);
    case TListItemKind::Date: return item.Text + date;
    case TListItemKind::RowNumber: return item.Text + QString::number(rowNumber);
    case TListItemKind::ReportTitle: return item.Text + title;
    case TListItemKind::Field:
    case TListItemKind::Line: break;
    }
    return QString();
}

namespace {

// Framed texts keep this many millimetres from the frame's sides.
constexpr double FrameInset = 1.0;

// A missing band counts as zero height, and a negative height is taken as zero.
double heightOf(const TListReportBand *band) { return band ? std::max(band->Height, 0.0) : 0.0; }

} // namespace

std::shared_ptr<TListReportPrinter> TListReport::Prepare()
{
    auto out = std::make_shared<TListReportPrinter>();
    out->Title = ReportTitle;
    out->PageSize = PageSize;
    out->Orientation = Orientation;
    out->Report = this;

    const TListReportBand *title = Band(TListBandKind::Title);
    const TListReportBand *pageHeader = Band(TListBandKind::PageHeader);
    const TListReportBand *columnHeader = Band(TListBandKind::ColumnHeader);
    const TListReportBand *detail = Band(TListBandKind::Detail);
    const TListReportBand *summary = Band(TListBandKind::Summary);
    const TListReportBand *footer = Band(TListBandKind::PageFooter);

    // The rows' field texts, read once without moving the data set's cursor.
    QList<const TListReportItem *> fieldItems;
    // Only the Field items of the detail band read data, and their order fixes where each text
    // sits in texts.
    if (detail)
        for (const TListReportItem &i : detail->Items)
            if (i.Kind == TListItemKind::Field)
                fieldItems << &i;
    int rows = 0;
    QStringList texts;
    // Without an active data set or a detail band there are no rows, and only the fixed bands are
    // printed.
    if (DataSet && DataSet->Active() && detail) {
        rows = DataSet->RecordCount();
        QList<const Field *> fields;
        for (const TListReportItem *i : std::as_const(fieldItems))
            fields << &exportField(*DataSet, i->FieldName);
        texts.reserve(qsizetype(rows) * fields.size());
        for (int r = 0; r < rows; ++r)
            for (const Field *f : std::as_const(fields))
                texts << DataSet->displayTextAt(r, f);
    }

    const QSizeF paper = out->PaperMm();
    const double available = paper.height() - TopMargin - BottomMargin;
    // The page header, column header and footer repeat on every page; the title appears only on
    // the first, so it is added to the first page's fixed height.
    const double everyPage = heightOf(pageHeader) + heightOf(columnHeader) + heightOf(footer);
    const auto plan = list_report::planPages(rows, available, everyPage + heightOf(title), everyPage,
                                             heightOf(detail), heightOf(summary), summary != nullptr,
                                             RowsPerPage);

    // PrintDate when it is valid, otherwise today, the same on every page.
    const QString date = DateToStr(PrintDate.isValid() ? PrintDate : QDate::currentDate());
    // The page count is known before any band is emitted, so PageCount items show the total.
    const int pageCount = int(plan.size());
    for (int p = 0; p < pageCount; ++p) {
        const list_report::PagePlan &pp = plan.at(p);
        TListPage page;
        page.FirstRow = pp.FirstRow;
        page.RowCount = pp.RowCount;
        // Each item is shifted by the left margin and the band's top. row is the data row in the
        // detail band and -1 elsewhere.
        auto emitBand = [&](const TListReportBand *band, double top, int row) {
            if (!band)
                return;
            int fieldIndex = 0;
            for (const TListReportItem &item : band->Items) {
                TListDrawOp op;
                op.Rect = item.Rect.translated(LeftMargin, top);
                op.Band = band->Kind;
                op.Name = item.Name;
                op.Row = row;
                op.Alignment = item.Alignment;
                op.Font = item.Font ? *item.Font
                                    : (item.Kind == TListItemKind::ReportTitle ? TitleFont : Font);
                if (item.Kind == TListItemKind::Line) {
                    op.What = TListDrawOp::DrawLine;
                    page.Ops << op;
                    continue;
                }
                if (item.Kind == TListItemKind::Field) {
                    // fieldIndex counts Field items in band order, the same order texts was filled
                    // in. A Field item in a band emitted with row -1 gets empty text.
                    op.Text = row >= 0 && !fieldItems.isEmpty()
                                  ? texts.at(qsizetype(row) * fieldItems.size() + fieldIndex)
                                  : QString();
                    ++fieldIndex;
                } else {
                    op.Text = systemText(item, p + 1, pageCount, date, row + 1, ReportTitle);
                }
                // A framed item emits its frame first, without text, and then its text narrowed by
                // FrameInset on each side.
                if (item.Frame) {
                    TListDrawOp frame = op;
                    frame.What = TListDrawOp::DrawFrame;
                    frame.Text.clear();
                    page.Ops << frame;
                    op.Rect.adjust(FrameInset, 0, -FrameInset, 0);
                }
                page.Ops << op;
            }
        };
        double y = TopMargin;
        if (p == 0) {
            emitBand(title, y, -1);
            y += heightOf(title);
        }
        emitBand(pageHeader, y, -1);
        y += heightOf(pageHeader);
        emitBand(columnHeader, y, -1);
        y += heightOf(columnHeader);
        for (int r = pp.FirstRow; r < pp.FirstRow + pp.RowCount; ++r) {
            emitBand(detail, y, r);
            y += heightOf(detail);
        }
        if (pp.Summary)
            emitBand(summary, y, -1);
        // The footer is pinned above the bottom margin, whatever the height of the rows above it.
        emitBand(footer, paper.height() - BottomMargin - heightOf(footer), -1);
        out->Pages << page;
    }
    return out;
}

void TListReport::Preview()
{
    const auto printer = Prepare();
    // OnPreview, when set, takes the prepared pages in place of the built-in preview. Otherwise a
    // parentless TPrevForm is created, given the pages and shown.
    if (OnPreview) {
        OnPreview(printer);
        return;
    }
    auto *form = new TPrevForm(nullptr);
    PrevForm = form;
    form->OwnQRPre->SetQRPrinter(printer);
    form->show();
}

// Prepares the pages again before printing, so the print shows the data set as it is at the time
// of the call.
bool TListReport::Print() { return Prepare()->Print(); }
