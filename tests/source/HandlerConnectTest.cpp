// What a user's action runs (a button's click, a menu item, a tool button, a
// chooser's pick) is connected with connectHandled, so that an error it raises
// is shown before it can unwind through Qt's widget code.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "SourceFiles.h"

namespace {

// The signals a user's action emits.
const QStringList kActionSignals = {
    QStringLiteral("clicked"),       QStringLiteral("triggered"),     QStringLiteral("ButtonClick"),
    QStringLiteral("activated"),     QStringLiteral("toggled"),       QStringLiteral("idToggled"),
    QStringLiteral("itemClicked"),   QStringLiteral("itemDoubleClicked"), QStringLiteral("doubleClicked"),
    QStringLiteral("returnPressed"), QStringLiteral("accepted"),      QStringLiteral("rejected"),
};

// "file:line: statement" of every plain connect() of such a signal under `root`.
QStringList plainActionConnects(const QString &root)
{
    // The lookbehind rejects names that merely end in connect, such as disconnect, and calls
    // qualified by anything but QObject::, while connectHandled never matches because "Handled"
    // stands between the name and the parenthesis.
    static const QRegularExpression call(QStringLiteral(R"((?<![\w:])(?:QObject::)?connect\s*\()"));
    // The first &Class::member in the statement is taken as the signal, which is the second
    // argument in the usual connect(sender, &X::signal, ...) form.
    static const QRegularExpression signal(QStringLiteral(R"(&\w+::(\w+))"));
    QStringList found;
    for (const auto &[path, text] : sourceFiles(root)) {
        auto calls = call.globalMatch(text);
        while (calls.hasNext()) {
            const auto m = calls.next();
            const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) + 1;
            // Only a call whose line starts with // is skipped as commented out.
            if (text.mid(lineStart, m.capturedStart() - lineStart).trimmed().startsWith(QLatin1String("//")))
                continue;
            qsizetype end = m.capturedEnd();
            // Depth starts at 1 because the match already ended past the opening parenthesis; the
            // loop stops just after its partner, so a call spread over several lines is taken
            // whole.
            for (int depth = 1; depth > 0 && end < text.size(); ++end)
                depth += text[end] == QLatin1Char('(') ? 1 : text[end] == QLatin1Char(')') ? -1 : 0;
            // Simplified folds a multi-line call into one line of the report.
            const QString statement = text.mid(m.capturedStart(), end - m.capturedStart()).simplified();
            const auto s = signal.match(statement);
            // The reported line is the count of newlines before the call plus one, so it is the
            // line where connect( starts.
            if (s.hasMatch() && kActionSignals.contains(s.captured(1)))
                found << QStringLiteral("%1:%2: %3")
                             .arg(path)
                             .arg(text.left(m.capturedStart()).count(QLatin1Char('\n')) + 1)
                             .arg(statement);
        }
    }
    return found;
}

} // namespace

TEST(SourceRules, EveryUserActionIsConnectedThroughConnectHandled)
{
    // VEL_SOURCE_DIR names the source tree the build points the test at.
    const QStringList found = plainActionConnects(QStringLiteral(VEL_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << "Use connectHandled (core/ExceptionHandler.h) for these:\n"
                                 << found.join('\n').toStdString();
}

TEST(SourceRules, TheConnectCheckSeesPlainConnectsOverLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeSourceFile(dir.path(),
                                "connect(ok, &QPushButton::clicked, this, &T::okClick);\n"
                                "connectHandled(ok, &QPushButton::clicked, this, &T::okClick);\n"
                                "QObject::connect(menu,\n    &QAction::triggered, this, [this] { run(); });\n"
                                "connect(model, &QAbstractItemModel::modelReset, this, [this] { reset(); });\n"
                                "// connect(ok, &QPushButton::clicked, this, &T::okClick);\n"));
    const QStringList found = plainActionConnects(dir.path());
    ASSERT_EQ(found.size(), 2) << found.join('\n').toStdString();
    EXPECT_TRUE(found[0].startsWith("a.cpp:1:"));
    EXPECT_TRUE(found[1].startsWith("a.cpp:3:"));
}
