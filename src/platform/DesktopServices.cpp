#include "platform/DesktopServices.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace DesktopServices {

static OpenHandler &openHandler()
{
    static OpenHandler h;
    return h;
}

// A local file for which the desktop names no program: the opener would be
// started and fail unseen, so the request is refused at once. Unknown when the
// desktop cannot be asked.
static bool noProgramFor(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return false;
    const QString type = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    QProcess ask;
    ask.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!ask.waitForFinished(5000)) {
        ask.kill();
        ask.waitForFinished(1000);
        return false;
    }
    return ask.exitStatus() == QProcess::NormalExit && ask.exitCode() == 0
           && ask.readAllStandardOutput().trimmed().isEmpty();
}

bool openUrl(const QUrl &url)
{
    if (openHandler())
        return openHandler()(url);
    if (noProgramFor(url))
        return false;
    return QDesktopServices::openUrl(url);
}

void setOpenHandler(OpenHandler handler) { openHandler() = std::move(handler); }

} // namespace DesktopServices
