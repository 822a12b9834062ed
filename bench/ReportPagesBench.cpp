// Paginating a list report: a template with a page header, a detail line of
// six cells, page totals, page numbers and a grand total, laid out over the
// records of a detail query on A4 pages, text measured with the screen fonts.
//
//   report-pages [ROWS]  (standard, 10,000 rows) the counting pass, the
//                        writing pass into page streams, and reading every
//                        page back, with pages per second of each
#include "BenchRegistry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "platform/UserPrompts.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportRunTime.h"
#include "reports/ReportStream.h"

namespace {

QByteArray listTemplate()
{
    // Each row is a cell's text, display format and width. Every line adds up to 630 wide. The
    // footer and grand-total first cells are 390 wide, which is 60 + 110 + 220, the first three
    // detail columns, so the amount total falls under the amount column. The last 150 covers
    // quantity plus date (60 + 90).
    const struct {
        const char *text;
        const char *format;
        int width;
    } header[] = {{"<单位名称>", "", 300}, {"档案清单", "", 200}, {"<DATE>", "", 130}},
      titles[] = {{"序号", "", 60},  {"档案编号", "", 110}, {"档案名称", "", 220},
                  {"金额", "", 90},  {"数量", "", 60},      {"日期", "", 90}},
      detail[] = {{"`序号", "", 60},          {"[档案编号]", "", 110}, {"[档案名称]", "", 220},
                  {"[金额]", "#,##0.00", 90}, {"[数量]", "", 60},      {"[日期]", "", 90}},
      pageFooter[] = {{"本页小计", "", 390}, {"`SUMPAGE(4)", "#,##0.00", 90}, {"`SUMPAGE(5)", "", 150}},
      numbers[] = {{"`PAGENUM/", "", 630}},
      grand[] = {{"合计", "", 390}, {"`SUM(4)", "#,##0.00", 90}, {"`SUM(5)", "", 150}};
    QList<TReportLine *> lines;
    auto add = [&](const auto &cells) {
        auto *line = new TReportLine;
        // Cells are placed edge to edge from 77, each left being the previous left plus its width.
        // The detail columns start at 77, 137, 247, 467, 557 and 617, and the row ends at 707.
        int left = 77;
        for (const auto &c : cells) {
            auto *cell = new TReportCell;
            cell->SetLine(line);
            cell->Left = left;
            cell->Width = c.width;
            cell->Text = QString::fromUtf8(c.text);
            cell->DisplayFormat = QString::fromUtf8(c.format);
            // A cell is measured only after its line, text and format are set. The line is
            // refreshed once, after all its cells are appended.
            cell->Measure();
            line->Cells.append(cell);
            left += c.width;
        }
        line->Refresh();
        lines.append(line);
    };
    add(header);
    add(titles);
    add(detail);
    add(pageFooter);
    add(numbers);
    add(grand);
    // The lines are owned here and freed once serialised. Only the returned bytes reach
    // LoadFromBytes.
    const QByteArray bytes = report_stream::write(ReportPageSettings(), lines);
    qDeleteAll(lines);
    return bytes;
}

int reportPages(const QStringList &args)
{
    const int rows = args.isEmpty() ? 10000 : args.first().toInt();
    // A non-numeric argument also lands here, because toInt returns 0 for it.
    if (rows <= 0) {
        std::fprintf(stderr, "usage: report-pages [ROWS]\n");
        return 2;
    }
    // Prompts print to stderr and are answered with Ok, so no dialog waits for a user during the
    // run.
    UserPrompts::setMessageHandler([](const UserPrompts::Message &m) {
        std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
        return QMessageBox::Ok;
    });
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    db.exec("CREATE TABLE DETAIL (ARCHIVE_ID VARCHAR(20), ARCHIVE_NAME VARCHAR(180), AMOUNT FLOAT,"
            " QTY INTEGER, DATE_FIELD1 DATE)");
    // For example, x = 3 gives 'WS-000003', year 2003, amount 3.75, quantity 3 and date
    // 2020-01-04. The six-digit zero padding keeps ORDER BY ARCHIVE_ID in counter order up to
    // 999,999 rows.
    db.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                           "INSERT INTO DETAIL SELECT 'WS-' || printf('%06d', x), "
                           "'关于市财政局' || (2000 + x % 25) || '年度预算执行情况的报告（第' || x || '号）', "
                           "x * 1.25, x % 17, date('2020-01-01', '+' || (x % 1500) || ' days') FROM c")
                .arg(rows));
    SqlQuery detail;
    detail.setDatabase(&db);
    detail.SQL().setText("SELECT * FROM DETAIL ORDER BY ARCHIVE_ID");
    detail.Open();

    auto fields = makeSharedArray<TPrintFields>();
    const char *names[][2] = {{"ARCHIVE_ID", "档案编号"}, {"ARCHIVE_NAME", "档案名称"},
                              {"AMOUNT", "金额"},         {"QTY", "数量"},
                              {"DATE_FIELD1", "日期"}};
    for (const auto &n : names)
        fields->push_back({QString::fromUtf8(n[0]), QString::fromUtf8(n[1]), "D", false, true});

    TReportRunTime rt;
    rt.PrintFields = fields;
    rt.SetVarValue(QStringLiteral("单位名称"), QStringLiteral("市档案馆"));
    rt.RegisterDataSet("D", &detail);
    // A template that fails to load ends the run with 1 before anything is timed.
    if (!rt.LoadFromBytes(listTemplate()))
        return 1;

    QElapsedTimer t;
    t.start();
    // The counting pass must run first, because its page count is passed to the writing pass.
    const int pages = rt.BuildPages(false, 0);
    const double countSec = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    rt.BuildPages(true, pages);
    const double writeSec = double(t.nsecsElapsed()) / 1e9;
    qint64 bytes = 0;
    // This sums the sizes of all stored page streams for the size report.
    for (const QByteArray &p : rt.Pages())
        bytes += p.size();
    t.restart();
    // Pages are numbered from 1 to PageCount, and each SelectPage reads one page back.
    for (int n = 1; n <= rt.PageCount(); ++n)
        rt.SelectPage(n);
    const double readSec = double(t.nsecsElapsed()) / 1e9;

    bench::report("report-pages rows", rows, "rows");
    bench::report("report-pages pages", pages, "pages");
    bench::report("report-pages counting pass", pages / countSec, "pages/s");
    bench::report("report-pages writing pass", pages / writeSec, "pages/s");
    bench::report("report-pages both passes", pages / (countSec + writeSec), "pages/s");
    bench::report("report-pages reading pages back", pages / readSec, "pages/s");
    bench::report("report-pages page streams", double(bytes) / 1024.0 / 1024.0, "MiB");
    bench::report("report-pages peak memory", bench::peakMemoryMiB(), "MiB");
    // The exit code is 0 only when the counting pass's page count matches the pages held after
    // writing.
    return pages == rt.PageCount() ? 0 : 1;
}

} // namespace

VEL_BENCH_SCENARIO("report-pages", "[ROWS]", true, reportPages);
