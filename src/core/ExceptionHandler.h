#pragma once
// The application's exception handler. Every handler of a button, menu item,
// tool button or chooser is connected with connectHandled, and the window
// bases run their keys through RunHandled, which hands it what they raise;
// VelApplication::notify hands it every other exception that escapes an event
// handler, so that none crosses the event loop.
// Engine errors with known codes and conversion errors become fixed Chinese
// messages, the silent abort shows nothing, a failed check of the program
// (CheckFailedError) is told as an internal fault with its condition, file and
// line, and the list it concerns is closed; and any other exception is shown in
// an error box with its class name and text.
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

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

namespace handled_detail {

template <class Receiver, class Handler, class... Args>
constexpr bool takes()
{
    if constexpr (std::is_member_function_pointer_v<Handler>)
        return std::is_invocable_v<const Handler &, Receiver *, Args...>;
    else
        return std::is_invocable_v<const Handler &, Args...>;
}

// The slot connectHandled makes. Qt gives it as many of the signal's
// arguments as the handler takes.
template <class Receiver, class Handler>
struct Slot
{
    Receiver *receiver;
    Handler handler;

    template <class... Args>
        requires(takes<Receiver, Handler, Args...>())
    void operator()(Args &&...args) const noexcept
    {
        RunHandled(receiver, [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>)
                std::invoke(handler, receiver, std::forward<Args>(args)...);
            else
                std::invoke(handler, std::forward<Args>(args)...);
        });
    }
};

} // namespace handled_detail

// Connects `signal` of `sender` to `handler` run through RunHandled: a member
// of `receiver` (`&TForm::Button_okClick`) or a callable. `receiver` is the
// connection's context and the object named to HandleAppException. The one
// way to connect what a user's action runs (a button's click, a menu item or
// tool button, a chooser's pick): what the handler raises is shown at once,
// and the code that emitted the signal (a key that calls click(), say) goes
// on as after a handler that returned.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectHandled(Sender *sender, Signal signal, Receiver *receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver,
                            handled_detail::Slot<Receiver, Handler>{receiver, std::move(handler)});
}

// The class name shown in error boxes: the exception's dynamic type, demangled.
QString exceptionClassName(const std::exception &e);
