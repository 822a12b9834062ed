#pragma once
// Guards that undo something when a scope is left, whether normally or by an
// exception: the one place for the cleanups that recur in the windows.
//
// Cleanup on leaving a scope is written one way: a named guard of this header
// for a cleanup that recurs, else onScopeExit (every way out) or onFailure
// (only when an exception leaves the scope) around a cleanup of its own.
// Not a catch (...) that cleans up and throws again, not a guard struct of
// one file, not qScopeGuard, whose cleanup may not raise (tests/source names
// such strays).
//
// A cleanup that raises on a normal way out passes its error on. While an
// exception is already leaving the scope, that exception is the one passed
// on (it names the cause; two cannot leave at once) and the cleanup's own
// error is dropped.
#include <QPointer>
#include <QWidget>

#include <exception>
#include <type_traits>
#include <utility>

class Database;
class DataSet;

// Keeps a button disabled while the window, list or job it started runs.
// Disabling the focused button sends the keyboard on to the next control;
// when the scope ends the button is enabled again and, if it had the
// keyboard and the keyboard is still where the disabling sent it (or
// nowhere), the keyboard is back on the button, so Space opens the same
// window again. A focus the window put elsewhere meanwhile stays there.
struct ButtonOffWhile
{
    explicit ButtonOffWhile(QWidget *button);
    ~ButtonOffWhile();
    ButtonOffWhile(const ButtonOffWhile &) = delete;
    ButtonOffWhile &operator=(const ButtonOffWhile &) = delete;
    QPointer<QWidget> button;

private:
    bool m_hadFocus = false;
    QPointer<QWidget> m_astray; // where disabling the button sent the keyboard
};

namespace scope_guards {

// Runs a guard's cleanup as its scope is left: a guard made when
// `exceptionsAtStart` exceptions were in flight sees more when an exception
// leaves its scope; the cleanup then runs only to clean up, its own error
// dropped. On a normal way out it runs unless `onlyOnFailure`.
template <typename Fn>
void runCleanup(int exceptionsAtStart, bool onlyOnFailure, Fn &&cleanup)
{
    if (std::uncaught_exceptions() == exceptionsAtStart) {
        if (!onlyOnFailure)
            cleanup();
        return;
    }
    try {
        cleanup();
    } catch (...) {
        // The exception leaving the scope is the one told.
    }
}

} // namespace scope_guards

// Runs a cleanup when the scope is left: on every way out, or only when an
// exception leaves it. Made by onScopeExit and onFailure.
template <typename Fn>
class [[nodiscard]] ScopeExit
{
public:
    ScopeExit(Fn cleanup, bool onlyOnFailure) : m_cleanup(std::move(cleanup)), m_onlyOnFailure(onlyOnFailure) {}
    ~ScopeExit() noexcept(false) { scope_guards::runCleanup(m_exceptions, m_onlyOnFailure, m_cleanup); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    Fn m_cleanup;
    bool m_onlyOnFailure;
    int m_exceptions = std::uncaught_exceptions();
};

// `const auto done = onScopeExit([&] { ... });` runs the cleanup on every way
// out of the scope.
template <typename Fn>
ScopeExit<Fn> onScopeExit(Fn cleanup)
{
    return ScopeExit<Fn>(std::move(cleanup), false);
}

// `const auto undo = onFailure([&] { ... });` runs the cleanup only when an
// exception leaves the scope (a block around the steps it undoes).
template <typename Fn>
ScopeExit<Fn> onFailure(Fn cleanup)
{
    return ScopeExit<Fn>(std::move(cleanup), true);
}

// A variable set back when the scope is left: to the value it had when the
// guard was made, or to the value given.
template <typename T>
class [[nodiscard]] ResetOnExit
{
public:
    explicit ResetOnExit(T &variable) : m_variable(variable), m_value(variable) {}
    ResetOnExit(T &variable, std::type_identity_t<T> value) : m_variable(variable), m_value(std::move(value)) {}
    ~ResetOnExit() { m_variable = std::move(m_value); }
    ResetOnExit(const ResetOnExit &) = delete;
    ResetOnExit &operator=(const ResetOnExit &) = delete;

private:
    T &m_variable;
    T m_value;
};

// The wait cursor over the whole program for as long as the guard lives.
class [[nodiscard]] WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A data set's controls off (DisableControls: its grids and editors hear
// nothing) for as long as the guard lives, and on again (EnableControls).
class [[nodiscard]] ControlsOffWhile
{
public:
    explicit ControlsOffWhile(DataSet &dataSet);
    ~ControlsOffWhile() noexcept(false);
    ControlsOffWhile(const ControlsOffWhile &) = delete;
    ControlsOffWhile &operator=(const ControlsOffWhile &) = delete;

private:
    DataSet &m_dataSet;
    int m_exceptions = std::uncaught_exceptions();
};

// The busy window (the framework's TVelThread, or anything with Start and
// Finish) shown for as long as the guard lives.
template <typename Busy>
class [[nodiscard]] BusyWhile
{
public:
    explicit BusyWhile(Busy &busy) : m_busy(busy) { m_busy.Start(); }
    explicit BusyWhile(Busy *busy) : BusyWhile(*busy) {}
    ~BusyWhile() { m_busy.Finish(); }
    BusyWhile(const BusyWhile &) = delete;
    BusyWhile &operator=(const BusyWhile &) = delete;

private:
    Busy &m_busy;
};

// Rolls back the transaction level begun just before it (Database::begin)
// when an exception leaves the scope while that level is still open; a level
// that was committed or rolled back inside the scope is left alone.
class [[nodiscard]] RollbackOnFailure
{
public:
    explicit RollbackOnFailure(Database &db);
    ~RollbackOnFailure();
    RollbackOnFailure(const RollbackOnFailure &) = delete;
    RollbackOnFailure &operator=(const RollbackOnFailure &) = delete;

private:
    Database &m_db;
    int m_depth;
    int m_exceptions = std::uncaught_exceptions();
};
