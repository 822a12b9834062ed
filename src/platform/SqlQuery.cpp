#include "platform/SqlQuery.h"
#include "platform/UpdateSql.h"

#include <QRegularExpression>
#include <cstdint>
#include <sqlite3.h>

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

QString quoteIdentifier(QString name)
{
    name.replace('"', QStringLiteral("\"\""));
    return '"' + name + '"';
}

// The field type of a declared column type ("VARCHAR(80)", "DATE", "FLOAT", ...).
bool typeFromDeclaration(const QString &declared, FieldType &type, int &size)
{
    const QString d = declared.trimmed().toUpper();
    if (d.isEmpty())
        return false;
    size = 0;
    const qsizetype open = d.indexOf('(');
    if (open >= 0) {
        static const QRegularExpression sizeEnd(QStringLiteral("[,)]"));
        const qsizetype end = d.indexOf(sizeEnd, open + 1);
        size = d.mid(open + 1, end < 0 ? -1 : end - open - 1).trimmed().toInt();
    }
    auto has = [&](const char *s) { return d.contains(QLatin1String(s)); };
    if (has("CHAR") || d.startsWith(QLatin1String("STRING")) || d.startsWith(QLatin1String("ALPHA")))
        type = FieldType::String;
    else if (d.startsWith(QLatin1String("TEXT")))
        type = size > 0 ? FieldType::String : FieldType::Memo;
    else if (has("MEMO") || has("CLOB"))
        type = FieldType::Memo;
    else if (has("BLOB") || has("BINARY") || has("GRAPHIC") || has("BYTES") || has("IMAGE"))
        type = FieldType::Blob;
    else if (d.startsWith(QLatin1String("DATETIME")) || d.startsWith(QLatin1String("TIMESTAMP")))
        type = FieldType::DateTime;
    else if (d.startsWith(QLatin1String("DATE")))
        type = FieldType::Date;
    else if (d.startsWith(QLatin1String("TIME")))
        type = FieldType::Time;
    else if (has("BOOL") || has("LOGICAL"))
        type = FieldType::Boolean;
    else if (has("SMALLINT") || has("SHORT"))
        type = FieldType::SmallInt;
    else if (has("BIGINT") || has("LARGEINT") || has("INT64"))
        type = FieldType::LargeInt;
    else if (d == QLatin1String("WORD"))
        type = FieldType::Word;
    else if (has("INT") || has("AUTOINC"))
        type = FieldType::Integer;
    else if (has("MONEY") || has("CURRENCY"))
        type = FieldType::Currency;
    else if (has("FLOAT") || has("REAL") || has("DOUBLE") || has("NUM") || has("DECIMAL"))
        type = FieldType::Float;
    else
        type = FieldType::String;
    if (type != FieldType::String)
        size = type == FieldType::Float && size > 0 ? 0 : (type == FieldType::Memo ? 0 : size);
    return true;
}

} // namespace

SqlQuery::SqlQuery(QObject *parent) : DataSet(parent)
{
    m_sql.onChange = [this] { sqlChanged(); };
}

SqlQuery::~SqlQuery()
{
    destroyCursor();
    m_stmt.reset();
}

Database &SqlQuery::db() const { return m_db ? *m_db : Database::instance(); }

void SqlQuery::setDatabase(Database *db)
{
    checkInactive();
    m_db = db;
}

void SqlQuery::setUniDirectional(bool on)
{
    checkInactive();
    m_uniDirectional = on;
}

void SqlQuery::setUpdateObject(UpdateSql *updateObject) { m_updateObject = updateObject; }

UpdateSql *SqlQuery::UpdateObject() const { return m_updateObject; }

// ---- parameters --------------------------------------------------------------------

QStringList SqlQuery::parameterNamesOf(const QString &sql)
{
    QStringList out;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const QChar close = c == '[' ? QChar(']') : c;
            ++i;
            while (i < n && sql[i] != close)
                ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c != ':' || i + 1 >= n || !isNameChar(sql[i + 1]) || (i > 0 && sql[i - 1] == ':'))
            continue;
        qsizetype j = i + 1;
        while (j < n && isNameChar(sql[j]))
            ++j;
        const QString name = sql.mid(i + 1, j - i - 1);
        if (!out.contains(name, Qt::CaseInsensitive))
            out << name;
        i = j - 1;
    }
    return out;
}

Param &SqlQuery::Params(int index)
{
    if (index < 0 || index >= ParamCount())
        error(QStringLiteral("Parameter index out of range"));
    return m_params[std::size_t(index)];
}

Param *SqlQuery::FindParam(const QString &name)
{
    for (Param &p : m_params)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param &SqlQuery::ParamByName(const QString &name)
{
    if (Param *p = FindParam(name))
        return *p;
    error(QStringLiteral("Parameter '%1' not found").arg(name));
}

Param &SqlQuery::addParam(const QString &name)
{
    if (Param *p = FindParam(name))
        return *p;
    m_params.emplace_back(name);
    return m_params.back();
}

void SqlQuery::setParamCheck(bool on)
{
    m_paramCheck = on;
    if (on)
        sqlChanged();
}

void SqlQuery::sqlChanged()
{
    if (Active())
        Close();
    if (!m_paramCheck)
        return;
    std::vector<Param> next;
    for (const QString &name : parameterNamesOf(m_sql.text())) {
        next.emplace_back(name);
        if (Param *old = FindParam(name); old && old->Bound())
            next.back().setValue(old->Value());
    }
    m_params.swap(next);
}

void SqlQuery::bindParams(Statement &st)
{
    for (const QString &name : st.parameterNames()) {
        Param *p = FindParam(name);
        if (!p || !p->Bound())
            error(QStringLiteral("No value for parameter '%1'").arg(name));
        st.bind(name, p->Value());
    }
}

// ---- cursor ----------------------------------------------------------------------------

void SqlQuery::openCursor(std::vector<ColumnInfo> &columns)
{
    const QString text = m_sql.text();
    if (text.trimmed().isEmpty())
        error(QStringLiteral("No SQL statement available"));
    closeCursor();
    const QString firstPage = m_uniDirectional ? QString() : firstPageText(text);
    m_stmt = db().prepare(firstPage.isEmpty() ? text : firstPage);
    m_columnCount = m_stmt->columnCount();
    if (m_columnCount == 0) {
        m_stmt.reset();
        error(QStringLiteral("The statement returns no rows; run it with ExecSQL"));
    }
    bindParams(*m_stmt);
    m_peekHasRow = m_stmt->step();
    m_peeked = true;

    sqlite3_stmt *h = m_stmt->handle();
    columns.assign(std::size_t(m_columnCount), ColumnInfo());
    m_originColumns.clear();
    m_liveTable.clear();
    m_keyColumns.clear();
    m_keyRead = false;
    QString table;
    bool live = true;
    for (int i = 0; i < m_columnCount; ++i) {
        ColumnInfo &c = columns[std::size_t(i)];
        c.name = m_stmt->columnName(i);
        if (!typeFromDeclaration(m_stmt->columnDeclType(i), c.type, c.size)) {
            // An expression: typed by its first value.
            switch (m_peekHasRow ? sqlite3_column_type(h, i) : SQLITE_NULL) {
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(h, i);
                c.type = v >= INT32_MIN && v <= INT32_MAX ? FieldType::Integer : FieldType::LargeInt;
                break;
            }
            case SQLITE_FLOAT:
                c.type = FieldType::Float;
                break;
            case SQLITE_BLOB:
                c.type = FieldType::Blob;
                break;
            default:
                c.type = FieldType::String;
                break;
            }
        }
        const char *t = sqlite3_column_table_name(h, i);
        const char *o = sqlite3_column_origin_name(h, i);
        const QString origin = o ? QString::fromUtf8(o) : QString();
        if (!t || !o || m_originColumns.contains(origin, Qt::CaseInsensitive)) {
            live = false;
        } else if (table.isEmpty()) {
            table = QString::fromUtf8(t);
        } else if (table.compare(QString::fromUtf8(t), Qt::CaseInsensitive) != 0) {
            live = false;
        }
        m_originColumns << origin;
    }
    if (live)
        m_liveTable = table;
    if (!firstPage.isEmpty())
        m_wholeText = text;
    if (m_peekHasRow)
        m_writeNotice = db().noticeBeforeWrites([this] {
            takeWholeResult();
            m_writtenUnder = true;
            m_heldKeysStale = true;
        });
}

namespace {

// The bytes of an encoded row: its offsets, then its cells up to the last offset.
QByteArray rowBytes(const char *row, int columns, bool copy)
{
    std::uint32_t end;
    std::memcpy(&end, row + sizeof(std::uint32_t) * std::size_t(columns), sizeof end);
    return copy ? QByteArray(row, qsizetype(end)) : QByteArray::fromRawData(row, qsizetype(end));
}

} // namespace

void SqlQuery::takeWholeResult()
{
    if (m_wholeText.isEmpty())
        return;
    const QString whole = m_wholeText;
    m_wholeText.clear();
    m_writeNotice.reset();
    m_peeked = false;
    m_stmt = db().prepare(whole);
    bindParams(*m_stmt);
    // Its first rows are the rows given, except that rows sorting equal at the
    // end of the page may stand in another order: those given are passed over
    // when they come, those not given are owed first.
    rowstore::Arena scratch;
    for (int i = 0; i < m_firstPageGiven; ++i) {
        if (!m_stmt->step()) {
            m_stmt.reset();
            break;
        }
        const QByteArray row = rowBytes(rowstore::encode(scratch, m_stmt->handle(), m_columnCount), m_columnCount, true);
        auto given = m_passOver.find(row);
        if (given == m_passOver.end()) {
            m_owed.push_back(row);
        } else if (--*given == 0) {
            m_passOver.erase(given);
        }
    }
}

const char *SqlQuery::fetchRow(rowstore::Arena &arena)
{
    for (;;) {
        if (!m_wholeText.isEmpty() && m_firstPageGiven >= PageRows)
            takeWholeResult(); // the first page is given: on in the whole result
        if (!m_owed.empty()) {
            const QByteArray row = std::move(m_owed.front());
            m_owed.pop_front();
            char *block = arena.allocate(std::size_t(row.size()));
            std::memcpy(block, row.constData(), std::size_t(row.size()));
            return block;
        }
        if (!m_stmt)
            return nullptr;
        bool has;
        if (m_peeked) {
            m_peeked = false;
            has = m_peekHasRow;
        } else {
            has = m_stmt->step();
        }
        if (!has) {
            closeCursor(); // done: release the statement (and its read lock) at once
            return nullptr;
        }
        const char *row = rowstore::encode(arena, m_stmt->handle(), m_columnCount);
        if (!m_wholeText.isEmpty()) {
            ++m_firstPageGiven;
            ++m_passOver[rowBytes(row, m_columnCount, true)];
            return row;
        }
        if (!m_passOver.isEmpty()) {
            auto given = m_passOver.find(rowBytes(row, m_columnCount, false));
            if (given != m_passOver.end()) {
                if (--*given == 0)
                    m_passOver.erase(given);
                continue;
            }
        }
        if (m_writtenUnder && heldAlready(row))
            continue;
        return row;
    }
}

namespace {

// The key cells of a row as one text of bytes: tag, length and bytes of each.
QByteArray keyOf(const char *row, const std::vector<int> &columns)
{
    QByteArray key;
    for (int c : columns) {
        const rowstore::Cell cell = rowstore::cellOf(row, c);
        key += char(cell.tag);
        key += QByteArray::number(cell.size);
        key += ':';
        key.append(cell.data, qsizetype(cell.size));
    }
    return key;
}

} // namespace

bool SqlQuery::heldAlready(const char *row)
{
    if (!m_resultKeyRead) {
        m_resultKeyRead = true;
        if (!m_liveTable.isEmpty()) {
            auto st = db().prepare(QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk > 0 ORDER BY pk"));
            st->bind(QStringLiteral("t"), m_liveTable);
            while (st->step()) {
                const QString name = st->value(0).toString();
                int at = -1;
                for (int i = 0; i < m_originColumns.size() && at < 0; ++i)
                    if (m_originColumns[i].compare(name, Qt::CaseInsensitive) == 0)
                        at = i;
                if (at < 0) { // the result lacks part of the key: its rows are not told apart
                    m_resultKey.clear();
                    break;
                }
                m_resultKey.push_back(at);
            }
        }
    }
    if (m_resultKey.empty())
        return false;
    if (m_heldKeysStale) {
        m_heldKeys.clear();
        forEachHeldRow([this](const char *held) { m_heldKeys.insert(keyOf(held, m_resultKey)); });
        m_heldKeysStale = false;
    }
    return m_heldKeys.contains(keyOf(row, m_resultKey));
}

void SqlQuery::closeCursor()
{
    m_stmt.reset();
    m_peeked = false;
    m_wholeText.clear();
    m_writeNotice.reset();
    m_firstPageGiven = 0;
    m_passOver.clear();
    m_owed.clear();
    m_resultKey.clear();
    m_resultKeyRead = false;
    m_writtenUnder = false;
    m_heldKeysStale = true;
    m_heldKeys.clear();
}

namespace {

// Where the statement's own closing ORDER BY starts (outside parentheses,
// literals and comments), or -1 when it has none or a LIMIT or OFFSET follows
// it (then the order decides which rows there are).
qsizetype trailingOrderBy(const QString &sql)
{
    qsizetype order = -1;
    int depth = 0;
    const qsizetype n = sql.size();
    auto wordAt = [&](qsizetype i, QLatin1String word) {
        const qsizetype end = i + word.size();
        return (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == u'_')) && end <= n
               && (end == n || !(sql[end].isLetterOrNumber() || sql[end] == u'_'))
               && QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            for (++i; i < n && sql[i] != close; ++i) {
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype e = sql.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 1;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && wordAt(i, QLatin1String("ORDER"))) {
            qsizetype j = i + 5;
            while (j < n && sql[j].isSpace())
                ++j;
            if (wordAt(j, QLatin1String("BY")))
                order = i;
        } else if (depth == 0 && order >= 0
                   && (wordAt(i, QLatin1String("LIMIT")) || wordAt(i, QLatin1String("OFFSET")))) {
            return -1;
        }
    }
    return order;
}

} // namespace

QString SqlQuery::nestedText() const
{
    QString text = m_sql.text().trimmed();
    while (text.endsWith(';'))
        text.chop(1);
    if (!text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        && !text.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive))
        return QString();
    // An aggregate needs no order: without it SQLite need not walk the
    // order's index and look every row up in the table.
    const qsizetype order = trailingOrderBy(text);
    if (order > 0)
        text.truncate(order);
    // On a line of its own, so that a closing comment cannot swallow the parenthesis.
    return QStringLiteral("(\n") + text + QStringLiteral("\n)");
}

QString SqlQuery::firstPageText(const QString &text)
{
    QString body = text.trimmed();
    while (body.endsWith(';'))
        body.chop(1);
    if (nestedText().isEmpty() || trailingOrderBy(body) < 0)
        return QString();
    auto plan = db().prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + body);
    bindParams(*plan);
    bool sortsWhole = false;
    while (plan->step())
        if (plan->value(1).toInt() == 0
            && plan->value(3).toString().startsWith(QLatin1String("USE TEMP B-TREE FOR ORDER BY")))
            sortsWhole = true;
    if (!sortsWhole)
        return QString();
    // On a line of its own, so that a closing comment cannot swallow it.
    return body + QStringLiteral("\nLIMIT %1").arg(PageRows);
}

qint64 SqlQuery::countRows()
{
    const QString inner = nestedText();
    if (inner.isEmpty())
        return -1;
    auto st = db().prepare(QStringLiteral("SELECT COUNT(*) FROM ") + inner);
    bindParams(*st);
    return st->step() ? st->value(0).toLongLong() : -1;
}

bool SqlQuery::totalRows(int column, UnreadTotals &totals)
{
    const QString inner = nestedText();
    if (inner.isEmpty() || column < 0 || column >= columnCount())
        return false;
    const QString name = this->column(column).name;
    // A name that two result columns share cannot be named from outside.
    for (int i = 0; i < columnCount(); ++i)
        if (i != column && this->column(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    QString quoted = name;
    quoted.replace('"', QLatin1String("\"\""));
    quoted = '"' + quoted + '"';
    // Empty texts count as no value, as they do in the rows read; the decimals
    // are those of the stored value's text.
    const QString value = QStringLiteral("NULLIF(CAST(%1 AS TEXT), '')").arg(quoted);
    const QString aggregates =
        QStringLiteral("SELECT COUNT(%1), TOTAL(%2), MAX(CASE WHEN instr(%1, '.') > 0 THEN length(%1) - instr(%1, '.')"
                       " ELSE 0 END)")
            .arg(value, quoted);
    auto st = db().prepare(aggregates + QStringLiteral(" FROM ") + inner);
    bindParams(*st);
    if (!st->step())
        return false;
    totals.count = st->value(0).toLongLong();
    totals.total = st->value(1).toDouble();
    totals.decimals = st->value(2).toInt();
    return true;
}

bool SqlQuery::cursorCanModify() const
{
    return m_updateObject || CachedUpdates() || (m_requestLive && !m_liveTable.isEmpty());
}

// ---- writing --------------------------------------------------------------------------

void SqlQuery::beginWrite() { db().begin(); }
void SqlQuery::commitWrite() { db().commit(); }
void SqlQuery::rollbackWrite() { db().rollback(); }

int SqlQuery::columnByName(const QString &name) const
{
    // Names are looked up in a table built from the columns; an answer is
    // checked against the columns as they are now, and the table is built
    // again when it does not match (the columns changed with a new open).
    const QString key = name.toUpper();
    auto it = m_columnIndex.constFind(key);
    if (it != m_columnIndex.constEnd() && *it < columnCount() && column(*it).name.compare(name, Qt::CaseInsensitive) == 0)
        return *it;
    m_columnIndex.clear();
    for (int i = columnCount() - 1; i >= 0; --i) // the first of equal names wins
        m_columnIndex.insert(column(i).name.toUpper(), i);
    return m_columnIndex.value(key, -1);
}

QString SqlQuery::generatedStatement(UpdateKind kind)
{
    if (!m_keyRead) {
        auto st = db().prepare(QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk > 0 ORDER BY pk"));
        st->bind(QStringLiteral("t"), m_liveTable);
        while (st->step())
            m_keyColumns << st->value(0).toString();
        m_keyRead = true;
    }
    const QString table = quoteIdentifier(m_liveTable);
    QStringList keyParts;
    for (const QString &k : std::as_const(m_keyColumns)) {
        const qsizetype i = m_originColumns.indexOf(QRegularExpression(
            QStringLiteral("^%1$").arg(QRegularExpression::escape(k)), QRegularExpression::CaseInsensitiveOption));
        if (i < 0) {
            keyParts.clear();
            break;
        }
        keyParts << QStringLiteral("%1 = :O%2").arg(quoteIdentifier(k)).arg(i);
    }
    QString where;
    if (!keyParts.isEmpty()) {
        where = keyParts.join(QStringLiteral(" AND "));
    } else {
        // No usable key: the first row holding every fetched value.
        QStringList all;
        for (qsizetype i = 0; i < m_originColumns.size(); ++i)
            all << QStringLiteral("%1 IS :O%2").arg(quoteIdentifier(m_originColumns[i])).arg(i);
        where = QStringLiteral("rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
                    .arg(table, all.join(QStringLiteral(" AND ")));
    }
    QStringList names, values, sets;
    for (qsizetype i = 0; i < m_originColumns.size(); ++i) {
        names << quoteIdentifier(m_originColumns[i]);
        values << QStringLiteral(":N%1").arg(i);
        sets << QStringLiteral("%1 = :N%2").arg(quoteIdentifier(m_originColumns[i])).arg(i);
    }
    switch (kind) {
    case UpdateKind::Insert:
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    case UpdateKind::Modify:
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where);
    case UpdateKind::Delete:
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where);
    }
    return QString();
}

bool SqlQuery::planStillFits(const ChangePlan &plan) const
{
    // Names are found among the columns by their names and places alone.
    if (plan.columns.size() != columnCount())
        return false;
    for (int i = 0; i < columnCount(); ++i)
        if (column(i).name != plan.columns[i])
            return false;
    return true;
}

void SqlQuery::buildChangePlan(ChangePlan &plan, Statement &st, bool generated)
{
    plan.sources.assign(std::size_t(st.parameterCount()), ParamSource());
    for (int index = 1; index <= st.parameterCount(); ++index) {
        ParamSource &source = plan.sources[std::size_t(index - 1)];
        const QString name = st.parameterName(index);
        if (name.isEmpty())
            continue;
        if (generated) {
            source.kind = name.startsWith('O') ? ParamSource::OldColumn : ParamSource::NewColumn;
            source.column = name.mid(1).toInt();
        } else {
            int col = -1;
            if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) && (col = columnByName(name.mid(4))) >= 0) {
                source.kind = ParamSource::OldColumn;
            } else if ((col = columnByName(name)) >= 0) {
                source.kind = ParamSource::NewColumn;
            } else {
                source.kind = ParamSource::NamedParam;
                source.name = name;
                continue;
            }
            source.column = col;
        }
        if (source.column >= columnCount())
            source.column = -1;
    }
    plan.columns.clear();
    for (int i = 0; i < columnCount(); ++i)
        plan.columns << column(i).name;
}

void SqlQuery::applyChange(UpdateKind kind, const char *newRow, const char *oldRow)
{
    const bool generated = !m_updateObject;
    QString text;
    if (m_updateObject) {
        text = m_updateObject->SQL(kind).text();
        if (text.trimmed().isEmpty())
            error(QStringLiteral("No %1 statement in the update object")
                      .arg(kind == UpdateKind::Insert   ? QStringLiteral("insert")
                           : kind == UpdateKind::Modify ? QStringLiteral("modify")
                                                        : QStringLiteral("delete")));
    } else {
        if (m_liveTable.isEmpty())
            error(QStringLiteral("Cannot modify a read-only dataset"));
        text = generatedStatement(kind);
    }
    const char *newValues = newRow ? newRow : oldRow; // a deleted row's values are its old ones

    auto st = db().prepare(text);
    ChangePlan &plan = m_changePlans[int(kind)];
    if (!plan.valid || plan.text != text || !planStillFits(plan)) {
        plan.valid = false;
        plan.text = text;
        buildChangePlan(plan, *st, generated);
        plan.valid = true;
    }
    sqlite3_stmt *h = st->handle();
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        const ParamSource &source = plan.sources[i];
        const int index = int(i) + 1;
        if (source.kind == ParamSource::Skip)
            continue;
        if (source.kind == ParamSource::NamedParam) {
            Param *p = FindParam(source.name);
            if (!p)
                error(QStringLiteral("No value for parameter '%1'").arg(source.name));
            st->bindAt(index, p->Value());
            continue;
        }
        const char *row = source.kind == ParamSource::OldColumn ? oldRow : newValues;
        if (!row || source.column < 0) {
            st->bindAt(index, QVariant());
            continue;
        }
        // The stored cell goes to the statement as it is (its text is UTF-8
        // already); a failing bind is repeated through bindAt, which reports it.
        const rowstore::Cell c = rowstore::cellOf(row, source.column);
        int rc = SQLITE_OK;
        switch (c.tag) {
        case rowstore::Integer:
            rc = sqlite3_bind_int64(h, index, c.integer());
            break;
        case rowstore::Real:
            rc = sqlite3_bind_double(h, index, c.real());
            break;
        case rowstore::Text:
            rc = sqlite3_bind_text(h, index, c.data, int(c.size), SQLITE_STATIC); // the row outlives the step
            break;
        case rowstore::Blob:
            rc = sqlite3_bind_blob64(h, index, c.data, sqlite3_uint64(c.size), SQLITE_STATIC);
            break;
        case rowstore::Null:
            rc = sqlite3_bind_null(h, index);
            break;
        }
        if (rc != SQLITE_OK)
            st->bindAt(index, c.toVariant());
    }
    while (st->step()) {
    }
    const int changed = sqlite3_changes(db().handle());
    if (changed != 1)
        error(QStringLiteral("Update failed: %1 rows affected instead of one").arg(changed));
}

int SqlQuery::ExecSQL()
{
    checkInactive();
    const QString text = m_sql.text();
    if (text.trimmed().isEmpty())
        error(QStringLiteral("No SQL statement available"));
    auto st = db().prepare(text);
    bindParams(*st);
    while (st->step()) {
    }
    m_rowsAffected = sqlite3_changes(db().handle());
    return m_rowsAffected;
}
