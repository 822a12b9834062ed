#pragma once
// Checks of what a caller must guarantee (the preconditions of a public entry,
// as a database engine asserts the state of a cursor) and of bookkeeping that
// must always agree. A failed check is a fault of the program, never of the
// data or of the user.
//
// How a failed check ends is chosen at run time (checkFailure()):
//  - Stop, the default: the program stops at once, naming the condition, file
//    and line, so that a test (or the bench, or a fuzzer) that meets it fails
//    loudly instead of going on with a broken state;
//  - Abandon, which the program the clerk runs sets at its start (main.cpp):
//    CheckFailedError is raised, which abandons the operation; the
//    application's exception handler tells the clerk that the program met an
//    internal fault (condition, file and line), logs it, and closes the list
//    the check concerns, while every other window and its unsaved edit goes on.
//
// On in every build, the release build the tests run included; a build
// configured with -DVEL_CHECK_INVARIANTS=OFF leaves them out (CMakeLists.txt).
// A check costs no more than the operation it guards: walks of a whole list
// stay out of the paths that run for every row.
#include <QObject>
#include <QPointer>
#include <QString>

#ifdef VEL_CHECK_INVARIANTS
#define VEL_ASSERT(cond) ((cond) ? static_cast<void>(0) : velCheckFailed(#cond, __FILE__, __LINE__))
// A check of a list's own state: when it fails, `list` (a data set) is closed
// with the operation.
#define VEL_LIST_ASSERT(list, cond) ((cond) ? static_cast<void>(0) : velCheckFailed(#cond, __FILE__, __LINE__, list))
#else
#define VEL_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#define VEL_LIST_ASSERT(list, cond) static_cast<void>(sizeof(!(cond)))
#endif

enum class CheckFailure {
    Stop,    // the program stops (tests, bench, fuzzers)
    Abandon, // CheckFailedError is raised (the program the clerk runs)
};
void setCheckFailure(CheckFailure how);
CheckFailure checkFailure();

// A failed check where the operation is abandoned. Not a std::exception, so
// that the handlers which turn an engine or conversion error into a message
// of their own ("数据保存过程发生错误") let it pass to the application's
// exception handler, which tells what it is.
class CheckFailedError
{
public:
    CheckFailedError(const char *condition, const char *file, int line, const QObject *list);
    QString condition() const { return m_condition; }
    // The file's name without its folders.
    QString file() const { return m_file; }
    int line() const { return m_line; }
    // The list (data set) the check concerns, while it exists; null when none.
    QObject *list() const { return m_list.data(); }

private:
    QString m_condition;
    QString m_file;
    int m_line = 0;
    QPointer<QObject> m_list;
};

// `condition` did not hold at `file`:`line` (`list`: the data set it concerns,
// or null). Stops the program or raises CheckFailedError (checkFailure()).
[[noreturn]] void velCheckFailed(const char *condition, const char *file, int line, const QObject *list = nullptr);
