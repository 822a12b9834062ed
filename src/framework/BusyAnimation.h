#pragma once
// The animation of the busy window: a small looping picture of the job being
// done, drawn with QPainter. Copying shows a sheet flying from one folder to
// another, deleting a sheet dropping from a folder into a waste bin, searching
// a magnifying glass circling over a folder.
#include <QTimer>
#include <QWidget>

// What the busy window's animation shows.
enum TOptionKind { crCopy = 0, crDelete = 1, crFind = 2 };

class TBusyAnimation : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FrameCount = 24;
    // The frame shown while the animation stands still.
    static constexpr int StopFrame = 20;

    explicit TBusyAnimation(QWidget *parent = nullptr);

    TOptionKind Kind() const { return m_kind; }
    void SetKind(TOptionKind kind);

    // The animation advances one frame per timer tick; ticks arrive whenever
    // the window thread handles its events.
    void Start();
    void Stop();
    bool IsRunning() const { return m_timer.isActive(); }

    int Frame() const { return m_frame; }
    void SetFrame(int frame);

    QSize sizeHint() const override { return QSize(337, 45); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TOptionKind m_kind = crCopy;
    int m_frame = StopFrame;
    QTimer m_timer;
};
