#pragma once
// TThreadForm: the busy window of TVelThread ("提示窗口"): an always-on-top
// window with an animation, three progress bars and the "停止" button. The
// user cannot close it; "停止" only raises the stop flag, which the job reads
// between its steps.
#include <QFrame>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "framework/BusyAnimation.h"

namespace Ui { class ThreadForm; }

class TThreadForm : public QWidget
{
    Q_OBJECT
public:
    // Client height with the "停止" button, and without it (the button then
    // lies outside the window).
    static constexpr int HeightWithStop = 169;
    static constexpr int HeightWithoutStop = 129;

    explicit TThreadForm(QWidget *parent = nullptr);
    ~TThreadForm() override;

    QFrame *Panel1 = nullptr;
    TBusyAnimation *Animate1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    QProgressBar *ProgressBar3 = nullptr;
    QPushButton *button_close = nullptr;

    // Set by "停止", cleared each time the window is shown.
    bool Stopped() const { return m_stopped; }

    void FormShow();
    void button_closeClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::ThreadForm> ui;
    bool m_stopped = false;
};
