/*
 * Maps the rows of the master and detail field-definition tables onto a fixed catalogue of columns
 * for each kind, and turns them into what the rest of the program uses: grid column data, sort
 * choices, duplicate-check rules, captions and extra indexes. Every stored row passes through
 * definitionOf, which keeps it only when its FIELD_NAME matches a catalogue column (letter case
 * and surrounding blanks ignored) and then takes the catalogue's spelling of the name. Number
 * columns are read with MoneyToFloat and clamped to the int range. Each kind's catalogue is built
 * once and held in a function-local static, so the pointers findColumn returns stay valid for the
 * program's life. openDefinitions seeds the default rows only when the table is empty, then reads
 * every row back in FIELD_ORDER order.
 */
#include "core/FieldDefinitions.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"
#include "platform/DataSet.h"
#include "platform/DatabaseSchema.h"
#include "platform/LocalSql.h"
#include "platform/ScopeGuards.h"

namespace FieldDefinitions {

namespace {

// The FIELD_ORDER_TYPE text that marks a field as offered for sorting; the master defaults carry
// it on every row, and the detail defaults store NULL instead.
const QString Yes = QStringLiteral("是");

// Columns are built in a fixed order: number, name, four dates, twelve texts, note, six numbers,
// which makes 24 per kind. definitionAtSlot breaks ties by this order. With p empty for the master
// kind, text column 3 names the table VEL_TEXT_FIELD3_TABLE; for the detail kind it names
// VEL_DETAIL_TEXT_FIELD3_TABLE.
QList<CatalogueColumn> buildCatalogue(FieldRecordKind kind)
{
    const QString p = columnPrefix(kind);
    const QStringList textInput{QString::fromLatin1(PlainInput), QString::fromLatin1(PickListInput)};
    const QStringList plain{QString::fromLatin1(PlainInput)};
    QList<CatalogueColumn> c;
    c << CatalogueColumn{QStringLiteral("编号字段"), p + QStringLiteral("ARCHIVE_ID"), ColumnKind::Number,
                         QStringLiteral("String"), 30, 10, plain, QString(), FirstSlot};
    c << CatalogueColumn{QStringLiteral("名称字段"), p + QStringLiteral("ARCHIVE_NAME"), ColumnKind::Name,
                         QStringLiteral("String"), 180, 60, textInput,
                         QStringLiteral("VEL_%1ARCHIVE_NAME_TABLE").arg(p), 0};
    for (int i = 1; i <= 4; ++i)
        c << CatalogueColumn{QStringLiteral("%1日期字段").arg(i), p + QStringLiteral("DATE_FIELD%1").arg(i),
                             ColumnKind::Date, QStringLiteral("Date"), 0, 10,
                             QStringList{QString::fromLatin1(DateInput)}, QString(), 0};
    for (int i = 1; i <= 12; ++i)
        c << CatalogueColumn{QStringLiteral("%1字符字段").arg(i), p + QStringLiteral("TEXT_FIELD%1").arg(i),
                             ColumnKind::Text, QStringLiteral("String"), 50, 20, textInput,
                             QStringLiteral("VEL_%1TEXT_FIELD%2_TABLE").arg(p).arg(i), 0};
    c << CatalogueColumn{QStringLiteral("备注字段"), p + QStringLiteral("TEXT_NOTE"), ColumnKind::Note,
                         QStringLiteral("String"), 255, 80, plain, QString(), NoteSlot};
    for (int i = 1; i <= 6; ++i)
        c << CatalogueColumn{QStringLiteral("%1数据字段").arg(i), p + QStringLiteral("NUMBER_FIELD%1").arg(i),
                             ColumnKind::Numeric, QStringLiteral("Float"), 0, 10, plain, QString(), 0};
    return c;
}

// Builds one default row: names and types are read as Latin-1 and the caption as UTF-8, while
// iteration keeps FieldDefinition's own default.
FieldDefinition row(const char *name, const char *caption, const char *type, const char *find, int width,
                    int displayWidth, int order, const QString &orderType)
{
    FieldDefinition d;
    d.fieldName = QString::fromLatin1(name);
    d.displayName = QString::fromUtf8(caption);
    d.fieldType = QString::fromLatin1(type);
    d.findType = QString::fromLatin1(find);
    d.fieldWidth = width;
    d.displayWidth = displayWidth;
    d.order = order;
    d.orderType = orderType;
    return d;
}

// A whole number from a stored value: read as text the way money texts are
// read (blanks and thousands commas allowed, anything else 0), rounded to
// even, and kept within the 32-bit range of the records.
int wholeNumber(const QString &text)
{
    // The comparisons with the int limits come before the cast, because converting an out-of-range
    // double to int is undefined. For example, a stored "3e10" gives INT_MAX, and "2.5" gives 2
    // under the default rounding mode.
    const double v = std::nearbyint(MoneyToFloat(text));
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

// A row from its column texts; none when the column is not in the catalogue.
std::optional<FieldDefinition> definitionOf(FieldRecordKind kind, const QHash<QString, QString> &values)
{
    // The row takes the catalogue's spelling, so a stored " text_field1 " becomes TEXT_FIELD1.
    // Later exact comparisons (definitionAtSlot, index names) then see one form. Keys missing from
    // `values` read as empty text.
    const CatalogueColumn *column = findColumn(kind, values.value(QStringLiteral("FIELD_NAME")));
    if (!column)
        return std::nullopt;
    FieldDefinition d;
    d.fieldName = column->fieldName;
    d.displayName = values.value(QStringLiteral("FIELD_DISPLAY_NAME"));
    d.fieldType = values.value(QStringLiteral("FIELD_TYPE"));
    d.fieldWidth = wholeNumber(values.value(QStringLiteral("FIELD_WIDTH")));
    d.displayWidth = wholeNumber(values.value(QStringLiteral("FIELD_DISPLAY_WIDTH")));
    d.findType = values.value(QStringLiteral("FIELD_FIND_TYPE"));
    d.orderType = values.value(QStringLiteral("FIELD_ORDER_TYPE"));
    d.order = wholeNumber(values.value(QStringLiteral("FIELD_ORDER")));
    d.iteration = wholeNumber(values.value(QStringLiteral("FIELD_ITERATION")));
    return d;
}

const QStringList &columnNames()
{
    // The order here is the SELECT list of query, and query reads the values back by position, so
    // both depend on this one list.
    static const QStringList names{"FIELD_NAME",      "FIELD_DISPLAY_NAME", "FIELD_TYPE",
                                   "FIELD_WIDTH",     "FIELD_DISPLAY_WIDTH", "FIELD_FIND_TYPE",
                                   "FIELD_ORDER_TYPE", "FIELD_ORDER",        "FIELD_ITERATION"};
    return names;
}

// The rows a statement over the definitions table selects (every column).
QList<FieldDefinition> query(Database &db, FieldRecordKind kind, const QString &condition, const SqlParams &params)
{
    // `condition` is pasted straight after the table name and must begin with a blank, as in "
    // WHERE FIELD_ORDER = :O"; its values are bound by name. Rows whose name is not in the
    // catalogue are dropped, so the result can be shorter than the table.
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY FIELD_ORDER")
                            .arg(columnNames().join(QStringLiteral(", ")), tableName(kind), condition);
    auto st = db.prepare(sql);
    st->bindAll(params);
    QList<FieldDefinition> out;
    while (st->step()) {
        QHash<QString, QString> values;
        for (int i = 0; i < columnNames().size(); ++i)
            values.insert(columnNames()[i], st->isNull(i) ? QString() : st->value(i).toString());
        if (auto d = definitionOf(kind, values))
            out << *d;
    }
    return out;
}

} // namespace

// The match is exact, with no trimming or case folding.
bool FieldDefinition::offeredForSort() const { return orderType == Yes; }

// Only text fields whose FIELD_ITERATION reads as 1 take part in duplicate checks and the
// IX_REPEAT_ indexes.
bool FieldDefinition::checksRepetition() const
{
    return fieldType == QLatin1String("String") && iteration == 1;
}

QString tableName(FieldRecordKind kind)
{
    return kind == FieldRecordKind::Master ? QStringLiteral("SYS_ARCHIVE_FIELD_TABLE")
                                           : QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE");
}

QString columnPrefix(FieldRecordKind kind)
{
    return kind == FieldRecordKind::Master ? QString() : QStringLiteral("DETAIL_");
}

QString selectAllSql(FieldRecordKind kind)
{
    return QStringLiteral("SELECT * FROM %1 ORDER BY FIELD_ORDER").arg(tableName(kind));
}

// Both catalogues are built on the first call; function-local statics are initialised once, even
// when several threads call at the same time.
const QList<CatalogueColumn> &catalogue(FieldRecordKind kind)
{
    static const QList<CatalogueColumn> master = buildCatalogue(FieldRecordKind::Master);
    static const QList<CatalogueColumn> detail = buildCatalogue(FieldRecordKind::Detail);
    return kind == FieldRecordKind::Master ? master : detail;
}

// A linear search over the kind's 24 columns. The pointer it returns points into the static
// catalogue; it is null when nothing matches.
const CatalogueColumn *findColumn(FieldRecordKind kind, QStringView fieldName)
{
    const QStringView name = fieldName.trimmed();
    for (const CatalogueColumn &c : catalogue(kind))
        if (name.compare(c.fieldName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Master defaults fill orders 1, 2, 5, 6, 7 and 21, all offered for sort. The three detail
// defaults have an empty orderType, which seedDefaults stores as NULL.
QList<FieldDefinition> defaultDefinitions(FieldRecordKind kind)
{
    if (kind == FieldRecordKind::Master)
        return {row("ARCHIVE_ID", "档案编号", "String", "T", 30, 20, 1, Yes),
                row("ARCHIVE_NAME", "档案名称", "String", "T", 180, 60, 2, Yes),
                row("DATE_FIELD1", "档案日期", "Date", "D", 0, 10, 5, Yes),
                row("TEXT_FIELD1", "保密等级", "String", "DT", 50, 20, 6, Yes),
                row("TEXT_FIELD2", "存放位置", "String", "DT", 50, 20, 7, Yes),
                row("TEXT_NOTE", "档案备注", "String", "T", 255, 120, 21, Yes)};
    return {row("DETAIL_ARCHIVE_ID", "资料编号", "String", "T", 30, 20, 1, QString()),
            row("DETAIL_ARCHIVE_NAME", "资料名称", "String", "T", 180, 80, 2, QString()),
            row("DETAIL_TEXT_NOTE", "备注", "String", "T", 255, 120, 21, QString())};
}

bool seedDefaults(Database &db, FieldRecordKind kind)
{
    // The count and the inserts run inside one inTransaction call. The lambda returns false
    // without inserting anything when the table already holds any row.
    return inTransaction(db, [&] {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tableName(kind))).toLongLong() > 0)
            return false;
        auto st = db.prepare(QStringLiteral("INSERT INTO %1 (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                                            "FIELD_FIND_TYPE, FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, "
                                            "FIELD_ORDER_TYPE) VALUES (:N, :C, :T, :F, :W, :D, :O, :S)")
                                 .arg(tableName(kind)));
        for (const FieldDefinition &d : defaultDefinitions(kind)) {
            // FIELD_ITERATION is not bound. An empty orderType goes in as a null QVariant, so the
            // column holds NULL rather than empty text.
            st->bindAll({{"N", d.fieldName},
                         {"C", d.displayName},
                         {"T", d.fieldType},
                         {"F", d.findType},
                         {"W", d.fieldWidth},
                         {"D", d.displayWidth},
                         {"O", d.order},
                         {"S", d.orderType.isEmpty() ? QVariant() : QVariant(d.orderType)}});
            // The loop steps the insert to completion, and reset lets the same prepared statement
            // be bound again for the next row.
            while (st->step()) {
            }
            st->reset();
        }
        return true;
    });
}

QList<FieldDefinition> readDefinitions(Database &db, FieldRecordKind kind) { return query(db, kind, QString(), {}); }

QList<FieldDefinition> openDefinitions(Database &db, FieldRecordKind kind)
{
    // The seeding result is ignored: the read follows whether rows were inserted or were already
    // there.
    seedDefaults(db, kind);
    return readDefinitions(db, kind);
}

std::optional<FieldDefinition> definitionOfField(Database &db, FieldRecordKind kind, const QString &fieldName)
{
    // The name is first resolved through the catalogue, so only a catalogue spelling is bound. For
    // example, "text_field2" is bound as TEXT_FIELD2 and still matches a stored " Text_Field2".
    const CatalogueColumn *column = findColumn(kind, fieldName);
    if (!column)
        return std::nullopt;
    // The stored name may differ in letter case or blanks around it.
    for (const FieldDefinition &d : query(db, kind, QStringLiteral(" WHERE UPPER(TRIM(FIELD_NAME)) = :N"),
                                          {{"N", column->fieldName}}))
        return d;
    return std::nullopt;
}

std::optional<FieldDefinition> definitionAtSlot(Database &db, FieldRecordKind kind, int slot)
{
    // Several rows may share one FIELD_ORDER. The winner is the row whose column comes first in
    // the catalogue: if TEXT_FIELD1 and NUMBER_FIELD2 both sit at order 6, TEXT_FIELD1 wins, and
    // min_element keeps the first of equal rows.
    QList<FieldDefinition> rows = query(db, kind, QStringLiteral(" WHERE FIELD_ORDER = :O"), {{"O", slot}});
    if (rows.isEmpty())
        return std::nullopt;
    const auto position = [kind](const FieldDefinition &d) {
        const QList<CatalogueColumn> &all = catalogue(kind);
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].fieldName == d.fieldName)
                return i;
        return all.size();
    };
    return *std::min_element(rows.begin(), rows.end(), [&](const FieldDefinition &a, const FieldDefinition &b) {
        return position(a) < position(b);
    });
}

QList<FieldDefinition> repetitionDefinitions(Database &db, FieldRecordKind kind)
{
    QList<FieldDefinition> out;
    for (const FieldDefinition &d : readDefinitions(db, kind))
        if (d.checksRepetition())
            out << d;
    return out;
}

std::optional<FieldDefinition> definitionAtRecord(const DataSet &dataSet, FieldRecordKind kind)
{
    QHash<QString, QString> values;
    // Only the columns the data set actually has are read; the others stay empty, exactly as for
    // NULL.
    for (const QString &name : columnNames())
        if (const Field *f = dataSet.FindField(name))
            values.insert(name, f->IsNull() ? QString() : f->AsString());
    return definitionOf(kind, values);
}

QList<FieldDefinition> definitionsOfDataSet(DataSet &dataSet, FieldRecordKind kind)
{
    QList<FieldDefinition> out;
    {
        // The loop leaves the data set's current record at its end; the position is not restored.
        // The guard ends with the inner block, before the result is returned.
        const ControlsOffWhile off(dataSet);
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
            if (auto d = definitionAtRecord(dataSet, kind))
                out << *d;
    }
    return out;
}

// Integer and Float map to N and Date maps to D; any other text, including empty, maps to C.
QString FieldTypeLetter(const QString &fieldType)
{
    if (fieldType == QLatin1String("Integer") || fieldType == QLatin1String("Float"))
        return QStringLiteral("N");
    if (fieldType == QLatin1String("Date"))
        return QStringLiteral("D");
    return QStringLiteral("C");
}

// Footers: the catalogue's number column counts rows even though its type is String, while any
// other N-type field, such as a Float NUMBER_FIELD1, sums. Every other field gets no footer kind.
TFieldsData fieldsDataOf(const FieldDefinition &definition, FieldRecordKind kind)
{
    TFieldsData f;
    f.FieldName = definition.fieldName;
    f.DisplayLabel = definition.displayName;
    f.DisplayWidth = definition.displayWidth;
    f.FieldType = FieldTypeLetter(definition.fieldType);
    f.FindType = definition.findType;
    f.Required = false;
    f.Visible = true;
    const CatalogueColumn *column = findColumn(kind, definition.fieldName);
    if (column && column->kind == ColumnKind::Number)
        f.FooterKind = QStringLiteral("@Count");
    else if (f.FieldType == QLatin1String("N"))
        f.FooterKind = QStringLiteral("@Sum");
    return f;
}

// `array` is taken as const, yet rows are appended through it to the array it refers to, so the
// caller's array grows.
void appendFieldsData(const TFieldsDataArray &array, const QList<FieldDefinition> &definitions, FieldRecordKind kind)
{
    for (const FieldDefinition &d : definitions)
        array->push_back(fieldsDataOf(d, kind));
}

SortChoices sortChoices(const QList<FieldDefinition> &definitions)
{
    SortChoices s;
    for (const FieldDefinition &d : definitions)
        if (d.offeredForSort()) {
            s.captions << d.displayName;
            s.fields << d.fieldName;
        }
    return s;
}

// A duplicate value only warns, and its message asks whether to save. The caller supplies the base
// statement that the check extends.
TCheckData repetitionCheck(const FieldDefinition &definition, const QString &baseSql)
{
    TCheckData c;
    c.Conditions[0].FieldName = definition.fieldName;
    c.Conditions[0].ColumnName = definition.fieldName;
    c.Conditions[0].FieldType = QStringLiteral("C");
    c.BaseSql = baseSql;
    c.KeyField = definition.fieldName;
    c.FailIfFound = true;
    c.WarnOnly = true;
    c.Message = definition.displayName + QStringLiteral("重复,是否保存");
    return c;
}

namespace {
// Unlike repetitionCheck, this rule is not marked WarnOnly, and AlwaysCheck is left for the caller
// to set.
TCheckData singleColumnRule(const QString &column, const QString &baseSql, const QString &message)
{
    TCheckData c;
    c.Conditions[0].FieldName = column;
    c.Conditions[0].ColumnName = column;
    c.Conditions[0].FieldType = QStringLiteral("C");
    c.BaseSql = baseSql;
    c.KeyField = column;
    c.Message = message;
    c.FailIfFound = true;
    return c;
}
} // namespace

// The lookup always uses the master catalogue, so detail names (with their DETAIL_ prefix) are
// skipped, and so is ARCHIVE_ID. For example, a checked TEXT_FIELD3 gives IX_REPEAT_TEXT_FIELD3 on
// VEL_ARCHIVE_MASTER_TABLE.
QList<IndexSpec> repetitionIndexes(const QList<FieldDefinition> &definitions)
{
    QList<IndexSpec> out;
    for (const FieldDefinition &d : definitions) {
        // Only a column of the catalogue names an index, so no stored text
        // reaches the statement.
        const CatalogueColumn *column = findColumn(FieldRecordKind::Master, d.fieldName);
        if (!d.checksRepetition() || !column || column->fieldName == QLatin1String("ARCHIVE_ID"))
            continue;
        const QString name = QStringLiteral("IX_REPEAT_") + column->fieldName;
        out << IndexSpec{name, QStringLiteral("VEL_ARCHIVE_MASTER_TABLE"),
                         QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON VEL_ARCHIVE_MASTER_TABLE (%2)")
                             .arg(name, column->fieldName)};
    }
    return out;
}

// Builds one index for each sort field that is not already led by one of the schema's sort
// indexes. The index sorts by the program's collation and then by the table key columns other than
// the field itself. With key columns K1 and K2, TEXT_FIELD2 gives (TEXT_FIELD2 COLLATE
// <collation>, K1, K2).
QList<IndexSpec> sortIndexes(FieldRecordKind kind, const QStringList &fields)
{
    const QString table = kind == FieldRecordKind::Master ? QStringLiteral("VEL_ARCHIVE_MASTER_TABLE")
                                                          : QStringLiteral("VEL_ARCHIVE_DETAIL_TABLE");
    const TableSpec *layout = DatabaseSchema::find(table);
    const QList<QStringList> schemaOrders = layout->sortIndexes;
    QList<IndexSpec> out;
    for (const QString &field : fields) {
        // Only a column of the catalogue names an index, as for repetition.
        const CatalogueColumn *column = findColumn(kind, field);
        const auto leads = [&](const QStringList &order) { return order.value(0) == column->fieldName; };
        if (!column || std::any_of(schemaOrders.begin(), schemaOrders.end(), leads))
            continue; // the schema has an index led by it
        const QString name = QStringLiteral("IX_SORT_") + column->fieldName;
        // The primary key rides along: a list in this order reads the key
        // that names each record from the index alone, and the detail query
        // joins each detail to its record by the archive record id in it.
        QString key;
        for (const QString &k : layout->key)
            if (k != column->fieldName)
                key += QStringLiteral(", ") + k;
        out << IndexSpec{name, table,
                         QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3 COLLATE %4%5)")
                             .arg(name, table, column->fieldName, QLatin1String(LocalSql::CollationName), key)};
    }
    return out;
}

// Works before the definitions tables exist: a kind whose table is missing, or whose rows are all
// empty or dropped, falls back to its defaults. Repetition indexes are built only for the master
// kind.
QList<IndexSpec> definedIndexes(Database &db)
{
    QList<IndexSpec> out;
    for (FieldRecordKind kind : {FieldRecordKind::Master, FieldRecordKind::Detail}) {
        QList<FieldDefinition> rows;
        if (db.tableExists(tableName(kind)))
            rows = readDefinitions(db, kind);
        if (rows.isEmpty())
            rows = defaultDefinitions(kind);
        out << sortIndexes(kind, sortChoices(rows).fields);
        if (kind == FieldRecordKind::Master)
            out << repetitionIndexes(rows);
    }
    return out;
}

void ensureRepetitionIndex(Database &db, const FieldDefinition &definition)
{
    DatabaseSchema::buildIndexes(db, repetitionIndexes({definition}));
}

void ensureSortIndexes(Database &db, FieldRecordKind kind, const QStringList &fields)
{
    DatabaseSchema::buildIndexes(db, sortIndexes(kind, fields));
}

// The number rule is added unless `scope` is 3, and it is always checked when numbering is
// automatic. Each repetition field has its index ensured before its rule is added. The record-id
// rule is always added last and always checked.
TCheckDataArray archiveCheckRules(Database &db, int scope, const QString &numberCaption, bool autoNumber)
{
    const QString numberSql = QStringLiteral("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ");
    auto rules = makeSharedArray<TCheckData>();
    if (scope != 3) {
        TCheckData number = singleColumnRule(QStringLiteral("ARCHIVE_ID"), numberSql, numberCaption + QStringLiteral("重复"));
        number.AlwaysCheck = autoNumber;
        rules->push_back(number);
    }
    for (const FieldDefinition &d : repetitionDefinitions(db, FieldRecordKind::Master)) {
        ensureRepetitionIndex(db, d);
        rules->push_back(repetitionCheck(d, numberSql));
    }
    TCheckData recordId =
        singleColumnRule(QStringLiteral("ARCHIVE_RECORD_ID"),
                         QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE "),
                         QStringLiteral("纪录编号重复"));
    recordId.AlwaysCheck = true;
    rules->push_back(recordId);
    return rules;
}

// Writes the caption into the global caption for the column's kind. The array index comes from the
// trailing number: DETAIL_TEXT_FIELD12 gives base TEXT_FIELD12, the digits after FIELD give 12,
// and the caption goes to index 11. For the number, name and note columns, n is computed but never
// used.
bool SetFieldCaption(FieldRecordKind kind, const QString &fieldName, const QString &caption)
{
    const CatalogueColumn *column = findColumn(kind, fieldName);
    if (!column)
        return false;
    const bool master = kind == FieldRecordKind::Master;
    const QString base = column->fieldName.mid(columnPrefix(kind).size());
    // The number at the end of DATE_FIELD3, TEXT_FIELD12, NUMBER_FIELD6.
    const int n = base.mid(base.lastIndexOf(QLatin1String("FIELD")) + 5).toInt();
    switch (column->kind) {
    case ColumnKind::Number:
        (master ? ArchiveIdCaption : DetailArchiveIdCaption) = caption;
        break;
    case ColumnKind::Name:
        (master ? ArchiveNameCaption : DetailArchiveNameCaption) = caption;
        break;
    case ColumnKind::Note:
        (master ? TextNoteCaption : DetailTextNoteCaption) = caption;
        break;
    case ColumnKind::Date:
        (master ? DateFieldCaption : DetailDateFieldCaption)[n - 1] = caption;
        break;
    case ColumnKind::Text:
        (master ? TextFieldCaption : DetailTextFieldCaption)[n - 1] = caption;
        break;
    case ColumnKind::Numeric:
        (master ? NumberFieldCaption : DetailNumberFieldCaption)[n - 1] = caption;
        break;
    }
    return true;
}

void setFieldCaptions(FieldRecordKind kind, const QList<FieldDefinition> &definitions)
{
    for (const FieldDefinition &d : definitions)
        SetFieldCaption(kind, d.fieldName, d.displayName);
}

// Maps a slot onto a grid four columns wide: slot 6 gives row 1 and column 1, and the note slot
// always gets row 5, column 0. When the slot is out of range, the function returns false and
// leaves row and column untouched.
bool slotPosition(int slot, int &row, int &column)
{
    if (slot < FirstSlot || slot > NoteSlot)
        return false;
    if (slot == NoteSlot) {
        row = 5;
        column = 0;
    } else {
        row = (slot - 1) / 4;
        column = (slot - 1) % 4;
    }
    return true;
}

} // namespace FieldDefinitions
