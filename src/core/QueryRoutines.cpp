/*
 * Passes the message boxes on to the program's global ones, and runs one-statement SQL on a given
 * connection, reading back the first field of the first row as text or as a number.
 */
#include "core/QueryRoutines.h"

#include <cmath>

#include "platform/DataEngine.h"
#include "core/VelFun.h"

namespace QueryRoutines {

namespace {

// Invalid and null values read as empty; a byte array is decoded as UTF-8 rather than through
// QVariant's own conversion.
QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace

void ShowWarning(const QString &text) { ::ShowWarning(text); }

void ShowError(const QString &text) { ::ShowError(text); }

bool AskYesNo(const QString &text) { return ::AskYesNo(text); }
bool AskYesNoDefaultNo(const QString &text) { return ::AskYesNoDefaultNo(text); }

bool ExecSql(Database &db, const QString &sql)
{
    try {
        db.exec(sql);
        return true;
    } catch (const TransactionLostError &) {
        throw; // the caller's whole unit is gone, not this statement alone
    } catch (const std::exception &) {
        return false;
    }
}

QString GetSqlText(Database &db, const QString &sql)
{
    auto st = db.prepare(sql);
    if (!st->step())
        return QString();
    return valueText(st->value(0));
}

double GetSqlNumber(Database &db, const QString &sql)
{
    QString text = GetSqlText(db, sql).trimmed();
    // Example: " 1,234.5 " becomes "1234.5" and reads 1234.5; text that is no number, or that
    // reads as infinity or NaN, gives 0.
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

} // namespace QueryRoutines
