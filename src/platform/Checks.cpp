#include "platform/Checks.h"

#include <QtGlobal>

void velCheckFailed(const char *condition, const char *file, int line)
{
    qFatal("Check failed: %s (%s:%d)", condition, file, line);
}
