#pragma once
// What a test of the index builds looks at: the busy windows shown while it
// runs (their captions), any event the busy window received while the
// database had a transaction open, and a register taken back to what the
// previous release of the program wrote.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "framework/ThreadForm.h"
#include "platform/DataEngine.h"

namespace testing_support {

class BusyWindowWatch : public QObject
{
public:
    BusyWindowWatch() { qApp->installEventFilter(this); }
    ~BusyWindowWatch() override { qApp->removeEventFilter(this); }

    // The captions of the busy windows shown, in order.
    QStringList shown;
    // Events that reached a busy window while a transaction was open.
    int eventsInTransaction = 0;
    // Run as a busy window is shown.
    std::function<void()> onShow;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *form = qobject_cast<TThreadForm *>(static_cast<QWidget *>(watched)->window());
        if (!form)
            return false;
        if (Database::instance().transactionDepth() > 0)
            ++eventsInTransaction;
        if (watched == form && event->type() == QEvent::Show) {
            shown << form->windowTitle();
            if (onShow)
                onShow();
        }
        return false;
    }
};

// Drops what the previous release's register did not have (the indexes of
// the sort orders under the GBK collation, of the type with the record id, of
// the fields) and stamps its version.
inline QStringList indexNames(Database &db);

inline void takeBackToPreviousRelease(Database &db)
{
    for (const QString &name : indexNames(db))
        if (name.endsWith(QLatin1String("__GBK")) || name.startsWith(QLatin1String("IX_SORT_"))
            || name.startsWith(QLatin1String("IX_REPEAT_"))
            || name == QLatin1String("VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID_ARCHIVE_RECORD_ID_ARCHIVE_ID_ARCHIVE_NAME"))
            db.exec(QStringLiteral("DROP INDEX ") + name);
    db.exec(QStringLiteral("PRAGMA user_version = 3"));
}

// The names of the register's indexes, sorted.
inline QStringList indexNames(Database &db)
{
    QStringList names;
    auto st = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                        "ORDER BY name"));
    while (st->step())
        names << st->value(0).toString();
    return names;
}

} // namespace testing_support
