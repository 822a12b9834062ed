// The bounds of one workbook read: the flag another thread sets to stop it,
// and the cells and the memory it may hold, each refusal naming its bound.
// Books written by libxlsxwriter (its formulas hold no result: the reader
// computes them) and by the tests' BIFF writer.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <atomic>
#include <string>
#include <thread>

#include "BiffWorkbook.h"
#include "platform/WorkbookReader.h"

using WorkbookReader::ErrorKind;
using WorkbookReader::Limit;

namespace {

class WorkbookReadBoundsTest : public ::testing::Test
{
protected:
    // `rows` rows below a header: a number in A, and in B a formula of
    // `refs` references joining cells of column A ("x"&A2 for one), each
    // reference fixed ("$A$2") when `fixed`.
    QString writeFormulaRows(const char *name, int rows, int refs = 1, bool fixed = false)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 0, 0, "No", nullptr);
        worksheet_write_string(ws, 0, 1, "F", nullptr);
        for (int r = 1; r <= rows; ++r) {
            worksheet_write_number(ws, lxw_row_t(r), 0, r, nullptr);
            std::string f = refs == 1 ? "=\"x\"&A" + std::to_string(r + 1) : "=";
            for (int k = 0; refs > 1 && k < refs; ++k) {
                if (k)
                    f += '&';
                f += fixed ? "$A$" : "A";
                f += std::to_string(2 + (r - 1 + k) % rows);
            }
            worksheet_write_formula(ws, lxw_row_t(r), 1, f.c_str(), nullptr);
        }
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

    QTemporaryDir m_dir;
};

// A formula's row is counted as the cells it holds, once each: the header's
// two, and a number and a formula a row.
TEST_F(WorkbookReadBoundsTest, EachCellIsCountedOnce)
{
    const QString book = writeFormulaRows("rows.xlsx", 2000);
    WorkbookReader::Limits limits;
    limits.maxCells = 2 + 2 * 2000;
    const auto fits = WorkbookReader::readFile(book, limits);
    ASSERT_TRUE(fits.ok()) << fits.detail.toStdString();
    EXPECT_EQ(fits.table.rowCount(), 2000);
    EXPECT_EQ(fits.table.value(1999, 1), "x2000");
    limits.maxCells -= 1;
    const auto over = WorkbookReader::readFile(book, limits);
    EXPECT_EQ(over.error, ErrorKind::TooLarge);
    EXPECT_EQ(over.limit, Limit::Cells);

    // The same in an .xls whose formulas have no saved result.
    biff_test::Writer xls;
    xls.text(0, 0, QStringLiteral("No"));
    xls.text(0, 1, QStringLiteral("F"));
    for (int row = 1; row <= 500; ++row) {
        xls.number(row, 0, row);
        const QByteArray ref = QByteArray(1, 0x24) + biff_test::Writer::le16(quint16(row)) + biff_test::Writer::le16(0);
        xls.formulaNumber(row, 1, 0, biff_test::Writer::General,
                          QByteArray("\x17\x01\x00x", 4) + ref + QByteArray(1, 0x08));
    }
    limits.maxCells = 2 + 2 + 2 * 500; // its two header texts are shared strings, counted too
    const auto xlsFits = WorkbookReader::readXls(xls.stream(), limits);
    ASSERT_TRUE(xlsFits.ok()) << xlsFits.detail.toStdString();
    EXPECT_EQ(xlsFits.table.value(499, 1), "x500");
}

// What the formulas' computation holds is charged to the memory bound, the
// expressions' references among it; the refusal names that bound. A formula
// filled down a column is held once for the column.
TEST_F(WorkbookReadBoundsTest, FormulasAreChargedToTheMemoryTheReadMayHold)
{
    const QString book = writeFormulaRows("refs.xlsx", 3000, 50);
    const QString fixed = writeFormulaRows("fixed.xlsx", 3000, 50, true);
    QString first;
    for (int k = 2; k < 52; ++k)
        first += QString::number(k - 1);
    for (const QString &b : {book, fixed}) {
        const auto whole = WorkbookReader::readFile(b);
        ASSERT_TRUE(whole.ok()) << whole.detail.toStdString();
        EXPECT_EQ(whole.table.value(0, 1), first);
    }

    WorkbookReader::Limits limits;
    // The table's cells (about 2 MB) fit, and so do the formulas that differ
    // only in their row, their text held once; not the formulas of
    // references fixed to other cells in each row, each text held (3000
    // texts of 50 references), with the values beside them.
    limits.maxHeldBytes = 3 * 1024 * 1024;
    const auto shared = WorkbookReader::readFile(book, limits);
    ASSERT_TRUE(shared.ok()) << shared.detail.toStdString();
    EXPECT_EQ(shared.table.value(0, 1), first);
    EXPECT_EQ(shared.table.value(2999, 1).left(8), "30001234");
    const auto over = WorkbookReader::readFile(fixed, limits);
    EXPECT_EQ(over.error, ErrorKind::TooLarge) << over.detail.toStdString();
    EXPECT_EQ(over.limit, Limit::HeldBytes);

    // Rows and the file's size are named as such.
    limits = {};
    limits.maxRows = 100;
    EXPECT_EQ(WorkbookReader::readFile(book, limits).limit, Limit::Rows);
    limits = {};
    limits.maxFileBytes = 1000;
    EXPECT_EQ(WorkbookReader::readFile(book, limits).limit, Limit::FileBytes);
}

// A sheet of a number and a formula in each of its rows is read with the
// formulas computed within the memory bound. The whole grid of them
// (1,048,575 rows, in the bench) fits the bound; a quarter of it fits a
// quarter of the bound.
TEST_F(WorkbookReadBoundsTest, AQuarterOfAGridOfFormulaRowsFitsAQuarterOfTheBound)
{
    const int rows = 1048576 / 4;
    const QString book = writeFormulaRows("quarter.xlsx", rows);
    WorkbookReader::Limits limits;
    limits.maxHeldBytes /= 4;
    const auto read = WorkbookReader::readFile(book, limits);
    ASSERT_TRUE(read.ok()) << read.detail.toStdString();
    ASSERT_EQ(read.table.rowCount(), rows);
    for (const int row : {0, 1, 4095, 65534, 65535, 131072, rows - 1}) {
        EXPECT_EQ(read.table.value(row, 0), QString::number(row + 1));
        EXPECT_EQ(read.table.value(row, 1), "x" + QString::number(row + 1));
        EXPECT_FALSE(read.table.isError(row, 1));
    }
}

// Formulas filled down a column are held once for the column and computed
// for each cell: references without "$" move with the cell, fixed ones stay,
// a reference inside a quoted text is text, ROW of a cell is its row, and a
// formula may use the one above it.
TEST_F(WorkbookReadBoundsTest, FormulasFilledDownAColumnAreComputedForEachCell)
{
    const QString path = m_dir.filePath(QStringLiteral("filled.xlsx"));
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    const char *const titles[] = {"A", "B", "C", "D", "E", "F", "G"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    const int rows = 300;
    for (int r = 1; r <= rows; ++r) {
        const std::string at = std::to_string(r + 1), above = std::to_string(r);
        worksheet_write_number(ws, lxw_row_t(r), 0, 10 * r, nullptr);
        worksheet_write_formula(ws, lxw_row_t(r), 1, ("=A" + at + "*2").c_str(), nullptr);
        worksheet_write_formula(ws, lxw_row_t(r), 2, ("=$A$2+A" + at).c_str(), nullptr);
        worksheet_write_formula(ws, lxw_row_t(r), 3, ("=\"A" + at + " \"&a" + at).c_str(), nullptr);
        worksheet_write_formula(ws, lxw_row_t(r), 4, ("=ROW(A" + at + ")+A" + at).c_str(), nullptr);
        worksheet_write_formula(ws, lxw_row_t(r), 5, ("=SUM(A$2:A" + at + ")").c_str(), nullptr);
        worksheet_write_formula(ws, lxw_row_t(r), 6, r == 1 ? "=B2" : ("=G" + above + "+B" + at).c_str(), nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const auto read = WorkbookReader::readFile(path);
    ASSERT_TRUE(read.ok()) << read.detail.toStdString();
    ASSERT_EQ(read.table.rowCount(), rows);
    for (int row = 0; row < rows; ++row) {
        const int r = row + 1, a = 10 * r;
        EXPECT_EQ(read.table.value(row, 1), QString::number(2 * a));
        EXPECT_EQ(read.table.value(row, 2), QString::number(10 + a));
        EXPECT_EQ(read.table.value(row, 3), QStringLiteral("A%1 %2").arg(r + 1).arg(a));
        EXPECT_EQ(read.table.value(row, 4), QString::number(r + 1 + a));
        EXPECT_EQ(read.table.value(row, 5), QString::number(10 * r * (r + 1) / 2));
        EXPECT_EQ(read.table.value(row, 6), QString::number(20 * r * (r + 1) / 2));
        for (int col = 1; col < 7; ++col)
            EXPECT_FALSE(read.table.isError(row, col)) << row << "," << col;
    }
}

// The stop flag ends a read, set before it or by another thread while a
// large sheet is read there, its rows scanned by the reader's own threads.
TEST_F(WorkbookReadBoundsTest, TheStopFlagEndsTheRead)
{
    const QString book = writeFormulaRows("big.xlsx", 100000);
    std::atomic<bool> stop{true};
    WorkbookReader::Limits limits;
    limits.stop = &stop;
    EXPECT_EQ(WorkbookReader::readFile(book, limits).error, ErrorKind::Stopped);
    biff_test::Writer xls;
    xls.text(0, 0, QStringLiteral("No"));
    xls.number(1, 0, 1);
    EXPECT_EQ(WorkbookReader::readXls(xls.stream(), limits).error, ErrorKind::Stopped);

    // Read on a worker thread as the import windows read it, stopped from
    // this one as soon as it began.
    stop = false;
    WorkbookReader::Result stopped;
    std::thread stoppedReader([&] { stopped = WorkbookReader::readFile(book, limits); });
    stop = true;
    stoppedReader.join();
    EXPECT_EQ(stopped.error, ErrorKind::Stopped);
    // Not stopped, the same read gives the table.
    stop = false;
    WorkbookReader::Result result;
    std::thread reader([&] { result = WorkbookReader::readFile(book, limits); });
    reader.join();
    ASSERT_TRUE(result.ok()) << result.detail.toStdString();
    EXPECT_EQ(result.table.value(99999, 1), "x100000");
}

} // namespace
