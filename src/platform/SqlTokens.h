#pragma once
// The tokens of an SQL text, as SQLite reads them: spaces, comments (-- to the
// end of the line, /* to */), words, numbers, string literals ('it''s'),
// quoted names ("a""b", `a`, [a]), parameters (:name, @name, $name),
// operators and punctuation ( ( ) , ; . ). Every character of the text
// belongs to exactly one token, so a text can be put together again from
// its tokens with parts left out or added. Used by the local SQL translation
// and by the list planner (KeyPlan), so that neither ever looks inside a
// literal, a quoted name or a comment.
#include <QStringView>
#include <vector>

namespace SqlTokens {

enum class Kind { Space, Comment, Word, Number, String, QuotedName, Param, Op, Punct };

struct Token
{
    Kind kind;
    qsizetype begin;
    qsizetype end; // one past the last character
};

std::vector<Token> tokenize(QStringView sql);

inline bool isSignificant(const Token &t) { return t.kind != Kind::Space && t.kind != Kind::Comment; }

} // namespace SqlTokens
