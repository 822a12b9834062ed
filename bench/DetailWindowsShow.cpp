// detail-windows-show [SECONDS]: the detail list over a small register, its
// editor, then the import window over it, empty and then with a sample workbook open, each left on the
// screen for SECONDS (3 by default) so that it can be looked at or captured.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchRegistry.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "records/DetailImport.h"
#include "records/EditArchivesDetailForm.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "records/SelectArchivesDetailForm.h"

// This function is defined in DetailImportBench.cpp; it returns 0 when the workbook is written.
int writeDetailSample(const QString &path, int rows); // DetailImportBench.cpp

namespace {

// Keeps the event loop running for `seconds`, so the windows paint and respond. Each pass waits at
// most 50 ms, so the loop ends at most about 50 ms late.
void pump(double seconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < qint64(seconds * 1000))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

int showWindows(const QStringList &args)
{
    // A fractional value such as 0.5 is accepted. A value that is not a number gives 0, and the
    // windows are then closed without any events being processed.
    const double seconds = args.isEmpty() ? 3 : args[0].toDouble();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Database &db = Database::instance();
    // The database lives in the temporary folder, which is deleted when `dir` goes out of scope,
    // after db.close.
    db.open(dir.path());
    CurrentUserID = QStringLiteral("u01");
    CurrentUserName = QStringLiteral("张三");
    CurrentUserIsAdmin = true;
    ArchiveIdCaption = QStringLiteral("档案编号");
    ArchiveNameCaption = QStringLiteral("档案名称");
    DetailTitle = QStringLiteral("档案明细资料");
    db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) VALUES "
                           "('A240101000001', 'WS-2024-001', '基建项目竣工验收档案')"));
    // These rows define the columns the list and editor show. The FIELD_ORDER values 1 to 5 and 21
    // set their order.
    db.exec(QStringLiteral("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                           "FIELD_FIND_TYPE, FIELD_DISPLAY_WIDTH, FIELD_ORDER) VALUES "
                           "('DETAIL_ARCHIVE_ID', '资料编号', 'String', 'T', 12, 1),"
                           "('DETAIL_ARCHIVE_NAME', '资料名称', 'String', 'T', 40, 2),"
                           "('DETAIL_DATE_FIELD1', '形成日期', 'Date', 'D', 10, 3),"
                           "('DETAIL_TEXT_FIELD1', '责任者', 'String', 'DT', 12, 4),"
                           "('DETAIL_NUMBER_FIELD1', '页数', 'Float', 'T', 8, 5),"
                           "('DETAIL_TEXT_NOTE', '备注', 'String', 'T', 30, 21)"));
    const char *names[] = {"施工图设计说明", "竣工验收报告", "监理工作总结", "工程质量评估报告", "隐蔽工程验收记录",
                           "材料检验报告", "施工日志", "设计变更通知单"};
    // Adds 24 details to the one archive record. For example, i = 5 gives number 0005, record id
    // C240320000005, name names[5] and 3 + 35 % 40 = 38 pages; i = 8 wraps around to names[0].
    for (int i = 1; i <= 24; ++i)
        db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, "
                               "DETAIL_RECORD_ID, DETAIL_ARCHIVE_NAME, DETAIL_DATE_FIELD1, DETAIL_TEXT_FIELD1, "
                               "DETAIL_NUMBER_FIELD1, CREATE_NAME, CREATE_DATE) VALUES ('A240101000001', :N, :R, :M, "
                               "'2024-03-15', '第一项目部', :P, '张三', '2024-03-20')"),
                {{QStringLiteral("N"), QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))},
                 {QStringLiteral("R"), QStringLiteral("C2403200000%1").arg(i, 2, 10, QLatin1Char('0'))},
                 {QStringLiteral("M"), QString::fromUtf8(names[i % 8])},
                 {QStringLiteral("P"), 3 + (i * 7) % 40}});

    SqlQuery master;
    master.SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE"));
    master.Open();
    auto *list = TVelAppPopForm::Create<TSelectArchivesDetailForm>();
    // The list keeps a pointer to `master`. The list is deleted below, before `master` goes out of
    // scope at the end of this function.
    list->MasterDataSet = &master;
    TProgramRights rights;
    rights.Add = rights.Print = rights.Currency = true;
    list->Rights = rights;
    list->show();
    pump(seconds);
    // The editor over the list's first record.
    auto *editor = TVelBaseForm::Create<TEditArchivesDetailForm>(list);
    editor->EditDataSet = list->Query;
    editor->Rights = rights;
    editor->FieldQuery = list->QyFieldName;
    editor->ArchiveRecordId = QStringLiteral("A240101000001");
    editor->CheckRules = list->CheckRules;
    editor->show();
    pump(seconds);
    delete editor;

    const QString book = dir.filePath(QStringLiteral("明细.xlsx"));
    // A 200-row sample is written into the temporary folder so the import window has a workbook to
    // show.
    if (writeDetailSample(book, 200) != 0)
        return 1;
    auto *import = new TSelectArchivesDetailExcelIntoForm(list);
    import->ArchiveRecordId = QStringLiteral("A240101000001");
    import->TargetQuery = list->QyInto;
    import->show();
    pump(seconds); // before a workbook is chosen: the empty grid
    import->OpenWorkbook(book);
    pump(seconds);
    delete import;
    delete list;
    db.close();
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("detail-windows-show", "[SECONDS]", false, showWindows);
