#pragma once
// What the windows that list records under the archive-type tree share: the
// node the list follows, the type part of its WHERE taken from that node, and
// the statement joined from its parts.
#include <QString>

class QTreeWidgetItem;
class TVelTreeView;

namespace TypeTreeQuery {

// Follows the tree onto `node`: `current`, `typeId` and `typeName` take the
// node's; without a node they fall back to no node, `rootId` and no name.
// True when there is a node (the list may be queried).
bool FollowNode(const TVelTreeView &tree, QTreeWidgetItem *node, QTreeWidgetItem *&current, QString &typeId,
                QString &typeName, const QString &rootId);

// Brings `typePart` up to the node `node` of id `typeId`: a condition that
// matches nothing without a node, nothing at the root, the node's prefix
// condition on ARCHIVE_TYPE_ID (of `alias`, when given) below it; kept as it
// is while the type is the one it was built for (`appliedTypeId`, which
// follows `typeId`).
void UpdateTypePart(QTreeWidgetItem *node, const QString &typeId, QString &appliedTypeId, QString &typePart,
                    const QString &alias);

// The parts that are set, joined by " AND "; "" when none is.
QString Conditions(const QString &findPart, const QString &typePart);

// base + " AND " + findPart (when set) + " AND " + typePart (when set).
QString Join(const QString &base, const QString &findPart, const QString &typePart);

} // namespace TypeTreeQuery
