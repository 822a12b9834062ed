// The register's GBK collation as a loadable SQLite extension, for the
// sqlite3 shell (.load) and the SQLite tools that load extensions: with it
// they count, sort, search, write and check the register, whose sort indexes
// are made under that collation. The comparison is the program's own
// (platform/GbkCollation), compiled into this module from the same source.
//
// The register's schema names no function of the program's own (its
// indexes, tables and defaults use SQLite's built-in ones), so the collation
// is all a tool needs.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "platform/GbkCollation.h"

// SQLite finds the entry point by the file's name: velgbk.so gives
// sqlite3_velgbk_init.
extern "C" __attribute__((visibility("default"))) int sqlite3_velgbk_init(sqlite3 *db, char **,
                                                                        const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation_v2(db, GbkCollation::Name, SQLITE_UTF8, nullptr, GbkCollation::sqliteCompare,
                                       nullptr);
}
