// The attachment store below the windows: streamed copies in steps that can
// be stopped, names that never lead out of the store or the view folder, the
// swap of a new body that a failed save undoes, and the audit of bodies
// without rows and rows without bodies.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ostream>

#include "core/AttachmentStore.h"
#include "core/GlobalVarUnit.h"
#include "core/ObsoleteData.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

using AttachmentStore::CopyResult;

// Each test gets a temporary program folder, whose DataFile subfolder holds the bodies written by
// hand below. TearDown removes the view folder and closes the database, which some tests open.
class AttachmentStoreTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        ProgramFolder = filePath(QStringLiteral("program"));
    }
    void TearDown() override
    {
        AttachmentStore::RemoveViewFolder();
        Database::instance().close();
        TempFolderTest::TearDown();
    }
    // Parent folders are made first, so nested names such as in/big.bin work; the full path is
    // returned.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A missing file reads as a marker, so it can never pass for an empty body.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList store() const
    {
        // Hidden files are listed so that dot-named leftovers (.new-, .old-) show; sorting by name
        // keeps comparisons stable, e.g. .new-abc123 before B9.
        return QDir(AttachmentStore::Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(AttachmentStoreTest, CopiesInStepsThatCanBeStopped)
{
    // Larger than one step, not a multiple of it.
    QByteArray content(20 * 1024 * 1024 + 123, '\0');
    // Each 4096-byte block starts with its block number (kept as a char), so a block lost or
    // copied out of place changes the content; offset 8192 holds 2.
    for (int i = 0; i < content.size(); i += 4096)
        content[i] = char(i / 4096);
    const QString source = write(QStringLiteral("in/big.bin"), content);

    QList<qint64> seen;
    QString staged;
    ASSERT_EQ(AttachmentStore::StageBody(source, staged,
                                         [&](qint64 done, qint64 total) {
                                             EXPECT_EQ(total, content.size());
                                             seen << done;
                                             return true;
                                         }),
              CopyResult::Ok);
    EXPECT_EQ(read(staged), content);
    EXPECT_EQ(QFileInfo(staged).absolutePath(), AttachmentStore::Folder());
    // At least three reports: one at 0, some between, one at the full size, since the content is
    // larger than one step.
    EXPECT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), 0);
    EXPECT_EQ(seen.last(), content.size());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    AttachmentStore::DiscardStaged(staged);
    EXPECT_TRUE(store().isEmpty());

    // Stopped after the first step: nothing left, neither in the store nor beside an export.
    int calls = 0;
    // The first call gives 1 < 2, true; the second gives 2 < 2, false, so the copy stops at its
    // second report.
    auto stopSecond = [&](qint64, qint64) { return ++calls < 2; };
    EXPECT_EQ(AttachmentStore::StageBody(source, staged, stopSecond), CopyResult::Stopped);
    // A stopped stage clears the name it returns and leaves no partial file.
    EXPECT_TRUE(staged.isEmpty());
    EXPECT_TRUE(store().isEmpty());
    const QString target = filePath(QStringLiteral("out/copy.bin"));
    QDir().mkpath(filePath(QStringLiteral("out")));
    // The counter is reset so the export stops at the same point.
    calls = 0;
    EXPECT_EQ(AttachmentStore::CopyFile(source, target, stopSecond), CopyResult::Stopped);
    EXPECT_TRUE(QDir(filePath(QStringLiteral("out"))).isEmpty());

    // Not a file, or nowhere to write.
    EXPECT_EQ(AttachmentStore::CopyFile(filePath(QStringLiteral("in")), target), CopyResult::SourceError);
    // A folder as source (line above) and a missing source are both SourceError.
    EXPECT_EQ(AttachmentStore::CopyFile(filePath(QStringLiteral("in/none")), target), CopyResult::SourceError);
    // A target whose folder does not exist is TargetError.
    EXPECT_EQ(AttachmentStore::CopyFile(source, filePath(QStringLiteral("no/such/dir/x"))), CopyResult::TargetError);
}

TEST_F(AttachmentStoreTest, NamesStayInsideTheirFolders)
{
    // Only the first id is plain: empty, dot names, either slash, and a leading dot like the
    // staging files' are refused, and each refused id has an empty BodyPath.
    const struct
    {
        const char *id;
        bool plain;
    } ids[] = {{"A240101120000", true}, {"", false},     {".", false},   {"..", false}, {"../x", false},
               {"a/b", false},          {"a\\b", false}, {".new-1", false}};
    for (const auto &c : ids) {
        EXPECT_EQ(AttachmentStore::PlainId(QString::fromUtf8(c.id)), c.plain) << c.id;
        EXPECT_EQ(AttachmentStore::BodyPath(QString::fromUtf8(c.id)).isEmpty(), !c.plain) << c.id;
    }
    // A name leading out of the store is refused, so nothing is removed.
    EXPECT_FALSE(AttachmentStore::RemoveBody(QStringLiteral("../program")));

    // Path separators and the tab become '_' and a leading dot becomes '_', e.g. .. gives _.;
    // blank titles fall back to 文档.
    const struct
    {
        const char *title;
        const char *name;
    } titles[] = {{"报告.docx", "报告.docx"},      {"../../etc/passwd", "_._.._etc_passwd"},
                  {"a\\b.txt", "a_b.txt"},        {"..", "_."},
                  {"", "文档"},                   {"  ", "文档"},
                  {"tab\there.pdf", "tab_here.pdf"}};
    for (const auto &c : titles)
        EXPECT_EQ(AttachmentStore::SafeFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.name)) << c.title;
    // 300 characters of 3 UTF-8 bytes each (900 bytes) must come down to at most 200 bytes and
    // still keep the extension.
    const QString longName = AttachmentStore::SafeFileName(QString(300, QChar(0x6587)) + QStringLiteral(".pdf"));
    EXPECT_LE(longName.toUtf8().size(), 200);
    EXPECT_TRUE(longName.endsWith(QStringLiteral(".pdf")));

    // Every view copy in a folder of its own inside the private folder.
    const QString a = AttachmentStore::NewViewCopyPath(QStringLiteral("../same.txt"));
    const QString b = AttachmentStore::NewViewCopyPath(QStringLiteral("../same.txt"));
    EXPECT_NE(a, b);
    for (const QString &copy : {a, b}) {
        EXPECT_TRUE(QFileInfo(copy).absolutePath().startsWith(AttachmentStore::ViewFolder() + QLatin1Char('/')));
        EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("_._same.txt"));
    }
    const QString folder = AttachmentStore::ViewFolder();
    // The whole view folder goes, copies and subfolders with it.
    AttachmentStore::RemoveViewFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(AttachmentStoreTest, ASwapIsUndoneUnlessCommitted)
{
    const QString id = QStringLiteral("A240101120000");
    // The store folder must exist before a body is written into it by hand.
    ASSERT_TRUE(AttachmentStore::EnsureFolder());
    write(QStringLiteral("program/DataFile/") + id, "old");
    QString staged;
    ASSERT_EQ(AttachmentStore::StageBody(write(QStringLiteral("in/new"), "new"), staged), CopyResult::Ok);
    {
        // While the swap is alive the new body is in place of the old.
        AttachmentStore::BodySwap swap(staged, id);
        ASSERT_TRUE(swap.Ok());
        EXPECT_EQ(read(AttachmentStore::BodyPath(id)), "new");
    }
    // Not committed (the save failed): old body back, new one staged again.
    EXPECT_EQ(read(AttachmentStore::BodyPath(id)), "old");
    // The staged body is back as well, so the store holds both it and the id: 2 files.
    EXPECT_EQ(read(staged), "new");
    EXPECT_EQ(store().size(), 2);
    {
        AttachmentStore::BodySwap swap(staged, id);
        ASSERT_TRUE(swap.Ok());
        // Commit keeps the new body; the staged file is used up, leaving only the id.
        swap.Commit();
    }
    EXPECT_EQ(read(AttachmentStore::BodyPath(id)), "new");
    EXPECT_EQ(store(), QStringList{id});
    // A staged body that is gone cannot be swapped in; the body stays.
    AttachmentStore::BodySwap missing(staged, id);
    // The staged file was used by the commit, so this swap fails and leaves the body as it was.
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(read(AttachmentStore::BodyPath(id)), "new");
}

TEST_F(AttachmentStoreTest, AuditFindsStrayBodiesAndRowsWithoutBodies)
{
    Database &db = Database::instance();
    db.open(dbFolder());
    // Three file rows; only A1 gets a body below, and A3's title is empty.
    db.exec("INSERT INTO VEL_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, FILE_TITLE_NAME) "
            "VALUES ('A1', 'R1', 'kept.txt'), ('A2', 'R1', 'lost.txt'), ('A3', 'R1', '')");
    // A picture row with no body.
    db.exec("INSERT INTO VEL_DARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, DETAIL_RECORD_ID, PICTURE_TITLE_NAME) "
            "VALUES ('D1', 'X1', 'gone.bmp')");
    // The store folder does not exist yet, yet the rows alone make the audit unclean.
    EXPECT_TRUE(AttachmentStore::Audit(db).clean() == false);
    ASSERT_TRUE(AttachmentStore::EnsureFolder());
    write(QStringLiteral("program/DataFile/A1"), "kept");
    write(QStringLiteral("program/DataFile/B9"), "stray");
    // A staging leftover counts as stray; an .old- body is listed apart as kept.
    write(QStringLiteral("program/DataFile/.new-abc123"), "left by a crash");
    write(QStringLiteral("program/DataFile/.old-A1"), "a replacement cut short");

    const AttachmentStore::AuditResult audit = AttachmentStore::Audit(db);
    EXPECT_EQ(audit.strayFiles, (QStringList{QStringLiteral(".new-abc123"), QStringLiteral("B9")}));
    EXPECT_EQ(audit.keptOldBodies, QStringList{QStringLiteral(".old-A1")});
    // A2 and the picture row D1 are missing; A3, with its empty title, is not listed.
    ASSERT_EQ(audit.missing.size(), 2);
    EXPECT_EQ(audit.missing[0].id, "A2");
    EXPECT_EQ(audit.missing[0].title, "lost.txt");
    // The second entry is tagged with the detail-picture kind.
    EXPECT_EQ(audit.missing[1].kind, &AttachmentStore::DetailPictures);

    // Cleanup removes the strays and the rows without bodies: the file table goes from 3 rows to 2
    // (A2 gone), the picture table from 1 to 0; A1 and the .old- file stay.
    EXPECT_TRUE(AttachmentStore::CleanUp(db, audit));
    EXPECT_TRUE(AttachmentStore::Audit(db).clean());
    EXPECT_EQ(store(), (QStringList{QStringLiteral(".old-A1"), QStringLiteral("A1")}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toInt(), 2);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_PICTURE_TABLE").toInt(), 0);
}

TEST_F(AttachmentStoreTest, TheAuditLeavesFilesWrittenSinceTheJobBegan)
{
    Database &db = Database::instance();
    db.open(dbFolder());
    ASSERT_TRUE(AttachmentStore::EnsureFolder());
    const QString older = write(QStringLiteral("program/DataFile/.new-old123"), "left by a crash");
    const QString stray = write(QStringLiteral("program/DataFile/B9"), "stray");
    // Files dated after this moment count as written while the job runs.
    const QDateTime jobStart = QDateTime::currentDateTime();
    for (const QString &path : {older, stray}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Backdated by 60 seconds, so both are older than the job.
        ASSERT_TRUE(f.setFileTime(jobStart.addSecs(-60), QFileDevice::FileModificationTime));
    }
    // Written while the job runs: a body being staged, a copy in flight, a
    // body whose row is not committed yet.
    for (const char *name : {".new-abc123", "A7.part-x1y2z3", "A8"}) {
        const QString path = write(QStringLiteral("program/DataFile/") + QLatin1String(name), "in flight");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Dated 2 seconds after the start, as if written during the job.
        ASSERT_TRUE(f.setFileTime(jobStart.addSecs(2), QFileDevice::FileModificationTime));
    }
    // Only the older files are stray; A8, which has no row, is passed over by its date.
    const AttachmentStore::AuditResult audit = AttachmentStore::Audit(db, jobStart);
    EXPECT_EQ(audit.strayFiles, (QStringList{QStringLiteral(".new-old123"), QStringLiteral("B9")}));
    EXPECT_TRUE(AttachmentStore::CleanUp(db, audit));
    // Cleanup leaves every file dated after the start.
    EXPECT_EQ(store(), (QStringList{QStringLiteral(".new-abc123"), QStringLiteral("A7.part-x1y2z3"),
                                    QStringLiteral("A8")}));
}

TEST_F(AttachmentStoreTest, WithoutAProgramFolderThereIsNoStoreAndNothingIsRemoved)
{
    // With no program folder the store has no path at all.
    ProgramFolder.clear();
    EXPECT_TRUE(AttachmentStore::Folder().isEmpty());
    EXPECT_FALSE(AttachmentStore::EnsureFolder());
    EXPECT_TRUE(AttachmentStore::BodyPath(QStringLiteral("A1")).isEmpty());

    // Never the working folder instead.
    const QString working = QDir::currentPath();
    const QString here = filePath(QStringLiteral("cwd"));
    write(QStringLiteral("cwd/A1"), "not an attachment");
    // The working folder now holds an A1 file, so a relative path used by mistake would reach it.
    ASSERT_TRUE(QDir::setCurrent(here));
    Database &db = Database::instance();
    db.open(dbFolder());
    // An empty store folder is passed on, and deleting every archive must not touch the working
    // folder.
    ObsoleteData::DeleteAllArchives(db, AttachmentStore::Folder());
    EXPECT_TRUE(ObsoleteData::RemoveAttachmentFiles({QStringLiteral("A1")}, AttachmentStore::Folder()).isEmpty());
    EXPECT_TRUE(AttachmentStore::Audit(db).clean());
    QDir::setCurrent(working);
    // The file in the working folder is unchanged after all three calls.
    EXPECT_EQ(read(here + QStringLiteral("/A1")), "not an attachment");
}

} // namespace
