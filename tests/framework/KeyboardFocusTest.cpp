// The control with the keyboard is marked the same way whatever its kind:
// a ring in the highlight colour over its edge, on the control itself (not
// the line edit inside a combo box or the viewport of a tree), one at a time,
// shown as soon as the focus arrives, before any key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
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
// button and a tool button are pressed; a button of the window's tool bar
// hands the focus on (Space presses it). A window that gives Enter its own
// meaning gets the key untouched.
TEST(EnterOnButtons, ButtonsArePressedToolBarButtonsPassTheFocusOn)
{
    KeyboardFocus::install();
    for (const bool givesEnter : {false, true}) {
        SCOPED_TRACE(givesEnter ? "window gives Enter" : "plain window");
        QWidget window;
        auto *push = new QPushButton(QStringLiteral("确定"), &window);
        auto *toolBar = new QWidget(&window);
        toolBar->setObjectName(QStringLiteral("ToolBar1"));
        auto *barButton = new QToolButton(toolBar);
        barButton->setText(QStringLiteral("增加F5"));
        barButton->setFocusPolicy(Qt::StrongFocus);
        auto *edit = new TVelEdit(&window);
        auto *free = new QToolButton(&window);
        free->setText(QStringLiteral("档案借阅记录"));
        free->setFocusPolicy(Qt::StrongFocus);
        push->setGeometry(10, 10, 80, 26);
        toolBar->setGeometry(10, 40, 100, 30);
        barButton->setGeometry(0, 0, 80, 26);
        edit->setGeometry(10, 70, 150, 24);
        free->setGeometry(10, 100, 100, 26);
        int pushes = 0, barPresses = 0, freePresses = 0, windowEnters = 0;
        QObject::connect(push, &QPushButton::clicked, [&] { ++pushes; });
        QObject::connect(barButton, &QToolButton::clicked, [&] { ++barPresses; });
        QObject::connect(free, &QToolButton::clicked, [&] { ++freePresses; });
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
        barButton->setFocus();
        QTest::keyClick(barButton, Qt::Key_Return);
        EXPECT_EQ(barPresses, 0);
        EXPECT_EQ(window.focusWidget(), givesEnter ? static_cast<QWidget *>(barButton) : edit);
        barButton->setFocus();
        QTest::keyClick(barButton, Qt::Key_Space);
        EXPECT_EQ(barPresses, 1);
        free->setFocus();
        QTest::keyClick(free, Qt::Key_Return);
        EXPECT_EQ(freePresses, givesEnter ? 0 : 1);
        EXPECT_EQ(window.focusWidget(), free);
        EXPECT_EQ(windowEnters, givesEnter ? 3 : 0);
    }
}

// The arrows in a choice group of two columns go where the eye expects:
// Right to the option beside, Down to the one below; past the group's edge
// on in the group's order, round from the last to the first.
TEST(ChoiceGroupArrows, TwoColumnsMoveRightAndDownAsSeen)
{
    KeyboardFocus::install();
    QWidget window;
    // Options in the group's order down the first column, then the second:
    // a c
    // b d
    QRadioButton *o[4];
    const QPoint at[4] = {{10, 10}, {10, 40}, {150, 10}, {150, 40}};
    for (int i = 0; i < 4; ++i) {
        o[i] = new QRadioButton(QString(QChar('a' + i)), &window);
        o[i]->setGeometry(QRect(at[i], QSize(120, 24)));
    }
    o[0]->setChecked(true);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    o[0]->setFocus();
    const struct
    {
        Qt::Key key;
        char to;
    } steps[] = {{Qt::Key_Right, 'c'}, {Qt::Key_Down, 'd'}, {Qt::Key_Left, 'b'}, {Qt::Key_Up, 'a'},
                 {Qt::Key_Down, 'b'},  {Qt::Key_Down, 'c'}, {Qt::Key_Right, 'd'}, {Qt::Key_Right, 'a'}};
    QString path;
    for (const auto &s : steps) {
        QTest::keyClick(QApplication::focusWidget(), s.key);
        auto *now = qobject_cast<QRadioButton *>(QApplication::focusWidget());
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(now->isChecked());
        path += now->text();
    }
    QString expected;
    for (const auto &s : steps)
        expected += QLatin1Char(s.to);
    EXPECT_EQ(path, expected);
}

} // namespace
