#pragma once
// TVelThread: the busy window component of long jobs. A job runs on the window
// thread step by step; between steps it asks IsStopped, which also lets the
// window thread handle pending events, so the busy window stays responsive
// without any worker thread:
//
//     busy.Caption = ...; busy.Kind = crFind; busy.SetProgressBar1(true);
//     busy.CanStop = true; busy.SetMax(count); busy.Start();
//     for (...) { ...; busy.SetPosition(i); if (busy.IsStopped()) break; }
//     busy.Finish();                       // also when the job fails
//
// While the busy window is up, the window the job belongs to (the window of
// the component's owner) refuses to close: a close attempt is answered with a
// message and ignored until Finish. Code that closes or hides a window by
// other means (QDialog::reject, hide) asks TVelThread::IsWindowBusy first.
//
// From Start to Finish a job runs (JobEvents): the events handled meanwhile
// carry no keyboard or mouse input to the windows that were open when it
// started, and the main window's commands refuse.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "framework/BusyAnimation.h"

class QWidget;
class TThreadForm;
class TMyThread;
namespace JobEvents {
class Running;
}

class TVelThread : public QObject
{
    Q_OBJECT
public:
    explicit TVelThread(QObject *owner = nullptr);
    ~TVelThread() override;

    QString Caption;          // caption of the busy window
    TOptionKind Kind = crCopy; // its animation
    bool CanStop = false;     // the "停止" button is shown

    // Which progress bars are shown. With a busy window up the setters show or
    // hide the bar at once and the getters tell whether it is visible; with
    // none up the getters answer false.
    bool ProgressBar1();
    bool ProgressBar2();
    bool ProgressBar3();
    void SetProgressBar1(bool on);
    void SetProgressBar2(bool on);
    void SetProgressBar3(bool on);

    bool Active() const { return m_active; }

    // Shows the busy window (nothing when it is already up).
    void Start();
    // Frees the busy window, the wait cursor and the job's window.
    void Finish();
    // Handles the pending events, then answers whether "停止" was pressed
    // (false without a busy window).
    bool IsStopped();
    // Bar 1's maximum, now and for the next Start; its position goes to 0.
    void SetMax(int max);
    // Bar 1's position (only while the busy window is up).
    void SetPosition(int position);

    // The busy window while it is up, else null.
    TThreadForm *Form() const;
    // The window whose job this is: the top-level window of the nearest
    // widget among the owners, or null.
    QWidget *JobWindow() const;

    // Whether a busy window runs for a job of this window.
    static bool IsWindowBusy(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBar(int index, bool on);
    bool getBar(int index);
    void holdJobWindow();
    void releaseJobWindow();

    bool m_bars[3] = {false, false, false};
    int m_max1 = 0;
    bool m_lastStopped = false;
    bool m_holderCreated = false;
    std::unique_ptr<TMyThread> m_holder;
    bool m_active = false;
    bool m_cursorSet = false;
    std::unique_ptr<JobEvents::Running> m_job; // from Start to Finish
    QPointer<QWidget> m_jobWindow;
    QPointer<QWidget> m_returnTo; // the window that had the keyboard before the busy window
};
