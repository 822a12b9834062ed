#pragma once
// Reaching a control as a clerk does: Tab pressed where the keyboard is
// (Ctrl+Tab out of a grid, which keeps Tab for its cells) until `control`
// has it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>

inline void tabTo(QWidget *control)
{
    for (int tabs = 0; tabs < 60 && QApplication::focusWidget() != control; ++tabs) {
        QWidget *at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, Qt::Key_Tab, qobject_cast<QTableView *>(at) ? Qt::ControlModifier : Qt::NoModifier);
    }
    ASSERT_EQ(QApplication::focusWidget(), control);
}
