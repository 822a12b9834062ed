#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "framework/ThreadForm.h"
#include "framework/VelThread.h"
#include "support/TestSupport.h"

namespace {

using testing_support::u8;

int busyWindowsShown()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TThreadForm *>(w) && w->isVisible())
            ++n;
    return n;
}

TEST(VelThread, WithoutABusyWindowIsStoppedIsFalseButStillHandlesEvents)
{
    TVelThread busy;
    bool handled = false;
    QMetaObject::invokeMethod(qApp, [&] { handled = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(busy.IsStopped());
    EXPECT_TRUE(handled);

    busy.SetProgressBar1(true);
    EXPECT_FALSE(busy.ProgressBar1()); // no window, no visible bar
    EXPECT_FALSE(busy.Active());
    EXPECT_EQ(busy.Form(), nullptr);
    busy.Finish(); // harmless when idle
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(VelThread, StartShowsTheWindowAsConfiguredAndFinishTakesItAway)
{
    for (bool canStop : {true, false}) {
        TVelThread busy;
        busy.Caption = u8("正在查找档案");
        busy.Kind = crFind;
        busy.CanStop = canStop;
        busy.SetProgressBar1(true);
        busy.SetProgressBar3(true);
        busy.SetMax(50); // kept for Start
        busy.Start();

        TThreadForm *form = busy.Form();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(busy.Active());
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(form->windowTitle(), u8("正在查找档案"));
        EXPECT_EQ(form->button_close->text(), u8("停止"));
        EXPECT_EQ(form->button_close->isVisible(), canStop);
        EXPECT_EQ(form->rect().contains(form->button_close->geometry()), canStop);
        EXPECT_TRUE(form->ProgressBar1->isVisible());
        EXPECT_FALSE(form->ProgressBar2->isVisible());
        EXPECT_TRUE(form->ProgressBar3->isVisible());
        EXPECT_TRUE(busy.ProgressBar1());
        EXPECT_FALSE(busy.ProgressBar2());
        EXPECT_EQ(form->ProgressBar1->maximum(), 50);
        EXPECT_EQ(form->ProgressBar1->value(), 0);
        EXPECT_EQ(form->ProgressBar2->maximum(), 0);
        EXPECT_EQ(form->ProgressBar3->maximum(), 0);
        EXPECT_EQ(form->Animate1->Kind(), crFind);
        EXPECT_TRUE(form->Animate1->IsRunning());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

        busy.SetPosition(7);
        EXPECT_EQ(form->ProgressBar1->value(), 7);
        busy.SetMax(10);
        EXPECT_EQ(form->ProgressBar1->maximum(), 10);
        EXPECT_EQ(form->ProgressBar1->value(), 0);
        busy.SetProgressBar2(true); // at once, while the window is up
        EXPECT_TRUE(form->ProgressBar2->isVisible());
        busy.SetProgressBar1(false);
        EXPECT_FALSE(busy.ProgressBar1());

        busy.Start(); // already up: no second window
        EXPECT_EQ(busy.Form(), form);
        EXPECT_EQ(busyWindowsShown(), 1);

        QPointer<TThreadForm> gone(form);
        busy.Finish();
        EXPECT_TRUE(gone.isNull());
        EXPECT_EQ(busy.Form(), nullptr);
        EXPECT_FALSE(busy.Active());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(busyWindowsShown(), 0);
    }
}

// Between the job's steps only its busy window answers the mouse: a click on
// a window that was open when the job started (the job's own window, or the
// main window) is dropped instead of starting something inside the job.
TEST(VelThread, BetweenStepsNoClickReachesTheWindowsOpenBeforeTheJob)
{
    QWidget window;
    auto *save = new QPushButton(u8("保存"), &window);
    int saves = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++saves; });
    window.show();
    TVelThread busy(&window);
    busy.CanStop = true;
    busy.Start();
    ASSERT_NE(busy.Form(), nullptr);
    QTimer::singleShot(0, busy.Form(), [&] {
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::mouseClick(busy.Form()->button_close, Qt::LeftButton);
    });
    EXPECT_TRUE(busy.IsStopped());
    EXPECT_EQ(saves, 0);
    busy.Finish();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(saves, 1);
}

TEST(VelThread, StopIsReadAtTheNextQuestionAndANewStartClearsIt)
{
    TVelThread busy;
    busy.CanStop = true;
    busy.SetProgressBar1(true);
    busy.SetMax(100);
    busy.Start();
    int step = 0;
    for (;; ++step) {
        if (step == 3) // the user presses "停止" while step 3 runs
            QTimer::singleShot(0, busy.Form(), [&] { QTest::mouseClick(busy.Form()->button_close, Qt::LeftButton); });
        busy.SetPosition(step);
        if (busy.IsStopped() || step == 100)
            break;
    }
    EXPECT_EQ(step, 3);
    // Pressing Stop only raised the flag: the job ends the window itself.
    EXPECT_TRUE(busy.Active());
    EXPECT_TRUE(busy.Form()->isVisible());
    EXPECT_TRUE(busy.IsStopped());
    busy.Finish();
    EXPECT_FALSE(busy.IsStopped());

    busy.Start();
    ASSERT_NE(busy.Form(), nullptr);
    EXPECT_FALSE(busy.IsStopped());
    EXPECT_EQ(busy.Form()->ProgressBar1->maximum(), 100);
    busy.Finish();
}

TEST(VelThread, TheJobsWindowRefusesToCloseUntilTheJobEnds)
{
    testing_support::PromptRecorder rec;
    QPointer<QWidget> window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *panel = new QWidget(window);
    auto *busy = new TVelThread(panel); // owned by a control of the window
    window->show();
    EXPECT_EQ(busy->JobWindow(), window.data());

    busy->CanStop = true;
    busy->Start();
    EXPECT_TRUE(TVelThread::IsWindowBusy(window));
    EXPECT_FALSE(window->close());
    // The user's own close arrives while the job handles events.
    bool closed = true;
    QTimer::singleShot(0, window, [&] { closed = window->close(); });
    EXPECT_FALSE(busy->IsStopped());
    EXPECT_FALSE(closed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(rec.texts().size(), 2);
    EXPECT_EQ(rec.lastText(), u8("正在处理数据,请按“停止”按钮或等待处理完成后再关闭窗口"));
    EXPECT_EQ(rec.messages().back().title, u8("提示信息"));

    busy->Finish();
    EXPECT_FALSE(TVelThread::IsWindowBusy(window));
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(rec.texts().size(), 2);
}

// The busy window takes the keyboard while it stands; when the job ends the
// window the job ran from has it again, not the window the window manager
// would pick.
TEST(VelThread, TheKeyboardGoesBackToTheJobsWindowWhenTheJobEnds)
{
    QWidget mainWindow, window;
    mainWindow.show();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TVelThread busy(&window);
    busy.Start();
    ASSERT_NE(busy.Form(), nullptr);
    busy.Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(busy.Form()));
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    busy.Finish();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 1000));
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

// The job starts while another window is active (a dialog that just closed
// has not yet given the activation back, and the window manager made the
// main window active): the keyboard still goes back to the job's window.
TEST(VelThread, AJobStartedWhileAnotherWindowIsActiveEndsInItsOwnWindow)
{
    QWidget mainWindow, window;
    window.show();
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    TVelThread busy(&window);
    busy.Start();
    ASSERT_NE(busy.Form(), nullptr);
    busy.Finish();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 1000));
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

TEST(VelThread, StopCanBePressedWhileAModalWindowRunsTheJob)
{
    QDialog dialog;
    bool stopped = false;
    QTimer::singleShot(0, &dialog, [&] {
        TVelThread busy(&dialog);
        busy.CanStop = true;
        busy.Start();
        TThreadForm *form = busy.Form();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        // A click as the window system delivers it, through modality checks.
        const QPoint at = form->button_close->geometry().center();
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
        stopped = busy.IsStopped();
        busy.Finish();
        dialog.reject();
    });
    UserPrompts::execDialog(&dialog);
    EXPECT_TRUE(stopped);
}

TEST(VelThread, DestroyingARunningComponentGivesEverythingBack)
{
    QWidget window;
    window.show();
    auto *busy = new TVelThread(&window);
    busy->Start();
    QPointer<TThreadForm> form(busy->Form());
    ASSERT_FALSE(form.isNull());
    delete busy;
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(TVelThread::IsWindowBusy(&window));
    EXPECT_TRUE(window.close());
}

TEST(BusyAnimation, EachKindDrawsItsOwnMovingPicture)
{
    TBusyAnimation anim;
    anim.resize(337, 45);
    auto picture = [&](TOptionKind kind, int frame) {
        anim.SetKind(kind);
        anim.SetFrame(frame);
        return anim.grab().toImage();
    };
    const TOptionKind kinds[] = {crCopy, crDelete, crFind};
    for (TOptionKind k : kinds)
        EXPECT_NE(picture(k, 2), picture(k, 9)) << k;
    EXPECT_NE(picture(crCopy, 9), picture(crDelete, 9));
    EXPECT_NE(picture(crCopy, 9), picture(crFind, 9));
    EXPECT_NE(picture(crDelete, 9), picture(crFind, 9));

    anim.Start();
    EXPECT_TRUE(anim.IsRunning());
    anim.Stop();
    EXPECT_FALSE(anim.IsRunning());
    EXPECT_EQ(anim.Frame(), TBusyAnimation::StopFrame);
}

} // namespace
