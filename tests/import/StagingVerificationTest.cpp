// Verification of staged records into the archive: the staged and the
// archive query set up as the staging window sets them up, on a fresh database.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <ostream>
#include <sqlite3.h>

#include "core/GlobalVarUnit.h"
#include "framework/ThreadForm.h"
#include "core/VelQuery.h"
#include "framework/VelThread.h"
#include "import/StagingVerification.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

namespace SV = StagingVerification;

namespace {

using testing_support::u8;

class StagingVerificationTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        savedScope = ArchiveIdScope;
        ArchiveIdScope = 0;
        CurrentUserName = u8("审核员");
        SessionDate = "2024-05-06";
        window = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        ArchiveIdScope = savedScope;
        window.reset();
        db.close();
        TempFolderTest::TearDown();
    }

    // The two queries and the shared rules; call after the tables hold their rows.
    void build(int scope = 0, bool autoNumber = false)
    {
        ArchiveIdScope = scope;
        staged = new TVelQuery(window.get());
        staged->setObjectName("Query");
        SV::configureRecordQuery(*staged, db, SV::StagingTable, SV::stagedListSql());
        archive = new TVelQuery(window.get());
        archive->setObjectName("QyInto");
        SV::configureRecordQuery(*archive, db, SV::ArchiveTable, SV::archiveQuerySql());
        archive->YearMonth = "202405";
        auto inserts = makeSharedArray<TInsertData>();
        auto add = [&](const char *field, const char *rule, int width, const QString &value, const char *prefix = "") {
            inserts->push_back(InsertRule(field, "", rule, width, value, QLatin1String(prefix)));
        };
        add("ARCHIVE_RECORD_ID", "T", 12, {}, "B");
        add("CREATE_NAME", "A", 0, CurrentUserName);
        add("CREATE_DATE", "A", 0, SessionDate);
        if (autoNumber)
            add("ARCHIVE_ID", "Y", 10, {});
        rules = SV::BuildCheckRules(db, scope, u8("档案编号"), autoNumber);
        for (TVelQuery *q : {staged, archive}) {
            q->SetInsertData(inserts);
            q->SetCheckData(rules);
        }
        staged->OpenQuery();
        archive->OpenQuery();
    }

    void stage(const QString &id, const QString &type, const QString &number, const QString &text1 = QString())
    {
        db.exec("INSERT INTO VEL_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME,"
                " TEXT_FIELD1, CREATE_NAME, CREATE_DATE) VALUES (:a, :b, :c, :d, :e, :f, :g)",
                {{"a", id}, {"b", type}, {"c", number}, {"d", u8("名称") + id}, {"e", text1}, {"f", u8("导入员")},
                 {"g", "2024-01-02"}});
    }
    void archived(const QString &id, const QString &type, const QString &number, const QString &text1 = QString())
    {
        db.exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, TEXT_FIELD1)"
                " VALUES (:a, :b, :c, :d)",
                {{"a", id}, {"b", type}, {"c", number}, {"d", text1}});
    }
    void markRepetition(const char *field, const char *caption)
    {
        db.exec("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_ITERATION,"
                " FIELD_ORDER, FIELD_FIND_TYPE) VALUES (:a, :b, 'String', 1, 3, 'T')",
                {{"a", field}, {"b", u8(caption)}});
    }

    QStringList ids(const char *table)
    {
        QStringList out;
        auto st = db.prepare(QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM %1 ORDER BY 1").arg(table));
        while (st->step())
            out << st->value(0).toString();
        return out;
    }

    Database db;
    std::unique_ptr<QWidget> window;
    testing_support::PromptRecorder prompts;
    TVelQuery *staged = nullptr;
    TVelQuery *archive = nullptr;
    TCheckDataArray rules;
    int savedScope = 0;
};

TEST_F(StagingVerificationTest, VerifyMovesTheRecordWithItsOwnValues)
{
    stage("S1", "001", "WS-1", u8("甲"));
    db.exec("UPDATE VEL_TARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = 2.125, DATE_FIELD1 = '2024-03-04'");
    build();
    ASSERT_TRUE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(ids(SV::StagingTable), QStringList{});
    // The staged values replace those of the insert rules: record id, creator, date.
    auto st = db.prepare("SELECT ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, TEXT_FIELD1, NUMBER_FIELD1,"
                         " DATE_FIELD1, CREATE_NAME, CREATE_DATE FROM VEL_ARCHIVE_MASTER_TABLE");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toString(), "S1");
    EXPECT_EQ(st->value(1).toString(), "001");
    EXPECT_EQ(st->value(2).toString(), "WS-1");
    EXPECT_EQ(st->value(3).toString(), u8("甲"));
    EXPECT_DOUBLE_EQ(st->value(4).toDouble(), 2.125);
    EXPECT_EQ(st->value(5).toString(), "2024-03-04");
    EXPECT_EQ(st->value(6).toString(), u8("导入员"));
    EXPECT_EQ(st->value(7).toString(), "2024-01-02");
    EXPECT_FALSE(st->step());
    EXPECT_EQ(staged->RecordCount(), 0);
}

TEST_F(StagingVerificationTest, DuplicateNumberIsRefusedEveryTimeAndStaysStaged)
{
    archived("A1", "001", "WS-1");
    stage("S1", "001", "WS-1");
    build();
    for (int attempt = 0; attempt < 2; ++attempt) {
        prompts.clear();
        EXPECT_FALSE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
        EXPECT_EQ(prompts.texts(), (QStringList{u8("档案编号重复"), u8("数据保存过程发生错误")}));
        EXPECT_EQ(ids(SV::StagingTable), QStringList{"S1"});
        EXPECT_EQ(ids(SV::ArchiveTable), QStringList{"A1"});
        EXPECT_NE(archive->State(), DataSetState::Insert);
    }
}

TEST_F(StagingVerificationTest, QuotedValuesAreComparedAsValues)
{
    archived("A1", "001", "O'1");
    stage("S1", "001", "O'1");
    stage("S2", "001", "O'2");
    build();
    EXPECT_FALSE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(prompts.texts().value(0), u8("档案编号重复"));
    staged->Next();
    EXPECT_TRUE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(ids(SV::ArchiveTable), (QStringList{"A1", "S2"}));
}

// An append refused by its insert rules ends the verify with the rule's own
// message only; an empty list does nothing at all.
TEST_F(StagingVerificationTest, RefusedAppendOrEmptyListLeavesEverything)
{
    build();
    EXPECT_FALSE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_TRUE(prompts.texts().isEmpty());

    stage("S1", "001", "WS-1");
    stage("S2", "001", "WS-2");
    CurrentUserName.clear();
    build();
    EXPECT_FALSE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    const QStringList appendMessages = prompts.texts(); // the query's own
    ASSERT_FALSE(appendMessages.isEmpty());
    EXPECT_TRUE(appendMessages[0].endsWith(u8("字段需插入的值是空的"))) << appendMessages[0].toStdString();
    EXPECT_FALSE(appendMessages.contains(u8("数据保存过程发生错误")));

    prompts.clear();
    const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.moved, 0);
    EXPECT_EQ(prompts.texts(), appendMessages) << "no completion message after a failed append";
    EXPECT_EQ(ids(SV::StagingTable), (QStringList{"S1", "S2"}));
    EXPECT_EQ(ids(SV::ArchiveTable), QStringList{});
    EXPECT_FALSE(archive->CollectMessages);
}

TEST_F(StagingVerificationTest, AutoNumberGivesADuplicateTheNextNumber)
{
    archived("A1", "001", "2024000001");
    stage("S1", "001", "2024000001");
    build(0, true);
    ASSERT_TRUE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(db.scalar("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'S1'").toString(),
              "2024000002");
}

// Verification runs no tests of its own on the number and the name: a record
// without a number is numbered when numbering is automatic and moved as it is
// otherwise, like one without a name.
TEST_F(StagingVerificationTest, EmptyNumberIsNumberedOrMovedAsItIsLikeAnEmptyName)
{
    archived("A1", "001", "2024000001");
    stage("S1", "001", "");
    build(0, true);
    ASSERT_TRUE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(db.scalar("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'S1'").toString(),
              "2024000002");

    stage("S2", "001", "");
    db.exec("INSERT INTO VEL_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
            "VALUES ('S3', '001', 'N-3', '  ')");
    build(0, false);
    prompts.clear();
    for (const char *id : {"S2", "S3"}) {
        ASSERT_TRUE(staged->Locate("ARCHIVE_RECORD_ID", QString::fromLatin1(id)));
        EXPECT_TRUE(SV::VerifyStagedRecord("001", *staged, *archive, rules)) << id;
    }
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_TRUE(ids(SV::StagingTable).isEmpty());
    auto st = db.prepare("SELECT ARCHIVE_RECORD_ID || '|' || COALESCE(ARCHIVE_ID, '-') || '|' || ARCHIVE_NAME FROM "
                         "VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN ('S2', 'S3') ORDER BY 1");
    QStringList moved;
    while (st->step())
        moved << st->value(0).toString();
    EXPECT_EQ(moved, (QStringList{u8("S2|-|名称S2"), "S3|N-3|  "}));
}

// The archive holds number WS-1 under type 001001; a staged WS-1 is verified
// under each scope and type.
TEST_F(StagingVerificationTest, ScopeDecidesWhereTheNumberMustBeUnique)
{
    struct Case
    {
        int scope;
        const char *type;
        bool moved;
        QStringList messages;
    };
    const Case cases[] = {
        {0, "002001", false, {u8("档案编号重复"), u8("数据保存过程发生错误")}},
        {1, "001002", false, {u8("档案编号重复"), u8("数据保存过程发生错误")}},
        {1, "002001", true, {}},
        {2, "001001", false, {u8("档案编号重复"), u8("数据保存过程发生错误")}},
        {2, "001002", true, {}},
        {2, "", false, {u8("错误的档案类别")}},
        {2, "x' OR '1'='1", true, {}}, // a quote in the id stays inside the value
        {3, "001001", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.scope << " type " << c.type);
        db.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE");
        db.exec("DELETE FROM VEL_TARCHIVE_MASTER_TABLE");
        archived("A1", "001001", "WS-1");
        stage("S1", c.type, "WS-1");
        build(c.scope);
        prompts.clear();
        EXPECT_EQ(SV::VerifyStagedRecord(c.type, *staged, *archive, rules), c.moved);
        EXPECT_EQ(prompts.texts(), c.messages);
        EXPECT_EQ(ids(SV::StagingTable), c.moved ? QStringList{} : QStringList{"S1"});
        EXPECT_EQ(ids(SV::ArchiveTable), c.moved ? (QStringList{"A1", "S1"}) : QStringList{"A1"});
    }
}

TEST_F(StagingVerificationTest, RulesFollowScopeAndTheMarkedColumns)
{
    markRepetition("TEXT_FIELD1", "单位");
    for (int scope : {0, 3}) {
        build(scope);
        ASSERT_TRUE(SV::ApplyScope(rules, "001002", 2));
        QStringList shape;
        for (const TCheckData &r : *rules)
            shape << r.KeyField + "|" + r.Message + "|" + r.SqlSuffix + (r.WarnOnly ? "|warn" : "");
        if (scope == 0)
            EXPECT_EQ(shape, (QStringList{u8("ARCHIVE_ID|档案编号重复| AND ARCHIVE_TYPE_ID = '001002'"),
                                          u8("TEXT_FIELD1|单位重复,是否保存| AND ARCHIVE_TYPE_ID = '001002'|warn"),
                                          u8("ARCHIVE_RECORD_ID|纪录编号重复|")}));
        else // no number rule: the first repetition rule takes the condition but the record-id rule never does
            EXPECT_EQ(shape, (QStringList{u8("TEXT_FIELD1|单位重复,是否保存| AND ARCHIVE_TYPE_ID = '001002'|warn"),
                                          u8("ARCHIVE_RECORD_ID|纪录编号重复|")}));
    }
}

TEST_F(StagingVerificationTest, RepeatedTextAsksAndNoKeepsTheRecordStaged)
{
    markRepetition("TEXT_FIELD1", "单位");
    archived("A1", "001", "WS-1", u8("甲"));
    stage("S1", "001", "WS-2", u8("甲"));
    build();
    prompts.answer(QMessageBox::No);
    EXPECT_FALSE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(prompts.texts().value(0), u8("单位重复,是否保存 ?"));
    EXPECT_EQ(ids(SV::StagingTable), QStringList{"S1"});
    prompts.clear();
    prompts.answer(QMessageBox::Yes);
    EXPECT_TRUE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(ids(SV::ArchiveTable), (QStringList{"A1", "S1"}));
}

// The staged row cannot be deleted after its archive copy was saved: the
// copy is undone, so the record is in exactly one table.
TEST_F(StagingVerificationTest, FailedDeleteOfTheStagedRowUndoesTheArchiveCopy)
{
    stage("S1", "001", "WS-1");
    build();
    db.exec("CREATE TRIGGER keep_staged BEFORE DELETE ON VEL_TARCHIVE_MASTER_TABLE"
            " BEGIN SELECT RAISE(ABORT, 'kept'); END");
    EXPECT_FALSE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_TRUE(prompts.texts().contains(u8("数据保存过程发生错误")));
    EXPECT_EQ(ids(SV::StagingTable), QStringList{"S1"});
    EXPECT_EQ(ids(SV::ArchiveTable), QStringList{});
    EXPECT_EQ(archive->RecordCount(), 0) << "the archive query shows no rolled-back row";
    EXPECT_EQ(staged->RecordCount(), 1);

    db.exec("DROP TRIGGER keep_staged");
    prompts.clear();
    EXPECT_TRUE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(ids(SV::ArchiveTable), QStringList{"S1"});
}

// Another program holds the register past the busy timeout: the verify's
// commit is refused and rolled back, the record stays staged and is shown
// so, and the next verify saves it.
TEST_F(StagingVerificationTest, AVerifyWhoseCommitAnotherProgramRefusesLeavesTheRecordStaged)
{
    stage("S1", "001", "N1");
    build();
    testing_support::OtherReader reader(db.filePath());
    reader.hold();
    EXPECT_FALSE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    reader.release();
    EXPECT_EQ(prompts.texts(), QStringList{u8("数据保存过程发生错误")});
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE"), "1");
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), "0");
    EXPECT_EQ(staged->RecordCount(), 1);

    EXPECT_TRUE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(reader.value("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE"), "S1");
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE"), "0");
}

TEST_F(StagingVerificationTest, BatchMovesThePassingAndListsWhyTheOthersStayed)
{
    markRepetition("TEXT_FIELD1", "单位");
    archived("A1", "001", "WS-1", u8("甲"));
    stage("S1", "001", "WS-1");          // number taken
    stage("S2", "001", "WS-2", u8("甲")); // repeated text, answered No
    stage("S3", "001", "WS-1");          // number taken: its message listed once
    stage("S4", "001", "WS-4");
    build();
    prompts.answer(QMessageBox::No);
    const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules);
    EXPECT_EQ(r.moved, 1);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(ids(SV::StagingTable), (QStringList{"S1", "S2", "S3"}));
    EXPECT_EQ(ids(SV::ArchiveTable), (QStringList{"A1", "S4"}));
    EXPECT_EQ(prompts.texts(), (QStringList{u8("单位重复,是否保存 ?"),
                                            u8("数据导入审核完成,没导入的资料是下面的原因造成的\n\r档案编号重复")}));
    EXPECT_FALSE(archive->CollectMessages);

    // A single verify afterwards shows the rule's own message again.
    prompts.clear();
    staged->First();
    EXPECT_FALSE(SV::VerifyStagedRecord("001", *staged, *archive, rules));
    EXPECT_EQ(prompts.texts(), (QStringList{u8("档案编号重复"), u8("数据保存过程发生错误")}));
}

TEST_F(StagingVerificationTest, LargeBatchReloadsTheListAndReopensTheArchiveQuery)
{
    db.begin();
    for (int i = 0; i < 700; ++i)
        stage(QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')), "001", QStringLiteral("N%1").arg(i));
    db.commit();
    build();
    const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules);
    EXPECT_EQ(r.moved, 700);
    EXPECT_EQ(r.passes, 3) << "reloaded after 301 and after 602 moves";
    // Passes of 301, 301 and 98 appends, the query reopened before the 51st,
    // 102nd, ... append of each.
    EXPECT_EQ(r.archiveOpens, 5 + 5 + 1);
    EXPECT_EQ(ids(SV::StagingTable), QStringList{});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), 700);
    EXPECT_EQ(prompts.texts(), QStringList{u8("数据导入审核完成")});
}

TEST_F(StagingVerificationTest, StoppingKeepsTheMovedRecordsMovedAndTheRestStaged)
{
    for (int i = 0; i < 10; ++i)
        stage(QStringLiteral("S%1").arg(i), "001", QStringLiteral("N%1").arg(i));
    build();
    TVelThread busy(window.get());
    // The user presses "停止" once three records are in the archive.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (busy.Form() && db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt() >= 3) {
            presser.stop();
            QTest::mouseClick(busy.Form()->button_close, Qt::LeftButton);
        }
    });
    presser.start(0);
    // A group of one record: the stop is seen after each.
    const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules, &busy, {1, 0});
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.moved, 3);
    EXPECT_EQ(ids(SV::ArchiveTable), (QStringList{"S0", "S1", "S2"}));
    EXPECT_EQ(ids(SV::StagingTable).size(), 7);
    EXPECT_TRUE(prompts.texts().isEmpty()) << "a stop ends without a message";
    EXPECT_FALSE(busy.Active());
    EXPECT_FALSE(busy.CanStop);
    EXPECT_FALSE(archive->CollectMessages);
}

TEST_F(StagingVerificationTest, BatchRecordRefusedInsideAGroupLeavesTheOthersOfItsGroupMoved)
{
    for (int i = 1; i <= 5; ++i)
        stage(QStringLiteral("S%1").arg(i), "001", QStringLiteral("N%1").arg(i));
    build();
    // S3's archive row is written, then its staged row cannot go: the record
    // goes back to where it was, alone.
    db.exec("CREATE TRIGGER keep_staged BEFORE DELETE ON VEL_TARCHIVE_MASTER_TABLE"
            " WHEN OLD.ARCHIVE_RECORD_ID = 'S3' BEGIN SELECT RAISE(ABORT, 'kept'); END");
    const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules);
    EXPECT_EQ(r.moved, 4);
    EXPECT_FALSE(r.lost);
    EXPECT_EQ(ids(SV::StagingTable), QStringList{"S3"});
    EXPECT_EQ(ids(SV::ArchiveTable), (QStringList{"S1", "S2", "S4", "S5"}));
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(staged->RecordCount(), 1);
}

// The ways a group's transaction ends under the batch: a commit that does
// not happen, a commit another program's read lock refuses, and SQLite
// ending the transaction in the middle of a group while a staged row is
// deleted (as on a full disk or an I/O error).
enum class GroupLoss { SecondCommitRefused, SecondCommitLocked, EndedWhileAStagedRowIsDeleted };

TEST_F(StagingVerificationTest, BatchGroupLostUnderSqliteCountsNoneOfItsRecordsAndKeepsTheEarlierGroups)
{
    const int group = CommitGroups::Limits::DefaultRecords;
    const int total = group * 2 + group / 2;
    // Groups end by their records only: nothing here depends on the clock.
    const CommitGroups::Limits limits{group, 0};
    for (GroupLoss loss : {GroupLoss::SecondCommitRefused, GroupLoss::SecondCommitLocked,
                           GroupLoss::EndedWhileAStagedRowIsDeleted}) {
        SCOPED_TRACE(int(loss));
        db.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE");
        db.exec("DELETE FROM VEL_TARCHIVE_MASTER_TABLE");
        db.begin();
        for (int i = 0; i < total; ++i)
            stage(QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')), "001", QStringLiteral("N%1").arg(i),
                  QString::number(i));
        db.commit();
        build();
        prompts.clear();

        testing_support::OtherReader reader(db.filePath());
        TVelThread busy(window.get());
        QTimer otherProgram;
        int commits = 0;
        if (loss == GroupLoss::SecondCommitRefused)
            sqlite3_commit_hook(db.handle(), [](void *n) { return ++*static_cast<int *>(n) == 2 ? 1 : 0; }, &commits);
        if (loss == GroupLoss::SecondCommitLocked) {
            // Once the first group is in, another program starts reading and
            // keeps its lock past the second group's commit. The group stays
            // in the cache until then, so that its writes need no lock yet.
            db.exec("PRAGMA cache_size = -65536");
            QObject::connect(&otherProgram, &QTimer::timeout, [&] {
                if (db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt() == group) {
                    otherProgram.stop();
                    reader.hold();
                }
            });
            otherProgram.start(0);
        }
        if (loss == GroupLoss::EndedWhileAStagedRowIsDeleted)
            db.exec(QStringLiteral("CREATE TRIGGER END_GROUP BEFORE DELETE ON VEL_TARCHIVE_MASTER_TABLE"
                                   " WHEN (SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE) >= %1"
                                   " BEGIN SELECT RAISE(ROLLBACK, 'ended'); END")
                        .arg(group + group / 2));
        const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules, &busy, limits);
        sqlite3_commit_hook(db.handle(), nullptr, nullptr);
        otherProgram.stop();
        if (loss == GroupLoss::SecondCommitLocked)
            reader.release();
        if (loss == GroupLoss::EndedWhileAStagedRowIsDeleted)
            db.exec("DROP TRIGGER END_GROUP");

        EXPECT_TRUE(r.lost);
        EXPECT_EQ(r.moved, group) << "only the first group committed";
        EXPECT_EQ(db.transactionDepth(), 0);
        EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), group);
        EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE").toInt(), total - group);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE a JOIN VEL_TARCHIVE_MASTER_TABLE t"
                            " ON a.ARCHIVE_RECORD_ID = t.ARCHIVE_RECORD_ID")
                      .toInt(),
                  0)
            << "no record in both tables";
        EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
        // What is so: the step's failure, the engine's cause, the records
        // moved and those of the last group, which are staged again.
        // The record whose staged row met the end is not done: the group held
        // the records before it.
        const int lastGroup = loss == GroupLoss::EndedWhileAStagedRowIsDeleted ? group / 2 - 1 : group;
        ASSERT_EQ(prompts.texts().size(), 1);
        const QString told = prompts.texts().front();
        EXPECT_TRUE(told.startsWith(u8("数据保存过程发生错误\n"))) << told.toStdString();
        EXPECT_TRUE(told.endsWith(u8(SV::BatchLostSummary).arg(group).arg(lastGroup))) << told.toStdString();
        EXPECT_FALSE(told.contains(u8("全部没有保存"))) << "earlier groups were kept";
        EXPECT_EQ(staged->RecordCount(), total - group) << "the list shows what the file holds";
        EXPECT_FALSE(archive->CollectMessages);

        // The register is usable again at once: the rest moves.
        prompts.clear();
        const SV::BatchResult rest = SV::VerifyAllStagedRecords("001", *staged, *archive, rules, nullptr, limits);
        EXPECT_FALSE(rest.lost);
        EXPECT_EQ(rest.moved, total - group);
        EXPECT_EQ(ids(SV::StagingTable), QStringList{});
        EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), total);
        EXPECT_EQ(prompts.texts(), QStringList{u8("数据导入审核完成")});
        delete staged;
        delete archive;
    }
}

// Another window saves while the batch runs: the job handles messages only
// between its groups, so the save is in the file when it says so, and stays
// when the job's next group is lost.
TEST_F(StagingVerificationTest, AnotherWindowsSaveDuringTheBatchIsCommittedAtOnceAndOutlivesALostGroup)
{
    for (int i = 0; i < 6; ++i)
        stage(QStringLiteral("S%1").arg(i), "001", QStringLiteral("N%1").arg(i));
    build();
    testing_support::OtherReader reader(db.filePath());
    TVelThread busy(window.get());
    int saves = 0;
    QString seenInTheFile;
    int depthAtTheSave = -1;
    QTimer otherWindow;
    QObject::connect(&otherWindow, &QTimer::timeout, [&] {
        if (saves > 0 || db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt() == 0)
            return;
        ++saves;
        depthAtTheSave = db.transactionDepth();
        inTransaction(db, [&] { db.exec(QStringLiteral("INSERT INTO VEL_LEND_NAME_TABLE (LEND_NAME) VALUES ('王五')")); });
        seenInTheFile = reader.value("SELECT LEND_NAME FROM VEL_LEND_NAME_TABLE");
    });
    otherWindow.start(0);
    // The third commit (the job's second group, after the other save's own)
    // does not happen.
    int commits = 0;
    sqlite3_commit_hook(db.handle(), [](void *n) { return ++*static_cast<int *>(n) == 3 ? 1 : 0; }, &commits);
    const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules, &busy, {2, 0});
    sqlite3_commit_hook(db.handle(), nullptr, nullptr);
    otherWindow.stop();

    EXPECT_EQ(saves, 1);
    EXPECT_EQ(depthAtTheSave, 0) << "no group was open while messages were handled";
    EXPECT_EQ(seenInTheFile, u8("王五"));
    EXPECT_TRUE(r.lost);
    EXPECT_EQ(r.moved, 2);
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_LEND_NAME_TABLE WHERE LEND_NAME = '王五'"), "1");
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), "2");
    EXPECT_FALSE(busy.Active());
}

} // namespace
