// What reading an .xls costs whose formulas the reader computes (their
// results not saved, as LibreOffice converting without computing leaves
// them): time and peak memory of one read, in a process of its own.
//
//   formula-memory texts N [OUT.xls]   a text of 255 characters doubled up to
//       32,640 by a chain of formulas, N formulas joining "x" to it, and
//       formulas written before them that join 255 of them each
//       (CONCATENATE): every result a computation, kept as it is computed
//   formula-memory values N [OUT.xls]  N numbers (60,000 a column) and one
//       formula joining a text to the first of them: the sheet's values
//       read again for it
//   formula-memory chain N [OUT.xls]   a chain of N formulas, each joining
//       "x" to the one below it, written from its end
// The workbook is a bare stream of BIFF records (as the program's own
// export writes them), made by the tests' writer; OUT keeps it.
//
//   formula-memory bombs [OLD-BENCH]  the workbooks below written to a
//       temporary folder, each read (workbook-open) in a process of its
//       own, by this program and, when given, by an older build's bench: the
//       time, the peak memory, and the table or the refusal
//       refs     100,000 .xlsx formulas of 50 references each, no result saved
//       rows     700,000 rows of a number and a formula joining "x" to it
//       full     1,048,575 such rows (2.1 million cells)
//       strings  4.9 million shared strings, 10 of them used
//       joins    the 40,000 joins of `texts` above (.xls)
//   formula-memory write refs|rows|strings N OUT.xlsx  writes one of them
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "../tests/platform/BiffWorkbook.h"
#include "BenchRegistry.h"
#include "WorkbookFiles.h"
#include "platform/WorkbookReader.h"

namespace {

QByteArray ref(int row, int col)
{
    return QByteArray(1, char(0x24)) + biff_test::Writer::le16(quint16(row)) + biff_test::Writer::le16(quint16(col));
}
QByteArray str(const QByteArray &latin) { return QByteArray(1, 0x17) + char(latin.size()) + char(0) + latin; }
const QByteArray Join(1, 0x08);

QByteArray workbook(const QString &kind, int n)
{
    using W = biff_test::Writer;
    W w;
    w.text(0, 0, QStringLiteral("结果"));
    if (kind == QLatin1String("texts")) {
        // Rows 1 .. n/255+1: CONCATENATE of 255 of the joins each; then the
        // chain; then the joins.
        const int groups = (n + 254) / 255;
        const int chainAt = 1 + groups, joinsAt = chainAt + 8;
        for (int g = 0; g < groups; ++g) {
            QByteArray tokens;
            int count = 0;
            for (int i = g * 255; i < std::min(n, (g + 1) * 255); ++i, ++count)
                tokens += ref(joinsAt + i, 0);
            tokens += QByteArray(1, 0x42) + char(count) + W::le16(336);
            w.formulaNumber(1 + g, 0, 0, W::General, tokens);
        }
        w.formulaNumber(chainAt, 0, 0, W::General, str(QByteArray(255, 'a')));
        for (int i = 1; i < 8; ++i)
            w.formulaNumber(chainAt + i, 0, 0, W::General, ref(chainAt + i - 1, 0) + ref(chainAt + i - 1, 0) + Join);
        for (int i = 0; i < n; ++i)
            w.formulaNumber(joinsAt + i, 0, 0, W::General, ref(chainAt + 7, 0) + str("x") + Join);
    } else if (kind == QLatin1String("values")) {
        w.formulaNumber(1, 0, 0, W::General, str("No.") + ref(2, 0) + Join);
        for (int i = 0; i < n; ++i) // 60,000 rows a column (a BIFF8 sheet holds 65,536)
            w.number(2 + i % 60000, i / 60000, i + 1);
    } else {
        w.text(1, 0, QStringLiteral("s"));
        for (int i = 0; i < n; ++i)
            w.formulaNumber(n + 1 - i, 0, 0, W::General, ref(n - i, 0) + str("x") + Join);
    }
    return w.stream();
}

// An .xlsx bomb of `kind` with `n` rows (strings: shared strings).
bool writeXlsxBomb(const QString &kind, int n, const QString &path)
{
    const QByteArray head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>No</t></is></c>"
                            "<c r=\"B1\" t=\"inlineStr\"><is><t>F</t></is></c></row>";
    const QByteArray tail = "</sheetData></worksheet>";
    QByteArray sheet = head;
    QByteArray strings;
    if (kind == QLatin1String("strings")) {
        strings.reserve(qsizetype(n) * 24 + 200);
        strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (int i = 0; i < n; ++i)
            strings += "<si><t>s" + QByteArray::number(i) + "</t></si>";
        strings += "</sst>";
        for (int r = 2; r < 12; ++r)
            sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"s\"><v>"
                     + QByteArray::number(r - 2) + "</v></c></row>";
    } else {
        const bool refs = kind == QLatin1String("refs");
        sheet.reserve(qsizetype(n) * (refs ? 420 : 80));
        for (int r = 2; r < n + 2; ++r) {
            const QByteArray row = QByteArray::number(r);
            sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + row + "</v></c><c r=\"B" + row + "\"><f>";
            if (refs) {
                // 50 cells of column A from this row down, within the sheet.
                for (int k = 0; k < 50; ++k)
                    sheet += (k ? "&amp;A" : "A") + QByteArray::number(2 + (r - 2 + k) % n);
            } else {
                sheet += "\"x\"&amp;A" + row;
            }
            sheet += "</f></c></row>";
        }
    }
    return bench::writeSheetPackage(path, sheet + tail, strings);
}

// The bombs, each read in a process of its own by this build and an older one.
int bombs(const QStringList &args)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QProcess uptime;
    uptime.start(QStringLiteral("uptime"), {});
    uptime.waitForFinished();
    std::printf("load: %s", uptime.readAllStandardOutput().constData());
    struct Bomb
    {
        const char *title;
        const char *kind;
        int n;
        const char *file;
    };
    const Bomb list[] = {
        {"100,000 formulas of 50 references each", "refs", 100000, "refs.xlsx"},
        {"700,000 formula rows", "rows", 700000, "rows.xlsx"},
        {"1,048,575 rows of a number and a formula", "rows", 1048575, "full.xlsx"},
        {"4.9 million shared strings, 10 used", "strings", 4900000, "strings.xlsx"},
        {"40,000 joins of a text of 32,640 characters (.xls)", "texts", 40000, "joins.xls"},
    };
    const QString self = QCoreApplication::applicationFilePath();
    for (const Bomb &b : list) {
        const QString path = dir.filePath(QString::fromLatin1(b.file));
        if (QLatin1String(b.kind) == QLatin1String("texts")) {
            QFile out(path);
            const QByteArray bytes = workbook(QStringLiteral("texts"), b.n);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return 1;
        } else if (!writeXlsxBomb(QString::fromLatin1(b.kind), b.n, path)) {
            return 1;
        }
        std::printf("== %s: %s, %.1f MiB\n", b.title, b.file, double(QFile(path).size()) / 1024 / 1024);
        bench::readThrough(path);
        if (!args.isEmpty())
            bench::runBounded(QStringLiteral("before (%1)").arg(args[0]), args[0], {QStringLiteral("workbook-open"), path}, 600);
        bench::runBounded(QStringLiteral("now"), self, {QStringLiteral("workbook-open"), path}, 600);
    }
    return 0;
}

int formulaMemory(const QStringList &args)
{
    if (args.value(0) == QLatin1String("bombs"))
        return bombs(args.mid(1));
    if (args.value(0) == QLatin1String("write")) {
        if (args.size() != 4) {
            std::fprintf(stderr, "usage: formula-memory write refs|rows|strings N OUT.xlsx\n");
            return 2;
        }
        return writeXlsxBomb(args[1], args[2].toInt(), args[3]) ? 0 : 1;
    }
    const QString kind = args.value(0);
    if (args.size() < 2 || (kind != QLatin1String("texts") && kind != QLatin1String("values")
                            && kind != QLatin1String("chain"))) {
        std::fprintf(stderr, "usage: formula-memory texts|values|chain N [OUT.xls]\n");
        return 2;
    }
    const QByteArray bytes = workbook(kind, std::max(1, args[1].toInt()));
    if (args.size() > 2) {
        QFile out(args[2]);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "formula-memory: cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
    }
    const double before = bench::peakMemoryMiB();
    QElapsedTimer t;
    t.start();
    const WorkbookReader::Result r = WorkbookReader::readXls(bytes);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    int notHeld = 0;
    for (int row = 0; row < r.table.rowCount(); ++row)
        notHeld += r.table.value(row, 0) == WorkbookReader::notHeldText();
    bench::report(QStringLiteral("formula-memory file"), double(bytes.size()) / 1024 / 1024, QStringLiteral("MiB"));
    bench::report(QStringLiteral("formula-memory read"), ms, QStringLiteral("ms"));
    bench::report(QStringLiteral("formula-memory peak memory before the read"), before, QStringLiteral("MiB"));
    bench::report(QStringLiteral("formula-memory peak memory"), bench::peakMemoryMiB(), QStringLiteral("MiB"));
    bench::report(QStringLiteral("formula-memory refused as too large"), r.error == WorkbookReader::ErrorKind::TooLarge ? 1 : 0,
                  QStringLiteral(""));
    bench::report(QStringLiteral("formula-memory rows"), r.table.rowCount(), QStringLiteral("rows"));
    bench::report(QStringLiteral("formula-memory cells not held"), notHeld, QStringLiteral("cells"));
    if (!r.ok())
        std::fprintf(stderr, "formula-memory: %s\n", qPrintable(r.detail));
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("formula-memory", "texts|values|chain N [OUT.xls] | bombs [OLD-BENCH] | write KIND N OUT.xlsx", false,
                   formulaMemory);
