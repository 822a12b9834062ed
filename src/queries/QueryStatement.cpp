/*
 * Shared statement building for the query windows. UpdateTypePart keeps the archive-type condition
 * in step with the selected tree node and rebuilds it only when the type id changes. Join appends
 * the find and type conditions to a base statement.
 */
#include "queries/QueryStatement.h"

#include "core/VelCommonFunUnit.h"
#include "framework/VelTreeView.h"

namespace QueryStatement {

void UpdateTypePart(QTreeWidgetItem *node, const QString &typeId, QString &appliedTypeId, QString &typePart)
{
    if (!node) {
        typePart = QStringLiteral("B.ARCHIVE_TYPE_ID = 'A'");
    } else if (appliedTypeId != typeId) {
        const int level = TVelTreeView::NodeLevel(node);
        // Level 0 is the root, so its part is empty and Join then adds no type condition.
        typePart = level == 0 ? QString() : BuildTypeCondition(typeId, level, QStringLiteral("B"));
    }
    appliedTypeId = typeId;
}

QString Join(const QString &base, const QString &findPart, const QString &typePart)
{
    // The base must already end in a WHERE clause: base "...WHERE X", an empty find part and type
    // part T give "...WHERE X AND T".
    QString text = base;
    if (!findPart.isEmpty())
        text += QStringLiteral(" AND ") + findPart;
    if (!typePart.isEmpty())
        text += QStringLiteral(" AND ") + typePart;
    return text;
}

} // namespace QueryStatement
