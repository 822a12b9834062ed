// The control with the keyboard is marked the same way whatever its kind:
// a ring in the highlight colour over its edge, on the control itself (not
// the line edit inside a combo box or the viewport of a tree), one at a time,
// shown as soon as the focus arrives, before any key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

#include "framework/KeyboardFocus.h"
#include "framework/VelEdit.h"

namespace {

QColor highlight() { return QApplication::palette().color(QPalette::Active, QPalette::Highlight); }

TEST(FocusMarker, EveryKindOfControlShowsTheSameRingWhileItHasTheFocus)
{
    KeyboardFocus::install();
    QWidget window;
    window.resize(420, 300);
    auto *edit = new TVelEdit(&window);
    edit->setGeometry(10, 10, 150, 24);
    auto *list = new TVelComboBox(&window);
    list->setEditable(false);
    list->addItems({QStringLiteral("统一档案编号"), QStringLiteral("按档案类别编号")});
    list->setGeometry(10, 44, 150, 24);
    auto *typed = new TVelComboBox(&window);
    typed->setGeometry(10, 78, 150, 24);
    auto *tree = new QTreeWidget(&window);
    tree->setGeometry(10, 112, 200, 120);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("档案类别")}));
    tree->setCurrentItem(tree->topLevelItem(0));
    auto *button = new QPushButton(QStringLiteral("确定"), &window);
    button->setGeometry(10, 250, 80, 26);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QList<QWidget *> controls{edit, list, typed, tree, button};
    for (QWidget *control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QWidget *mark = KeyboardFocus::markOn(control);
        ASSERT_NE(mark, nullptr);
        for (QWidget *other : controls) {
            if (other != control) {
                EXPECT_EQ(KeyboardFocus::markOn(other), nullptr) << other->metaObject()->className();
            }
        }
        // What the screen shows: the ring's colour at the control's edge.
        const QImage shot = window.grab().toImage();
        const QRect r(control->mapTo(&window, QPoint(0, 0)), control->size());
        for (const QPoint &edge : {r.topLeft(), QPoint(r.center().x(), r.bottom()), QPoint(r.right(), r.center().y())})
            EXPECT_EQ(shot.pixelColor(edge), highlight()) << edge.x() << "," << edge.y();
    }
    // Focus in the window itself: no mark anywhere.
    window.setFocus();
    QApplication::processEvents();
    for (QWidget *control : controls)
        EXPECT_EQ(KeyboardFocus::markOn(control), nullptr);
}

// Enter on a focused button in a window of no rule of its own: a push
// button is pressed, a tool button hands the focus on (Space presses it). A
// window that gives Enter its own meaning gets the key untouched.
TEST(EnterOnButtons, PushButtonsArePressedToolButtonsPassTheFocusOn)
{
    KeyboardFocus::install();
    for (const bool givesEnter : {false, true}) {
        SCOPED_TRACE(givesEnter ? "window gives Enter" : "plain window");
        QWidget window;
        auto *push = new QPushButton(QStringLiteral("确定"), &window);
        auto *tool = new QToolButton(&window);
        tool->setText(QStringLiteral("增加F5"));
        tool->setFocusPolicy(Qt::StrongFocus);
        auto *edit = new TVelEdit(&window);
        push->setGeometry(10, 10, 80, 26);
        tool->setGeometry(10, 40, 80, 26);
        edit->setGeometry(10, 70, 150, 24);
        int pushes = 0, tools = 0, windowEnters = 0;
        QObject::connect(push, &QPushButton::clicked, [&] { ++pushes; });
        QObject::connect(tool, &QToolButton::clicked, [&] { ++tools; });
        // What reaches the window: the keys its controls leave alone.
        struct WindowKeys : QObject
        {
            int *enters;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Return)
                    ++*enters;
                return false;
            }
        } keys;
        keys.enters = &windowEnters;
        window.installEventFilter(&keys);
        if (givesEnter)
            KeyboardFocus::setWindowGivesEnter(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        push->setFocus();
        QTest::keyClick(push, Qt::Key_Return);
        EXPECT_EQ(pushes, givesEnter ? 0 : 1);
        tool->setFocus();
        QTest::keyClick(tool, Qt::Key_Return);
        EXPECT_EQ(tools, 0);
        EXPECT_EQ(window.focusWidget(), givesEnter ? static_cast<QWidget *>(tool) : edit);
        tool->setFocus();
        QTest::keyClick(tool, Qt::Key_Space);
        EXPECT_EQ(tools, 1);
        EXPECT_EQ(windowEnters, givesEnter ? 2 : 0);
    }
}

} // namespace
