// A question whose 是 deletes, replaces or loses data is asked with
// AskYesNoDefaultNo, so that Enter pressed without reading keeps the data:
// the plain AskYesNo, whose default is 是, never carries such a text.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "SourceFiles.h"

namespace {

// Words of a question about losing data. (A restore that loses data is
// 恢复数据库 or 恢复默认; "用数据备份恢复数据" is advice, not the question.)
const QStringList kLosingWords = {QStringLiteral("删除"), QStringLiteral("替换"),     QStringLiteral("覆盖"),
                                  QStringLiteral("丢失"), QStringLiteral("清除"),     QStringLiteral("恢复数据库"),
                                  QStringLiteral("恢复默认")};

// "file:line: call" of every plain AskYesNo call under `root` whose
// arguments hold one of those words.
QStringList losingQuestionsDefaultingToYes(const QString &root)
{
    static const QRegularExpression call(QStringLiteral(R"((?<![\w])AskYesNo\s*\()"));
    QStringList found;
    for (const auto &[path, text] : sourceFiles(root)) {
        auto calls = call.globalMatch(text);
        while (calls.hasNext()) {
            const auto m = calls.next();
            qsizetype end = m.capturedEnd();
            for (int depth = 1; depth > 0 && end < text.size(); ++end)
                depth += text[end] == QLatin1Char('(') ? 1 : text[end] == QLatin1Char(')') ? -1 : 0;
            const QString statement = text.mid(m.capturedStart(), end - m.capturedStart()).simplified();
            for (const QString &word : kLosingWords)
                if (statement.contains(word)) {
                    found << QStringLiteral("%1:%2: %3")
                                 .arg(path)
                                 .arg(text.left(m.capturedStart()).count(QLatin1Char('\n')) + 1)
                                 .arg(statement);
                    break;
                }
        }
    }
    return found;
}

} // namespace

TEST(SourceRules, EveryQuestionAboutLosingDataDefaultsToNo)
{
    const QStringList found = losingQuestionsDefaultingToYes(QStringLiteral(VEL_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << "Ask these with AskYesNoDefaultNo (core/VelFun.h):\n"
                                 << found.join('\n').toStdString();
}

TEST(SourceRules, TheQuestionCheckSeesLosingTextsOverLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeSourceFile(dir.path(),
                                "if (!AskYesNo(QStringLiteral(\"是否备份数据\")))\n"
                                "if (!AskYesNo(QStringLiteral(\"档案删除时，\")\n"
                                "              + name + QStringLiteral(\"是否开始\")))\n"
                                "if (!AskYesNoDefaultNo(QStringLiteral(\"是否删除\")))\n"
                                "if (!QueryRoutines::AskYesNo(text + QStringLiteral(\"将被替换\")))\n"));
    const QStringList found = losingQuestionsDefaultingToYes(dir.path());
    ASSERT_EQ(found.size(), 2) << found.join('\n').toStdString();
    EXPECT_TRUE(found[0].startsWith("a.cpp:2:"));
    EXPECT_TRUE(found[1].startsWith("a.cpp:5:"));
}
