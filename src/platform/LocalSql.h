#pragma once
// The program's local SQL dialect, turned into SQLite's just before a statement
// is prepared (translateLocalSql in DataEngine.h calls LocalSql::translate).
//
// The statement is cut into tokens first, so that nothing inside a quoted
// string, a quoted identifier or a comment is ever rewritten:
//   SUBSTRING(x FROM a FOR b)     -> substr(x,a,b)  (also without FOR, and
//                                    SUBSTRING(x,a,b) -> substr(x,a,b))
//   EXTRACT(YEAR FROM x)          -> CAST(strftime('%Y',x) AS INTEGER)
//                                    (MONTH, DAY, HOUR, MINUTE, SECOND alike)
//   'MM/DD/YYYY' or 'M/D/YYYY'    -> 'YYYY-MM-DD' where the literal is compared
//                                    with a date column (=, <>, <, <=, >, >=,
//                                    BETWEEN, IN), assigned to one (SET c = ...)
//                                    or inserted into one (INSERT ... VALUES);
//                                    the same text anywhere else stays as it is
//   TABLE.DB, "TABLE.DB"          -> TABLE
//   ORDER BY term                 -> ORDER BY term COLLATE GBK, for every term
//                                    that names no collation itself, so text
//                                    sorts in GBK byte order (pinyin order for
//                                    the common characters); numbers and NULLs
//                                    sort as before. A bare column number
//                                    (ORDER BY 2) keeps its meaning.
//   SUBSTRING(col FROM 1 FOR n) = 'p'
//                                 -> (substr(col,1,n) = 'p' AND col >= 'p'
//                                    AND col < 'q'), q the first text after
//                                    all texts beginning with p: the same rows,
//                                    found through the column's index. Only on
//                                    columns that the schema declares as text
//                                    and where no neighbouring operator binds
//                                    tighter than AND.
// Date columns are the columns that the schema declares DATE.
//
// The indexes of the sort orders are made under the collation too (schema
// version 4): another SQLite tool loads the extension built with the program
// (extension/) to count, sort, search, write and check the register.
#include <QString>

#include "platform/GbkCollation.h"

struct sqlite3;

namespace LocalSql {

QString translate(const QString &sql);

// The least text that is greater than every text beginning with `prefix`
// (by code point); empty when there is none (the prefix is all U+10FFFF).
QString prefixUpperBound(const QString &prefix);

// 'M/D/YYYY' (month and day of one or two digits) as 'YYYY-MM-DD'; an empty
// string when `text` is no such valid date.
QString usDateToIso(QStringView text);

// The GBK collation (platform/GbkCollation) by its name.
inline constexpr const char *CollationName = GbkCollation::Name;
// Registers the collation on a connection; returns the SQLite result code.
int registerCollation(sqlite3 *db);

} // namespace LocalSql
