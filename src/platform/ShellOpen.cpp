/*
 * Opens a file through a replaceable handler, else with the desktop's application for it, given by
 * its absolute path.
 */
#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ShellOpen {

static Handler &handler()
{
    static Handler h;
    return h;
}

bool open(const QString &path)
{
    // A set handler takes every call, so the existence check and the desktop are skipped.
    if (const Handler &h = handler())
        return h(path);
    if (!QFileInfo::exists(path)) {
        qWarning("open: %s does not exist", qPrintable(path));
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void setHandler(Handler h) { handler() = std::move(h); }

} // namespace ShellOpen
