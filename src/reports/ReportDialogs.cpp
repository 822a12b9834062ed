/*
 * Strips the dialog's title bar down to a close button, freezes its current size and can centre it
 * on the primary screen.
 */
#include "reports/ReportDialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace report_dialogs {

void makeFixedDialog(QWidget *dialog, bool centreOnScreen)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(dialog->size());
    if (centreOnScreen) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            // The whole frame, title bar included, is centred.
            QRect frame = dialog->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            dialog->move(frame.topLeft());
        }
    }
}

} // namespace report_dialogs
