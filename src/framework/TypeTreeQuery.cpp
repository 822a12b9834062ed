/*
 * Builds the type part of a list's WHERE clause from the archive-type tree and joins it onto a
 * base statement. FollowNode runs first and sets the node and id. UpdateTypePart then turns them
 * into the type condition, and Join puts it after the base and the search part. appliedTypeId is
 * the caller's state between calls, so a condition is rebuilt only when the type changes.
 */
#include "framework/TypeTreeQuery.h"

#include "core/VelCommonFunUnit.h"
#include "framework/VelTreeView.h"

namespace TypeTreeQuery {

bool FollowNode(const TVelTreeView &tree, QTreeWidgetItem *node, QTreeWidgetItem *&current, QString &typeId,
                QString &typeName, const QString &rootId)
{
    current = node;
    // Without a node, typeId becomes rootId and the caller keeps no node as current.
    if (!node) {
        typeId = rootId;
        typeName.clear();
        return false;
    }
    typeId = tree.GetNodeId(node);
    typeName = tree.GetNodeName(node);
    return true;
}

void UpdateTypePart(QTreeWidgetItem *node, const QString &typeId, QString &appliedTypeId, QString &typePart,
                    const QString &alias)
{
    if (!node) {
        const QString column = alias.isEmpty() ? QStringLiteral("ARCHIVE_TYPE_ID")
                                               : alias + QStringLiteral(".ARCHIVE_TYPE_ID");
        typePart = column + QStringLiteral(" = 'A'");
    } else if (appliedTypeId != typeId) {
        const int level = TVelTreeView::NodeLevel(node);
        // At level 0 the part is empty, so Join adds nothing for it. For example, a node at level
        // 2 with alias "t" gives BuildTypeCondition(typeId, 2, "t").
        typePart = level == 0 ? QString() : BuildTypeCondition(typeId, level, alias);
    }
    // This is updated in every branch, including the no-node one, so the next call compares
    // against the id just used.
    appliedTypeId = typeId;
}

QString Conditions(const QString &findPart, const QString &typePart)
{
    if (findPart.isEmpty())
        return typePart;
    if (typePart.isEmpty())
        return findPart;
    return findPart + QStringLiteral(" AND ") + typePart;
}

QString Join(const QString &base, const QString &findPart, const QString &typePart)
{
    const QString conditions = Conditions(findPart, typePart);
    // The base must already end in a WHERE clause, because only " AND " is put in front of the
    // conditions. For example, Join("select * from T where A=1", "", "X") gives "select * from T
    // where A=1 AND X".
    return conditions.isEmpty() ? base : base + QStringLiteral(" AND ") + conditions;
}

} // namespace TypeTreeQuery
