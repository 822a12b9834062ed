// The program started twice: the second copy says "程序已经运行", asks the
// first to come forward and ends before logon; the first runs on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>


namespace {

QString programPath()
{
    // build/tests/tests_app beside build/velarchives
    return QDir(QCoreApplication::applicationDirPath()).filePath("../velarchives");
}

bool waitForText(QProcess &p, QByteArray &seen, const QByteArray &text, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!seen.contains(text) && t.elapsed() < ms) {
        p.waitForReadyRead(100);
        seen += p.readAllStandardError();
        if (p.state() == QProcess::NotRunning) {
            seen += p.readAllStandardError();
            break;
        }
    }
    return seen.contains(text);
}

// Starts the program with `env`, the messages it shows logged to `promptLog`.
// Its temporary files (the socket a second copy knocks on) go into the
// test's own folder, so a copy the test kills leaves nothing in /tmp.
void startProgram(QProcess &p, QProcessEnvironment env, const QString &promptLog)
{
    env.insert("VEL_PROMPT_LOG", promptLog);
    env.insert("TMPDIR", QFileInfo(promptLog).absolutePath());
    p.setProcessEnvironment(env);
    p.start(programPath(), {});
}

TEST(TwoCopies, SecondProcessIsRefusedWhileTheFirstRuns)
{
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath("config"), data = home.filePath("data");
    // A fresh machine: the first copy creates its database and, with no
    // administrator yet, waits in the enrolment window.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", data);
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess first, second;
    startProgram(first, env, home.filePath("first.log"));
    ASSERT_TRUE(first.waitForStarted());
    QByteArray firstOut;
    ASSERT_TRUE(waitForText(first, firstOut, "startup: enrolment", 20000)) << firstOut.toStdString();

    startProgram(second, env, home.filePath("second.log"));
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_TRUE(second.waitForFinished(20000));
    const QByteArray secondOut = second.readAllStandardError();
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(secondOut.contains("startup:")) << secondOut.toStdString(); // never reached logon

    QFile log(home.filePath("second.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).trimmed().section('\t', 1), QStringLiteral("提示信息\t程序已经运行"));

    EXPECT_TRUE(waitForText(first, firstOut, "brought forward", 10000)) << firstOut.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(home.filePath("first.log"))); // the first copy showed nothing
    first.kill();
    first.waitForFinished(5000);
}

TEST(TwoCopies, ACopyWithOtherSettingsIsRefusedTheDataFolderInUse)
{
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.filePath("data");
    // Two settings folders (two accounts, say) whose alias leads to the same
    // data folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data);
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess first, second;
    QProcessEnvironment firstEnv = env;
    firstEnv.insert("XDG_CONFIG_HOME", home.filePath("config-1"));
    startProgram(first, firstEnv, home.filePath("first.log"));
    ASSERT_TRUE(first.waitForStarted());
    QByteArray firstOut;
    ASSERT_TRUE(waitForText(first, firstOut, "startup: enrolment", 20000)) << firstOut.toStdString();

    QProcessEnvironment secondEnv = env;
    secondEnv.insert("XDG_CONFIG_HOME", home.filePath("config-2"));
    startProgram(second, secondEnv, home.filePath("second.log"));
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_TRUE(second.waitForFinished(20000));
    const QByteArray secondOut = second.readAllStandardError();
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_FALSE(secondOut.contains("startup:")) << secondOut.toStdString(); // it never read the database

    QFile log(home.filePath("second.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList shown = QString::fromUtf8(log.readAll()).trimmed().split('\n');
    ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
    const QString text = shown.first().section('\t', 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据文件夹 "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("正在被另一个运行中的档案管理系统使用"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QFileInfo(data).canonicalFilePath())) << text.toStdString(); // which folder

    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(home.filePath("first.log")));
    first.kill();
    first.waitForFinished(5000);

    // Once the first copy is gone (even killed), the folder is free again.
    QProcess third;
    startProgram(third, secondEnv, home.filePath("second.log"));
    ASSERT_TRUE(third.waitForStarted());
    QByteArray thirdOut;
    EXPECT_TRUE(waitForText(third, thirdOut, "startup: enrolment", 20000)) << thirdOut.toStdString();
    third.kill();
    third.waitForFinished(5000);
}

} // namespace
