/*
 * Keeps one static list of the detail table's 31 columns and derives from it the column names, the
 * persistent fields and the insert, update and delete statements, so all of them share one column
 * order. The rule builders return the check, insert and edit arrays of the list's queries.
 * setCheckArchive and setInsertArchive point the rules scoped to an archive record at a given
 * record. recordTexts and copyRecordTexts carry one record's values into a newly added one,
 * matched by field position. deleteAttachmentRows clears a detail record's document and picture
 * rows.
 */
#include "records/DetailRecords.h"

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"
#include "platform/DataSet.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"

namespace DetailRecords {

namespace {

// Size is the text width; the date and float columns give 0.
struct Column
{
    QString name;
    FieldType type;
    int size;
};

const QList<Column> &columns()
{
    // Built once on the first call; every later call returns the same list.
    static const QList<Column> list = [] {
        QList<Column> c{{QStringLiteral("ARCHIVE_RECORD_ID"), FieldType::String, 16},
                        {QStringLiteral("DETAIL_ARCHIVE_ID"), FieldType::String, 80},
                        {QStringLiteral("DETAIL_RECORD_ID"), FieldType::String, 16},
                        {QStringLiteral("DETAIL_ARCHIVE_NAME"), FieldType::String, 180}};
        for (int i = 1; i <= 4; ++i)
            c.append({QStringLiteral("DETAIL_DATE_FIELD%1").arg(i), FieldType::Date, 0});
        // Text fields 1 to 10 are 50 wide and 11 and 12 are 160 wide, so DETAIL_TEXT_FIELD11 gets
        // 160.
        for (int i = 1; i <= 12; ++i)
            c.append({QStringLiteral("DETAIL_TEXT_FIELD%1").arg(i), FieldType::String, i <= 10 ? 50 : 160});
        c.append({QStringLiteral("DETAIL_TEXT_NOTE"), FieldType::String, 255});
        for (int i = 1; i <= 6; ++i)
            c.append({QStringLiteral("DETAIL_NUMBER_FIELD%1").arg(i), FieldType::Float, 0});
        // The order here is the table's column order, and columnNames, the persistent fields and
        // both statement lists follow it.
        c.append({QStringLiteral("EDIT_NAME"), FieldType::String, 20});
        c.append({QStringLiteral("EDIT_DATE"), FieldType::Date, 0});
        c.append({QStringLiteral("CREATE_NAME"), FieldType::String, 20});
        c.append({QStringLiteral("CREATE_DATE"), FieldType::Date, 0});
        return c;
    }();
    return list;
}

// The four columns copyRecordTexts never overwrites, so a copied record keeps the user and dates
// its insert rule gave it.
const QStringList auditFields{QStringLiteral("CREATE_NAME"), QStringLiteral("CREATE_DATE"), QStringLiteral("EDIT_NAME"),
                              QStringLiteral("EDIT_DATE")};

} // namespace

const QStringList &columnNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Column &c : columns())
            n << c.name;
        return n;
    }();
    return names;
}

void addPersistentFields(DataSet &dataSet)
{
    for (const Column &c : columns())
        dataSet.addField(c.name, c.type, c.size);
}

void setUpdateStatements(UpdateSql &update)
{
    const QStringList &names = columnNames();
    QStringList sets, params;
    for (int i = 0; i < names.size(); ++i) {
        // Only the last entry has no trailing comma: for columns A and B the lines are "  A = :A,"
        // and "  B = :B".
        const QString tail = i + 1 < names.size() ? QStringLiteral(",") : QString();
        sets << QStringLiteral("  ") + names[i] + QStringLiteral(" = :") + names[i] + tail;
        params << QStringLiteral("  :") + names[i] + tail;
    }
    const QString table = QLatin1String(TableName);
    QStringList modify{QStringLiteral("update ") + table, QStringLiteral("set")};
    // The set list writes every column, keys included, while the row is found by the OLD_
    // parameters of the two key columns.
    modify << sets << QStringLiteral("where") << QStringLiteral("  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID and")
           << QStringLiteral("  DETAIL_RECORD_ID = :OLD_DETAIL_RECORD_ID");
    update.ModifySQL().setLines(modify);
    QStringList insert{QStringLiteral("insert into ") + table, QStringLiteral("  (") + names.join(QStringLiteral(", ")) + QStringLiteral(")"),
                       QStringLiteral("values")};
    QStringList values;
    for (const QString &n : names)
        values << QStringLiteral(":") + n;
    insert << QStringLiteral("  (") + values.join(QStringLiteral(", ")) + QStringLiteral(")");
    update.InsertSQL().setLines(insert);
    update.DeleteSQL().setLines({QStringLiteral("delete from ") + table, QStringLiteral("where"),
                                 QStringLiteral("  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID and"),
                                 QStringLiteral("  DETAIL_RECORD_ID = :OLD_DETAIL_RECORD_ID")});
}

QString archiveCondition(const QString &archiveRecordId)
{
    // For an id A1 this gives "ARCHIVE_RECORD_ID = " followed by A1 as quoteSql quotes it.
    return QStringLiteral("ARCHIVE_RECORD_ID = ") + quoteSql(archiveRecordId);
}

TCheckDataArray makeCheckRules()
{
    // The order is fixed: setCheckArchive and the edit window reach the number check as element 0.
    TCheckDataArray checks = makeSharedArray<TCheckData>(2);
    TCheckData &number = (*checks)[0];
    number.Conditions[0] = {QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("ARCHIVE_RECORD_ID"), {}, {},
                            QStringLiteral("C")};
    number.Conditions[1] = {QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("DETAIL_ARCHIVE_ID"), {}, {},
                            QStringLiteral("C")};
    number.BaseSql = QStringLiteral("SELECT DETAIL_ARCHIVE_ID FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ");
    number.KeyField = QStringLiteral("DETAIL_ARCHIVE_ID");
    number.FailIfFound = true;
    number.Message = DetailArchiveIdCaption + QStringLiteral("重复");
    TCheckData &id = (*checks)[1];
    id.Conditions[0] = {QStringLiteral("DETAIL_RECORD_ID"), QStringLiteral("DETAIL_RECORD_ID"), {}, {},
                        QStringLiteral("C")};
    id.BaseSql = QStringLiteral("SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ");
    id.KeyField = QStringLiteral("DETAIL_RECORD_ID");
    id.FailIfFound = true;
    // Only the record id check is marked AlwaysCheck; the number check is not.
    id.AlwaysCheck = true;
    id.Message = QStringLiteral("纪录编号重复");
    return checks;
}

void setCheckArchive(const TCheckDataArray &checks, const QString &archiveRecordId)
{
    // A null or empty array is left alone. SqlSuffix is replaced rather than appended to, so
    // calling this again for another archive record leaves one condition, not two.
    if (checks && !checks->empty())
        (*checks)[0].SqlSuffix = QStringLiteral(" AND ") + archiveCondition(archiveRecordId);
}

TInsertDataArray makeInsertRules(bool numbered, const QString &archiveRecordId, const QString &user,
                                 const QString &date)
{
    // The rules are pushed in this order: record id, creating user, creating date, and the number
    // only when numbered.
    TInsertDataArray inserts = makeSharedArray<TInsertData>();
    TInsertData stamp;
    stamp.FieldName = QStringLiteral("DETAIL_RECORD_ID");
    stamp.Rule = QStringLiteral("T");
    stamp.Width = 12;
    stamp.Prefix = QStringLiteral("C");
    inserts->push_back(stamp);
    TInsertData creator;
    creator.FieldName = QStringLiteral("CREATE_NAME");
    creator.Rule = QStringLiteral("A");
    creator.Value = user;
    inserts->push_back(creator);
    TInsertData created;
    created.FieldName = QStringLiteral("CREATE_DATE");
    created.Rule = QStringLiteral("A");
    created.Value = date;
    inserts->push_back(created);
    if (numbered) {
        TInsertData number;
        number.FieldName = QStringLiteral("DETAIL_ARCHIVE_ID");
        number.DisplayLabel = DetailArchiveIdCaption;
        number.Rule = QStringLiteral("C");
        number.Width = 4;
        inserts->push_back(number);
        // The new number rule gets its archive condition at once, so a numbered array never goes
        // out without its WhereText.
        setInsertArchive(inserts, archiveRecordId);
    }
    return inserts;
}

void setInsertArchive(const TInsertDataArray &inserts, const QString &archiveRecordId)
{
    // Only the C rule on DETAIL_ARCHIVE_ID is changed; an array built without numbered is left as
    // it was.
    for (TInsertData &rule : *inserts)
        if (rule.Rule == QLatin1String("C") && rule.FieldName == QLatin1String("DETAIL_ARCHIVE_ID"))
            rule.WhereText = archiveCondition(archiveRecordId);
}

TEditDataArray makeEditRules(const QString &user, const QString &date)
{
    // Element 0 is the editing user and element 1 the editing date.
    TEditDataArray edits = makeSharedArray<TEditData>(2);
    (*edits)[0].FieldName = QStringLiteral("EDIT_NAME");
    (*edits)[0].Value = user;
    (*edits)[1].FieldName = QStringLiteral("EDIT_DATE");
    (*edits)[1].Value = date;
    return edits;
}

QStringList recordTexts(const DataSet &dataSet)
{
    QStringList texts;
    // The texts are in fieldList order, and copyRecordTexts pairs them back to the fields by that
    // position.
    for (const Field *f : dataSet.fieldList())
        texts << f->AsString();
    return texts;
}

void copyRecordTexts(DataSet &dataSet, const QStringList &texts, const QStringList &except)
{
    const std::vector<Field *> &fields = dataSet.fieldList();
    // The loop stops at the shorter of the field list and the text list, so fields past the end of
    // the texts keep their values.
    for (std::size_t i = 0; i < fields.size() && int(i) < texts.size(); ++i) {
        Field *f = fields[i];
        const QString name = f->FieldName();
        // A copy is a new record: who made it and when are its own.
        if (except.contains(name) || auditFields.contains(name) || name == QLatin1String("DETAIL_RECORD_ID"))
            continue;
        f->setAsString(texts[int(i)]);
    }
}

QStringList deleteAttachmentRows(Database &db, const QString &detailRecordId)
{
    struct Kind
    {
        const char *table;
        const char *idColumn;
        const char *titleColumn;
        const char *what;
    };
    static const Kind kinds[] = {
        {"VEL_DARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "FILE_TITLE_NAME", "的电子文档记录删除过程发生错误"},
        {"VEL_DARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "PICTURE_TITLE_NAME", "的图片资料删除过程发生错误"},
    };
    QStringList files;
    // The document table is handled before the picture table; a failure in the first means the
    // second is not reached.
    for (const Kind &k : kinds) {
        try {
            auto st = db.prepare(QStringLiteral("SELECT %1,%2 FROM %3 WHERE DETAIL_RECORD_ID = :ID")
                                     .arg(QLatin1String(k.idColumn), QLatin1String(k.titleColumn), QLatin1String(k.table)));
            st->bind(QStringLiteral("ID"), detailRecordId);
            // Only rows with a non-empty title add their id column value to the returned list, but
            // the DELETE below removes every row of the detail record.
            while (st->step())
                if (!st->value(1).toString().isEmpty())
                    files << st->value(0).toString();
            db.exec(QStringLiteral("DELETE FROM %1 WHERE DETAIL_RECORD_ID = :ID").arg(QLatin1String(k.table)),
                    {{QStringLiteral("ID"), detailRecordId}});
        } catch (const std::exception &) {
            ShowWarning(QStringLiteral("该") + DetailTitle + QString::fromUtf8(k.what));
            SilentAbort::raise();
        }
    }
    return files;
}

} // namespace DetailRecords
