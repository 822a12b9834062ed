// The workbook reader on sheets that once froze the import window, and its
// speed beside the Python readers xlrd (.xls) and openpyxl (.xlsx).
//
//   workbook-sample KIND FILE [N]  writes a sample workbook:
//       stray      two rows and one value in column XFD of row N (10000)
//       blank-run  a sheet whose rows are parted by N MiB of blanks (300)
//       wide       a header from A1 to XFD1 over N rows (1220: the most
//                  cells an import window shows)
//       rows       N rows of 10 columns (200000), .xlsx
//   workbook-open FILE     reads FILE and opens it as the import windows do
//                          (the data set over the sheet): times, peak memory
//   workbook [SECONDS]     the samples above, each read in a process of its
//                          own stopped after SECONDS (300); then a 200,000-row
//                          .xlsx against openpyxl and a 65,536-row .xls
//                          (written by LibreOffice from the .xlsx) against xlrd
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>
#include <xlsxwriter.h>
#include <zip.h>

#include "BenchRegistry.h"
#include "WorkbookFiles.h"
#include "platform/WorkbookDataSet.h"
#include "platform/WorkbookReader.h"

// A zip package of one worksheet part given whole, with its shared strings
// when they are given.
bool bench::writeSheetPackage(const QString &path, const QByteArray &sheet, const QByteArray &sharedStrings)
{
    // The parts go into the zip in the map's name order, so the package layout is the same on
    // every run; each part is the XML text given here, or the sheet and shared strings given by
    // the caller.
    std::map<std::string, QByteArray> parts;
    parts["_rels/.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>";
    parts["xl/workbook.xml"] =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The shared-strings relationship is added only under the same condition as the part itself
    // below, so the workbook never refers to a part the package lacks.
    parts["xl/_rels/workbook.xml.rels"] =
        QByteArray("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>")
        + (sharedStrings.isEmpty() ? QByteArray()
                                   : QByteArray("<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"))
        + "</Relationships>";
    parts["xl/worksheets/sheet1.xml"] = sheet;
    if (!sharedStrings.isEmpty())
        parts["xl/sharedStrings.xml"] = sharedStrings;
    // Any file already at `path` is removed first, so a write that fails at `zip_open` leaves no
    // file from an earlier run standing in its place.
    QFile::remove(path);
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto &[name, data] : parts) {
        // With freep 0, libzip does not take the buffer; it reads the bytes when the archive is
        // closed, so every QByteArray in `parts` must outlive `zip_close`, which holds because
        // `parts` lives to the end of the function.
        zip_source_t *src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        // On any failure `zip_discard` closes the archive without writing it, and the function
        // reports false.
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
            zip_discard(z);
            return false;
        }
        // Deflate at level 9 is what keeps the blank-run sample small on disk: hundreds of MiB of
        // spaces compress to a tiny part, as the size printed by the workbook scenario shows.
        zip_set_file_compression(z, zip_uint64_t(zip_name_locate(z, name.c_str(), 0)), ZIP_CM_DEFLATE, 9);
    }
    // Only `zip_close` writes the archive and reads the buffers, so a write error surfaces here as
    // a nonzero result.
    return zip_close(z) == 0;
}

// Runs the command with its output forwarded, stopped after `seconds`.
void bench::runBounded(const QString &title, const QString &program, const QStringList &args, int seconds)
{
    std::printf("-- %s\n", qPrintable(title));
    // Flushed before the child starts, since the child writes to the same output directly and the
    // title must come before its lines.
    std::fflush(stdout);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    // `waitForFinished` returns false on a timeout; the child is then killed and waited for again
    // so it is reaped before the time is reported.
    if (!p.waitForFinished(seconds * 1000)) {
        p.kill();
        p.waitForFinished();
        std::printf("did not finish within %d s\n", seconds);
    }
    // The time covers process start and, for a killed child, the whole `seconds` wait, so a
    // stopped run shows a figure near the limit.
    bench::report(QStringLiteral("whole process"), double(timer.nsecsElapsed()) / 1e6, QStringLiteral("ms"));
}

// `rows` rows of 10 columns of texts, dates and numbers, as libxlsxwriter writes them.
bool bench::writeRowsBook(const QString &path, int rows)
{
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter flushes each row as the next one begins, so rows must
    // be written in ascending order, as the loop below does; memory then stays flat however many
    // rows there are.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, "档案");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *heads[] = {"档案编号", "档案名称", "日期", "页数", "金额", "责任者", "密级", "保管期限", "盒号", "备注"};
    // The header fills row 0, so the data rows 1..rows make `rows + 1` rows in all; for example,
    // 65535 gives 65,536.
    for (int c = 0; c < 10; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), heads[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
        const std::string id = "WS-" + std::to_string(100000 + r);
        worksheet_write_string(ws, lxw_row_t(r), 0, id.c_str(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, r % 2 ? "关于档案整理工作的通知" : "基建项目设计图纸", nullptr);
        // Date serials cycle through 3000 values from 43000, shown with the date format: r = 1
        // gives 43001, r = 3000 gives 43000 again.
        worksheet_write_number(ws, lxw_row_t(r), 2, 43000 + r % 3000, date);
        worksheet_write_number(ws, lxw_row_t(r), 3, r % 300, nullptr);
        // A fractional amount; r = 3 gives 3.75.
        worksheet_write_number(ws, lxw_row_t(r), 4, r * 1.25, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 5, "办公室", nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 6, r % 3 ? "内部" : "秘密", nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 7, "永久", nullptr);
        // Integer division, so the number rises every 50 rows: r = 49 gives 0 and r = 50 gives 1.
        worksheet_write_number(ws, lxw_row_t(r), 8, r / 50, nullptr);
        // A text different in every row, so no two rows are equal in this column.
        worksheet_write_string(ws, lxw_row_t(r), 9, ("备注" + std::to_string(r)).c_str(), nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

namespace {

using bench::runBounded;

bool writePackage(const QString &path, const QByteArray &sheet) { return bench::writeSheetPackage(path, sheet); }

// `.arg(row)` fills every %1 at once; the two-string `.arg` then fills %2 and %3. The texts go
// into the XML unescaped, so callers pass only texts without markup characters.
QByteArray cellRow(int row, const char *a, const char *b)
{
    return QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>%2</t></is></c>"
                          "<c r=\"B%1\" t=\"inlineStr\"><is><t>%3</t></is></c></row>")
        .arg(row)
        .arg(QString::fromUtf8(a), QString::fromUtf8(b))
        .toUtf8();
}

const QByteArray SheetHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const QByteArray SheetTail = "</sheetData></worksheet>";

// XFD is the last column a sheet can have (16384), so a reader that spans the table to its
// farthest cell sees row × 16384 cells from three rows of data: row 10000 gives 163,840,000; row
// 1,048,576, the last row, gives about 17.2 billion.
bool writeStray(const QString &path, int row)
{
    return writePackage(path, SheetHead + cellRow(1, "档案编号", "档案名称") + cellRow(2, "WS-1", "合同")
                                  + QStringLiteral("<row r=\"%1\"><c r=\"XFD%1\"><v>1</v></c></row>").arg(row).toUtf8()
                                  + SheetTail);
}

// The header reaches XFD1, and rows 2..rows+1 each hold only their own number in column A; 1220
// gives 1221 rows × 16384 columns = 20,004,864 cell positions, with 1222 values.
bool writeWide(const QString &path, int rows)
{
    QByteArray sheet = SheetHead
                       + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>编号</t></is></c>"
                         "<c r=\"XFD1\" t=\"inlineStr\"><is><t>备注</t></is></c></row>";
    // Rows start at 2 because row 1 is the header, so `rows` counts only the data rows.
    for (int r = 2; r <= rows + 1; ++r)
        sheet += QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c></row>").arg(r).toUtf8();
    return writePackage(path, sheet + SheetTail);
}

bool writeBlankRun(const QString &path, int mib)
{
    QByteArray sheet = SheetHead + cellRow(1, "档案编号", "档案名称");
    // The spaces lie between two row elements, where XML allows whitespace, so the sheet stays
    // valid while its text grows by `mib` MiB; the qsizetype cast makes the multiplication wide,
    // since 2048 MiB would overflow int.
    sheet += QByteArray(qsizetype(mib) * 1024 * 1024, ' ');
    sheet += cellRow(2, "WS-1", "合同") + SheetTail;
    return writePackage(path, sheet);
}

int sample(const QStringList &args)
{
    // Exit 2 for a usage error, 1 for an unknown KIND or a failed write (`ok` stays false), and 0
    // on success.
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: workbook-sample stray|blank-run|wide|rows FILE [N]\n");
        return 2;
    }
    const bool hasN = args.size() > 2;
    // An N that is not a number reads as 0 and is used as given.
    const int n = hasN ? args[2].toInt() : 0;
    bool ok = false;
    if (args[0] == QLatin1String("stray"))
        ok = writeStray(args[1], hasN ? n : 10000);
    else if (args[0] == QLatin1String("blank-run"))
        ok = writeBlankRun(args[1], hasN ? n : 300);
    else if (args[0] == QLatin1String("wide"))
        ok = writeWide(args[1], hasN ? n : 1220);
    else if (args[0] == QLatin1String("rows"))
        ok = bench::writeRowsBook(args[1], hasN ? n : 200000);
    return ok ? 0 : 1;
}

// The peak resident memory of this process image, in MiB: VmHWM begins anew
// with the program (the peak getrusage gives would carry over the parent's
// across fork and exec).
double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return bench::peakMemoryMiB();
    // A line reads like "VmHWM:   204800 kB": the label is cut, the blanks trimmed, and the first
    // field taken in KiB, here giving 200 MiB.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    // Without a VmHWM line, the program's other measure is used.
    return bench::peakMemoryMiB();
}

int openBook(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: workbook-open FILE\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    WorkbookReader::Result read = WorkbookReader::readFile(args[0]);
    const double readMs = double(timer.nsecsElapsed()) / 1e6;
    bench::report(QStringLiteral("read"), readMs, QStringLiteral("ms"));
    // A refusal is an outcome of the bench, not a failure: it exits 0 and still reports the memory
    // the refused read took.
    if (!read.ok()) {
        std::printf("refused: %s (error kind %d, limit %d)\n", qPrintable(read.detail), int(read.error), int(read.limit));
        bench::report(QStringLiteral("peak memory"), peakResidentMiB(), QStringLiteral("MiB"));
        return 0;
    }
    std::printf("table: %d rows, %d columns\n", read.table.rowCount(), read.table.columnCount());
    // The first and last rows and the cells marked, to compare with what a spreadsheet program shows.
    int marked = 0;
    // Only the rows the table stores are walked; each cell's bool error mark adds 0 or 1.
    for (const WorkbookTable::Row &row : read.table.storedRows())
        for (const auto &cell : row.cells)
            marked += read.table.isError(row.index, cell.first);
    // Guarded because the last-row index `rowCount() - 1` would be -1 on an empty table.
    if (read.table.rowCount() > 0)
        std::printf("first row: %s\nlast row: %s\ncells marked as errors: %d\n",
                    qPrintable(read.table.rowValues(0).join(QStringLiteral(" | "))),
                    qPrintable(read.table.rowValues(read.table.rowCount() - 1).join(QStringLiteral(" | "))), marked);
    // Restarted so the data-set figure leaves out the read and the printing.
    timer.restart();
    WorkbookDataSet sheet;
    // The table is moved into a shared const table; `read.table` is not used after this.
    sheet.setTable(std::make_shared<const WorkbookTable>(std::move(read.table)));
    // Any exception from `Open` is caught, so the time and peak memory are still reported.
    try {
        sheet.Open();
    } catch (...) {
        std::printf("the data set refused the table\n");
    }
    bench::report(QStringLiteral("data set open"), double(timer.nsecsElapsed()) / 1e6, QStringLiteral("ms"));
    bench::report(QStringLiteral("peak memory"), peakResidentMiB(), QStringLiteral("MiB"));
    return 0;
}

// The timer starts before the module import, so the import is counted but not the interpreter
// start; every cell value is counted so the whole sheet is read, and peak memory is taken as in
// `peakResidentMiB`, falling back to `ru_maxrss` in KiB.
const char *const PeerScript = R"(
import resource, sys, time
kind, path = sys.argv[1], sys.argv[2]
t = time.perf_counter()
n = 0
if kind == 'xlrd':
    import xlrd
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        for v in sheet.row_values(r):
            n += 1
else:
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True, data_only=True)
    for row in book.worksheets[0].iter_rows(values_only=True):
        for v in row:
            n += 1
print('%s read: %.3f ms (%d cells)' % (kind, (time.perf_counter() - t) * 1000, n))
peak = [l for l in open('/proc/self/status') if l.startswith('VmHWM:')]
kib = int(peak[0].split()[1]) if peak else resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print('%s peak memory: %.3f MiB' % (kind, kib / 1024))
)";

int standard(const QStringList &args)
{
    const int seconds = args.isEmpty() ? 300 : args[0].toInt();
    // The temporary folder and every sample in it are removed when the function returns.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString self = QCoreApplication::applicationFilePath();
    // Each read runs in a fresh process of this same program, so a read that hangs is stopped
    // after `seconds`, and VmHWM measures that read alone.
    const auto run = [&](const QString &title, const QStringList &a) { runBounded(title, self, a, seconds); };

    const QString stray = dir.filePath(QStringLiteral("stray.xlsx"));
    const QString strayLast = dir.filePath(QStringLiteral("stray-last.xlsx"));
    const QString blanks = dir.filePath(QStringLiteral("blank-run.xlsx"));
    const QString wide = dir.filePath(QStringLiteral("wide.xlsx"));
    const QString rows = dir.filePath(QStringLiteral("rows.xlsx"));
    // Any sample that cannot be written ends the run with 1 before anything is timed.
    if (!writeStray(stray, 10000) || !writeStray(strayLast, 1048576) || !writeBlankRun(blanks, 300)
        || !writeWide(wide, 1220) || !bench::writeRowsBook(rows, 200000))
        return 1;
    std::printf("blank-run.xlsx: %lld bytes\n", static_cast<long long>(QFile(blanks).size()));
    run(QStringLiteral("2 rows and a value in XFD10000"), {QStringLiteral("workbook-open"), stray});
    run(QStringLiteral("2 rows and a value in XFD1048576"), {QStringLiteral("workbook-open"), strayLast});
    run(QStringLiteral("300 MiB of blanks between two rows"), {QStringLiteral("workbook-open"), blanks});
    run(QStringLiteral("a header from A1 to XFD1 over 1,220 rows"), {QStringLiteral("workbook-open"), wide});

    bench::readThrough(rows);
    run(QStringLiteral("200,000 rows of 10 columns, .xlsx"), {QStringLiteral("workbook-open"), rows});
    // `/usr/bin/python3` is preferred, and `python3` from PATH is used only when it is absent.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    runBounded(QStringLiteral("openpyxl (read-only) on the same file"), python,
               {QStringLiteral("-c"), QString::fromLatin1(PeerScript), QStringLiteral("openpyxl"), rows}, seconds);

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Without LibreOffice, the .xls comparison is skipped and the run still exits 0, since the
    // figures above stand.
    if (soffice.isEmpty()) {
        std::printf("soffice not found: the .xls figure needs LibreOffice to write the file\n");
        return 0;
    }
    const QString rowsXls = dir.filePath(QStringLiteral("rows-xls.xlsx"));
    // 65,535 data rows plus the header give 65,536 rows, the most rows a .xls sheet can hold.
    if (!bench::writeRowsBook(rowsXls, 65535))
        return 1;
    QProcess convert;
    // The `-env:UserInstallation` option gives LibreOffice a fresh profile inside the temporary
    // folder, so it neither uses nor waits on the user's own profile; `--convert-to xls` keeps the
    // base name, which is why the output is looked for as rows-xls.xls.
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                            QStringLiteral("--outdir"), dir.path(), rowsXls});
    const QString xls = dir.filePath(QStringLiteral("rows-xls.xls"));
    // Up to ten minutes are allowed; the file is also checked because soffice can finish without
    // writing it.
    if (!convert.waitForFinished(600000) || !QFile::exists(xls)) {
        std::printf("LibreOffice did not write the .xls\n");
        return 1;
    }
    bench::readThrough(xls);
    run(QStringLiteral("65,536 rows of 10 columns, .xls"), {QStringLiteral("workbook-open"), xls});
    runBounded(QStringLiteral("xlrd on the same file"), python,
               {QStringLiteral("-c"), QString::fromLatin1(PeerScript), QStringLiteral("xlrd"), xls}, seconds);
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("workbook-sample", "stray|blank-run|wide|rows FILE [N]", false, sample);
VEL_BENCH_SCENARIO("workbook-open", "FILE", false, openBook);
VEL_BENCH_SCENARIO("workbook", "[SECONDS]  (stray cell, blank run, against xlrd and openpyxl)", false, standard);
