/*
 * Rewrites SQL text into a form SQLite accepts. It also turns US-style date literals into ISO
 * dates, and it names one collation for sorting. tokenize splits the text into tokens that
 * together cover it exactly, so emitting every token unchanged gives back the input. A Translator
 * builds its list of significant tokens and then marks, before any emission, the string literals
 * that stand for a date: those compared with or listed for a date column, and those given to one
 * in INSERT VALUES. run then walks the tokens once. It rewrites SUBSTRING, EXTRACT, ORDER BY
 * terms, "DB" table suffixes and the marked dates, and copies everything else as it stands.
 */
#include "platform/LocalSql.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/GbkCollation.h"

#include <QDate>
#include <span>
#include <sqlite3.h>
#include <vector>

namespace {

// ---- tokens -----------------------------------------------------------------

enum class Kind { Space, Comment, Word, Number, String, QuotedName, Param, Op, Punct };

// A span [begin, end) of the source text and its kind. Tokens hold no text of their own, so the
// source they index must outlive them.
struct Token
{
    Kind kind;
    qsizetype begin;
    qsizetype end; // one past the last character
};

// Any code unit at or above 0x80 counts as a letter, so non-ASCII names stay whole words.
bool isWordStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; }
// '$' may continue a word but not start one; at a start it begins a parameter.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80; }

// Every branch advances i by at least one character, and each token starts where the previous one
// ended. Printing all tokens therefore reproduces s exactly, which emitRaw and put rely on.
std::vector<Token> tokenize(QStringView s)
{
    std::vector<Token> out;
    out.reserve(size_t(s.size() / 3 + 4));
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Past the end this yields a null QChar, so one-character lookahead needs no bounds test.
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    while (i < n) {
        const QChar c = s[i];
        const qsizetype b = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            out.push_back({Kind::Space, b, i});
        } else if (c == u'-' && at(i + 1) == u'-') {
            // The line comment stops before the newline, which then becomes a Space token.
            while (i < n && s[i] != u'\n')
                ++i;
            out.push_back({Kind::Comment, b, i});
        } else if (c == u'/' && at(i + 1) == u'*') {
            i += 2;
            while (i < n && !(s[i] == u'*' && at(i + 1) == u'/'))
                ++i;
            // An unclosed block comment runs to the end of the text; qMin keeps end from passing
            // n.
            i = qMin(n, i + 2);
            out.push_back({Kind::Comment, b, i});
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // Bracketed names close on ']' and know no doubling. An unclosed quote swallows the
            // rest of the text.
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    // For example, 'it''s' stays one String token rather than ending at the first
                    // doubled quote.
                    if (close != u']' && at(i + 1) == close) {
                        i += 2; // doubled quote inside the text
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({c == u'\'' ? Kind::String : Kind::QuotedName, b, i});
        } else if ((c == u':' || c == u'@' || c == u'$') && isWordChar(at(i + 1))) {
            ++i;
            while (i < n && isWordChar(s[i]))
                ++i;
            out.push_back({Kind::Param, b, i});
        } else if (c.isDigit() || (c == u'.' && at(i + 1).isDigit())) {
            // Digits and dots in any mix form one number, so "1.2.3" is a single token.
            while (i < n && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                qsizetype k = i + 1;
                if (at(k) == u'+' || at(k) == u'-')
                    ++k;
                // The exponent is taken only when a digit follows 'e' or its sign. Thus "1e" gives
                // Number "1" and then Word "e".
                if (at(k).isDigit()) {
                    i = k;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
            }
            out.push_back({Kind::Number, b, i});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            out.push_back({Kind::Word, b, i});
        } else {
            // A two-character operator wins over its first character, so "<=" is one Op rather
            // than "<" followed by "=".
            static const char *twoChar[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>"};
            bool two = false;
            for (const char *op : twoChar)
                if (c == QLatin1Char(op[0]) && at(i + 1) == QLatin1Char(op[1]))
                    two = true;
            i += two ? 2 : 1;
            // A '.' that does not start a number is punctuation, which is what the dotted-name
            // checks look for.
            const bool punct = c == u'(' || c == u')' || c == u',' || c == u';' || c == u'.';
            out.push_back({punct ? Kind::Punct : Kind::Op, b, i});
        }
    }
    return out;
}

bool isSignificant(const Token &t) { return t.kind != Kind::Space && t.kind != Kind::Comment; }

// ---- the translation ----------------------------------------------------------

class Translator
{
public:
    // m_date gets one empty string per token. m_sig has to be filled before markDateLiterals,
    // which navigates by significant positions.
    explicit Translator(QStringView sql) : m_s(sql), m_t(tokenize(sql)), m_date(m_t.size())
    {
        for (int i = 0; i < int(m_t.size()); ++i)
            if (isSignificant(m_t[size_t(i)]))
                m_sig.push_back(i);
        markDateLiterals();
        m_out.reserve(sql.size() + 32);
    }

    // The result accumulates in m_out, so each Translator is meant for a single run.
    QString run()
    {
        put(0, int(m_t.size()));
        return m_out;
    }

private:
    QStringView m_s;
    std::vector<Token> m_t;
    std::vector<int> m_sig;       // indexes of the significant tokens
    std::vector<QString> m_date;  // replacement text of date literals, by token
    QString m_out;

    QStringView text(int i) const { return m_s.mid(m_t[size_t(i)].begin, m_t[size_t(i)].end - m_t[size_t(i)].begin); }
    Kind kind(int i) const { return m_t[size_t(i)].kind; }
    bool isWord(int i, const char *w) const
    {
        // Bounds-checked and case-insensitive. Only Word tokens match, so a quoted "AND" is never
        // taken as the keyword.
        return i >= 0 && i < int(m_t.size()) && kind(i) == Kind::Word && text(i).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(int i, char16_t c) const
    {
        return i >= 0 && i < int(m_t.size()) && kind(i) == Kind::Punct && text(i).size() == 1 && text(i)[0] == c;
    }
    // A column name token (plain or quoted) without its quotes.
    QStringView nameOf(int i) const
    {
        const QStringView t = text(i);
        // The first and last character are dropped as quotes. Doubled quotes inside are left as
        // written.
        if (kind(i) == Kind::QuotedName && t.size() >= 2)
            return t.mid(1, t.size() - 2);
        return t;
    }
    bool isName(int i) const { return kind(i) == Kind::Word || kind(i) == Kind::QuotedName; }

    // ---- significant-token navigation (positions in m_sig) ----
    int sigCount() const { return int(m_sig.size()); }
    // Returns -1 for any position outside the list, so callers can probe p - 3 or p + 2 without
    // their own checks.
    int tok(int p) const { return p >= 0 && p < sigCount() ? m_sig[size_t(p)] : -1; }
    bool sigWord(int p, const char *w) const { return tok(p) >= 0 && isWord(tok(p), w); }
    bool sigPunct(int p, char16_t c) const { return tok(p) >= 0 && isPunct(tok(p), c); }
    bool sigComparison(int p) const
    {
        const int i = tok(p);
        if (i < 0 || kind(i) != Kind::Op)
            return false;
        const QStringView t = text(i);
        return t == u"=" || t == u"==" || t == u"<>" || t == u"!=" || t == u"<" || t == u"<=" || t == u">" || t == u">=";
    }
    // A date column reference whose last token sits at position p (A.COL or COL).
    bool dateRefEndingAt(int p) const
    {
        const int i = tok(p);
        // Only the last name is looked up. "A.COL" and "COL" both count through "COL".
        return i >= 0 && isName(i) && DatabaseSchema::isDateColumn(nameOf(i));
    }
    // A date column reference whose first token sits at position p.
    bool dateRefStartingAt(int p) const
    {
        const int i = tok(p);
        if (i < 0 || !isName(i))
            return false;
        // For "A.COL" the qualifier is skipped and "COL" is looked up.
        if (sigPunct(p + 1, u'.') && tok(p + 2) >= 0 && isName(tok(p + 2)))
            return DatabaseSchema::isDateColumn(nameOf(tok(p + 2)));
        return DatabaseSchema::isDateColumn(nameOf(i));
    }
    // The reference before "[NOT] BETWEEN" / "[NOT] IN" whose keyword sits at p.
    bool dateRefBeforeKeyword(int p) const { return sigWord(p - 1, "NOT") ? dateRefEndingAt(p - 2) : dateRefEndingAt(p - 1); }

    // p is the position of a string literal. True for COL op 'x', 'x' op COL, BETWEEN 'x', the
    // second bound of BETWEEN 'a' AND 'x' (only when the first bound is also a literal), or any
    // member of an IN list of literals.
    bool inDateContext(int p) const
    {
        if (sigComparison(p - 1) && dateRefEndingAt(p - 2))
            return true;
        if (sigComparison(p + 1) && dateRefStartingAt(p + 2))
            return true;
        if (sigWord(p - 1, "BETWEEN") && dateRefBeforeKeyword(p - 1))
            return true;
        if (sigWord(p - 1, "AND") && tok(p - 2) >= 0 && kind(tok(p - 2)) == Kind::String && sigWord(p - 3, "BETWEEN")
            && dateRefBeforeKeyword(p - 3))
            return true;
        // An IN list of literals: walk back over ", 'literal'" pairs to "IN (".
        int q = p - 1;
        // For example, in D IN ('1/2/2020', '3/4/2020') the second literal steps back over ",
        // '1/2/2020'" to reach "(" after IN.
        while (sigPunct(q, u',') && tok(q - 1) >= 0 && kind(tok(q - 1)) == Kind::String)
            q -= 2;
        return sigPunct(q, u'(') && sigWord(q - 1, "IN") && dateRefBeforeKeyword(q - 1);
    }

    void markDate(int tokenIndex)
    {
        const QStringView lit = text(tokenIndex);
        // With its quotes, a literal of 10 to 12 characters holds 8 to 10, from M/D/YYYY up to
        // MM/DD/YYYY. Anything else is left untouched.
        if (lit.size() < 10 || lit.size() > 12)
            return;
        const QString iso = LocalSql::usDateToIso(lit.mid(1, lit.size() - 2));
        // Only a real calendar date is replaced. For example, '1/5/2020' becomes '2020-01-05',
        // while '2/30/2021' stays as written.
        if (!iso.isEmpty())
            m_date[size_t(tokenIndex)] = QLatin1Char('\'') + iso + QLatin1Char('\'');
    }

    void markDateLiterals()
    {
        for (int p = 0; p < sigCount(); ++p) {
            const int i = tok(p);
            // A '/' in the text is a cheap filter before the context checks.
            if (kind(i) == Kind::String && text(i).contains(u'/') && inDateContext(p))
                markDate(i);
            if (sigWord(p, "INSERT"))
                markInsertValues(p);
        }
    }

    // INSERT [OR x] INTO table [(columns)] VALUES (v, ...)[, (v, ...)]
    void markInsertValues(int p)
    {
        int q = p + 1;
        // INTO may sit one to three positions after INSERT, which leaves room for "OR REPLACE" and
        // similar.
        while (q < sigCount() && !sigWord(q, "INTO") && q < p + 3)
            ++q;
        if (!sigWord(q, "INTO"))
            return;
        ++q;
        if (tok(q) < 0 || !isName(tok(q)))
            return;
        QStringView table = nameOf(tok(q));
        ++q;
        // In "T.DB" the table is T; in "S.T" the table is T.
        if (sigPunct(q, u'.') && tok(q + 1) >= 0 && isName(tok(q + 1))) {
            if (!isWord(tok(q + 1), "DB"))
                table = nameOf(tok(q + 1)); // schema.table
            q += 2;
        }
        QStringList columns;
        if (sigPunct(q, u'(')) {
            ++q;
            while (q < sigCount() && !sigPunct(q, u')')) {
                if (isName(tok(q)))
                    columns << nameOf(tok(q)).toString();
                else if (!sigPunct(q, u','))
                    return; // not a plain column list
                ++q;
            }
            ++q;
        } else if (const TableSpec *known = DatabaseSchema::find(table)) {
            for (const auto &c : known->columns)
                columns << c.name;
        }
        if (!sigWord(q, "VALUES") || columns.isEmpty())
            return;
        ++q;
        while (sigPunct(q, u'(')) {
            ++q;
            int column = 0;
            int depth = 0;
            // valueStart is the position of the current value's first token. depth keeps commas
            // inside nested parentheses from splitting a value.
            int valueStart = q;
            for (; q < sigCount(); ++q) {
                const bool close = sigPunct(q, u')');
                if (sigPunct(q, u'('))
                    ++depth;
                else if (close && depth > 0)
                    --depth;
                else if (depth == 0 && (close || sigPunct(q, u','))) {
                    // Only a value that is one lone string literal is marked. For example, INSERT
                    // INTO T (A, D) VALUES (1, '2/3/2021') marks the second value when D is a date
                    // column.
                    if (q - valueStart == 1 && kind(tok(valueStart)) == Kind::String && column < columns.size()
                        && DatabaseSchema::isDateColumn(columns.at(column)))
                        markDate(tok(valueStart));
                    ++column;
                    valueStart = q + 1;
                    if (close)
                        break;
                }
            }
            // Steps past the tuple's ')'. A following ',' starts another tuple; anything else ends
            // the scan.
            ++q;
            if (!sigPunct(q, u','))
                break;
            ++q;
        }
    }

    // ---- emission over token index ranges [b, e) ----

    int nextSig(int i, int e) const
    {
        // Works on token indexes, not m_sig positions. Returns e when only blanks and comments
        // remain.
        while (i < e && !isSignificant(m_t[size_t(i)]))
            ++i;
        return i;
    }
    int matchParen(int open, int e) const
    {
        int depth = 0;
        for (int i = open; i < e; ++i) {
            if (isPunct(i, u'('))
                ++depth;
            else if (isPunct(i, u')') && --depth == 0)
                return i;
        }
        // e means the parenthesis at open is not closed inside the range.
        return e;
    }
    // Emits [b, e) without the blanks and comments at either end.
    void emitTrimmed(int b, int e)
    {
        b = nextSig(b, e);
        while (e > b && !isSignificant(m_t[size_t(e - 1)]))
            --e;
        put(b, e);
    }
    void emitRaw(int b, int e)
    {
        // Verbatim copy with no rewriting, so dates marked in this range are not replaced here.
        for (int i = b; i < e; ++i)
            m_out += text(i);
    }

    // Each recognised construct writes its own rewrite and returns the index to resume from. Any
    // other token is copied as written.
    void put(int b, int e)
    {
        int i = b;
        while (i < e) {
            const Kind k = kind(i);
            if (k == Kind::Word) {
                const int after = nextSig(i + 1, e);
                // The index-friendly prefix form is tried first; on -1 the plain substr rewrite is
                // used.
                if (after < e && isPunct(after, u'(') && isWord(i, "SUBSTRING")) {
                    const int next = emitPrefixCondition(i, after, e);
                    i = next >= 0 ? next : emitSubstring(i, after, e);
                    continue;
                }
                if (after < e && isPunct(after, u'(') && isWord(i, "EXTRACT")) {
                    i = emitExtract(i, after, e);
                    continue;
                }
                if (after < e && isWord(i, "ORDER") && isWord(after, "BY")) {
                    i = emitOrderBy(i, after, e);
                    continue;
                }
                // TABLE.DB names the table; TABLE.DB.COLUMN is left alone.
                if (i + 2 < e && isPunct(i + 1, u'.') && isWord(i + 2, "DB") && !isPunct(i + 3, u'.')) {
                    m_out += text(i);
                    i += 3;
                    continue;
                }
            } else if (k == Kind::QuotedName) {
                const QStringView t = text(i);
                // A quoted name ending in ".DB" before its closing quote loses that suffix. For
                // example, [T.db] becomes [T]. The size check leaves at least one character of
                // name.
                if (t.size() > 5 && t.sliced(t.size() - 4, 3).compare(QLatin1String(".DB"), Qt::CaseInsensitive) == 0) {
                    m_out += t.first(t.size() - 4);
                    m_out += t.back();
                    ++i;
                    continue;
                }
            } else if (k == Kind::String && !m_date[size_t(i)].isEmpty()) {
                m_out += m_date[size_t(i)];
                ++i;
                continue;
            }
            m_out += text(i);
            ++i;
        }
    }

    // SUBSTRING(x FROM a [FOR b]) or SUBSTRING(x, a[, b]); returns the next index.
    int emitSubstring(int word, int open, int e)
    {
        const int close = matchParen(open, e);
        // With no closing parenthesis, "SUBSTRING(" is copied and the rest is processed token by
        // token.
        if (close >= e) {
            emitRaw(word, open + 1);
            return open + 1;
        }
        int from = -1, forPos = -1, depth = 0;
        // FROM and FOR are recognised only at the top level of the call, and FOR only after FROM.
        for (int i = open + 1; i < close; ++i) {
            if (isPunct(i, u'('))
                ++depth;
            else if (isPunct(i, u')'))
                --depth;
            else if (depth == 0 && from < 0 && isWord(i, "FROM"))
                from = i;
            else if (depth == 0 && from >= 0 && forPos < 0 && isWord(i, "FOR"))
                forPos = i;
        }
        m_out += QLatin1String("substr(");
        if (from < 0) {
            // The comma form passes through with just the name changed. Its arguments go through
            // put, so rewrites nested inside them still apply.
            emitTrimmed(open + 1, close);
        } else {
            // For example, SUBSTRING(name FROM 2 FOR 3) becomes substr(name,2,3).
            emitTrimmed(open + 1, from);
            m_out += u',';
            emitTrimmed(from + 1, forPos >= 0 ? forPos : close);
            if (forPos >= 0) {
                m_out += u',';
                emitTrimmed(forPos + 1, close);
            }
        }
        m_out += u')';
        return close + 1;
    }

    // SUBSTRING(col FROM 1 FOR n) = 'p' on a text column of the schema, where
    // nothing around it binds tighter than AND: emitted as
    //   (substr(col,1,n) = 'p' AND col >= 'p' AND col < 'q')
    // with q the first text after every text that begins with p, so that the
    // column's index finds the rows. Any row that meets the original condition
    // begins with p and lies in the range, and a NULL stays NULL, so the
    // condition means what it meant. Text compares by its UTF-8 bytes, that is
    // by code point, as the column's index orders it. Returns the next index,
    // or -1 when the pattern does not apply.
    int emitPrefixCondition(int word, int open, int e)
    {
        const int close = matchParen(open, e);
        if (close >= e)
            return -1;
        std::vector<int> inner;
        for (int i = open + 1; i < close; ++i)
            if (isSignificant(m_t[size_t(i)]))
                inner.push_back(i);
        // The significant tokens inside must be exactly "col FROM 1 FOR n" (5 tokens) or "A . col
        // FROM 1 FOR n" (7 tokens).
        const bool qualified = inner.size() == 7 && isPunct(inner[1], u'.');
        if (!(inner.size() == 5 || qualified))
            return -1;
        const int column = qualified ? inner[2] : inner[0];
        const size_t k = qualified ? 3 : 1;
        // The start must be the literal number 1. n can be any number, since the range bounds come
        // from the literal and not from n.
        if (!isName(inner[0]) || !isName(column) || isWord(column, "DB") || !isWord(inner[k], "FROM")
            || kind(inner[k + 1]) != Kind::Number || text(inner[k + 1]) != u"1" || !isWord(inner[k + 2], "FOR")
            || kind(inner[k + 3]) != Kind::Number || !DatabaseSchema::isTextColumn(nameOf(column)))
            return -1;
        const int equals = nextSig(close + 1, e);
        const int literal = equals < e ? nextSig(equals + 1, e) : e;
        if (literal >= e || kind(equals) != Kind::Op || text(equals) != u"=" || kind(literal) != Kind::String)
            return -1;
        // If a neighbour bound tighter than AND, splicing in the ANDed range would regroup the
        // expression, so the plain rewrite is used instead.
        if (!bindsLooserThanAnd(previousSig(word), true) || !bindsLooserThanAnd(nextSig(literal + 1, e), false))
            return -1;
        const QStringView quoted = text(literal);
        const QString prefix = quoted.mid(1, quoted.size() - 2).toString().replace(QLatin1String("''"), QLatin1String("'"));
        // An empty literal gives no range to search.
        if (prefix.isEmpty())
            return -1;
        QString columnText;
        // The column is copied with its qualifier, including any blanks between the tokens.
        for (int i = inner[0]; i <= column; ++i)
            columnText += text(i);
        m_out += u'(';
        // For example, SUBSTRING(NAME FROM 1 FOR 3) = 'abc' becomes (substr(NAME,1,3) = 'abc' AND
        // NAME >= 'abc' AND NAME < 'abd').
        emitSubstring(word, open, e);
        emitRaw(close + 1, literal + 1);
        m_out += QLatin1String(" AND ") + columnText + QLatin1String(" >= ");
        m_out += quoted;
        const QString upper = LocalSql::prefixUpperBound(prefix);
        // An empty bound means no text lies above the prefix, so only the lower bound is emitted.
        if (!upper.isEmpty())
            m_out += QLatin1String(" AND ") + columnText + QLatin1String(" < '")
                     + QString(upper).replace(QLatin1String("'"), QLatin1String("''")) + u'\'';
        m_out += u')';
        return literal + 1;
    }
    int previousSig(int i) const
    {
        --i;
        // Returns -1 when nothing significant comes before i.
        while (i >= 0 && !isSignificant(m_t[size_t(i)]))
            --i;
        return i;
    }
    // True when the AND at i is the second word of a BETWEEN at its level.
    bool closesBetween(int i) const
    {
        int depth = 0;
        for (int k = previousSig(i); k >= 0; k = previousSig(k)) {
            // Walking back, an opening parenthesis of the enclosing group ends the search. Any
            // clause word or boolean keyword at this level means the AND is a plain conjunction.
            if (isPunct(k, u')'))
                ++depth;
            else if (isPunct(k, u'(') && --depth < 0)
                return false;
            else if (depth == 0 && isWord(k, "BETWEEN"))
                return true;
            else if (depth == 0 && (isWord(k, "AND") || isWord(k, "OR") || isWord(k, "WHERE") || isWord(k, "ON")
                                    || isWord(k, "HAVING") || isWord(k, "WHEN") || isWord(k, "THEN")
                                    || isWord(k, "SELECT")))
                return false;
        }
        return false;
    }
    // True when the token at i (-1 or past the end: none) ends or starts an
    // operand at AND's level or looser, on the left (before) or the right.
    bool bindsLooserThanAnd(int i, bool before) const
    {
        // The edge of the text counts as a boundary.
        if (i < 0 || i >= int(m_t.size()))
            return true;
        if (before && isPunct(i, u'('))
            return true;
        if (!before && isPunct(i, u')'))
            return true;
        if (isPunct(i, u',') || isPunct(i, u';'))
            return true;
        static const char *const both[] = {"AND", "OR", "WHEN", "THEN", "ELSE"};
        static const char *const left[] = {"WHERE", "ON", "HAVING", "NOT", "SELECT"};
        static const char *const right[] = {"END", "ORDER", "GROUP", "LIMIT", "UNION", "EXCEPT", "INTERSECT"};
        // An AND that closes a BETWEEN binds the operand to the BETWEEN, so the pattern does not
        // apply there.
        if (before && isWord(i, "AND"))
            return !closesBetween(i);
        for (const char *w : both)
            if (isWord(i, w))
                return true;
        for (const char *w : (before ? std::span<const char *const>(left) : std::span<const char *const>(right)))
            if (isWord(i, w))
                return true;
        // Any other neighbour, such as an operator, IS or COLLATE, is treated as binding tighter.
        return false;
    }

    // EXTRACT(part FROM x); returns the next index.
    int emitExtract(int word, int open, int e)
    {
        const int close = matchParen(open, e);
        const int part = nextSig(open + 1, close);
        const int from = nextSig(part + 1, close);
        static const struct
        {
            const char *part;
            const char *format;
        } parts[] = {{"YEAR", "%Y"}, {"MONTH", "%m"}, {"DAY", "%d"}, {"HOUR", "%H"}, {"MINUTE", "%M"}, {"SECOND", "%S"}};
        const char *format = nullptr;
        for (const auto &p : parts)
            if (part < close && isWord(part, p.part))
                format = p.format;
        if (close >= e || !format || !isWord(from, "FROM")) {
            emitRaw(word, open + 1);
            return open + 1;
        }
        // For example, EXTRACT(YEAR FROM d) becomes CAST(strftime('%Y',d) AS INTEGER).
        m_out += QLatin1String("CAST(strftime('") + QLatin1String(format) + QLatin1String("',");
        emitTrimmed(from + 1, close);
        m_out += QLatin1String(") AS INTEGER)");
        return close + 1;
    }

    // ORDER BY term, ...; returns the index after the last term.
    int emitOrderBy(int order, int by, int e)
    {
        emitRaw(order, by + 1);
        int end = by + 1, depth = 0;
        // The clause ends at a top-level ';', LIMIT, OFFSET, a window-frame word, a set operator,
        // or a ')' that closes an enclosing subquery or OVER(...).
        for (; end < e; ++end) {
            if (isPunct(end, u'('))
                ++depth;
            else if (isPunct(end, u')')) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0
                       && (isPunct(end, u';') || isWord(end, "LIMIT") || isWord(end, "OFFSET") || isWord(end, "ROWS")
                           || isWord(end, "RANGE") || isWord(end, "GROUPS") || isWord(end, "UNION")
                           || isWord(end, "EXCEPT") || isWord(end, "INTERSECT")))
                break;
        }
        int termStart = by + 1;
        depth = 0;
        // The extra pass at i == end flushes the last term. The separating commas are copied
        // between terms.
        for (int i = by + 1; i <= end; ++i) {
            if (i < end && isPunct(i, u'('))
                ++depth;
            else if (i < end && isPunct(i, u')'))
                --depth;
            else if (i == end || (depth == 0 && isPunct(i, u','))) {
                emitOrderTerm(termStart, i);
                if (i < end)
                    m_out += text(i);
                termStart = i + 1;
            }
        }
        // The terminator at end is not consumed, so put copies or processes it next.
        return end;
    }

    void emitOrderTerm(int b, int e)
    {
        const int first = nextSig(b, e);
        int last = e;
        while (last > first && !isSignificant(m_t[size_t(last - 1)]))
            --last;
        if (first >= last) {
            emitRaw(b, e);
            return;
        }
        int depth = 0;
        for (int i = first; i < last; ++i) {
            if (isPunct(i, u'('))
                ++depth;
            else if (isPunct(i, u')'))
                --depth;
            else if (depth == 0 && isWord(i, "COLLATE")) {
                // A term that names its own collation keeps it, and passes through put unchanged
                // in that respect.
                put(b, e); // the term names its own collation
                return;
            }
        }
        // Trailing modifiers: [ASC|DESC] [NULLS FIRST|LAST].
        auto prevSig = [&](int i) {
            --i;
            while (i >= first && !isSignificant(m_t[size_t(i)]))
                --i;
            return i;
        };
        int exprEnd = last; // one past the expression's last token
        int k = prevSig(last);
        // NULLS FIRST/LAST is checked first because it follows ASC/DESC.
        if ((isWord(k, "FIRST") || isWord(k, "LAST")) && isWord(prevSig(k), "NULLS")) {
            exprEnd = prevSig(k);
            k = prevSig(exprEnd);
        }
        if (k >= first && (isWord(k, "ASC") || isWord(k, "DESC"))) {
            exprEnd = k;
            k = prevSig(k);
        }
        if (k < first) { // nothing but modifiers
            put(b, e);
            return;
        }
        // The collation goes right after the expression, before any ASC/DESC or NULLS clause. For
        // example, "name DESC" becomes "name COLLATE <CollationName> DESC".
        emitRaw(b, first);
        put(first, k + 1);
        m_out += QLatin1String(" COLLATE ") + QLatin1String(LocalSql::CollationName);
        put(k + 1, e);
    }
};

} // namespace

namespace LocalSql {

// Each call gets a fresh Translator, so no state carries over between statements.
QString translate(const QString &sql) { return Translator(sql).run(); }

// Returns the smallest text greater than every text that begins with prefix, ordered by code
// point.
QString prefixUpperBound(const QString &prefix)
{
    QList<uint> cps = prefix.toUcs4();
    // The top code point cannot be raised, so it is dropped and the one before it is raised
    // instead. For example, "a" followed by U+10FFFF gives "b".
    while (!cps.isEmpty() && cps.last() >= 0x10FFFF)
        cps.removeLast();
    // An empty result means there is no upper bound: the prefix was empty or made only of top code
    // points.
    if (cps.isEmpty())
        return QString();
    uint &last = cps.last();
    last = last == 0xD7FF ? 0xE000 : last + 1; // no text holds a lone surrogate
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData()), cps.size());
}

QString usDateToIso(QStringView text)
{
    const qsizetype s1 = text.indexOf(u'/');
    const qsizetype s2 = s1 < 0 ? -1 : text.indexOf(u'/', s1 + 1);
    // Accepts M/D/YYYY with one or two digits each for month and day and exactly four for the
    // year. For example, "12/5/2021" has s1 = 2, s2 = 4 and size 9. With no second '/', s2 is -1
    // and the check fails.
    if (s1 < 1 || s1 > 2 || s2 - s1 < 2 || s2 - s1 > 3 || text.size() - s2 != 5)
        return QString();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (i != s1 && i != s2 && !text[i].isDigit())
            return QString();
    const int month = text.first(s1).toInt();
    const int day = text.sliced(s1 + 1, s2 - s1 - 1).toInt();
    const int year = text.sliced(s2 + 1).toInt();
    const QDate d(year, month, day);
    // QDate rejects impossible dates such as 2/30/2021, and those give an empty string.
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

int registerCollation(sqlite3 *db)
{
    // Translated ORDER BY terms name this collation, so it must be registered on a connection
    // before translated queries run there. The return value is SQLite's result code.
    return sqlite3_create_collation_v2(db, CollationName, SQLITE_UTF8, nullptr, GbkCollation::sqliteCompare, nullptr);
}

} // namespace LocalSql

// Forwards to LocalSql::translate for callers outside the namespace.
QString translateLocalSql(const QString &sql) { return LocalSql::translate(sql); }
