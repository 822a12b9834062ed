// The template store: bodies round trip through a folder and through a blob
// table, missing and damaged bodies are reported, ids that would leave the
// folder and unfit table names are refused, and the template list.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "TemplateTestSupport.h"
#include "platform/DataEngine.h"
#include "platform/GbkText.h"
#include "reports/FixedReportCanvas.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportTemplate.h"
#include "reports/TemplateStore.h"
#include "support/TestSupport.h"

using namespace template_test;

namespace {

using Status = TemplateStore::Status;

class TemplateStoreTest : public testing_support::TempFolderTest
{
protected:
    // Each test gets its own database in the temporary folder and an empty "bodies" folder for
    // file stores.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        QDir(dbFolder()).mkdir("bodies");
    }
    void TearDown() override
    {
        // The database is closed before the base tear-down runs.
        db.close();
        TempFolderTest::TearDown();
    }

    // A one-line template whose first cell holds the text.
    static QByteArray body(const char *text)
    {
        // One line of two cells: the first holds the GBK-encoded text and the second is empty. The
        // stream is version 3, the buildStream default.
        StreamSpec s;
        CellSpec c;
        c.text = Gbk::encode(QString::fromUtf8(text));
        s.lines = {{c, CellSpec()}};
        return buildStream(s);
    }
    static QString firstText(const TReportTemplate &t)
    {
        // "<empty>" makes an unloaded template fail the comparison with a readable value instead
        // of indexing into an empty list.
        return t.Lines.isEmpty() ? QStringLiteral("<empty>") : t.Lines[0]->Cells[0]->Text;
    }
    static void load(TReportTemplate &t, const QByteArray &bytes)
    {
        // QBuffer needs a non-const QByteArray, so the const input is copied first.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        // A fatal assertion in a helper leaves only the helper. The calling test goes on, and its
        // later checks show the failure.
        ASSERT_TRUE(t.LoadFromStream(buffer, 0));
    }
    static QByteArray save(TReportTemplate &t)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(t.SaveToStream(buffer, 0));
        return bytes;
    }
    QString folder() const { return filePath("bodies"); }
    QByteArray fileBytes(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    FixedReportCanvas canvas;
    // Declared after `canvas`, so it is built after it and destroyed before it.
    ScopedScreenCanvas screen{&canvas};
    testing_support::PromptRecorder prompts;
    Database db;
};

TEST_F(TemplateStoreTest, FileStoreKeepsEachBodyAsAFileNamedByItsId)
{
    TemplateStore store(folder(), QStringLiteral("SYS_PRINT_DATA_TABLE"), db);
    // Both a folder and a table are given.
    EXPECT_TRUE(store.IsFileStore()); // the folder wins over the table
    TReportTemplate design;
    load(design, body("档案目录"));
    ASSERT_TRUE(store.SaveTemplate("BX240305140709", design));
    // The file holds exactly the bytes that SaveToStream writes for the design.
    EXPECT_EQ(fileBytes(folder() + "/BX240305140709"), save(design));
    EXPECT_EQ(store.BodyPath("BX240305140709"), folder() + "/BX240305140709");

    // Saving again overwrites the body in place and leaves nothing else behind.
    design.Lines[0]->Cells[0]->SetText(QString::fromUtf8("借阅单"));
    ASSERT_TRUE(store.SaveTemplate("BX240305140709", design));
    // Hidden files are listed too, so a temporary or backup file left by the overwrite would show
    // here.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"BX240305140709"});

    TReportTemplate loaded;
    EXPECT_TRUE(store.LoadTemplate("BX240305140709", loaded));
    EXPECT_EQ(firstText(loaded), QString::fromUtf8("借阅单"));
    // A file store leaves the table it was given untouched.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_PRINT_DATA_TABLE").toInt(), 0);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(TemplateStoreTest, BlobStoreKeepsOneRowPerTemplate)
{
    // The name is given in lower case, while the count below queries the table in upper case.
    TemplateStore store(QString(), QStringLiteral("sys_print_archive_master_table"), db);
    EXPECT_TRUE(store.IsBlobStore());
    TReportTemplate design;
    load(design, body("档案资料"));
    ASSERT_TRUE(store.SaveTemplate("BX1", design));
    ASSERT_EQ(store.WriteBody("BX2", body("其它")), Status::Ok);
    design.Lines[0]->Cells[0]->SetText(QString::fromUtf8("档案资料二"));
    ASSERT_TRUE(store.SaveTemplate("BX1", design));

    // BX1 saved twice plus BX2 once gives 2 rows: the second save of BX1 replaces its row instead
    // of adding one.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_PRINT_ARCHIVE_MASTER_TABLE").toInt(), 2);
    QByteArray stored;
    ASSERT_EQ(store.ReadBody("BX2", stored), Status::Ok);
    EXPECT_EQ(stored, body("其它"));
    TReportTemplate loaded;
    EXPECT_TRUE(store.LoadTemplate("BX1", loaded));
    EXPECT_EQ(firstText(loaded), QString::fromUtf8("档案资料二"));
    // A blob store writes nothing into the folder.
    EXPECT_TRUE(QDir(folder()).isEmpty());
}

TEST_F(TemplateStoreTest, MissingAndDamagedBodiesAreReportedAndLeaveTheDesignAlone)
{
    QFile damaged(folder() + "/BXBAD");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The first 70 bytes of a valid body. The header up to the line count is 59 bytes and the one
    // cell count brings it to 63, so the cut falls inside the 32-byte line record.
    damaged.write(body("x").left(70));
    damaged.close();

    TemplateStore files(folder(), QString(), db);
    TemplateStore blobs(QString(), QStringLiteral("SYS_PRINT_DATA_TABLE"), db);
    // Each case pairs a store and an id with the one prompt its failed load must show. The file
    // store's message carries the full body path.
    struct Case
    {
        TemplateStore *store;
        const char *id;
        QString message;
    } cases[] = {
        {&files, "200700000007",
         QString::fromUtf8("报表模版文件:") + folder() + "/200700000007\r\n" + QString::fromUtf8("没有找到报表模版文件")},
        {&blobs, "200700000007", QString::fromUtf8("数据库里没有找到报表模版文件")},
        {&files, "BXBAD", QString::fromUtf8("格式不正确")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        prompts.clear();
        TReportTemplate design;
        // The design is loaded with known text first, so the check at the end shows that a failed
        // load did not replace it.
        load(design, body("保留"));
        EXPECT_FALSE(c.store->LoadTemplate(c.id, design));
        EXPECT_EQ(prompts.texts(), QStringList{c.message});
        EXPECT_EQ(firstText(design), QString::fromUtf8("保留"));
    }
    EXPECT_FALSE(files.BodyExists("200700000007"));
    // BodyExists reports only that a body is present. The damaged one counts.
    EXPECT_TRUE(files.BodyExists("BXBAD"));
}

TEST_F(TemplateStoreTest, IdsThatWouldLeaveTheFolderAreRefused)
{
    // A file beside the store folder that a crafted id would reach.
    QFile secret(filePath("secret"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("keep");
    secret.close();

    // The store folder is "bodies", so "../secret" would reach the file written above.
    TemplateStore store(folder(), QString(), db);
    // Parent and current-directory names, separators of both kinds, a leading dot, the empty id, a
    // control character and a 300-character id.
    for (const QString &id : {QStringLiteral("../secret"), QStringLiteral("a/b"), QStringLiteral(".."),
                              QStringLiteral("."), QStringLiteral(".hidden"), QStringLiteral("..\\secret"),
                              QString(), QStringLiteral("x\ny"), QString(300, 'a')}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(TemplateStore::IsSafeId(id));
        // Every operation refuses before touching the disk: BodyPath gives an empty path and each
        // read, write and remove returns BadId.
        EXPECT_EQ(store.BodyPath(id), QString());
        QByteArray out;
        EXPECT_EQ(store.ReadBody(id, out), Status::BadId);
        EXPECT_EQ(store.WriteBody(id, "new"), Status::BadId);
        EXPECT_EQ(store.RemoveBody(id), Status::BadId);
    }
    EXPECT_EQ(fileBytes(filePath("secret")), QByteArray("keep"));
    EXPECT_TRUE(QDir(folder()).isEmpty());

    prompts.clear();
    TReportTemplate design;
    EXPECT_FALSE(store.LoadTemplate("../secret", design));
    // Through LoadTemplate the refused id is reported in a prompt that includes the id.
    EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8("报表模版编号不正确:../secret")});

    // A dot inside an id is accepted; a name starting with a dot is not.
    for (const char *id : {"200700000007", "BX240305140709", "a.b"})
        EXPECT_TRUE(TemplateStore::IsSafeId(QString::fromLatin1(id))) << id;
}

TEST_F(TemplateStoreTest, OnlyATableWithTheTemplateColumnsServesAsBlobStore)
{
    // A table without the template columns, a table that does not exist, and two names with more
    // SQL appended. Each is refused with BadTable by all three operations.
    for (const char *table : {"SYS_PRINT_NAME_TABLE", "NO_SUCH_TABLE",
                              "SYS_PRINT_DATA_TABLE; DROP TABLE SYS_PRINT_NAME_TABLE",
                              "SYS_PRINT_DATA_TABLE WHERE 1=1 --"}) {
        SCOPED_TRACE(table);
        TemplateStore store(QString(), QString::fromUtf8(table), db);
        QByteArray out;
        EXPECT_EQ(store.WriteBody("BX1", "x"), Status::BadTable);
        EXPECT_EQ(store.ReadBody("BX1", out), Status::BadTable);
        EXPECT_EQ(store.RemoveBody("BX1"), Status::BadTable);
    }
    // The DROP statement appended to a table name did not run.
    EXPECT_TRUE(db.tableExists("SYS_PRINT_NAME_TABLE"));
}

TEST_F(TemplateStoreTest, RemovingABodyTakesOnlyThatOneAndAMissingOneIsNoError)
{
    TemplateStore files(folder(), QString(), db);
    TemplateStore blobs(QString(), QStringLiteral("SYS_PRINT_ARCHIVE_MASTER_TABLE"), db);
    for (TemplateStore *store : {&files, &blobs}) {
        for (const char *id : {"BX1", "BX2", "BX3"})
            ASSERT_EQ(store->WriteBody(id, body(id)), Status::Ok);
        EXPECT_TRUE(store->DeleteBody("BX2"));
        // Deleting a body that is already gone still returns true.
        EXPECT_TRUE(store->DeleteBody("BX2"));
        EXPECT_FALSE(store->BodyExists("BX2"));
        EXPECT_TRUE(store->BodyExists("BX1"));
        EXPECT_TRUE(store->BodyExists("BX3"));
    }
    // The folder holds only what the file store wrote; the blob store's bodies are rows, not
    // files.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{"BX1", "BX3"}));
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(TemplateStoreTest, AddingABodyNeverReplacesAStoredOne)
{
    TemplateStore files(folder(), QString(), db);
    TemplateStore blobs(QString(), QStringLiteral("SYS_PRINT_ARCHIVE_MASTER_TABLE"), db);
    for (TemplateStore *store : {&files, &blobs}) {
        ASSERT_EQ(store->WriteBody("BX1", body("office")), Status::Ok);
        // A second AddBody for a stored id returns Exists and leaves the first body as it was.
        EXPECT_EQ(store->AddBody("BX1", body("program")), Status::Exists);
        EXPECT_EQ(store->AddBody("BX2", body("program")), Status::Ok);
        QByteArray stored;
        ASSERT_EQ(store->ReadBody("BX1", stored), Status::Ok);
        EXPECT_EQ(stored, body("office"));
        ASSERT_EQ(store->ReadBody("BX2", stored), Status::Ok);
        EXPECT_EQ(stored, body("program"));
    }
    EXPECT_EQ(files.AddBody("../BX3", body("program")), Status::BadId);
    // The file was written under a temporary name and renamed: nothing else is left.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), (QStringList{"BX1", "BX2"}));
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(TemplateStoreTest, WithoutAStoreOrAnIdNothingIsLoadedOrSaved)
{
    TemplateStore none(QString(), QString(), db);
    TReportTemplate design;
    EXPECT_FALSE(none.LoadTemplate("BX1", design));
    EXPECT_FALSE(none.SaveTemplate("BX1", design));
    // A file store given an empty id refuses to save.
    EXPECT_FALSE(TemplateStore(folder(), QString(), db).SaveTemplate(QString(), design));
    // The three refusals each prompt once, in the order of the calls above.
    EXPECT_EQ(prompts.texts(), (QStringList{QString::fromUtf8("没有保存模板的文件或数据表,不能打开报表模板文件"),
                                            QString::fromUtf8("没有保存模板文件的路经或数据表,不能保存报表模板文件"),
                                            QString::fromUtf8("没有报表模板记录编号,报表模板不能保存")}));
}

TEST_F(TemplateStoreTest, SavingIntoAMissingFolderFailsWithoutLosingTheDesign)
{
    // The folder "gone" is never created, so the body file cannot be written.
    TemplateStore store(filePath("gone"), QString(), db);
    TReportTemplate design;
    load(design, body("档案"));
    EXPECT_FALSE(store.SaveTemplate("BX1", design));
    ASSERT_EQ(prompts.messages().size(), 1u);
    // The prompt names the file that could not be written.
    EXPECT_TRUE(prompts.lastText().startsWith(QString::fromUtf8("无法保存文件“") + filePath("gone") + "/BX1"));
    EXPECT_EQ(firstText(design), QString::fromUtf8("档案"));
}

TEST_F(TemplateStoreTest, TemplateListByGroupInTypeOrder)
{
    // Rows are inserted out of order: BX2 (type MD) comes before BX1 (type M).
    db.exec(QString::fromUtf8("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) VALUES "
                              "('SelectArchivesLend','借阅单二','MD','BX2'),"
                              "('SelectArchivesLend','借阅列表','M','BX1'),"
                              "('SelectArchivesLend','借阅单','MD','BX3'),"
                              "('ArchiveForm','档案资料','M','200700000007')"));
    auto names = [](const QList<TemplateEntry> &l) {
        QStringList out;
        for (const TemplateEntry &e : l)
            out << e.PrintId;
        return out;
    };
    // M sorts before MD. The two MD rows come out as BX2 then BX3, which is not the order of their
    // names.
    EXPECT_EQ(names(TemplateStore::ListTemplates(db, "SelectArchivesLend")), (QStringList{"BX1", "BX2", "BX3"}));
    // The type filter matches exactly, so "MD" leaves out the "M" row.
    EXPECT_EQ(names(TemplateStore::ListTemplates(db, "SelectArchivesLend", "MD")), (QStringList{"BX2", "BX3"}));
    EXPECT_EQ(TemplateStore::ListTemplates(db, "ArchiveForm"),
              (QList<TemplateEntry>{{"ArchiveForm", QString::fromUtf8("档案资料"), "M", "200700000007"}}));
    EXPECT_TRUE(TemplateStore::ListTemplates(db, "QueryArchiveDetail").isEmpty());
    // A group value holding quotes matches no row; it does not widen the query to every row.
    EXPECT_TRUE(TemplateStore::ListTemplates(db, "x' OR '1'='1").isEmpty());

    // "BX" followed by yyMMddhhmmss: 2024-03-05 14:07:09 gives 24 03 05 14 07 09.
    EXPECT_EQ(TemplateStore::NewTemplateId(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), "BX240305140709");
}

} // namespace
