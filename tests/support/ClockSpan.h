#pragma once
// The days the clock showed while a test acted: a date the program took from
// the clock meanwhile is one of them, so a test that compares it with the
// clock holds when the run crosses midnight.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace testing_support {

class ClockSpan
{
public:
    ClockSpan() : m_first(QDate::currentDate()) {}

    // Every day from the start of the span to now.
    QList<QDate> dates() const
    {
        QList<QDate> out;
        for (QDate d = m_first; d <= QDate::currentDate(); d = d.addDays(1))
            out << d;
        return out;
    }
    // The same days as texts in `format`.
    QStringList days(const QString &format = QStringLiteral("yyyy-MM-dd")) const
    {
        QStringList out;
        for (const QDate &d : dates())
            out << d.toString(format);
        return out;
    }

private:
    QDate m_first;
};

} // namespace testing_support
