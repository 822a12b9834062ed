#pragma once
// The archive-type tree as the archive windows load it: the rows of
// VEL_ARCHIVE_TYPE_TABLE under the root "G001" "档案类别", children read
// when a node is first expanded, five levels below the root at most.
class QTreeWidgetItem;
class QString;
class TVelTreeView;

// Sets the tree's two level statements for expanding `node`: its children
// (in `orderClause` order, " ORDER BY ORDER_ID") and, below the fifth level,
// the count that tells whether a child has children of its own.
void SetArchiveTypeLevelSql(TVelTreeView *tree, QTreeWidgetItem *node, const QString &orderClause);
