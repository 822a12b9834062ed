#pragma once
// Work that would hold the window thread for seconds (a copy of the register,
// a table rebuilt, a packing) runs on a thread of its own, while the window
// thread goes on serving its events: repaints, timers, the desktop's check
// that the program answers, as a running job serves them (JobEvents): no
// keyboard or mouse input reaches a window that was open before the job, so
// that nothing the clerk does can start a second job, or write the register,
// in the middle of this one. The work must not touch a window, a
// prompt or a connection the window thread uses; what it raises is raised
// again on the calling thread.
#include <functional>

namespace BesideEvents {

// Runs `work` to its end as described above; without an application object
// (a command-line tool) it runs on the calling thread. `eachPass`, when
// given, runs on the calling thread after every pass of the events (the
// busy window's "停止" read there, to tell the work to end).
void run(const std::function<void()> &work, const std::function<void()> &eachPass = {});

// Longest time, in milliseconds, that run() leaves the window thread's
// events waiting between two passes.
inline constexpr int PassMs = 20;

} // namespace BesideEvents
