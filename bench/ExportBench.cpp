// The two exports of a large list: 60,000 records of twelve columns (Chinese
// titles, codes, dates, whole and decimal numbers), as the report dialog hands
// them over, with a numbered column, two labelled titles and a footer.
//
//   export   (standard) the worksheet file, then the .xlsx workbook (handed
//            to a desktop stand-in that opens nothing); time and peak memory
#include "BenchRegistry.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/DataEngine.h"
#include "platform/DesktopServices.h"
#include "platform/SqlQuery.h"
#include "platform/UserPrompts.h"
#include "reports/DatasetToExcel.h"
#include "reports/VelExcel.h"

namespace {

// Sixty thousand rows, each with twelve columns, are filled into table A and exported twice below.
constexpr int kRecords = 60000;

// Only the first twelve of the 48 entries are filled, in the order of the table's columns. Each
// gets its field name, an empty second value and the title 列1 to 列12; the other 36 keep their
// defaults.
TExcelFieldArray columnList()
{
    auto a = makeSharedArray<TExcelFieldName>(48);
    const char *fields[] = {"ARCHIVE_ID", "ARCHIVE_NAME", "TYPE_NAME", "KEEPER", "DATE_FIELD1", "DATE_FIELD2",
                            "NUMBER_FIELD1", "NUMBER_FIELD2", "PAGES", "BOX_NO", "TEXT_FIELD1", "TEXT_NOTE"};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        (*a)[i] = {QString::fromLatin1(fields[i]), QString(), QStringLiteral("列%1").arg(i + 1)};
    return a;
}

int exportBench(const QStringList &)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.path());
    db.exec("CREATE TABLE A (ARCHIVE_ID VARCHAR(20), ARCHIVE_NAME VARCHAR(180), TYPE_NAME VARCHAR(40),"
            " KEEPER VARCHAR(20), DATE_FIELD1 DATE, DATE_FIELD2 DATE, NUMBER_FIELD1 FLOAT, NUMBER_FIELD2 FLOAT,"
            " PAGES INTEGER, BOX_NO INTEGER, TEXT_FIELD1 VARCHAR(60), TEXT_NOTE VARCHAR(255))");
    // The recursive CTE counts x from 1 to kRecords. For x = 7 it gives 'WS2024-000007',
    // DATE_FIELD1 2001-01-08, NUMBER_FIELD1 8.75, PAGES 7 and BOX_NO 0, because 7 / 50 is integer
    // division. DATE_FIELD2 and NUMBER_FIELD2 stay NULL.
    db.exec(QStringLiteral(
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                "INSERT INTO A SELECT printf('WS2024-%06d', x), '关于档案管理系统第' || x || '卷文书档案的整理报告',"
                " '文书档案', '张三', date('2001-01-01', '+' || (x % 8000) || ' days'), NULL,"
                " x * 1.25, NULL, x % 300, x / 50, '永久', '备注：第' || x || '号案卷，纸质原件存于二号库房' FROM c")
                .arg(kRecords));

    SqlQuery q;
    q.setDatabase(&db);
    // The codes are zero-padded to six digits, so text order matches numeric order.
    q.SQL().setText("SELECT * FROM A ORDER BY ARCHIVE_ID");
    q.Open();

    // Every prompt is answered Ok, and every open request reports success without opening
    // anything, so neither export waits on a user.
    UserPrompts::setMessageHandler([](const UserPrompts::Message &) { return QMessageBox::Ok; });
    DesktopServices::setOpenHandler([](const QUrl &) { return true; });
    const TExcelFieldArray columns = columnList();
    auto titles = makeSharedArray<TExcelFieldName>();
    titles->push_back({QStringLiteral("WS2024"), QString(), QStringLiteral("档案编号")});
    titles->push_back({QStringLiteral("文书档案"), QString(), QStringLiteral("档案名称")});
    // Only index 1 of the two footer entries is set; entry 0 keeps its default.
    auto footers = makeSharedArray<TExcelFieldName>(2);
    (*footers)[1] = {QStringLiteral("2000"), QString(), QStringLiteral("合计")};

    TDatasetToExcel worksheet;
    worksheet.Dataset = &q;
    worksheet.ID = true;
    const QString xls = dir.filePath("list.XLS");
    QElapsedTimer t;
    t.start();
    // The timing uses nanoseconds divided by 1e6, so it is reported as fractional milliseconds.
    const bool written = worksheet.ExportToFile(xls, columns, titles, footers);
    bench::report("worksheet-file 60000 rows", double(t.nsecsElapsed()) / 1e6, "ms");
    bench::report("worksheet-file size", double(QFileInfo(xls).size()) / (1024.0 * 1024.0), "MiB");

    // The second exporter reads the same open query q as the first.
    TVelExcel excel;
    excel.DataSet = &q;
    excel.ReportName = QStringLiteral("档案资料");
    excel.ID = true;
    t.restart();
    excel.Export(columns, titles, footers);
    bench::report("xlsx-workbook 60000 rows", double(t.nsecsElapsed()) / 1e6, "ms");
    bench::report("xlsx-workbook size", double(QFileInfo(excel.LastWorkbook()).size()) / (1024.0 * 1024.0), "MiB");
    // The peak is read once, after both exports, so it is not split between them.
    bench::report("export peak memory", bench::peakMemoryMiB(), "MiB");

    // Both handlers are reset to empty after the exports.
    UserPrompts::setMessageHandler({});
    DesktopServices::setOpenHandler({});
    // The sizes are reported whatever happens, but success needs both the worksheet file written
    // and a non-empty workbook path.
    return written && !excel.LastWorkbook().isEmpty() ? 0 : 1;
}

} // namespace

VEL_BENCH_SCENARIO("export", "", true, exportBench);
