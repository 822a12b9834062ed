#include "platform/ListTotals.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <sqlite3.h>

namespace ListTotals {

namespace {

// The decimals of a real's shortest form of 15 digits (as "%.15g" writes it),
// made on the stack: a footer over a million rows asks a million times.
int decimalsOfReal(double v)
{
    // A whole number below 10^15 has no decimals in that form: most amounts
    // are, and they are spared the writing.
    if (std::fabs(v) < 1e15 && v == std::trunc(v))
        return 0;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 15);
    const char *dot = std::find(text, written.ptr, '.');
    return dot == written.ptr ? 0 : int(written.ptr - dot - 1);
}

Amount amountOfText(QStringView text)
{
    if (text.isEmpty())
        return {};
    const qsizetype dot = text.indexOf(u'.');
    return {true, textAmount(text), dot < 0 ? 0 : int(text.size() - dot - 1)};
}

// The aggregate vel_totals(x): the Sum of the amounts of its rows, as a blob.
static_assert(std::is_trivially_copyable_v<Sum>);

void totalsStep(sqlite3_context *context, int, sqlite3_value **argv)
{
    // SQLite zeroes the memory it gives: an empty Sum.
    auto *sum = static_cast<Sum *>(sqlite3_aggregate_context(context, sizeof(Sum)));
    if (!sum) {
        // No memory for the totals: the statement fails, never a footer short of rows.
        sqlite3_result_error_nomem(context);
        return;
    }
    sum->add(amountOf(argv[0]));
}

void totalsFinal(sqlite3_context *context)
{
    const Sum none;
    const auto *sum = static_cast<Sum *>(sqlite3_aggregate_context(context, 0));
    sqlite3_result_blob(context, sum ? sum : &none, int(sizeof(Sum)), SQLITE_TRANSIENT);
}

} // namespace

double textAmount(QStringView text)
{
    QString s = text.trimmed().toString();
    s.remove(u',');
    s = s.trimmed();
    if (s.isEmpty())
        return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    return ok && std::isfinite(v) ? v : 0;
}

Amount amountOf(const rowstore::Cell &cell)
{
    switch (cell.tag) {
    case rowstore::Integer:
        return {true, double(cell.integer()), 0};
    case rowstore::Real:
        return {true, cell.real(), decimalsOfReal(cell.real())};
    case rowstore::Text:
    case rowstore::Blob:
        return amountOfText(QString::fromUtf8(cell.data, qsizetype(cell.size)));
    case rowstore::Null:
        break;
    }
    return Amount();
}

Amount amountOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return {true, double(sqlite3_value_int64(v)), 0};
    case SQLITE_FLOAT:
        return {true, sqlite3_value_double(v), decimalsOfReal(sqlite3_value_double(v))};
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return amountOfText(QString::fromUtf8(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return Amount();
    }
}

int registerFunctions(sqlite3 *db)
{
    return sqlite3_create_function_v2(db, "vel_totals", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      nullptr, totalsStep, totalsFinal, nullptr);
}

void Sum::add(const Amount &amount, int sign)
{
    if (!amount.counted)
        return;
    count += sign;
    if (std::isinf(amount.value))
        (amount.value > 0 ? plusInfinite : minusInfinite) += sign;
    else
        finite += sign * amount.value;
    if (sign > 0)
        decimals = std::max(decimals, amount.decimals);
}

double Sum::total() const
{
    if (plusInfinite > 0 && minusInfinite > 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (plusInfinite > 0)
        return std::numeric_limits<double>::infinity();
    if (minusInfinite > 0)
        return -std::numeric_limits<double>::infinity();
    return finite;
}

bool totalsOf(const QByteArray &blob, Sum &sum)
{
    if (blob.size() != qsizetype(sizeof sum))
        return false;
    std::memcpy(&sum, blob.constData(), sizeof sum);
    return true;
}

} // namespace ListTotals
