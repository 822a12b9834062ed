/*
 * Keeps the process-wide state behind the window messages: a name-to-event-type table filled on
 * first request, a guarded pointer to the window messages are posted to, and a counter of window
 * ids kept as a dynamic property on each window. Lookups by id or by name scan only the
 * application's top-level widgets.
 */
#include "framework/WindowMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

static const char *kIdProperty = "velWindowId";

QEvent::Type RegisterWindowMessage(const QString &name)
{
    // Kept for the whole process so a second request for a name returns the type registered the
    // first time; registerEventType gives a new type on every call.
    static QHash<QString, QEvent::Type> types;
    auto it = types.constFind(name);
    if (it != types.constEnd())
        return *it;
    const auto t = QEvent::Type(QEvent::registerEventType());
    types.insert(name, t);
    return t;
}

static QPointer<QWidget> &mainWindow()
{
    // A guarded pointer: once the main window is destroyed it reads as null, so PostWindowMessage
    // returns false instead of posting to a destroyed object.
    static QPointer<QWidget> w;
    return w;
}

void SetApplicationMainWindow(QWidget *window) { mainWindow() = window; }
QWidget *ApplicationMainWindow() { return mainWindow(); }

bool PostWindowMessage(QEvent::Type type, quintptr lParam)
{
    QWidget *target = mainWindow();
    if (!target)
        return false;
    QCoreApplication::postEvent(target, new TVelWindowMessage(type, 0, lParam));
    return true;
}

quintptr WindowId(QWidget *window)
{
    // Ids start at 1 because WindowById treats 0 as no window.
    static quintptr next = 1;
    if (!window)
        return 0;
    const QVariant v = window->property(kIdProperty);
    if (v.isValid())
        return v.value<quintptr>();
    const quintptr id = next++;
    window->setProperty(kIdProperty, QVariant::fromValue(id));
    return id;
}

QWidget *WindowById(quintptr id)
{
    if (id == 0)
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const QVariant v = w->property(kIdProperty);
        if (v.isValid() && v.value<quintptr>() == id)
            return w;
    }
    return nullptr;
}

QWidget *FindTopLevelWindow(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    const QByteArray className = "T" + name.toUtf8();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isWindow())
            continue;
        if (w->objectName() == name || className == w->metaObject()->className())
            return w;
    }
    return nullptr;
}
