/*
 * Holds TVelBackupFile's small helpers. They change the backup mode and turn error codes into
 * texts. They report errors, progress and disk requests through the On* callbacks when those are
 * set, or else through built-in message boxes. A helper also lets queued events run at most every
 * 25 ms during a long job.
 */
#include "core/VelBackupFile.h"

#include "platform/JobEvents.h"
#include "platform/UserPrompts.h"

#include <QCoreApplication>

#include <algorithm>

TVelBackupFile::TVelBackupFile(QObject *Owner) : QObject(Owner) {}

TVelBackupFile::~TVelBackupFile() = default;

void TVelBackupFile::setBackupMode(TBackupMode mode)
{
    // Only a real change acts. Switching to bmIncremental sets SetArchiveFlag, and switching away
    // leaves it as it is.
    if (mode == m_backupMode)
        return;
    m_backupMode = mode;
    if (mode == bmIncremental)
        SetArchiveFlag = true;
}

QString TVelBackupFile::ErrorText(int code)
{
    switch (code) {
    case ErrReadFile: return QStringLiteral("不能读文件");
    case ErrOverwrite: return QStringLiteral("覆盖文件失败");
    case ErrReadArchive: return QStringLiteral("不能读备份的文件");
    case ErrWriteArchive: return QStringLiteral("不能写备份的文件");
    case ErrInvalidArchive: return QStringLiteral("无效的备份文件");
    case ErrCompression: return QStringLiteral("压缩错误");
    case ErrFileIdentity: return QStringLiteral("不能建立临时文件去保存文件标示");
    case ErrDiskFull: return QStringLiteral("磁盘空间不足,不能写文件");
    }
    // NoError and any unknown code give an empty text.
    return QString();
}

void TVelBackupFile::DoError(int code)
{
    const QString text = ErrorText(code);
    // When OnError is set it replaces the message box completely.
    if (OnError) {
        OnError(this, code, text);
        return;
    }
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Error;
    m.title = QStringLiteral("错误信息");
    m.text = text;
    m.buttons = QMessageBox::Ok;
    UserPrompts::show(m);
}

void TVelBackupFile::reportProgress(const QString &file, qint64 processed, qint64 total, bool &cont)
{
    if (!OnProgress)
        return;
    // A total of 0 or less reports 100%. For example, 8192 of 16384 bytes gives 50, and the clamp
    // keeps the result within 0 to 100.
    int percent = 100;
    if (total > 0)
        percent = int(std::clamp<qint64>(processed * 100 / total, 0, 100));
    OnProgress(this, file, percent, cont);
}

bool TVelBackupFile::askForDisk(quint16 disk, bool &cont)
{
    if (OnNeedDisk) {
        OnNeedDisk(this, disk, cont);
        // The callback decides: the return value is whatever it left in cont.
        return cont;
    }
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Information;
    m.title = QStringLiteral("提示信息");
    m.text = QStringLiteral("请插入一个空白的磁盘%1并且按《确定》按钮继续。").arg(disk);
    m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    // Cancel, or closing the box, stops the job.
    cont = UserPrompts::show(m) == QMessageBox::Ok;
    return cont;
}

void TVelBackupFile::letEventsRun()
{
    // Keeps the window responsive, as a running job does (no clerk's input to
    // the windows open before it); handling events after every block would
    // cost more than the block itself, so it is done every few milliseconds.
    if (!QCoreApplication::instance())
        return;
    // On the first call the timer is not valid, so events are served at once. The timer restarts
    // after serving, so the 25 ms run from the end of the last serve.
    if (m_eventsTimer.isValid() && m_eventsTimer.elapsed() < 25)
        return;
    JobEvents::serve();
    m_eventsTimer.restart();
}
