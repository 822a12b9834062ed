// docs/ARCHITECTURE.md is the map a newcomer reads first: it stays short, and
// every file or folder it names exists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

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
