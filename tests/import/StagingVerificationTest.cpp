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
            TInsertData d;
            d.FieldName = field;
            d.Rule = rule;
            d.Width = width;
            d.Value = value;
            d.Prefix = prefix;
            inserts->push_back(d);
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
    const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules, &busy);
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

// The ways SQLite ends a group's transaction under the batch: a commit that
// does not happen, and the transaction ended in the middle of a group (as
// SQLite does on a full disk or an I/O error).
enum class GroupLoss { SecondCommit, EndedInSecondGroup };

TEST_F(StagingVerificationTest, BatchGroupLostUnderSqliteCountsNoneOfItsRecordsAndKeepsTheEarlierGroups)
{
    const int total = CommitGroups::DefaultRecords * 2 + CommitGroups::DefaultRecords / 2;
    for (GroupLoss loss : {GroupLoss::SecondCommit, GroupLoss::EndedInSecondGroup}) {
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

        int commits = 0;
        QTimer ender;
        if (loss == GroupLoss::SecondCommit) {
            sqlite3_commit_hook(
                db.handle(), [](void *n) { return ++*static_cast<int *>(n) == 2 ? 1 : 0; }, &commits);
        } else {
            // Half-way through the second group SQLite ends the transaction.
            QObject::connect(&ender, &QTimer::timeout, [&] {
                if (db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt()
                    >= CommitGroups::DefaultRecords + CommitGroups::DefaultRecords / 2) {
                    ender.stop();
                    ASSERT_EQ(sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
                }
            });
            ender.start(0);
        }
        const SV::BatchResult r = SV::VerifyAllStagedRecords("001", *staged, *archive, rules);
        sqlite3_commit_hook(db.handle(), nullptr, nullptr);
        ender.stop();

        EXPECT_TRUE(r.lost);
        EXPECT_EQ(r.moved, CommitGroups::DefaultRecords) << "only the first group committed";
        EXPECT_EQ(db.transactionDepth(), 0);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), CommitGroups::DefaultRecords);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE").toInt(), total - CommitGroups::DefaultRecords);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE a JOIN VEL_TARCHIVE_MASTER_TABLE t"
                            " ON a.ARCHIVE_RECORD_ID = t.ARCHIVE_RECORD_ID")
                      .toInt(),
                  0)
            << "no record in both tables";
        EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
        ASSERT_EQ(prompts.texts().size(), 1);
        EXPECT_TRUE(prompts.texts().front().contains(u8("本次操作的修改全部没有保存"))) << prompts.texts().front().toStdString();
        EXPECT_EQ(staged->RecordCount(), total - CommitGroups::DefaultRecords) << "the list shows what the file holds";
        EXPECT_FALSE(archive->CollectMessages);

        // With the disk whole again the rest moves.
        prompts.clear();
        const SV::BatchResult rest = SV::VerifyAllStagedRecords("001", *staged, *archive, rules);
        EXPECT_FALSE(rest.lost);
        EXPECT_EQ(rest.moved, total - CommitGroups::DefaultRecords);
        EXPECT_EQ(ids(SV::StagingTable), QStringList{});
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), total);
        EXPECT_EQ(prompts.texts(), QStringList{u8("数据导入审核完成")});
        delete staged;
        delete archive;
    }
}

} // namespace
