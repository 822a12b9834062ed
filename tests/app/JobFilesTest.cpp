// What the backup and the restore leave on the disk: the files of a job
// killed midway (a real SIGKILL of a process running it), which the next
// start removes and nothing else; the register's copy placed where the disk
// has room; and a restore whose register went in but another file did not.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/MainForm.h"
#include "core/AttachmentStore.h"
#include "core/DatabaseBackup.h"
#include "core/DatabaseRestore.h"
#include "core/GlobalVarUnit.h"
#include "core/VelBackupFile.h"
#include "platform/AliasConfig.h"
#include "platform/AppPaths.h"
#include "platform/DataEngine.h"
#include "platform/ScopeGuards.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// ---- the job a child process runs -------------------------------------------------

// The child's side: with VEL_JOB set, the test program runs that job and
// nothing else. VEL_JOB_LIMIT caps the bytes of any file it writes; a write
// past it kills the process with SIGKILL at that moment, as a kill from
// outside would, at the step that writes that file.
void killAtTheLimit(int) { ::kill(::getpid(), SIGKILL); }

TEST(JobChild, Run)
{
    const QString job = qEnvironmentVariable("VEL_JOB");
    if (job.isEmpty())
        GTEST_SKIP() << "run only as the child of the tests below";
    const QString from = qEnvironmentVariable("VEL_JOB_FROM"), to = qEnvironmentVariable("VEL_JOB_TO");
    if (const qint64 limit = qEnvironmentVariable("VEL_JOB_LIMIT").toLongLong(); limit > 0) {
        std::signal(SIGXFSZ, killAtTheLimit);
        struct rlimit cap {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &cap), 0);
        cap.rlim_cur = rlim_t(limit);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cap), 0);
    }
    // The settings of the test that started the job.
    if (const QString root = qEnvironmentVariable("VEL_JOB_ROOT"); !root.isEmpty())
        AppPaths::setRootOverride(root);
    TVelBackupFile backup;
    QString refusal;
    bool done = false;
    if (job == QLatin1String("repair-copy"))
        done = DatabaseBackup::CopyFolder(from, to, refusal);
    else if (job == QLatin1String("backup"))
        done = DatabaseBackup::Run(backup, from, to, refusal) == DatabaseBackup::Outcome::Written;
    else if (job == QLatin1String("restore"))
        done = DatabaseRestore::Run(backup, from, to, refusal);
    std::fflush(nullptr);
    std::_Exit(done ? 0 : 1);
}

// How a child process that ran a job ended.
struct ChildEnd
{
    bool killed = false; // by SIGKILL
    int exitCode = -1;   // when it exited
};

// Runs `job` in a child process (this test program, started again for the
// job alone), waiting for its end.
ChildEnd runJob(const char *job, const QString &from, const QString &to, qint64 limit = 0,
                const QStringList &wrapper = {})
{
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    QList<QByteArray> argv;
    for (const QString &w : wrapper)
        argv << QFile::encodeName(w);
    argv << self << "--gtest_filter=JobChild.Run";
    std::vector<char *> args;
    for (QByteArray &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    qputenv("VEL_JOB", job);
    qputenv("VEL_JOB_FROM", QFile::encodeName(from));
    qputenv("VEL_JOB_TO", QFile::encodeName(to));
    qputenv("VEL_JOB_LIMIT", QByteArray::number(limit));
    qputenv("VEL_JOB_ROOT", qgetenv("VEL_TEST_ROOT"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(args[0], args.data());
        std::_Exit(127);
    }
    qunsetenv("VEL_JOB");
    if (pid < 0)
        throw std::runtime_error("no child process");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("the child process was lost");
    ChildEnd end;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    return end;
}

// ---- the fixture ------------------------------------------------------------------

// The program folder is the test's folder; the database lies in its "data".
class JobFilesTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        data = filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
        prepareDatabase(data);
        db().exec("DELETE FROM SYS_ID_TABLE");
        db().exec(u8("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('不自动数据备份','是')"));
    }

    static Database &db() { return Database::instance(); }
    QAction *action(const char *name) const { return main->findChild<QAction *>(name); }
    QString registerFile() const { return QDir(data).filePath(Database::FileName); }

    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("a file of the test cannot be written");
    }
    // Records with long names, for a register of some size.
    void records(int count, const QString &prefix)
    {
        if (!db().isOpen())
            db().open(data);
        db().exec("BEGIN");
        for (int i = 0; i < count; ++i)
            db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID,ARCHIVE_NAME) VALUES(:R,:R,:N)",
                      {{"R", prefix + QString::number(i)}, {"N", QString(200, QChar(u'档'))}});
        db().exec("COMMIT");
    }
    QStringList recordIds()
    {
        QStringList out;
        auto st = db().prepare("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID");
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
    // An archive of the data folder as it lies now (the register closed).
    QString archiveNow(const QString &name)
    {
        db().close();
        const QString archive = filePath(name);
        TVelBackupFile writer;
        if (!writer.Backup(data + "/", archive, true))
            throw std::runtime_error("the folder cannot be archived");
        return archive;
    }

    QString data;
    PromptRecorder prompts;
};

// A look-alike of a folder a killed job leaves: its exact name, and files
// the program never wrote there (or wrote, beside files it did not, or that
// another user owns). It is left whole, with every file as it was.
struct LookAlike
{
    QString folder;
    QStringList files;
    uid_t owner = 0; // of every file; 0 for the test's own user
};

// ---- a killed job's files -----------------------------------------------------------

// Three jobs killed midway: a backup while it copies the register, a
// restore while it stages the archive's register, and a restore while it
// keeps the copy of the register it would replace. Each leaves its files
// (the register as it was); the next start removes them, and nothing that
// only looks like them: exact-name folders holding a photo and notes, the
// program's file beside a file of the user's, the program's file name owned
// by another user.
TEST_F(JobFilesTest, WhatAKilledJobLeftGoesAtTheNextStartAndNothingElse)
{
    const QString backups = filePath("backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_TRUE(SettingsStore::writeString("VelArchivesData", backups + "/"));
    records(100, "A");
    const QString archive = archiveNow("small.vel");
    const qint64 archived = QFileInfo(registerFile()).size();
    records(4000, "B");
    db().close();
    const qint64 size = QFileInfo(registerFile()).size();
    ASSERT_GT(size, 2 * archived);
    const QByteArray before = bytesOf(registerFile());

    const uid_t other = ::getuid() == 0 ? 65534 : 0; // another user's files need root to be made
    const QString beside = filePath(".data.restore-");
    std::vector<LookAlike> lookAlikes{
        {backups + "/.velarchives-backup-Ph0t0s", {"photo.jpg", "notes.txt"}},
        {backups + "/.velarchives-backup-Mixed1", {Database::FileName, "photo.jpg"}},
        {beside + "Ph0t0s", {"photo.jpg", "notes.txt"}},
        {beside + "Mixed1", {"1", "notes.txt"}},
        {data + "/.restore-Ph0t0s", {"photo.jpg"}},
    };
    if (other != 0) {
        lookAlikes.push_back({backups + "/.velarchives-backup-Other1", {Database::FileName}, other});
        lookAlikes.push_back({beside + "Other1", {"1"}, other});
    }
    for (const LookAlike &l : lookAlikes)
        for (const QString &f : l.files) {
            write(l.folder + "/" + f, "the user's " + f.toUtf8());
            if (l.owner != 0) {
                ASSERT_EQ(::chown(QFile::encodeName(l.folder + "/" + f).constData(), l.owner, l.owner), 0);
            }
        }
    const QString keptNote = DatabaseRestore::previousCopyFolder(data) + "/notes.txt";
    write(keptNote, "the user's notes");

    const auto entries = [](const QString &folder, const QString &prefix = QString()) {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return prefix.isEmpty() ? names : names.filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    };
    const QStringList backupsBefore = entries(backups), stagingBefore = entries(filePath(""), ".data.restore-");

    // A kill while the backup copies the register: its private folder holds
    // the unfinished copy.
    ChildEnd end = runJob("backup", data + "/", backups + "/killed.vel", size / 2);
    ASSERT_TRUE(end.killed) << "exit " << end.exitCode;
    QStringList left = entries(backups);
    for (const QString &name : backupsBefore)
        left.removeOne(name);
    ASSERT_EQ(left.size(), 1) << left.join(',').toStdString();
    EXPECT_EQ(entries(backups + "/" + left[0]), QStringList{QString(Database::FileName) + ".part"});

    // A kill while the restore stages the archive's register, and one while
    // it keeps the copy of the register it would replace.
    end = runJob("restore", archive, data + "/", archived / 2);
    ASSERT_TRUE(end.killed) << "exit " << end.exitCode;
    end = runJob("restore", archive, data + "/", archived + (size - archived) / 2);
    ASSERT_TRUE(end.killed) << "exit " << end.exitCode;
    const QString part = DatabaseRestore::previousCopyPath(data) + ".part";
    EXPECT_TRUE(QFileInfo(part).isFile());
    EXPECT_EQ(entries(filePath(""), ".data.restore-").size(), stagingBefore.size() + 2);
    EXPECT_TRUE(bytesOf(registerFile()) == before) << "a kill changed the register";

    start();
    EXPECT_EQ(entries(backups), backupsBefore);
    EXPECT_EQ(entries(filePath(""), ".data.restore-"), stagingBefore);
    EXPECT_EQ(entries(data, ".restore-"), QStringList{".restore-Ph0t0s"});
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_EQ(entries(DatabaseRestore::previousCopyFolder(data)), QStringList{"notes.txt"});
    for (const LookAlike &l : lookAlikes)
        for (const QString &f : l.files)
            EXPECT_EQ(bytesOf(l.folder + "/" + f), "the user's " + f.toUtf8()) << (l.folder + "/" + f).toStdString();
    EXPECT_EQ(recordIds().size(), 4100);
}

// The repair copies the database folder, the register first, into a folder
// named like a backup. A kill while it copies the register leaves that
// folder holding only the unfinished copy: the next start removes it. A
// finished copy stays, and so do look-alikes in the same place: the user's
// own folder of such a name, and a killed copy's folder into which the user
// has put a file of his own before the next start.
TEST_F(JobFilesTest, AFolderThatAKilledRepairsCopyLeftGoesAtTheNextStartAndNothingElse)
{
    records(2000, "A");
    db().close();
    const qint64 size = QFileInfo(registerFile()).size();
    const QString chosen = filePath("chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    const auto copyName = [&](const char *minute) {
        return chosen + u8("/档案管理系统数据修复前2024-05-06 14.") + minute + u8("备份文件");
    };
    const auto entries = [](const QString &folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QString part = QString(Database::FileName) + ".part";

    ChildEnd end = runJob("repair-copy", data, copyName("30"));
    ASSERT_EQ(end.exitCode, 0);
    const QByteArray whole = bytesOf(copyName("30") + "/" + Database::FileName);
    ASSERT_EQ(whole.size(), size);
    write(copyName("31") + "/photo.jpg", "the user's photo");
    write(copyName("31") + "/" + part, "the user's part");

    for (const bool userFileAdded : {false, true}) {
        SCOPED_TRACE(userFileAdded ? "the user put a file into the killed copy's folder" : "as the kill left it");
        const QString killed = copyName(userFileAdded ? "33" : "32");
        end = runJob("repair-copy", data, killed, size / 2);
        ASSERT_TRUE(end.killed) << "exit " << end.exitCode;
        ASSERT_EQ(entries(killed), QStringList{part});
        if (userFileAdded)
            write(killed + "/notes.txt", "the user's notes");

        start();
        EXPECT_EQ(QFileInfo::exists(killed), userFileAdded);
        if (userFileAdded) {
            EXPECT_EQ(bytesOf(killed + "/notes.txt"), "the user's notes");
        }
        EXPECT_EQ(bytesOf(copyName("30") + "/" + Database::FileName), whole);
        EXPECT_EQ(entries(copyName("31")), (QStringList{"photo.jpg", part}));
        EXPECT_EQ(bytesOf(copyName("31") + "/" + part), "the user's part");
        EXPECT_EQ(recordIds().size(), 2000);
        stop();
    }
}

// ---- a restore whose register went in -----------------------------------------------

// The restore writes the register in place and then renames the other files
// of the archive into the folder. One of them cannot be replaced (the file
// is immutable): the register is the restored one and the session goes on as
// after any restore; the clerk hears that, and which file is as it was. The
// files after it are still put in place.
TEST_F(JobFilesTest, ARestoreWhoseRegisterWentInButNotAnotherFileSaysWhichFileIsAsItWas)
{
    records(3, "A");
    write(data + "/notes.txt", "archived notes");
    write(data + "/zeta.txt", "archived zeta");
    const QString archive = archiveNow("archive.vel");
    records(2, "B");
    write(data + "/notes.txt", "notes of today");
    write(data + "/zeta.txt", "zeta of today");

    const QByteArray notes = QFile::encodeName(data + "/notes.txt");
    const int fd = ::open(notes.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                           && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    const auto mutableAgain = onScopeExit([&] {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    });
    if (!immutable)
        GTEST_SKIP() << "this file system or user cannot make a file immutable";

    start();
    CurrentUserIsAdmin = true;
    prompts.answerFile(archive);
    prompts.answer(QMessageBox::Yes); // 恢复数据库 ?
    action("N22")->trigger();
    QStringList told = prompts.texts();
    ASSERT_FALSE(told.isEmpty());
    told.removeFirst(); // the question before the restore
    EXPECT_EQ(told, (QStringList{u8("不能读文件"),
                                 u8("备份的数据库文件已成功恢复\r\n"
                                    "数据文件夹中的以下文件不能替换，仍是恢复前的文件：notes.txt\r\n"
                                    "档案电子文档需要手工恢复,如果要恢复档案电子文档请将备份的档案电子文档复制到电子文档目录")
                                     + QDir::toNativeSeparators(AttachmentStore::Folder())
                                     + u8("里\r\n请退出本系统并重新启动后再继续工作")}));
    EXPECT_EQ(recordIds(), (QStringList{"A0", "A1", "A2"}));
    EXPECT_EQ(bytesOf(data + "/notes.txt"), "notes of today");
    EXPECT_EQ(bytesOf(data + "/zeta.txt"), "archived zeta");
    EXPECT_EQ(CurrentUserID, "GVelThread.Close");
    EXPECT_FALSE(CurrentUserIsAdmin);
}

// A restore flushes the folders it renamed files into: the data folder after
// the archive's files went in, and before-restore/ after the copy of the
// replaced register got its name, so both are found after a power loss.
// Watched with strace on a child process running the restore.
TEST_F(JobFilesTest, ARestoresRenamesAndTheCopyItKeptReachTheDiskWithTheirFolders)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    write(data + "/notes.txt", "archived notes");
    const QString archive = archiveNow("archive.vel");
    write(data + "/notes.txt", "notes of today");
    const QString log = filePath("trace.log");
    const ChildEnd end = runJob("restore", archive, data + "/", 0,
                                {strace, "-f", "-y", "-qq", "-s", "4096", "-e", "trace=rename,renameat,renameat2,fsync", "-o", log});
    if (end.exitCode != 0 && QFileInfo(log).size() == 0)
        GTEST_SKIP() << "strace cannot trace here";
    ASSERT_EQ(end.exitCode, 0);
    ASSERT_EQ(bytesOf(data + "/notes.txt"), "archived notes");

    // Each file renamed into place, and the first flush of its folder after it.
    const QString folder = QFileInfo(data).canonicalFilePath();
    const QString copy = QFileInfo(DatabaseRestore::previousCopyFolder(data)).canonicalFilePath();
    const QStringList lines = QString::fromUtf8(bytesOf(log)).split('\n');
    const QRegularExpression quoted(R"re("([^"]*)")re"), flushed(R"re(fsync\(\d+<([^>]*)>\) = 0)re");
    // The target of a rename on the line: its second quoted path.
    const auto renamedTo = [&](const QString &line) {
        if (!line.contains(QLatin1String("rename")))
            return QString();
        auto it = quoted.globalMatch(line);
        QStringList paths;
        while (it.hasNext())
            paths << it.next().captured(1);
        return paths.size() >= 2 && line.contains(QLatin1String(") = 0")) ? QFileInfo(paths[1]).canonicalFilePath()
                                                                          : QString();
    };
    for (const QString &target : {folder + "/notes.txt", copy + "/" + Database::FileName + ".before-restore"}) {
        SCOPED_TRACE(target.toStdString());
        qsizetype at = -1;
        for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
            if (renamedTo(lines[i]) == target)
                at = i;
        ASSERT_GE(at, 0) << "not renamed into place";
        bool synced = false;
        for (qsizetype i = at + 1; i < lines.size() && !synced; ++i)
            if (const auto m = flushed.match(lines[i]); m.hasMatch())
                synced = m.captured(1) == QFileInfo(target).absolutePath();
        EXPECT_TRUE(synced) << "its folder was not flushed after the rename";
    }
}

} // namespace
