// docs/ARCHITECTURE.md is the map a newcomer reads first: it stays short, and
// every file or folder it names exists. Each layer's README lists its classes
// with their files: every class a header of the folder declares, and every
// class with one of the program's T names, is in its folder's list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "SourceFiles.h"

namespace {

const QString SourceRoot = QStringLiteral(VEL_SOURCE_DIR);
const QStringList Layers{QStringLiteral("platform"), QStringLiteral("core"),    QStringLiteral("framework"),
                         QStringLiteral("reports"),  QStringLiteral("definitions"), QStringLiteral("records"),
                         QStringLiteral("queries"),  QStringLiteral("import"),  QStringLiteral("app")};

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A name the map gives in backticks or as a link target that stands for a
// place in the tree: a path under one of the project's folders ("src/app/help/",
// "tests/support"), or a unit of a layer without its extension
// ("framework/VelDataSource"), which a .h or .cpp of that name must hold.
bool namedPlaceExists(const QString &name)
{
    QString path = name;
    while (path.startsWith(QLatin1String("../")))
        path = path.mid(3);
    if (QFileInfo::exists(SourceRoot + QLatin1Char('/') + path))
        return true;
    const QString folder = path.section(QLatin1Char('/'), 0, 0);
    if (Layers.contains(folder)) {
        const QString unit = SourceRoot + QStringLiteral("/src/") + path;
        return QFileInfo::exists(unit) || QFileInfo::exists(unit + QStringLiteral(".h"))
               || QFileInfo::exists(unit + QStringLiteral(".cpp"));
    }
    return false;
}

QStringList namedPlaces(const QString &text)
{
    static const QRegularExpression code(QStringLiteral("`([^`\\s]+)`"));
    static const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)\\)"));
    static const QRegularExpression place(
        QStringLiteral("^(\\.\\./)*(src|tests|bench|fuzz|scripts|docs|platform|core|framework|reports|definitions|"
                       "records|queries|import|app)/[A-Za-z0-9_./-]*$"));
    QStringList names;
    for (const QRegularExpression *re : {&code, &link}) {
        auto it = re->globalMatch(text);
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            if (place.match(name).hasMatch())
                names.append(name);
        }
    }
    names.removeDuplicates();
    return names;
}


// The classes a unit defines at its top level, by name: `class X` or
// `struct X` at the start of a line (after a template head or an attribute)
// and followed by a body; forward declarations, nested classes and
// out-of-line nested definitions `X::Y` are not classes of the unit. A class
// inside a named namespace is named with it (`PictureLoader::Result`).
QStringList definedClasses(const QString &source)
{
    static const QRegularExpression decl(
        QStringLiteral("^(?:template\\s*<[^;{]*>\\s*)?(?:class|struct)\\s+(?:\\[\\[[^\\]]*\\]\\]\\s*)?(\\w+)\\b([^;{]*)([;{])"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression space(QStringLiteral("\\bnamespace\\s+([\\w:]+)\\s*\\{"));
    const QString code = codeOnly(source);
    struct Scope
    {
        QString name;
        qsizetype begin, end;
    };
    QList<Scope> scopes;
    auto spaces = space.globalMatch(code);
    while (spaces.hasNext()) {
        const QRegularExpressionMatch m = spaces.next();
        qsizetype end = m.capturedEnd();
        for (int depth = 1; depth > 0 && end < code.size(); ++end)
            depth += code[end] == QLatin1Char('{') ? 1 : code[end] == QLatin1Char('}') ? -1 : 0;
        scopes.append({m.captured(1), m.capturedStart(), end});
    }
    QStringList names;
    auto it = decl.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(3) != QLatin1String("{") || m.captured(2).trimmed().startsWith(QLatin1String("::")))
            continue;
        QString name = m.captured(1);
        for (auto s = scopes.crbegin(); s != scopes.crend(); ++s)
            if (s->begin < m.capturedStart() && m.capturedStart() < s->end)
                name = s->name + QStringLiteral("::") + name;
        names.append(name);
    }
    return names;
}

// The program's own class names: T and a capital (TVelQuery, TDM); names
// such as Template or TableMaintenance are plain classes of a layer.
bool isProgramClassName(const QString &name)
{
    return name.size() > 1 && name.at(0) == QLatin1Char('T') && name.at(1).isUpper();
}

// A class the table must name: every class a header declares, and every
// class with one of the program's names; a helper type inside one .cpp is
// the business of that file alone.
bool mustBeListed(const QString &name, const QString &unit)
{
    return unit.endsWith(QLatin1String(".h")) || isProgramClassName(name);
}

// The class table of a layer's README ("## Classes by name"), one row a
// class: | `Class` | what it is for | `unit` |. Each class named in a row's
// first cell, with the unit of its last cell and what the middle cell says.
struct ClassRow
{
    QString unit;
    QString purpose;
};

QMap<QString, ClassRow> classTable(const QString &notes)
{
    QString section = notes.section(QStringLiteral("## Classes by name"), 1);
    section = section.section(QStringLiteral("\n## "), 0, 0);
    static const QRegularExpression row(QStringLiteral("^\\|([^|]*)\\|(.*)\\|\\s*`([^`]+)`\\s*\\|\\s*$"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression name(QStringLiteral("`(\\w+(?:::\\w+)*)`"));
    QMap<QString, ClassRow> table;
    auto rows = row.globalMatch(section);
    while (rows.hasNext()) {
        const QRegularExpressionMatch r = rows.next();
        auto names = name.globalMatch(r.captured(1));
        while (names.hasNext())
            table.insert(names.next().captured(1), {r.captured(3), r.captured(2).trimmed()});
    }
    return table;
}

// What the layer's table gets wrong about the classes its units define
// (unit, e.g. "framework/DialogKeys.h" -> source), each said as the mend.
QStringList classTableFaults(const QString &layer, const QString &notes, const QMap<QString, QString> &units)
{
    const QString readme = QStringLiteral("src/") + layer + QStringLiteral("/README.md");
    const QMap<QString, ClassRow> table = classTable(notes);
    QMap<QString, QStringList> definedIn;
    for (auto u = units.cbegin(); u != units.cend(); ++u)
        for (const QString &name : definedClasses(u.value()))
            definedIn[name].append(u.key());

    QStringList faults;
    for (auto d = definedIn.cbegin(); d != definedIn.cend(); ++d) {
        const QString &name = d.key();
        const auto header = std::find_if(d.value().cbegin(), d.value().cend(),
                                         [](const QString &u) { return u.endsWith(QLatin1String(".h")); });
        const QString unit = header != d.value().cend() ? *header : d.value().first();
        if (table.contains(name) && !d.value().contains(table.value(name).unit))
            faults.append(readme + QStringLiteral(": `%1` is listed with `%2` but defined in `%3`: its row names `%3`")
                              .arg(name, table.value(name).unit, unit));
        else if (!table.contains(name)
                 && std::any_of(d.value().cbegin(), d.value().cend(), [&](const QString &u) { return mustBeListed(name, u); }))
            faults.append(readme + QStringLiteral(": class `%1` (src/%2) is not in the class table: "
                                                  "add the row | `%1` | what it is for | `%2` |")
                              .arg(name, unit));
    }
    for (auto t = table.cbegin(); t != table.cend(); ++t) {
        if (!definedIn.contains(t.key()))
            faults.append(readme + QStringLiteral(": `%1` is listed with `%2`, but no unit of src/%3 defines it: "
                                                  "mend or remove it")
                              .arg(t.key(), t.value().unit, layer));
        else if (t.value().purpose.isEmpty())
            faults.append(readme + QStringLiteral(": the row of `%1` says not what it is for").arg(t.key()));
    }
    return faults;
}

} // namespace

TEST(ArchitectureMap, IsShortAndNamesOnlyPlacesThatExist)
{
    const QString map = readText(SourceRoot + QStringLiteral("/docs/ARCHITECTURE.md"));
    ASSERT_FALSE(map.isEmpty());
    EXPECT_LT(map.count(QLatin1Char('\n')), 300);

    const QStringList names = namedPlaces(map);
    EXPECT_GT(names.size(), 20) << "the map should point into the tree";
    QStringList missing;
    for (const QString &name : names)
        if (!namedPlaceExists(name))
            missing.append(name);
    EXPECT_TRUE(missing.isEmpty()) << "named in docs/ARCHITECTURE.md but not in the tree: "
                                   << missing.join(QStringLiteral(", ")).toStdString();
}

TEST(ArchitectureMap, EveryLayerHasItsNotesAndTheirPlacesExist)
{
    QStringList missing;
    for (const QString &layer : Layers) {
        const QString notes = readText(SourceRoot + QStringLiteral("/src/") + layer + QStringLiteral("/README.md"));
        if (notes.isEmpty()) {
            missing.append(QStringLiteral("src/") + layer + QStringLiteral("/README.md"));
            continue;
        }
        for (const QString &name : namedPlaces(notes))
            if (!namedPlaceExists(name))
                missing.append(layer + QStringLiteral(" notes: ") + name);
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral("\n")).toStdString();
}

TEST(ArchitectureMap, ThePlaceCheckSeesAMissingUnit)
{
    EXPECT_TRUE(namedPlaceExists(QStringLiteral("framework/VelDataSource")));
    EXPECT_TRUE(namedPlaceExists(QStringLiteral("src/app/help/")));
    EXPECT_TRUE(namedPlaceExists(QStringLiteral("../../docs/ARCHITECTURE.md")));
    EXPECT_FALSE(namedPlaceExists(QStringLiteral("framework/NoSuchUnit")));
    EXPECT_FALSE(namedPlaceExists(QStringLiteral("src/nowhere/File.cpp")));
    EXPECT_EQ(namedPlaces(QStringLiteral("`src/a/B.cpp` and [x](../src/c/README.md) but not `TVelQuery`")),
              (QStringList{QStringLiteral("src/a/B.cpp"), QStringLiteral("../src/c/README.md")}));
}

TEST(ArchitectureMap, EveryClassIsInItsFoldersTable)
{
    QStringList faults;
    for (const QString &layer : Layers) {
        const QString folder = SourceRoot + QStringLiteral("/src/") + layer;
        QMap<QString, QString> units;
        for (const QString &file : QDir(folder).entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files))
            units.insert(layer + QLatin1Char('/') + file, readText(folder + QLatin1Char('/') + file));
        ASSERT_FALSE(units.isEmpty()) << layer.toStdString();
        faults += classTableFaults(layer, readText(folder + QStringLiteral("/README.md")), units);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

TEST(ArchitectureMap, TheClassCheckSaysWhatToAdd)
{
    const QString notes = QStringLiteral("## Classes by name\n\n| class | what it is for | file |\n|---|---|---|\n"
                                         "| `TListed` | the listed window | `app/Listed.h` |\n"
                                         "| `TGone` | a window no more | `app/Listed.h` |\n"
                                         "| `Plain` |  | `app/Listed.h` |\n"
                                         "| `TMoved` | a window that moved | `app/Other.h` |\n"
                                         "| `Ns::Result` | what a walk gives, with `Plain` | `app/Walk.h` |\n\n"
                                         "## Later\n\n| `TNotATable` | no | `app/Listed.h` |\n");
    const QMap<QString, QString> units{
        {QStringLiteral("app/Listed.h"),
         QStringLiteral("class TForward;\nclass TListed : public QDialog\n{\n    struct TNested {};\n};\n"
                        "class Plain {};\ntemplate <typename T>\nstruct Guard\n{\n};\n// class Commented {\n")},
        {QStringLiteral("app/Listed.cpp"),
         QStringLiteral("struct TListed::Run\n{\n};\nnamespace {\nstruct Helper\n{\n};\nclass TWindow\n{\n};\n"
                        "} // namespace\n")},
        {QStringLiteral("app/Moved.h"), QStringLiteral("class TMoved final : public QObject {};\n")},
        {QStringLiteral("app/Walk.h"),
         QStringLiteral("namespace Ns {\n// a brace in a comment: {\nconst char *open = \"{\";\nstruct Result\n{\n};\n"
                        "} // namespace Ns\nstruct Limits {};\n")},
    };
    EXPECT_EQ(classTableFaults(QStringLiteral("app"), notes, units),
              (QStringList{
                  QStringLiteral("src/app/README.md: class `Guard` (src/app/Listed.h) is not in the class table: "
                                 "add the row | `Guard` | what it is for | `app/Listed.h` |"),
                  QStringLiteral("src/app/README.md: class `Limits` (src/app/Walk.h) is not in the class table: "
                                 "add the row | `Limits` | what it is for | `app/Walk.h` |"),
                  QStringLiteral("src/app/README.md: `TMoved` is listed with `app/Other.h` but defined in `app/Moved.h`: "
                                 "its row names `app/Moved.h`"),
                  QStringLiteral("src/app/README.md: class `TWindow` (src/app/Listed.cpp) is not in the class table: "
                                 "add the row | `TWindow` | what it is for | `app/Listed.cpp` |"),
                  QStringLiteral("src/app/README.md: the row of `Plain` says not what it is for"),
                  QStringLiteral("src/app/README.md: `TGone` is listed with `app/Listed.h`, but no unit of src/app "
                                 "defines it: mend or remove it"),
              }));
}
