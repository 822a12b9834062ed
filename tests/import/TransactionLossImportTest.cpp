// An import whose transaction the database ends (a full disk part-way, a
// commit the disk refuses) is lost as a whole: the caller hears it, and the
// tables hold what they held before, whatever the loop had counted.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTimer>
#include <sqlite3.h>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "import/StagingImport.h"
#include "platform/DataEngine.h"
#include "platform/UpdateSql.h"
#include "platform/WorkbookTable.h"
#include "records/DetailImport.h"
#include "records/DetailRecords.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"

namespace {

constexpr int Rows = 12;

// Where the database ends the transaction.
enum class Loss { FirstRow, HalfWay, FinalCommit };

// Worksheet rows of eleven columns, each row larger than a page of the
// database below, so that every row needs a new page.
WorkbookTable sheet(const QStringList &header, int count = Rows)
{
    std::vector<WorkbookTable::Row> rows;
    for (int r = 0; r < count; ++r) {
        WorkbookTable::Row row;
        row.index = r;
        for (int c = 0; c < header.size(); ++c)
            row.cells.push_back({c, QStringLiteral("R%1C%2-").arg(r).arg(c) + QString(40, QLatin1Char('x'))});
        rows.push_back(row);
    }
    return WorkbookTable(QStringLiteral("S"), header, rows, count);
}

class ImportLoss : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        {
            // Small pages: a row of the sheet never fits beside another.
            sqlite3 *raw = nullptr;
            const QByteArray path = QFile::encodeName(filePath(Database::FileName));
            ASSERT_EQ(sqlite3_open(path.constData(), &raw), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(raw, "PRAGMA page_size = 512; VACUUM;", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
        }
        db().open(dbFolder());
        db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME)"
                  " VALUES ('A1', '001', 'WS-1', '档案甲')");
        db().exec("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID)"
                  " VALUES ('001', 1, '文书', 'G001')");
        // Staged records of the same top type, which the staging import
        // replaces in its transaction.
        for (const char *id : {"T1", "T2"})
            db().exec(QStringLiteral("INSERT INTO VEL_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID,"
                                     " ARCHIVE_ID, ARCHIVE_NAME) VALUES ('%1', '001', '%1', '旧的')")
                          .arg(QLatin1String(id)));
        // No free page left to take without growing; the pages stay small
        // (the program's connection would pack the file into large ones).
        db().exec("PRAGMA page_size = 512");
        db().exec("VACUUM");
        CurrentUserName = QStringLiteral("管理员");
        SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    void TearDown() override
    {
        sqlite3_commit_hook(db().handle(), nullptr, nullptr);
        db().close();
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }
    // The detail list's import query, with its rules, for the record A1.
    static void setUpDetailQuery(TVelQuery &into, UpdateSql &update)
    {
        into.setObjectName(QStringLiteral("QyInto"));
        into.setTableName(QLatin1String(DetailRecords::TableName));
        into.SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'G001'"));
        DetailRecords::addPersistentFields(into);
        DetailRecords::setUpdateStatements(update);
        into.setUpdateObject(&update);
        into.setSqlType(DatabaseSqlType);
        into.UserName = CurrentUserName;
        into.WorkDate = SessionDate;
        into.YearMonth = SessionDate.left(4) + SessionDate.mid(5, 2);
        into.DayText = into.YearMonth + SessionDate.mid(8, 2);
        const TCheckDataArray checks = DetailRecords::makeCheckRules();
        DetailRecords::setCheckArchive(checks, QStringLiteral("A1"));
        into.SetCheckData(checks);
        into.SetInsertData(DetailRecords::makeInsertRules(true, QStringLiteral("A1"), CurrentUserName, SessionDate));
        into.OpenQuery();
    }
    int count(const char *sql) { return db().scalar(QString::fromUtf8(sql)).toInt(); }
    void diskFull()
    {
        db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(db().scalar("PRAGMA page_count").toInt()));
    }
    // Arranges the loss; `atRow` is told the rows done so far by the loop.
    void arrange(Loss loss)
    {
        if (loss == Loss::FirstRow)
            diskFull();
        if (loss == Loss::FinalCommit)
            sqlite3_commit_hook(db().handle(), [](void *) { return 1; }, nullptr);
    }
    void atRow(Loss loss, int done)
    {
        if (loss == Loss::HalfWay && done == Rows / 2)
            diskFull();
    }
    testing_support::PromptRecorder prompts;
};

const Loss Losses[] = {Loss::FirstRow, Loss::HalfWay, Loss::FinalCommit};
// The whole import in one group whatever the machine's load: a loss then
// keeps no row.
const CommitGroups::Limits OneGroup{1 << 30, 0};

TEST_F(ImportLoss, DetailImportReportsTheLossAndKeepsNoRow)
{
    QStringList header;
    QList<DetailImport::Pair> pairs;
    for (int i = 1; i <= 10; ++i) {
        header << QStringLiteral("列%1").arg(i);
        pairs.append({QStringLiteral("DETAIL_TEXT_FIELD%1").arg(i), header.last()});
    }
    header << QStringLiteral("名称");
    pairs.append({QStringLiteral("DETAIL_ARCHIVE_NAME"), header.last()});
    const WorkbookTable table = sheet(header);

    for (Loss loss : Losses) {
        SCOPED_TRACE(int(loss));
        TVelQuery into;
        UpdateSql update;
        setUpDetailQuery(into, update);

        arrange(loss);
        int visited = 0;
        EXPECT_THROW(DetailImport::run(into, table, pairs, QStringLiteral("A1"),
                                       [&](int done) {
                                           visited = done;
                                           atRow(loss, done);
                                           return true;
                                       },
                                       {}, OneGroup),
                     TransactionLostError);
        sqlite3_commit_hook(db().handle(), nullptr, nullptr);
        db().exec("PRAGMA max_page_count = 1073741823");
        // The loop stopped at the loss, and none of its rows stayed.
        EXPECT_EQ(visited, loss == Loss::FirstRow ? 0 : loss == Loss::HalfWay ? Rows / 2 : Rows);
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), 0);
        EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
        into.CloseQuery();
    }
    // With room on the disk the same import keeps every row.
    TVelQuery into;
    UpdateSql update;
    setUpDetailQuery(into, update);
    const DetailImport::Result whole = DetailImport::run(into, table, pairs, QStringLiteral("A1"));
    EXPECT_EQ(whole.imported, Rows) << whole.failureLines.join('\n').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), Rows);
}

TEST_F(ImportLoss, StagingImportReportsTheLossAndKeepsTheStagedRecords)
{
    QStringList header;
    QList<StagingImport::ColumnPair> pairs;
    for (int i = 1; i <= 10; ++i) {
        header << QStringLiteral("列%1").arg(i);
        pairs.append({QStringLiteral("TEXT_FIELD%1").arg(i), header.last()});
    }
    header << QStringLiteral("名称");
    pairs.append({QStringLiteral("ARCHIVE_NAME"), header.last()});
    const WorkbookTable table = sheet(header);

    for (Loss loss : Losses) {
        SCOPED_TRACE(int(loss));
        TVelQuery query;
        query.setObjectName(QStringLiteral("QyInto"));
        StagingImport::configureImportQuery(query, db());
        arrange(loss);
        int reached = -1;
        EXPECT_THROW(StagingImport::ImportSheet(db(), table, pairs, query, QStringLiteral("001"), true,
                                                [&](int row) {
                                                    reached = row;
                                                    atRow(loss, row);
                                                },
                                                OneGroup),
                     TransactionLostError);
        sqlite3_commit_hook(db().handle(), nullptr, nullptr);
        db().exec("PRAGMA max_page_count = 1073741823");
        EXPECT_EQ(reached, loss == Loss::FirstRow ? 0 : loss == Loss::HalfWay ? Rows / 2 : Rows - 1);
        EXPECT_EQ(db().transactionDepth(), 0);
        // The old staged records are back, and no imported one stayed.
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = '旧的'"), 2);
        EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
        query.CloseQuery();
    }
    TVelQuery query;
    StagingImport::configureImportQuery(query, db());
    EXPECT_EQ(StagingImport::ImportSheet(db(), table, pairs, query, QStringLiteral("001"), true, {}).rows.imported, Rows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE"), Rows);
}

// Both imports commit their rows in groups and serve the window's events
// between them: a timer fires there, finds no transaction open on the
// connection, and a save made then is in the file at once, for another
// program to read. A disk that fills in the third group loses that group
// only: the two before it stay, and the clerk is told how many rows they
// held. The save made during the import stays too.
TEST_F(ImportLoss, BothImportsServeEventsBetweenGroupsAndReportWhatCommitted)
{
    QStringList header;
    QList<DetailImport::Pair> detailPairs;
    QList<StagingImport::ColumnPair> stagingPairs;
    for (int i = 1; i <= 10; ++i) {
        header << QStringLiteral("列%1").arg(i);
        detailPairs.append({QStringLiteral("DETAIL_TEXT_FIELD%1").arg(i), header.last()});
        stagingPairs.append({QStringLiteral("TEXT_FIELD%1").arg(i), header.last()});
    }
    header << QStringLiteral("名称");
    detailPairs.append({QStringLiteral("DETAIL_ARCHIVE_NAME"), header.last()});
    stagingPairs.append({QStringLiteral("ARCHIVE_NAME"), header.last()});
    const WorkbookTable table = sheet(header);
    // Groups of four rows whatever the machine's load; the disk fills at the
    // tenth row, in the third group.
    const CommitGroups::Limits groups{4, 0};
    constexpr int FullAtRow = 9;
    db().exec("CREATE TABLE WINDOW_SAVES (A TEXT)");
    db().exec("VACUUM");

    const struct
    {
        const char *what;
        const char *rows; // the rows the import keeps
        std::function<QString(const std::function<void(int row)> &atRow)> run; // what the clerk is told
    } imports[] = {
        {"detail import", "SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE",
         [&](const std::function<void(int)> &atRow) {
             TVelQuery into;
             UpdateSql update;
             setUpDetailQuery(into, update);
             try {
                 DetailImport::run(
                     into, table, detailPairs, QStringLiteral("A1"),
                     [&](int visited) {
                         atRow(visited);
                         return true;
                     },
                     {}, groups);
             } catch (const DetailImport::Lost &lost) {
                 return DetailImport::lostText(lost);
             }
             return QStringLiteral("no loss");
         }},
        {"staging import", "SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE",
         [&](const std::function<void(int)> &atRow) {
             TVelQuery query;
             query.setObjectName(QStringLiteral("QyInto"));
             StagingImport::configureImportQuery(query, db());
             try {
                 StagingImport::ImportSheet(db(), table, stagingPairs, query, QStringLiteral("001"), true,
                                            [&](int row) { atRow(row + 1); }, groups);
             } catch (const std::exception &e) {
                 return StagingImport::failureText(e);
             }
             return QStringLiteral("no loss");
         }},
    };
    const QStringList told = {
        QStringLiteral("档案明细资料导入过程发生错误(磁盘已满或读写错误)，本次导入只保存了前 8 条档案明细"),
        QStringLiteral("档案资料导入过程发生错误，本次导入只保存了前 8 条档案资料，"
                       "档案临时中转库该类别下原有的档案记录已经删除\r\n磁盘空间已满，请腾出磁盘空间后重做"),
    };
    for (std::size_t i = 0; i < std::size(imports); ++i) {
        const auto &c = imports[i];
        SCOPED_TRACE(c.what);
        db().exec("DELETE FROM WINDOW_SAVES");
        QStringList seen; // at each timer: the connection's depth, and what another program reads
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            testing_support::OtherReader other(db().filePath());
            if (seen.isEmpty())
                db().exec("INSERT INTO WINDOW_SAVES VALUES ('saved')");
            const QString now = QStringLiteral("depth %1, rows %2, saved %3")
                                    .arg(db().transactionDepth())
                                    .arg(other.value(QString::fromUtf8(c.rows)),
                                         other.value("SELECT COUNT(*) FROM WINDOW_SAVES"));
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
        });
        timer.start();
        const QString text = c.run([&](int row) {
            if (row == FullAtRow)
                diskFull();
        });
        timer.stop();
        db().exec("PRAGMA max_page_count = 1073741823");

        EXPECT_EQ(text, told[int(i)]);
        // Between the groups, once each: nothing open, the groups so far and
        // the save in the file.
        EXPECT_EQ(seen, QStringList({"depth 0, rows 4, saved 1", "depth 0, rows 8, saved 1"}));
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(count(c.rows), 8);
        EXPECT_EQ(count("SELECT COUNT(*) FROM WINDOW_SAVES"), 1);
        EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
    }
}

// Another program, in a process of its own, reads the register while a large
// import runs, and would hold its read for minutes: the import comes back
// while the reader still holds it (the job's own bound refused it, not the
// reader's leaving), keeps no row, and the user is told that another program
// uses the register; once the reader lets go the same import keeps every row.
TEST_F(ImportLoss, AnotherProgramsLongReadRefusesALargeImportWithinSeconds)
{
    // Under the address sanitizer a row costs some twenty times as much: a
    // 9,000-row import alone would outlast the bound and the reader. There a
    // smaller sheet checks the same refusal; the plain build checks the large one.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int Large = 400;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr int Large = 400;
#else
    constexpr int Large = 9000;
#endif
#else
    constexpr int Large = 9000;
#endif
    QStringList header;
    QList<DetailImport::Pair> detailPairs;
    QList<StagingImport::ColumnPair> stagingPairs;
    for (int i = 1; i <= 10; ++i) {
        header << QStringLiteral("列%1").arg(i);
        detailPairs.append({QStringLiteral("DETAIL_TEXT_FIELD%1").arg(i), header.last()});
        stagingPairs.append({QStringLiteral("TEXT_FIELD%1").arg(i), header.last()});
    }
    header << QStringLiteral("名称");
    detailPairs.append({QStringLiteral("DETAIL_ARCHIVE_NAME"), header.last()});
    stagingPairs.append({QStringLiteral("ARCHIVE_NAME"), header.last()});
    const WorkbookTable table = sheet(header, Large);
    const auto names = [](const QString &text) {
        return text.contains(QStringLiteral("其它程序")) && !text.contains(QStringLiteral("磁盘"));
    };

    auto detailImport = [&] {
        TVelQuery into;
        UpdateSql update;
        setUpDetailQuery(into, update);
        return DetailImport::run(into, table, detailPairs, QStringLiteral("A1"));
    };
    auto stagingImport = [&] {
        TVelQuery query;
        query.setObjectName(QStringLiteral("QyInto"));
        StagingImport::configureImportQuery(query, db());
        return StagingImport::ImportSheet(db(), table, stagingPairs, query, QStringLiteral("001"), true, {});
    };

    {
        // Far longer than the seconds a job waits for another program, and
        // within the time the test may run.
        testing_support::OtherProgramReading reader(db().filePath(), 240);
        try {
            detailImport();
            ADD_FAILURE() << "the detail import went through the other program's lock";
        } catch (const DetailImport::Lost &lost) {
            EXPECT_TRUE(names(DetailImport::lostText(lost))) << DetailImport::lostText(lost).toStdString();
        }
        EXPECT_TRUE(reader.stillHolding()) << "the detail import waited for the reader to let go";
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), 0);

        try {
            stagingImport();
            ADD_FAILURE() << "the staging import went through the other program's lock";
        } catch (const std::exception &e) {
            EXPECT_TRUE(names(StagingImport::failureText(e))) << StagingImport::failureText(e).toStdString();
        }
        EXPECT_TRUE(reader.stillHolding()) << "the staging import waited for the reader to let go";
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = '旧的'"), 2);
        EXPECT_EQ(db().transactionDepth(), 0);
        reader.release();
    }
    EXPECT_EQ(detailImport().imported, Large);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), Large);
    EXPECT_EQ(stagingImport().rows.imported, Large);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE"), Large);
    EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
}

} // namespace
