/*
 * Rewrites workbook files so that tests can present them as another writer's output. withPart
 * copies an .xlsx package to a temporary folder, edits the zip archive there with libzip and reads
 * the result back. withGlobalsRecord walks the BIFF8 globals, splices a record in front of SST and
 * shifts every BOUNDSHEET sheet position before it by the inserted length. indexBooks combines
 * both and saves the results in a folder owned by the returned struct, so the paths last only as
 * long as that struct. Failures are reported as gtest expectations, not exceptions.
 */
#include "support/WorkbookVariants.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <zip.h>

#include <cstring>
#include <vector>

#include "platform/WorkbookReaderParts.h"

namespace workbook_variants {

QByteArray withPart(const QByteArray &xlsx, const char *name, const QByteArray &data)
{
    // The folder is removed on return, so the archive is written, edited, closed and read back
    // within this call.
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString file = saved(dir, QStringLiteral("book.xlsx"), xlsx);
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), 0, &err);
    EXPECT_NE(z, nullptr);
    if (!z)
        return {};
    // Only a null array means removal; an empty non-null one adds an empty part.
    if (data.isNull()) {
        const zip_int64_t at = zip_name_locate(z, name, 0);
        EXPECT_GE(at, 0) << name;
        EXPECT_EQ(zip_delete(z, zip_uint64_t(at)), 0);
    } else {
        // The last argument 0 leaves the buffer owned by `data`, which zip_close reads before this
        // call returns.
        zip_source_t *src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        EXPECT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

QByteArray appXml(const QByteArray &properties)
{
    return "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
           + properties + "</Properties>";
}

QByteArray withGlobalsRecord(QByteArray stream, const QByteArray &record)
{
    qsizetype at = 0, sst = -1;
    std::vector<qsizetype> boundSheets;
    // Each record is a 4-byte little-endian header (type, length) followed by the body; the walk
    // stops at the first SST.
    while (at + 4 <= stream.size() && sst < 0) {
        const quint16 type = quint16(quint8(stream[at]) | quint8(stream[at + 1]) << 8);
        const quint16 length = quint16(quint8(stream[at + 2]) | quint8(stream[at + 3]) << 8);
        if (type == 0x00FC)
            sst = at;
        else if (type == 0x0085)
            boundSheets.push_back(at + 4);
        at += 4 + length;
    }
    EXPECT_GE(sst, 0);
    // The first 4 bytes of each BOUNDSHEET body hold its sheet's stream position; inserting 12
    // bytes moves 2048 to 2060.
    for (const qsizetype b : boundSheets) {
        quint32 position;
        std::memcpy(&position, stream.constData() + b, 4);
        position += quint32(record.size());
        std::memcpy(stream.data() + b, &position, 4);
    }
    return stream.insert(sst, record);
}

QByteArray withExcelRecalcId(const QByteArray &stream)
{
    // Type 0x01C1, 8 bytes: the type again, a reserved 0, the engine.
    return withGlobalsRecord(stream, QByteArray::fromHex("c1010800c101000060690100"));
}

QByteArray workbookStream(const QString &xlsFile)
{
    QFile f(xlsFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << xlsFile.toStdString();
    return WorkbookReader::detail::compoundWorkbookStream(f.readAll());
}

QString saved(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) << path.toStdString();
    return path;
}

std::unique_ptr<IndexBooks> indexBooks(const QString &data)
{
    auto books = std::make_unique<IndexBooks>();
    EXPECT_TRUE(books->dir.isValid());
    books->excel = saved(books->dir, QStringLiteral("excel-index.xls"),
                         withExcelRecalcId(workbookStream(data + QStringLiteral("gnumeric-recalc-index.xls"))));
    QFile calc(data + QStringLiteral("calc-recalc-index.xlsx"));
    EXPECT_TRUE(calc.open(QIODevice::ReadOnly));
    books->unnamed =
        saved(books->dir, QStringLiteral("unnamed-index.xlsx"), withPart(calc.readAll(), "docProps/app.xml", QByteArray()));
    return books;
}

} // namespace workbook_variants
