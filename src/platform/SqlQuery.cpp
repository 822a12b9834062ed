#include "platform/SqlQuery.h"

#include "platform/ScopeGuards.h"
#include "platform/UpdateSql.h"
#include "platform/JoinLookup.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <limits>
#include <sqlite3.h>

namespace {

QString quoteIdentifier(QString name)
{
    name.replace('"', QStringLiteral("\"\""));
    return '"' + name + '"';
}

QStringList quoteIdentifiers(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << quoteIdentifier(name);
    return quoted;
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

// A kept statement whose columns differ from a fresh one's is stepped once
// (and reset): SQLite then prepares it again under the schema as it is.
// Inside a transaction whose read has begun the schema is the file's, so a
// statement checked at this version is not compared again.
void SqlQuery::prepareAgainIfStale(Statement &st)
{
    const bool known = m_openVersion >= 0;
    if (known && (!st.reused() || st.currentAt() == m_openVersion)) {
        st.setCurrentAt(m_openVersion);
        return;
    }
    sqlite3 *db = this->db().handle();
    sqlite3_stmt *h = st.handle();
    sqlite3_stmt *fresh = nullptr;
    if (sqlite3_prepare_v2(db, sqlite3_sql(h), -1, &fresh, nullptr) != SQLITE_OK || !fresh) {
        sqlite3_finalize(fresh);
        return;
    }
    bool same = sqlite3_column_count(fresh) == sqlite3_column_count(h);
    for (int i = 0; same && i < sqlite3_column_count(h); ++i)
        same = qstrcmp(sqlite3_column_name(fresh, i), sqlite3_column_name(h, i)) == 0;
    sqlite3_finalize(fresh);
    if (!same) {
        sqlite3_step(h);
        sqlite3_reset(h);
    }
    st.setCurrentAt(known ? m_openVersion : -1);
}

SqlQuery::SqlQuery(QObject *parent) : DataSet(parent)
{
    m_sql.onChange = [this] { sqlChanged(); };
    updateWritable();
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
    setUniDirectionalCursor(on);
}

void SqlQuery::setRequestLive(bool on)
{
    m_requestLive = on;
    updateWritable();
}

void SqlQuery::updateWritable() { setWritable(m_updateObject || (m_requestLive && !m_liveTable.isEmpty()), true); }

void SqlQuery::setUpdateObject(UpdateSql *updateObject)
{
    m_updateObject = updateObject;
    updateWritable();
}

UpdateSql *SqlQuery::UpdateObject() const { return m_updateObject; }

// ---- parameters --------------------------------------------------------------------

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
    for (const QString &name : statementParameterNames(m_sql.text())) {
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

template <class Move>
void SqlQuery::layoutMembers(OpenLayout &l, std::vector<ColumnInfo> &columns, Move move)
{
    move(l.columns, columns);
    move(l.originColumns, m_originColumns);
    move(l.originTables, m_originTables);
    move(l.liveTable, m_liveTable);
    if (!l.keyed)
        return;
    move(l.plan, m_plan);
    move(l.keyCount, m_keyCount);
    move(l.keyWidth, m_keyWidth);
    move(l.identityColumns, m_identityColumns);
    move(l.identityTables, m_identityTables);
    move(l.identityAt, m_identityAt);
}

void SqlQuery::openCursor(std::vector<ColumnInfo> &columns)
{
    const QString text = m_sql.text();
    if (text.trimmed().isEmpty())
        error(QStringLiteral("No SQL statement available"));
    closeCursor();
    // Inside the open's transaction the read begins before anything is
    // prepared: another program's schema change (a column added, root pages
    // a VACUUM moved) is taken up now, the one the rows are read under.
    m_openVersion = -1;
    if (db().transactionDepth() > 0) {
        db().scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        m_openVersion = db().scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
    }
    m_stmt = db().prepare(text);
    prepareAgainIfStale(*m_stmt);
    m_columnCount = m_stmt->columnCount();
    if (m_columnCount == 0) {
        m_stmt.reset();
        error(QStringLiteral("The statement returns no rows; run it with ExecSQL"));
    }
    bindParams(*m_stmt);
    m_keyColumns.reset();
    // Opened again inside the transaction the layout was found in: nothing
    // the plan drew on changed there but by this connection, with a new
    // schema version, and the columns and plan are as the last open found them.
    if (m_layout && m_openVersion >= 0 && m_layout->db == db().handle() && m_layout->unit == db().unitSerial()
        && m_layout->version == m_openVersion && m_layout->flags == layoutFlags()
        && int(m_layout->columns.size()) == m_columnCount && m_layout->text == text) {
        resetPlan();
        layoutMembers(*m_layout, columns, [](auto &kept, auto &own) { own = kept; });
        if (m_layout->keyed) {
            watchList(m_layout->readBeside);
            m_stmt.reset(); // its rows are read by key
        } else {
            m_peeked = m_stmt->step();
        }
        updateWritable();
        return;
    }
    m_layout.reset();
    for (ChangePlan &plan : m_changePlans)
        plan.text.clear(); // the columns may differ now
    bool typed = true;
    for (int i = 0; i < m_columnCount && typed; ++i)
        typed = !m_stmt->columnDeclType(i).trimmed().isEmpty();
    QStringList readBeside;
    resetPlan();
    const bool keyed = !isUniDirectional() && planList(text, readBeside);
    if (keyed)
        watchList(readBeside);
    if (!typed || !keyed)
        m_peeked = m_stmt->step(); // expressions are typed by their first value

    sqlite3_stmt *h = m_stmt->handle();
    columns.assign(std::size_t(m_columnCount), ColumnInfo());
    m_originColumns.clear();
    m_originTables.clear();
    m_liveTable.clear();
    QString table;
    bool live = true;
    for (int i = 0; i < m_columnCount; ++i) {
        ColumnInfo &c = columns[std::size_t(i)];
        c.name = m_stmt->columnName(i);
        if (!typeFromDeclaration(m_stmt->columnDeclType(i), c.type, c.size)) {
            // An expression: typed by its first value.
            switch (m_peeked.value_or(false) ? sqlite3_column_type(h, i) : SQLITE_NULL) {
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
        m_originTables << (t && o ? QString::fromUtf8(t) : QString());
    }
    if (live)
        m_liveTable = table;
    updateWritable();
    // Kept for the next open inside this transaction (an import reopens its
    // query every 51 rows): declared columns and the plan follow the text.
    if (typed && m_openVersion >= 0) {
        OpenLayout l;
        l.db = db().handle();
        l.unit = db().unitSerial();
        l.version = m_openVersion;
        l.flags = layoutFlags();
        l.text = text;
        l.keyed = keyed;
        if (keyed)
            l.readBeside = readBeside;
        layoutMembers(l, columns, [](auto &kept, auto &own) { kept = own; });
        m_layout = std::move(l);
    }
    if (keyed)
        m_stmt.reset(); // its rows are read by key
}

unsigned SqlQuery::layoutFlags() const
{
    return m_rulesOff ^ (isUniDirectional() ? 1u << 30 : 0u) ^ (m_readWhole ? 1u << 31 : 0u);
}

const char *SqlQuery::fetchRow(rowstore::Arena &arena)
{
    if (!m_stmt)
        return nullptr;
    const bool has = m_peeked ? *m_peeked : m_stmt->step();
    m_peeked.reset();
    if (!has) {
        m_stmt.reset(); // done: release the statement (and its read lock) at once
        return nullptr;
    }
    return rowstore::encode(arena, m_stmt->handle(), m_columnCount);
}

namespace {
std::size_t largeListRowsSetting = 100000;
}

std::size_t SqlQuery::largeListRows() { return largeListRowsSetting; }
void SqlQuery::setLargeListRows(std::size_t rows) { largeListRowsSetting = std::max<std::size_t>(rows, 1); }

void SqlQuery::resetPlan()
{
    m_plan = KeyPlan();
    m_keyCount = m_keyWidth = 0;
    m_keyTables.clear();
    m_readTables.clear();
    m_identityColumns.clear();
    m_identityTables.clear();
    m_identityAt = -1;
}

bool SqlQuery::planList(const QString &text, QStringList &readBeside)
{
    readBeside.clear();
    if (m_readWhole)
        return false;
    KeyPlan plan = planKeys(text, statementFacts(db().handle(), m_stmt->handle()), m_rulesOff);
    if (!plan.byKey())
        return false;
    const int keys = int(plan.tables.size());
    for (int i = 0; i < keys; ++i)
        if (!tableHasRowids(db().handle(), plan.schemas[i], plan.tables[i]))
            return false;
    try {
        // The wrappers must prepare and give the statement's columns and its keys.
        auto columnsOf = [this](const QString &wrapper) {
            auto st = db().prepare(wrapper);
            prepareAgainIfStale(*st);
            return st->columnCount();
        };
        if (columnsOf(plan.keyText) != (plan.has(KeyPlan::OwnOrder) ? m_columnCount + keys : keys)
            || columnsOf(plan.rowText) != m_columnCount + keys
            || (!plan.rangeText.isEmpty() && columnsOf(plan.rangeText) != m_columnCount + 1))
            return false;
    } catch (const EngineError &) {
        return false;
    }
    // The tables its sub-selects read, beside those it lists: a change to
    // any of their rows may change any listed row.
    if (!plan.subSelectNames.isEmpty()) {
        QStringList read;
        if (!tablesRead(db().handle(), m_stmt->handle(), read))
            return false;
        for (const QString &table : std::as_const(read))
            if (!plan.tables.contains(table, Qt::CaseInsensitive) || plan.subSelectNames.contains(table.toUpper()))
                readBeside << table;
    }
    if (plan.join) {
        try {
            db().prepare(plan.join->pairsText);
            db().prepare(plan.join->keyText);
        } catch (const EngineError &) {
            plan.join.reset();
        }
    }
    m_plan = std::move(plan);
    m_keyCount = keys;
    m_keyWidth = keys + (m_plan.has(KeyPlan::NullableKeys) ? 1 : 0);
    planIdentity();
    if (!m_identityColumns.empty())
        m_identityAt = m_keyWidth++;
    return true;
}

void SqlQuery::watchList(const QStringList &readBeside)
{
    // Another connection's commits before the open are no change to this list.
    m_changes = db().changeClock();
    if (m_changes) {
        m_changes->lookAtOthers();
        m_watch = m_changes->watch(m_openedAt);
        for (int i = 0; i < m_keyCount; ++i) {
            const int id = m_changes->tableId(m_plan.tables[i]);
            m_keyTables.push_back(id);
            // The keys are read in this read transaction: none lies above
            // the largest rowid the table has now.
            const QVariant largest = db().scalar(QStringLiteral("SELECT max(_rowid_) FROM ") + keyTable(i));
            if (!largest.isNull())
                m_changes->listsUpTo(id, largest.toLongLong());
        }
        for (const QString &table : std::as_const(readBeside))
            m_readTables.push_back(m_changes->tableId(table));
    }
}

void SqlQuery::planIdentity()
{
    // Each key table that the statement names once and whose primary key
    // it lists among its columns (each under a name of its own); a table
    // keyed by its rowid (INTEGER PRIMARY KEY) needs none.
    sqlite3_stmt *h = m_stmt->handle();
    for (int k = 0; k < m_plan.tables.size(); ++k) {
        const QString &table = m_plan.tables[k];
        if (m_plan.tables.count(table) > 1)
            continue;
        auto pk = db().prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(:T, :S) WHERE pk > 0 ORDER BY pk"));
        pk->bind(QStringLiteral("T"), table);
        pk->bind(QStringLiteral("S"), m_plan.schemas[k].isEmpty() ? QVariant() : QVariant(m_plan.schemas[k]));
        QStringList names, types;
        while (pk->step()) {
            names << pk->value(0).toString();
            types << pk->value(1).toString().trimmed().toUpper();
        }
        if (names.isEmpty() || (names.size() == 1 && types.front() == QLatin1String("INTEGER")))
            continue;
        std::vector<int> found;
        for (const QString &name : std::as_const(names)) {
            int at = -1;
            for (int i = 0; i < m_columnCount && at < 0; ++i) {
                const char *t = sqlite3_column_table_name(h, i);
                const char *o = sqlite3_column_origin_name(h, i);
                if (t && o && table.compare(QString::fromUtf8(t), Qt::CaseInsensitive) == 0
                    && name.compare(QString::fromUtf8(o), Qt::CaseInsensitive) == 0)
                    at = i;
            }
            int sameName = 0;
            for (int i = 0; at >= 0 && i < m_columnCount; ++i)
                sameName += m_stmt->columnName(i).compare(m_stmt->columnName(at), Qt::CaseInsensitive) == 0;
            if (at < 0 || sameName != 1) {
                found.clear();
                break;
            }
            found.push_back(at);
        }
        if (found.empty())
            continue;
        m_identityTables.push_back({k, names, int(m_identityColumns.size()), int(found.size())});
        m_identityColumns.insert(m_identityColumns.end(), found.begin(), found.end());
    }
}

QString SqlQuery::keyTable(int key) const
{
    const QString &schema = m_plan.schemas[key];
    return (schema.isEmpty() ? QString() : quoteIdentifier(schema) + '.') + quoteIdentifier(m_plan.tables[key]);
}

quint32 SqlQuery::keepIdentity(KeyValues::Store &store, const std::string &run)
{
    const quint32 at = store.add(run);
    if (at == 0)
        error(QStringLiteral("Too many records"));
    return at;
}

quint32 SqlQuery::appendIdentity(sqlite3_stmt *h, const int *columns)
{
    if (m_namesInSequence) {
        if (m_namesInOrder.size() + 1 >= std::numeric_limits<quint32>::max())
            error(QStringLiteral("Too many records"));
        return quint32(m_namesInOrder.append(h, columns) + 1);
    }
    m_identityRun.clear();
    for (std::size_t i = 0; i < m_identityColumns.size(); ++i)
        KeyValues::append(m_identityRun, h, columns[i]);
    return keepIdentity(m_identities, m_identityRun);
}

bool SqlQuery::sameIdentity(sqlite3_stmt *h, const int *columns, quint32 identity) const
{
    if (m_namesInSequence)
        return m_namesInOrder.same(identity - 1, h, columns);
    const char *at = m_identities.at(identity);
    for (std::size_t i = 0; i < m_identityColumns.size(); ++i)
        if (!KeyValues::same(at, h, columns[i]))
            return false;
    return true;
}

void SqlQuery::identifyListed(std::vector<qint64> &keys)
{
    // Each key table's primary key values for the rowids listed, each
    // rowid's once, kept in `found` (run g of row r: runs[g][r], 1 + where
    // it starts, 0 for the null side of an outer join); then each record's
    // runs one after another in m_identities. A table whose listed rowids
    // are many of its rows is read in one walk of its smallest index (the
    // primary key's), else each listed rowid is looked up: the cost follows
    // the rows listed, never the size of the table.
    const std::size_t width = std::size_t(m_keyWidth);
    const std::size_t rows = keys.size() / width;
    if (rows == 0)
        return;
    KeyValues::Store found;
    std::vector<std::vector<quint32>> runs(m_identityTables.size());
    for (std::size_t g = 0; g < m_identityTables.size(); ++g) {
        const IdentityTable &t = m_identityTables[g];
        std::vector<std::pair<qint64, quint32>> wanted;
        wanted.reserve(rows);
        const qint64 nullBit = qint64(1) << t.key;
        for (std::size_t r = 0; r < rows; ++r)
            if (!(nullsOf(keys.data() + r * width) & nullBit))
                wanted.emplace_back(keys[r * width + std::size_t(t.key)], quint32(r));
        std::sort(wanted.begin(), wanted.end());
        std::vector<quint32> &run = runs[g];
        run.assign(rows, 0);
        if (wanted.size() < rows) {
            // The null side of an outer join: its values all null.
            m_identityRun.clear();
            KeyValues::appendNulls(m_identityRun, t.count);
            const quint32 nulls = keepIdentity(found, m_identityRun);
            for (std::size_t r = 0; r < rows; ++r)
                if (nullsOf(keys.data() + r * width) & nullBit)
                    run[r] = nulls;
        }
        if (wanted.empty())
            continue;
        const QString select = QStringLiteral("SELECT _rowid_, ") + quoteIdentifiers(t.names).join(QStringLiteral(", "))
                               + QStringLiteral(" FROM ") + keyTable(t.key);
        std::vector<int> columns(std::size_t(t.count));
        std::iota(columns.begin(), columns.end(), 1);
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < wanted.size(); ++i)
            distinct += i == 0 || wanted[i].first != wanted[i - 1].first;
        // The span of its rowids: each of min and max alone is read from the
        // table's edge; together in one select SQLite would walk the table.
        const qint64 span = db().scalar(QStringLiteral("SELECT (SELECT max(_rowid_) FROM %1) - (SELECT min(_rowid_) FROM %1)")
                                            .arg(keyTable(t.key)))
                                .toLongLong();
        // Keeps the values of a row found for the listed rowid at `from`.
        auto keep = [&](sqlite3_stmt *h, std::vector<std::pair<qint64, quint32>>::const_iterator from) {
            m_identityRun.clear();
            for (int c = 1; c <= t.count; ++c)
                KeyValues::append(m_identityRun, h, c);
            const quint32 at = keepIdentity(found, m_identityRun);
            for (const qint64 rowid = from->first; from != wanted.cend() && from->first == rowid; ++from)
                run[from->second] = at;
        };
        if (distinct * 8 >= quint64(std::max<qint64>(span, 0))) {
            auto st = db().prepare(select);
            sqlite3_stmt *h = st->handle();
            while (st->step()) {
                const qint64 rowid = sqlite3_column_int64(h, 0);
                const auto at = std::lower_bound(wanted.cbegin(), wanted.cend(), std::pair<qint64, quint32>(rowid, 0));
                if (at != wanted.cend() && at->first == rowid)
                    keep(h, at);
            }
        } else {
            auto st = db().prepare(select + QStringLiteral(" WHERE _rowid_ = ?1"));
            sqlite3_stmt *h = st->handle();
            for (auto at = wanted.cbegin(); at != wanted.cend(); ++at) {
                if (at != wanted.cbegin() && at->first == (at - 1)->first)
                    continue;
                st->bindAt(1, QVariant(qlonglong(at->first)));
                if (st->step())
                    keep(h, at);
                sqlite3_reset(h);
            }
        }
    }
    // Each record's values: its tables' runs in the order of the tables; a
    // record a run is missing for (its row not found) is not known.
    if (m_identityTables.size() == 1 && m_identities.empty()) {
        m_identities = std::move(found);
        for (std::size_t r = 0; r < rows; ++r)
            keys[r * width + std::size_t(m_identityAt)] = qint64(runs[0][r]);
        return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        bool known = true;
        for (std::size_t g = 0; g < runs.size() && known; ++g)
            known = runs[g][r] != 0;
        if (!known) {
            keys[r * width + std::size_t(m_identityAt)] = 0;
            continue;
        }
        m_identityRun.clear();
        for (std::size_t g = 0; g < runs.size(); ++g) {
            const char *run = found.at(runs[g][r]);
            const char *end = run;
            for (int c = 0; c < m_identityTables[g].count; ++c)
                KeyValues::skip(end);
            m_identityRun.append(run, std::size_t(end - run));
        }
        keys[r * width + std::size_t(m_identityAt)] = qint64(keepIdentity(m_identities, m_identityRun));
    }
}

SqlQuery::RowLayout SqlQuery::layoutOf(sqlite3_stmt *h, int keys) const
{
    RowLayout layout;
    const int n = sqlite3_column_count(h);
    if (n == m_columnCount + keys) {
        layout.identity = m_identityColumns;
        for (int k = 0; k < keys; ++k)
            layout.keys.push_back(m_columnCount + k);
        return layout;
    }
    layout.asOpened = false;
    // A wrapper names a column that another column's name repeats "NAME:1".
    auto bare = [h](int c) {
        QString name = QString::fromUtf8(sqlite3_column_name(h, c));
        const qsizetype colon = name.lastIndexOf(u':');
        if (colon > 0 && colon + 1 < name.size()
            && std::all_of(name.cbegin() + colon + 1, name.cend(), [](QChar ch) { return ch.isDigit(); }))
            name.truncate(colon);
        return name;
    };
    auto text = [](const char *s) { return s ? QString::fromUtf8(s) : QString(); };
    int c = 0;
    for (int i = 0; i < m_columnCount; ++i, ++c) {
        const bool expression = m_originTables.value(i).isEmpty();
        while (c < n
               && (bare(c).compare(column(i).name, Qt::CaseInsensitive) != 0
                   || (!expression
                       && (text(sqlite3_column_table_name(h, c)).compare(m_originTables[i], Qt::CaseInsensitive) != 0
                           || text(sqlite3_column_origin_name(h, c)).compare(m_originColumns[i], Qt::CaseInsensitive) != 0))))
            ++c;
        if (c >= n)
            error(QStringLiteral("The result columns changed; close and open the data set"));
        layout.columns.push_back(c);
    }
    for (int k = 0; k < keys; ++k) {
        const QString name = QStringLiteral("vel_key_") + QString::number(k);
        int at = n - 1;
        while (at >= 0 && QString::fromUtf8(sqlite3_column_name(h, at)).compare(name, Qt::CaseInsensitive) != 0)
            --at;
        if (at < 0)
            error(QStringLiteral("The result columns changed; close and open the data set"));
        layout.keys.push_back(at);
    }
    for (int column : m_identityColumns)
        layout.identity.push_back(layout.columns[std::size_t(column)]);
    return layout;
}

template <class Test>
bool SqlQuery::anyRowid(const qint64 *key, Test test) const
{
    const qint64 nulls = nullsOf(key);
    for (int i = 0; i < m_keyCount; ++i)
        if (!(nulls & (qint64(1) << i)) && test(m_keyTables[std::size_t(i)], key[i]))
            return true;
    return false;
}

bool SqlQuery::sameRecord(sqlite3_stmt *h, const qint64 *key, const RowLayout &layout) const
{
    if (m_identityAt < 0)
        return true;
    const quint32 listed = quint32(quint64(key[m_identityAt]));
    if (listed == 0 || sameIdentity(h, layout.identity.data(), listed))
        return true;
    // Other values: still its record when this connection changed the row
    // (no insert: keyGone) and no other program committed meanwhile.
    const quint64 since = keyTakenAt(key);
    return m_changes && m_changes->otherConnectionAt() <= since
           && anyRowid(key, [&](int table, qint64 rowid) { return m_changes->changedHereSince(table, rowid, since); });
}

bool SqlQuery::keyOfInserted(const char *row, qint64 *key)
{
    if (m_keyWidth == 0 || m_identityAt < 0 || !m_changes || m_plan.totalsFrom.isEmpty() || !row)
        return false;
    // The row this connection inserted last into a key table since the list
    // opened: the record's row, if it holds the record's primary key.
    int table = -1;
    qint64 rowid = 0;
    quint64 newest = m_openedAt;
    for (int i = 0; i < m_keyCount; ++i) {
        const ChangeClock::Inserted *last = m_changes->lastInserted(m_keyTables[std::size_t(i)]);
        if (last && last->at > newest) {
            table = i;
            rowid = last->rowid;
            newest = last->at;
        }
    }
    if (table < 0)
        return false;
    // The connection keeps the statement prepared for the next saved row.
    auto st = db().prepare(QStringLiteral("SELECT * FROM ") + m_plan.totalsFrom + QStringLiteral(" WHERE vel_key_")
                           + QString::number(table) + QStringLiteral(" = :VEL_ADDED_ROWID"));
    for (int index = 1; index <= st->parameterCount(); ++index) {
        const QString name = st->parameterName(index);
        if (name == QLatin1String("VEL_ADDED_ROWID"))
            st->bindAt(index, QVariant(qlonglong(rowid)));
        else if (Param *p = FindParam(name); p && p->Bound())
            st->bindAt(index, p->Value());
        else
            return false;
    }
    if (!st->step())
        return false; // gone again, or not a row of the statement
    sqlite3_stmt *h = st->handle();
    const RowLayout layout = layoutOf(h, m_keyCount);
    rowstore::Arena scratch;
    const char *found = rowstore::encode(scratch, h, m_columnCount, layout.asOpened ? nullptr : layout.columns.data());
    for (int c : m_identityColumns)
        if (rowstore::cellOf(found, c).toVariant().toString() != rowstore::cellOf(row, c).toVariant().toString())
            return false;
    qint64 nulls = 0;
    for (int i = 0; i < m_keyCount; ++i) {
        const int at = layout.keys[std::size_t(i)];
        const bool null = sqlite3_column_type(h, at) == SQLITE_NULL;
        nulls |= qint64(null) << i;
        key[i] = null ? 0 : sqlite3_column_int64(h, at);
    }
    if (m_plan.has(KeyPlan::NullableKeys))
        key[m_keyCount] = nulls;
    key[m_identityAt] = qint64((quint64(quint32(m_changes->now() - m_openedAt)) << 32) | appendIdentity(h, layout.identity.data()));
    return !st->step(); // one row: the record's
}

std::vector<int> SqlQuery::totalledColumns() const
{
    // As the data set takes its totals: each named result column once, and
    // only a name no other result column has (a sub-select names it then).
    std::vector<int> columns;
    for (const QString &name : totalledFields()) {
        int named = 0;
        const int found = columnNamed(name, &named);
        if (named > 1)
            return {};
        if (found >= 0 && std::find(columns.begin(), columns.end(), found) == columns.end())
            columns.push_back(found);
    }
    return columns;
}

// Takes `with` (the statement `text` with columns added) for `text` where it
// reads them without a row lookup the statement alone did not make.
bool SqlQuery::takeWithoutLookups(QString &text, const QString &with)
{
    auto planOf = [this](const QString &t) { return statementFacts(db().handle(), db().prepare(t)->handle()).plan; };
    if (with.isEmpty() || (with != text && !valuesReadWithoutLookups(planOf(text), planOf(with))))
        return false;
    text = with;
    return true;
}

int SqlQuery::readKeys(std::vector<qint64> &keys)
{
    keys.clear();
    m_identities.clear();
    m_namesInOrder.reset(0);
    m_namesInSequence = false;
    m_identityRead = m_identityAt >= 0 ? IdentityRead::Afterwards : IdentityRead::None;
    m_keyTotalsColumns.clear();
    m_keyTotals.clear();
    if (m_keyWidth == 0)
        return 0;
    if (readJoinedKeys(keys)) {
        if (m_identityRead == IdentityRead::Afterwards)
            identifyListed(keys);
        return m_keyWidth;
    }
    // A walk over every row of a large joined list that cannot be read in two
    // walks probes the joined table's index once a row: from its 100,000th
    // row on, a page cache of 32 MB (SQLite's default holds 2 MB) keeps such
    // an index in memory, and is given back afterwards. A smaller list does
    // not pay for the new pages; a single table is read in order and gains
    // nothing from it.
    const std::size_t largeList = largeListRows();
    std::optional<RaisedPageCache> largeCache; // given back when the read ends, however
    // The footers' columns come with the keys: one walk of the statement
    // for both, where a total of its own would walk it again.
    std::vector<int> totalled = m_rulesOff & FootersWithKeys ? std::vector<int>() : totalledColumns();
    QString keyText = m_plan.keyText;
    // The primary keys that name the records come with the keys where that
    // costs no row lookup the keys alone did not (an index that ends with
    // them); else they are read for the listed rowids afterwards
    // (identifyListed): a million records in the order of an index without
    // them take 0.5 s of keys, 24 s with a lookup each in the index's order.
    QStringList identityNames;
    for (int column : m_identityColumns)
        identityNames << quoteIdentifier(this->column(column).name);
    const bool identified = !identityNames.isEmpty() && takeWithoutLookups(keyText, keysWithColumns(m_plan, identityNames));
    if (!totalled.empty()) {
        QStringList names = identified ? identityNames : QStringList();
        for (int column : totalled)
            names << quoteIdentifier(this->column(column).name);
        // Not where the values would cost a row lookup each (keys an index
        // gives alone, in the order's index).
        if (!takeWithoutLookups(keyText, keysWithColumns(m_plan, names)))
            totalled.clear();
    }
    auto st = db().prepare(keyText);
    bindParams(*st);
    sqlite3_stmt *h = st->handle();
    // The keys follow the statement's columns when it is read with them;
    // the footers' columns follow the keys, or are among the statement's.
    const bool own = m_plan.has(KeyPlan::OwnOrder);
    const int first = own ? m_columnCount : 0;
    const bool nullable = m_plan.has(KeyPlan::NullableKeys);
    std::vector<int> identityAt;
    for (std::size_t i = 0; identified && i < m_identityColumns.size(); ++i)
        identityAt.push_back(own ? m_identityColumns[i] : m_keyCount + int(i));
    const int valuesFirst = m_keyCount + (identified && !own ? int(m_identityColumns.size()) : 0);
    std::vector<int> valueAt;
    for (std::size_t i = 0; i < totalled.size(); ++i)
        valueAt.push_back(own ? totalled[i] : valuesFirst + int(i));
    std::vector<ListTotals::Sum> totals(totalled.size());
    while (st->step()) {
        for (std::size_t i = 0; i < valueAt.size(); ++i)
            totals[i].add(ListTotals::amountOf(sqlite3_column_value(h, valueAt[i])));
        qint64 nulls = 0;
        for (int i = 0; i < m_keyCount; ++i) {
            // One call on the connection for the key (see KeyValues.cpp).
            sqlite3_value *v = sqlite3_column_value(h, first + i);
            if (sqlite3_value_type(v) == SQLITE_NULL) {
                nulls |= qint64(1) << i;
                keys.push_back(0);
            } else {
                keys.push_back(sqlite3_value_int64(v));
            }
        }
        if (nullable)
            keys.push_back(nulls);
        if (m_identityAt >= 0)
            keys.push_back(identified ? qint64(appendIdentity(h, identityAt.data())) : 0);
        if (m_keyCount > 1 && !(m_rulesOff & LargeListCache) && keys.size() == largeList * std::size_t(m_keyWidth))
            largeCache.emplace(db(), 32768);
    }
    if (identified)
        m_identityRead = IdentityRead::WithKeys;
    else if (m_identityAt >= 0)
        identifyListed(keys);
    m_keyTotalsColumns = std::move(totalled);
    m_keyTotals = std::move(totals);
    return m_keyWidth;
}

// The keys of a large list of two tables joined on one column: the join
// read without an order, then the walked table alone in the list's order
// (see JoinLookup). False when the list is small (probes in the order cost
// less than a second walk), its rowids lie far apart, or a row finds two
// joined rows; then the keys come from the one statement.
bool SqlQuery::readJoinedKeys(std::vector<qint64> &keys)
{
    if (!m_plan.join)
        return false;
    const JoinPlan &join = *m_plan.join;
    const qint64 largest = db().scalar(join.listSizeText).toLongLong();
    if (largest < qint64(largeListRows()))
        return false;
    // The primary keys that name the records come with the pairs where their
    // walk gives them without a row lookup (an index that ends with them):
    // kept in that walk's order, a few bytes a record (KeyValues::Sequence);
    // the walk in the list's order then reads rowids alone.
    const int listKey = join.listFirst ? 0 : 1;
    QString pairsText = join.pairsText;
    QStringList names;
    for (const IdentityTable &t : m_identityTables)
        for (const QString &name : t.names)
            names << (t.key == listKey ? join.listQualifier : join.joinedQualifier) + QLatin1Char('.') + quoteIdentifier(name);
    const bool namesOfList = std::all_of(m_identityTables.cbegin(), m_identityTables.cend(),
                                         [&](const IdentityTable &t) { return t.key == listKey; });
    // Where the order needs nothing of the joined table, the pairs may come from a walk of each table in
    // its join column's order, merged (JoinLookup::mergeable): no lookup in the joined table's index a row.
    std::unique_ptr<Statement> listWalk, joinedWalk;
    if (!join.joinedWalkText.isEmpty() && namesOfList) {
        listWalk = db().prepare((QStringList{join.listWalkHead} + names).join(QStringLiteral(", ")) + join.listWalkFrom);
        joinedWalk = db().prepare(join.joinedWalkText);
        if (!JoinLookup::mergeable(db().handle(), m_plan.schemas[listKey], m_plan.tables[listKey], join.listColumn, listWalk->handle())
            || !JoinLookup::mergeable(db().handle(), m_plan.schemas[1 - listKey], m_plan.tables[1 - listKey], join.joinedColumn, joinedWalk->handle()))
            listWalk.reset();
    }
    if (!listWalk && !names.isEmpty())
        takeWithoutLookups(pairsText, joinPairsWithColumns(join, names));
    const bool namesWithPairs = listWalk ? !names.isEmpty() : pairsText != join.pairsText;
    JoinLookup::Table table;
    {
        auto pairs = db().prepare(listWalk ? join.pairsText : pairsText);
        const qint64 joinedLargest = db().scalar(join.joinedSizeText).toLongLong();
        const int values = listWalk ? 0 : pairs->columnCount() - 2 - int(namesWithPairs ? names.size() : 0);
        // Each walked row is listed once at most (add refuses a second), so
        // the walked table's rows bound the rows listed; counted only when
        // the table would take more than a little memory.
        const qint64 rows = JoinLookup::Table::bytesFor(largest, joinedLargest, values) > JoinLookup::Table::FreeBytes
                                ? db().scalar(join.listRowsText).toLongLong()
                                : -1;
        if (!table.reserve(largest, joinedLargest, values, rows, namesWithPairs))
            return false;
        std::vector<int> nameAt;
        for (int c = 0; namesWithPairs && c < int(names.size()); ++c)
            nameAt.push_back(2 + values + c);
        m_namesInOrder.reset(int(nameAt.size()), std::size_t(rows > 0 ? rows : largest));
        m_namesInSequence = namesWithPairs;
        bool added = !listWalk || table.addMerged(*listWalk, *joinedWalk, namesWithPairs ? &m_namesInOrder : nullptr, nameAt.data());
        while (added && !listWalk && pairs->step())
            if ((added = table.add(pairs->handle())) && namesWithPairs)
                m_namesInOrder.append(pairs->handle(), nameAt.data());
        if (!added) {
            m_namesInOrder.reset(0);
            m_namesInSequence = false;
            return false;
        }
    }
    const JoinLookup::Active active(table);
    // Else the walked table's primary key, when it alone names the records,
    // comes with its rowids where the index of its order ends with it; else
    // identifyListed reads it afterwards.
    QString keyText = join.keyText;
    std::vector<int> identityAt;
    if (namesWithPairs) {
        m_identityRead = IdentityRead::WithKeys;
    } else if (m_identityTables.size() == 1 && m_identityTables.front().key == listKey) {
        const QString withIdentity = joinKeysWithColumns(join, quoteIdentifiers(m_identityTables.front().names));
        if (withIdentity != keyText && takeWithoutLookups(keyText, withIdentity)) {
            for (int c = 1; c <= m_identityTables.front().count; ++c)
                identityAt.push_back(c);
            m_identityRead = IdentityRead::WithKeys;
        }
    }
    auto st = db().prepare(keyText);
    sqlite3_stmt *h = st->handle();
    keys.reserve(table.size() * std::size_t(m_keyWidth));
    // The keys of a row found in the table; false when it is not listed.
    // An identity read with the keys is appended by the caller.
    auto keysOf = [&](qint64 rowid) {
        qint64 joined;
        if (!table.find(rowid, joined))
            return false; // no joined row
        keys.push_back(join.listFirst ? rowid : joined);
        keys.push_back(join.listFirst ? joined : rowid);
        if (m_identityAt >= 0 && identityAt.empty()) // 0: identifyListed reads it
            keys.push_back(namesWithPairs ? qint64(table.number(rowid)) + 1 : 0);
        return true;
    };
    // The rows come in the list's order, the table is by rowid: its entries
    // are asked for a batch ahead (each would miss the cache), and the
    // batch's keys made once they are there.
    constexpr std::size_t Batch = 64;
    qint64 batch[Batch];
    std::size_t batched = 0;
    while (st->step()) {
        const qint64 rowid = sqlite3_column_int64(h, 0);
        if (!identityAt.empty()) {
            if (keysOf(rowid) && m_identityAt >= 0)
                keys.push_back(qint64(appendIdentity(h, identityAt.data())));
            continue;
        }
        table.prefetch(rowid);
        batch[batched++] = rowid;
        if (batched == Batch) {
            for (std::size_t i = 0; i < batched; ++i)
                keysOf(batch[i]);
            batched = 0;
        }
    }
    for (std::size_t i = 0; i < batched; ++i)
        keysOf(batch[i]);
    return true;
}

bool SqlQuery::keyGone(const qint64 *key) const
{
    const quint64 since = keyTakenAt(key);
    return m_changes && anyRowid(key, [&](int table, qint64 rowid) { return m_changes->insertedSince(table, rowid, since); });
}

bool SqlQuery::keyChangedSince(const qint64 *key, quint64 since) const
{
    if (!m_changes)
        return false;
    for (int table : m_readTables)
        if (m_changes->tableChangedSince(table, since))
            return true;
    // The missing side of an outer join may have found a row anywhere.
    if (nullsOf(key))
        return since != m_changes->now();
    return anyRowid(key, [&](int table, qint64 rowid) { return m_changes->changedSince(table, rowid, since); });
}

void SqlQuery::fetchByKeys(const qint64 *keys, int count, const char **rows, rowstore::Arena &arena)
{
    std::fill(rows, rows + count, nullptr);
    // A page of one table's close rowids (a list in rowid order, or in the
    // order rows were added) is read in one walk of its range; others by row.
    const int width = m_keyWidth;
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    if (m_keyCount == 1 && !m_plan.has(KeyPlan::NullableKeys) && !m_plan.rangeText.isEmpty() && count > 1) {
        for (int r = 0; r < count; ++r) {
            low = std::min(low, keys[std::ptrdiff_t(r) * width]);
            high = std::max(high, keys[std::ptrdiff_t(r) * width]);
        }
    }
    const bool range = low <= high && quint64(high) - quint64(low) < 2 * quint64(count);
    auto st = db().prepare(range ? m_plan.rangeText : m_plan.rowText);
    // The statement's own parameters (in its columns and joins), then the
    // keys; a reset keeps them bound for the next row.
    std::vector<int> keyAt(std::size_t(st->parameterCount()), -1);
    const int prefix = int(qstrlen(KeyParameterPrefix));
    for (int index = 1; index <= st->parameterCount(); ++index) {
        const QString name = st->parameterName(index);
        if (name.startsWith(QLatin1String(KeyParameterPrefix)))
            keyAt[std::size_t(index - 1)] = name.mid(prefix).toInt();
        else if (Param *p = FindParam(name); p && p->Bound())
            st->bindAt(index, p->Value());
        else
            error(QStringLiteral("No value for parameter '%1'").arg(name));
    }
    sqlite3_stmt *h = st->handle();
    // Where the columns stand, known once a row is stepped (a statement of an
    // older schema is prepared again by its first step).
    std::optional<RowLayout> layout;
    const int *columns = nullptr;
    auto stepped = [&] {
        if (!layout) {
            layout = layoutOf(h, range ? 1 : m_keyCount);
            columns = layout->asOpened ? nullptr : layout->columns.data();
        }
    };
    // A key left unbound would find the row of the key bound before it.
    const auto bound = [h](int rc) {
        if (rc != SQLITE_OK)
            throw engineErrorFromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(h))));
    };
    // One read transaction for the page: outside one, every step would take
    // and give back the file's shared lock and look for a hot journal. Inside
    // a caller's transaction the page joins it.
    Database &database = db();
    const bool ownRead = database.transactionDepth() == 0 && count > 1;
    if (ownRead)
        database.begin();
    {
        const auto undo = onFailure([&] {
            sqlite3_reset(h);
            if (ownRead)
                database.rollback();
        });
        if (range) {
            // Key 0 the range's first rowid, key 1 its last; the rowid
            // follows the statement's columns and finds the rows it lists.
            for (std::size_t i = 0; i < keyAt.size(); ++i)
                if (keyAt[i] >= 0)
                    bound(sqlite3_bind_int64(h, int(i) + 1, keyAt[i] == 0 ? low : high));
            auto wanted = std::vector<std::pair<qint64, int>>();
            wanted.reserve(std::size_t(count));
            for (int r = 0; r < count; ++r)
                if (!keyGone(keys + std::ptrdiff_t(r) * width))
                    wanted.emplace_back(keys[std::ptrdiff_t(r) * width], r);
            std::sort(wanted.begin(), wanted.end());
            while (st->step()) {
                stepped();
                const qint64 rowid = sqlite3_column_int64(h, layout->keys.front());
                auto at = std::lower_bound(wanted.begin(), wanted.end(), std::pair<qint64, int>(rowid, -1));
                if (at == wanted.end() || at->first != rowid)
                    continue; // in the range, not listed
                const char *row = rowstore::encode(arena, h, m_columnCount, columns);
                for (; at != wanted.end() && at->first == rowid; ++at)
                    if (sameRecord(h, keys + std::ptrdiff_t(at->second) * width, *layout))
                        rows[at->second] = row;
            }
            sqlite3_reset(h);
        } else {
            for (int r = 0; r < count; ++r) {
                const qint64 *key = keys + std::ptrdiff_t(r) * m_keyWidth;
                if (keyGone(key))
                    continue;
                const qint64 nulls = nullsOf(key);
                for (std::size_t i = 0; i < keyAt.size(); ++i) {
                    const int k = keyAt[i];
                    if (k < 0)
                        continue;
                    if (k >= m_keyCount || (nulls & (qint64(1) << k)))
                        bound(sqlite3_bind_null(h, int(i) + 1));
                    else
                        bound(sqlite3_bind_int64(h, int(i) + 1, key[k]));
                }
                if (st->step()) {
                    stepped();
                    const char *row = rowstore::encode(arena, h, m_columnCount, columns);
                    if (sameRecord(h, key, *layout))
                        rows[r] = row;
                }
                sqlite3_reset(h);
            }
        }
        // One look at other programs' commits a page, inside its read
        // transaction (never refused, and it sees what the rows were read
        // from): a row another program changed since the totals shows changed.
        if (m_changes)
            m_changes->lookAtOthers();
    }
    if (ownRead)
        database.commit();
}

void SqlQuery::closeCursor()
{
    m_stmt.reset();
    m_peeked.reset();
    m_watch.reset();
    m_identities.clear();
    m_namesInOrder.reset(0);
    m_namesInSequence = false;
}

bool SqlQuery::totalRows(const std::vector<int> &columns, std::vector<ListTotals::Sum> &totals)
{
    if (m_keyWidth == 0 || m_plan.totalsFrom.isEmpty())
        return false;
    // Read with the keys at this open: served once.
    if (!m_keyTotalsColumns.empty() && m_keyTotalsColumns == columns) {
        totals = std::move(m_keyTotals);
        m_keyTotalsColumns.clear();
        m_keyTotals.clear();
        return true;
    }
    QStringList aggregates;
    for (int column : columns) {
        if (column < 0 || column >= columnCount())
            return false;
        // A name that two result columns share cannot be named from outside.
        const QString name = this->column(column).name;
        int named = 0;
        columnNamed(name, &named);
        if (named > 1)
            return false;
        aggregates << QStringLiteral("vel_totals(") + quoteIdentifier(name) + QLatin1Char(')');
    }
    if (aggregates.isEmpty())
        return true;
    auto st = db().prepare(QStringLiteral("SELECT ") + aggregates.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                           + m_plan.totalsFrom);
    bindParams(*st);
    if (!st->step())
        return false;
    totals.assign(columns.size(), ListTotals::Sum());
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!ListTotals::totalsOf(st->value(int(i)).toByteArray(), totals[i]))
            return false;
    return true;
}

int SqlQuery::columnNamed(const QString &name, int *count) const
{
    int first = -1, named = 0;
    for (int i = 0; i < columnCount(); ++i)
        if (column(i).name.compare(name, Qt::CaseInsensitive) == 0 && named++ == 0)
            first = i;
    if (count)
        *count = named;
    return first;
}

QString SqlQuery::generatedStatement(UpdateKind kind)
{
    if (!m_keyColumns) {
        auto st = db().prepare(QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk > 0 ORDER BY pk"));
        st->bind(QStringLiteral("t"), m_liveTable);
        QStringList names;
        while (st->step())
            names << st->value(0).toString();
        m_keyColumns = names;
    }
    const QString table = quoteIdentifier(m_liveTable);
    QStringList keyParts;
    for (const QString &k : std::as_const(*m_keyColumns)) {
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

void SqlQuery::applyChange(UpdateKind kind, const char *newRow, const char *oldRow)
{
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
    if (plan.text != text) {
        plan.text.clear(); // until it is worked out whole
        plan.sources.assign(std::size_t(st->parameterCount()), ParamSource());
        for (int index = 1; index <= st->parameterCount(); ++index) {
            ParamSource &source = plan.sources[std::size_t(index - 1)];
            const QString name = st->parameterName(index);
            if (name.isEmpty())
                continue;
            if (!m_updateObject) {
                source.kind = name.startsWith('O') ? ParamSource::OldColumn : ParamSource::NewColumn;
                source.column = name.mid(1).toInt();
            } else {
                int col = -1;
                if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) && (col = columnNamed(name.mid(4))) >= 0) {
                    source.kind = ParamSource::OldColumn;
                } else if ((col = columnNamed(name)) >= 0) {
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
        plan.text = text;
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
    return sqlite3_changes(db().handle());
}
