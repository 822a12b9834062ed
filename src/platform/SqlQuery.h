#pragma once
// A data set filled by an SQL statement on the data engine. Changing its
// lines (SQL()) closes it; with ParamCheck (the default) its ":NAME"
// parameters are read again, keeping the values of the names that stay.
// ExecSQL runs a statement that returns no rows.
//
// A result whose rows have keys is a list fixed when it opens (KeyPlan.h):
// its keys in order, then rows by key, a page of close rowids as one range.
// Any other is read whole at open.
//
// Changes are written at once, or on ApplyUpdates with cached updates, by the
// update object's statements (UpdateSql.h); without one, where all columns
// come from one table (RequestLive, or cached updates), by statements on its
// primary key (else on the first row holding all fetched values). Each write
// checks that exactly one row changed.
#include <QPointer>
struct sqlite3_stmt;
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DataEngine.h"
#include "platform/DataSet.h"
#include "platform/KeyPlan.h"
#include "platform/KeyValues.h"
#include "platform/SqlLines.h"

class UpdateSql;

class Param
{
public:
    explicit Param(const QString &name = QString()) : m_name(name) {}
    QString Name() const { return m_name; }
    // Whether a value (null included) has been given.
    bool Bound() const { return m_bound; }
    QVariant Value() const { return m_value; }
    void setValue(const QVariant &value)
    {
        m_value = value;
        m_bound = true;
    }
    bool IsNull() const { return !m_value.isValid() || m_value.isNull(); }
    void Clear() { setValue(QVariant()); }
    QString AsString() const { return m_value.toString(); }
    void setAsString(const QString &v) { setValue(v); }
    qint64 AsInteger() const { return m_value.toLongLong(); }
    void setAsInteger(qint64 v) { setValue(QVariant(qlonglong(v))); }
    double AsFloat() const { return m_value.toDouble(); }
    void setAsFloat(double v) { setValue(v); }
    void setAsBoolean(bool v) { setValue(QVariant(qlonglong(v ? 1 : 0))); }
    void setAsDate(const QDate &v) { setValue(v.isValid() ? QVariant(v) : QVariant()); }
    void setAsDateTime(const QDateTime &v) { setValue(v.isValid() ? QVariant(v) : QVariant()); }

private:
    QString m_name;
    QVariant m_value;
    bool m_bound = false;
};

class SqlQuery : public DataSet
{
    Q_OBJECT
public:
    explicit SqlQuery(QObject *parent = nullptr);
    ~SqlQuery() override;

    // The connection; the data module's (Database::instance()) unless set.
    Database *database() const { return m_db; }
    void setDatabase(Database *db);
    // Kept for the components that name their database ("VelArchivesDataBase").
    QString DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name) { m_databaseName = name; }

    SqlLines &SQL() { return m_sql; }
    const SqlLines &SQL() const { return m_sql; }

    // ---- parameters ---------------------------------------------------------------
    int ParamCount() const { return int(m_params.size()); }
    // Names compare without regard to case. ParamByName raises for a missing name.
    Param &ParamByName(const QString &name);
    Param *FindParam(const QString &name);
    // From how many rows on a joined list reads its keys with a larger page
    // cache (100,000; tests set a small number).
    static std::size_t largeListRows();
    static void setLargeListRows(std::size_t rows);
    // The speed rules the list is read without, to measure what each saves:
    // the planner's (KeyPlan::SpeedRules) and these. The same rows either way.
    enum ReadRule : unsigned {
        FootersWithKeys = 1u << 16, // the footers' columns in the keys' walk where that adds no row lookup
        LargeListCache = 1u << 17,  // a large joined list's keys read with a larger page cache
    };
    void setRulesOff(unsigned rules)
    {
        checkInactive();
        m_rulesOff = rules;
    }
    // How the last read of the keys got the primary keys naming the records:
    // none to get, with the keys (their index's), or afterwards by rowid.
    enum class IdentityRead { None, WithKeys, Afterwards };
    IdentityRead identityRead() const { return m_identityRead; }

    // ---- switches ---------------------------------------------------------------------
    // Reads the result whole at open, without keys or a plan: for a row or
    // two read, edited and closed in one transaction (a save's own
    // statement), where planning would cost more than the read.
    void setReadWhole(bool on)
    {
        checkInactive();
        m_readWhole = on;
    }
    void setParamCheck(bool on);
    void setRequestLive(bool on);
    void setUniDirectional(bool on);
    UpdateSql *UpdateObject() const;
    void setUpdateObject(UpdateSql *updateObject);
    // The table the result can be written to, or "" when it comes from several
    // tables or from expressions (known after Open).
    QString liveTable() const { return m_liveTable; }

    // Runs a statement that returns no rows; returns the rows it changed.
    int ExecSQL();

protected:
    void openCursor(std::vector<ColumnInfo> &columns) override;
    int readKeys(std::vector<qint64> &keys) override;
    void fetchByKeys(const qint64 *keys, int count, const char **rows, rowstore::Arena &arena) override;
    const char *fetchRow(rowstore::Arena &arena) override;
    void closeCursor() override;
    bool totalRows(const std::vector<int> &columns, std::vector<ListTotals::Sum> &totals) override;
    bool keyChangedSince(const qint64 *key, quint64 since) const override;
    bool keyOfInserted(const char *row, qint64 *key) override;
    void applyChange(UpdateKind kind, const char *newRow, const char *oldRow) override;
    Database *connection() override { return &db(); }

private:
    void sqlChanged();
    // Whether changes can be written: by the update object, or to the one
    // table of a live result; cached ones always.
    void updateWritable();
    // Plans how the list reads the statement (KeyPlan), checked with SQLite;
    // false when it is read whole. `readBeside`: the tables only sub-selects read.
    void resetPlan();
    bool planList(const QString &text, QStringList &readBeside);
    // Watches the planned list's tables for changes from this open on.
    void watchList(const QStringList &readBeside);
    // Whether a row was inserted under one of the key's rowids since the key
    // was taken (at open, or the post of a record added here): another record.
    bool keyGone(const qint64 *key) const;
    // The mask of a key's rowids that are null (the missing side of an outer join).
    qint64 nullsOf(const qint64 *key) const { return m_plan.has(KeyPlan::NullableKeys) ? key[m_keyCount] : 0; }
    // Whether `test(table, rowid)` holds for a rowid of the key that is not null.
    template <class Test>
    bool anyRowid(const qint64 *key, Test test) const;
    // A key names its record exactly: it carries the values of each key
    // table's primary key the statement lists (these columns). At
    // m_identityAt: low 32 bits 1 + their place in m_identities (0: not
    // known), high 32 bits the generation since the open it was taken at.
    // Other values under its rowids are another record (SQLite reuses a
    // deleted last row's rowid), unless this connection changed the row and
    // no other program committed since.
    std::vector<int> m_identityColumns;
    // Each key table whose primary key names its records: the key's number,
    // the columns' names, and their run in m_identityColumns.
    struct IdentityTable
    {
        int key = 0;
        QStringList names;
        int first = 0;
        int count = 0;
    };
    std::vector<IdentityTable> m_identityTables;
    // What an open inside a transaction found, for the next open of the
    // same text inside it.
    struct OpenLayout
    {
        sqlite3 *db = nullptr;
        quint64 unit = 0;
        qint64 version = -1;
        unsigned flags = 0;
        QString text;
        std::vector<ColumnInfo> columns;
        QStringList originColumns, originTables;
        QString liveTable;
        bool keyed = false;
        KeyPlan plan;
        int keyCount = 0, keyWidth = 0;
        std::vector<int> identityColumns;
        std::vector<IdentityTable> identityTables;
        int identityAt = -1;
        QStringList readBeside;
    };
    std::optional<OpenLayout> m_layout;
    // Runs `move(kept, own)` on each member a layout keeps and the member
    // of the query it stands for (those of the plan only in a keyed one).
    template <class Move>
    void layoutMembers(OpenLayout &l, std::vector<ColumnInfo> &columns, Move move);
    unsigned layoutFlags() const;
    int m_identityAt = -1;
    IdentityRead m_identityRead = IdentityRead::None;
    void planIdentity();
    // The listed records' primary key values, a run each; or, where they came
    // with a joined list's pairs, in m_namesInOrder in the pairs' order.
    KeyValues::Store m_identities;
    std::string m_identityRun;
    KeyValues::Sequence m_namesInOrder;
    bool m_namesInSequence = false;
    // Keeps a row's values of m_identityColumns (`columns`: the statement's
    // column of each) and returns the key's low 32 bits naming them.
    quint32 appendIdentity(sqlite3_stmt *h, const int *columns);
    // Keeps `run` in `store`: its name there, or an error past 32 bits.
    quint32 keepIdentity(KeyValues::Store &store, const std::string &run);
    // A key table's name as SQL.
    QString keyTable(int key) const;
    // Whether the row holds exactly the values a key's low 32 bits name.
    bool sameIdentity(sqlite3_stmt *h, const int *columns, quint32 identity) const;
    // Reads the listed rowids' primary keys into the keys' identity slots, in
    // the keys' read transaction: by rowid, or one walk where most are listed.
    void identifyListed(std::vector<qint64> &keys);
    // The schema version an open inside a transaction reads under; -1 outside one.
    qint64 m_openVersion = -1;
    // A statement the connection kept from before a schema change tells the
    // old columns until stepped: such a statement is stepped once first.
    void prepareAgainIfStale(Statement &st);
    quint64 keyTakenAt(const qint64 *key) const
    {
        return m_openedAt + (m_identityAt < 0 ? 0 : quint64(key[m_identityAt]) >> 32);
    }
    // Where the list's columns, keys and identity stand in a wrapper as SQLite
    // prepares it now: as at the open, unless another program added a column
    // to a table read with `*`; then each is found by name and origin, in order.
    struct RowLayout
    {
        bool asOpened = true;
        std::vector<int> columns;
        std::vector<int> keys;
        std::vector<int> identity;
    };
    RowLayout layoutOf(sqlite3_stmt *h, int keys) const;
    bool sameRecord(sqlite3_stmt *h, const qint64 *key, const RowLayout &layout) const;
    void bindParams(Statement &st);
    QString generatedStatement(UpdateKind kind);
    // The first result column of that name (any letter case), -1 for none;
    // `count`, when given, is how many columns have it.
    int columnNamed(const QString &name, int *count = nullptr) const;

    // Where each parameter of a change statement takes its value from, worked
    // out once a text (empty: not yet) for an open's columns, and kept while
    // reopens reuse its layout (an import's every 51 rows).
    struct ParamSource
    {
        enum Kind { Skip, OldColumn, NewColumn, NamedParam } kind = Skip;
        int column = -1;
        QString name; // the parameter's name
    };
    struct ChangePlan
    {
        QString text;
        std::vector<ParamSource> sources;
    };
    ChangePlan m_changePlans[3];
    Database &db() const;

    Database *m_db = nullptr;
    QString m_databaseName;
    SqlLines m_sql;
    std::vector<Param> m_params;
    bool m_paramCheck = true;
    bool m_requestLive = false;
    bool m_readWhole = false;
    QPointer<UpdateSql> m_updateObject;

    std::unique_ptr<Statement> m_stmt; // a result read whole or unidirectionally
    int m_columnCount = 0;
    std::optional<bool> m_peeked; // the first row's step, taken already
    // A keyed result's plan. A key: each table's rowid (m_keyCount), with an
    // outer join a mask of the null ones, and the identity (m_keyWidth in all).
    KeyPlan m_plan;
    unsigned m_rulesOff = 0;
    int m_keyCount = 0;
    int m_keyWidth = 0;
    // The keys of a large list of two tables joined on one column (JoinLookup).
    bool readJoinedKeys(std::vector<qint64> &keys);
    bool takeWithoutLookups(QString &text, const QString &with);
    // The footers' result columns, each once; none where a name is not one column's.
    std::vector<int> totalledColumns() const;
    // The rows changed since the list opened (at m_openedAt), by table.
    std::shared_ptr<ChangeClock> m_changes;
    std::shared_ptr<void> m_watch;
    quint64 m_openedAt = 0;
    std::vector<int> m_keyTables;
    // The tables its sub-selects read (ChangeClock ids), watched whole.
    std::vector<int> m_readTables;
    // The footers' totals read with the keys, served once to the same open.
    std::vector<int> m_keyTotalsColumns;
    std::vector<ListTotals::Sum> m_keyTotals;

    QString m_liveTable;
    QStringList m_originColumns; // table column of each result column
    QStringList m_originTables;  // and its table ("" for an expression)
    std::optional<QStringList> m_keyColumns; // primary key, read at the first write
};
