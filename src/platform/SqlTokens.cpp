/*
 * Splits SQL text in one forward pass: at each position the first matching branch picks the token
 * kind, moves the index past the token and records the half-open range [begin, end), so each token
 * starts where the previous one ended. A comment, string or quoted name left unclosed runs to the
 * end of the text.
 */
#include "platform/SqlTokens.h"

#include <QChar>

namespace SqlTokens {

namespace {

// Any code unit at 0x80 or above counts as a word character, so non-ASCII names stay whole words.
bool isWordStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80; }

} // namespace

std::vector<Token> tokenize(QStringView s)
{
    std::vector<Token> out;
    out.reserve(size_t(s.size() / 3 + 4));
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Reading past the end gives a null QChar, which matches none of the tests, so lookahead needs
    // no bounds check.
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    while (i < n) {
        const QChar c = s[i];
        const qsizetype b = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            out.push_back({Kind::Space, b, i});
        } else if (c == u'-' && at(i + 1) == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
            out.push_back({Kind::Comment, b, i});
        } else if (c == u'/' && at(i + 1) == u'*') {
            i += 2;
            while (i < n && !(s[i] == u'*' && at(i + 1) == u'/'))
                ++i;
            i = qMin(n, i + 2);
            out.push_back({Kind::Comment, b, i});
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    // Square brackets have no doubled form. For 'it''s', the quote at index 3 has
                    // another after it, so i jumps to 5 and the string ends at 7.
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
            // Digits and dots are taken together, so "1.2.3" is one Number. In "1e+5" the sign is
            // skipped and a digit follows, giving [0,4); in "1e" the e is left to start a Word.
            while (i < n && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                qsizetype k = i + 1;
                if (at(k) == u'+' || at(k) == u'-')
                    ++k;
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
            static const char *twoChar[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>"};
            bool two = false;
            for (const char *op : twoChar)
                if (c == QLatin1Char(op[0]) && at(i + 1) == QLatin1Char(op[1]))
                    two = true;
            i += two ? 2 : 1;
            // A "." reaches this branch only when no digit follows it.
            const bool punct = c == u'(' || c == u')' || c == u',' || c == u';' || c == u'.';
            out.push_back({punct ? Kind::Punct : Kind::Op, b, i});
        }
    }
    return out;
}

} // namespace SqlTokens
