#pragma once
// What the statements of the query windows share: the archive-type part over
// the master table's alias B, taken from the selected tree node, and the
// statement joined from its parts.
#include <QString>

class QTreeWidgetItem;

namespace QueryStatement {

// Brings `typePart` up to the node `node` of id `typeId`: a condition that
// matches nothing without a node, nothing at the root, the node's prefix
// condition on B.ARCHIVE_TYPE_ID below it; kept as it is while the type is
// the one it was built for (`appliedTypeId`, which follows `typeId`).
void UpdateTypePart(QTreeWidgetItem *node, const QString &typeId, QString &appliedTypeId, QString &typePart);

// base + " AND " + findPart (when set) + " AND " + typePart (when set).
QString Join(const QString &base, const QString &findPart, const QString &typePart);

} // namespace QueryStatement
