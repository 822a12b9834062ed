#include "platform/JobEvents.h"

#include "platform/Checks.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace JobEvents {

namespace {

// Marks a window whose close a job answers itself.
const char *const CloseGuardProperty = "jobAnswersClose";
// Marks a control whose input a job answers itself.
const char *const InputGuardProperty = "jobAnswersInput";

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The widget an event for `receiver` acts on: the receiver itself, or the
// widget that owns it (a menu item's action, a shortcut).
QWidget *widgetOf(QObject *receiver)
{
    for (QObject *o = receiver; o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget *>(o);
    return nullptr;
}

// The application-wide filter of the outermost running job.
class InputGate : public QObject
{
public:
    InputGate()
    {
        // Held weakly: a window closed during the job may leave its address
        // to a window the job opens.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                m_before.append(w);
    }

    bool fromBefore(const QWidget *window) const
    {
        for (const QPointer<QWidget> &w : m_before)
            if (w == window)
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Close)
            return refuseClose(receiver, event);
        if (!isInput(type))
            return false;
        // The window system's event for a window goes on to its widgets,
        // which are judged when it reaches them.
        if (receiver->isWindowType())
            return false;
        const QWidget *widget = widgetOf(receiver);
        if (widget && widget->property(InputGuardProperty).toBool())
            return false;
        return !widget || fromBefore(widget->window());
    }

private:
    bool refuseClose(QObject *receiver, QEvent *event)
    {
        if (!receiver->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(receiver);
        if (!window->isWindow() || !fromBefore(window) || window->property(CloseGuardProperty).toBool())
            return false;
        // Closing a window would run its own closing work (and free what the
        // job may work on) in the middle of the job. The job's code closes
        // none of the windows open before it, so every close is refused.
        event->ignore();
        UserPrompts::Message m;
        m.kind = UserPrompts::Kind::Warning;
        m.title = QStringLiteral("提示信息");
        m.text = closeRefusalText();
        m.parent = window;
        UserPrompts::show(m);
        return true;
    }

    QList<QPointer<QWidget>> m_before;
};

int depth = 0;
InputGate *gate = nullptr;

} // namespace

Running::Running()
{
    if (!onWindowThread())
        return;
    m_counted = true;
    if (depth++ == 0 && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        gate = new InputGate;
        QCoreApplication::instance()->installEventFilter(gate);
    }
}

Running::~Running()
{
    if (!m_counted || --depth > 0)
        return;
    delete gate; // also takes it off the application
    gate = nullptr;
}

bool running() { return onWindowThread() && depth > 0; }

void serve(int maxMs)
{
    if (!onWindowThread())
        return;
    // A window's save handled here must not land inside the job's
    // transaction: a job serves events only with the windows' connection
    // outside one.
    VEL_ASSERT(Database::instance().transactionDepth() == 0);
    const Running pass;
    if (maxMs > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void setCloseAnsweredByJob(QWidget *window, bool answered)
{
    if (window)
        window->setProperty(CloseGuardProperty, answered ? QVariant(true) : QVariant());
}

void setInputAnsweredByJob(QWidget *control, bool answered)
{
    if (control)
        control->setProperty(InputGuardProperty, answered ? QVariant(true) : QVariant());
}

QString refusalText() { return QStringLiteral("正在处理数据,请等待处理完成后再操作"); }

QString closeRefusalText() { return QStringLiteral("正在处理数据,请等待处理完成后再关闭窗口"); }

} // namespace JobEvents
