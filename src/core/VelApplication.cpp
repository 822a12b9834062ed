#include "core/VelApplication.h"

#include "core/ExceptionHandler.h"
#include "platform/AccessibleNames.h"

VelApplication::VelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Every window's input controls carry their captions for screen readers.
    AccessibleNames::install();
}

bool VelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleAppException(receiver, std::current_exception());
        return false;
    }
}
