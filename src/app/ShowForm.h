#pragma once
// The splash window shown while the program starts: a borderless picture with
// the title, centred on the screen. Its timer (3000 ms) is enabled when it is
// shown and disabled by its first tick; the program entry pumps events until then.
#include <QWidget>
#include <memory>

class QTimer;

namespace Ui {
class ShowForm;
}

class TShowForm : public QWidget
{
    Q_OBJECT
public:
    explicit TShowForm(QWidget *parent = nullptr);
    ~TShowForm() override;

    QTimer *tmMainTimer;
    std::unique_ptr<Ui::ShowForm> ui;

    void FormCreate();
    void FormShow();
    void tmMainTimerTimer();

protected:
    void showEvent(QShowEvent *event) override;
};
