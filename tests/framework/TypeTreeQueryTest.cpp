#include <gtest/gtest.h>

#include <QTreeWidgetItem>

#include "core/VelCommonFunUnit.h"
#include "framework/TypeTreeQuery.h"

namespace {

// The type part follows the node and the alias of the window's statement: the
// master-list windows give no alias, the query windows the master table's B.
TEST(TypeTreeQuery, TypePartFollowsTheNodeAndTheAlias)
{
    QTreeWidgetItem root;
    auto *child = new QTreeWidgetItem(&root);
    for (const QString &alias : {QString(), QStringLiteral("B")}) {
        SCOPED_TRACE(alias.toStdString());
        const QString column = alias.isEmpty() ? QStringLiteral("ARCHIVE_TYPE_ID") : alias + ".ARCHIVE_TYPE_ID";
        QString applied = QStringLiteral("x"), part = QStringLiteral("stale");

        TypeTreeQuery::UpdateTypePart(nullptr, QStringLiteral("001"), applied, part, alias);
        EXPECT_EQ(part, column + " = 'A'");
        EXPECT_EQ(applied, "001");

        TypeTreeQuery::UpdateTypePart(&root, QStringLiteral("000"), applied, part, alias);
        EXPECT_EQ(part, QString());

        TypeTreeQuery::UpdateTypePart(child, QStringLiteral("001"), applied, part, alias);
        EXPECT_EQ(part, BuildTypeCondition(QStringLiteral("001"), 1, alias));
        EXPECT_TRUE(part.contains(column));

        // The same type again keeps the part it was built for.
        part = QStringLiteral("kept");
        TypeTreeQuery::UpdateTypePart(child, QStringLiteral("001"), applied, part, alias);
        EXPECT_EQ(part, "kept");
    }
}

TEST(TypeTreeQuery, PartsJoinOnlyWhenSet)
{
    struct Case
    {
        const char *find, *type, *conditions, *joined;
    };
    const Case cases[] = {
        {"", "", "", "S"},
        {"F", "", "F", "S AND F"},
        {"", "T", "T", "S AND T"},
        {"F", "T", "F AND T", "S AND F AND T"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.find) + "|" + c.type);
        EXPECT_EQ(TypeTreeQuery::Conditions(c.find, c.type), c.conditions);
        EXPECT_EQ(TypeTreeQuery::Join("S", c.find, c.type), c.joined);
    }
}

} // namespace
