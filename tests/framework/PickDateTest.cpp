// PickDate: the start date from the field text or the default, the result on
// OK and nothing on close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include "core/GlobalVarUnit.h"
#include "framework/DateForm.h"
#include "framework/PickDate.h"
#include "platform/DataSetErrors.h"
#include "support/ClockSpan.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

TEST(PickDate, StartsOnTheFieldOrTheDefaultAndReturnsTheChoice)
{
    ResetGlobalState();
    PromptRecorder rec;
    const testing_support::ClockSpan span;
    const struct
    {
        const char *field, *fallback;
        QDate shown; // none: today's
    } cases[] = {
        {"2024-03-05 10:30:00", "2001-01-01", QDate(2024, 3, 5)}, // time cut off
        {"2024-3-5", "2001-01-01", QDate(2024, 3, 5)},
        {"", "2001-01-01", QDate(2001, 1, 1)},
        {"not a date", "2001-01-01", QDate()}, // ignored: the calendar keeps today
        {"12:30", "2001-01-01", QDate(2001, 1, 1)},          // nothing before the time: the default
    };
    for (const auto &c : cases) {
        QDate shown;
        rec.onDialog([&](QDialog *d) {
            auto *form = qobject_cast<TDateForm *>(d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return int(QDialog::Rejected);
            form->show(); // as exec would
            shown = form->Date();
            QTest::keyClick(form, Qt::Key_F3); // OK
            return d->result();
        });
        const QString picked = PickDate(c.field, c.fallback);
        EXPECT_EQ(picked, shown.toString("yyyy-MM-dd")) << c.field;
        if (c.shown.isValid())
            EXPECT_EQ(shown, c.shown) << c.field;
        else
            EXPECT_THAT(span.dates(), testing::Contains(shown)) << c.field;
    }

    // Closing the window returns nothing.
    rec.onDialog([](QDialog *d) {
        d->show();
        QTest::keyClick(d, Qt::Key_F4);
        return d->result();
    });
    EXPECT_EQ(PickDate("2024-03-05", SessionDate), QString());

    EXPECT_THROW(PickDate("", "2024-13-45"), ConversionError);
}

} // namespace
