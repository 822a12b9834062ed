#include "framework/KeyboardFocus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QToolButton>
#include <QWidget>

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

// Enter on a focused push or tool button presses it.
class EnterPresses : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button))
            || !button->hasFocus() || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

void follow(QWidget *, QWidget *now)
{
    QWidget *control = now ? KeyboardFocus::markedControl(now) : nullptr;
    // A window itself, or a plain panel holding the focus, gets no mark.
    if (control && (control->isWindow() || (control->focusPolicy() & Qt::TabFocus) != Qt::TabFocus))
        control = nullptr;
    if (shown && shown->parentWidget() == control)
        return;
    if (shown)
        shown->hide();
    shown = nullptr;
    if (!control)
        return;
    Mark *mark = nullptr;
    for (QObject *child : control->children())
            if (child->objectName() == QLatin1String(MarkName))
                mark = static_cast<Mark *>(child);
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
    qApp->installEventFilter(new EnterPresses(qApp));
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
    if (!control)
        return nullptr;
    for (QObject *child : control->children())
        if (child->objectName() == QLatin1String(MarkName) && static_cast<QWidget *>(child)->isVisible())
            return static_cast<QWidget *>(child);
    return nullptr;
}

} // namespace KeyboardFocus
