// The detail import from a workbook, timed beside the sqlite3 shell's
// `.import` of the same rows from a CSV file.
//
//   import-details FILE.xlsx FOLDER   imports into the details of the first
//                                     archive record of the database in FOLDER
//                                     with the mapping saved there
//   detail-import-sample FILE.xlsx [ROWS]  writes the sample workbook (20 columns)
//   detail-import-prepare FILE.xlsx FOLDER [ROWS]  the sample and a new database
//                                     for import-details
//   detail-import [ROWS]              both on a new database (10,000 rows)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <sys/resource.h>
#include <random>
#include <xlsxwriter.h>

#include "BenchRegistry.h"
#include "DetailImportTarget.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookReader.h"
#include "records/DetailImport.h"
#include "records/DetailRecords.h"

namespace {

// The 20 worksheet columns of the sample and the detail columns they fill.
const QList<DetailImport::Pair> &samplePairs()
{
    // The list is built once, on the first call, and then returned by reference. Its order is the
    // worksheet's column order, so writeSample's column indexes line up with it: 0 to 3 are the
    // four named pairs, 4 to 15 are the twelve text fields, 16 is the note, and 17 to 19 are the
    // three number fields.
    static const QList<DetailImport::Pair> pairs = [] {
        QList<DetailImport::Pair> p{{"DETAIL_ARCHIVE_ID", "资料编号"},
                                    {"DETAIL_ARCHIVE_NAME", "资料名称"},
                                    {"DETAIL_DATE_FIELD1", "形成日期"},
                                    {"DETAIL_DATE_FIELD2", "归档日期"}};
        // There are exactly 12 names, matching the loop bound below. Adding one means changing
        // both, and it shifts the note and number columns that writeSample fills by index.
        const char *texts[] = {"责任者", "文号", "密级", "保管期限", "载体", "页号", "件号", "盒号",
                               "全宗号", "目录号", "案卷号", "主题词"};
        // Field numbers start at 1: i = 0 gives DETAIL_TEXT_FIELD1 and i = 11 gives
        // DETAIL_TEXT_FIELD12.
        for (int i = 0; i < 12; ++i)
            p.append({QStringLiteral("DETAIL_TEXT_FIELD%1").arg(i + 1), QString::fromUtf8(texts[i])});
        p.append(DetailImport::Pair{"DETAIL_TEXT_NOTE", "备注"});
        // The three number pairs must stay last, because writeSample writes numeric cells only
        // into columns 17 to 19.
        p.append(DetailImport::Pair{"DETAIL_NUMBER_FIELD1", "页数"});
        p.append(DetailImport::Pair{"DETAIL_NUMBER_FIELD2", "份数"});
        p.append(DetailImport::Pair{"DETAIL_NUMBER_FIELD3", "金额"});
        return p;
    }();
    return pairs;
}

// Builds a string of `chars` characters, each picked from the fixed pool by `rng()` modulo the
// pool length. The same generator state gives the same text.
QString phrase(std::mt19937 &rng, int chars)
{
    static const QString pool = QStringLiteral("关于档案整理工作的通知年度总结会议纪要人事财务合同管理办公室技术资料"
                                               "基建项目设计图纸审计报告文书科研设备照片声像党群行政");
    QString s;
    for (int i = 0; i < chars; ++i)
        s += pool[int(rng() % unsigned(pool.size()))];
    return s;
}

// Writes a header row of the mapping's workbook column names, then rows 1 to `rows` of generated
// values. Returns false if the workbook cannot be created or if closing it fails.
bool writeSample(const QString &path, int rows)
{
    lxw_workbook_options options{};
    // In libxlsxwriter's constant-memory mode each row is flushed once a later row is started.
    // Cells must therefore be written in row order, which the loop below keeps.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, "明细");
    const auto &pairs = samplePairs();
    for (int c = 0; c < pairs.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), pairs[c].excelField.toUtf8().constData(), nullptr);
    // The seed is fixed and every row draws the same number of values. So two runs write the same
    // cells, and a smaller ROWS gives the first rows of a larger one.
    std::mt19937 rng(20241212);
    for (int r = 1; r <= rows; ++r) {
        auto put = [&](int c, const QString &text) {
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        };
        // The reference number is zero-padded to six digits; for example, r = 7 gives WJ-000007.
        put(0, QStringLiteral("WJ-%1").arg(r, 6, 10, QLatin1Char('0')));
        put(1, phrase(rng, 12));
        // Years run from 2010 to 2024, months from 01 to 12 and days from 01 to 28, so each date
        // exists in every month.
        put(2, QStringLiteral("20%1-%2-%3").arg(10 + int(rng() % 15)).arg(1 + int(rng() % 12), 2, 10, QLatin1Char('0'))
                   .arg(1 + int(rng() % 28), 2, 10, QLatin1Char('0')));
        put(3, QStringLiteral("2024-%1-15").arg(1 + int(rng() % 12), 2, 10, QLatin1Char('0')));
        for (int c = 4; c < 16; ++c)
            put(c, phrase(rng, 4));
        put(16, phrase(rng, 20));
        // Columns 17 and 18 get whole numbers from 0 to 499. Column 19 adds 0.25, so the amount
        // column always carries a fraction, for example 137.25.
        for (int c = 17; c < 20; ++c)
            worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), double(rng() % 500) + (c == 19 ? 0.25 : 0), nullptr);
    }
    // Closing the workbook is what writes the file, so its status is the result.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Quotes every field and doubles inner quotes, so a"b becomes "a""b". The header row comes first;
// the sqlite3 shell's `.import` takes it as the column names of the table it creates.
bool writeCsv(const WorkbookTable &table, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    auto csv = [](QString s) {
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    };
    QStringList header;
    for (const QString &n : table.columnNames())
        header << csv(n);
    out << header.join(QLatin1Char(',')) << '\n';
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (const QString &v : table.rowValues(r))
            cells << csv(v);
        out << cells.join(QLatin1Char(',')) << '\n';
    }
    return true;
}

// Deletes any earlier database first, so `.import` creates DETAIL_ROWS anew from the CSV header.
// The time includes starting the shell process. Returns -1 if the shell does not start, takes more
// than ten minutes, crashes or exits with a nonzero code.
double shellImportMs(const QString &csv, const QString &scratchFolder)
{
    const QString db = QDir(scratchFolder).filePath(QStringLiteral("shell-import.sqlite"));
    QFile::remove(db);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, QStringLiteral(".import --csv '%1' DETAIL_ROWS").arg(csv)});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

int importDetails(const QStringList &args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: import-details FILE.xlsx FOLDER\n");
        return 2;
    }
    // No person answers here: every message goes to the output.
    UserPrompts::setMessageHandler([](const UserPrompts::Message &m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return QMessageBox::Ok;
    });
    Database &db = Database::instance();
    db.open(args[1]);
    // The lowest archive record id is the target. With no records, MIN gives NULL, which becomes
    // an empty string, and the run exits with 1.
    const QString archive =
        db.scalar(QStringLiteral("SELECT MIN(ARCHIVE_RECORD_ID) FROM VEL_ARCHIVE_MASTER_TABLE")).toString();
    if (archive.isEmpty()) {
        std::fprintf(stderr, "import-details: no archive record in %s\n", qPrintable(args[1]));
        return 1;
    }
    // These defaults must be set before DetailImportTarget is built, because its constructor
    // copies CurrentUserName and SessionDate into the query and its insert rules.
    if (CurrentUserName.isEmpty())
        CurrentUserName = QStringLiteral("管理员");
    if (SessionDate.isEmpty())
        SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    // The timer starts before the workbook is read, so totalMs, and the rows-per-second figure
    // below, cover reading plus importing.
    QElapsedTimer timer;
    timer.start();
    const WorkbookReader::Result read = WorkbookReader::readFile(args[0]);
    if (!read.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(DetailImport::unreadableFileText(args[0])));
        return 1;
    }
    const double readMs = double(timer.nsecsElapsed()) / 1e6;

    // The detail list's import query, with its rules.
    bench::DetailImportTarget target(archive);
    TVelQuery &into = target.into;

    rusage before{}, after{};
    // RUSAGE_THREAD counts only this thread, between these two calls, so the user time, system
    // time and page-fault figures cover only DetailImport::run.
    getrusage(RUSAGE_THREAD, &before);
    const DetailImport::Result result =
        DetailImport::run(into, read.table, DetailImport::readMapping(db), archive);
    const double totalMs = double(timer.nsecsElapsed()) / 1e6;
    getrusage(RUSAGE_THREAD, &after);
    // For example, a = 2 s 900000 µs and b = 3 s 100000 µs gives 1000 − 800 = 200 ms; the negative
    // microsecond part is handled by the sum.
    auto ms = [](const timeval &a, const timeval &b) {
        return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_usec - a.tv_usec) / 1e3;
    };

    std::printf("rows imported: %d, failed: %d, blank rows skipped: %d%s\n", result.imported, result.failed,
                result.blankSkipped, result.stoppedAtBlankRun ? " (stopped at a blank run)" : "");
    bench::report(QStringLiteral("import-details read workbook"), readMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("import-details read and import"), totalMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("import-details import, user time"), ms(before.ru_utime, after.ru_utime),
                  QStringLiteral("ms"));
    bench::report(QStringLiteral("import-details import, system time"), ms(before.ru_stime, after.ru_stime),
                  QStringLiteral("ms"));
    bench::report(QStringLiteral("import-details import, page faults"), double(after.ru_minflt - before.ru_minflt),
                  QStringLiteral("faults"));
    bench::report(QStringLiteral("import-details rows per second"), result.imported / (totalMs / 1000.0),
                  QStringLiteral("rows/s"));

    // The CSV is written from the table already read, so the shell imports the same rows. The
    // scratch folder and its files are deleted when `scratch` goes out of scope.
    QTemporaryDir scratch;
    const QString csv = scratch.filePath(QStringLiteral("rows.csv"));
    if (!scratch.isValid() || !writeCsv(read.table, csv))
        return 1;
    const double shellMs = shellImportMs(csv, scratch.path());
    // A missing or failing shell is not treated as a failure: the run still exits with 0, after
    // its own figures have been reported.
    if (shellMs < 0) {
        std::printf("sqlite3 shell not found or failed: install the sqlite3 package\n");
        return 0;
    }
    bench::report(QStringLiteral("sqlite3 shell .import of the same rows from CSV"), shellMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("import / shell"), totalMs / shellMs, QStringLiteral("x"));
    // The aim is met when the import takes at most three times the shell's time; for example, 900
    // ms against a 320 ms shell is a ratio of 2.8, which is met.
    std::printf("aim (at most 3 times the shell): %s\n", totalMs <= 3 * shellMs ? "met" : "MISSED");
    return 0;
}

} // namespace

// Used by the window show as well.
int writeDetailSample(const QString &path, int rows)
{
    // Turns writeSample's result into an exit code: 0 when it succeeds, 1 when it fails.
    return writeSample(path, rows) ? 0 : 1;
}

namespace {

int writeSampleScenario(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: detail-import-sample FILE.xlsx [ROWS]\n");
        return 2;
    }
    // ROWS is parsed with toInt, so a value that is not a number gives 0, and the workbook then
    // holds only the header row.
    return writeSample(args[0], args.size() > 1 ? args[1].toInt() : 10000) ? 0 : 1;
}

// The sample workbook and a new database with one archive record and the
// sample's mapping, ready for import-details.
bool prepare(const QString &book, const QString &folder, int rows)
{
    if (!writeSample(book, rows) || !QDir().mkpath(folder))
        return false;
    // A database object separate from the shared instance is used here and closed before
    // returning, so a later import-details run opens the folder itself.
    Database db;
    db.open(folder);
    db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                           "VALUES ('A240101000001', 'WS-001', '基建项目档案')"));
    // The saved mapping is the same list whose names head the sample's columns, so every worksheet
    // column finds its detail field.
    DetailImport::saveMapping(db, samplePairs());
    db.close();
    return true;
}

int prepareScenario(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: detail-import-prepare FILE.xlsx FOLDER [ROWS]\n");
        return 2;
    }
    return prepare(args[0], args[1], args.size() > 2 ? args[2].toInt() : 10000) ? 0 : 1;
}

int standardRun(const QStringList &args)
{
    // A ROWS of zero, a negative number or anything that is not a number is rejected with exit
    // code 1.
    const int rows = args.isEmpty() ? 10000 : args[0].toInt();
    QTemporaryDir dir;
    if (!dir.isValid() || rows <= 0)
        return 1;
    const QString book = dir.filePath(QStringLiteral("details.xlsx"));
    const QString folder = dir.filePath(QStringLiteral("data"));
    if (!prepare(book, folder, rows))
        return 1;
    // In a process of its own, as the command is run.
    QProcess p;
    // The child process is this same program, running the import-details scenario. Its output
    // passes straight through, and its exit code becomes this scenario's result. If it runs longer
    // than ten minutes, the result is 1.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("import-details"), book, folder});
    if (!p.waitForFinished(600000))
        return 1;
    return p.exitCode();
}

} // namespace

VEL_BENCH_SCENARIO("import-details", "FILE.xlsx FOLDER", false, importDetails);
VEL_BENCH_SCENARIO("detail-import-sample", "FILE.xlsx [ROWS]", false, writeSampleScenario);
VEL_BENCH_SCENARIO("detail-import-prepare", "FILE.xlsx FOLDER [ROWS]", false, prepareScenario);
VEL_BENCH_SCENARIO("detail-import", "[ROWS]  (10,000 rows of 20 columns)", true, standardRun);
