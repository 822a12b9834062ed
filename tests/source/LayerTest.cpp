// The folders of src/ stand in layers; a file may include headers of its own
// folder and of the folders below it, never of one above.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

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

} // namespace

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
