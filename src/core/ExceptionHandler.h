#pragma once
// The application's exception handler. VelApplication::notify hands it every
// exception that escapes an event handler, so that none crosses the event loop.
// Engine errors with known codes and conversion errors become fixed Chinese
// messages, the silent abort shows nothing, and any other exception is shown in
// an error box with its class name and text.
#include <QString>
#include <exception>

class QObject;

// Shows the user what went wrong; raises nothing. `sender` is the object whose
// event raised the exception (may be null).
void HandleAppException(QObject *sender, std::exception_ptr error) noexcept;

// The class name shown in error boxes: the exception's dynamic type, demangled.
QString exceptionClassName(const std::exception &e);
