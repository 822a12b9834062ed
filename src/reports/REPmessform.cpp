/*
 * Sets up the fixed-size wait box from its .ui form, exposes Label1 to the caller and centres the
 * box once on the primary screen.
 */
#include "reports/REPmessform.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui_REPmessform.h"

TREPmessform::TREPmessform(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::REPmessform>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    setObjectName(QStringLiteral("REPmessform"));
    // A title bar without icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(237, 91);
    // With no primary screen the box stays where the window system places it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TREPmessform::~TREPmessform() = default;
