#pragma once
// Checks of what a caller must guarantee (the preconditions of a public entry,
// as a database engine asserts the state of a cursor) and of bookkeeping that
// must always agree. A failed check is a fault of the program, never of the
// data or of the user: it stops the program at once, naming the condition,
// file and line, so that a test that meets it fails loudly instead of going
// on with a broken state, and the clerk is never shown a message about it.
//
// On in every build, the release build the tests run included; a build
// configured with -DVEL_CHECK_INVARIANTS=OFF leaves them out (CMakeLists.txt).
// A check costs no more than the operation it guards: walks of a whole list
// stay out of the paths that run for every row.
#ifdef VEL_CHECK_INVARIANTS
#define VEL_ASSERT(cond) ((cond) ? static_cast<void>(0) : velCheckFailed(#cond, __FILE__, __LINE__))
#else
#define VEL_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#endif

// Stops the program: `condition` did not hold at `file`:`line`.
[[noreturn]] void velCheckFailed(const char *condition, const char *file, int line);
