/*
 * Drives TDateForm in a shown window and checks its opening state (title, today's date in
 * TitleLabel, a Sunday-first calendar, button captions), the year and month buttons, the keys that
 * end it while it runs modally, and a click followed by a double click on a day. The modal cases
 * queue their input with a zero-delay QTimer before calling UserPrompts::execDialog, so the input
 * runs inside the dialog's own event loop. Each case builds a fresh form, so no date or visibility
 * carries over between cases.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "framework/DateForm.h"
#include "platform/UserPrompts.h"
#include "support/ClockSpan.h"
#include "support/TestSupport.h"

namespace {

using testing_support::u8;

// Looks up the calendar's day grid by the object name QCalendarWidget gives its inner table view;
// findChild returns null when no such child exists, which callers assert against.
QTableView *calendarView(TDateForm &form)
{
    return form.Calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
}

TEST(DateForm, OpensOnTodayWithSundayFirst)
{
    const testing_support::ClockSpan span;
    TDateForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), u8("日期选择窗口"));
    // The title is matched against every day in span.days() rather than one date computed here,
    // because the form picks its own starting date.
    EXPECT_THAT(span.days(), testing::Contains(form.TitleLabel->text()));
    EXPECT_EQ(form.Calendar->firstDayOfWeek(), Qt::Sunday);
    QTableView *view = calendarView(form);
    ASSERT_NE(view, nullptr);
    // Row 0 of the grid's model is the weekday header, so with Sunday first the cell at column 0
    // must be the Sunday label.
    EXPECT_EQ(view->model()->data(view->model()->index(0, 0)).toString(), u8("日"));
    EXPECT_EQ(form.button_ok->text(), u8("确定[F3]"));
    EXPECT_EQ(form.button_close->text(), u8("关闭[F4]"));
}

TEST(DateForm, YearAndMonthButtonsMoveTheDateAndTheTitle)
{
    // Each case sets a start date, clicks one named button and expects an ISO date. SpeedButton2
    // moves a year forward and SpeedButton1 a year back, while the month buttons keep the day but
    // clamp it to the month's last day: 2004-03-31 back a month gives 2004-02-29, and 2004-02-29
    // forward a year gives 2005-02-28.
    const struct {
        const char *from;
        const char *button;
        const char *to;
    } cases[] = {
        {"2004-02-29", "SpeedButton2", "2005-02-28"},
        {"2004-02-29", "SpeedButton1", "2003-02-28"},
        {"2003-06-10", "SpeedButton2", "2004-06-10"},
        {"2004-03-31", "PrevMonthBtn", "2004-02-29"},
        {"2004-01-31", "NextMonthBtn", "2004-02-29"},
        {"2004-12-15", "NextMonthBtn", "2005-01-15"},
        {"2005-01-15", "PrevMonthBtn", "2004-12-15"},
    };
    for (const auto &c : cases) {
        TDateForm form;
        form.SetDate(QDate::fromString(c.from, Qt::ISODate));
        form.show();
        auto *button = form.findChild<QToolButton *>(c.button);
        // Streaming the name makes a failure show which object name was not found on the form.
        ASSERT_NE(button, nullptr) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(form.TitleLabel->text(), QString::fromLatin1(c.to)) << c.from << " " << c.button;
        const QDate to = QDate::fromString(c.to, Qt::ISODate);
        EXPECT_EQ(form.Date(), to);
        // The calendar's shown page has to follow the date, not just the title and Date().
        EXPECT_EQ(form.Calendar->yearShown(), to.year());
        EXPECT_EQ(form.Calendar->monthShown(), to.month());
    }
}

TEST(DateForm, KeysChooseOrCloseWhileTheWindowRunsModally)
{
    // F3 and Return accept; F4, F12 and Escape reject.
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {
        {Qt::Key_F3, QDialog::Accepted},
        {Qt::Key_Return, QDialog::Accepted},
        {Qt::Key_F4, QDialog::Rejected},
        {Qt::Key_F12, QDialog::Rejected},
        {Qt::Key_Escape, QDialog::Rejected},
    };
    for (const auto &c : cases) {
        TDateForm form;
        form.SetDate(QDate(2024, 3, 5));
        // Set by the queued lambda, so the check after execDialog proves the key was really sent
        // inside the modal loop rather than the loop ending some other way.
        bool pressed = false;
        // The key goes where the user's focus is: the calendar's day grid.
        QTimer::singleShot(0, &form, [&] {
            pressed = true;
            QTest::keyClick(calendarView(form), c.key);
        });
        // execDialog blocks until the form is done; the zero-delay timer queued above fires inside
        // that loop and the key click ends it with the case's result.
        EXPECT_EQ(UserPrompts::execDialog(&form), c.result) << c.key;
        EXPECT_TRUE(pressed);
        // Whichever key ends it, the form is hidden and keeps 2024-03-05 in both Date() and the
        // title, so rejecting does not reset the date and accepting does not change it.
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Date(), QDate(2024, 3, 5));
        EXPECT_EQ(form.TitleLabel->text(), u8("2024-03-05"));
    }
}

TEST(DateForm, DoubleClickingADayChoosesThatDay)
{
    TDateForm form;
    form.SetDate(QDate(2024, 3, 5));
    // Everything in this lambda runs after execDialog has entered its loop and the form is on
    // screen.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTableView *view = calendarView(form);
        QAbstractItemModel *model = view->model();
        // Day 15 appears once in any month grid.
        for (int r = 1; r < model->rowCount(); ++r)
            for (int col = 0; col < model->columnCount(); ++col)
                if (model->data(model->index(r, col)).toString() == u8("15")) {
                    // The centre of the day's cell in viewport coordinates, which is where the
                    // mouse events are delivered.
                    const QPoint at = view->visualRect(model->index(r, col)).center();
                    // A double click reaches the window as a click, then the double click.
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                    EXPECT_TRUE(form.isVisible()); // a single click only selects
                    // The single click already moves the title to the clicked day, 2024-03-15,
                    // before anything is chosen.
                    EXPECT_EQ(form.TitleLabel->text(), u8("2024-03-15"));
                    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
                    break;
                }
        // Without a choice the window would wait for ever: close it instead.
        QTimer::singleShot(0, &form, [&] { form.done(-1); });
    });
    // Accepted rather than -1 shows that the double click, not the queued done(-1), ended the
    // loop.
    EXPECT_EQ(UserPrompts::execDialog(&form), int(QDialog::Accepted));
    EXPECT_EQ(form.Date(), QDate(2024, 3, 15));
    EXPECT_EQ(form.TitleLabel->text(), u8("2024-03-15"));
}

} // namespace
