#include "framework/KeyboardFocus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QTabBar>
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

// Controls a user works with; a panel or a window holding the focus gets no mark.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QAbstractSlider *>(w)
           || qobject_cast<const QTabBar *>(w);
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
    Mark *mark = control ? markOf(control) : nullptr;
    return mark && mark->isVisible() ? mark : nullptr;
}

} // namespace KeyboardFocus
