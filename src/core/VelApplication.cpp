#include "core/VelApplication.h"

#include "core/ExceptionHandler.h"

VelApplication::VelApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleAppException(receiver, std::current_exception());
        return false;
    }
}
