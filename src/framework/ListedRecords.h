#pragma once
// What a window's commands take from its list: the key values of the records
// listed, for a job that acts on those records and no other; and a list that
// another program's lock kept from opening, opened again once the lock is
// gone.
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <functional>

class DataSet;
class Database;
class QWidget;

// The values of `fields` of every record the list holds, in list order,
// each as text. The walk reads the records as the file holds them now, so a
// record another program deleted is left out; nothing a reopen would bring
// in is met. The list goes back to its record (to the first one when that
// record is gone) and its controls follow it again however the walk ends.
QList<QStringList> ListedKeyValues(DataSet &list, const QStringList &fields);

// A list whose open another program's lock refused. The refusal is the
// caller's to tell (once, where it raised); meanwhile `open` is tried again
// every RetryMs without waiting for the lock and without a message, until
// the list opens, so the clerk sees it as soon as the other program lets go.
// A command that needs the list calls openNow() first, which opens it at
// once (waiting for the lock as a command may).
class ListReopen : public QObject
{
public:
    static constexpr int RetryMs = 1000;

    ListReopen(QObject *parent, Database &db, std::function<void()> open);

    // Runs `open`; when another program's lock refuses it, the tries start
    // and the refusal goes on to the caller.
    void run();
    // Runs `open` after a job that changed the records: true when the list
    // opened; false when another program's lock refused it, the tries then
    // started and RefusedAfterJob left for the job's report to say.
    bool runAfterJob();
    static const QString RefusedAfterJob;
    // True while a refused open waits for its next try.
    bool pending() const { return m_timer.isActive(); }
    // The open again now when one is pending (its refusal goes to the
    // caller, and the tries go on).
    void openNow();
    // No more tries (the list was closed on purpose, or opened otherwise).
    void cancel() { m_timer.stop(); }

    // True when `e` is another program's lock refusing the open.
    static bool refusedByLock(const std::exception &e);

private:
    void retry();

    Database &m_db;
    std::function<void()> m_open;
    QTimer m_timer;
};
