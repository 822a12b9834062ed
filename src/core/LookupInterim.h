#pragma once
// Stand-ins for a few common routines (message boxes, one-value SQL, zero
// padding) used by the archive look-ups and the type tree until the common
// routine unit is available to them. They behave as those routines do: the
// boxes go through UserPrompts with the program's captions, the SQL runs on
// the data module's connection.
#include <QColor>
#include <QString>
#include <QWidget>

#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"

namespace interim {

inline constexpr const char *MainDatabaseName = "VelArchivesDataBase";

inline void ShowWarning(const QString &text)
{
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Warning;
    m.title = QStringLiteral("提示信息");
    m.text = text;
    UserPrompts::show(m);
}

inline bool AskYesNo(const QString &text)
{
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Question;
    m.title = QStringLiteral("提示信息");
    m.text = text + QStringLiteral(" ?");
    m.buttons = QMessageBox::Yes | QMessageBox::No;
    return UserPrompts::show(m) == QMessageBox::Yes;
}

// The default colour of edit controls ($FDFDEE).
inline QColor EditColor() { return QColor(0xEE, 0xFD, 0xFD); }

// Brings a window to the front; a window not shown yet comes up in front
// when it is shown.
inline void ForceForeground(QWidget *window)
{
    if (window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}

// The connection of a database name; only the program's one name is known.
inline Database &DatabaseByName(const QString &name)
{
    if (name.compare(QLatin1String(MainDatabaseName), Qt::CaseInsensitive) != 0)
        throw EngineError(QStringLiteral("Unknown database: %1").arg(name), 0, 0);
    return Database::instance();
}

// First field of the first row as text; "" without a row or for null.
inline QString GetSqlText(const QString &databaseName, const QString &sql, const SqlParams &params = {})
{
    const QVariant v = DatabaseByName(databaseName).scalar(sql, params);
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Runs one statement; false on any failure, without a message.
inline bool ExecSql(const QString &databaseName, const QString &sql, const SqlParams &params = {})
{
    try {
        DatabaseByName(databaseName).exec(sql, params);
        return true;
    } catch (...) {
        return false;
    }
}

// The last `count` characters of "000000000" + text.
inline QString PadZeros(const QString &text, int count)
{
    const QString padded = QStringLiteral("000000000") + text;
    if (count <= 0)
        return QString();
    return count >= padded.size() ? padded : padded.right(count);
}

} // namespace interim
