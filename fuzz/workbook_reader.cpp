// Fuzz target for the workbook reader. Three ways in:
//   - bytes that begin like a zip package are read as an .xlsx;
//   - bytes that begin like a compound file or a bare BIFF stream are read as
//     an .xls;
//   - bytes that begin with "@@" are parts of a package written out as text,
//     "@@name\n" followed by the part up to the next "\n@@"; the target packs
//     them into a zip itself, so that mutations reach the XML readers instead
//     of failing the zip's checksums.
// The limits are lowered so that the largest sheet an input may claim still
// reads at a speed the fuzzer can use; success must always mean a table that
// keeps its promises.
//
// An .xlsx worksheet is inflated in pieces of a few hundred bytes and cut
// into slices of a few dozen (both sizes taken from the input's length), not
// the 64 KiB pieces and 256 KiB slices a workbook is read in: slicing begins
// after the first piece, so only then do the worker threads scan slices of
// inputs as small as the fuzzer's, with the cuts falling everywhere.
#include <cstddef>
#include <cstdint>
#include <new>

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <zip.h>

#include "platform/WorkbookReader.h"
#include "platform/WorkbookReaderParts.h"

namespace {

WorkbookReader::Limits fuzzLimits()
{
    WorkbookReader::Limits l;
    l.maxFileBytes = 4 * 1024 * 1024;
    l.maxPartBytes = 4 * 1024 * 1024;
    l.maxZipEntries = 200;
    l.maxRows = 100000;
    l.maxColumns = 2000;
    l.maxCells = 100000;
    l.maxTextChars = 4 * 1024 * 1024;
    l.maxStyles = 5000;
    return l;
}

void check(const WorkbookReader::Result &r)
{
    if (!r.ok()) {
        if (r.detail.isEmpty())
            __builtin_trap(); // every failure says what went wrong
        return;
    }
    const WorkbookTable &t = r.table;
    if (t.columnCount() < 1 || t.rowCount() < 0)
        __builtin_trap();
    QSet<QString> names;
    for (const QString &n : t.columnNames()) {
        if (n.trimmed().isEmpty() || names.contains(n.toLower()))
            __builtin_trap(); // names are present and unique
        names.insert(n.toLower());
    }
    // The stored rows and cells in order and within the table (a walk of
    // every row's values would cost rows x columns: a few rows stand for them).
    int previousRow = -1;
    for (const WorkbookTable::Row &row : t.storedRows()) {
        if (row.index <= previousRow || row.index >= t.rowCount())
            __builtin_trap();
        previousRow = row.index;
        int previousCol = -1;
        for (const auto &[col, text] : row.cells) {
            if (col <= previousCol || col >= t.columnCount() || text.isEmpty() || t.value(row.index, col) != text)
                __builtin_trap();
            previousCol = col;
        }
    }
    for (int row : {0, t.rowCount() / 2, t.rowCount() - 1})
        if (row >= 0 && row < t.rowCount() && t.rowValues(row).size() != t.columnCount())
            __builtin_trap();
    if (!t.value(t.rowCount(), 0).isEmpty() || !t.value(0, t.columnCount()).isEmpty() || !t.value(-1, -1).isEmpty()
        || t.isError(-1, 0) || t.isError(0, t.columnCount()))
        __builtin_trap();
}

// Packs "@@name\n..." parts into a zip of stored entries.
QByteArray packParts(const QByteArray &text)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out)
        return {};
    zip_source_keep(out);
    zip_t *z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!z) {
        zip_source_free(out);
        zip_source_free(out);
        return {};
    }
    std::vector<QByteArray> keep;
    qsizetype at = 2;
    int count = 0;
    while (at <= text.size() && count < 50) {
        const qsizetype nameEnd = text.indexOf('\n', at);
        if (nameEnd < 0)
            break;
        const QByteArray name = text.mid(at, nameEnd - at);
        qsizetype next = text.indexOf("\n@@", nameEnd + 1);
        if (next < 0)
            next = text.size();
        keep.push_back(text.mid(nameEnd + 1, next - nameEnd - 1));
        if (zip_source_t *src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0)) {
            const zip_int64_t index = zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE);
            if (index < 0)
                zip_source_free(src);
            else
                zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        ++count;
        at = next + 3;
    }
    QByteArray bytes;
    if (zip_close(z) != 0) {
        zip_discard(z);
    } else if (zip_source_open(out) == 0) {
        zip_source_seek(out, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(out);
        zip_source_seek(out, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(qsizetype(size));
            if (zip_source_read(out, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(out);
    }
    zip_source_free(out);
    zip_error_fini(&err);
    return bytes;
}

// An .xlsx read as readXlsx reads it, but with the worksheet in small pieces
// and slices for the worker threads.
WorkbookReader::Result readXlsxInSlices(const QByteArray &bytes, const WorkbookReader::Limits &limits)
{
    using namespace WorkbookReader::detail;
    WorkbookReader::Result r;
    try {
        r.table = readXlsxPackage(bytes, limits, SheetScan{3, 16 + bytes.size() % 113, 64 + bytes.size() % 193});
    } catch (const Failure &f) {
        r.error = f.kind;
        r.detail = f.detail;
    } catch (const std::bad_alloc &) {
        r.error = WorkbookReader::ErrorKind::TooLarge;
        r.detail = QStringLiteral("out of memory");
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const WorkbookReader::Limits limits = fuzzLimits();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("@@")) {
        check(readXlsxInSlices(packParts(bytes), limits));
        return 0;
    }
    switch (WorkbookReader::detectFormat(bytes)) {
    case WorkbookReader::Format::Xlsx:
        check(readXlsxInSlices(bytes, limits));
        break;
    case WorkbookReader::Format::Xls:
        check(WorkbookReader::readXls(bytes, limits));
        break;
    case WorkbookReader::Format::Unknown:
        break;
    }
    return 0;
}
