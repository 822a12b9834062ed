// Cleanup on leaving a scope is written one way: a named guard of
// platform/ScopeGuards.h, or onScopeExit / onFailure around a cleanup of its
// own. The strays this names: a catch (...) that only cleans up and throws
// again (one that tells the user something first is more than a cleanup), a
// qScopeGuard (its cleanup may not raise), and a guard class of one .cpp (a
// class whose whole work is its destructor).
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include "SourceFiles.h"

namespace {

// Turns an offset into a 1-based line number by counting the line breaks before it; codeOnly keeps
// every line break, so its offsets give the source's lines.
int lineOf(const QString &text, qsizetype at) { return int(text.left(at).count(QLatin1Char('\n'))) + 1; }

// The index just after the brace that closes the one at `open`.
qsizetype blockEnd(const QString &code, qsizetype open)
{
    // Expects code[open] to be '{', which takes depth to 1 at once; the first return of depth to 0
    // is the matching '}'. With no match, the block runs to the end of the code.
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        depth += code[i] == QLatin1Char('{') ? 1 : code[i] == QLatin1Char('}') ? -1 : 0;
        if (depth == 0)
            return i + 1;
    }
    return code.size();
}

// The member functions a class body declares or defines, by name (nested
// bodies left out; data members, also those with an initialiser, are not).
QStringList memberFunctions(QString body)
{
    // Keeps only the text outside nested braces and puts a ';' where each nested body opens, so
    // "~Restore() { flag = false; }" leaves "~Restore() ;" and any body or brace initialiser ends
    // its statement.
    QString flat;
    int depth = 0;
    for (QChar c : body) {
        if (c == QLatin1Char('{')) {
            if (depth++ == 0)
                flat += QLatin1Char(';');
        } else if (c == QLatin1Char('}')) {
            --depth;
        } else if (depth == 0) {
            flat += c;
        }
    }
    static const QRegularExpression access(QStringLiteral("\\b(?:public|private|protected)\\s*:"));
    static const QRegularExpression name(QStringLiteral("(~?\\w+|operator\\s*\\S+)\\s*$"));
    // An access label becomes a statement break too, so it never joins the head of the declaration
    // after it.
    flat.replace(access, QStringLiteral(";"));
    QStringList names;
    for (const QString &statement : flat.split(QLatin1Char(';'))) {
        const qsizetype paren = statement.indexOf(QLatin1Char('('));
        if (paren < 0)
            continue;
        const QString head = statement.left(paren);
        // A head with '=' is a data member's initialiser, such as "QString text = name" whose "{"
        // codeOnly blanked. A head with unequal angle brackets, such as "std::function<void", has
        // its '(' inside a template argument.
        if (head.contains(QLatin1Char('=')) || head.count(QLatin1Char('<')) != head.count(QLatin1Char('>')))
            continue;
        // The name is the last word before the parenthesis, with an optional '~', or an operator
        // token: "explicit Guard(int &v)" gives "Guard". "Guard &operator=" never gets here, as
        // its head holds '='.
        const auto m = name.match(head);
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

// "file:line: what" of every stray under `root`.
QStringList strayCleanups(const QString &root)
{
    static const QRegularExpression catchAll(QStringLiteral("\\bcatch\\s*\\(\\s*\\.\\.\\.\\s*\\)\\s*\\{"));
    // Without the multiline option, $ is the end of the body, so throw; must be the catch's last
    // statement, with only white space after it.
    static const QRegularExpression rethrowAtEnd(QStringLiteral("\\bthrow\\s*;\\s*$"));
    static const QRegularExpression tells(
        QStringLiteral("\\b(?:Show\\w*|AskYesNo|UserPrompts::\\w+|HandleAppException)\\s*\\("));
    static const QRegularExpression scopeGuard(QStringLiteral("\\b(?:qScopeGuard|QScopeGuard)\\b"));
    // After the name, text free of ';', '{' and parentheses must run, across lines if need be, up
    // to the '{'. Forward declarations and calls therefore do not match. Group 2 holds that text:
    // a base list or a nested name.
    static const QRegularExpression classBody(
        QStringLiteral("^[ \\t]*(?:class|struct)\\s+(?:\\[\\[[^\\]]*\\]\\]\\s*)?(\\w+)\\b([^;{()]*)\\{"),
        QRegularExpression::MultilineOption);
    QStringList found;
    for (const auto &[path, text] : sourceFiles(root)) {
        if (path == QLatin1String("platform/ScopeGuards.h") || path == QLatin1String("platform/ScopeGuards.cpp"))
            continue;
        // Blanking comments and literals keeps a commented-out catch and a "{" inside a string
        // from being counted.
        const QString code = codeOnly(text);
        auto catches = catchAll.globalMatch(code);
        while (catches.hasNext()) {
            const auto m = catches.next();
            // The body runs from just after the opening brace to just before its closing one.
            const QString body = code.mid(m.capturedEnd(), blockEnd(code, m.capturedEnd() - 1) - m.capturedEnd() - 1);
            if (rethrowAtEnd.match(body).hasMatch() && !tells.match(body).hasMatch())
                found << QStringLiteral("%1:%2: a catch (...) that cleans up and throws again")
                             .arg(path)
                             .arg(lineOf(code, m.capturedStart()));
        }
        auto guards = scopeGuard.globalMatch(code);
        while (guards.hasNext()) {
            const auto m = guards.next();
            found << QStringLiteral("%1:%2: a qScopeGuard").arg(path).arg(lineOf(code, m.capturedStart()));
        }
        // The catch and qScopeGuard checks cover headers as well; the guard-class check covers
        // .cpp files only.
        if (!path.endsWith(QLatin1String(".cpp")))
            continue;
        auto classes = classBody.globalMatch(code);
        while (classes.hasNext()) {
            const auto m = classes.next();
            const QString name = m.captured(1);
            // "class Outer::Inner {" defines a nested class out of line; group 1 holds only
            // "Outer", so the match is passed over.
            if (m.captured(2).trimmed().startsWith(QLatin1String("::")))
                continue;
            const QStringList functions =
                memberFunctions(code.mid(m.capturedEnd(), blockEnd(code, m.capturedEnd() - 1) - m.capturedEnd() - 1));
            // A class is a stray only when it has a destructor and every function it has is a
            // constructor, that destructor or an operator. One more function, such as Handle's
            // release(), gives it work beyond the destructor.
            const bool onlyItsDestructorWorks =
                functions.contains(QLatin1Char('~') + name)
                && std::all_of(functions.cbegin(), functions.cend(), [&](const QString &f) {
                       return f == name || f == QLatin1Char('~') + name || f.startsWith(QLatin1String("operator"));
                   });
            if (onlyItsDestructorWorks)
                found << QStringLiteral("%1:%2: a guard class `%3` of one file")
                             .arg(path)
                             .arg(lineOf(code, m.capturedStart()))
                             .arg(name);
        }
    }
    return found;
}

} // namespace

TEST(SourceRules, CleanupOnLeavingAScopeIsWrittenOneWay)
{
    const QStringList found = strayCleanups(QStringLiteral(VEL_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << "Use a guard of platform/ScopeGuards.h (a named one, or onScopeExit / onFailure) "
                                    "for these:\n"
                                 << found.join('\n').toStdString();
}

TEST(SourceRules, TheCleanupCheckSeesEachKindOfStray)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeSourceFile(dir.path(),
                                "void a() {\n"
                                "    try { run(); } catch (...) {\n        undo();\n        throw;\n    }\n"  // 2: stray
                                "    try { run(); } catch (...) { ShowWarning(\"x\"); throw; }\n"      // 6: tells
                                "    try { run(); } catch (...) { undo(); return; }\n"                 // 7: ends
                                "    try { run(); } catch (const Error &) { undo(); throw; }\n"        // 8: typed
                                "    // catch (...) { undo(); throw; }\n"
                                "    const auto done = qScopeGuard([] { undo(); });\n"                 // 10: stray
                                "    const auto kept = onScopeExit([] { undo(); });\n"
                                "    struct Restore\n    {\n        bool &flag;\n"                     // 12: stray
                                "        ~Restore() { flag = false; }\n    } restore{f};\n"
                                "}\n"
                                "class Handle\n{\npublic:\n    ~Handle() { close(); }\n"             // 18: more work
                                "    int release();\n    QString text = name(\"{\");\n};\n"
                                "struct Guard\n{\n    explicit Guard(int &v) : value(v) { ++value; }\n"  // 25: stray
                                "    ~Guard() { --value; }\n    Guard(const Guard &) = delete;\n"
                                "    Guard &operator=(const Guard &) = delete;\n    int &value;\n};\n"));
    const QStringList found = strayCleanups(dir.path());
    EXPECT_EQ(found, (QStringList{
                         "a.cpp:2: a catch (...) that cleans up and throws again",
                         "a.cpp:10: a qScopeGuard",
                         "a.cpp:12: a guard class `Restore` of one file",
                         "a.cpp:25: a guard class `Guard` of one file",
                     }));
}
