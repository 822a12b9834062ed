#pragma once
// The passes of the window thread's event loop. A pass lasts from one
// handling of the thread's posted events to the next: everything one key
// press, click or timer sets off runs inside one pass, and so does a walk of
// a whole list (an export, a report, a batch job). Work paced by passes (a
// look at other programs' commits, a wait for another program's lock) is done
// at most once in each.
#include <QtGlobal>

namespace EventPasses {

// The number of the pass the calling code runs in: the same number until the
// window thread next handles its posted events. 0 outside the window thread
// or without an application object: there every call stands alone and
// nothing is paced.
quint64 current();

} // namespace EventPasses
