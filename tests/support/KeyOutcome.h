#pragma once
// What a key pressed on one focused control of a data window does, checked
// on the window, its data set and the focus: the cases of the key tables.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "framework/KeyboardFocus.h"
#include "platform/DataSet.h"

namespace testing_support {

enum class KeyOutcome { MovesOn, Adds, Edits, Closes, Nothing };

// Focuses `control` of `window`, presses `key` there and checks `outcome`:
// the focus on the next control in Tab order (MovesOn) or where it was
// (Nothing), `data` inserting or editing, the window closed.
inline void expectKeyOutcome(QWidget *window, QWidget *control, Qt::Key key, KeyOutcome outcome, const DataSet *data)
{
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window->focusWidget(), control);
    QWidget *const next = KeyboardFocus::nextControl(window, control);
    ASSERT_NE(next, nullptr);
    QTest::keyClick(control, key);
    const DataSetState state = outcome == KeyOutcome::Adds    ? DataSetState::Insert
                               : outcome == KeyOutcome::Edits ? DataSetState::Edit
                                                              : DataSetState::Browse;
    EXPECT_EQ(data->State(), state);
    EXPECT_EQ(window->isVisible(), outcome != KeyOutcome::Closes);
    if (outcome == KeyOutcome::MovesOn) {
        EXPECT_EQ(window->focusWidget(), next);
    } else if (outcome == KeyOutcome::Nothing) {
        EXPECT_EQ(window->focusWidget(), control);
    }
}

} // namespace testing_support
