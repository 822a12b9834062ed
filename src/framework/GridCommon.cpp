/*
 * Implements the grids' shared helpers. Each message box goes through box(), which fills one
 * UserPrompts::Message with the common title and returns the button pressed. The SQL helpers find
 * their connection through DatabaseByName, which knows a single database. MoneyToFloat reads
 * number text the same way whatever the user's locale.
 */
#include "framework/GridCommon.h"

#include <QLocale>

#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "platform/UserPrompts.h"

namespace gridcommon {

namespace {

const QString PromptTitle = QStringLiteral("提示信息");

QMessageBox::StandardButton box(UserPrompts::Kind kind, const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    UserPrompts::Message m;
    m.kind = kind;
    m.title = PromptTitle;
    m.text = text;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return UserPrompts::show(m);
}

} // namespace

bool AskYesNo(const QString &text)
{
    return box(UserPrompts::Kind::Question, text + QStringLiteral(" ?"), QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes)
        == QMessageBox::Yes;
}

void ShowWarning(const QString &text)
{
    box(UserPrompts::Kind::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

Database &DatabaseByName(const QString &databaseName)
{
    // The name is compared without regard to case, so any spelling of the one known name selects
    // the single connection; any other name throws before a query exists.
    if (databaseName.compare(QLatin1String(Database::DatabaseName), Qt::CaseInsensitive) != 0)
        throw EngineError(QStringLiteral("Unknown database: %1").arg(databaseName), 0, 0);
    return Database::instance();
}

bool ExecSql(const QString &databaseName, const QString &sql)
{
    // The catch-all also covers DatabaseByName's throw, so an unknown database name gives false
    // like a failed statement.
    try {
        DatabaseByName(databaseName).exec(sql);
        return true;
    } catch (...) {
        return false;
    }
}

std::unique_ptr<SqlQuery> OpenSql(const QString &databaseName, const QString &sql)
{
    auto q = std::make_unique<SqlQuery>();
    q->setDatabase(&DatabaseByName(databaseName));
    q->setAutoCalcFields(false);
    q->setParamCheck(false);
    q->SQL().setText(sql);
    // If Open throws, the exception leaves this function and the unique_ptr frees the query, so
    // the caller never gets a half-opened one.
    q->Open();
    return q;
}

double MoneyToFloat(const QString &text)
{
    // Blanks are trimmed both before and after the commas go, so " 1 ," becomes "1 " and then "1".
    // The C locale means "1,234.50" reads as 1234.5 in every user locale.
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok ? v : 0;
}

QString CurrentUserID() { return QStringLiteral("k"); }

} // namespace gridcommon
