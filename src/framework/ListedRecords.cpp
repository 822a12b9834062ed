/*
 * Collects the key values of a list's records for a job, and keeps retrying the open of a list
 * that another program's lock refused. The timer of ListReopen is its only state: while it runs, a
 * refused open waits for its next try, and each path that opens stops it first so that a tick
 * cannot start a second open.
 */
#include "framework/ListedRecords.h"

#include "core/ExceptionHandler.h"
#include "platform/DataEngine.h"
#include "platform/DataSet.h"
#include "platform/DataSetErrors.h"
#include "platform/Field.h"
#include "platform/ScopeGuards.h"

QList<QStringList> ListedKeyValues(DataSet &list, const QStringList &fields)
{
    QList<QStringList> keys;
    if (!list.Active() || list.IsEmpty())
        return keys;
    // The bookmark is taken before the walk moves the cursor, and DisableControls stops bound
    // controls from following each record.
    const Bookmark mark = list.GetBookmark();
    list.DisableControls();
    const auto follow = onScopeExit([&list] { list.EnableControls(); });
    std::vector<Field *> named;
    // Each field is looked up once, not once per record.
    for (const QString &name : fields)
        named.push_back(&list.FieldByName(name));
    for (list.First(); !list.Eof(); list.Next()) {
        QStringList values;
        for (const Field *f : named)
            values << f->AsString();
        keys << values;
    }
    // A bookmark can pass this check and still fail in GotoBookmark if the record was deleted in
    // between, so both cases end on the first record.
    if (list.BookmarkValid(mark)) {
        try {
            list.GotoBookmark(mark);
            return keys;
        } catch (const DataSetError &) {
            // Found gone as it was read again: the first record stands in.
        }
    }
    list.First();
    return keys;
}

bool ListReopen::refusedByLock(const std::exception &e)
{
    const auto *engine = dynamic_cast<const EngineError *>(&e);
    return engine && engine->lockedByOtherProgram();
}

ListReopen::ListReopen(QObject *parent, Database &db, std::function<void()> open)
    : QObject(parent), m_db(db), m_open(std::move(open))
{
    m_timer.setInterval(RetryMs);
    connectHandled(&m_timer, &QTimer::timeout, this, [this] { retry(); });
}

void ListReopen::run()
{
    m_timer.stop();
    try {
        m_open();
    } catch (const std::exception &e) {
        // The tries start before the refusal is rethrown, so the caller still reports it while the
        // retries go on.
        if (refusedByLock(e))
            m_timer.start();
        throw;
    }
}

const QString ListReopen::RefusedAfterJob =
    QStringLiteral("档案库正被其它程序使用，列表暂时不能重新读取，其它程序放开档案库后自动重新列出");

bool ListReopen::runAfterJob()
{
    try {
        run();
    } catch (const std::exception &e) {
        // Only a lock refusal becomes false; any other failure still propagates.
        if (!refusedByLock(e))
            throw;
        return false;
    }
    return true;
}

void ListReopen::openNow()
{
    if (pending())
        run();
}

void ListReopen::retry()
{
    // Not inside another unit of work of the connection (a job, a save):
    // the next tick tries again.
    if (m_db.transactionDepth() > 0)
        return;
    m_timer.stop();
    try {
        // On a lock the try fails at once instead of waiting, so a tick never blocks the window.
        const Database::NoLockWait atOnce(m_db);
        m_open();
    } catch (const std::exception &e) {
        if (!refusedByLock(e))
            throw; // told as any failure of the window's, and no more tries
        m_timer.start();
    }
}
