#pragma once
// What a list's footer adds up for one cell of a totalled field, read the same
// way at open (by SQL, over rows not yet read) and for the rows in memory, so
// that the footer equals the total over the rows as the list shows them.
//
// A number counts as stored. A text is read as a money amount: blanks around
// it and thousands commas dropped, then a decimal number; a text that is no
// number counts as 0 ("12abc", "abc"). Null and an empty text count for
// nothing (not even in the count). The decimals are those of the stored text
// (a real's shortest form of 15 digits).
#include <QByteArray>
#include <QStringView>

#include "platform/RowStore.h"

struct sqlite3;
struct sqlite3_value;

namespace ListTotals {

struct Amount
{
    bool counted = false; // false for null and an empty text
    double value = 0;
    int decimals = 0;
};

Amount amountOf(const rowstore::Cell &cell);
// The same for a value SQLite gives.
Amount amountOf(sqlite3_value *value);

// A text as a money amount (see above); 0 for a text that is no number.
double textAmount(QStringView text);

// A footer's running sum. Infinite amounts (SQLite stores '1e400' in a
// FLOAT column as one) are counted apart, so that taking one off again
// leaves the rest as it was, where inf - inf would be NaN.
struct Sum
{
    qint64 count = 0;
    double finite = 0;
    qint64 plusInfinite = 0;
    qint64 minusInfinite = 0;
    int decimals = 0; // the most among the amounts added

    void add(const Amount &amount, int sign = 1);
    // As SQLite's TOTAL() adds the amounts: an infinity when they hold one,
    // NaN (SQLite: no number) when they hold both.
    double total() const;
};

// Registers the aggregate vel_totals(x) on a connection (an SQLite result
// code): the Sum of its rows' amounts, as a blob totalsOf reads.
int registerFunctions(sqlite3 *db);
bool totalsOf(const QByteArray &blob, Sum &sum);

} // namespace ListTotals
