#include "core/QueryRoutines.h"

#include <QApplication>
#include <QWidget>
#include <cmath>

#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"

namespace QueryRoutines {

namespace {

QMessageBox::StandardButton box(UserPrompts::Kind kind, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons)
{
    UserPrompts::Message m;
    m.kind = kind;
    m.title = title;
    m.text = text;
    m.buttons = buttons;
    m.parent = QApplication::activeWindow();
    return UserPrompts::show(m);
}

QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace

void ShowWarning(const QString &text)
{
    box(UserPrompts::Kind::Warning, QStringLiteral("提示信息"), text, QMessageBox::Ok);
}

void ShowError(const QString &text)
{
    box(UserPrompts::Kind::Error, QStringLiteral("错误信息"), text, QMessageBox::Ok);
}

bool AskYesNo(const QString &text)
{
    return box(UserPrompts::Kind::Question, QStringLiteral("提示信息"), text + QStringLiteral(" ?"),
               QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

bool ExecSql(Database &db, const QString &sql)
{
    try {
        db.exec(sql);
        return true;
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
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

} // namespace QueryRoutines
