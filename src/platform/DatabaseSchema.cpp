#include "platform/DatabaseSchema.h"
#include "platform/DataEngine.h"
#include "platform/LocalSql.h"

#include <QHash>
#include <QSet>

// Widths and types the program's own descriptions leave open are chosen here
// and marked "chosen:" beside the column.

namespace {

ColumnSpec text(const char *name, int width) { return {QString::fromLatin1(name), QStringLiteral("VARCHAR(%1)").arg(width)}; }
ColumnSpec date(const char *name) { return {QString::fromLatin1(name), QStringLiteral("DATE")}; }
ColumnSpec integer(const char *name) { return {QString::fromLatin1(name), QStringLiteral("INTEGER")}; }
ColumnSpec number(const char *name) { return {QString::fromLatin1(name), QStringLiteral("FLOAT")}; }
ColumnSpec blob(const char *name) { return {QString::fromLatin1(name), QStringLiteral("BLOB")}; }

// Flags hold "是" or "否" (2 GBK bytes each); chosen: 4 bytes.
ColumnSpec flag(const char *name) { return text(name, 4); }

// The audit columns that rows of the data tables carry: the logged-on user and
// the working date at creation and at the last edit. Chosen: names 20 bytes, as
// the archive tables give them.
QList<ColumnSpec> createThenEdit()
{
    return {text("CREATE_NAME", 20), date("CREATE_DATE"), text("EDIT_NAME", 20), date("EDIT_DATE")};
}
QList<ColumnSpec> editThenCreate()
{
    return {text("EDIT_NAME", 20), date("EDIT_DATE"), text("CREATE_NAME", 20), date("CREATE_DATE")};
}

// The user-defined columns of an archive record (and, with `prefix` "DETAIL_",
// of a detail record): four dates, twelve texts, the note and six numbers.
QList<ColumnSpec> definableColumns(const QString &prefix)
{
    auto n = [&](const QString &s) { return (prefix + s).toLatin1(); };
    QList<ColumnSpec> c;
    for (int i = 1; i <= 4; ++i)
        c << date(n(QStringLiteral("DATE_FIELD%1").arg(i)).constData());
    for (int i = 1; i <= 12; ++i)
        c << text(n(QStringLiteral("TEXT_FIELD%1").arg(i)).constData(), i <= 10 ? 50 : 160);
    c << text(n(QStringLiteral("TEXT_NOTE")).constData(), 255);
    for (int i = 1; i <= 6; ++i)
        c << number(n(QStringLiteral("NUMBER_FIELD%1").arg(i)).constData());
    return c;
}

QList<ColumnSpec> archiveRecordColumns()
{
    QList<ColumnSpec> c = {text("ARCHIVE_RECORD_ID", 16), text("ARCHIVE_TYPE_ID", 16), text("ARCHIVE_ID", 80),
                           text("ARCHIVE_NAME", 180)};
    c << definableColumns(QString()) << editThenCreate();
    return c;
}

// Per user, window and grid, the stored column widths and order of a list grid.
TableSpec gridLayout(const char *name, const char *window)
{
    return {QString::fromLatin1(name),
            QStringLiteral("column widths and order of the list grid of %1, per user (chosen widths: "
                           "window 40, grid 20, field 30)")
                .arg(QString::fromUtf8(window)),
            {text("USE_ID", 6), text("FORM_NAME", 40), text("DBGRID_NAME", 20), text("FIELD_NAME", 30),
             integer("FIELD_WIDTH"), integer("FIELD_ORDER")},
            {"USE_ID", "FORM_NAME", "DBGRID_NAME", "FIELD_NAME"},
            {}};
}

// A code table: the remembered values of one text field, offered by its pick
// list and kept in the code-list editor (数据选择编辑窗口).
TableSpec codeTable(const QString &column, int width, const QString &field)
{
    return {QStringLiteral("VEL_%1_TABLE").arg(column),
            QStringLiteral("remembered values of %1, kept through 数据选择编辑窗口").arg(field),
            QList<ColumnSpec>{{column, QStringLiteral("VARCHAR(%1)").arg(width)}} << createThenEdit(),
            {column},
            {}};
}

TableSpec fieldDefinitions(const char *name, const char *records)
{
    return {QString::fromLatin1(name),
            QStringLiteral("field definitions of %1: one row per used column, with its caption, "
                           "kind, widths, input style, sort offer, slot and repetition check")
                .arg(QString::fromUtf8(records)),
            {text("FIELD_NAME", 30), text("FIELD_DISPLAY_NAME", 20), text("FIELD_TYPE", 10), integer("FIELD_WIDTH"),
             integer("FIELD_DISPLAY_WIDTH"), text("FIELD_FIND_TYPE", 10), text("FIELD_ORDER_TYPE", 10),
             integer("FIELD_ORDER"), integer("FIELD_ITERATION")},
            {"FIELD_NAME"},
            {}};
}

TableSpec attachmentTable(const char *name, const char *owner, const char *idColumn, const char *titleColumn,
                          const char *orderColumn, bool ownerFirst, const char *what)
{
    QList<ColumnSpec> c;
    if (ownerFirst)
        c << text(owner, 16) << text(idColumn, 16);
    else
        c << text(idColumn, 16) << text(owner, 16);
    c << text(titleColumn, 255) << integer(orderColumn) << text("NOTE", 255) << editThenCreate();
    return {QString::fromLatin1(name),
            QString::fromUtf8(what) +
                QStringLiteral(": one row per attached file, whose body lies in the DataFile folder "
                               "under the row's record id (key chosen: the record id, which the editors "
                               "check for duplicates)"),
            c,
            {QString::fromLatin1(idColumn)},
            {{QString::fromLatin1(owner)}}};
}

TableSpec templateBlobs(const char *name, const char *what)
{
    return {QString::fromLatin1(name), QString::fromUtf8(what), {text("PRINT_ID", 16), blob("PRINT_TABLE")}, {"PRINT_ID"}, {}};
}

QList<TableSpec> buildTables()
{
    QList<TableSpec> t;

    // ---- users, rights and programs ----
    t << TableSpec{"SYS_USER_TABLE",
                   "the users of the system, kept in 用户管理; administrators (SYS_USER 是) come from "
                   "the first-run enrolment. USE_PASSWORD holds a salted password hash, so it is "
                   "128 bytes wide (chosen: flags 4, NOTE 30 as given)",
                   {text("USE_ID", 6), text("USE_NAME", 20), text("USE_PASSWORD", 128), flag("SYS_USER"),
                    flag("STOP_RIGHT"), text("NOTE", 30)},
                   {"USE_ID"},
                   {{"USE_NAME"}}};
    t.last().columns << createThenEdit();

    t << TableSpec{"SYS_RIGHT_TABLE",
                   "the rights of each user in each program of each program group, one row per "
                   "(user, group, program); each right 是 or 否. DElETE_RIGHT is spelt as the "
                   "program's statements write it (SQL names ignore letter case)",
                   {text("USE_ID", 6), integer("COMPOSE_ID"), integer("PROGRAM_ID"), flag("ADD_RIGHT"),
                    flag("EDIT_RIGHT"), flag("DElETE_RIGHT"), flag("BROWSE_RIGHT"), flag("PRINT_RIGHT"),
                    flag("VERIFY_RIGHT"), flag("CURRENCY_RIGHT")},
                   {"USE_ID", "COMPOSE_ID", "PROGRAM_ID"},
                   {}};

    t << TableSpec{"SYS_COMPOSE_TABLE",
                   "the program groups of the rights look-up: 档案管理 and 系统管理 (chosen: name 30)",
                   {integer("COMPOSE_ID"), text("COMPOSE_NAME", 30)},
                   {"COMPOSE_ID"},
                   {}};

    t << TableSpec{"SYS_PROGRAM_TABLE",
                   "the programs of each group, under the names the windows look their rights up by, "
                   "with the rights each program offers in the user window (chosen: name 60)",
                   {integer("COMPOSE_ID"), integer("PROGRAM_ID"), text("PROGRAM_NAME", 60), flag("ADD_RIGHT"),
                    flag("BROWSE_RIGHT"), flag("PRINT_RIGHT"), flag("VERIFY_RIGHT"), flag("CURRENCY_RIGHT")},
                   {"COMPOSE_ID", "PROGRAM_ID"},
                   {}};

    t << TableSpec{"SYS_COMPANY_TABLE",
                   "the using company (unit), one row, whose name heads the main window and the reports; "
                   "kept in 单位资料编辑窗口",
                   {text("COMPANY_ID", 6), text("COMPANY_NAME", 40), text("COMPANY_ADDRESS", 50),
                    text("COMPANY_POSTCODE", 10), text("COMPANY_PHONE", 20), text("NOTE", 40)},
                   {"COMPANY_ID"},
                   {}};
    t.last().columns << createThenEdit();

    t << TableSpec{"SYS_ID_TABLE",
                   "the program settings, one row per setting name (档案编号, 分类编号, 提醒字段, ...); "
                   "chosen widths: name 40, value 80 (a value may be a field name or caption)",
                   {text("NAME_ID", 40), text("AUTO_ID", 80)},
                   {"NAME_ID"},
                   {}};

    // ---- grid layouts ----
    t << gridLayout("SYS_ARCHIVE_DBGRID_TABLE", "the archive window, the Excel import window and the archive deletion window");
    t << gridLayout("SYS_ARCHIVE_DETAIL_TABLE", "the detail record list");
    t << gridLayout("SYS_ARCHIVE_LEND_TABLE", "the lending list");
    t << gridLayout("SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE", "the documents of an archive record");
    t << gridLayout("SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE", "the documents of a detail record");
    t << gridLayout("SYS_SELECT_ARCHIVE_FILE_TABLE", "the document lists (named by the user window's clean-up)");
    t << gridLayout("SYS_SELECT_ARCHIVE_PICTURE_TABLE", "the picture lists");
    t << gridLayout("SYS_QUERY_ARCHIVE_DETAIL_TABLE", "the archive-detail query window");
    t << gridLayout("SYS_QUERY_ARCHIVE_LEND_TABLE", "the lending query window");

    // ---- field definitions ----
    t << fieldDefinitions("SYS_ARCHIVE_FIELD_TABLE", "archive records (VEL_ARCHIVE_MASTER_TABLE)");
    t << fieldDefinitions("SYS_ARCHIVE_DETAIL_FIELD_TABLE", "detail records (VEL_ARCHIVE_DETAIL_TABLE)");

    // ---- report templates ----
    t << TableSpec{"SYS_PRINT_NAME_TABLE",
                   "the report templates, listed by report group (PRINT_INDEX) in 打印报表选择窗口; "
                   "the bodies are files named by PRINT_ID in the database folder or blobs. "
                   "PRINT_NAME takes the widest view's 180 so that no title is cut",
                   {text("PRINT_INDEX", 80), text("PRINT_NAME", 180), text("PRINT_TYPE", 2), text("PRINT_ID", 16)},
                   {},
                   {{"PRINT_INDEX"}, {"PRINT_ID"}}};
    t << templateBlobs("SYS_PRINT_ARCHIVE_MASTER_TABLE", "template bodies of the Excel import window, one blob per PRINT_ID");
    t << templateBlobs("SYS_PRINT_DATA_TABLE", "template bodies of the designer's default blob store (stays empty)");
    t << TableSpec{"SYS_PRINT_TABLE",
                   "page margins of the fixed list reports, one row per report, written by 报表边距设置窗口 "
                   "(chosen: name 40)",
                   {text("PRINT_NAME", 40), number("TOP_MARGIN"), number("BUTTOM_MARGIN"), number("LEFT_MARGIN"),
                    number("RIGHT_MARGIN")},
                   {"PRINT_NAME"},
                   {}};

    // ---- archive types ----
    t << TableSpec{"VEL_ARCHIVE_TYPE_TABLE",
                   "the tree of archive types (档案类别): an id is its parent's id and three digits, "
                   "PRIOR_ID G001 for a top-level type",
                   {text("ARCHIVE_TYPE_ID", 16), integer("ORDER_ID"), text("ARCHIVE_TYPE_NAME", 20), text("PRIOR_ID", 16),
                    text("NOTE", 40)},
                   {"ARCHIVE_TYPE_ID"},
                   {{"PRIOR_ID"}}};
    t.last().columns << createThenEdit();
    t << TableSpec{"VEL_ARCHIVE_NODE_NAME_TABLE",
                   "the record shape of the printed archive-type list; never holds a row but must exist",
                   {integer("ORDER_ID"), text("NODE_NAME", 100), text("NOTE", 80)},
                   {},
                   {}};

    // ---- archive records and what hangs on them ----
    t << TableSpec{"VEL_ARCHIVE_MASTER_TABLE",
                   "the archive records (档案资料), one row per record, record id A + yymmddhhnnss",
                   archiveRecordColumns(),
                   {"ARCHIVE_RECORD_ID"},
                   // The type with the number: the records of one type, and
                   // the greatest number within a type (a counter numbering
                   // by type) in one search. The type with the record id and
                   // the columns the detail and lending lists show of a
                   // record: the lists of a type node join, count and fill
                   // their first page from this index alone, meeting the
                   // details and lendings in the order of their own keys.
                   // A find by number reads the record ids that name the
                   // records it lists with its keys (ThenPrimaryKey).
                   {{"ARCHIVE_TYPE_ID", "ARCHIVE_ID"},
                    {"ARCHIVE_ID", ThenPrimaryKey},
                    {"ARCHIVE_TYPE_ID", "ARCHIVE_RECORD_ID", "ARCHIVE_ID", "ARCHIVE_NAME"}},
                   // The orders of the archive window; the other sortable
                   // fields get theirs when a window reads its definitions.
                   {{"ARCHIVE_ID"}, {"ARCHIVE_NAME"}}};

    {
        QList<ColumnSpec> c = {text("ARCHIVE_RECORD_ID", 16), text("DETAIL_ARCHIVE_ID", 80), text("DETAIL_RECORD_ID", 16),
                               text("DETAIL_ARCHIVE_NAME", 180)};
        c << definableColumns(QStringLiteral("DETAIL_")) << editThenCreate();
        t << TableSpec{"VEL_ARCHIVE_DETAIL_TABLE",
                       "the detail records kept under each archive record (档案明细资料), record id C + yymmddhhnnss",
                       c,
                       {"ARCHIVE_RECORD_ID", "DETAIL_RECORD_ID"},
                       // The archive record with the number: a number is
                       // checked for repetition within its archive record in
                       // one search, and the detail list of one archive record
                       // reads its keys with their primary key from it.
                       {{"DETAIL_RECORD_ID"}, {"ARCHIVE_RECORD_ID", "DETAIL_ARCHIVE_ID", ThenPrimaryKey}},
                       // The detail query's order; with the archive record id
                       // a list reads its keys from the index alone.
                       {{"DETAIL_ARCHIVE_ID", "ARCHIVE_RECORD_ID"}}};
    }

    t << TableSpec{"VEL_ARCHIVE_LEND_TABLE",
                   "the lendings of archive records (档案借阅): borrower, dates lent, due and returned; "
                   "RETURN_DATE is empty while the archive is out",
                   {text("LEND_ID", 16), text("ARCHIVE_RECORD_ID", 16), text("LEND_NAME", 20), date("LEND_DATE"),
                    date("RETURN_LIMIT_DATE"), date("RETURN_DATE"), text("NOTE", 160)},
                   {"LEND_ID", "ARCHIVE_RECORD_ID"},
                   {{"ARCHIVE_RECORD_ID", ThenPrimaryKey}},
                   // The lending query's orders by number and by date; with
                   // the archive record id a list reads its keys from the
                   // index alone.
                   {{"LEND_ID", "LEND_DATE", "ARCHIVE_RECORD_ID"}, {"LEND_DATE", "LEND_ID", "ARCHIVE_RECORD_ID"}}};
    t.last().columns << editThenCreate();

    t << attachmentTable("VEL_MARCHIVE_MASTER_FILE_TABLE", "ARCHIVE_RECORD_ID", "FILE_RECORD_ID", "FILE_TITLE_NAME",
                         "FILE_ORDER", false, "electronic documents of archive records (电子文档), ids A + yymmddhhnnss");
    t << attachmentTable("VEL_DARCHIVE_MASTER_FILE_TABLE", "DETAIL_RECORD_ID", "FILE_RECORD_ID", "FILE_TITLE_NAME",
                         "FILE_ORDER", false, "electronic documents of detail records, ids C + yymmddhhnnss");
    t << attachmentTable("VEL_MARCHIVE_MASTER_PICTURE_TABLE", "ARCHIVE_RECORD_ID", "PICTURE_RECORD_ID",
                         "PICTURE_TITLE_NAME", "PICTURE_ORDER", true, "pictures of archive records (图片资料), ids B + yymmddhhnnss");
    t << attachmentTable("VEL_DARCHIVE_MASTER_PICTURE_TABLE", "DETAIL_RECORD_ID", "PICTURE_RECORD_ID",
                         "PICTURE_TITLE_NAME", "PICTURE_ORDER", true, "pictures of detail records, ids D + yymmddhhnnss");

    // ---- Excel import ----
    t << TableSpec{"VEL_TARCHIVE_MASTER_TABLE",
                   "archive records imported from workbooks, waiting for 审核 into the archive; the "
                   "columns of the archive records so that a record is copied column by column",
                   archiveRecordColumns(),
                   {"ARCHIVE_RECORD_ID"},
                   {{"ARCHIVE_TYPE_ID", ThenPrimaryKey}}};
    {
        QList<ColumnSpec> c;
        for (int i = 1; i <= 12; ++i)
            c << text(QStringLiteral("TEXT_FIELD%1").arg(i).toLatin1().constData(), i <= 10 ? 50 : 160);
        c << text("TEXT_NOTE", 255);
        t << TableSpec{"VEL_INTO_ARCHIVE_SHOW_TABLE",
                       "an empty placeholder that stands in for a worksheet while none is open; never written",
                       c,
                       {},
                       {}};
    }
    t << TableSpec{"VEL_INTO_ARCHIVE_FIELD_TABLE",
                   "the column mapping of the archive import (EXCEL导入字段设置窗口): archive column, "
                   "worksheet column and position; one mapping for the whole program",
                   {text("TABLE_FIELD_NAME", 30), text("EXCEL_FIELD_NAME", 30), number("FIELD_ORDER")},
                   {"TABLE_FIELD_NAME"},
                   {}};
    t << TableSpec{"VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE",
                   "the column mapping of the detail import: detail column, worksheet column and position",
                   {text("TABLE_FIELD_NAME", 30), text("EXCEL_FIELD_NAME", 30), number("FIELD_ORDER")},
                   {"TABLE_FIELD_NAME"},
                   {}};

    // ---- code tables ----
    t << codeTable(QStringLiteral("ARCHIVE_NAME"), 180, QStringLiteral("the archive name"));
    for (int i = 1; i <= 12; ++i)
        t << codeTable(QStringLiteral("TEXT_FIELD%1").arg(i), i <= 10 ? 50 : 160,
                       QStringLiteral("archive text field %1").arg(i));
    t << codeTable(QStringLiteral("DETAIL_ARCHIVE_NAME"), 180, QStringLiteral("the detail name"));
    for (int i = 1; i <= 12; ++i)
        t << codeTable(QStringLiteral("DETAIL_TEXT_FIELD%1").arg(i), i <= 10 ? 50 : 160,
                       QStringLiteral("detail text field %1").arg(i));
    t << codeTable(QStringLiteral("LEND_NAME"), 20, QStringLiteral("the borrower (借阅人员)"));

    return t;
}

// The program groups and programs of the rights look-up, under the names the
// windows ask for, with the rights each program offers: 编辑 (add, edit and
// delete), 浏览, 打印, 审核 and 资料 (documents and pictures). The browse right is
// offered everywhere; the others where the window has the button that uses them.
struct ProgramSeed
{
    int compose;
    int program;
    const char *name;
    bool add, browse, print, verify, currency;
};

const ProgramSeed programSeeds[] = {
    {1, 1, "档案类别资料录入编辑", true, true, true, false, false},
    {1, 2, "档案资料录入编辑管理", true, true, true, false, true},
    {1, 3, "档案明细资料查询管理", false, true, true, false, true},
    {1, 4, "档案借阅记录查询管理", false, true, true, false, true},
    {1, 5, "EXCEL资料导入管理", true, true, true, true, false},
    {1, 6, "单位名称录入编辑", true, true, false, false, false},
    {1, 7, "档案借阅管理", true, true, true, false, false},
    {2, 1, "数据备份管理", false, true, false, false, false},
    {2, 2, "过时数据删除", true, true, false, false, false},
};

void seed(Database &db, const QString &table)
{
    auto yes = [](bool b) { return b ? QStringLiteral("是") : QStringLiteral("否"); };
    if (table == QLatin1String("SYS_COMPOSE_TABLE")) {
        db.exec("INSERT INTO SYS_COMPOSE_TABLE (COMPOSE_ID, COMPOSE_NAME) VALUES (1, :N)", {{"N", QStringLiteral("档案管理")}});
        db.exec("INSERT INTO SYS_COMPOSE_TABLE (COMPOSE_ID, COMPOSE_NAME) VALUES (2, :N)", {{"N", QStringLiteral("系统管理")}});
    } else if (table == QLatin1String("SYS_PROGRAM_TABLE")) {
        auto st = db.prepare("INSERT INTO SYS_PROGRAM_TABLE (COMPOSE_ID, PROGRAM_ID, PROGRAM_NAME, ADD_RIGHT, "
                             "BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, CURRENCY_RIGHT) "
                             "VALUES (:C, :P, :N, :A, :B, :R, :V, :Y)");
        for (const auto &p : programSeeds) {
            st->bindAll({{"C", p.compose},
                         {"P", p.program},
                         {"N", QString::fromUtf8(p.name)},
                         {"A", yes(p.add)},
                         {"B", yes(p.browse)},
                         {"R", yes(p.print)},
                         {"V", yes(p.verify)},
                         {"Y", yes(p.currency)}});
            while (st->step()) {
            }
            st->reset();
        }
    }
}

QString upperName(QStringView name)
{
    QString n = name.trimmed().toString().toUpper();
    if (n.endsWith(QLatin1String(".DB")))
        n.chop(3);
    return n;
}

} // namespace

namespace DatabaseSchema {

const QList<TableSpec> &tables()
{
    static const QList<TableSpec> all = buildTables();
    return all;
}

const TableSpec *find(QStringView name)
{
    static const QHash<QString, const TableSpec *> byName = [] {
        QHash<QString, const TableSpec *> h;
        for (const auto &t : tables())
            h.insert(t.name, &t);
        return h;
    }();
    return byName.value(upperName(name), nullptr);
}

bool isDateColumn(QStringView column)
{
    static const QSet<QString> dates = [] {
        QSet<QString> s;
        for (const auto &t : tables())
            for (const auto &c : t.columns)
                if (c.type == QLatin1String("DATE"))
                    s.insert(c.name);
        return s;
    }();
    // Column names are ASCII; compare upper-cased without allocating for the common case.
    for (QChar ch : column)
        if (ch.isLower())
            return dates.contains(column.toString().toUpper());
    return dates.contains(column.toString());
}

bool isTextColumn(QStringView column)
{
    static const QSet<QString> texts = [] {
        QSet<QString> text, other;
        for (const auto &t : tables())
            for (const auto &c : t.columns)
                (c.type.startsWith(QLatin1String("VARCHAR(")) ? text : other).insert(c.name);
        return text.subtract(other);
    }();
    return texts.contains(column.toString().toUpper());
}

QString createTableSql(const TableSpec &table)
{
    QStringList parts;
    for (const auto &c : table.columns) {
        QString p = c.name + ' ' + c.type;
        if (table.key.contains(c.name))
            p += QLatin1String(" NOT NULL");
        parts << p;
    }
    if (!table.key.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(table.key.join(", "));
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(table.name, parts.join(",\n  "));
}

QList<IndexSpec> indexesOf(const TableSpec &table)
{
    QList<IndexSpec> out;
    QList<QStringList> plain = table.indexes;
    // SQLite's VACUUM gives the rows of a table without any index (and
    // without an INTEGER PRIMARY KEY) new rowids, under the lists that name
    // them by rowid: such a table gets an index on its first column.
    if (table.key.isEmpty() && plain.isEmpty() && table.sortIndexes.isEmpty() && !table.columns.isEmpty())
        plain << QStringList{table.columns.first().name};
    // The primary key columns an index of `cols` lacks, after its terms.
    const auto withKey = [&](QStringList terms, const QStringList &cols) {
        for (const QString &k : table.key)
            if (!cols.contains(k))
                terms << k;
        return terms.join(", ");
    };
    for (QStringList cols : plain) {
        const bool keyed = cols.removeAll(QLatin1String(ThenPrimaryKey)) > 0;
        const QString name = QStringLiteral("%1__%2").arg(table.name, cols.join('_'));
        out << IndexSpec{name, table.name,
                         QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                             .arg(name, table.name, keyed ? withKey(cols, cols) : cols.join(", "))};
    }
    for (const auto &cols : table.sortIndexes) {
        QStringList terms;
        for (const QString &c : cols)
            terms << c + QStringLiteral(" COLLATE ") + QLatin1String(LocalSql::CollationName);
        const QString name =
            QStringLiteral("%1__%2__%3").arg(table.name, cols.join('_'), QLatin1String(LocalSql::CollationName));
        out << IndexSpec{name, table.name,
                         QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(name, table.name, withKey(terms, cols))};
    }
    return out;
}

int storedVersion(Database &db) { return db.scalar("PRAGMA user_version").toInt(); }

namespace {

IndexSource &indexSource()
{
    static IndexSource source;
    return source;
}

IndexBuildPresenter &indexBuildPresenter()
{
    static IndexBuildPresenter presenter;
    return presenter;
}

// True when a table of the indexes exists and holds a record: only then does
// building them take a noticeable time.
bool anyRecords(Database &db, const QList<IndexSpec> &indexes)
{
    QSet<QString> seen;
    for (const IndexSpec &i : indexes) {
        if (seen.contains(i.table))
            continue;
        seen.insert(i.table);
        // Table names come from the schema and the field catalogue only.
        if (db.tableExists(i.table) && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(i.table)).toBool())
            return true;
    }
    return false;
}

// Runs `work` in one transaction, through the presenter when the indexes to
// build have records to index and no transaction is open (the presenter may
// handle events before and after the build).
void runBuild(Database &db, const QList<IndexSpec> &indexes, bool opening, const std::function<void()> &work)
{
    const auto build = [&] {
        // The new indexes' pages stay in memory until the commit.
        const LargeWriteCache cache(db);
        inTransaction(db, work);
    };
    const IndexBuildPresenter &presenter = indexBuildPresenter();
    if (presenter && db.transactionDepth() == 0 && anyRecords(db, indexes))
        presenter(build, opening);
    else
        build();
}

} // namespace

void setIndexSource(IndexSource source) { indexSource() = std::move(source); }
void setIndexBuildPresenter(IndexBuildPresenter presenter) { indexBuildPresenter() = std::move(presenter); }

QList<IndexSpec> missingIndexes(Database &db, const QList<IndexSpec> &wanted)
{
    QSet<QString> held;
    auto st = db.prepare(QStringLiteral("SELECT UPPER(name) FROM sqlite_master WHERE type = 'index'"));
    while (st->step())
        held.insert(st->value(0).toString());
    QList<IndexSpec> out;
    for (const IndexSpec &i : wanted)
        if (!held.contains(i.name.toUpper()) && !out.contains(i))
            out << i;
    return out;
}

QList<IndexSpec> changedIndexes(Database &db, const QList<IndexSpec> &wanted)
{
    // SQLite keeps the statement as written, without IF NOT EXISTS; spaces
    // are compared as one.
    QHash<QString, QString> held;
    auto st = db.prepare(QStringLiteral("SELECT UPPER(name), sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    while (st->step())
        held.insert(st->value(0).toString(), st->value(1).toString().simplified());
    QList<IndexSpec> out;
    for (const IndexSpec &i : wanted) {
        const auto it = held.constFind(i.name.toUpper());
        QString sql = i.sql;
        sql.replace(QStringLiteral("IF NOT EXISTS "), QString());
        if (it != held.constEnd() && it->compare(sql.simplified(), Qt::CaseInsensitive) != 0 && !out.contains(i))
            out << i;
    }
    return out;
}

void buildIndexes(Database &db, const QList<IndexSpec> &wanted)
{
    // An index under a wanted name but of an earlier shape (a sort index
    // made before the orders' indexes ended with the primary key, for a
    // field offered for sorting again) is made again with the missing ones.
    const QList<IndexSpec> changed = changedIndexes(db, wanted);
    QList<IndexSpec> missing = missingIndexes(db, wanted);
    missing << changed;
    if (missing.isEmpty())
        return;
    try {
        runBuild(db, missing, false, [&] {
            for (const IndexSpec &i : changed)
                db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(i.name));
            for (const IndexSpec &i : missing)
                db.exec(i.sql);
        });
    } catch (const EngineError &e) {
        // Another program's lock or a full disk refused the build: the
        // register is as it was, and the window works without the index
        // (its order is sorted without it); the next window or open builds it.
        if (!e.fileRefused() || db.transactionDepth() > 0)
            throw;
    }
}

namespace {
// The upgrade of a register of version `stored`, with its missing and
// changed indexes, in one transaction.
void upgrade(Database &db, int stored, const QList<IndexSpec> &missing, const QList<IndexSpec> &changed);
} // namespace

void apply(Database &db)
{
    const int stored = storedVersion(db);
    if (stored > CurrentVersion)
        return; // written by a later program: left as it is
    QList<IndexSpec> wanted;
    for (const auto &t : tables())
        wanted << indexesOf(t);
    if (const IndexSource &source = indexSource())
        wanted << source(db);
    // An earlier file's index under a wanted name but of another definition
    // is made again (version 6: the detail sort indexes gained the record id;
    // version 7: the indexes lists read their keys from, the field sort
    // indexes included, end with the primary key).
    const QList<IndexSpec> changed = stored < CurrentVersion ? changedIndexes(db, wanted) : QList<IndexSpec>();
    QList<IndexSpec> missing = missingIndexes(db, wanted);
    for (const IndexSpec &i : changed)
        if (!missing.contains(i))
            missing << i;
    if (stored == CurrentVersion && missing.isEmpty())
        return;
    // Tables, upgrades, indexes and the version stamp are one transaction: a
    // full disk or a kill leaves the file as it was, and the next open builds
    // what is still missing. A current register whose indexes alone are
    // missing opens without them while another program's lock refuses the
    // build: every window works without them, and the next open builds them.
    try {
        upgrade(db, stored, missing, changed);
    } catch (const EngineError &e) {
        if (stored != CurrentVersion || !e.lockedByOtherProgram() || db.transactionDepth() > 0)
            throw;
    }
}

namespace {
void upgrade(Database &db, int stored, const QList<IndexSpec> &missing, const QList<IndexSpec> &changed)
{
    runBuild(db, missing, true, [&] {
        // A current file missing a table is not mended here (its first use
        // fails and says so): only an earlier file gets the tables it lacks.
        for (const auto &t : tables()) {
            if (stored == CurrentVersion || db.tableExists(t.name))
                continue;
            db.exec(createTableSql(t));
            seed(db, t.name);
        }
        // Upgrades of files written under an earlier version go here, one step
        // per version (stored + 1 .. CurrentVersion).
        if (stored < 2) // the index of the type alone gave way to the type with the number
            db.exec(QStringLiteral("DROP INDEX IF EXISTS VEL_ARCHIVE_MASTER_TABLE__ARCHIVE_TYPE_ID"));
        if (stored < 6) // the detail and lending orders' indexes gained the archive record id
            for (const char *old : {"VEL_ARCHIVE_DETAIL_TABLE__DETAIL_ARCHIVE_ID__GBK",
                                    "VEL_ARCHIVE_LEND_TABLE__LEND_ID_LEND_DATE__GBK",
                                    "VEL_ARCHIVE_LEND_TABLE__LEND_DATE_LEND_ID__GBK"})
                db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(old)));
        for (const IndexSpec &i : changed)
            db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(i.name));
        // Versions 3 to 6 add indexes (a detail's number within its archive
        // record, the sort orders under the GBK collation, the type with the
        // record id, the orders with the record id): made with every other
        // missing index. Version 7 makes the changed ones again (above).
        for (const IndexSpec &i : missing)
            if (db.tableExists(i.table))
                db.exec(i.sql);
        if (stored < CurrentVersion)
            db.exec(QStringLiteral("PRAGMA user_version = %1").arg(CurrentVersion));
    });
}

} // namespace

} // namespace DatabaseSchema
