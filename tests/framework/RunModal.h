#pragma once
// Runs a dialog modally as its caller does; `user` acts once the window is up.
// A window the user's steps leave open is closed with the result -1, so a
// wrong step fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>

#include "support/TestSupport.h"

inline int runModal(QDialog *dialog, std::function<void()> user)
{
    QTimer::singleShot(0, dialog, [dialog, user] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        user();
        QTimer::singleShot(0, dialog, [dialog] {
            if (dialog->isVisible())
                dialog->done(-1);
        });
    });
    return dialog->exec();
}

// A key pressed where the user's focus is.
inline void pressKey(Qt::Key key)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
}
