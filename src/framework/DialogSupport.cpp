/*
 * Places top-level windows and chains tab order along layouts. `centreOnScreen` and `placeAcross`
 * compute a frame position, and `placeAcross` hands it to `moveFrameTo` after keeping it below the
 * main window's menu bar via `belowMainMenu`. Until the window manager has framed a window, its
 * frame equals its client geometry, so `moveFrameTo` leaves a `PlaceFrame` filter on the window
 * that moves the frame again once a decoration appears. `tabAlongLayout` walks a layout
 * depth-first and links each tab-focusable widget after the previous one.
 */
#include "framework/DialogSupport.h"

#include <QEvent>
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
    // `moveCenter` keeps the frame's size, so the title bar is centred along with the client area,
    // within the part of the screen that `availableGeometry` leaves free.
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
    // The lowest int makes `qMax(top, belowMainMenu())` in `placeAcross` return `top` unchanged
    // when no menu bar shows.
    return std::numeric_limits<int>::min();
}

namespace {

// Before the window manager has framed a window its frame is unknown, and
// a position given then lands on the client area: once the frame shows, the
// frame is moved to the place once more.
class PlaceFrame : public QObject
{
public:
    // Parented to the window, so a filter that never fires is deleted along with the window.
    PlaceFrame(QWidget *window, QPoint frameTopLeft)
        : QObject(window), m_window(window), m_at(frameTopLeft)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        const bool shown = t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Paint
                           || t == QEvent::WindowActivate;
        // The two rectangles differ only once a decoration has been added; until then every event
        // passes through and the filter stays installed.
        if (watched == m_window && shown && m_window->frameGeometry() != m_window->geometry()) {
            m_window->removeEventFilter(this);
            // No move when the frame already landed on the target, which spares the window a
            // needless Move event.
            if (m_window->frameGeometry().topLeft() != m_at)
                m_window->move(m_at);
            // `deleteLater` because this runs inside the window's own event dispatch.
            deleteLater();
        } else if (watched == m_window && t == QEvent::Hide) {
            m_window->removeEventFilter(this);
            deleteLater();
        }
        // `false` lets every event reach the window as usual.
        return false;
    }

private:
    QWidget *m_window;
    QPoint m_at;
};

} // namespace

void placeAcross(QWidget *window, const QWidget *over, int top)
{
    if (!over)
        over = ApplicationMainWindow();
    if (over)
        over = over->window();
    const QRect frame = window->frameGeometry();
    // Example: an `over` frame centred at x 600 and a window 400 wide give left 400; with no other
    // window, or `over` being the window itself, the current left stays.
    int left = over && over != window ? over->frameGeometry().center().x() - frame.width() / 2 : frame.left();
    // Keeps the right edge on screen: with an available right of 1919 and width 400, left becomes
    // at most 1519; the later `qMax(0, …)` then pins a window wider than the screen at 0.
    if (const QScreen *screen = window->screen())
        left = qMin(left, screen->availableGeometry().right() - frame.width());
    moveFrameTo(window, QPoint(qMax(0, left), qMax(top, belowMainMenu())));
}

void moveFrameTo(QWidget *window, QPoint at)
{
    window->move(at);
    // Only a top-level window gets a frame, and while it is unframed the two geometries are equal.
    if (window->isWindow() && window->frameGeometry() == window->geometry())
        new PlaceFrame(window, at);
}

static void chainLayout(QLayout *layout, QWidget *&previous)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // An inner layout is walked in place, so its widgets join the chain at the nested layout's
        // position.
        if (QLayout *inner = item->layout()) {
            chainLayout(inner, previous);
            continue;
        }
        QWidget *w = item->widget();
        // Only widgets whose policy includes the Tab bit join; click-only widgets and labels are
        // skipped.
        if (!w || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        // `previous` is a reference shared through the recursion; while it is null, the first
        // widget keeps its place and starts the chain.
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
    // Goes round the window's focus chain once, back to the window; the last match wins.
    // Click-only widgets count too, since only `NoFocus` is excluded.
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (container->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            last = w;
    return last;
}

} // namespace DialogSupport
