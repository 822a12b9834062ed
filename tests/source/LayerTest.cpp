// The folders of src/ stand in layers; a file may include headers of its own
// folder and of the folders below it, never of one above. The core answers in
// data and drives no widget: it includes no header of Qt's widget module.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QSet>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include "SourceFiles.h"

namespace {

// From the bottom up; the same order as the libraries in CMakeLists.txt.
const QStringList LayerOrder{QStringLiteral("platform"), QStringLiteral("core"),    QStringLiteral("framework"),
                             QStringLiteral("reports"),  QStringLiteral("definitions"), QStringLiteral("records"),
                             QStringLiteral("queries"),  QStringLiteral("import"),  QStringLiteral("app")};

struct UpwardInclude
{
    QString file;
    int line;
    QString header;
};

// Every `#include "folder/..."` under `root` that names a folder above the
// including file's own. Files directly in `root` (main.cpp) stand above all.
QList<UpwardInclude> upwardIncludes(const QString &root)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([a-z]+)/[^"]+")"));
    QList<UpwardInclude> found;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        const int slash = relative.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        const int own = LayerOrder.indexOf(relative.left(slash));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        int lineNo = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++lineNo;
            const auto m = include.match(line);
            if (!m.hasMatch())
                continue;
            const int used = LayerOrder.indexOf(m.captured(1));
            if (own < 0 || used < 0 || used > own)
                found.append({relative, lineNo, m.captured(0).trimmed()});
        }
    }
    return found;
}

QString describe(const QList<UpwardInclude> &list)
{
    QString text;
    for (const UpwardInclude &u : list)
        text += QStringLiteral("src/%1:%2: %3\n").arg(u.file).arg(u.line).arg(u.header);
    return text;
}

// The headers of Qt's widget module: every file of its include folder
// (QWidget, QLineEdit, qwidget.h, ...).
QSet<QString> widgetHeaders()
{
    const QDir folder(QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets"));
    const QStringList names = folder.entryList(QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

// "file:line: include" of every include under `root` of a widget header: one
// of `headers`, one through the module's folder, or a form's ui_ header.
QStringList widgetIncludes(const QString &root, const QSet<QString> &headers)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    for (const auto &[path, text] : sourceFiles(root)) {
        auto it = include.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString header = m.captured(1);
            if (headers.contains(header) || header == QLatin1String("QtWidgets")
                || header.startsWith(QLatin1String("QtWidgets/")) || header.startsWith(QLatin1String("ui_")))
                found << QStringLiteral("%1:%2: %3")
                             .arg(path)
                             .arg(text.left(m.capturedStart()).count(QLatin1Char('\n')) + 1)
                             .arg(m.captured(0).trimmed());
        }
    }
    return found;
}

} // namespace

TEST(Layers, TheCoreIncludesNoWidgetHeader)
{
    const QSet<QString> headers = widgetHeaders();
    ASSERT_TRUE(headers.contains(QStringLiteral("QWidget")) && headers.contains(QStringLiteral("QApplication")))
        << "Qt's widget headers not found";
    const QStringList found = widgetIncludes(QStringLiteral(VEL_SOURCE_DIR "/src/core"), headers);
    EXPECT_TRUE(found.isEmpty()) << "The core drives no widget; these belong to src/framework:\n"
                                 << found.join('\n').toStdString();
}

TEST(Layers, TheWidgetCheckSeesEveryWayOfIncluding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeSourceFile(dir.path(), "#include <QString>\n#include <QLineEdit>\n#include \"core/VelQuery.h\"\n"
                                            "#include <QtWidgets/QMenu>\n#  include \"ui_CompanyForm.h\"\n"
                                            "#include <qtoolbar.h>\n#include <QObject>\n"));
    const QStringList found = widgetIncludes(dir.path(), widgetHeaders());
    ASSERT_EQ(found.size(), 4) << found.join('\n').toStdString();
    EXPECT_TRUE(found[0].startsWith("a.cpp:2:"));
    EXPECT_TRUE(found[1].startsWith("a.cpp:4:"));
    EXPECT_TRUE(found[2].startsWith("a.cpp:5:"));
    EXPECT_TRUE(found[3].startsWith("a.cpp:6:"));
}

TEST(Layers, NoFileIncludesAFolderAboveItsOwn)
{
    const auto found = upwardIncludes(QStringLiteral(VEL_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << "Upward includes (or folders missing from the layer order):\n"
                                 << describe(found).toStdString();
}

TEST(Layers, AnUpwardIncludeIsNamedWithFileAndLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("core"));
    QDir(dir.path()).mkpath(QStringLiteral("records"));
    auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("core/Low.cpp"), "#include \"core/Low.h\"\n#include <QString>\n#include \"records/High.h\"\n");
    write(QStringLiteral("records/High.cpp"), "#include \"core/Low.h\"\n#include \"records/High.h\"\n");

    const auto found = upwardIncludes(dir.path());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].file, QStringLiteral("core/Low.cpp"));
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(found[0].header, QStringLiteral("#include \"records/High.h\""));
}
