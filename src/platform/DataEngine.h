#pragma once
// The data engine: one SQLite database file per alias folder, reached with the
// program's local SQL. Every statement passes through translateLocalSql() just
// before SQLite prepares it. Failures raise EngineError, which carries the codes
// the exception handler translates.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// One condition of an engine error, with the original engine's codes.
struct EngineErrorCondition
{
    QString message;
    int errorCode = 0; // category * 256 + subCode
    int category = 0;
    int subCode = 0;
    int nativeCode = 0;
};

class EngineError : public std::runtime_error
{
public:
    explicit EngineError(QList<EngineErrorCondition> conditions);
    EngineError(const QString &message, int category, int subCode, int nativeCode = 0);
    const QList<EngineErrorCondition> &conditions() const { return m_conditions; }
    QString message() const;
    // The SQLite extended result code behind the error (0 when not from SQLite).
    int sqliteCode() const { return m_sqliteCode; }
    void setSqliteCode(int code) { m_sqliteCode = code; }

private:
    QList<EngineErrorCondition> m_conditions;
    int m_sqliteCode = 0;
};

// Named parameters of a statement: ":NAME" is bound from the pair ("NAME", value).
using SqlParams = QList<std::pair<QString, QVariant>>;

// The program's local SQL dialect turned into SQLite's (see DataEngine.cpp).
QString translateLocalSql(const QString &sql);
// A value as an SQL string literal: 'text' with quotes doubled.
QString quoteSql(const QString &value);

class Database;

// A prepared statement. Values come back as QVariant: null, qlonglong, double,
// QString or QByteArray (blobs).
class Statement
{
public:
    Statement(Database *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds ":name" (name without the colon). Unknown names are ignored.
    void bind(const QString &name, const QVariant &value);
    void bindAll(const SqlParams &params);
    QStringList parameterNames() const;
    // Runs one step; true while a row is available.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    // Declared type of a result column ("VARCHAR(20)", "DATE", ...), "" for expressions.
    QString columnDeclType(int i) const;
    QVariant value(int i) const;
    bool isNull(int i) const;

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    Database *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

class Database
{
public:
    static constexpr const char *DatabaseName = "VelArchivesDataBase";
    static constexpr const char *FileName = "VelArchivesDataBase.sqlite";

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating when missing) the database file in `folder`. Raises EngineError.
    void open(const QString &folder);
    // Opens the database of an alias; false when the alias is unknown.
    bool openAlias(const QString &alias);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString folder() const { return m_folder; }
    QString filePath() const;
    sqlite3 *handle() const { return m_db; }

    // Runs one statement (translated) with its parameters; returns the rows changed.
    int exec(const QString &sql, const SqlParams &params = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const SqlParams &params = {});
    std::unique_ptr<Statement> prepare(const QString &sql);

    // Nested transactions: the outermost is BEGIN/COMMIT, inner ones savepoints.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    QStringList tables() const;
    bool tableExists(const QString &table) const;
    QStringList columns(const QString &table) const;

    // Raises the EngineError for the connection's last failure.
    [[noreturn]] void raise(int rc, const QString &context = QString()) const;

    // The process-wide connection of the data module.
    static Database &instance();

private:
    sqlite3 *m_db = nullptr;
    QString m_folder;
    int m_depth = 0;
};

// Runs `fn` inside a (nested) transaction: committed when it returns, rolled back
// when it throws.
template <typename Fn>
auto inTransaction(Database &db, Fn &&fn) -> decltype(fn())
{
    db.begin();
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            db.commit();
        } else {
            auto r = fn();
            db.commit();
            return r;
        }
    } catch (...) {
        db.rollback();
        throw;
    }
}
