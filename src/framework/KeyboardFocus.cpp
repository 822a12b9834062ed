#include "framework/KeyboardFocus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>

namespace {

const char MarkName[] = "FocusMarker";
const int RingWidth = 2;

// A ring over the edge of its parent control; the mouse goes through it.
class Mark : public QWidget
{
public:
    explicit Mark(QWidget *control)
        : QWidget(control)
    {
        setObjectName(QLatin1String(MarkName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
        fit();
    }

    void fit()
    {
        const QRect area = parentWidget()->rect();
        setGeometry(area);
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(RingWidth, RingWidth, -RingWidth, -RingWidth))));
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Kept over the whole control, above the children it adds later.
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            fit();
        return false;
    }
};

QPointer<QWidget> shown;

const char GivesEnter[] = "windowGivesEnter";

// A tool button of a tool bar: a QToolBar, or the window's "ToolBar..." row.
bool isToolBarButton(const QWidget *button)
{
    if (!qobject_cast<const QToolButton *>(button))
        return false;
    for (const QWidget *w = button->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QToolBar *>(w) || w->objectName().startsWith(QLatin1String("ToolBar")))
            return true;
    return false;
}

// The option the arrow `key` reaches from `from` as the eye sees the group:
// the nearest one in that direction that overlaps `from`'s column (Up, Down)
// or row (Left, Right); null when there is none.
QAbstractButton *optionToward(const QList<QAbstractButton *> &options, QAbstractButton *from, Qt::Key key)
{
    QWidget *window = from->window();
    const QRect f(from->mapTo(window, QPoint(0, 0)), from->size());
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    const bool ahead = key == Qt::Key_Down || key == Qt::Key_Right;
    QAbstractButton *best = nullptr;
    int bestDistance = 0;
    for (QAbstractButton *b : options) {
        if (b == from)
            continue;
        const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
        const bool inLine = vertical ? (r.left() < f.right() && r.right() > f.left())
                                     : (r.top() < f.bottom() && r.bottom() > f.top());
        if (!inLine)
            continue;
        const int d = vertical ? r.center().y() - f.center().y() : r.center().x() - f.center().x();
        if ((ahead && d <= 0) || (!ahead && d >= 0))
            continue;
        if (!best || std::abs(d) < bestDistance) {
            best = b;
            bestDistance = std::abs(d);
        }
    }
    return best;
}

// The arrow `key` within `focus`'s choice group; false when `focus` is in none.
bool moveByArrow(QWidget *focus, Qt::Key key)
{
    const QList<QAbstractButton *> options = KeyboardFocus::choiceGroup(focus);
    if (options.isEmpty())
        return false;
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    auto *from = static_cast<QAbstractButton *>(focus);
    QAbstractButton *next = optionToward(options, from, key);
    if (!next) {
        // Past the group's edge the arrow goes on in the group's order,
        // round from the last option to the first.
        const qsizetype n = options.size();
        const qsizetype at = options.indexOf(from);
        next = options[(at + (forward ? 1 : n - 1)) % n];
    }
    // Chosen first, as a click on it would choose it, so that the group's
    // entry is the option the focus goes to.
    if (!next->isChecked())
        next->click();
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The keys on buttons every window shares: Enter on a focused button (in the
// windows that give Enter no meaning of their own), the arrows within a
// choice group, and a group entered by Tab landing on its chosen option.
class ButtonKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::FocusIn) {
            enterChoiceGroup(w, static_cast<QFocusEvent *>(event)->reason());
            return false;
        }
        if (event->type() != QEvent::KeyPress || !w->hasFocus())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return !KeyboardFocus::windowGivesEnter(w) && KeyboardFocus::enterOnButton(w);
        case Qt::Key_Up:
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_Right:
            return moveByArrow(w, Qt::Key(key->key()));
        default:
            return false;
        }
    }

private:
    // Tab into a group goes to its chosen option, whichever option Qt's own
    // chain reached first.
    static void enterChoiceGroup(QWidget *w, Qt::FocusReason reason)
    {
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return;
        auto *option = qobject_cast<QAbstractButton *>(w);
        if (!option)
            return;
        QAbstractButton *entry = KeyboardFocus::choiceGroupEntry(option);
        if (entry && entry != option)
            entry->setFocus(reason);
    }
};

// Controls a user works with; a panel or a window holding the focus gets no mark.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QAbstractSlider *>(w)
           || qobject_cast<const QTabBar *>(w)
           // A picture that opens a window (the main window's desktop icons).
           || (qobject_cast<const QLabel *>(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus);
}

Mark *markOf(const QWidget *control)
{
    for (QObject *child : control->children())
        if (child->objectName() == QLatin1String(MarkName))
            return static_cast<Mark *>(child);
    return nullptr;
}

void follow(QWidget *, QWidget *now)
{
    QWidget *control = now ? KeyboardFocus::markedControl(now) : nullptr;
    if (control && (control->isWindow() || !isControl(control)))
        control = nullptr;
    if (shown && shown->parentWidget() == control)
        return;
    if (shown)
        shown->hide();
    shown = nullptr;
    if (!control)
        return;
    Mark *mark = markOf(control);
    if (!mark)
        mark = new Mark(control);
    mark->fit();
    mark->show();
    shown = mark;
}

} // namespace

namespace KeyboardFocus {

void install()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &follow);
    qApp->installEventFilter(new ButtonKeys(qApp));
    follow(nullptr, QApplication::focusWidget());
}

QWidget *markedControl(QWidget *focus)
{
    QWidget *control = focus;
    for (QWidget *w = focus; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractItemView *>(w))
            control = w;
    return control;
}

QWidget *markOn(const QWidget *control)
{
    Mark *mark = control ? markOf(control) : nullptr;
    return mark && mark->isVisible() ? mark : nullptr;
}

void setWindowGivesEnter(QWidget *window)
{
    window->setProperty(GivesEnter, true);
}

bool windowGivesEnter(const QWidget *widget)
{
    return widget && widget->window()->property(GivesEnter).toBool();
}

bool isEnterPress(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool enterOnButton(QWidget *focus)
{
    auto *button = qobject_cast<QAbstractButton *>(focus);
    if (!button || !button->isEnabled())
        return false;
    if (qobject_cast<QPushButton *>(button)) {
        button->click();
        return true;
    }
    if (qobject_cast<QToolButton *>(button)) {
        if (isToolBarButton(button))
            moveOn(button->window(), button);
        else
            button->click();
        return true;
    }
    return false;
}

bool canPress(const QAbstractButton *button)
{
    return button && button->isEnabled() && button->isVisibleTo(button->window());
}

bool pressKeyButton(int key, std::initializer_list<KeyButton> keys)
{
    for (const auto &[k, button] : keys)
        if (k == key) {
            if (canPress(button))
                button->click();
            return true;
        }
    return false;
}

QList<QAbstractButton *> choiceGroup(const QWidget *option)
{
    const auto *button = qobject_cast<const QAbstractButton *>(option);
    if (!button || !button->isCheckable())
        return {};
    QList<QAbstractButton *> options;
    if (QButtonGroup *group = button->group()) {
        if (group->exclusive())
            options = group->buttons();
    } else if (button->autoExclusive() && button->parentWidget()) {
        for (QObject *o : button->parentWidget()->children()) {
            auto *b = qobject_cast<QAbstractButton *>(o);
            if (b && b->isCheckable() && b->autoExclusive() && !b->group())
                options.append(b);
        }
    }
    QWidget *window = button->window();
    options.removeIf([window](const QAbstractButton *b) {
        return !b->isEnabled() || !b->isVisibleTo(window) || b->focusPolicy() == Qt::NoFocus;
    });
    if (options.size() < 2 || !options.contains(button))
        return {};
    return options;
}

QAbstractButton *choiceGroupEntry(const QWidget *option)
{
    const QList<QAbstractButton *> options = choiceGroup(option);
    for (QAbstractButton *b : options)
        if (b->isChecked())
            return b;
    return options.isEmpty() ? nullptr : options.first();
}

bool moveInChoiceGroup(QWidget *focus, bool forward)
{
    return moveByArrow(focus, forward ? Qt::Key_Down : Qt::Key_Up);
}

QWidget *nextControl(QWidget *window, QWidget *from, bool forward)
{
    QWidget *start = from ? from : window;
    const QList<QAbstractButton *> leaving = choiceGroup(from);
    QWidget *w = start;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            return nullptr;
        if (w == window || w->window() != window || w->focusProxy() || !w->isEnabled() || !w->isVisibleTo(window))
            continue;
        // A choice group is one stop, whichever of its options Qt's own
        // chain lets Tab reach: its chosen option, else its first.
        if (QAbstractButton *entry = choiceGroupEntry(w)) {
            if (!leaving.contains(entry))
                return entry;
            continue;
        }
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            return w;
    }
}

void moveOn(QWidget *window, QWidget *from, bool forward)
{
    if (QWidget *next = nextControl(window, from, forward))
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool focusFirstIn(QWidget *container)
{
    QWidget *window = container->window();
    QWidget *first = nextControl(window, window);
    for (QWidget *w = first; w;) {
        if (container->isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
        w = nextControl(window, w);
        if (w == first)
            break;
    }
    return false;
}

void focusOnFromHolder(QWidget *holder)
{
    const QWidget *window = holder->window();
    if (window->focusWidget() == holder || QApplication::focusWidget() == holder)
        focusFirstIn(holder);
}

} // namespace KeyboardFocus
