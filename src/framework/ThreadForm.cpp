/*
 * Runs the busy window that a job shows while it works. The constructor builds the window from its
 * form and wires the "停止" button to the stop flag. Each show the program makes clears that flag
 * and centres the window on the primary screen. Any request to close the window is refused.
 */
#include "framework/ThreadForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "core/ExceptionHandler.h"
#include "ui_ThreadForm.h"

// Qt::CustomizeWindowHint with only Qt::WindowTitleHint gives a title bar with no close or
// minimise box, so the window can only be ended from code.
TThreadForm::TThreadForm(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::ThreadForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ThreadForm"));
    Panel1 = ui->Panel1;
    Animate1 = ui->Animate1;
    ProgressBar1 = ui->ProgressBar1;
    ProgressBar2 = ui->ProgressBar2;
    ProgressBar3 = ui->ProgressBar3;
    button_close = ui->button_close;

    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(355, HeightWithStop);
    Panel1->setAutoFillBackground(true);

    connectHandled(button_close, &QPushButton::clicked, this, &TThreadForm::button_closeClick);
}

TThreadForm::~TThreadForm() = default;

void TThreadForm::FormShow()
{
    m_stopped = false;
    setCursor(Qt::ArrowCursor);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TThreadForm::button_closeClick() { m_stopped = true; }

// Only shows that the program makes reset the stop flag and re-centre the window.
void TThreadForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example when the window is restored after
    // being minimised. They would otherwise clear a "停止" the job has not yet read.
    if (!event->spontaneous())
        FormShow();
}

void TThreadForm::closeEvent(QCloseEvent *event)
{
    // Only the job ends the busy window (TVelThread::Finish deletes it).
    event->ignore();
}
