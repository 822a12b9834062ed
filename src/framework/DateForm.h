#pragma once
// TDateForm: the modal calendar window from which the user picks one date.
// The window only holds the calendar and shows its date as text; callers set
// the calendar's date (and, if they like, its colour and the button captions),
// run it (owned by UserPrompts::OwnedDialog) and on OK read Calendar's date or the
// text of TitleLabel.
#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <memory>

namespace Ui { class DateForm; }

class TDateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDateForm(QWidget *parent = nullptr);
    ~TDateForm() override;

    // The controls of the form, by their names.
    QLabel *TitleLabel = nullptr;
    QToolButton *SpeedButton1 = nullptr; // previous year
    QToolButton *SpeedButton2 = nullptr; // next year
    QToolButton *PrevMonthBtn = nullptr;
    QToolButton *NextMonthBtn = nullptr;
    QCalendarWidget *Calendar = nullptr;
    QPushButton *button_ok = nullptr;
    QPushButton *button_close = nullptr;

    // The calendar's date; setting it also moves the calendar to its month.
    QDate Date() const;
    void SetDate(const QDate &date);

    void FormShow();
    void CalendarChange();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void PrevMonthBtnClick();
    void NextMonthBtnClick();
    void CalendarDblClick();
    // F3 chooses, F4 closes (F12 as well, the key the find dialogs print on
    // the close button). Returns whether the key was used.
    bool FormKeyDown(int key);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::DateForm> ui;
};
