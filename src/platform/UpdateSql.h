#pragma once
// The update object of a data set with cached updates: three statements, run
// for each cached change when the updates are applied. In them ":F" stands for
// the new value of field F and ":OLD_F" for the value fetched from the
// database (the row's key before it was changed).
#include <QObject>

#include "platform/DataSet.h"
#include "platform/SqlLines.h"

class UpdateSql : public QObject
{
    Q_OBJECT
public:
    explicit UpdateSql(QObject *parent = nullptr) : QObject(parent) {}

    SqlLines &ModifySQL() { return m_modify; }
    SqlLines &InsertSQL() { return m_insert; }
    SqlLines &DeleteSQL() { return m_delete; }
    const SqlLines &ModifySQL() const { return m_modify; }
    const SqlLines &InsertSQL() const { return m_insert; }
    const SqlLines &DeleteSQL() const { return m_delete; }
    SqlLines &SQL(UpdateKind kind)
    {
        return kind == UpdateKind::Modify ? m_modify : kind == UpdateKind::Insert ? m_insert : m_delete;
    }
    const SqlLines &SQL(UpdateKind kind) const
    {
        return kind == UpdateKind::Modify ? m_modify : kind == UpdateKind::Insert ? m_insert : m_delete;
    }
    // Copies all three statements of another update object.
    void assign(const UpdateSql &other)
    {
        m_modify.assign(other.m_modify);
        m_insert.assign(other.m_insert);
        m_delete.assign(other.m_delete);
    }

private:
    SqlLines m_modify;
    SqlLines m_insert;
    SqlLines m_delete;
};

// Gives `u` the statements of a table row by row: an update of every column,
// an insert of every column and a delete, the update and the delete keyed by
// "key = :OLD_key". Column names go in quoted as names.
inline void SetTableStatements(UpdateSql &u, const QString &table, const QStringList &columns, const QString &key)
{
    QStringList names, params, sets;
    for (const QString &c : columns) {
        const QString quoted = QLatin1Char('"') + c + QLatin1Char('"');
        names << quoted;
        params << QLatin1Char(':') + c;
        sets << QStringLiteral("  ") + quoted + QStringLiteral(" = :") + c;
    }
    const QString where = QStringLiteral("  ") + key + QStringLiteral(" = :OLD_") + key;
    u.InsertSQL().setLines({QStringLiteral("insert into ") + table,
                            QStringLiteral("  (") + names.join(QStringLiteral(", ")) + QLatin1Char(')'),
                            QStringLiteral("values"),
                            QStringLiteral("  (") + params.join(QStringLiteral(", ")) + QLatin1Char(')')});
    u.ModifySQL().setLines({QStringLiteral("update ") + table, QStringLiteral("set"), sets.join(QStringLiteral(",\n")),
                            QStringLiteral("where"), where});
    u.DeleteSQL().setLines({QStringLiteral("delete from ") + table, QStringLiteral("where"), where});
}

