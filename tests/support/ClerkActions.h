#pragma once
// What a clerk does in a list window, for the tests that drive one: Tab to
// a control, a click on a node of the archive-type tree, and waiting without
// a key until a list is open again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <QTreeWidgetItem>

#include "framework/VelTreeView.h"
#include "platform/DataSet.h"

// Tab pressed where the keyboard is (Ctrl+Tab out of a grid, which keeps
// Tab for its cells) until `control` has it.
inline void tabTo(QWidget *control)
{
    for (int tabs = 0; tabs < 60 && QApplication::focusWidget() != control; ++tabs) {
        QWidget *at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, Qt::Key_Tab, qobject_cast<QTableView *>(at) ? Qt::ControlModifier : Qt::NoModifier);
    }
    ASSERT_EQ(QApplication::focusWidget(), control);
}

// The first type under the root of `tree` (expanded first), which the
// tests' registers make 001; nullptr when it is not there.
inline QTreeWidgetItem *firstTypeNode(TVelTreeView &tree)
{
    if (!tree.RootNode->isExpanded())
        tree.expandItem(tree.RootNode);
    QTreeWidgetItem *node = tree.RootNode->childCount() > 0 ? tree.RootNode->child(0) : nullptr;
    return node && tree.GetNodeId(node) == QLatin1String("001") ? node : nullptr;
}

// The node clicked with the mouse (the tree's Down arrow moves the keyboard
// on to the grid).
inline void clickNode(TVelTreeView &tree, QTreeWidgetItem *node)
{
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualItemRect(node).center());
}

// Waits, pressing nothing, until `list` is open (at most 30 s).
inline void waitUntilOpen(const DataSet &list)
{
    QElapsedTimer waited;
    waited.start();
    while (!list.Active() && waited.elapsed() < 30000)
        QTest::qWait(50);
}
