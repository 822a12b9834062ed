// A QLatin1String/QLatin1Char/QLatin1StringView reads its bytes as Latin-1, so
// a UTF-8 literal with Chinese text inside one never equals the text it shows.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "SourceFiles.h"

namespace {

// Scans each source file line by line for a QLatin1String, QLatin1Char or QLatin1StringView call
// whose first quoted argument holds a character above 0x7F. A line is reported as "path:line:
// trimmed line" once for each such literal on it.
QStringList nonAsciiLatin1Literals(const QString &root)
{
    // Group 1 is the opening quote and group 2 the body; \\. steps over escapes such as \", and
    // (?!\1). stops only at the matching quote, so 'x' and "ok" both parse.
    static const QRegularExpression latin1(QStringLiteral(R"(QLatin1(?:String|Char|StringView)\s*\(\s*(["'])((?:\\.|(?!\1).)*)\1)"));
    QStringList found;
    for (const auto &[path, text] : sourceFiles(root)) {
        int lineNo = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            ++lineNo;
            auto matches = latin1.globalMatch(line);
            while (matches.hasNext()) {
                const QString literal = matches.next().captured(2);
                for (QChar c : literal)
                    if (c.unicode() > 0x7F) {
                        found << QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(line.trimmed());
                        break;
                    }
            }
        }
    }
    return found;
}

} // namespace

TEST(SourceRules, NoNonAsciiTextInsideALatin1Literal)
{
    const QStringList found = nonAsciiLatin1Literals(QStringLiteral(VEL_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << "Use QStringLiteral for these:\n" << found.join('\n').toStdString();
}

TEST(SourceRules, TheLatin1CheckSeesCharactersAndStrings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeSourceFile(dir.path(),
                                "bool a = s == QLatin1String(\"\xE6\x98\xAF\");\nQChar c = QLatin1Char('x');\n"
                                "auto v = QLatin1StringView(\"ok\"), w = QLatin1Char('\xC3\xA9');\n"));
    const QStringList found = nonAsciiLatin1Literals(dir.path());
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found[0].startsWith("a.cpp:1:"));
    EXPECT_TRUE(found[1].startsWith("a.cpp:3:"));
}
