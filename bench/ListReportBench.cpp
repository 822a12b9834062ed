// The fixed list reports: the user list as the users window lays it out (A4,
// 38 rows a page, title, headings, page footer) over a table of users.
//
//   list-report [ROWS]        (standard) 20,000 users: prepare the pages,
//                             paint every page into a PDF, peak memory
//   list-report-shot FILE.png one page at 96 dots per inch, to look at
//   list-preview-shot FILE.png the preview window showing the list
#include "BenchRegistry.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QCoreApplication>

#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "reports/ListReport.h"
#include "reports/ListReportPreview.h"
#include "reports/PrevForm.h"

namespace {

void fillUsers(Database &db, int rows)
{
    db.exec("CREATE TABLE U (USE_ID VARCHAR(6), USE_NAME VARCHAR(20), STOP_RIGHT VARCHAR(4), NOTE VARCHAR(30),"
            " CREATE_DATE DATE)");
    // Every row comes from one counter value x in a single statement. Every seventh user gets the
    // other status, notes cycle through nine groups, and creation dates cycle through 1,500 days
    // from 2020-01-01. For example, x = 14 gives 'U00014', the other status (14 % 7 = 0), group 6
    // (14 % 9 + 1) and 2020-01-15.
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                           "INSERT INTO U SELECT printf('U%05d', x), '操作员' || x,"
                           " CASE WHEN x % 7 = 0 THEN '停用' ELSE '有效' END, '档案室第' || (x % 9 + 1) || '组',"
                           " date('2020-01-01', '+' || (x % 1500) || ' days') FROM c")
                .arg(rows));
}

void buildUserList(TListReport &report, DataSet *data)
{
    // Only the pointer is stored, so the data set must stay open and alive for as long as the
    // report prepares pages from it.
    report.DataSet = data;
    report.ReportTitle = QStringLiteral("用户列表");
    // If each page holds exactly this many rows, the default 20,000 users fill 527 pages (20,000 /
    // 38 = 526.3, rounded up), and the 50-user shots get two pages.
    report.RowsPerPage = 38;
    TListReportBand &header = report.AddBand(TListBandKind::PageHeader, 16);
    TListReportItem title;
    title.Kind = TListItemKind::ReportTitle;
    title.Rect = QRectF(0, 0, 180, 12);
    title.Alignment = Qt::AlignCenter;
    header.Items << title;
    // Each column is a field name, a heading and a width. The widths 25 + 40 + 25 + 30 + 60 add up
    // to 180, the same width as the title rect above.
    report.SetColumns({{"USE_ID", QStringLiteral("用户编号"), 25},
                       {"USE_NAME", QStringLiteral("用户姓名"), 40},
                       {"STOP_RIGHT", QStringLiteral("用户状态"), 25},
                       {"CREATE_DATE", QStringLiteral("注册日期"), 30},
                       {"NOTE", QStringLiteral("备注"), 60}},
                      8, 6);
    TListReportBand &footer = report.AddBand(TListBandKind::PageFooter, 8);
    // Every footer item is 6 high at 1 below the band top, so it fits inside the 8-high footer
    // band. The left and width values set the pieces side by side; for example, the page-count
    // text spans 0 to 10 and its label spans 10 to 16.
    auto add = [&footer](TListItemKind kind, const QString &text, double left, double width) {
        TListReportItem i;
        i.Kind = kind;
        i.Text = text;
        i.Rect = QRectF(left, 1, width, 6);
        footer.Items << i;
    };
    add(TListItemKind::PageCount, QStringLiteral("共:"), 0, 10);
    add(TListItemKind::Label, QStringLiteral("页"), 10, 6);
    add(TListItemKind::PageNumber, QStringLiteral("第:"), 24, 10);
    add(TListItemKind::Label, QStringLiteral("页"), 34, 6);
    add(TListItemKind::Date, QStringLiteral("打印日期:"), 120, 60);
}

int listReportBench(const QStringList &args)
{
    // Only the first argument is read. A non-numeric argument becomes 0 rows through toInt.
    const int rows = args.isEmpty() ? 20000 : args.first().toInt();
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    fillUsers(db, rows);
    SqlQuery q;
    q.setDatabase(&db);
    q.SQL().setText("SELECT * FROM U ORDER BY USE_ID");
    q.Open();

    TListReport report;
    buildUserList(report, &q);
    QElapsedTimer t;
    t.start();
    // nsecsElapsed divided by 1e6 gives milliseconds with fractions, so a fast Prepare still shows
    // a nonzero time. Only Prepare falls inside this timing.
    const auto pages = report.Prepare();
    bench::report(QStringLiteral("prepare %1 rows (%2 pages)").arg(rows).arg(pages->PageCount()),
                  double(t.nsecsElapsed()) / 1e6, "ms");

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The PDF goes into the temporary folder, which is removed with dir when the function returns,
    // so its size is read below, before that happens.
    printer.setOutputFileName(dir.filePath("list.pdf"));
    t.restart();
    const bool printed = pages->PrintOn(printer);
    bench::report("print to PDF", double(t.nsecsElapsed()) / 1e6, "ms");
    bench::report("PDF size", double(QFileInfo(dir.filePath("list.pdf")).size()) / (1024.0 * 1024.0), "MiB");
    // This is taken last, after preparing and printing.
    bench::report("list report peak memory", bench::peakMemoryMiB(), "MiB");
    // The exit code depends only on PrintOn's result. The timings are reported either way.
    return printed ? 0 : 1;
}

int listReportShot(const QStringList &args)
{
    // Exit code 2 marks wrong usage, apart from 1 for a failed render or save.
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: list-report-shot FILE.png\n");
        return 2;
    }
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    fillUsers(db, 50);
    SqlQuery q;
    q.setDatabase(&db);
    q.SQL().setText("SELECT * FROM U ORDER BY USE_ID");
    q.Open();
    TListReport report;
    buildUserList(report, &q);
    // Page index 0 is rendered at 96 dots per inch. QImage::save picks the image format from the
    // file name's suffix.
    return report.Prepare()->RenderPage(0, 96).save(args.first()) ? 0 : 1;
}

int listPreviewShot(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: list-preview-shot FILE.png\n");
        return 2;
    }
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    // Fifty users give more than one 38-row page, so the Next click below has a page to move to.
    fillUsers(db, 50);
    SqlQuery q;
    q.setDatabase(&db);
    q.SQL().setText("SELECT * FROM U ORDER BY USE_ID");
    q.Open();
    TListReport report;
    buildUserList(report, &q);
    TPrevForm form;
    // A normal window state and a fixed 1000x720 size give the grabbed image the same dimensions
    // on every run.
    form.setWindowState(Qt::WindowNoState);
    form.resize(1000, 720);
    form.Button_Excel->setVisible(true);
    // The preview is handed the prepared pages directly, without going through a printer.
    form.OwnQRPre->SetQRPrinter(report.Prepare());
    form.show();
    form.Button_NextClick();
    // Pending events from show and the page change are handled before the window is grabbed into
    // the image.
    QCoreApplication::processEvents();
    return form.grab().save(args.first()) ? 0 : 1;
}

} // namespace

VEL_BENCH_SCENARIO("list-preview-shot", "FILE.png", false, listPreviewShot);
// Of the three, only list-report passes true, the one the header marks as standard; the shot
// scenarios need a file argument.
VEL_BENCH_SCENARIO("list-report", "[ROWS]", true, listReportBench);
VEL_BENCH_SCENARIO("list-report-shot", "FILE.png", false, listReportShot);
