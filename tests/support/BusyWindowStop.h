#pragma once
// The busy window as the clerk meets it during a job: found while it shows,
// and its "停止" pressed the first time it shows.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "framework/ThreadForm.h"

namespace testing_support {

// The busy window while it is shown, else null.
inline TThreadForm *shownBusyWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TThreadForm *>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// While it lives, a timer of the window thread presses "停止" with the mouse
// in a busy window that shows and was not stopped yet.
class StopWhenBusy
{
public:
    StopWhenBusy()
    {
        m_pass.setInterval(0);
        QObject::connect(&m_pass, &QTimer::timeout, [this] {
            if (TThreadForm *busy = shownBusyWindow(); busy && !busy->Stopped()) {
                QTest::mouseClick(busy->button_close, Qt::LeftButton);
                ++m_presses;
            }
        });
        m_pass.start();
    }
    int presses() const { return m_presses; }

private:
    QTimer m_pass;
    int m_presses = 0;
};

} // namespace testing_support
