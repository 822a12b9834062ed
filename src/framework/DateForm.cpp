/*
 * Builds the calendar dialog from its generated UI and copies the UI's widget pointers into public
 * members, so callers can reach each control. The year and month buttons move the date through
 * SetDate, and every selection change rewrites TitleLabel through CalendarChange. Keys are caught
 * both in keyPressEvent and by an event filter on each child, so F3, F4 and F12 reach FormKeyDown
 * whichever control has the focus. Showing the dialog refreshes the title and centres the dialog
 * on the primary screen.
 */
#include "framework/DateForm.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>

#include "core/ExceptionHandler.h"
#include "ui_DateForm.h"

TDateForm::TDateForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::DateForm>())
{
    ui->setupUi(this);
    // These pointers refer to widgets that setupUi created as children of the dialog, so they live
    // as long as the dialog.
    TitleLabel = ui->TitleLabel;
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton2 = ui->SpeedButton2;
    PrevMonthBtn = ui->PrevMonthBtn;
    NextMonthBtn = ui->NextMonthBtn;
    Calendar = ui->Calendar;
    button_ok = ui->button_ok;
    button_close = ui->button_close;
    setObjectName(QStringLiteral("DateForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(315, 197);

    Calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    Calendar->setFirstDayOfWeek(Qt::Sunday);
    QPalette pal = Calendar->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Window, Qt::white);
    Calendar->setPalette(pal);
    // The calendar keeps the date of its creation until a caller sets another.
    Calendar->setSelectedDate(QDate::currentDate());

    // selectionChanged is connected directly; every other signal goes through connectHandled.
    connect(Calendar, &QCalendarWidget::selectionChanged, this, &TDateForm::CalendarChange);
    connectHandled(Calendar, &QCalendarWidget::activated, this, &TDateForm::CalendarDblClick);
    connectHandled(SpeedButton1, &QToolButton::clicked, this, &TDateForm::SpeedButton1Click);
    connectHandled(SpeedButton2, &QToolButton::clicked, this, &TDateForm::SpeedButton2Click);
    connectHandled(PrevMonthBtn, &QToolButton::clicked, this, &TDateForm::PrevMonthBtnClick);
    connectHandled(NextMonthBtn, &QToolButton::clicked, this, &TDateForm::NextMonthBtnClick);
    connectHandled(button_ok, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(button_close, &QPushButton::clicked, this, &QDialog::reject);

    // The form sees every key before the control that has the focus.
    const auto children = findChildren<QWidget *>();
    // Only children that exist at this point get the filter. Widgets added later do not.
    for (QWidget *w : children)
        w->installEventFilter(this);

    // The date was set at 667, before the connection was made, so the title is filled in by hand
    // once.
    CalendarChange();
    Calendar->setFocus();
}

TDateForm::~TDateForm() = default;

QDate TDateForm::Date() const { return Calendar->selectedDate(); }

void TDateForm::SetDate(const QDate &date)
{
    // An invalid date is ignored and the current selection stays.
    if (date.isValid())
        Calendar->setSelectedDate(date);
}

void TDateForm::FormShow()
{
    CalendarChange();
    // frameGeometry includes the window frame, and availableGeometry leaves out areas reserved by
    // the desktop. With no primary screen the position is left unchanged.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TDateForm::CalendarChange()
{
    TitleLabel->setText(Calendar->selectedDate().toString(QStringLiteral("yyyy-MM-dd")));
}

// QDate::addYears and addMonths land on the last day of a shorter month
// (2004-02-29 plus one year is 2005-02-28).
void TDateForm::SpeedButton1Click() { SetDate(Date().addYears(-1)); }
void TDateForm::SpeedButton2Click() { SetDate(Date().addYears(1)); }
void TDateForm::PrevMonthBtnClick() { SetDate(Date().addMonths(-1)); }
void TDateForm::NextMonthBtnClick() { SetDate(Date().addMonths(1)); }

// activated fires on a double-click or on Enter over a date. It goes through the OK button, so
// both take the same path to accept.
void TDateForm::CalendarDblClick() { button_ok->click(); }

bool TDateForm::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F3:
        button_ok->click();
        return true;
    case Qt::Key_F4:
    case Qt::Key_F12:
        button_close->click();
        return true;
    default:
        return false;
    }
}

void TDateForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TDateForm::keyPressEvent(QKeyEvent *event)
{
    // Keys FormKeyDown does not use, such as Esc and Enter, get QDialog's default handling.
    if (!FormKeyDown(event->key()))
        QDialog::keyPressEvent(event);
}

bool TDateForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the key before it reaches the focused child, so its own handling never
    // sees F3, F4 or F12.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}
