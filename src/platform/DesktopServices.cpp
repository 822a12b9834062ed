#include "platform/DesktopServices.h"

#include <QDesktopServices>

namespace DesktopServices {

static OpenHandler &openHandler()
{
    static OpenHandler h;
    return h;
}

bool openUrl(const QUrl &url)
{
    if (openHandler())
        return openHandler()(url);
    return QDesktopServices::openUrl(url);
}

void setOpenHandler(OpenHandler handler) { openHandler() = std::move(handler); }

} // namespace DesktopServices
