#include "platform/InputMethods.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

namespace InputMethods {
namespace {

Backend &current()
{
    static Backend backend;
    return backend;
}

} // namespace

QList<Method> installed()
{
    if (current().installed)
        return current().installed();
    // The desktop's input-method framework (IBus, Fcitx) owns its methods and
    // switches between them itself; none is offered to the program.
    return {};
}

Layout activeLayout()
{
    if (current().activeLayout)
        return current().activeLayout();
    return 0;
}

void activate(Layout layout)
{
    if (current().activate)
        current().activate(layout);
}

void enableFor(QWidget *widget)
{
    if (!widget || widget->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    widget->setAttribute(Qt::WA_InputMethodEnabled, true);
    if (widget->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void disableFor(QWidget *widget)
{
    if (!widget || !widget->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    if (widget->hasFocus()) {
        // Drop any half-composed text and tell the platform the field takes
        // no input method, so typing goes to the plain keyboard layout.
        QGuiApplication::inputMethod()->reset();
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}

void setBackend(Backend backend)
{
    current() = std::move(backend);
}

} // namespace InputMethods
