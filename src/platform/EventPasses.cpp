#include "platform/EventPasses.h"

#include <QCoreApplication>
#include <QThread>

namespace {

quint64 s_pass = 1;
bool s_endQueued = false;
const QCoreApplication *s_queuedOn = nullptr; // a call queued on an application gone is lost

} // namespace

quint64 EventPasses::current()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return 0;
    if (!s_endQueued || s_queuedOn != app) {
        // The pass ends when the window thread next handles posted events:
        // a queued call on the application object is one of them.
        s_endQueued = true;
        s_queuedOn = app;
        QMetaObject::invokeMethod(
            app,
            [] {
                ++s_pass;
                s_endQueued = false;
            },
            Qt::QueuedConnection);
    }
    return s_pass;
}
