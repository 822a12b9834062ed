#pragma once
// TVelPackTable: packs the tables of the program's database after a backup
// or a deletion of obsolete data: every table is re-indexed, then the space
// of deleted rows is given back to the file system. SYS_BACK_TABLE is never
// packed. Failures raise DataSetError with the program's texts:
//   the database is not open      "维护数据库时表必须被打开"
//   something else holds it        "表必须以独占方式打开"
//   any other failure              the engine's own message
#include <QObject>
#include <QPointer>
#include <QString>

class TDatabase;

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
    // Packs one table (a ".DB" suffix is ignored).
    void PackTable(const QString &table);
};
