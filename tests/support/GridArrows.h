#pragma once
// The arrows of a list's grid pressed as soon as its window has opened: they
// move the current record from the first key on, whatever columns the list
// hides.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>

#include "platform/DataSet.h"

namespace testing_support {

// Gives `grid` the keyboard as Tab does and presses Down, PageDown and Up
// where the keyboard is. `data` lists from three records to less than a
// page, and stands on its first.
inline void expectArrowsMoveAtOnce(QTableView *grid, DataSet &data)
{
    ASSERT_GE(data.RecordCount(), 3);
    ASSERT_EQ(data.RecNo(), 1);
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    // The current cell is one the clerk sees.
    ASSERT_TRUE(grid->currentIndex().isValid());
    EXPECT_FALSE(grid->isColumnHidden(grid->currentIndex().column()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(data.RecNo(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_EQ(data.RecNo(), data.RecordCount());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(data.RecNo(), data.RecordCount() - 1);
    EXPECT_EQ(grid->currentIndex().row(), data.RecNo() - 1);
}

} // namespace testing_support
