#include "framework/VelThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>

#include "framework/ThreadForm.h"
#include "platform/JobEvents.h"
#include "platform/UserPrompts.h"

// The holder of the busy window while it is shown. No thread of the operating
// system is involved: Execute runs directly on the window thread.
class TMyThread
{
public:
    explicit TMyThread(QWidget *modalOwner)
        // A window shown while a modal dialog runs must belong to that dialog,
        // or the dialog's modality would block the "停止" button.
        : Form(new TThreadForm(modalOwner))
    {
    }
    ~TMyThread() { delete Form.data(); }

    void Execute()
    {
        Form->Animate1->SetKind(Kind);
        JobEvents::serve();
        Form->Animate1->Start();
        Form->show();
    }

    QPointer<TThreadForm> Form; // owned; null if its modal owner took it along
    bool Bars[3] = {false, false, false};
    TOptionKind Kind = crCopy;
};

namespace {

QList<TVelThread *> &runningJobs()
{
    static QList<TVelThread *> jobs;
    return jobs;
}

} // namespace

TVelThread::TVelThread(QObject *owner)
    : QObject(owner)
{
}

TVelThread::~TVelThread()
{
    // Also gives back the wait cursor and the job's window, which a job that
    // never reached its Finish would otherwise keep for ever.
    Finish();
}

TThreadForm *TVelThread::Form() const { return m_holder ? m_holder->Form.data() : nullptr; }

QWidget *TVelThread::JobWindow() const
{
    for (QObject *o = parent(); o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget *>(o)->window();
    return nullptr;
}

bool TVelThread::IsWindowBusy(const QWidget *window)
{
    if (!window)
        return false;
    for (const TVelThread *job : runningJobs())
        if (job->m_jobWindow == window)
            return true;
    return false;
}

void TVelThread::Start()
{
    if (m_active)
        return;
    // The job runs from here: the busy window is one of its own windows, the
    // windows open now get no input until it ends.
    if (!m_job)
        m_job = std::make_unique<JobEvents::Running>();
    // The keyboard goes back to the window the job belongs to; the active
    // window only stands in for it when it is hidden or a modal window is up
    // (a dialog that just closed may not yet have given the activation back,
    // and the window manager would pick a window of its own).
    QWidget *job = JobWindow();
    m_returnTo = job && job->isVisible() && !QApplication::activeModalWidget() ? job : QApplication::activeWindow();
    if (!m_returnTo && job && job->isVisible())
        m_returnTo = job;
    m_holder = std::make_unique<TMyThread>(QApplication::activeModalWidget());
    m_holderCreated = true;
    // From here on events are handled: the job's window must stay.
    holdJobWindow();
    TThreadForm *form = m_holder->Form;

    QProgressBar *bars[3] = {form->ProgressBar1, form->ProgressBar2, form->ProgressBar3};
    for (int i = 0; i < 3; ++i) {
        m_holder->Bars[i] = m_bars[i];
        bars[i]->setVisible(m_bars[i]);
        bars[i]->setRange(0, i == 0 ? m_max1 : 0); // bars 2 and 3 are plain markers
        bars[i]->setValue(0);
    }
    form->setWindowTitle(Caption);
    form->setFixedHeight(CanStop ? TThreadForm::HeightWithStop : TThreadForm::HeightWithoutStop);
    form->button_close->setVisible(CanStop);

    JobEvents::serve();
    m_holder->Kind = Kind;
    form->Panel1->repaint();
    form->repaint();
    JobEvents::serve();

    bool shown = false;
    try {
        if (m_holder->Form) { // gone when its modal owner went meanwhile
            m_holder->Execute();
            shown = true;
        }
    } catch (...) {
    }
    if (!shown) {
        Finish();
        return;
    }
    m_active = true;
    if (!m_cursorSet) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
}

void TVelThread::Finish()
{
    const bool shown = m_holderCreated;
    if (m_holderCreated)
        m_holder.reset();
    m_holderCreated = false;
    if (shown) {
        // The window the job ran from has the keyboard again.
        UserPrompts::returnFocus(m_returnTo);
        m_returnTo = nullptr;
    }
    m_active = false;
    if (m_cursorSet) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    releaseJobWindow();
    m_job.reset();
}

bool TVelThread::IsStopped()
{
    JobEvents::serve();
    const TThreadForm *form = Form();
    m_lastStopped = form && form->Stopped();
    return m_lastStopped;
}

void TVelThread::SetMax(int max)
{
    m_max1 = max;
    if (TThreadForm *form = Form()) {
        form->ProgressBar1->setRange(0, max);
        form->ProgressBar1->setValue(0);
    }
}

void TVelThread::SetPosition(int position)
{
    if (TThreadForm *form = Form())
        form->ProgressBar1->setValue(position);
}

void TVelThread::setBar(int index, bool on)
{
    m_bars[index] = on;
    if (TThreadForm *form = Form()) {
        QProgressBar *bars[3] = {form->ProgressBar1, form->ProgressBar2, form->ProgressBar3};
        bars[index]->setVisible(on);
        m_holder->Bars[index] = on;
    }
}

bool TVelThread::getBar(int index)
{
    const TThreadForm *form = Form();
    if (!form)
        return false;
    m_lastStopped = form->Stopped();
    const QProgressBar *bars[3] = {form->ProgressBar1, form->ProgressBar2, form->ProgressBar3};
    return !bars[index]->isHidden();
}

bool TVelThread::ProgressBar1() { return getBar(0); }
bool TVelThread::ProgressBar2() { return getBar(1); }
bool TVelThread::ProgressBar3() { return getBar(2); }
void TVelThread::SetProgressBar1(bool on) { setBar(0, on); }
void TVelThread::SetProgressBar2(bool on) { setBar(1, on); }
void TVelThread::SetProgressBar3(bool on) { setBar(2, on); }

void TVelThread::holdJobWindow()
{
    releaseJobWindow();
    m_jobWindow = JobWindow();
    if (m_jobWindow) {
        m_jobWindow->installEventFilter(this);
        JobEvents::setCloseAnsweredByJob(m_jobWindow, true);
    }
    runningJobs().append(this);
}

void TVelThread::releaseJobWindow()
{
    runningJobs().removeAll(this);
    if (m_jobWindow) {
        m_jobWindow->removeEventFilter(this);
        JobEvents::setCloseAnsweredByJob(m_jobWindow, false);
    }
    m_jobWindow = nullptr;
}

bool TVelThread::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == m_jobWindow) {
        // Closing the window would free what the running job works on.
        event->ignore();
        UserPrompts::Message m;
        m.kind = UserPrompts::Kind::Warning;
        m.title = QString::fromUtf8("提示信息");
        m.text = CanStop ? QString::fromUtf8("正在处理数据,请按“停止”按钮或等待处理完成后再关闭窗口")
                         : QString::fromUtf8("正在处理数据,请等待处理完成后再关闭窗口");
        m.parent = m_jobWindow;
        UserPrompts::show(m);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
