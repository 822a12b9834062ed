// The longest wait of the window thread's events during the register's long
// jobs: the repair of every table (as the repair window runs it), the backup
// (the register's copy and the archive, then the packing), the restore, the
// staging import and the detail import of RECORDS rows, the detail import
// window over a workbook of RECORDS rows that are all refused (the import and
// its failure list, shown and closed), and the two deletions of the deletion
// window with their packing (the returned lendings of a year, then all
// archive data), on a generated register. `event-gaps RECORDS
// [BACKUP_RECORDS]`: every job but the backup on RECORDS records (default
// 100,000), the backup on BACKUP_RECORDS (default RECORDS). A timer that
// fires at every pass of the event loop measures the gaps; each job's longest
// is reported with its time.
#include "ArchiveRegister.h"
#include "BenchRegistry.h"
#include "DetailImportTarget.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include <QPushButton>
#include <QGroupBox>
#include <xlsxwriter.h>

#include "app/DataRebuildForm.h"
#include "app/DeleteDataForm.h"
#include "core/DataModule.h"
#include "core/DatabaseBackup.h"
#include "core/DatabaseRestore.h"
#include "core/GlobalVarUnit.h"
#include "core/VelBackupFile.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelPackTable.h"
#include "core/VelQuery.h"
#include "framework/ErrorMsgForm.h"
#include "framework/VelEdit.h"
#include "import/StagingImport.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookTable.h"
#include "records/DetailImport.h"
#include "records/DetailRecords.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"

namespace {

// The longest time between two passes of the event loop while it lives.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_total.start();
        m_timer.start();
    }
    // Reports "<job> longest event gap" and "<job> time", in milliseconds.
    void report(const char *job)
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_since.elapsed());
        bench::report(QStringLiteral("%1 longest event gap").arg(QString::fromUtf8(job)), double(m_longest), "ms");
        bench::report(QStringLiteral("%1 time").arg(QString::fromUtf8(job)), double(m_total.elapsed()), "ms");
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since, m_total;
    qint64 m_longest = 0;
};

// The answer of a clerk who goes on: 是 where the box asks, else 确定.
QMessageBox::StandardButton goOn(const UserPrompts::Message &m)
{
    return m.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
}

void registerOf(const QString &folder, int records)
{
    QDir().mkpath(folder);
    Database db;
    db.open(folder);
    bench::fillRegister(db, records);
}

// A sheet of `rows` rows under `titles`, every cell a text of its row.
WorkbookTable sheetOf(const QStringList &titles, int rows, const std::function<QString(int row, int column)> &cell)
{
    std::vector<WorkbookTable::Row> stored;
    stored.reserve(std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
        WorkbookTable::Row row;
        row.index = r;
        for (int c = 0; c < titles.size(); ++c)
            row.cells.push_back({c, cell(r, c)});
        stored.push_back(std::move(row));
    }
    return WorkbookTable(QStringLiteral("Sheet1"), titles, std::move(stored), rows);
}

// The staging import of `rows` rows of twelve columns into type 001.
bool stagingImport(Database &db, int rows)
{
    inTransaction(db, [&] {
        db.exec("DELETE FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '001'");
        db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID)"
                               " VALUES ('001', 1, '文书档案', 'G001')"));
    });
    const QStringList columns = {"ARCHIVE_ID",  "ARCHIVE_NAME", "DATE_FIELD1", "DATE_FIELD2",
                                 "TEXT_FIELD1", "TEXT_FIELD2",  "TEXT_FIELD3", "TEXT_FIELD4",
                                 "TEXT_FIELD5", "TEXT_FIELD6",  "TEXT_NOTE",   "NUMBER_FIELD1"};
    QStringList titles;
    QList<StagingImport::ColumnPair> pairs;
    for (int c = 0; c < columns.size(); ++c) {
        titles << QStringLiteral("栏目%1").arg(c + 1);
        pairs.push_back({columns[c], titles.last()});
    }
    StagingImport::savePairs(db, pairs);
    const WorkbookTable sheet = sheetOf(titles, rows, [](int r, int c) {
        if (c == 0)
            return QStringLiteral("WS-%1").arg(r + 1, 6, 10, QLatin1Char('0'));
        if (c == 2 || c == 3)
            return QStringLiteral("20%1-%2-15").arg(10 + r % 14).arg(r % 12 + 1, 2, 10, QLatin1Char('0'));
        if (c == 11)
            return QString::number(r % 1000 + 0.5);
        return QStringLiteral("关于%1年度第%2项工作的报告").arg(2010 + r % 14).arg(r % 97 + c);
    });
    TVelQuery query;
    query.setObjectName(QStringLiteral("QyInto"));
    StagingImport::configureImportQuery(query, db);
    GapMeter gaps;
    const StagingImport::Result r = StagingImport::ImportSheet(db, sheet, StagingImport::readPairs(db), query,
                                                               QStringLiteral("001"), true);
    gaps.report("staging import");
    query.CloseQuery();
    if (r.rows.imported != rows) {
        std::fprintf(stderr, "the staging import stored %d of %d rows\n", r.rows.imported, rows);
        return false;
    }
    return true;
}

// The detail import of `rows` rows of twelve columns into the register's
// first archive record, through the query the detail list gives it.
bool detailImport(Database &db, int rows)
{
    const QString archive =
        db.scalar(QStringLiteral("SELECT MIN(ARCHIVE_RECORD_ID) FROM VEL_ARCHIVE_MASTER_TABLE")).toString();
    const QStringList columns = {"DETAIL_ARCHIVE_ID",  "DETAIL_ARCHIVE_NAME", "DETAIL_DATE_FIELD1",
                                 "DETAIL_TEXT_FIELD1", "DETAIL_TEXT_FIELD2",  "DETAIL_TEXT_FIELD3",
                                 "DETAIL_TEXT_FIELD4", "DETAIL_TEXT_FIELD5",  "DETAIL_TEXT_FIELD6",
                                 "DETAIL_TEXT_NOTE",   "DETAIL_NUMBER_FIELD1", "DETAIL_NUMBER_FIELD2"};
    QStringList titles;
    QList<DetailImport::Pair> pairs;
    for (int c = 0; c < columns.size(); ++c) {
        titles << QStringLiteral("明细栏目%1").arg(c + 1);
        pairs.push_back({columns[c], titles.last()});
    }
    DetailImport::saveMapping(db, pairs);
    const WorkbookTable sheet = sheetOf(titles, rows, [](int r, int c) {
        if (c == 0)
            return QStringLiteral("WJ-%1").arg(r + 1, 6, 10, QLatin1Char('0'));
        if (c == 2)
            return QStringLiteral("20%1-%2-15").arg(10 + r % 14).arg(r % 12 + 1, 2, 10, QLatin1Char('0'));
        if (c >= 10)
            return QString::number(r % 500 + c);
        return QStringLiteral("第%1卷第%2件资料").arg(r / 50 + 1).arg(r % 50 + c);
    });
    bench::DetailImportTarget target(archive);
    TVelQuery &into = target.into;
    GapMeter gaps;
    const DetailImport::Result r = DetailImport::run(into, sheet, DetailImport::readMapping(db), archive);
    gaps.report("detail import");
    into.CloseQuery();
    if (r.imported != rows) {
        std::fprintf(stderr, "the detail import stored %d of %d rows\n", r.imported, rows);
        return false;
    }
    return true;
}

// The detail import window over a workbook of `rows` rows that are all
// refused (their page count is no number), as the clerk runs it: the
// workbook chosen (read before the timing starts), 开始导入, the saved
// mapping confirmed, 是; the failure list shown and closed after 0.3 s; the
// closing message.
bool refusedDetailImport(Database &db, int rows, const QString &book)
{
    const QString archive =
        db.scalar(QStringLiteral("SELECT MIN(ARCHIVE_RECORD_ID) FROM VEL_ARCHIVE_MASTER_TABLE")).toString();
    DetailImport::saveMapping(db, {{QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("编号")},
                                   {QStringLiteral("DETAIL_ARCHIVE_NAME"), QStringLiteral("名称")},
                                   {QStringLiteral("DETAIL_NUMBER_FIELD1"), QStringLiteral("页数")}});
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(book).constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, "明细");
    const QStringList titles = {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("页数")};
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c < 3; ++c) {
            const QString text = r == 0 ? titles[c]
                                 : c == 0 ? QStringLiteral("RJ-%1").arg(r, 6, 10, QLatin1Char('0'))
                                 : c == 1 ? QStringLiteral("第%1卷第%2件资料").arg(r / 50 + 1).arg(r % 50 + 1)
                                          : QStringLiteral("十二");
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        }
    if (workbook_close(wb) != LXW_NO_ERROR)
        return false;

    bench::DetailImportTarget target(archive);
    TSelectArchivesDetailExcelIntoForm window(nullptr);
    window.ArchiveRecordId = archive;
    window.TargetQuery = &target.into;
    window.show();
    if (!window.OpenWorkbook(book))
        return false;
    qsizetype listed = 0;
    UserPrompts::setDialogHandler([&](QDialog *d) {
        auto *list = qobject_cast<TErrorMsgForm *>(d);
        if (!list)
            return int(QDialog::Accepted); // the mapping dialog: the saved pairs confirmed
        listed = list->lines().size();
        QTimer::singleShot(300, list, &QDialog::accept);
        return list->exec();
    });
    QStringList told;
    UserPrompts::setMessageHandler([&](const UserPrompts::Message &m) {
        told << m.text;
        return goOn(m);
    });
    {
        GapMeter gaps;
        window.Button_ok->click();
        gaps.report("detail import of refused rows");
    }
    UserPrompts::setDialogHandler({});
    UserPrompts::setMessageHandler({});
    target.into.CloseQuery();
    if (listed < qsizetype(rows) * 4 || told.isEmpty() || !told.last().startsWith(QStringLiteral("档案明细资料导入完成"))) {
        std::fprintf(stderr, "the refused detail import listed %lld lines and said: %s\n", qlonglong(listed),
                     qPrintable(told.join('\n')));
        return false;
    }
    return true;
}

// One deletion of the deletion window, as the clerk starts it: item `item`
// chosen, "确定" pressed, the year typed where one is asked; the packing runs
// on `connection`.
bool deletion(const char *job, int item, TDatabase &connection)
{
    UserPrompts::setDialogHandler([](QDialog *d) {
        auto *year = qobject_cast<TYearForm *>(d);
        if (!year)
            return int(QDialog::Rejected);
        year->YearEdit->setText(QStringLiteral("2005"));
        return int(QDialog::Accepted);
    });
    QStringList told;
    UserPrompts::setMessageHandler([&](const UserPrompts::Message &m) {
        told << m.text;
        return goOn(m);
    });
    {
        std::unique_ptr<TDeleteDataForm> form(TVelBaseForm::Create<TDeleteDataForm>(nullptr));
        form->VelPackTable->DataBase = &connection;
        form->SetItemIndex(item);
        form->RadioGroup1->setEnabled(true);
        GapMeter gaps;
        form->Button_ok->click();
        gaps.report(job);
    }
    UserPrompts::setDialogHandler({});
    UserPrompts::setMessageHandler({});
    if (told.isEmpty() || told.last() != QStringLiteral("数据成功删除")) {
        std::fprintf(stderr, "%s said: %s\n", job, qPrintable(told.join('\n')));
        return false;
    }
    return true;
}

int eventGaps(const QStringList &args)
{
    const int records = args.value(0, QStringLiteral("100000")).toInt();
    const int backupRecords = args.size() > 1 ? args[1].toInt() : records;
    if (records <= 0 || backupRecords <= 0)
        return 2;
    UserPrompts::setMessageHandler([](const UserPrompts::Message &m) {
        std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
        return goOn(m);
    });
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    const QString archive = work.filePath(QStringLiteral("register.vel"));
    Database &db = Database::instance();

    // The backup: the register's copy and the archive, then the packing.
    registerOf(data, backupRecords);
    db.open(data);
    {
        TVelBackupFile backup;
        TDatabase connection;
        TVelPackTable pack;
        pack.DataBase = &connection;
        QString refusal;
        GapMeter gaps;
        const auto written = DatabaseBackup::Run(backup, data + QLatin1Char('/'), archive, refusal);
        const QString packing = pack.TryPackTables();
        gaps.report("backup");
        if (written != DatabaseBackup::Outcome::Written || !packing.isEmpty()) {
            std::fprintf(stderr, "the backup failed: %s%s\n", qPrintable(refusal), qPrintable(packing));
            return 1;
        }
    }
    if (backupRecords != records) {
        db.close();
        QDir(data).removeRecursively();
        registerOf(data, records);
        db.open(data);
        TVelBackupFile backup;
        QString refusal;
        if (DatabaseBackup::Run(backup, data + QLatin1Char('/'), archive, refusal) != DatabaseBackup::Outcome::Written)
            return 1;
    }

    // The repair, as its window runs it.
    DatabaseFolder = data;
    {
        TDataRebuildForm form;
        GapMeter gaps;
        form.RepairTables();
        gaps.report("repair");
        if (!form.RepairMessages().isEmpty()) {
            std::fprintf(stderr, "the repair said: %s\n", qPrintable(form.RepairMessages().join('\n')));
            return 1;
        }
    }

    // The restore of the archive, the connection opened again after it.
    {
        TVelBackupFile backup;
        QString refusal;
        bool kept = false;
        GapMeter gaps;
        const bool restored = DatabaseRestore::Run(backup, archive, data + QLatin1Char('/'), refusal, &kept, &db);
        if (restored)
            db.open(data);
        gaps.report("restore");
        if (!restored) {
            std::fprintf(stderr, "the restore failed: %s\n", qPrintable(refusal));
            return 1;
        }
    }

    // The imports, the deletions of the deletion window.
    CurrentUserName = QStringLiteral("导入员");
    RefreshSessionDate();
    if (!stagingImport(db, records) || !detailImport(db, records)
        || !refusedDetailImport(db, records, work.filePath(QStringLiteral("refused.xlsx"))))
        return 1;
    // A lending for every record, half of them returned in the year deleted.
    db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_DATE, RETURN_DATE)"
                           " SELECT 'L' || ARCHIVE_RECORD_ID, ARCHIVE_RECORD_ID, '2005-03-01',"
                           " CASE WHEN rowid % 2 = 0 THEN '2005-04-01' END FROM VEL_ARCHIVE_MASTER_TABLE"));
    {
        TDatabase connection;
        if (!deletion("过时数据删除", 0, connection) || !deletion("删除全部", 2, connection))
            return 1;
    }
    db.close();
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("event-gaps", "[RECORDS] [BACKUP_RECORDS]  (default 100000)", false, eventGaps);
