#pragma once
// The statement texts and values of the query rules: counter statements, the
// values put into check, key and child conditions, counters and record-id time
// stamps, and the count of the huge-result warning. TVelQuery (VelQuery.h)
// runs them; they are free functions so that each can be read and tried alone.
//
// Every value that goes into a statement goes through conditionValue or
// quoteSql: text is quoted with its quotes doubled, and a number goes in
// unquoted only when it reads as a plain decimal number.
#include <QDateTime>
#include <QString>

#include "core/VelRecords.h"

namespace VelQueryRules {

// Whether a text is a plain decimal number ("12", "-3.5", "1e3"), the only form
// written into a statement unquoted.
bool isPlainNumber(const QString &text);

// A value compared with a column, by the type letter of a condition (upper
// case): "N" the number unquoted (quoted when it is no number), "C" quoted
// text, "D" the date as 'MM/DD/YYYY' (quoted text when it is no date).
QString conditionValue(const QString &typeLetter, const QString &value);

// The statement of a counter rule ("C", "Y", "M" or "D") over field `field` of
// `table` with `prefix`, `width` digits (date part included) and `datePart`
// (empty for C), in the substring form of the dialect, with `whereText`
// appended as a further condition. On a text column of the register (local
// SQL) the counter is cut from the greatest value, MAX(field), which the
// column's index answers; elsewhere the greatest cut, MAX(SubString(...)).
QString counterStatement(TSqlType dialect, const QString &rule, const QString &field, const QString &table,
                         const QString &prefix, int width, const QString &datePart, const QString &whereText);

// The next counter of `digits` digits after `maximum` (the greatest counter
// text found, "" for none): the counter keeps its width. `exhausted` is set,
// and "" returned, when the next value no longer fits in the width.
QString nextCounter(const QString &maximum, int digits, bool &exhausted);

// A record-id time stamp "yymmddhhnnss" of `now`, never the same twice in
// this process: an add within the same second as the last one (or with a
// clock that went back) takes the second after the last stamp given.
QString uniqueTimeStamp(const QDateTime &now);
// The local date and time now (at the zone's present offset from UTC),
// without a time-zone lookup on every call.
QDateTime localNow();

// "SELECT COUNT(field) FROM ... [WHERE ...]" for a select statement: its text
// from the first FROM up to its first ORDER BY, both found outside quoted
// text and brackets; quoted values are kept exactly.
QString hugeResultCountSql(const QString &selectSql, const QString &countField);

} // namespace VelQueryRules
