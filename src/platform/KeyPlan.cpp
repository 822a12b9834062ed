/*
 * Plans how to list a SELECT's rows by key: the statement body is tokenized into Parsed, planKeys
 * finds FROM, WHERE and ORDER BY at depth zero, collects the FROM items, and builds statement
 * texts that add each table's rowid after the select list as vel_key_N. A form it cannot key gives
 * a plan whose `whole` holds the reason. Otherwise it picks rules: rowid order, the statement's
 * own order, sorting after finding, range reads and, through joinPlanOf, a join read as two walks.
 * The remaining functions splice extra columns into those texts, compare query plans, and ask
 * SQLite for the facts planKeys needs (result column origins, EXPLAIN QUERY PLAN, tableHasColumn),
 * which statementFacts gathers from the prepared statement beforehand.
 */
#include "platform/KeyPlan.h"
#include "platform/SqlTokens.h"

#include <QSet>
#include <algorithm>
#include <sqlite3.h>

namespace {

using SqlTokens::Kind;
using SqlTokens::Token;

// The significant tokens of a statement's body, each with the depth of
// parentheses it stands at, and whether it lies inside a sub-select.
class Parsed
{
public:
    // Each closing parenthesis is stored at its opening one's depth, since depth is lowered before
    // the push and raised only after it. In "f(a)", f, ( and ) stand at 0 and a at 1, and
    // closing() depends on that. An unmatched ')' is clamped to depth 0 rather than going
    // negative.
    explicit Parsed(const QString &body) : m_s(body)
    {
        int depth = 0;
        for (const Token &t : SqlTokens::tokenize(body)) {
            if (!SqlTokens::isSignificant(t))
                continue;
            if (t.kind == Kind::Punct && body[t.begin] == u')')
                depth = std::max(depth - 1, 0);
            m_t.push_back(t);
            m_depth.push_back(depth);
            if (t.kind == Kind::Punct && body[t.begin] == u'(')
                ++depth;
        }
        // Sub-selects: a parenthesis opened by SELECT, WITH or VALUES, to its close.
        m_inSelect.assign(m_t.size(), false);
        // The marks cover the '(' and its matching ')'. An unclosed one marks everything to the
        // end, because closing() then returns size(). Nested sub-selects are simply marked again.
        for (int i = 0; i < size(); ++i) {
            if (!isPunct(i, u'(') || !(isWord(i + 1, "SELECT") || isWord(i + 1, "WITH") || isWord(i + 1, "VALUES")))
                continue;
            const int close = closing(i);
            for (int k = i; k <= close && k < size(); ++k)
                m_inSelect[std::size_t(k)] = true;
        }
    }

    int size() const { return int(m_t.size()); }
    int depth(int i) const { return m_depth[std::size_t(i)]; }
    bool inSelect(int i) const { return m_inSelect[std::size_t(i)]; }
    const Token &token(int i) const { return m_t[std::size_t(i)]; }
    QString text(int i) const { return m_s.mid(token(i).begin, token(i).end - token(i).begin); }
    // The text from the start of token a to the end of token b - 1.
    QString span(int a, int b) const { return b > a ? m_s.mid(token(a).begin, token(b - 1).end - token(a).begin) : QString(); }
    Kind kind(int i) const { return token(i).kind; }
    bool isWord(int i, const char *w) const
    {
        // The bounds check lets callers probe i + 1, i + 2 and so on past either end without
        // testing first.
        return i >= 0 && i < size() && kind(i) == Kind::Word && text(i).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    // Words come back in upper case, so callers compare them with upper-case literals. Anything
    // that is not a word gives an empty string, which matches none of them.
    QString word(int i) const { return i >= 0 && i < size() && kind(i) == Kind::Word ? text(i).toUpper() : QString(); }
    bool isPunct(int i, char16_t c) const
    {
        return i >= 0 && i < size() && kind(i) == Kind::Punct && m_s[token(i).begin] == c;
    }
    bool isOp(int i, const char *op) const { return i >= 0 && i < size() && kind(i) == Kind::Op && text(i) == QLatin1String(op); }
    bool isName(int i) const { return i >= 0 && i < size() && (kind(i) == Kind::Word || kind(i) == Kind::QuotedName); }
    // A name without its quotes (doubled quotes made single).
    QString nameOf(int i) const
    {
        const QString t = text(i);
        if (kind(i) != Kind::QuotedName || t.size() < 2)
            return t;
        QString inner = t.mid(1, t.size() - 2);
        if (t[0] == u'"' || t[0] == u'`')
            inner.replace(QString(2, t[0]), QString(t[0]));
        return inner;
    }
    // The token closing the parenthesis opened at i (size() when it is not closed).
    int closing(int i) const
    {
        // The first ')' found at i's own depth is the one that closes i, because inner parentheses
        // sit deeper and their closes carry their openings' depth.
        for (int k = i + 1; k < size(); ++k)
            if (depth(k) == depth(i) && isPunct(k, u')'))
                return k;
        return size();
    }

private:
    QString m_s;
    std::vector<Token> m_t;
    std::vector<int> m_depth;
    std::vector<bool> m_inSelect;
};

// The words that can make up a join operator. planKeys counts them in FROM, and joinPlanOf's
// caller refuses any plan that used one.
bool joinWord(const QString &upper)
{
    return upper == QLatin1String("NATURAL") || upper == QLatin1String("LEFT") || upper == QLatin1String("RIGHT")
           || upper == QLatin1String("FULL") || upper == QLatin1String("OUTER") || upper == QLatin1String("INNER")
           || upper == QLatin1String("CROSS") || upper == QLatin1String("JOIN");
}

// Words that end a FROM item, or join two, and so are never a table's alias.
bool reservedInFrom(const QString &upper)
{
    // The set is built once, at the first call.
    static const QSet<QString> words = {
        QStringLiteral("AS"),    QStringLiteral("ON"),     QStringLiteral("USING"),  QStringLiteral("INDEXED"),
        QStringLiteral("NOT"),   QStringLiteral("WHERE"),  QStringLiteral("GROUP"),  QStringLiteral("HAVING"),
        QStringLiteral("WINDOW"), QStringLiteral("ORDER"), QStringLiteral("LIMIT"),  QStringLiteral("UNION"),
        QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT")};
    return joinWord(upper) || words.contains(upper);
}

// Functions that make a select an aggregate (or a window) over its rows.
bool aggregateFunction(const QString &upper)
{
    // Window functions are included as well. Callers count a name only when a '(' follows it, so a
    // column named, say, count is not taken for one.
    static const QSet<QString> names = {
        QStringLiteral("COUNT"),          QStringLiteral("SUM"),          QStringLiteral("TOTAL"),
        QStringLiteral("AVG"),            QStringLiteral("MIN"),          QStringLiteral("MAX"),
        QStringLiteral("GROUP_CONCAT"),   QStringLiteral("STRING_AGG"),   QStringLiteral("JSON_GROUP_ARRAY"),
        QStringLiteral("JSON_GROUP_OBJECT"), QStringLiteral("JSONB_GROUP_ARRAY"), QStringLiteral("JSONB_GROUP_OBJECT"),
        QStringLiteral("MEDIAN"),         QStringLiteral("PERCENTILE"),   QStringLiteral("ROW_NUMBER"),
        QStringLiteral("RANK"),           QStringLiteral("DENSE_RANK"),   QStringLiteral("NTILE"),
        QStringLiteral("LAG"),            QStringLiteral("LEAD"),         QStringLiteral("FIRST_VALUE"),
        QStringLiteral("LAST_VALUE"),     QStringLiteral("NTH_VALUE"),    QStringLiteral("PERCENT_RANK"),
        QStringLiteral("CUME_DIST")};
    return names.contains(upper);
}

struct FromItem
{
    // Unquoted, via nameOf. The qualifier, by contrast, keeps the text exactly as written, quotes
    // and schema included.
    QString table;     // as SQLite names it
    QString schema;    // as written before the table, unquoted ("" for none)
    QString qualifier; // how its columns are qualified: its alias, else its name as written
    // first is the schema's token when one is written, else the table's. last is clipped to the
    // end of FROM.
    int first = 0;     // its tokens
    int last = 0;      // one past its name and alias
};

// The end of an order term's [COLLATE name] [ASC|DESC] [NULLS FIRST|LAST]
// that begins at token k.
int modifiersEnd(const Parsed &p, int k)
{
    // The modifiers are accepted only in this order. With none, k comes back unchanged. From
    // COLLATE in "COLLATE NOCASE DESC NULLS LAST" it moves 5 tokens. In any other order it stops
    // early, and callers then treat the term as not plain.
    if (p.isWord(k, "COLLATE") && p.isName(k + 1))
        k += 2;
    if (p.isWord(k, "ASC") || p.isWord(k, "DESC"))
        ++k;
    if (p.isWord(k, "NULLS") && (p.isWord(k + 1, "FIRST") || p.isWord(k + 1, "LAST")))
        k += 2;
    return k;
}

// Only `whole` is set; every other field keeps its default.
KeyPlan wholeRead(const QString &why)
{
    KeyPlan plan;
    plan.whole = why;
    return plan;
}

// The join plan of SELECT ... FROM T1 [a], T2 [b] WHERE a.x = b.y ORDER BY
// terms that are plain columns: the table the first term names is walked
// alone in the order, terms on the other read through vel_joined. Null for
// any other form.
std::optional<JoinPlan> joinPlanOf(const Parsed &p, int from, int where, int order, const std::vector<FromItem> &items,
                                   const StatementFacts &facts)
{
    // Exactly two tables, with both a WHERE and an ORDER BY. The caller has already excluded JOIN
    // words and outer joins.
    if (items.size() != 2 || where < 0 || order < 0)
        return std::nullopt;
    // FROM T1 [[AS] a] , T2 [[AS] b]: nothing else between the names.
    if (items[0].first != from + 1 || !p.isPunct(items[0].last, u',') || items[1].first != items[0].last + 1
        || items[1].last != where)
        return std::nullopt;
    // With equal qualifiers, a.x could not tell the two tables apart.
    if (items[0].qualifier.compare(items[1].qualifier, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    auto itemNamed = [&](const QString &name) {
        for (int i = 0; i < 2; ++i)
            if (items[std::size_t(i)].qualifier.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    auto hasColumn = [&](int item, const QString &column) {
        return facts.tableHasColumn && facts.tableHasColumn(items[std::size_t(item)].table, column);
    };
    // WHERE a.x = b.y ORDER BY
    const int k0 = where;
    // Exactly eight tokens: WHERE, name, '.', name, '=', name, '.', name, then ORDER. With WHERE
    // at 10, a is at 11, x at 13, '=' at 14, b at 15, y at 17, and ORDER must be at 18.
    if (!p.isName(k0 + 1) || !p.isPunct(k0 + 2, u'.') || !p.isName(k0 + 3) || !p.isOp(k0 + 4, "=") || !p.isName(k0 + 5)
        || !p.isPunct(k0 + 6, u'.') || !p.isName(k0 + 7) || k0 + 8 != order)
        return std::nullopt;
    const int left = itemNamed(p.nameOf(k0 + 1));
    const int right = itemNamed(p.nameOf(k0 + 5));
    // The two sides must name the two different tables. a.x = a.y is no join.
    if (left < 0 || right < 0 || left == right)
        return std::nullopt;
    struct Term
    {
        int item;
        QString column;
        QString modifiers; // COLLATE, ASC/DESC, NULLS
    };
    std::vector<Term> terms;
    const int n = p.size();
    // order + 2 skips ORDER BY. Each term is a name, optionally qualified, followed by its
    // modifiers.
    int k = order + 2;
    while (k < n) {
        Term term;
        if (!p.isName(k))
            return std::nullopt;
        if (p.isPunct(k + 1, u'.')) {
            term.item = itemNamed(p.nameOf(k));
            if (term.item < 0 || !p.isName(k + 2))
                return std::nullopt;
            term.column = p.nameOf(k + 2);
            if (!hasColumn(term.item, term.column))
                return std::nullopt;
            k += 3;
        } else {
            term.column = p.nameOf(k);
            const bool in0 = hasColumn(0, term.column);
            const bool in1 = hasColumn(1, term.column);
            if (in0 == in1)
                return std::nullopt;
            term.item = in0 ? 0 : 1;
            // A result column of that name that is something else: the order names it.
            for (const StatementFacts::Column &c : facts.columns)
                if (c.name.compare(term.column, Qt::CaseInsensitive) == 0
                    && (c.origin.compare(term.column, Qt::CaseInsensitive) != 0
                        || c.table.compare(items[std::size_t(term.item)].table, Qt::CaseInsensitive) != 0))
                    return std::nullopt;
            k += 1;
        }
        const int modifiersAt = k;
        k = modifiersEnd(p, k);
        // The modifiers are kept as written, with a leading space, so they can be appended to the
        // rewritten term.
        term.modifiers = k > modifiersAt ? QLatin1Char(' ') + p.span(modifiersAt, k) : QString();
        terms.push_back(term);
        // The comma is consumed here. Reaching n right after it means a trailing comma, and any
        // other token means a term that is not plain.
        if (k < n && (!p.isPunct(k++, u',') || k == n))
            return std::nullopt; // anything else, or a trailing comma
    }
    if (terms.empty())
        return std::nullopt;
    // The table named by the first order term is the walked ("list") table. Terms on the other
    // table sort through vel_joined.
    const int list = terms.front().item;
    const FromItem &listItem = items[std::size_t(list)];
    const FromItem &joinedItem = items[std::size_t(1 - list)];
    const QString listText = p.span(listItem.first, listItem.last);
    const QString joinedText = p.span(joinedItem.first, joinedItem.last);
    const QString rowid = listItem.qualifier + QStringLiteral("._rowid_");
    // Joined columns are kept case-insensitively unique, and each one's position is the k passed
    // to vel_joined. With ORDER BY a.n, b.z, b.w, b.Z this gives [z, w] and the terms a.n,
    // vel_joined(a._rowid_, 0), vel_joined(a._rowid_, 1), vel_joined(a._rowid_, 0).
    QStringList joinedColumns; // read with the pairs
    QStringList orderTerms;
    for (const Term &term : terms) {
        if (term.item == list) {
            orderTerms << listItem.qualifier + QLatin1Char('.') + term.column + term.modifiers;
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
        orderTerms << QStringLiteral("vel_joined(") + rowid + QStringLiteral(", ") + QString::number(at) + QLatin1Char(')')
                          + term.modifiers;
    }
    JoinPlan plan;
    // Walked rowid, joined rowid, then the joined columns: the row layout Table::add reads.
    QString pairColumns = rowid + QStringLiteral(", ") + joinedItem.qualifier + QStringLiteral("._rowid_");
    for (const QString &c : std::as_const(joinedColumns))
        pairColumns += QStringLiteral(", ") + joinedItem.qualifier + QLatin1Char('.') + c;
    // FROM through WHERE without the ORDER BY, so SQLite may join the pairs in whatever order is
    // cheapest. It begins with a newline so a comment left before it cannot swallow it.
    plan.pairsFrom = QLatin1Char('\n') + p.span(from, order);
    plan.pairsText = QStringLiteral("SELECT ") + pairColumns + plan.pairsFrom;
    // Only the walked table is read in the order. Its rows find their joined values through
    // vel_joined.
    plan.keyText = QStringLiteral("SELECT ") + rowid + QStringLiteral("\nFROM ") + listText + QStringLiteral("\nORDER BY ")
                   + orderTerms.join(QStringLiteral(", "));
    // These count the walked table's largest rowid and its rows, and the joined table's largest
    // rowid, which are figures Table::reserve takes.
    plan.listSizeText = QStringLiteral("SELECT max(") + rowid + QStringLiteral(") FROM ") + listText;
    plan.listRowsText = QStringLiteral("SELECT count(*) FROM ") + listText;
    plan.joinedSizeText = QStringLiteral("SELECT max(") + joinedItem.qualifier + QStringLiteral("._rowid_) FROM ") + joinedText;
    plan.listFirst = list == 0;
    plan.listQualifier = listItem.qualifier;
    plan.joinedQualifier = joinedItem.qualifier;
    // Merge walks are planned only when no joined column is needed, since addMerged adds pairs
    // without further values.
    if (joinedColumns.isEmpty()) {
        // If the WHERE's left side names the walked table, its column is at k0 + 3 and the joined
        // one at k0 + 7; otherwise the two are swapped.
        const int listAt = left == list ? k0 + 3 : k0 + 7;
        const int joinedAt = left == list ? k0 + 7 : k0 + 3;
        plan.listColumn = p.nameOf(listAt);
        plan.joinedColumn = p.nameOf(joinedAt);
        // Each walk orders by the join column with COLLATE BINARY, the byte order addMerged's
        // merge assumes. The walked table's walk is kept as a head and a FROM part; the joined one
        // is kept whole.
        auto walk = [&](const FromItem &item, const QString &text, int at) {
            const QString column = item.qualifier + QLatin1Char('.') + p.text(at);
            return std::pair(QStringLiteral("SELECT ") + column + QStringLiteral(", ") + item.qualifier + QStringLiteral("._rowid_"),
                             QStringLiteral("\nFROM ") + text + QStringLiteral("\nORDER BY ") + column + QStringLiteral(" COLLATE BINARY"));
        };
        std::tie(plan.listWalkHead, plan.listWalkFrom) = walk(listItem, listText, listAt);
        const auto joinedWalk = walk(joinedItem, joinedText, joinedAt);
        plan.joinedWalkText = joinedWalk.first + joinedWalk.second;
    }
    return plan;
}

} // namespace

// Returns the text up to the end of the last significant token before the first ';' outside
// parentheses. "SELECT 1; SELECT 2" gives "SELECT 1". Trailing comments and spaces are dropped,
// and an unbalanced ')' still lets a later ';' end the statement.
QString statementBody(const QString &sql)
{
    qsizetype end = 0;
    int depth = 0;
    for (const Token &t : SqlTokens::tokenize(sql)) {
        if (!SqlTokens::isSignificant(t))
            continue;
        const QChar c = sql[t.begin];
        if (t.kind == Kind::Punct) {
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            else if (c == u';' && depth <= 0)
                break;
        }
        end = t.end;
    }
    return sql.left(end);
}

// Each name is the parameter token without its first character, so ":id" gives "id". Names are
// kept in the order they first appear, and a repeat in any letter case is skipped.
QStringList statementParameterNames(const QString &sql)
{
    QStringList out;
    for (const Token &t : SqlTokens::tokenize(sql)) {
        if (t.kind != Kind::Param)
            continue;
        const QString name = sql.mid(t.begin + 1, t.end - t.begin - 1);
        if (!out.contains(name, Qt::CaseInsensitive))
            out << name;
    }
    return out;
}

KeyPlan planKeys(const QString &sql, const StatementFacts &facts, unsigned rulesOff)
{
    // A rule can be switched off only if it belongs to SpeedRules. Bits in rulesOff outside
    // SpeedRules have no effect.
    auto applies = [rulesOff](KeyPlan::Rule rule) { return !(rulesOff & KeyPlan::SpeedRules & rule); };
    const QString body = statementBody(sql);
    const Parsed p(body);
    const int n = p.size();
    // WITH, VALUES and any other statement are read whole.
    if (!p.isWord(0, "SELECT"))
        return wholeRead(QStringLiteral("not a plain SELECT"));
    int select = 1;
    if (p.isWord(1, "DISTINCT"))
        return wholeRead(QStringLiteral("DISTINCT"));
    if (p.isWord(1, "ALL"))
        select = 2;
    int from = -1, where = -1, order = -1;
    // Only tokens at depth 0 are considered, and words before FROM are ignored. WHERE counts only
    // before ORDER BY, and only the first ORDER BY counts. Any of the listed clauses, sub-selects
    // excluded, sends the statement to a whole read.
    for (int i = select; i < n; ++i) {
        if (p.depth(i) != 0)
            continue;
        const QString w = p.word(i);
        if (from < 0) {
            if (w == QLatin1String("FROM"))
                from = i;
            continue;
        }
        if (w == QLatin1String("WHERE") && where < 0 && order < 0)
            where = i;
        else if (w == QLatin1String("ORDER") && p.isWord(i + 1, "BY") && order < 0)
            order = i;
        else if (w == QLatin1String("GROUP") || w == QLatin1String("HAVING") || w == QLatin1String("WINDOW")
                 || w == QLatin1String("LIMIT") || w == QLatin1String("OFFSET") || w == QLatin1String("UNION")
                 || w == QLatin1String("INTERSECT") || w == QLatin1String("EXCEPT") || w == QLatin1String("VALUES"))
            return wholeRead(w);
    }
    // FROM right after SELECT (or SELECT ALL) leaves no result columns.
    if (from < 0 || from == select)
        return wholeRead(QStringLiteral("no FROM"));
    // Aggregate and window functions outside sub-selects: rows with no keys.
    for (int i = select; i < n; ++i) {
        // Only the select list and the ORDER BY are checked, outside sub-selects. The span from
        // FROM up to ORDER is skipped.
        if (p.inSelect(i) || (i >= from && (order < 0 || i < order)))
            continue;
        if ((aggregateFunction(p.word(i)) && p.isPunct(i + 1, u'(')) || p.isWord(i, "OVER") || p.isWord(i, "FILTER"))
            return wholeRead(QStringLiteral("an aggregate or window function"));
    }

    // The items of FROM: [schema.]table [[AS] alias], joined by commas or JOIN.
    const int fromEnd = where >= 0 ? where : (order >= 0 ? order : n);
    std::vector<FromItem> items;
    bool outer = false, cross = false, joined = false;
    for (int k = from + 1; k < fromEnd;) {
        // A join word followed by '(' is left to be read as a name.
        while (k < fromEnd && joinWord(p.word(k)) && !p.isPunct(k + 1, u'(')) {
            const QString w = p.word(k);
            outer = outer || w == QLatin1String("LEFT") || w == QLatin1String("RIGHT") || w == QLatin1String("FULL");
            cross = cross || w == QLatin1String("CROSS");
            joined = true;
            ++k;
        }
        if (k >= fromEnd || !p.isName(k))
            return wholeRead(QStringLiteral("a sub-select or nested join in FROM"));
        FromItem item;
        item.first = k;
        item.table = p.nameOf(k);
        if (p.isPunct(k + 1, u'.') && p.isName(k + 2)) {
            item.schema = item.table;
            item.table = p.nameOf(k + 2);
            k += 2;
        }
        ++k;
        if (p.isPunct(k, u'('))
            return wholeRead(QStringLiteral("a table function in FROM"));
        // Without an alias, columns are qualified by the name as written, schema included:
        // "main.t" for FROM main.t.
        item.qualifier = p.span(item.first, k);
        // A bare alias is a quoted name, or a word that could not end the item.
        if (p.isWord(k, "AS") && p.isName(k + 1)) {
            item.qualifier = p.text(k + 1);
            k += 2;
        } else if (k < fromEnd
                   && (p.kind(k) == Kind::QuotedName || (p.kind(k) == Kind::Word && !reservedInFrom(p.word(k))))) {
            item.qualifier = p.text(k);
            ++k;
        }
        item.last = std::min(k, fromEnd);
        items.push_back(item);
        // ON ..., USING (...), INDEXED BY ..., NOT INDEXED: up to the next item.
        while (k < fromEnd && !(p.depth(k) == 0 && (p.isPunct(k, u',') || (joinWord(p.word(k)) && !p.isPunct(k + 1, u'(')))))
            ++k;
        if (p.isPunct(k, u','))
            ++k;
    }
    if (items.empty())
        return wholeRead(QStringLiteral("no table in FROM"));
    // A result column named vel_key_... would clash with the key columns added below.
    for (const StatementFacts::Column &c : facts.columns)
        if (c.name.startsWith(QLatin1String("vel_key_"), Qt::CaseInsensitive))
            return wholeRead(QStringLiteral("a result column named like a key"));

    KeyPlan plan;
    // Outer joins can give rows whose keys on the optional side are null.
    plan.rules = KeyPlan::ByKey;
    if (outer)
        plan.rules |= KeyPlan::NullableKeys;
    QString keyColumns, keyNames;
    QStringList keyTests;
    // Each table contributes ", q._rowid_ AS vel_key_N" to the select list and a test "vel_key_N
    // IS :<KeyParameterPrefix>N". IS rather than = lets a null key from an outer join match.
    for (std::size_t q = 0; q < items.size(); ++q) {
        plan.tables << items[q].table;
        plan.schemas << items[q].schema;
        const QString number = QString::number(q);
        keyColumns += QStringLiteral(", ") + items[q].qualifier + QStringLiteral("._rowid_ AS vel_key_") + number;
        keyNames += (q ? QStringLiteral(", vel_key_") : QStringLiteral("vel_key_")) + number;
        keyTests << QStringLiteral("vel_key_") + number + QStringLiteral(" IS :") + QLatin1String(KeyParameterPrefix) + number;
    }
    plan.keyList = keyNames;
    // Every name used inside a sub-select, in upper case and unique.
    for (int i = 0; i < n; ++i)
        if (p.inSelect(i) && p.isName(i) && !plan.subSelectNames.contains(p.nameOf(i).toUpper()))
            plan.subSelectNames << p.nameOf(i).toUpper();
    // The keys follow the statement's own columns, so that its column numbers
    // (ORDER BY 1) and names keep their meaning.
    const qsizetype keysAt = p.token(from - 1).end;
    auto withKeys = [&](const QString &text) { return text.left(keysAt) + keyColumns + text.mid(keysAt); };
    // Dropping the order cuts the body at the end of the token before ORDER. Nothing else can
    // follow it at depth 0, since LIMIT and the others were refused above.
    const bool dropOrder = order >= 0 && applies(KeyPlan::Unordered);
    const QString unordered = withKeys(dropOrder ? body.left(p.token(order - 1).end) : body);

    // This applies only when the plan is a single "SCAN" step naming the table, or its last
    // written token, which is the alias when there is one.
    if (order < 0 && applies(KeyPlan::RowidOrder) && items.size() == 1 && !outer && facts.plan.size() == 1
        && (facts.plan.front() == QStringLiteral("SCAN ") + items[0].table
            || facts.plan.front() == QStringLiteral("SCAN ") + p.nameOf(items[0].last - 1))) {
        // SQLite walks the one table: its rows come in rowid order.
        plan.rules |= KeyPlan::RowidOrder;
        plan.keyText = QStringLiteral("SELECT vel_key_0 FROM (\n") + withKeys(body) + QStringLiteral("\n) ORDER BY vel_key_0");
    } else if (order < 0) {
        // Without ORDER BY, the keys come in whatever order SQLite's own plan gives.
        plan.rules |= KeyPlan::OwnOrder;
        plan.keyText = withKeys(body);
    } else {
        if (dropOrder)
            plan.rules |= KeyPlan::Unordered;
        // A WHERE that tests more than joins: its rows are found, then
        // sorted. A join alone keeps the order's index (every row is listed
        // anyway, without a sort), as does CROSS JOIN (SQLite keeps its order).
        QString ordered = body;
        // True only for a non-empty WHERE made of a.x = b.y tests between two different
        // qualifiers, joined by AND. For "a.x = b.y AND b.z = c.w", c moves 7, skips AND, moves 7
        // more and lands past ORDER.
        auto onlyJoins = [&] {
            int c = where + 1;
            while (c < order) {
                const bool join = p.isName(c) && p.isPunct(c + 1, u'.') && p.isName(c + 2) && p.isOp(c + 3, "=")
                                  && p.isName(c + 4) && p.isPunct(c + 5, u'.') && p.isName(c + 6)
                                  && p.nameOf(c).compare(p.nameOf(c + 4), Qt::CaseInsensitive) != 0;
                if (!join || c + 7 > order)
                    return false;
                c += 7;
                if (c < order && !p.isWord(c, "AND"))
                    return false;
                ++c;
            }
            return c > where + 1;
        };
        // Result names are gathered per depth-0 item of the select list: an item of at least two
        // tokens ending in a name not preceded by '.' gives that name. "a + 1 total" gives TOTAL,
        // "x AS y" gives Y, and "t.x" gives nothing.
        if (applies(KeyPlan::SortAfterFinding) && where >= 0 && !cross && !onlyJoins()) {
            // Result names (AS x, or an expression followed by x): a bare order
            // term naming one sorts by the result column, as +x would not.
            QSet<QString> resultNames;
            int itemStart = select;
            for (int i = select; i <= from; ++i) {
                if (i < from && !(p.depth(i) == 0 && p.isPunct(i, u',')))
                    continue;
                if (i - itemStart >= 2 && p.isName(i - 1) && !p.isPunct(i - 2, u'.'))
                    resultNames.insert(p.nameOf(i - 1).toUpper());
                itemStart = i + 1;
            }
            // +column for every term that is a plain column: the same value,
            // collation and order, but no index can give it.
            std::vector<qsizetype> plus;
            int termStart = order + 2;
            // i == n closes the last term. A plain term is one to three dotted names, ending on a
            // name, followed only by modifiers that reach the comma or the end. "ORDER BY t.a
            // DESC, b" becomes "ORDER BY +t.a DESC, +b".
            for (int i = order + 2; i <= n; ++i) {
                if (i < n && !(p.depth(i) == 0 && p.isPunct(i, u',')))
                    continue;
                int k = termStart;
                int names = 0;
                while (p.isName(k) && names < 3) {
                    ++names;
                    ++k;
                    if (!p.isPunct(k, u'.'))
                        break;
                    ++k;
                }
                bool plain = names > 0 && !p.isPunct(k - 1, u'.');
                plain = plain && modifiersEnd(p, k) == i && !(names == 1 && resultNames.contains(p.nameOf(termStart).toUpper()));
                if (plain)
                    plus.push_back(p.token(termStart).begin);
                termStart = i + 1;
            }
            // Inserting from the last offset back keeps the earlier offsets valid.
            for (auto at = plus.rbegin(); at != plus.rend(); ++at)
                ordered.insert(*at, QLatin1Char('+'));
            if (!plus.empty())
                plan.rules |= KeyPlan::SortAfterFinding;
        }
        // keysWithColumns relies on this "SELECT keys FROM (\n" head.
        plan.keyText = QStringLiteral("SELECT ") + keyNames + QStringLiteral(" FROM (\n") + withKeys(ordered) + QStringLiteral("\n)");
    }
    // Clauses and wrappers stand on lines of their own, so that a comment
    // left in the statement cannot swallow them.
    plan.totalsFrom = QStringLiteral("(\n") + unordered + QStringLiteral("\n)");
    const QString rows = QStringLiteral("SELECT * FROM ") + plan.totalsFrom + QStringLiteral(" WHERE ");
    // Reads one row by all its keys, with one parameter per table.
    plan.rowText = rows + keyTests.join(QStringLiteral(" AND "));
    // With one table and no outer join, a range of rows is read between the parameters
    // <KeyParameterPrefix>0 and <KeyParameterPrefix>1.
    if (applies(KeyPlan::RangeRead) && items.size() == 1 && !outer) {
        plan.rules |= KeyPlan::RangeRead;
        const QString key = QStringLiteral(" :") + QLatin1String(KeyParameterPrefix);
        plan.rangeText = rows + QStringLiteral("vel_key_0 BETWEEN") + key + QStringLiteral("0 AND") + key + QStringLiteral("1");
    }
    if (applies(KeyPlan::JoinTwoWalks) && !joined && !outer) {
        // The assignment stores the join plan, or clears it, whether or not the rule is added.
        if ((plan.join = joinPlanOf(p, from, where, order, items, facts)))
            plan.rules |= KeyPlan::JoinTwoWalks;
    }
    return plan;
}

// An OwnOrder key text is the body itself and has no head to extend, so it comes back unchanged.
// When another plan lacks the head, an empty string comes back. For keyList "vel_key_0" and
// columns [x], this gives "SELECT vel_key_0, x FROM (\n...".
QString keysWithColumns(const KeyPlan &plan, const QStringList &columns)
{
    if (!plan.byKey() || plan.has(KeyPlan::OwnOrder) || columns.isEmpty())
        return plan.keyText;
    // "SELECT vel_key_0, ... FROM (" begins every other key statement: the
    // columns go after the keys, so that the statement's walk stays.
    const QString head = QStringLiteral("SELECT ") + plan.keyList + QStringLiteral(" FROM (\n");
    if (!plan.keyText.startsWith(head))
        return QString();
    return QStringLiteral("SELECT ") + plan.keyList + QStringLiteral(", ") + columns.join(QStringLiteral(", "))
           + plan.keyText.mid(QStringLiteral("SELECT ").size() + plan.keyList.size());
}

// The columns are qualified with the walked table's qualifier and go after its rowid. A key text
// without that head is returned unchanged.
QString joinKeysWithColumns(const JoinPlan &join, const QStringList &columns)
{
    // "SELECT q._rowid_\nFROM ...": the columns go after the rowid.
    const QString head = QStringLiteral("SELECT ") + join.listQualifier + QStringLiteral("._rowid_");
    if (columns.isEmpty() || !join.keyText.startsWith(head))
        return join.keyText;
    QString out = head;
    for (const QString &c : columns)
        out += QStringLiteral(", ") + join.listQualifier + QLatin1Char('.') + c;
    return out + join.keyText.mid(head.size());
}

QString joinPairsWithColumns(const JoinPlan &join, const QStringList &columns)
{
    // The columns, taken as given, go between the pair columns and pairsFrom. A text that does not
    // end with pairsFrom is returned unchanged.
    if (columns.isEmpty() || !join.pairsText.endsWith(join.pairsFrom))
        return join.pairsText;
    return join.pairsText.left(join.pairsText.size() - join.pairsFrom.size()) + QStringLiteral(", ")
           + columns.join(QStringLiteral(", ")) + join.pairsFrom;
}

// Every step that uses an index, automatic or not, in the plan with values must also appear word
// for word in the keys plan. An empty plan counts as false.
bool valuesReadWithoutLookups(const QStringList &keysPlan, const QStringList &withValuesPlan)
{
    for (const QString &step : withValuesPlan)
        if ((step.contains(QLatin1String(" USING INDEX ")) || step.contains(QLatin1String(" USING AUTOMATIC ")))
            && !keysPlan.contains(step))
            return false;
    return !withValuesPlan.isEmpty();
}

// The statement is finalized on every path, since sqlite3_finalize ignores a null statement. Only
// the first statement in sql runs. The result is true only when stepping ended in SQLITE_DONE, so
// a failed prepare or step gives false.
bool eachRow(sqlite3 *db, const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &row)
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// table and origin stay empty for result columns that are expressions, because SQLite gives null
// for them. Column 3 of EXPLAIN QUERY PLAN is each step's detail text. tableHasColumn searches
// every attached database by passing a null schema, and it keeps db, so it must not be called once
// the connection is closed.
StatementFacts statementFacts(sqlite3 *db, sqlite3_stmt *stmt)
{
    StatementFacts facts;
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
        StatementFacts::Column column;
        column.name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        if (const char *t = sqlite3_column_table_name(stmt, c))
            column.table = QString::fromUtf8(t);
        if (const char *o = sqlite3_column_origin_name(stmt, c))
            column.origin = QString::fromUtf8(o);
        facts.columns.push_back(column);
    }
    const auto step = [&](sqlite3_stmt *explain) {
        facts.plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(explain, 3)));
    };
    // A plan cut short is no plan: no rule may be drawn from part of it.
    if (!eachRow(db, QByteArrayLiteral("EXPLAIN QUERY PLAN ") + sqlite3_sql(stmt), step))
        facts.plan.clear();
    facts.tableHasColumn = [db](const QString &table, const QString &column) {
        return sqlite3_table_column_metadata(db, nullptr, table.toUtf8().constData(), column.toUtf8().constData(),
                                             nullptr, nullptr, nullptr, nullptr, nullptr)
               == SQLITE_OK;
    };
    return facts;
}

bool tablesRead(sqlite3 *db, sqlite3_stmt *stmt, QStringList &tables)
{
    tables.clear();
    // The program's cursors opened for reading: root page and database.
    std::vector<std::pair<int, int>> roots;
    // In EXPLAIN's rows, column 1 is the opcode, column 3 (P2) the root page, and column 4 (P3)
    // the database index. Each pair is stored as (database, root).
    const auto step = [&](sqlite3_stmt *explain) {
        const char *op = reinterpret_cast<const char *>(sqlite3_column_text(explain, 1));
        if (op && (qstrcmp(op, "OpenRead") == 0 || qstrcmp(op, "ReopenIdx") == 0))
            roots.emplace_back(sqlite3_column_int(explain, 4), sqlite3_column_int(explain, 3));
    };
    if (!eachRow(db, QByteArrayLiteral("EXPLAIN ") + sqlite3_sql(stmt), step))
        return false;
    // Sorting and removing duplicates looks each root page up only once, in order of database,
    // then page.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    // Each root page names a table, or an index of one, in its database's schema.
    for (const auto &[database, root] : roots) {
        const char *schema = sqlite3_db_name(db, database);
        if (!schema)
            return false;
        // The schema name is double-quoted with its quotes doubled. An index's row gives the name
        // of the table it indexes.
        QByteArray sql = QByteArrayLiteral("SELECT tbl_name FROM \"");
        sql += QByteArray(schema).replace('"', "\"\"");
        sql += QByteArrayLiteral("\".sqlite_schema WHERE rootpage = ") + QByteArray::number(root);
        std::optional<QString> table;
        const auto step = [&](sqlite3_stmt *find) {
            table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(find, 0)));
        };
        // A root page with no row in the schema fails the whole call.
        if (!eachRow(db, sql, step) || !table)
            return false;
        if (!tables.contains(*table, Qt::CaseInsensitive))
            tables << *table;
    }
    return true;
}

// An empty schema passes null, which makes SQLite search every attached database. For _rowid_,
// SQLite reports the INTEGER PRIMARY KEY column if one is declared. Otherwise it reports the rowid
// itself as INTEGER and primary key. A WITHOUT ROWID table gives an error, and so false.
bool tableHasRowids(sqlite3 *db, const QString &schema, const QString &table)
{
    const char *type = nullptr;
    int primaryKey = 0;
    const QByteArray s = schema.toUtf8();
    if (sqlite3_table_column_metadata(db, schema.isEmpty() ? nullptr : s.constData(), table.toUtf8().constData(),
                                      "_rowid_", &type, nullptr, nullptr, &primaryKey, nullptr)
        != SQLITE_OK)
        return false;
    // A column of the table's own by that name that is not its INTEGER PRIMARY KEY.
    return primaryKey && type && QString::fromUtf8(type).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
}
