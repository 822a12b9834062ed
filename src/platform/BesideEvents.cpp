/*
 * run() starts the work on a std::thread. Meanwhile the calling thread waits up to PassMs at a
 * time for the done flag, and between waits serves events and calls eachPass. An exception from
 * the work is captured and raised again after join.
 */
#include "platform/BesideEvents.h"

#include "platform/JobEvents.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace BesideEvents {

void run(const std::function<void()> &work, const std::function<void()> &eachPass)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // It is caught here because an exception that leaves a std::thread ends the process.
            failure = std::current_exception();
        }
        // done is set under the mutex so that the waiting predicate cannot miss it.
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(PassMs), [&] { return done; }))
                break;
        }
        JobEvents::serve(PassMs);
        if (eachPass)
            eachPass();
    }
    // The thread is joined before rethrowing, because it captured these locals by reference.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace BesideEvents
