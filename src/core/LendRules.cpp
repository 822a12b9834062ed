/*
 * Classifies a lending from its return and due dates and builds the texts of the overdue query. A
 * set return date wins over any due date, and only a readable due date on or before today counts
 * as overdue.
 */
#include "core/LendRules.h"

namespace {

// Blank text counts as not set, so an empty or all-space date field is treated like null.
bool isSet(const QVariant &v) { return !v.isNull() && !v.toString().trimmed().isEmpty(); }

QDate dateOf(const QVariant &v)
{
    // Only the first ten characters are read, so a text with a time after the date still yields
    // its date.
    if (v.typeId() == QMetaType::QString)
        return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    return v.toDate();
}

} // namespace

TLendState LendState(const QVariant &returnDate, const QVariant &limitDate, const QDate &today)
{
    if (isSet(returnDate))
        return TLendState::Returned;
    if (!isSet(limitDate))
        return TLendState::OpenNoLimit;
    const QDate limit = dateOf(limitDate);
    // An unreadable due date gives OpenInTime, never Overdue.
    return limit.isValid() && limit <= today ? TLendState::Overdue : TLendState::OpenInTime;
}

QString LendStateText(TLendState state)
{
    switch (state) {
    case TLendState::Returned:
        return QStringLiteral("已归还");
    case TLendState::Overdue:
        return QStringLiteral("逾期");
    case TLendState::OpenNoLimit:
    case TLendState::OpenInTime:
        break;
    }
    return QStringLiteral("未归还");
}

QString OverdueLendCondition(const QDate &today)
{
    return QStringLiteral("(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < '")
           + today.toString(QStringLiteral("MM/dd/yyyy")) + QStringLiteral("')");
}

QString OverdueLendCaption(const QDate &today)
{
    return QStringLiteral("查找条件：归还期限 小于 ") + ChineseDate(today);
}

QString ChineseDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy")) + QStringLiteral("年") + date.toString(QStringLiteral("MM"))
           + QStringLiteral("月") + date.toString(QStringLiteral("dd")) + QStringLiteral("日");
}
