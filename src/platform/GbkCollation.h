#pragma once
// The GBK collation of the register: two UTF-8 texts compared by their GBK
// bytes, which puts the common Chinese characters in pinyin order. A
// character GBK cannot encode sorts after every GBK character, by code
// point. The sort indexes of the register are made under it, by the name
// "GBK"; the program registers it on every connection
// (LocalSql::registerCollation), and the loadable SQLite extension that is
// built with the program (extension/, for the sqlite3 shell and other
// SQLite tools) registers this very comparison, so that both order an index
// alike.
//
// No SQLite call is made here: the extension reaches SQLite only through
// the routines the loading program hands it.

namespace GbkCollation {

inline constexpr const char *Name = "GBK";

// <0, 0 or >0 as `a` sorts before, with or after `b`.
int compare(const char *a, int aLength, const char *b, int bLength);

// The comparison as SQLite calls a collation (sqlite3_create_collation_v2).
int sqliteCompare(void *, int aLength, const void *a, int bLength, const void *b);

} // namespace GbkCollation
