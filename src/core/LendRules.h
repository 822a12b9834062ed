#pragma once
// The return state of a lending and the overdue condition of the lending
// query and the start-up reminder. The lending lists colour a lending that
// has not come back as overdue from its due date (RETURN_LIMIT_DATE) on, the
// due day itself included; the reminder and the query's preset condition
// count only those whose due date lies before the working date. A lending
// without a due date is never overdue.
#include <QDate>
#include <QString>
#include <QVariant>

enum class TLendState {
    Returned,   // RETURN_DATE set
    OpenNoLimit, // out, no due date
    Overdue,    // out, due today or earlier
    OpenInTime, // out, due after today
};

// The state of a lending from its return and due dates as the data sets
// hold them (a date, or a "YYYY-MM-DD" text; null or empty when not set).
TLendState LendState(const QVariant &returnDate, const QVariant &limitDate, const QDate &today);

// The state of a lending in words, as the lending query offers it to
// reports: "已归还", "逾期" (out and due, as the lists colour it) or "未归还".
QString LendStateText(TLendState state);
// The lending query's field of that text and its caption.
inline constexpr const char *LendStateField = "LEND_STATE";
inline constexpr const char *LendStateCaption = "借阅状态";

// The condition of the reminder and the lending query's preset: the lendings
// (alias A) still out whose due date lies before `today`:
// "(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < 'MM/DD/YYYY')".
QString OverdueLendCondition(const QDate &today);

// The caption of that condition: "查找条件：归还期限 小于 " + the date as
// "YYYY年MM月DD日".
QString OverdueLendCaption(const QDate &today);

// A date written "YYYY年MM月DD日".
QString ChineseDate(const QDate &date);
