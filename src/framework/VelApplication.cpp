/*
 * Sets up the application object: the constructor hooks the core's query window side and
 * window-root callback, the destructor unhooks both, and notify() hands any exception an event
 * raises to the exception handler.
 */
#include "framework/VelApplication.h"

#include <QWidget>

#include "core/DataModule.h"
#include "core/ExceptionHandler.h"
#include "core/VelQuery.h"
#include "framework/QueryWindowSide.h"
#include "platform/AccessibleNames.h"

namespace {

// Static, so the address handed to TVelQuery stays valid until the destructor clears it.
QueryWindowSide windowSide;

} // namespace

VelApplication::VelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Every window's input controls carry their captions for screen readers.
    AccessibleNames::install();
    TVelQuery::SetWindowSide(&windowSide);
    // The list is built each time it is asked for, from the top-level widgets present at that
    // moment.
    TDatabase::SetWindowRoots([] {
        QObjectList roots;
        for (QWidget *w : QApplication::topLevelWidgets())
            roots << w;
        return roots;
    });
}

VelApplication::~VelApplication()
{
    TVelQuery::SetWindowSide(nullptr);
    TDatabase::SetWindowRoots(nullptr);
}

bool VelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleAppException(receiver, std::current_exception());
        // Returns false because the event counts as not handled once its handler has thrown.
        return false;
    }
}
