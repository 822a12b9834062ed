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
#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/ScopeGuards.h"

struct sqlite3;
struct sqlite3_stmt;
class DataFolderLock;
class ChangeClock;

// The engine codes (category, sub-code) for the failures that the
// exception handler translates into its fixed messages. A condition carrying
// one of them has native code 0; a failure without such a code keeps category
// and sub-code 0 and carries SQLite's extended result code as native code, so
// the handler shows it as an unknown database error with its codes.
namespace EngineCodes {
struct Code
{
    int category;
    int subCode;
    constexpr int errorCode() const { return category * 256 + subCode; }
};
inline constexpr Code KeyViolation{38, 1};      // 9729: primary key or unique index
inline constexpr Code RequiredField{38, 4};     // 9732: a NOT NULL (key) column left empty
inline constexpr Code RecordReferenced{38, 6};  // 9734: other rows still refer to the record
inline constexpr Code DataTooLarge{39, 45};     // 10029: a value or row too large to store
inline constexpr Code TablesInUse{40, 3};       // 10243: the database is busy or locked
inline constexpr Code RecordChanged{42, 11};    // 10763: the row changed under a cached update
inline constexpr Code OpenFailed{42, 18};       // 10770: the database file cannot be opened
} // namespace EngineCodes

// One condition of an engine error, with its engine codes.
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
    EngineError(const QString &message, EngineCodes::Code code, int nativeCode = 0)
        : EngineError(message, code.category, code.subCode, nativeCode)
    {
    }
    const QList<EngineErrorCondition> &conditions() const { return m_conditions; }
    QString message() const;
    // The SQLite extended result code behind the error (0 when not from SQLite).
    int sqliteCode() const { return m_sqliteCode; }
    void setSqliteCode(int code) { m_sqliteCode = code; }
    // True when the engine found no room on the disk (or within the file's
    // page limit) for what it had to write.
    bool diskFull() const;
    // True when another program held the file's lock past the time a write
    // may wait for it (Database::LockWaitMs).
    bool lockedByOtherProgram() const;
    // True when the file refused the work: another program's lock, a full
    // disk, or a read or write error.
    bool fileRefused() const;
    // True when the statement that failed only read, in a unit that had
    // written nothing: another program's lock kept the file from being read,
    // and no change of the unit was lost.
    bool refusedRead() const { return m_refusedRead; }
    void setRefusedRead(bool refused) { m_refusedRead = refused; }

private:
    QList<EngineErrorCondition> m_conditions;
    int m_sqliteCode = 0;
    bool m_refusedRead = false;
};

// The unit of work the callers hold open was ended by SQLite underneath them
// (a full disk, an I/O error, a commit that failed): nothing of it was kept.
// Every further step of the unit raises it too, until the outermost caller
// rolls back; a job that counts rows stops on it and reports the whole job lost.
class TransactionLostError : public EngineError
{
public:
    using EngineError::EngineError;
    explicit TransactionLostError(const EngineError &cause);
    // What ended the unit (the engine's message), without the sentence that
    // says nothing of it was kept.
    QString cause() const;
    // That sentence: nothing of the unit was kept, and why in plain words.
    QString lossText() const;
    // Only why, in words the user can act on (another program's use of the
    // register, a full disk, a read or write error), without the engine's text.
    QString causeText() const;

private:
    QString m_cause;
    QString m_lossText;
};

// Why the file refused the work `e` stands for, in the user's words
// (TransactionLostError::causeText), or empty when it is no such refusal.
QString refusalCause(const std::exception &e);
// `text`, followed on a line of its own by refusalCause(e) when there is one.
QString withRefusalCause(const QString &text, const std::exception &e);

// The engine error for an SQLite (extended) result code, with the codes above.
EngineError engineErrorFromSqlite(int extendedCode, const QString &message);

// Named parameters of a statement: ":NAME" is bound from the pair ("NAME", value).
using SqlParams = QList<std::pair<QString, QVariant>>;

// The program's local SQL dialect turned into SQLite's (see LocalSql.h).
QString translateLocalSql(const QString &sql);
// A value as an SQL string literal: 'text' with quotes doubled. A value with a
// NUL character raises EngineError (SQLite would end the statement there).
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
    // Dates (QDate, and QDateTime at midnight) bind as 'YYYY-MM-DD' text.
    void bind(const QString &name, const QVariant &value);
    // Binds the parameter at `index` (1 for the first).
    void bindAt(int index, const QVariant &value);
    void bindAll(const SqlParams &params);
    QStringList parameterNames() const;
    int parameterCount() const;
    // The name of the parameter at `index` without its colon; "" for "?".
    QString parameterName(int index) const;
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

    // True when the statement was prepared before and kept by the
    // connection: it may tell the columns of an older schema until stepped.
    bool reused() const { return m_reused; }
    // The schema version (PRAGMA schema_version) its columns are known to
    // match, -1 when not known; kept while the statement waits for reuse.
    qint64 currentAt() const { return m_currentAt; }
    void setCurrentAt(qint64 version) { m_currentAt = version; }

private:
    void prepareText(const QByteArray &text, const QString &sql);

    Database *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_reused = false;
    qint64 m_currentAt = -1;
    std::shared_ptr<struct StatementCache> m_cache; // where the statement goes back to
    std::shared_ptr<struct CachedText> m_entry;     // its text in the cache
};

// The connection. The file uses a rollback journal, which SQLite deletes at
// every commit; while another program keeps the file open in write-ahead-log
// mode, the connection works in that mode beside it. Another program may have the file open too: a whole copy of
// it is taken, or put back, under the file's own lock (platform/DatabaseCopy).
//
// The journal beside the file is the engine's: the program never deletes it on
// open, so a hot journal left by an interrupted write (even after the folder
// was copied or moved) is rolled back by SQLite itself. Only the restore job
// removes side files, and only those beside the name of a file that is gone.
//
// Every connection registers the GBK collation and makes LIKE case-sensitive.
// A new (or older) file is given the schema of DatabaseSchema on open.
class Database
{
public:
    static constexpr const char *DatabaseName = "VelArchivesDataBase";
    static constexpr const char *FileName = "VelArchivesDataBase.sqlite";
    // How long a statement outside a transaction, or a whole transaction with
    // all its statements, waits for another program's lock on the file
    // before the write is refused.
    static constexpr int LockWaitMs = 2000;

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating when missing) the database file in `folder`. Raises
    // EngineError, or DataFolderInUseError when another process of the
    // program holds the folder (see DataFolderLock); the claim lasts until close().
    void open(const QString &folder);
    // Opens the database of an alias; false when the alias is unknown.
    bool openAlias(const QString &alias);
    // The folder an alias stands for; empty when the alias is unknown.
    static QString physicalPath(const QString &alias);
    void close();
    // Puts the file back to its rollback journal: true when it uses one now.
    // False while another connection keeps the file open in write-ahead-log
    // mode (SQLite leaves that mode only when no other has the file open),
    // or the file cannot be read.
    bool useRollbackJournal();
    bool inWriteAheadLog() const;
    // Whether the database file in `folder` can be read at once: no other
    // program's lock stands in the way now (nothing waits for one).
    static bool readableNow(const QString &folder);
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
    // Once SQLite has ended the transaction underneath (a full disk, an I/O
    // error), or a write of the unit found another program's lock still held
    // once the unit had waited LockWaitMs in all, the unit of work is lost
    // (rolled back by the outermost rollback): every statement, begin and commit
    // raises TransactionLostError until rollback() has been called for every
    // begin(), so nothing after the loss runs outside the transaction or is
    // counted as saved. A failed outermost COMMIT (SQLite ended the
    // transaction, or another program still held the file past LockWaitMs)
    // is rolled back: it raises TransactionLostError and leaves no
    // transaction open, so no later statement can run inside it.
    //
    // While a StatementLevels lives, a level begun inside an open transaction
    // takes no savepoint (see there).
    void begin();
    void commit();
    void rollback();

    // Declares that the work begun inside the open transaction while it lives
    // writes each row with one statement, and that nothing after that
    // statement fails: SQLite takes a failed statement back by itself, so
    // such a level needs no savepoint, whose journal copies every page the
    // row touches (a large part of an import's time). Its commit writes
    // nothing; its rollback has nothing to undo. Should rows have been
    // changed inside a level that is rolled back after all, they cannot be
    // taken back alone: the whole unit is lost (TransactionLostError), so
    // that no half-saved record is kept or reported saved.
    class StatementLevels
    {
    public:
        explicit StatementLevels(Database &db) : m_db(db) { ++m_db.m_statementLevels; }
        ~StatementLevels() { --m_db.m_statementLevels; }
        StatementLevels(const StatementLevels &) = delete;
        StatementLevels &operator=(const StatementLevels &) = delete;

    private:
        Database &m_db;
    };
    int transactionDepth() const { return m_depth; }
    // How many times a statement has begun to wait for another program's
    // lock on this connection.
    quint64 lockWaitsBegun() const { return m_lockWaits; }
    // Counts the outermost transactions begun: two reads that see the same
    // number lie in one transaction (when it is open).
    quint64 unitSerial() const { return m_units; }
    bool transactionLost() const { return m_lost; }
    // Raises TransactionLostError when the unit of work is lost, marking it
    // lost when SQLite has left the transaction the callers still hold.
    void checkTransaction();

    // A reader that reads part of a result now and the rest later, and must
    // take the rest before the connection changes what it reads, asks here to
    // be told: `notice` runs before the first step of every statement that
    // writes. The notice lasts as long as the returned handle.
    std::shared_ptr<void> noticeBeforeWrites(std::function<void()> notice);

    // The connection's change clock (ChangeClock): its own writes, its
    // rollbacks and other programs' commits; null while no database is open.
    const std::shared_ptr<ChangeClock> &changeClock() const { return m_changes; }

    // While it lives, a statement that meets another program's lock fails at
    // once instead of waiting (a read that can show what it read before).
    class NoLockWait
    {
    public:
        explicit NoLockWait(Database &db) : m_db(db) { ++m_db.m_noWait; }
        ~NoLockWait() { --m_db.m_noWait; }
        NoLockWait(const NoLockWait &) = delete;
        NoLockWait &operator=(const NoLockWait &) = delete;

    private:
        Database &m_db;
    };

    // The tables of the database in name order (SQLite's own excluded).
    QStringList tables() const;
    bool tableExists(const QString &table) const;
    QStringList columns(const QString &table) const;

    // Raises the EngineError for the connection's last failure.
    [[noreturn]] void raise(int rc, const QString &context = QString()) const;

    // The process-wide connection of the data module.
    static Database &instance();

private:
    friend class Statement;
    // After a failed step: when SQLite ended the transaction with it, the unit
    // is lost and the failure is raised as TransactionLostError.
    [[noreturn]] void raiseFailure(int rc, const QString &context = QString(), bool reading = false);
    void markLost(const QString &cause, int sqliteCode);
    // No unit open any more: depth, levels and any loss cleared.
    void endUnit();
    bool topLevelWithoutSavepoint() const;
    sqlite3 *m_db = nullptr;
    QString m_folder;
    int m_depth = 0;
    quint64 m_units = 0; // outermost transactions begun
    int m_statementLevels = 0; // StatementLevels alive
    // The levels begun without a savepoint: the depth each was begun at, and
    // the rows the connection had changed by then.
    struct LevelWithoutSavepoint
    {
        int depth;
        qint64 changes;
    };
    std::vector<LevelWithoutSavepoint> m_levelsWithoutSavepoint;
    bool m_lost = false;
    int m_lostCode = 0; // the SQLite result code of the failure that lost the unit
    int m_lockWaited = 0; // ms waited for another program's lock (see LockWaitMs)
    quint64 m_lockWaits = 0; // waits for another program's lock begun
    int m_noWait = 0; // NoLockWait alive
    // The window thread's pass (EventPasses) in which a wait for another
    // program's lock ran out: no statement waits again in that pass.
    quint64 m_waitRanOutIn = 0;
    static int waitForLock(void *self, int attempts);
    std::unique_ptr<DataFolderLock> m_folderLock;
    QString m_lostCause; // the failure that ended the transaction
    // Statements are prepared once per text and connection: a finished one
    // waits here, reset, for the next use of the same text.
    std::shared_ptr<struct StatementCache> m_cache;
    std::shared_ptr<ChangeClock> m_changes;
    std::vector<quint64> m_levelMarks; // ChangeClock::levelBegun of each open level
    void levelsRolledBack(std::size_t level);
    void rollbackLevel();
};

// Raises the connection's page cache to `kib` KiB while it lives (a cache
// already as large is left alone) and gives the former size back after, which
// frees the pages above it.
class RaisedPageCache
{
public:
    RaisedPageCache(Database &db, int kib);
    ~RaisedPageCache();
    RaisedPageCache(const RaisedPageCache &) = delete;
    RaisedPageCache &operator=(const RaisedPageCache &) = delete;

private:
    sqlite3 *m_db = nullptr;
    std::optional<qint64> m_former; // PRAGMA cache_size before, when changed
};

// A job that writes many rows in one transaction (an import, an index build)
// holds one from before its begin() to after its commit or rollback. The
// connection's page cache keeps up to `kib` KiB of pages, so that the job's
// pages stay in memory until its commit: SQLite's default cache (2 MB) would
// write them out again and again along the way, and each such write takes the
// file's exclusive lock, which another program's read holds up. The journals
// of the job's savepoints and statements are kept in memory too (temp_store):
// past 64 KiB SQLite writes them to a temporary file, page by page. The
// former settings are given back when it ends.
class LargeWriteCache
{
public:
    static constexpr int DefaultKib = 65536;
    explicit LargeWriteCache(Database &db, int kib = DefaultKib);
    ~LargeWriteCache();
    LargeWriteCache(const LargeWriteCache &) = delete;
    LargeWriteCache &operator=(const LargeWriteCache &) = delete;

private:
    RaisedPageCache m_cache;
    sqlite3 *m_db = nullptr;
    std::optional<qint64> m_formerTempStore; // PRAGMA temp_store before, when changed
};

// Runs `fn` inside a (nested) transaction: committed when it returns, rolled back
// when it throws.
template <typename Fn>
auto inTransaction(Database &db, Fn &&fn) -> decltype(fn())
{
    db.begin();
    const RollbackOnFailure rollback(db);
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        db.commit();
    } else {
        auto r = fn();
        db.commit();
        return r;
    }
}
