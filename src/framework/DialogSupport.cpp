#include "framework/DialogSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/UserPrompts.h"

namespace DialogSupport {

void warn(QWidget *window, const QString &text)
{
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Warning;
    m.title = QStringLiteral("提示信息");
    m.text = text;
    m.buttons = QMessageBox::Ok;
    m.defaultButton = QMessageBox::Ok;
    m.parent = window;
    UserPrompts::show(m);
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void bringToFront(QWidget *window)
{
    window->raise();
    window->activateWindow();
}

} // namespace DialogSupport
