#pragma once
// TVelPackTable: packs the tables of the program's database after a backup
// or a deletion of obsolete data: every table is re-indexed, then the space
// of deleted rows is given back to the file system. SYS_BACK_TABLE is never
// packed. Failures raise PackFailure (a DataSetError) with the program's texts:
//   the database is not open      "维护数据库时表必须被打开"
//   something else holds it        "表必须以独占方式打开"
//   any other failure              the engine's own message
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/DataSetErrors.h"

class TDatabase;

// A packing that failed, with SQLite's result code behind it (0 when the
// engine gave none).
class PackFailure : public DataSetError
{
public:
    PackFailure(const QString &message, int sqliteCode) : DataSetError(message), m_sqliteCode(sqliteCode) {}
    int sqliteCode() const { return m_sqliteCode; }

private:
    int m_sqliteCode;
};

class TVelPackTable : public QObject
{
    Q_OBJECT
public:
    explicit TVelPackTable(QObject *owner = nullptr);

    // The database whose tables are packed (the data module's MainDatabase).
    QPointer<TDatabase> DataBase;

    // Packs every table of DataBase but SYS_BACK_TABLE; raises the first
    // failure.
    void PackTables();
    // The same after work that is done whatever the packing does (a backup,
    // a committed deletion): empty when packed, else the line that tells the
    // failure: "但是数据库整理过程发生错误", and after a colon its cause when
    // that is another program using the register, a full disk or a read or
    // write error.
    QString TryPackTables();
    // Packs one table (a ".DB" suffix is ignored).
    void PackTable(const QString &table);
};
