#pragma once
// How the window thread serves its events while a job runs (a backup, a
// restore, a deletion, an import, anything under the busy window).
//
// A job that runs on the window thread hands it its events between its steps,
// so that windows repaint, timers fire and the job's own progress shows. What
// it must not hand on is the clerk's keyboard and mouse: a click on the main
// window's menu, a key in another window, would start a second command in the
// middle of this one. So while a job runs, keyboard and mouse input (and a
// window manager's close) reaches only the windows that opened during the job
// (its busy window with its "停止" button, a question the job asks); input to
// every window that was already open is dropped, not kept for later, so that
// it does not run the moment the job ends; such a window refuses to close. Commands that arrive some other way
// (a timer, a queued call) ask running() and refuse with refusalText().
//
// serve() is the one way a job lets events run; Running marks the job from
// its start to its end. Both act on the window thread only.
#include <QString>

class QWidget;

namespace JobEvents {

// Held while a job runs. Scopes nest; the windows open when the outermost one
// began are the ones whose keyboard and mouse input is dropped until it ends.
class Running
{
public:
    Running();
    ~Running();
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    bool m_counted = false;
};

// Whether a job runs now.
bool running();

// Serves the window thread's pending events as described above, for at most
// `maxMs` milliseconds when it is positive. Outside a Running scope the pass
// is a job of its own: input to every window open now is dropped.
void serve(int maxMs = 0);

// A window whose close the job itself answers (the busy window's owner with
// its own message): the refusal of closing described above leaves it alone.
void setCloseAnsweredByJob(QWidget *window, bool answered);

// A control of a window open before the job that the job itself answers
// (a preview's "中止打印" while it prints): its keyboard and mouse input
// still reaches it, while the rest of its window takes none.
void setInputAnsweredByJob(QWidget *control, bool answered);

// What a command answers while a job runs.
QString refusalText();

// What a window the clerk tries to close while a job runs answers.
QString closeRefusalText();

} // namespace JobEvents
