#include "framework/DialogSupport.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <limits>

#include "framework/WindowMessages.h"

namespace DialogSupport {

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

int belowMainMenu()
{
    const QWidget *main = ApplicationMainWindow();
    if (main && main->isVisible())
        for (const QMenuBar *bar : main->findChildren<QMenuBar *>())
            if (bar->isVisible() && bar->window() == main)
                return bar->mapToGlobal(QPoint(0, bar->height())).y();
    return std::numeric_limits<int>::min();
}

void placeAcross(QWidget *window, const QWidget *over, int top)
{
    if (!over)
        over = ApplicationMainWindow();
    if (over)
        over = over->window();
    const QRect frame = window->frameGeometry();
    int left = over && over != window ? over->frameGeometry().center().x() - frame.width() / 2 : frame.left();
    if (const QScreen *screen = window->screen())
        left = qMin(left, screen->availableGeometry().right() - frame.width());
    window->move(qMax(0, left), qMax(top, belowMainMenu()));
}

static void chainLayout(QLayout *layout, QWidget *&previous)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QLayout *inner = item->layout()) {
            chainLayout(inner, previous);
            continue;
        }
        QWidget *w = item->widget();
        if (!w || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void tabAlongLayout(QLayout *layout, QWidget *after)
{
    if (layout)
        chainLayout(layout, after);
}

QWidget *lastInTabOrder(QWidget *container)
{
    QWidget *window = container->window();
    QWidget *last = nullptr;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (container->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            last = w;
    return last;
}

} // namespace DialogSupport
