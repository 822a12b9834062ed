#pragma once
// A real top-level window for control tests: controls are placed on it, the
// window is shown and active (offscreen), and focus moves as a user's would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <memory>

// `Base` is the fixture underneath (a plain test, or one with a database folder).
template <class Base = ::testing::Test>
class ControlTestWindowT : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(480, 320);
        elsewhere = new QLineEdit(window.get());
        elsewhere->setObjectName("elsewhere");
        elsewhere->setGeometry(10, 280, 100, 24);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        Base::TearDown();
    }

    template <class T>
    T *place(int x = 10, int y = 10, int w = 160, int h = 24)
    {
        auto *control = new T(window.get());
        control->setGeometry(x, y, w, h);
        control->show();
        return control;
    }

    // Gives the control the focus as the Tab key would.
    static void enter(QWidget *control)
    {
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus());
    }
    // Moves the focus to another control of the window.
    void leave()
    {
        elsewhere->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QLineEdit *elsewhere = nullptr;
};

using ControlTestWindow = ControlTestWindowT<>;
