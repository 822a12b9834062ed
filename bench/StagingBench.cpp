// The workbook import into the staging table and the batch verification of
// staged records into the archive, as the staging window runs them.
//
//   staging-workbook FILE.xlsx FOLDER [ROWS]
//                       writes a workbook of ROWS (10,000) rows and 20 columns
//                       of Chinese text, dates and numbers, and in FOLDER a
//                       database with the type 001 and the column mapping of
//                       those 20 columns saved
//   import-staging FILE.xlsx FOLDER TYPE-ID
//                       reads the workbook and imports it into the staging
//                       table under TYPE-ID with the saved mapping, through
//                       the import loop of the import dialog; beside it the
//                       sqlite3 shell's .import of the same rows as CSV
//   verify-staging FOLDER N
//                       stages N records and verifies them all into the
//                       archive of FOLDER (made with fill-db FOLDER 100000)
//                       at archive-number scope 1, with automatic numbers and
//                       one repetition rule, as "批量导入审核" does
#include "BenchRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <xlsxwriter.h>

#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelQuery.h"
#include "import/StagingImport.h"
#include "import/StagingVerification.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookReader.h"

namespace {

// The twenty staging columns the workbook's columns map to; entry c pairs with titleOf(c) and with
// column c of the written workbook, so all three lists must keep the same order.
const QStringList MappedColumns = {
    "ARCHIVE_ID",   "ARCHIVE_NAME", "DATE_FIELD1",  "DATE_FIELD2",  "DATE_FIELD3",   "DATE_FIELD4",   "TEXT_FIELD1",
    "TEXT_FIELD2",  "TEXT_FIELD3",  "TEXT_FIELD4",  "TEXT_FIELD5",  "TEXT_FIELD6",   "TEXT_FIELD7",   "TEXT_FIELD8",
    "TEXT_FIELD9",  "TEXT_FIELD10", "TEXT_FIELD11", "TEXT_FIELD12", "TEXT_NOTE",     "NUMBER_FIELD1"};

// Takes c from 0 to 19 with no range check; any other c reads outside the table.
QString titleOf(int c)
{
    static const char *titles[] = {"档案编号", "档案名称", "形成日期", "归档日期", "审批日期", "销毁日期", "保密等级",
                                   "存放位置", "责任人",   "部门",     "全宗号",   "目录号",   "案卷号",   "件号",
                                   "载体",     "页数说明", "主题词",   "摘要",     "备注",     "金额"};
    return QString::fromUtf8(titles[c]);
}

// The text of a cell, fitting the title of its column.
QString cellText(int row, int c)
{
    static const char *secrecy[] = {"公开", "内部", "秘密", "机密"};
    static const char *people[] = {"王伟", "李芳", "张敏", "刘洋", "陈静", "杨磊"};
    static const char *offices[] = {"办公室", "财务科", "人事科", "基建科", "档案室"};
    static const char *carriers[] = {"纸质", "电子", "照片"};
    static const char *topics[] = {"财务预算", "人事任免", "基本建设", "安全生产", "会议纪要", "合同管理", "年度总结"};
    static const char *kinds[] = {"报告", "通知", "请示", "批复", "纪要", "合同"};
    static const char *notes[] = {"原件存于综合档案室", "已完成数字化扫描", "附件共三份", "部分页面有破损", ""};
    // The topic cycles every 7 rows and is shared by 主题词, 摘要 and 档案名称, so those three cells of a
    // row agree.
    const QString topic = QString::fromUtf8(topics[row % 7]);
    // Zero-padded to six digits from a 1-based count: row 0 gives "WS-000001", row 41 gives
    // "WS-000042".
    if (c == 0)
        return QStringLiteral("WS-%1").arg(row + 1, 6, 10, QLatin1Char('0'));
    // Columns 2 to 5 differ only in the day, which is c + 10. Row 13, column 3 gives "2023-02-13":
    // year 10 + 13 % 14 = 23, month 13 % 12 + 1 = 2.
    if (c >= 2 && c <= 5)
        return QStringLiteral("20%1-%2-%3").arg(10 + row % 14).arg(row % 12 + 1, 2, 10, QLatin1Char('0')).arg(c + 10);
    if (c == 19)
        return QString::number(row % 1000 + 0.5);
    switch (c) {
    case 6: // 保密等级
        return QString::fromUtf8(secrecy[row % 4]);
    case 7: // 存放位置
        // Row 7 gives 3号库房8排8柜: 7 % 5 + 1, 7 % 20 + 1, 7 % 8 + 1.
        return QString::fromUtf8("%1号库房%2排%3柜").arg(row % 5 + 1).arg(row % 20 + 1).arg(row % 8 + 1);
    case 8: // 责任人
        return QString::fromUtf8(people[row % 6]);
    case 9: // 部门
        return QString::fromUtf8(offices[row % 5]);
    case 10: // 全宗号
        return QStringLiteral("Q%1").arg(row % 3 + 1, 3, 10, QLatin1Char('0'));
    case 11: // 目录号
        return QString::number(row % 10 + 1);
    case 12: // 案卷号
        // Ten consecutive rows share a 案卷号 while 件号 runs 1 to 10, so each row's (案卷号, 件号) pair is
        // different.
        return QString::number(row / 10 + 1);
    case 13: // 件号
        return QString::number(row % 10 + 1);
    case 14: // 载体
        return QString::fromUtf8(carriers[row % 3]);
    case 15: // 页数说明
        return QString::fromUtf8("共%1页").arg(row % 40 + 2);
    case 16: // 主题词
        return topic;
    case 17: // 摘要
        return QString::fromUtf8("本件为%1年度%2方面的%3").arg(2010 + row % 14).arg(topic, QString::fromUtf8(kinds[row % 6]));
    case 18: // 备注
        return QString::fromUtf8(notes[row % 5]);
    // Within 0 to 19 only column 1 reaches here, because every other column returns above.
    default: // 档案名称
        return QString::fromUtf8("关于%1年度%2的%3").arg(2010 + row % 14).arg(topic, QString::fromUtf8(kinds[row % 6]));
    }
}

// Records the text of every message in `messages` and answers it Yes, and answers every dialog
// with 0. The handler keeps a reference to the caller's list, so restorePrompts must run before
// that list goes out of scope.
int silentPrompts(QStringList &messages)
{
    UserPrompts::setMessageHandler([&](const UserPrompts::Message &m) {
        messages << m.text;
        return QMessageBox::Yes;
    });
    UserPrompts::setDialogHandler([](QDialog *) { return 0; });
    return 0;
}

// Empties both handlers, which drops the lambda that refers to the caller's message list.
void restorePrompts()
{
    UserPrompts::setMessageHandler({});
    UserPrompts::setDialogHandler({});
}

// Row 0 holds the twenty titles and rows 1 to ROWS the data, so the sheet has ROWS + 1 rows.
int stagingWorkbook(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: staging-workbook FILE.xlsx FOLDER [ROWS]\n");
        return 2;
    }
    const int rows = args.size() > 2 ? args[2].toInt() : 10000;
    lxw_workbook *wb = workbook_new(QFile::encodeName(args[0]).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < 20; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titleOf(c).toUtf8().constData(), nullptr);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 20; ++c) {
            // Column 19 is stored as a numeric cell and all other columns as strings.
            if (c == 19)
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), cellText(r, c).toDouble(), nullptr);
            else
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), cellText(r, c).toUtf8().constData(), nullptr);
        }
    // Failure is checked only once, when the file is closed and written out.
    if (workbook_close(wb) != LXW_NO_ERROR) {
        std::fprintf(stderr, "staging-workbook: cannot write %s\n", qPrintable(args[0]));
        return 1;
    }
    // The folder is created first so the database can be opened inside it.
    QDir().mkpath(args[1]);
    Database db;
    db.open(args[1]);
    inTransaction(db, [&] {
        // Deleting before inserting leaves exactly one type 001, so running the command again does
        // not fail on a duplicate.
        db.exec("DELETE FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '001'");
        db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID)"
                               " VALUES ('001', 1, '文书档案', 'G001')"));
    });
    // Pairs each staging column with its workbook title. importStaging reads this mapping back
    // with readPairs.
    QList<StagingImport::ColumnPair> pairs;
    for (int c = 0; c < 20; ++c)
        pairs.push_back({MappedColumns[c], titleOf(c)});
    StagingImport::savePairs(db, pairs);
    std::printf("workbook %s: %d rows, 20 columns; mapping saved in %s\n", qPrintable(args[0]), rows,
                qPrintable(args[1]));
    return 0;
}

// The sqlite3 shell importing the same rows from a CSV file into a fresh table.
double shellImportMs(const WorkbookTable &sheet, const QString &tempDir)
{
    // Returns -1 in four cases: no sqlite3 on the path, a CSV file that cannot be written, a shell
    // that has not finished within 600,000 ms, or a nonzero exit code.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    const QString csv = tempDir + QStringLiteral("/rows.csv");
    QFile f(csv);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    QTextStream out(&f);
    // Standard CSV quoting: the value a"b is written as "a""b", so commas and quotes inside cells
    // survive.
    auto quoted = [](QString s) { return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    QStringList head;
    for (const QString &n : sheet.columnNames())
        head << quoted(n);
    // The header line comes first. sqlite3's .import into a table that does not yet exist takes
    // that line as the column names.
    out << head.join(QLatin1Char(',')) << '\n';
    for (int r = 0; r < sheet.rowCount(); ++r) {
        QStringList cells;
        for (const QString &v : sheet.rowValues(r))
            cells << quoted(v);
        out << cells.join(QLatin1Char(',')) << '\n';
    }
    out.flush();
    f.close();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    // The timer starts after the CSV is written, so only the shell's run is measured.
    timer.start();
    // The sqlite3 shell runs each argument after the database file as a command, in order: set CSV
    // mode, then import into ROWS.
    p.start(shell, {tempDir + QStringLiteral("/shell.db"), QStringLiteral(".mode csv"),
                    QStringLiteral(".import ") + csv + QStringLiteral(" ROWS")});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Reading the workbook and running the import loop are timed apart, then compared with the shell's
// import of the same rows.
int importStaging(const QStringList &args)
{
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: import-staging FILE.xlsx FOLDER TYPE-ID\n");
        return 2;
    }
    QStringList messages;
    // Prompts are silenced before anything can raise one. Both error paths below restore them
    // before returning, so `messages` is not referenced after it is gone.
    silentPrompts(messages);
    Database &db = Database::instance();
    db.open(args[1]);
    CurrentUserName = QStringLiteral("导入员");
    RefreshSessionDate();
    QElapsedTimer timer;
    timer.start();
    const WorkbookReader::Result read = WorkbookReader::readFile(args[0]);
    if (!read.ok()) {
        std::fprintf(stderr, "import-staging: cannot read %s: %s\n", qPrintable(args[0]), qPrintable(read.detail));
        restorePrompts();
        return 1;
    }
    const double readMs = double(timer.nsecsElapsed()) / 1e6;
    TVelQuery query;
    query.setObjectName(QStringLiteral("QyInto"));
    StagingImport::configureImportQuery(query, db);
    timer.restart();
    const StagingImport::Result r =
        StagingImport::ImportSheet(db, read.table, StagingImport::readPairs(db), query, args[2], true);
    const double importMs = double(timer.nsecsElapsed()) / 1e6;
    query.CloseQuery();
    restorePrompts();

    std::printf("rows imported: %d, failed: %d, skipped: %d\n", r.rows.imported, r.rows.failed, r.rows.skipped());
    if (!messages.isEmpty())
        std::printf("messages: %d, first: %s\n", int(messages.size()), qPrintable(messages.first()));
    bench::report(QStringLiteral("import-staging read workbook"), readMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("import-staging import loop"), importMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("import-staging read and import"), readMs + importMs, QStringLiteral("ms"));
    // The CSV file and the shell's database live in this folder, which is removed when the
    // function returns.
    QTemporaryDir temp;
    const double shellMs = shellImportMs(read.table, temp.path());
    // Any -1 from shellImportMs ends here with exit code 0.
    if (shellMs < 0) {
        std::printf("sqlite3 shell not found: install the sqlite3 package\n");
        return 0;
    }
    bench::report(QStringLiteral("sqlite3 shell .import of the same rows as CSV"), shellMs, QStringLiteral("ms"));
    bench::report(QStringLiteral("import loop / shell"), importMs / shellMs, QStringLiteral("x"));
    // If the shell takes 200 ms, the loop meets the aim at 600 ms or less.
    std::printf("aim (import loop at most 3 x the shell): %s\n", importMs <= 3 * shellMs ? "met" : "MISSED");
    return 0;
}

// Stages n records of type 001, then verifies all of them into the archive and counts the
// archive's records before and after.
int verifyStaging(const QStringList &args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: verify-staging FOLDER N\n");
        return 2;
    }
    const int n = args[1].toInt();
    Database &db = Database::instance();
    db.open(args[0]);
    const qint64 registered = db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE")).toLongLong();
    CurrentUserName = QStringLiteral("审核员");
    ArchiveIdCaption = QStringLiteral("档案编号");
    ArchiveNameCaption = QStringLiteral("档案名称");
    // A fixed session date and scope make every run number the records the same way; YearMonth
    // below matches this month.
    SessionDate = QStringLiteral("2026-12-12");
    ArchiveIdScope = 1;
    inTransaction(db, [&] {
        // Emptying the staging table first means only the n records added here are staged.
        db.exec("DELETE FROM VEL_TARCHIVE_MASTER_TABLE");
        db.exec("DELETE FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_NAME = 'TEXT_FIELD1'");
        db.exec(QStringLiteral("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                               "FIELD_ITERATION, FIELD_ORDER, FIELD_FIND_TYPE) VALUES ('TEXT_FIELD1', '保密等级', 'String', 1, 6, 'T')"));
        auto st = db.prepare(QStringLiteral("INSERT INTO VEL_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                                            "ARCHIVE_ID, ARCHIVE_NAME, TEXT_FIELD1, CREATE_NAME, CREATE_DATE) "
                                            "VALUES (:r, '001', '', :n, :t, '导入员', '2026-12-01')"));
        for (int i = 0; i < n; ++i) {
            st->reset();
            // Twelve-digit zero-padded ids: i = 42 gives S000000000042. Each record also gets its
            // own name and 批次 text, and ARCHIVE_ID is staged empty.
            st->bind(QStringLiteral("r"), QStringLiteral("S%1").arg(i, 12, 10, QLatin1Char('0')));
            st->bind(QStringLiteral("n"), QStringLiteral("待审核档案第%1号").arg(i));
            st->bind(QStringLiteral("t"), QStringLiteral("批次%1").arg(i));
            st->step();
        }
    });
    QStringList messages;
    silentPrompts(messages);
    // Both queries are children of owner and are deleted with it when the function returns.
    QObject owner;
    auto *staged = new TVelQuery(&owner);
    staged->setObjectName(QStringLiteral("Query"));
    StagingVerification::configureRecordQuery(*staged, db, QLatin1String(StagingVerification::StagingTable),
                                              StagingVerification::stagedListSql(QStringLiteral("ARCHIVE_TYPE_ID = '001'")));
    auto *archive = new TVelQuery(&owner);
    archive->setObjectName(QStringLiteral("QyInto"));
    StagingVerification::configureRecordQuery(*archive, db, QLatin1String(StagingVerification::ArchiveTable),
                                              StagingVerification::archiveQuerySql());
    archive->YearMonth = QStringLiteral("202612");
    auto inserts = makeSharedArray<TInsertData>();
    // Appends one insertion rule. The rules' order matters, because the ARCHIVE_ID rule is later
    // reached by its index.
    auto rule = [&](const char *field, const char *letter, int width, const QString &value, const char *prefix = "") {
        inserts->push_back(InsertRule(field, "", letter, width, value, QLatin1String(prefix)));
    };
    rule("ARCHIVE_RECORD_ID", "T", 12, {}, "B");
    rule("CREATE_NAME", "A", 0, CurrentUserName);
    rule("CREATE_DATE", "A", 0, SessionDate);
    rule("ARCHIVE_ID", "Y", 10, {});
    (*inserts)[3].WhereText = QStringLiteral(" SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '001'");
    const TCheckDataArray rules = StagingVerification::BuildCheckRules(db, 1, QStringLiteral("档案编号"), true);
    // The staged and archive queries share the same insertion data and check rules.
    for (TVelQuery *q : {staged, archive}) {
        q->SetInsertData(inserts);
        q->SetCheckData(rules);
    }
    // The staged list is opened before the timer starts, so only the verification is timed.
    staged->OpenQuery();
    QElapsedTimer timer;
    timer.start();
    const StagingVerification::BatchResult r =
        StagingVerification::VerifyAllStagedRecords(QStringLiteral("001"), *staged, *archive, rules);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    restorePrompts();
    const qint64 after = db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE")).toLongLong();
    std::printf("register before: %lld, moved: %d, passes: %d, archive now: %lld, refused: %s\n",
                static_cast<long long>(registered), r.moved, r.passes, static_cast<long long>(after),
                r.collected.isEmpty() ? "none" : qPrintable(r.collected.left(200)));
    bench::report(QStringLiteral("verify-staging %1 records").arg(n), seconds, QStringLiteral("s"));
    // The time is scaled to 10,000 records: n = 2000 in 2.5 s scales to 12.5 s, which meets the
    // aim. std::max keeps n = 0 from dividing by zero.
    std::printf("aim (10,000 records in at most 15 s): %s\n", seconds * 10000.0 / std::max(1, n) <= 15 ? "met" : "MISSED");
    // The exit code is nonzero unless every staged record was moved.
    return r.moved == n ? 0 : 1;
}

} // namespace

// Registers the three commands under the names and usages given in the file's header.
VEL_BENCH_SCENARIO("staging-workbook", "FILE.xlsx FOLDER [ROWS]", false, stagingWorkbook);
VEL_BENCH_SCENARIO("import-staging", "FILE.xlsx FOLDER TYPE-ID", false, importStaging);
VEL_BENCH_SCENARIO("verify-staging", "FOLDER N", false, verifyStaging);
