#pragma once
// The fixed list reports of the windows (the user list, the archive-type
// lists): a small banded report laid out in millimetres and painted with
// QPainter. A report holds its bands (title, page header, column header,
// detail, summary, page footer), each with labels, data fields and system
// values (page number, page count, print date, running row number, report
// title); Prepare() walks the data set once and lays the rows out into pages,
// giving the report's printer object: the finished pages as lists of texts and
// lines, which the preview window shows and which print on any printer.
//
// Pages are laid out with fixed figures: a page holds the title band (first
// page only), the page header and column header, then detail rows while they
// fit above the page footer and, when RowsPerPage is set, no more than that
// many; the summary follows the last row, on a new page when it does not fit.
// An empty data set still gives one page with its headers and footer.
#include <QDate>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class DataSet;
class QImage;
class QPainter;
class QPrinter;
class TListReport;

enum class TListBandKind { Title, PageHeader, ColumnHeader, Detail, Summary, PageFooter };

enum class TListItemKind {
    Label,       // Text
    Field,       // the row's display text of FieldName (detail band)
    PageNumber,  // Text followed by the page's number
    PageCount,   // Text followed by the number of pages
    Date,        // Text followed by the print date
    RowNumber,   // the row's running number, from 1 (detail band)
    ReportTitle, // the report's title
    Line,        // a straight line from the top left to the bottom right of Rect
};

struct TListReportItem
{
    TListItemKind Kind = TListItemKind::Label;
    QString Name;      // to find the item again (ItemByName)
    QString Text;
    QString FieldName;
    QRectF Rect;       // millimetres, inside the band (left and top from the band's corner)
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    std::optional<QFont> Font; // else TitleFont for the report title, the report's Font otherwise
    bool Frame = false;        // a thin box around the item; the text keeps 1 mm from its sides
};

struct TListReportBand
{
    TListBandKind Kind = TListBandKind::Detail;
    double Height = 0; // millimetres
    QList<TListReportItem> Items;
};

// One column of a list: a framed heading over framed cells of one field (or
// of the running row number when FieldName is empty and Numbered is set).
struct TListColumn
{
    QString FieldName;
    QString Caption;
    double Width = 30; // millimetres
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool Numbered = false;
};

// One thing drawn on a finished page, in millimetres from the paper's corner.
struct TListDrawOp
{
    enum Kind { DrawText, DrawLine, DrawFrame };
    Kind What = DrawText;
    QRectF Rect;
    QString Text;
    QFont Font;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    TListBandKind Band = TListBandKind::Detail;
    QString Name;  // the item's name
    int Row = -1;  // 0-based data row of a detail op
};

struct TListPage
{
    int FirstRow = 0; // 0-based
    int RowCount = 0;
    QList<TListDrawOp> Ops;

    // The texts of the page's ops of one band, in order.
    QStringList texts(TListBandKind band) const;
    // The text of the op made from the named item ("" when there is none).
    QString textOf(const QString &name) const;
};

// The report's printer object: the prepared pages. Shared by the report and
// every preview showing them, so a preview outlives the window whose report
// it shows.
class TListReportPrinter
{
public:
    QString Title;
    QPageSize PageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QList<TListPage> Pages;
    QPointer<TListReport> Report;

    int PageCount() const { return int(Pages.size()); }
    // The paper in millimetres as it lies (landscape swaps the sides).
    QSizeF PaperMm() const;

    // Paints one page (0-based) with the painter's origin at the paper's
    // corner and the given device pixels per millimetre.
    void PaintPage(QPainter &painter, int index, double pxPerMmX, double pxPerMmY) const;
    // Sets the printer's paper to the report's and paints every page on it.
    // False when the printer could not start.
    bool PrintOn(QPrinter &printer) const;
    // Prints on the current printer. When that prints to PDF without a file,
    // the user names the file first; false when that is refused or the job
    // fails (the failure is shown).
    bool Print() const;
    // One page as a picture at `dpi` dots per inch, white paper.
    QImage RenderPage(int index, int dpi) const;
};

class TListReport : public QObject
{
    Q_OBJECT
public:
    explicit TListReport(QObject *owner = nullptr);

    QPointer<::DataSet> DataSet;
    QString ReportTitle;
    QFont Font;
    QFont TitleFont;
    QPageSize PageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    // Millimetres from the paper's edges.
    double LeftMargin = 20;
    double TopMargin = 15;
    double RightMargin = 10;
    double BottomMargin = 15;
    // Detail rows on one page at most; 0: as many as fit.
    int RowsPerPage = 0;
    // The date printed by Date items; today when not set.
    QDate PrintDate;
    // References to bands stay valid while bands are added.
    std::list<TListReportBand> Bands;

    // The report's preview event: it hands over the prepared pages. Without
    // a handler Preview() opens a preview window of its own.
    std::function<void(const std::shared_ptr<TListReportPrinter> &)> OnPreview;

    // Adds a band (at most one of each kind; a second replaces the first).
    TListReportBand &AddBand(TListBandKind kind, double height);
    TListReportBand *Band(TListBandKind kind);
    // Lays the columns out side by side from the left margin: the column
    // header band (headings centred, `headerHeight` high) and the detail band
    // (`rowHeight` high), both replaced. Cell texts keep 1 mm from the frame.
    void SetColumns(const QList<TListColumn> &columns, double headerHeight, double rowHeight);
    // The first item of that name in any band.
    TListReportItem *ItemByName(const QString &name);

    // Lays the data set's rows out into pages. The data set's cursor is left
    // where it was; a closed or missing data set gives no rows.
    std::shared_ptr<TListReportPrinter> Prepare();
    // Prepares and hands the pages to OnPreview (or a preview window).
    void Preview();
    // Prepares and prints on the current printer.
    bool Print();

    // The text of a page's system value, as Prepare writes it.
    static QString systemText(const TListReportItem &item, int pageNumber, int pageCount, const QString &date,
                              int rowNumber, const QString &title);
};

namespace list_report {

// How rows fall into pages: the first row and the row count of each page.
// `available` is the height between the margins, `fixedFirst` and `fixedOther`
// what the bands other than detail and summary take on the first and the
// other pages (footer included), `detail` one row's height.
struct PagePlan
{
    int FirstRow = 0;
    int RowCount = 0;
    bool Summary = false;
};
QList<PagePlan> planPages(int rows, double available, double fixedFirst, double fixedOther, double detail,
                          double summary, bool hasSummary, int rowsPerPage);

} // namespace list_report
