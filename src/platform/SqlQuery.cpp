#include "platform/SqlQuery.h"

#include "platform/ScopeGuards.h"
#include "platform/UpdateSql.h"
#include "platform/JoinLookup.h"

#include <QRegularExpression>
#include <cstdint>
#include <limits>
#include <optional>
#include <sqlite3.h>

namespace {

// A key of no row: the missing side of an outer join.
constexpr qint64 NoKey = std::numeric_limits<qint64>::min();
// The row statement's parameters that take the keys: the prefix and the key's place.
constexpr const char *KeyParameter = "VEL_KEY_";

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
    m_stmt = db().prepare(text);
    m_columnCount = m_stmt->columnCount();
    if (m_columnCount == 0) {
        m_stmt.reset();
        error(QStringLiteral("The statement returns no rows; run it with ExecSQL"));
    }
    bindParams(*m_stmt);
    bool typed = true;
    for (int i = 0; i < m_columnCount && typed; ++i)
        typed = !m_stmt->columnDeclType(i).trimmed().isEmpty();
    const bool keyed = !m_uniDirectional && planKeys(text);
    if (!typed || !keyed) {
        // Expressions are typed by their first value.
        m_peekHasRow = m_stmt->step();
        m_peeked = true;
    }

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
    if (keyed)
        m_stmt.reset(); // its rows are read by key
}

const char *SqlQuery::fetchRow(rowstore::Arena &arena)
{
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

int SqlQuery::readKeys(std::vector<qint64> &keys)
{
    keys.clear();
    if (m_keyWidth == 0)
        return 0;
    if (readJoinedKeys(keys))
        return m_keyWidth;
    // A walk over every row of a large joined list that cannot be read in two
    // walks probes the joined table's index once a row: from its 100,000th
    // row on, a page cache of 32 MB (SQLite's default holds 2 MB) keeps such
    // an index in memory, and is given back afterwards. A smaller list does
    // not pay for the new pages; a single table is read in order and gains
    // nothing from it.
    const std::size_t largeList = largeListRows();
    std::optional<RaisedPageCache> largeCache; // given back when the read ends, however
    auto st = db().prepare(m_keyText);
    bindParams(*st);
    sqlite3_stmt *h = st->handle();
    while (st->step()) {
        for (int i = 0; i < m_keyWidth; ++i)
            keys.push_back(sqlite3_column_type(h, i) == SQLITE_NULL ? NoKey : sqlite3_column_int64(h, i));
        if (m_keyWidth > 1 && keys.size() == largeList * std::size_t(m_keyWidth))
            largeCache.emplace(db(), 32768);
    }
    return m_keyWidth;
}

// The keys of a large list of two tables joined on one column: the join
// read without an order, then the walked table alone in the list's order
// (see JoinLookup). False when the list is small (probes in the order cost
// less than a second walk), its rowids lie far apart, or a row finds two
// joined rows; then the keys come from the one statement.
bool SqlQuery::readJoinedKeys(std::vector<qint64> &keys)
{
    if (m_joinKeyText.isEmpty())
        return false;
    const qint64 largest = db().scalar(m_listSizeText).toLongLong();
    if (largest < qint64(largeListRows()))
        return false;
    JoinLookup::Table table;
    {
        auto pairs = db().prepare(m_joinPairsText);
        const qint64 joinedLargest = db().scalar(m_joinedSizeText).toLongLong();
        const int values = pairs->columnCount() - 2;
        // Each walked row is listed once at most (add refuses a second), so
        // the walked table's rows bound the rows listed; counted only when
        // the table would take more than a little memory.
        const qint64 rows = JoinLookup::Table::bytesFor(largest, joinedLargest, values) > JoinLookup::Table::FreeBytes
                                ? db().scalar(m_listRowsText).toLongLong()
                                : -1;
        if (!table.reserve(largest, joinedLargest, values, rows))
            return false;
        while (pairs->step())
            if (!table.add(pairs->handle()))
                return false;
    }
    const JoinLookup::Active active(table);
    auto st = db().prepare(m_joinKeyText);
    sqlite3_stmt *h = st->handle();
    keys.reserve(table.size() * 2);
    while (st->step()) {
        const qint64 rowid = sqlite3_column_int64(h, 0);
        qint64 joined;
        if (!table.find(rowid, joined))
            continue; // no joined row: not listed
        keys.push_back(m_joinListFirst ? rowid : joined);
        keys.push_back(m_joinListFirst ? joined : rowid);
    }
    return true;
}

void SqlQuery::fetchByKeys(const qint64 *keys, int count, const char **rows, rowstore::Arena &arena)
{
    // A page of a list of one table whose rowids lie close together (a list
    // in the table's own order, or in an order the rows were added in) is
    // read in one walk of its rowid range; any other page row by row.
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    if (m_keyWidth == 1 && !m_rangeText.isEmpty() && count > 1) {
        for (int r = 0; r < count; ++r) {
            low = std::min(low, keys[r]);
            high = std::max(high, keys[r]);
        }
    }
    const bool range = low != NoKey && low <= high && quint64(high) - quint64(low) < 2 * quint64(count);
    auto st = db().prepare(range ? m_rangeText : m_rowText);
    // The statement's own parameters (in its columns and joins), then the keys.
    std::vector<int> keyAt(std::size_t(st->parameterCount()), -1);
    for (int index = 1; index <= st->parameterCount(); ++index) {
        const QString name = st->parameterName(index);
        if (name.startsWith(QLatin1String(KeyParameter)))
            keyAt[std::size_t(index - 1)] = name.mid(int(qstrlen(KeyParameter))).toInt();
        else if (Param *p = FindParam(name); p && p->Bound())
            st->bindAt(index, p->Value());
        else
            error(QStringLiteral("No value for parameter '%1'").arg(name));
    }
    sqlite3_stmt *h = st->handle();
    // One read transaction for the page: outside one, every step would take
    // and give back the file's shared lock and look for a hot journal. Each
    // read still sees what the database holds now (another window's writes
    // included); inside a caller's transaction the page simply joins it.
    Database &database = db();
    const bool ownRead = database.transactionDepth() == 0 && count > 1;
    if (ownRead)
        database.begin();
    {
        const auto undo = onFailure([&] {
            st->reset();
            if (ownRead)
                database.rollback();
        });
        if (range) {
            // Key 0 the range's first rowid, key 1 its last; the rowid
            // follows the statement's columns and finds the rows it lists.
            for (std::size_t i = 0; i < keyAt.size(); ++i)
                if (keyAt[i] >= 0)
                    sqlite3_bind_int64(h, int(i) + 1, keyAt[i] == 0 ? low : high);
            auto wanted = std::vector<std::pair<qint64, int>>(std::size_t(count));
            for (int r = 0; r < count; ++r)
                wanted[std::size_t(r)] = {keys[r], r};
            std::sort(wanted.begin(), wanted.end());
            std::fill(rows, rows + count, nullptr);
            while (st->step()) {
                const qint64 rowid = sqlite3_column_int64(h, m_columnCount);
                auto at = std::lower_bound(wanted.begin(), wanted.end(), std::pair<qint64, int>(rowid, -1));
                if (at == wanted.end() || at->first != rowid)
                    continue; // in the range, not listed
                const char *row = rowstore::encode(arena, h, m_columnCount);
                for (; at != wanted.end() && at->first == rowid; ++at)
                    rows[at->second] = row;
            }
            st->reset();
        } else {
            for (int r = 0; r < count; ++r) {
                const qint64 *key = keys + std::ptrdiff_t(r) * m_keyWidth;
                for (std::size_t i = 0; i < keyAt.size(); ++i) {
                    if (keyAt[i] < 0)
                        continue;
                    const qint64 k = key[keyAt[i]];
                    if (k == NoKey)
                        sqlite3_bind_null(h, int(i) + 1);
                    else
                        sqlite3_bind_int64(h, int(i) + 1, k);
                }
                rows[r] = st->step() ? rowstore::encode(arena, h, m_columnCount) : nullptr;
                st->reset();
            }
        }
    }
    if (ownRead)
        database.commit();
}

quint64 SqlQuery::writeCount() const
{
    return db().isOpen() ? quint64(sqlite3_total_changes64(db().handle())) : 0;
}

void SqlQuery::closeCursor()
{
    m_stmt.reset();
    m_peeked = false;
}

namespace {

struct Token
{
    enum Kind { Word, Quoted, Group, Other } kind;
    qsizetype start;
    qsizetype end;
};

// The tokens of a statement at its own level: words, quoted names and
// literals, parenthesised parts (one token each), other characters;
// comments and spaces left out.
std::vector<Token> tokensOf(const QString &sql)
{
    std::vector<Token> out;
    const qsizetype n = sql.size();
    auto skipQuoted = [&](qsizetype i) {
        const QChar close = sql[i] == u'[' ? QChar(u']') : sql[i];
        for (++i; i < n && sql[i] != close; ++i) {
        }
        return std::min(i + 1, n);
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype e = sql.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const qsizetype e = skipQuoted(i);
            out.push_back({Token::Quoted, i, e});
            i = e;
        } else if (c == u'(') {
            qsizetype j = i;
            for (int depth = 0; j < n; ++j) {
                const QChar d = sql[j];
                if (d == u'\'' || d == u'"' || d == u'`' || d == u'[') {
                    j = skipQuoted(j) - 1;
                } else if (d == u'(') {
                    ++depth;
                } else if (d == u')' && --depth == 0) {
                    break;
                }
            }
            j = std::min(j + 1, n);
            out.push_back({Token::Group, i, j});
            i = j;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            out.push_back({Token::Word, i, j});
            i = j;
        } else {
            out.push_back({Token::Other, i, i + 1});
            ++i;
        }
    }
    return out;
}

// Where the statement's own closing ORDER BY starts (outside parentheses,
// literals and comments), or -1 when it has none or a LIMIT or OFFSET follows
// it (then the order decides which rows there are).
qsizetype trailingOrderBy(const QString &sql)
{
    const std::vector<Token> t = tokensOf(sql);
    auto word = [&](std::size_t i, QLatin1String w) {
        return i < t.size() && t[i].kind == Token::Word
               && QStringView(sql).mid(t[i].start, t[i].end - t[i].start).compare(w, Qt::CaseInsensitive) == 0;
    };
    qsizetype order = -1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (word(i, QLatin1String("ORDER")) && word(i + 1, QLatin1String("BY")))
            order = t[i].start;
        else if (order >= 0 && (word(i, QLatin1String("LIMIT")) || word(i, QLatin1String("OFFSET"))))
            return -1;
    }
    return order;
}

struct JoinPlan
{
    QString pairsText;    // the walked and the joined rowid of each row, and the values the order needs
    QString keyText;      // the walked table's rowids in the list's order
    QString listSizeText; // the walked table's largest rowid
    QString listRowsText; // and its rows
    QString joinedSizeText; // and the joined table's
    bool listFirst;       // the walked table comes first in FROM
};

// The key statements of a list of two tables joined on one column each:
//   SELECT ... FROM T1 [a], T2 [b] WHERE a.x = b.y ORDER BY terms
// The pairs of rowids come from the join without its order (with the joined
// table's values the order names); then the table the first order term
// names is walked alone in the order, and finds its joined rows in a
// JoinLookup::Table (see there). Null when the statement has another form or
// an order term is not a plain column.
std::optional<JoinPlan> joinPlanOf(const QString &body, const std::vector<Token> &t, int from,
                                            sqlite3 *db, sqlite3_stmt *stmt)
{
    const int n = int(t.size());
    auto textOf = [&](int i) { return body.mid(t[std::size_t(i)].start, t[std::size_t(i)].end - t[std::size_t(i)].start); };
    auto isWord = [&](int i) { return i >= 0 && i < n && t[std::size_t(i)].kind == Token::Word; };
    auto word = [&](int i) { return isWord(i) ? textOf(i).toUpper() : QString(); };
    auto isChar = [&](int i, char c) { return i < n && t[std::size_t(i)].kind == Token::Other && textOf(i) == QLatin1Char(c); };
    static const QStringList reserved = {QStringLiteral("AS"), QStringLiteral("JOIN"), QStringLiteral("ON"),
                                         QStringLiteral("USING"), QStringLiteral("NATURAL"), QStringLiteral("LEFT"),
                                         QStringLiteral("RIGHT"), QStringLiteral("FULL"), QStringLiteral("OUTER"),
                                         QStringLiteral("INNER"), QStringLiteral("CROSS"), QStringLiteral("INDEXED"),
                                         QStringLiteral("NOT"), QStringLiteral("WHERE")};
    // FROM T1 [[AS] a] , T2 [[AS] b] WHERE
    struct Item
    {
        QString table, name, text; // the table, the name its columns are qualified by, the FROM text
    };
    std::vector<Item> items;
    int k = from + 1;
    for (int item = 0; item < 2; ++item) {
        if (!isWord(k) || reserved.contains(word(k)))
            return std::nullopt;
        const int first = k;
        Item it;
        it.table = it.name = textOf(k++);
        if (word(k) == QLatin1String("AS"))
            ++k;
        if (isWord(k) && !reserved.contains(word(k)))
            it.name = textOf(k++);
        else if (k > first + 1)
            return std::nullopt; // AS without a name
        it.text = body.mid(t[std::size_t(first)].start, t[std::size_t(k - 1)].end - t[std::size_t(first)].start);
        items.push_back(it);
        if (item == 0 && !isChar(k++, ','))
            return std::nullopt;
    }
    if (items[0].name.compare(items[1].name, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    auto itemNamed = [&](const QString &name) {
        for (int i = 0; i < 2; ++i)
            if (items[std::size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    auto column = [&](int item, const QString &name) {
        return sqlite3_table_column_metadata(db, nullptr, items[std::size_t(item)].table.toUtf8().constData(),
                                             name.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr, nullptr)
               == SQLITE_OK;
    };
    // WHERE a.x = b.y ORDER BY
    if (word(k) != QLatin1String("WHERE") || !isWord(k + 1) || !isChar(k + 2, '.') || !isWord(k + 3) || !isChar(k + 4, '=')
        || !isWord(k + 5) || !isChar(k + 6, '.') || !isWord(k + 7) || word(k + 8) != QLatin1String("ORDER")
        || word(k + 9) != QLatin1String("BY"))
        return std::nullopt;
    const int left = itemNamed(textOf(k + 1));
    const int right = itemNamed(textOf(k + 5));
    if (left < 0 || right < 0 || left == right)
        return std::nullopt;
    const QString fromWhere = body.mid(t[std::size_t(from)].start, t[std::size_t(k + 8)].start - t[std::size_t(from)].start);
    // The order terms: [name.]column [COLLATE name] [ASC|DESC] [NULLS FIRST|LAST]
    struct Term
    {
        int item;
        QString column;
        int end;  // the token after the column
        int stop; // the token after the term
    };
    std::vector<Term> terms;
    k += 10;
    while (k < n) {
        Term term;
        if (!isWord(k))
            return std::nullopt;
        if (isChar(k + 1, '.')) {
            term.item = itemNamed(textOf(k));
            if (term.item < 0 || !isWord(k + 2))
                return std::nullopt;
            term.column = textOf(k + 2);
            if (!column(term.item, term.column))
                return std::nullopt;
            k += 3;
        } else {
            term.column = textOf(k);
            const bool in0 = column(0, term.column);
            const bool in1 = column(1, term.column);
            if (in0 == in1)
                return std::nullopt;
            term.item = in0 ? 0 : 1;
            // A result column of that name that is something else: the order would name it.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const char *origin = sqlite3_column_origin_name(stmt, c);
                const char *table = sqlite3_column_table_name(stmt, c);
                if (QString::fromUtf8(sqlite3_column_name(stmt, c)).compare(term.column, Qt::CaseInsensitive) == 0
                    && (!origin || !table || term.column.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) != 0
                        || items[std::size_t(term.item)].table.compare(QString::fromUtf8(table), Qt::CaseInsensitive) != 0))
                    return std::nullopt;
            }
            k += 1;
        }
        term.end = k;
        if (word(k) == QLatin1String("COLLATE")) {
            if (!isWord(k + 1))
                return std::nullopt;
            k += 2;
        }
        if (word(k) == QLatin1String("ASC") || word(k) == QLatin1String("DESC"))
            ++k;
        if (word(k) == QLatin1String("NULLS")) {
            if (word(k + 1) != QLatin1String("FIRST") && word(k + 1) != QLatin1String("LAST"))
                return std::nullopt;
            k += 2;
        }
        term.stop = k;
        terms.push_back(term);
        if (k < n && (!isChar(k++, ',') || k == n))
            return std::nullopt; // LIMIT, OFFSET, anything else, or a trailing comma
    }
    if (terms.empty())
        return std::nullopt;
    const int list = terms.front().item;
    const Item &listItem = items[std::size_t(list)];
    const Item &joinedItem = items[std::size_t(1 - list)];
    const QString rowid = listItem.name + QStringLiteral(".rowid");
    QStringList joinedColumns; // read with the pairs
    QStringList order;
    for (const Term &term : terms) {
        const QString modifiers = term.stop > term.end ? QLatin1Char(' ') + body.mid(t[std::size_t(term.end)].start,
                                                                                    t[std::size_t(term.stop - 1)].end - t[std::size_t(term.end)].start)
                                                       : QString();
        if (term.item == list) {
            order << listItem.name + QLatin1Char('.') + term.column + modifiers;
            continue;
        }
        qsizetype at = -1;
        for (qsizetype c = 0; c < joinedColumns.size(); ++c)
            if (joinedColumns[c].compare(term.column, Qt::CaseInsensitive) == 0)
                at = c;
        if (at < 0) {
            at = joinedColumns.size();
            joinedColumns << term.column;
        }
        order << QStringLiteral("vel_joined(%1, %2)").arg(rowid).arg(at) + modifiers;
    }
    JoinPlan plan;
    QString pairColumns = rowid + QStringLiteral(", ") + joinedItem.name + QStringLiteral(".rowid");
    for (const QString &c : std::as_const(joinedColumns))
        pairColumns += QStringLiteral(", ") + joinedItem.name + QLatin1Char('.') + c;
    plan.pairsText = QStringLiteral("SELECT ") + pairColumns + QLatin1Char('\n') + fromWhere;
    plan.keyText = QStringLiteral("SELECT ") + rowid + QStringLiteral("\nFROM ") + listItem.text + QStringLiteral("\nORDER BY ")
                   + order.join(QStringLiteral(", "));
    plan.listSizeText = QStringLiteral("SELECT max(") + rowid + QStringLiteral(") FROM ") + listItem.text;
    plan.listRowsText = QStringLiteral("SELECT count(*) FROM ") + listItem.text;
    plan.joinedSizeText = QStringLiteral("SELECT max(") + joinedItem.name + QStringLiteral(".rowid) FROM ") + joinedItem.text;
    plan.listFirst = list == 0;
    return plan;
}

} // namespace

bool SqlQuery::planKeys(const QString &text)
{
    m_keyText.clear();
    m_rowText.clear();
    m_rangeText.clear();
    m_keyWidth = 0;
    m_joinPairsText.clear();
    m_joinKeyText.clear();
    m_listSizeText.clear();
    m_listRowsText.clear();
    m_joinedSizeText.clear();
    QString body = text.trimmed();
    while (body.endsWith(';'))
        body.chop(1);
    const std::vector<Token> t = tokensOf(body);
    const int n = int(t.size());
    auto word = [&](int i) {
        return i < n && t[std::size_t(i)].kind == Token::Word
                   ? body.mid(t[std::size_t(i)].start, t[std::size_t(i)].end - t[std::size_t(i)].start).toUpper()
                   : QString();
    };
    auto is = [&](int i, Token::Kind kind) { return i < n && t[std::size_t(i)].kind == kind; };
    auto textOf = [&](int i) { return body.mid(t[std::size_t(i)].start, t[std::size_t(i)].end - t[std::size_t(i)].start); };
    static const QStringList aggregates = {QStringLiteral("COUNT"), QStringLiteral("SUM"), QStringLiteral("TOTAL"),
                                           QStringLiteral("AVG"), QStringLiteral("MIN"), QStringLiteral("MAX"),
                                           QStringLiteral("GROUP_CONCAT")};
    static const QStringList noKeys = {QStringLiteral("GROUP"), QStringLiteral("HAVING"), QStringLiteral("WINDOW"),
                                       QStringLiteral("UNION"), QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
                                       QStringLiteral("VALUES")};
    static const QStringList clauseEnd = {QStringLiteral("WHERE"), QStringLiteral("ORDER"), QStringLiteral("LIMIT")};
    static const QStringList joins = {QStringLiteral("NATURAL"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
                                      QStringLiteral("FULL"), QStringLiteral("OUTER"), QStringLiteral("INNER"),
                                      QStringLiteral("CROSS"), QStringLiteral("JOIN")};
    static const QStringList notAlias = {QStringLiteral("ON"), QStringLiteral("USING"), QStringLiteral("INDEXED"),
                                         QStringLiteral("NOT")};
    if (word(0) != QLatin1String("SELECT"))
        return false;
    int i = 1;
    if (word(i) == QLatin1String("DISTINCT"))
        return false;
    if (word(i) == QLatin1String("ALL"))
        ++i;
    const int select = i;
    int from = select;
    while (from < n && word(from) != QLatin1String("FROM"))
        ++from;
    if (from >= n || from == select)
        return false;
    for (int k = select; k < from; ++k)
        if (aggregates.contains(word(k)) && is(k + 1, Token::Group))
            return false;
    int end = from + 1;
    while (end < n && !clauseEnd.contains(word(end))) {
        if (noKeys.contains(word(end)))
            return false;
        ++end;
    }
    for (int k = end; k < n; ++k)
        if (noKeys.contains(word(k)))
            return false;

    // The tables of FROM, each by its alias (or its name as written).
    QStringList tables;
    int k = from + 1;
    while (k < end) {
        while (k < end && joins.contains(word(k)))
            ++k;
        if (k >= end || !(is(k, Token::Word) || is(k, Token::Quoted)))
            return false; // a sub-select or nothing
        QString name = textOf(k++);
        if (k + 1 < end && is(k, Token::Other) && textOf(k) == QLatin1String(".")) {
            name += QLatin1Char('.') + textOf(k + 1);
            k += 2;
        }
        if (is(k, Token::Group))
            return false; // a table-valued function
        QString alias;
        if (word(k) == QLatin1String("AS") && k + 1 < end) {
            alias = textOf(k + 1);
            k += 2;
        } else if (k < end && (is(k, Token::Quoted) || (is(k, Token::Word) && !joins.contains(word(k))
                                                           && !notAlias.contains(word(k))))) {
            alias = textOf(k++);
        }
        tables << (alias.isEmpty() ? name : alias);
        while (k < end && !(is(k, Token::Other) && textOf(k) == QLatin1String(",")) && !joins.contains(word(k)))
            ++k;
        if (k < end && textOf(k) == QLatin1String(","))
            ++k;
    }
    if (tables.isEmpty())
        return false;
    QStringList keys, conditions;
    for (int q = 0; q < tables.size(); ++q) {
        keys << tables[q] + QStringLiteral(".rowid");
        conditions << QStringLiteral("%1.rowid IS :%2%3").arg(tables[q], QLatin1String(KeyParameter)).arg(q);
    }
    const qsizetype fromAt = t[std::size_t(from)].start;
    const qsizetype fromEnd = end < n ? t[std::size_t(end)].start : body.size();
    // With a condition, the keys are found by it first and then sorted: walking
    // an order's index and reading every row to test the condition costs
    // many times more whenever the condition can use no index. Conditions
    // that only join the tables (`X.a = Y.b`) keep the order's index: every
    // row is listed anyway, and the index gives them in order without a sort.
    // Not so under CROSS JOIN, which holds SQLite to the written table order:
    // walking the first table's order there reads every row of that table.
    QString rest = body.mid(fromAt);
    int order = end;
    while (order + 1 < n && !(word(order) == QLatin1String("ORDER") && word(order + 1) == QLatin1String("BY")))
        ++order;
    auto onlyJoins = [&] {
        for (int k = from + 1; k < end; ++k)
            if (word(k) == QLatin1String("CROSS"))
                return false;
        // Each condition between the ANDs: name . column = name . column, two names.
        int c = end + 1;
        while (c < order) {
            auto at = [&](int k, QLatin1String text) { return k < order && is(k, Token::Other) && textOf(k) == text; };
            const bool join = is(c, Token::Word) && at(c + 1, QLatin1String(".")) && is(c + 2, Token::Word)
                              && at(c + 3, QLatin1String("=")) && is(c + 4, Token::Word) && at(c + 5, QLatin1String("."))
                              && is(c + 6, Token::Word) && word(c) != word(c + 4);
            if (!join)
                return false;
            c += 7;
            if (c < order && word(c) != QLatin1String("AND"))
                return false;
            ++c;
        }
        return c > end + 1;
    };
    // An order term that is a result column's name, where that column is not
    // the table column of that name, sorts by the result column (SQLite looks
    // a bare name up among the result columns first). The key statement then
    // carries the statement's own columns, so that the name means the same,
    // and leaves such a term as it stands.
    auto namesResultColumn = [&](int k) {
        if (!m_stmt || !(is(k, Token::Word) || is(k, Token::Quoted)) || (k + 1 < n && is(k + 1, Token::Other) && textOf(k + 1) == QLatin1String("."))
            || is(k + 1, Token::Group))
            return false;
        QString name = textOf(k);
        if (is(k, Token::Quoted))
            name = name.mid(1, name.size() - 2);
        sqlite3_stmt *h = m_stmt->handle();
        for (int c = 0; c < sqlite3_column_count(h); ++c) {
            if (QString::fromUtf8(sqlite3_column_name(h, c)).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const char *origin = sqlite3_column_origin_name(h, c);
            return !origin || name.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) != 0;
        }
        return false;
    };
    bool orderNamesResult = false;
    if (order + 1 < n) {
        bool termStart = true;
        for (int k = order + 2; k < n && word(k) != QLatin1String("LIMIT"); ++k) {
            if (termStart && namesResultColumn(k))
                orderNamesResult = true;
            termStart = is(k, Token::Other) && textOf(k) == QLatin1String(",");
        }
    }
    if (word(end) == QLatin1String("WHERE") && order + 1 < n && !onlyJoins()) {
        int stop = order + 2;
        while (stop < n && word(stop) != QLatin1String("LIMIT"))
            ++stop;
        QStringList terms;
        int termStart = order + 2;
        for (int k2 = order + 2; k2 <= stop; ++k2) {
            if (k2 == stop || (is(k2, Token::Other) && textOf(k2) == QLatin1String(","))) {
                if (k2 > termStart)
                    terms << (namesResultColumn(termStart) ? QString() : QStringLiteral("+"))
                                 + body.mid(t[std::size_t(termStart)].start,
                                            t[std::size_t(k2 - 1)].end - t[std::size_t(termStart)].start);
                termStart = k2 + 1;
            }
        }
        const qsizetype orderAt = t[std::size_t(order)].start - fromAt;
        const qsizetype stopAt = (stop < n ? t[std::size_t(stop)].start : body.size()) - fromAt;
        rest = rest.left(orderAt) + QStringLiteral("ORDER BY ") + terms.join(QStringLiteral(", ")) + QLatin1Char('\n')
               + rest.mid(stopAt);
    }
    // Without an order the rows come in the order of the plan SQLite makes for
    // the statement's own columns: the key statement asks for them too, so that
    // SQLite makes the same plan (the keys alone might come from another index).
    // An order that names a result column needs them as well (above).
    QString keyColumns = keys.join(QStringLiteral(", "));
    if (order + 1 >= n || orderNamesResult)
        keyColumns += QStringLiteral(", ") + body.mid(t[std::size_t(select)].start, fromAt - t[std::size_t(select)].start);
    // The clauses stand on lines of their own, so that a closing comment cannot swallow them.
    const QString keyText = QStringLiteral("SELECT ") + keyColumns + QLatin1Char('\n') + rest;
    const QString rowText = QStringLiteral("SELECT ") + body.mid(t[std::size_t(select)].start, fromEnd - t[std::size_t(select)].start)
                            + QStringLiteral("\nWHERE ") + conditions.join(QStringLiteral(" AND "));
    // One table: a page of close rowids is read as one range, each row's
    // rowid after the statement's columns.
    const QString rangeText = tables.size() != 1
                                  ? QString()
                                  : QStringLiteral("SELECT ") + body.mid(t[std::size_t(select)].start, fromAt - t[std::size_t(select)].start)
                                        + QStringLiteral(", ") + keys[0] + QLatin1Char('\n')
                                        + body.mid(fromAt, fromEnd - fromAt)
                                        + QStringLiteral("\nWHERE %1 BETWEEN :%2%3 AND :%2%4")
                                              .arg(keys[0], QLatin1String(KeyParameter))
                                              .arg(0)
                                              .arg(1);
    try {
        // Both must prepare, and give the statement's columns.
        db().prepare(keyText);
        if (db().prepare(rowText)->columnCount() != m_columnCount)
            return false;
        if (!rangeText.isEmpty() && db().prepare(rangeText)->columnCount() != m_columnCount + 1)
            return false;
    } catch (const EngineError &) {
        return false;
    }
    m_keyText = keyText;
    m_rowText = rowText;
    m_rangeText = rangeText;
    m_keyWidth = int(tables.size());
    if (tables.size() == 2 && m_stmt) {
        if (const std::optional<JoinPlan> plan = joinPlanOf(body, t, from, db().handle(), m_stmt->handle())) {
            try {
                db().prepare(plan->pairsText);
                db().prepare(plan->keyText);
                m_joinPairsText = plan->pairsText;
                m_joinKeyText = plan->keyText;
                m_listSizeText = plan->listSizeText;
                m_listRowsText = plan->listRowsText;
                m_joinedSizeText = plan->joinedSizeText;
                m_joinListFirst = plan->listFirst;
            } catch (const EngineError &) {
            }
        }
    }
    return true;
}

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

bool SqlQuery::totalRows(int column, Totals &totals)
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
