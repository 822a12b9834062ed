/*
 * Sets the tree view's two level statements before a node is expanded, chosen by how deep the node
 * lies. Statement 0 reads the node's children and statement 1 counts the children of each child.
 * The count is set only down to level 3, so a child read at level 4 is never offered children of
 * its own.
 */
#include "framework/ArchiveTypeTree.h"

#include <QString>

#include "framework/VelTreeView.h"

namespace {

const QString ChildrenHead =
    QStringLiteral("SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID FROM VEL_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ");
const QString CountHead = QStringLiteral("SELECT Count(ARCHIVE_TYPE_ID) FROM VEL_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ");

} // namespace

void SetArchiveTypeLevelSql(TVelTreeView *tree, QTreeWidgetItem *node, const QString &orderClause)
{
    // Both statements are cleared first. A level above 4 then leaves neither set, and level 4
    // cannot keep a count statement left over from an earlier expansion.
    tree->SetLevelSql(0, QString(), QString(), QString(), QString(), 0);
    tree->SetLevelSql(1, QString(), QString(), QString(), QString(), 0);
    const int level = TVelTreeView::NodeLevel(node);
    if (level == 0) {
        // At the root the children are the rows whose PRIOR_ID is the fixed 'G001'. The statement
        // is complete here and takes no "C" argument.
        tree->SetLevelSql(0, ChildrenHead + QStringLiteral("'G001'"), orderClause, QString(), QString(), 0);
        tree->SetLevelSql(1, CountHead, QString(), QStringLiteral("C"), QString(), 0);
    } else if (level >= 1 && level <= 3) {
        // Below the root the statement ends at "PRIOR_ID = " and is passed "C" as its fourth
        // argument, the same as the count statements.
        tree->SetLevelSql(0, ChildrenHead, orderClause, QStringLiteral("C"), QString(), 0);
        tree->SetLevelSql(1, CountHead, QString(), QStringLiteral("C"), QString(), 0);
    } else if (level == 4) {
        // Nodes of the fifth level below the root never get children.
        tree->SetLevelSql(0, ChildrenHead, orderClause, QStringLiteral("C"), QString(), 0);
    }
}
