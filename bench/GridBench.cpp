// The list grid over a large register, and a picture of a small one.
//
//   grid              (standard) 100,000 records in a temporary database: open
//                     the grid with footers (sum and count), scroll from the
//                     top to the bottom a page at a time, resize a column;
//                     prints each time
//   grid-shot FILE    a grid with Chinese captions, a money column in ledger
//                     boxes, a memo column and a footer, saved as a PNG
//                     (run under xvfb-run with QT_QPA_PLATFORM=xcb to see it
//                     as a window on a real display server)
#include "BenchRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "framework/VelNDBGrid.h"
#include "platform/ChineseFonts.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/SqlQuery.h"

namespace {

// fill cycles through these six names, giving record i Names[i % 6].
const QStringList Names = {QStringLiteral("关于城建档案整理的通知"), QStringLiteral("二〇二三年度财务凭证"),
                           QStringLiteral("科技项目验收报告"),     QStringLiteral("土地征用批复文件"),
                           QStringLiteral("人事任免决定"),         QStringLiteral("工程竣工图纸")};

void fill(Database &db, int records)
{
    db.exec(QStringLiteral("CREATE TABLE LEDGER (ARCHIVE_ID VARCHAR(20), ARCHIVE_NAME VARCHAR(80), "
                           "AMOUNT FLOAT, PAGES INTEGER, NOTE TEXT)"));
    // All inserts run in one transaction, so 100,000 rows commit once instead of once per
    // statement.
    inTransaction(db, [&] {
        auto st = db.prepare(QStringLiteral("INSERT INTO LEDGER VALUES (:ID, :NAME, :AMOUNT, :PAGES, :NOTE)"));
        for (int i = 0; i < records; ++i) {
            // IDs are zero-padded to six digits: record 0 becomes WS-000001 and record 99,999
            // becomes WS-100000.
            st->bind(QStringLiteral("ID"), QStringLiteral("WS-%1").arg(i + 1, 6, 10, QLatin1Char('0')));
            st->bind(QStringLiteral("NAME"), Names[i % Names.size()]);
            // (i × 7919) % 1,000,000 / 100 spreads amounts over 0 to 9,999.99, and every
            // thirteenth record has 2,500 subtracted. For example, i = 13 gives 102,947 → 1,029.47
            // − 2,500 = −1,470.53. These negative amounts are what runShot colours.
            st->bind(QStringLiteral("AMOUNT"), double((i * 7919) % 1000000) / 100.0 - (i % 13 == 0 ? 2500.0 : 0));
            // Pages run from 1 to 200. For example, i = 1 gives 32.
            st->bind(QStringLiteral("PAGES"), (i * 31) % 200 + 1);
            // Every record with i % 3 == 0 gets a null NOTE, so the memo column has gaps.
            st->bind(QStringLiteral("NOTE"), i % 3 ? QStringLiteral("卷内文件齐全，已按年度装订成册，存放于二号库房第三排。")
                                                   : QVariant());
            st->step();
            // reset after step lets the one prepared statement be rebound for the next row.
            st->reset();
        }
    });
}

TFieldsDataArray ledgerFields()
{
    TFieldsDataArray a = makeSharedArray<TFieldsData>();
    // Only money columns get MoneyStyle, 10 money digits and field type "N". All others are type
    // "C" with no digits.
    auto add = [&](const char *name, const char *label, const char *footer = "", bool money = false) {
        TFieldsData e;
        e.FieldName = QString::fromLatin1(name);
        e.DisplayLabel = QString::fromUtf8(label);
        e.FooterKind = QString::fromUtf8(footer);
        e.MoneyStyle = money;
        e.MoneyDigits = money ? 10 : 0;
        e.FieldType = money ? QStringLiteral("N") : QStringLiteral("C");
        a->push_back(e);
    };
    // ARCHIVE_ID shows a caption in the footer, ARCHIVE_NAME counts, and AMOUNT and PAGES sum.
    add("ARCHIVE_ID", "档案编号", "合计");
    add("ARCHIVE_NAME", "档案名称", "@Count");
    add("AMOUNT", "金额（元）", "@Sum", true);
    add("PAGES", "页数", "@Sum");
    add("NOTE", "备注");
    return a;
}

// Members are destroyed in reverse order: source, then query, then db, then dir. This way the data
// source goes before its query, and the database closes before its temporary folder is removed.
struct Sample
{
    QTemporaryDir dir;
    Database db;
    std::unique_ptr<SqlQuery> query;
    std::unique_ptr<DataSource> source;
};

// The query is returned unopened, so callers can bind the grid first and time the Open.
std::unique_ptr<Sample> openSample(int records)
{
    auto s = std::make_unique<Sample>();
    s->db.open(s->dir.path());
    fill(s->db, records);
    s->query = std::make_unique<SqlQuery>();
    s->query->setDatabase(&s->db);
    s->query->SQL().setText(QStringLiteral("SELECT * FROM LEDGER"));
    s->source = std::make_unique<DataSource>(s->query.get());
    return s;
}

void configure(TVelGridBase &grid, const TFieldsDataArray &fields)
{
    grid.FieldsData = fields;
    grid.setFooterRowCount(1);
    grid.setSumListActive(true);
    grid.setFont(QFont(QStringLiteral("宋体"), 10));
    grid.setTitleFont(QFont(QStringLiteral("宋体"), 10));
}

double ms(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

int runGrid(const QStringList &)
{
    auto s = openSample(100000);
    TVelNDBGrid grid;
    grid.setObjectName(QStringLiteral("DBGrid1"));
    grid.SetFieldsData(ledgerFields());
    configure(grid, grid.FieldsData);
    grid.resize(900, 600);
    grid.setDataSource(s->source.get());
    grid.show();
    QApplication::processEvents();

    QElapsedTimer t;
    t.start();
    s->query->Open();
    grid.setLayoutApplied(false);
    grid.ApplyColumnSettings();
    const double opened = ms(t);
    // repaint paints at once rather than queueing, so total − opened measures the first paint.
    grid.viewport()->repaint();
    grid.footerWidget()->repaint();
    const double total = ms(t);
    bench::report(QStringLiteral("grid open 100000 records (query and columns)"), opened, QStringLiteral("ms"));
    bench::report(QStringLiteral("grid first paint with footers"), total - opened, QStringLiteral("ms"));
    bench::report(QStringLiteral("grid open with footers in all"), total, QStringLiteral("ms"));
    t.restart();
    grid.SumList().RecalcAll();
    bench::report(QStringLiteral("grid footer recalculation (sum, count, sum)"), ms(t), QStringLiteral("ms"));
    std::printf("  footer: %s | %s | %s\n", grid.FooterText(1).toUtf8().constData(),
                grid.FooterText(2).toUtf8().constData(), grid.FooterText(3).toUtf8().constData());

    QScrollBar *bar = grid.verticalScrollBar();
    int pages = 0;
    t.restart();
    // Moves one page step at a time until the bar reaches its maximum, painting each page.
    // std::max(1, pages) avoids dividing by zero when all rows fit on one page.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        grid.viewport()->repaint();
        ++pages;
    }
    const double scroll = ms(t);
    bench::report(QStringLiteral("grid scroll top to bottom"), scroll, QStringLiteral("ms"));
    bench::report(QStringLiteral("grid scroll per page"), scroll / std::max(1, pages), QStringLiteral("ms"));
    bench::report(QStringLiteral("grid pages scrolled"), pages, QString());
    bar->setValue(0);
    grid.viewport()->repaint();
    t.restart();
    bar->setValue(bar->maximum());
    grid.viewport()->repaint();
    bench::report(QStringLiteral("grid jump from top to bottom"), ms(t), QStringLiteral("ms"));

    t.restart();
    // The widths run 60, 80, …, 260, which is the eleven widths named in the report.
    for (int w = 60; w <= 260; w += 20) {
        grid.horizontalHeader()->resizeSection(2, w);
        grid.viewport()->repaint();
        grid.footerWidget()->repaint();
    }
    bench::report(QStringLiteral("grid resize a column (11 widths, repainted)"), ms(t), QStringLiteral("ms"));
    bench::report(QStringLiteral("grid footer recalculations in the run"), grid.SumList().RecalcCount(), QString());
    bench::report(QStringLiteral("grid peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));
    return 0;
}

int runShot(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: grid-shot FILE.png\n");
        return 2;
    }
    // Six records give one negative amount: record 0 has 0 − 2,500 = −2,500.00. Records 0 and 3
    // have no note.
    auto s = openSample(6);
    QWidget window;
    window.setWindowTitle(QStringLiteral("档案明细"));
    window.resize(760, 330);
    TVelNDBGrid grid(&window);
    grid.setObjectName(QStringLiteral("DBGrid1"));
    grid.SetFieldsData(ledgerFields());
    configure(grid, grid.FieldsData);
    grid.setForce100Rows(true);
    grid.setGeometry(0, 0, 760, 330);
    grid.setDataSource(s->source.get());
    // Draws the text of any row with a negative AMOUNT in dark blue, which here is only record 0.
    grid.OnApplyCellAttr = [](TVelGridBase *, Field *, TGridCellCanvas &c, TGridDrawState) {
        if (c.Value(QStringLiteral("AMOUNT")).toDouble() < 0)
            c.FontColor = QColor(0, 0, 160);
    };
    s->query->Open();
    grid.ApplyColumnSettings();
    grid.setColumnWidth(1, 180);
    grid.setColumnWidth(2, 140);
    grid.setColumnWidth(4, 160);
    window.show();
    // On a display server the picture is what the screen shows; offscreen,
    // the window paints itself into it.
    QPixmap shot;
    // On a display server, events are pumped for 1.5 s in 50 ms slices so the window is mapped and
    // painted before the screen is grabbed.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        shot = window.screen()->grabWindow(window.winId());
    } else {
        QApplication::processEvents();
        shot = window.grab();
    }
    // QPixmap::save picks the image format from the file's suffix.
    if (!shot.save(args.first())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.first()));
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(args.first()), shot.width(), shot.height());
    return 0;
}

} // namespace

// Only grid passes true, matching its "(standard)" mark in the header comment.
VEL_BENCH_SCENARIO("grid", "", true, runGrid);
VEL_BENCH_SCENARIO("grid-shot", "FILE.png", false, runShot);
