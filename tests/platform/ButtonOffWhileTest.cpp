// A button kept off while what it started runs: on again afterwards on every
// way out, and the keyboard back on it only when it had the keyboard and
// nothing else took it meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

#include "platform/ScopeGuards.h"

namespace {

// Holds three widgets parented to the window, so they are deleted with it; the constructor shows
// and activates the window because the focus checks below only hold in an active window.
struct Window
{
    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    QPushButton *open = new QPushButton(QStringLiteral("明细"), &window);
    QPushButton *next = new QPushButton(QStringLiteral("借阅"), &window);
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        // The casts give the initializer list the single element type QWidget * it needs.
        for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(open), static_cast<QWidget *>(next)})
            layout->addWidget(w);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(ButtonOffWhile, TheKeyboardComesBackOnlyWhereTheDisablingSentItAway)
{
    enum Start { OnButton, OnEdit };
    const auto onButton = [](Window &w) -> QWidget * { return w.open; };
    const auto onEdit = [](Window &w) -> QWidget * { return w.edit; };
    const struct
    {
        const char *what;
        Start start;
        std::function<void(Window &)> meanwhile;
        // Picks the widget expected to have the keyboard once the guard is gone; the capture-less
        // lambdas above convert to this plain function pointer.
        QWidget *(*focusAfter)(Window &);
    } cases[] = {
        {"pressed from the keyboard", OnButton, [](Window &) {}, onButton},
        {"focus cleared meanwhile", OnButton, [](Window &w) { w.next->clearFocus(); }, onButton},
        {"pressed by its key from the edit", OnEdit, [](Window &) {}, onEdit},
        {"the window put the focus in the edit", OnButton, [](Window &w) { w.edit->setFocus(); }, onEdit},
    };
    // Each case builds a fresh Window, so focus left by one case cannot reach the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        (c.start == OnButton ? static_cast<QWidget *>(w.open) : w.edit)->setFocus(Qt::TabFocusReason);
        {
            ButtonOffWhile off(w.open);
            EXPECT_FALSE(w.open->isEnabled());
            EXPECT_NE(QApplication::focusWidget(), w.open);
            // Runs while the button is off: clearing focus on the other button leaves the keyboard
            // returning to the button, while focus set on the edit keeps it there.
            c.meanwhile(w);
        }
        EXPECT_TRUE(w.open->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter(w));
    }
}

TEST(ButtonOffWhile, AnErrorLeavesTheButtonOnAndAButtonFreedMeanwhileIsLeftAlone)
{
    Window w;
    w.open->setFocus(Qt::TabFocusReason);
    try {
        ButtonOffWhile off(w.open);
        // Leaving the scope by this exception still ends the guard.
        throw std::runtime_error("list failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(w.open->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.open);

    {
        ButtonOffWhile off(w.next);
        // The guarded button is deleted before its guard ends; focus must stay on the first button
        // afterwards.
        delete w.next;
        w.next = nullptr;
    }
    EXPECT_EQ(QApplication::focusWidget(), w.open);
}

} // namespace
