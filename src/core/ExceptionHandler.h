#pragma once
// The application's exception handler. The window bases run their buttons'
// handlers and keys through RunHandled, which hands it what they raise;
// VelApplication::notify hands it every other exception that escapes an event
// handler, so that none crosses the event loop.
// Engine errors with known codes and conversion errors become fixed Chinese
// messages, the silent abort shows nothing, and any other exception is shown in
// an error box with its class name and text.
#include <QString>
#include <exception>
#include <utility>

class QObject;

// Shows the user what went wrong; raises nothing. `sender` is the object whose
// event raised the exception (may be null).
void HandleAppException(QObject *sender, std::exception_ptr error) noexcept;

// Runs a handler that Qt calls (a button's slot, an event filter) and hands
// what it raises to HandleAppException at once. Qt's widget code is built
// without exception support: an exception unwinding through its frames skips
// their clean-up (the guarded pointers QApplication::notify and
// QAbstractButton::click hold are never released), so none may pass there.
template <class Fn>
void RunHandled(QObject *sender, Fn &&fn) noexcept
{
    try {
        std::forward<Fn>(fn)();
    } catch (...) {
        HandleAppException(sender, std::current_exception());
    }
}

// A slot for connect() that runs `object`'s member `handler` through
// RunHandled.
template <class Obj, class Handler>
auto Handled(Obj *object, Handler handler)
{
    return [object, handler] { RunHandled(object, [&] { (object->*handler)(); }); };
}

// The class name shown in error boxes: the exception's dynamic type, demangled.
QString exceptionClassName(const std::exception &e);
