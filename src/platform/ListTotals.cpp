#include "platform/ListTotals.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace ListTotals {

namespace {

int decimalsOfText(QStringView text)
{
    const qsizetype dot = text.indexOf(u'.');
    return dot < 0 ? 0 : int(text.size() - dot - 1);
}

Amount amountOfText(QStringView text)
{
    Amount a;
    if (text.isEmpty())
        return a;
    a.counted = true;
    a.value = textAmount(text);
    a.decimals = decimalsOfText(text);
    return a;
}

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

Amount amountOfReal(double v)
{
    Amount a;
    a.counted = true;
    a.value = v;
    a.decimals = decimalsOfReal(v);
    return a;
}

QString textOfValue(sqlite3_value *v)
{
    return QString::fromUtf8(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
}

// The aggregate vel_totals(x): the Sum of the amounts of its rows, as a
// blob of five 8-byte numbers (Totals below).
struct Totals
{
    qint64 count = 0;
    double finite = 0;
    qint64 decimals = 0;
    qint64 plusInfinite = 0;
    qint64 minusInfinite = 0;
};

void totalsStep(sqlite3_context *context, int, sqlite3_value **argv)
{
    auto *totals = static_cast<Totals *>(sqlite3_aggregate_context(context, sizeof(Totals)));
    if (!totals) {
        // No memory for the totals: the statement fails, never a footer short of rows.
        sqlite3_result_error_nomem(context);
        return;
    }
    const Amount amount = amountOf(argv[0]);
    if (!amount.counted)
        return;
    Sum sum;
    sum.add(amount);
    totals->count += sum.count;
    totals->finite += sum.finite;
    totals->plusInfinite += sum.plusInfinite;
    totals->minusInfinite += sum.minusInfinite;
    totals->decimals = std::max(totals->decimals, qint64(sum.decimals));
}

void totalsFinal(sqlite3_context *context)
{
    Totals none;
    const auto *totals = static_cast<Totals *>(sqlite3_aggregate_context(context, 0));
    sqlite3_result_blob(context, totals ? totals : &none, int(sizeof(Totals)), SQLITE_TRANSIENT);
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
    case rowstore::Integer: {
        Amount a;
        a.counted = true;
        a.value = double(cell.integer());
        return a;
    }
    case rowstore::Real:
        return amountOfReal(cell.real());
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
    case SQLITE_INTEGER: {
        Amount a;
        a.counted = true;
        a.value = double(sqlite3_value_int64(v));
        return a;
    }
    case SQLITE_FLOAT:
        return amountOfReal(sqlite3_value_double(v));
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return amountOfText(textOfValue(v));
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
    Totals t;
    if (blob.size() != qsizetype(sizeof t))
        return false;
    std::memcpy(&t, blob.constData(), sizeof t);
    sum = Sum();
    sum.count = t.count;
    sum.finite = t.finite;
    sum.plusInfinite = t.plusInfinite;
    sum.minusInfinite = t.minusInfinite;
    sum.decimals = int(t.decimals);
    return true;
}

} // namespace ListTotals
