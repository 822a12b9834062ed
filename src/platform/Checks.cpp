/*
 * Decides how a failed check ends. One atomic flag holds the choice: setCheckFailure sets it and
 * velCheckFailed reads it, then either stops the program through qFatal or logs the failure and
 * throws CheckFailedError.
 */
#include "platform/Checks.h"

#include <QFileInfo>
#include <QtGlobal>
#include <atomic>

namespace {

// Stop until setCheckFailure says otherwise.
std::atomic<CheckFailure> g_failure{CheckFailure::Stop};

} // namespace

void setCheckFailure(CheckFailure how) { g_failure = how; }

CheckFailure checkFailure() { return g_failure; }

CheckFailedError::CheckFailedError(const char *condition, const char *file, int line, const QObject *list)
    : m_condition(QString::fromUtf8(condition)),
      m_file(QFileInfo(QString::fromUtf8(file)).fileName()),
      m_line(line),
      m_list(const_cast<QObject *>(list))
{
}

void velCheckFailed(const char *condition, const char *file, int line, const QObject *list)
{
    // Built before the branch, because both the fatal message and the logged one name the list.
    const QByteArray name = list ? list->objectName().toUtf8() : QByteArray();
    if (g_failure == CheckFailure::Stop) {
        if (list)
            qFatal("Check failed: %s (%s:%d) in DataSet %s", condition, file, line, name.constData());
        qFatal("Check failed: %s (%s:%d)", condition, file, line);
    }
    // The log keeps what the clerk is told.
    qCritical("Check failed, operation abandoned: %s (%s:%d)%s%s", condition, file, line,
              list ? " in DataSet " : "", name.constData());
    throw CheckFailedError(condition, file, line, list);
}
