#pragma once
// The silent abort: an operation that has nothing to do, or that has already
// told the user why it stops, unwinds with this exception. The application's
// exception handler ignores it; code that must go on after a refusal catches it.
#include <exception>

class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }

    [[noreturn]] static void raise() { throw SilentAbort(); }
};
