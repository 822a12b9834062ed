#pragma once
// The silent abort: an operation that the user cancelled, that had nothing to do
// or that has already shown its message unwinds to the event loop with this
// exception, and the application's exception handler shows nothing for it.
// Code that must go on after a refusal catches it.
#include <exception>

class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "silent abort"; }

    [[noreturn]] static void raise() { throw SilentAbort(); }
};
