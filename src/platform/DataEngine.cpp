#include "platform/DataEngine.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QStringEncoder>
#include <QVarLengthArray>
#include "platform/AliasConfig.h"
#include "platform/Checks.h"
#include "platform/DataFolderLock.h"
#include "platform/DatabaseSchema.h"
#include "platform/EventPasses.h"
#include "platform/JoinLookup.h"
#include "platform/ListTotals.h"
#include "platform/LocalSql.h"
#include "platform/ChangeClock.h"
#include "platform/ScopeGuards.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

// ---- errors -----------------------------------------------------------------

static std::string joinMessages(const QList<EngineErrorCondition> &c)
{
    QStringList parts;
    for (const auto &x : c)
        parts << x.message;
    return parts.join('\n').toStdString();
}

EngineError::EngineError(QList<EngineErrorCondition> conditions)
    : std::runtime_error(joinMessages(conditions)), m_conditions(std::move(conditions))
{
}

EngineError::EngineError(const QString &message, int category, int subCode, int nativeCode)
    : EngineError(QList<EngineErrorCondition>{
          {message, category * 256 + subCode, category, subCode, nativeCode}})
{
}

QString EngineError::message() const { return QString::fromStdString(what()); }

bool EngineError::diskFull() const { return (m_sqliteCode & 0xFF) == SQLITE_FULL; }

bool EngineError::lockedByOtherProgram() const { return (m_sqliteCode & 0xFF) == SQLITE_BUSY; }

bool EngineError::fileRefused() const
{
    const int primary = m_sqliteCode & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

EngineError engineErrorFromSqlite(int extendedCode, const QString &message)
{
    std::optional<EngineCodes::Code> code;
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        code = EngineCodes::KeyViolation;
        break;
    case SQLITE_CONSTRAINT_NOTNULL:
        code = EngineCodes::RequiredField;
        break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        code = EngineCodes::RecordReferenced;
        break;
    default:
        switch (extendedCode & 0xFF) {
        case SQLITE_TOOBIG:
            code = EngineCodes::DataTooLarge;
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            code = EngineCodes::TablesInUse;
            break;
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
            code = EngineCodes::OpenFailed;
            break;
        default:
            break;
        }
    }
    EngineError e = code ? EngineError(message, *code, 0) : EngineError(message, 0, 0, extendedCode);
    e.setSqliteCode(extendedCode);
    return e;
}

namespace {
const char *const LostText = "数据库事务已经中止(磁盘已满或读写错误)，本次操作的修改全部没有保存";
// A commit that another program's lock kept from the file.
const char *const LockedText = "档案库正被其它程序使用，不能写入，本次操作的修改全部没有保存。"
                               "请关闭正在使用档案库的其它程序后重做";
// A read that another program's lock kept from the file, nothing written yet.
const char *const ReadLockedText = "档案库正被其它程序使用，不能读取。请关闭正在使用档案库的其它程序后重做";
// A read or write of the file that failed.
const char *const ReadWriteText = "档案库文件读写错误，本次操作的修改全部没有保存";
// A write the disk had no room for.
const char *const DiskFullText = "磁盘空间已满，不能写入，本次操作的修改全部没有保存。请腾出磁盘空间后重做";
// The cause of a loss seen only afterwards, with no failing statement to name.
const char *const EndedUnderneath = "数据库事务已被数据库引擎结束";
// A save that failed after its rows were written, in a level without a
// savepoint (Database::StatementLevels): they could not be taken back alone.
const char *const UndoneSaveText = "保存记录时发生错误，已写入的部分不能单独撤回，本次操作的修改全部没有保存";

QString lossTextOf(const EngineError &cause)
{
    const int primary = cause.sqliteCode() & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return QString::fromUtf8(cause.refusedRead() ? ReadLockedText : LockedText);
    if (primary == SQLITE_FULL)
        return QString::fromUtf8(DiskFullText);
    if (primary == SQLITE_IOERR)
        return QString::fromUtf8(ReadWriteText);
    if (primary == SQLITE_ABORT)
        return QString::fromUtf8(UndoneSaveText);
    return QString::fromUtf8(LostText);
}

QList<EngineErrorCondition> lostConditions(const EngineError &cause)
{
    QList<EngineErrorCondition> c = cause.conditions();
    if (c.isEmpty())
        c.append(EngineErrorCondition{});
    c.last().message += (c.last().message.isEmpty() ? QString() : QStringLiteral("\n")) + lossTextOf(cause);
    return c;
}
} // namespace

TransactionLostError::TransactionLostError(const EngineError &cause)
    : EngineError(lostConditions(cause)), m_cause(cause.message()), m_lossText(lossTextOf(cause))
{
    setSqliteCode(cause.sqliteCode());
    setRefusedRead(cause.refusedRead());
}

QString TransactionLostError::cause() const { return m_lossText.isEmpty() ? message() : m_cause; }

QString TransactionLostError::causeText() const
{
    switch (sqliteCode() & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("档案库正被其它程序使用，请关闭正在使用档案库的其它程序后重做");
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间已满，请腾出磁盘空间后重做");
    case SQLITE_IOERR:
        return QStringLiteral("档案库文件读写错误");
    case SQLITE_ABORT:
        return QStringLiteral("保存记录时发生错误，已写入的部分不能单独撤回");
    default:
        return QStringLiteral("磁盘已满或读写错误");
    }
}

QString refusalCause(const std::exception &e)
{
    const auto *engine = dynamic_cast<const EngineError *>(&e);
    if (!engine || !engine->fileRefused())
        return QString();
    if (const auto *lost = dynamic_cast<const TransactionLostError *>(engine))
        return lost->causeText();
    return TransactionLostError(*engine).causeText();
}

QString withRefusalCause(const QString &text, const std::exception &e)
{
    const QString cause = refusalCause(e);
    return cause.isEmpty() ? text : text + QStringLiteral("\r\n") + cause;
}

QString TransactionLostError::lossText() const
{
    return m_lossText.isEmpty() ? QString::fromUtf8(LostText) : m_lossText;
}

void Database::raise(int rc, const QString &context) const
{
    QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg += " (" + context + ")";
    throw engineErrorFromSqlite(rc, msg);
}

// ---- quoting ------------------------------------------------------------------

QString quoteSql(const QString &value)
{
    // SQLite ends a statement's text at a NUL: a value holding one would cut
    // the statement short, so it is refused.
    if (value.contains(QChar(0)))
        throw EngineError(QStringLiteral("文本中含有不能保存的空字符(NUL)"), 0, 0);
    QString v = value;
    v.replace('\'', "''");
    return '\'' + v + '\'';
}

// ---- statements ---------------------------------------------------------------

// One statement text a connection has seen: its translation, and its
// prepared statements that are not in use, reset and unbound.
struct CachedText
{
    QByteArray text;
    // Each waiting statement with the schema version it is known to match
    // (Statement::currentAt).
    std::vector<std::pair<sqlite3_stmt *, qint64>> idle;
    bool dropped = false; // out of the cache: a statement of it is finalized when done
};

// The statement texts of one open connection, by their text as written.
// Shared with the statements, so a statement that outlives its connection
// finds the cache closed and finalizes itself. A text is looked up once a
// use: the entry carries both its translation and its waiting statements.
struct StatementCache
{
    static constexpr int MaxIdle = 128;
    static constexpr int MaxTexts = 2048;
    sqlite3 *db = nullptr; // null once the connection closed
    QHash<QString, std::shared_ptr<CachedText>> texts;
    int idleCount = 0;
    // Told before a statement writes (Database::noticeBeforeWrites).
    std::map<quint64, std::function<void()>> beforeWrites;
    quint64 nextNotice = 0;

    void noticeWrite()
    {
        // A notice may end itself or another one while it runs.
        std::vector<quint64> ids;
        ids.reserve(beforeWrites.size());
        for (const auto &entry : beforeWrites)
            ids.push_back(entry.first);
        for (quint64 id : ids) {
            auto it = beforeWrites.find(id);
            if (it == beforeWrites.end())
                continue;
            const std::function<void()> notice = it->second;
            notice();
        }
    }

    void clear()
    {
        for (const std::shared_ptr<CachedText> &entry : std::as_const(texts)) {
            for (const auto &waiting : entry->idle)
                sqlite3_finalize(waiting.first);
            entry->idle.clear();
            entry->dropped = true;
        }
        texts.clear();
        idleCount = 0;
    }
};

Statement::Statement(Database *db, const QString &sql) : m_db(db), m_cache(db->m_cache)
{
    // The program's connection is not locked by SQLite: no other thread may use it.
    VEL_ASSERT(db != &Database::instance() || !QCoreApplication::instance()
               || QThread::currentThread() == QCoreApplication::instance()->thread());
    if (m_cache) {
        auto known = m_cache->texts.constFind(sql);
        if (known != m_cache->texts.constEnd()) {
            m_entry = *known;
        } else {
            auto entry = std::make_shared<CachedText>();
            entry->text = translateLocalSql(sql).toUtf8();
            if (entry->text.contains('\0'))
                throw EngineError(QStringLiteral("文本中含有不能保存的空字符(NUL)"), 0, 0);
            if (m_cache->texts.size() >= StatementCache::MaxTexts)
                m_cache->clear();
            m_cache->texts.insert(sql, entry);
            m_entry = std::move(entry);
        }
        if (!m_entry->idle.empty()) {
            m_stmt = m_entry->idle.back().first;
            m_currentAt = m_entry->idle.back().second;
            m_reused = true;
            m_entry->idle.pop_back();
            --m_cache->idleCount;
            return;
        }
        prepareText(m_entry->text, sql);
        return;
    }
    const QByteArray text = translateLocalSql(sql).toUtf8();
    if (text.contains('\0'))
        throw EngineError(QStringLiteral("文本中含有不能保存的空字符(NUL)"), 0, 0);
    prepareText(text, sql);
}

void Statement::prepareText(const QByteArray &text, const QString &sql)
{
    const int rc = sqlite3_prepare_v2(m_db->handle(), text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc == SQLITE_OK)
        return;
    try {
        m_db->raise(rc, sql);
    } catch (EngineError &e) {
        // Preparing reads the schema: refused outside a write transaction,
        // nothing of the unit was written.
        e.setRefusedRead(sqlite3_txn_state(m_db->handle(), "main") != SQLITE_TXN_WRITE);
        throw;
    }
}

Statement::~Statement()
{
    if (!m_stmt)
        return;
    // A statement of the still open connection goes back, reset and unbound.
    if (m_entry && !m_entry->dropped && m_cache->db && sqlite3_db_handle(m_stmt) == m_cache->db
        && m_cache->idleCount < StatementCache::MaxIdle && sqlite3_reset(m_stmt) == SQLITE_OK
        && sqlite3_clear_bindings(m_stmt) == SQLITE_OK) {
        m_entry->idle.emplace_back(m_stmt, m_currentAt);
        ++m_cache->idleCount;
        return;
    }
    sqlite3_finalize(m_stmt);
}

void Statement::bind(const QString &name, const QVariant &value)
{
    // ":" and the name in UTF-8, made on the stack: a statement a row binds
    // its names on every use.
    QVarLengthArray<char, 64> key(1 + name.size() * 3 + 1);
    key[0] = ':';
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    char *end = toUtf8.appendToBuffer(key.data() + 1, name);
    *end = '\0';
    const int idx = sqlite3_bind_parameter_index(m_stmt, key.constData());
    if (idx != 0)
        bindAt(idx, value);
}

void Statement::bindAt(int idx, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, idx);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, idx, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, idx, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray d = value.toDate().toString("yyyy-MM-dd").toUtf8();
            rc = sqlite3_bind_text(m_stmt, idx, d.constData(), int(d.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            const QByteArray d =
                dt.toString(dt.time() == QTime(0, 0) ? "yyyy-MM-dd" : "yyyy-MM-dd hh:mm:ss").toUtf8();
            rc = sqlite3_bind_text(m_stmt, idx, d.constData(), int(d.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            // Encoded on the stack when short; SQLite copies the text.
            const QString &text = *static_cast<const QString *>(value.constData());
            QVarLengthArray<char, 512> t(text.size() * 3);
            QStringEncoder toUtf8(QStringEncoder::Utf8);
            const char *end = toUtf8.appendToBuffer(t.data(), text);
            rc = sqlite3_bind_text(m_stmt, idx, t.constData(), int(end - t.constData()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        m_db->raise(rc);
}

void Statement::bindAll(const SqlParams &params)
{
    for (const auto &[name, value] : params)
        bind(name, value);
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }

QString Statement::parameterName(int index) const
{
    const char *p = sqlite3_bind_parameter_name(m_stmt, index);
    return p ? QString::fromUtf8(p + 1) : QString();
}

QStringList Statement::parameterNames() const
{
    QStringList out;
    const int n = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 1; i <= n; ++i) {
        const char *p = sqlite3_bind_parameter_name(m_stmt, i);
        if (p)
            out << QString::fromUtf8(p + 1);
    }
    return out;
}

bool Statement::step()
{
    m_db->checkTransaction();
    const bool writes = !sqlite3_stmt_busy(m_stmt) && !sqlite3_stmt_readonly(m_stmt);
    if (writes && m_cache && !m_cache->beforeWrites.empty())
        m_cache->noticeWrite();
    // SQLite's update hook tells each row a statement changes, except the rows
    // of a DELETE without WHERE, which SQLite empties the table for at once
    // (and other rows it does not tell of): such a statement changed more rows
    // than were told, and any row may have changed.
    ChangeClock *changes = writes ? m_db->changeClock().get() : nullptr;
    const sqlite3_int64 changedBefore = changes ? sqlite3_total_changes64(m_db->handle()) : 0;
    const quint64 toldBefore = changes ? changes->now() : 0;
    const int rc = sqlite3_step(m_stmt);
    if (changes && (rc == SQLITE_ROW || rc == SQLITE_DONE)
        && quint64(sqlite3_total_changes64(m_db->handle()) - changedBefore) > changes->now() - toldBefore)
        changes->otherConnectionChanged();
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // A statement that only reads, failing outside a write transaction
    // (BEGIN and COMMIT count as reading, but a refused COMMIT leaves the
    // write transaction open): the unit had written nothing.
    const bool reading = sqlite3_stmt_readonly(m_stmt)
                         && sqlite3_txn_state(m_db->handle(), "main") != SQLITE_TXN_WRITE;
    sqlite3_reset(m_stmt);
    m_db->raiseFailure(rc, QString(), reading);
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }

QString Statement::columnDeclType(int i) const
{
    const char *t = sqlite3_column_decltype(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}

bool Statement::isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }

QVariant Statement::value(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_stmt, i);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i)));
    }
    default: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)));
    }
    }
}

// ---- database -----------------------------------------------------------------

Database::Database() = default;
Database::~Database() { close(); }

Database &Database::instance()
{
    static Database db;
    return db;
}

QString Database::filePath() const { return QDir(m_folder).filePath(FileName); }

void Database::open(const QString &folder)
{
    close();
    // The folder is this process's before its database is touched.
    auto claim = std::make_unique<DataFolderLock>(folder);
    m_folder = folder;
    const QString path = filePath();
    const QByteArray encoded = path.toUtf8();
    // The engine keeps no count of the memory it holds (nothing here reads
    // it): counting took a process-wide lock on every allocation. It can be
    // set only before the engine's first use; later calls change nothing.
    static const int noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(noMemoryCount);
    // A connection serves one thread at a time, so SQLite need not lock it
    // around each call (a list's open makes a few calls a row, a million
    // rows): the program's own connection serves the window thread alone
    // (Statement checks it); a job's connection is made for the job, used
    // by its thread and closed once that thread has ended (BesideEvents).
    const int rc = sqlite3_open_v2(encoded.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (m_db) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        raise(rc, path);
    }
    m_folderLock = std::move(claim);
    m_cache = std::make_shared<StatementCache>();
    m_cache->db = m_db;
    m_changes = std::make_shared<ChangeClock>();
    m_changes->installOn(m_db, this);
    {
        const auto undo = onFailure([&] { close(); });
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, &Database::waitForLock, this);
        int crc = LocalSql::registerCollation(m_db);
        if (crc == SQLITE_OK)
            crc = JoinLookup::registerFunction(m_db);
        if (crc == SQLITE_OK)
            crc = ListTotals::registerFunctions(m_db);
        if (crc != SQLITE_OK)
            raise(crc, path);
        // The first statement reads the file: an interrupted transaction of
        // ours is rolled back here, and a file that is no database, or one
        // another program's lock keeps past the wait, fails here.
        // A file another program keeps open in write-ahead-log mode stays in
        // that mode while it does (SQLite refuses to leave it then): the
        // register works the same way in it, and only a lock that really
        // stands in the way refuses the open, after the lock wait.
        scalar("SELECT COUNT(*) FROM sqlite_master");
        // Pages of 8 KiB for a register this connection creates (nothing is
        // written yet), and for the file a VACUUM of it writes again (the
        // packing, the repair): a list reads its index a page at a time, each
        // page one call on the system, and half as many pages halve those
        // calls. An existing file keeps its pages until then; a file in
        // write-ahead-log mode keeps them always.
        exec("PRAGMA page_size = 8192");
        if (!inWriteAheadLog())
            exec("PRAGMA journal_mode = DELETE");
        else
            useRollbackJournal();
        exec("PRAGMA case_sensitive_like = ON");
        DatabaseSchema::apply(*this);
    }
}

bool Database::inWriteAheadLog() const
{
    if (!m_db)
        return false;
    sqlite3_stmt *st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        wal = qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "wal") == 0;
    sqlite3_finalize(st);
    return wal;
}

bool Database::readableNow(const QString &folder)
{
    sqlite3 *probe = nullptr;
    const QByteArray path = QDir(folder).filePath(QLatin1String(FileName)).toUtf8();
    bool readable = sqlite3_open_v2(path.constData(), &probe, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
                    && sqlite3_exec(probe, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(probe);
    return readable;
}

bool Database::useRollbackJournal()
{
    if (!m_db)
        return false;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode = DELETE", -1, &st, nullptr) != SQLITE_OK)
        return false;
    const int rc = sqlite3_step(st);
    const bool left = rc == SQLITE_ROW
                      && qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "delete") == 0;
    sqlite3_finalize(st);
    return left;
}

bool Database::openAlias(const QString &alias)
{
    if (!AliasConfig::aliasExists(alias))
        return false;
    open(AliasConfig::aliasPath(alias));
    return true;
}

QString Database::physicalPath(const QString &alias)
{
    return AliasConfig::aliasExists(alias) ? AliasConfig::aliasPath(alias) : QString();
}

void Database::close()
{
    if (m_db) {
        if (m_cache) {
            m_cache->clear();
            m_cache->db = nullptr;
            m_cache.reset();
        }
        if (!sqlite3_get_autocommit(m_db)) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            levelsRolledBack(0);
        }
        sqlite3_update_hook(m_db, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (m_changes)
            m_changes->detach(); // a list may keep it a moment longer
        m_changes.reset();
    }
    m_folderLock.reset();
    endUnit();
}

int Database::waitForLock(void *self, int attempts)
{
    // SQLite's own pauses between tries, in milliseconds.
    static constexpr int Pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    auto *db = static_cast<Database *>(self);
    if (db->m_noWait > 0)
        return 0;
    // Once a wait ran out, the window thread waits no more in the same pass
    // of its event loop: a paint or a job that meets the lock again fails at
    // once instead of holding the window for another wait.
    const quint64 pass = EventPasses::current();
    if (pass != 0 && pass == db->m_waitRanOutIn)
        return 0;
    // Outside a transaction every statement has the whole time; inside one
    // the whole unit shares it (begin() starts it afresh), so that a job of
    // many writes cannot wait the time again and again.
    if (attempts == 0 && db->m_depth == 0)
        db->m_lockWaited = 0;
    if (db->m_lockWaited >= LockWaitMs) {
        db->m_waitRanOutIn = pass;
        return 0;
    }
    const int pause =
        std::min(Pauses[std::min<std::size_t>(std::size_t(attempts), std::size(Pauses) - 1)], LockWaitMs - db->m_lockWaited);
    if (attempts == 0)
        ++db->m_lockWaits;
    sqlite3_sleep(pause);
    db->m_lockWaited += pause;
    return 1;
}

void Database::checkTransaction()
{
    if (m_depth == 0)
        return;
    if (!m_lost && m_db && sqlite3_get_autocommit(m_db))
        markLost(QString::fromUtf8(EndedUnderneath), 0);
    if (m_lost) {
        EngineError cause(m_lostCause, 0, 0);
        cause.setSqliteCode(m_lostCode);
        throw TransactionLostError(cause);
    }
}

bool Database::topLevelWithoutSavepoint() const
{
    return !m_levelsWithoutSavepoint.empty() && m_levelsWithoutSavepoint.back().depth == m_depth - 1;
}

void Database::endUnit()
{
    m_depth = 0;
    m_levelMarks.clear();
    m_levelsWithoutSavepoint.clear();
    m_lost = false;
    m_lostCause.clear();
    m_lostCode = 0;
}

void Database::markLost(const QString &cause, int sqliteCode)
{
    m_lost = true;
    m_lostCause = cause;
    m_lostCode = sqliteCode;
}

void Database::raiseFailure(int rc, const QString &context, bool reading)
{
    try {
        raise(rc, context);
    } catch (EngineError &e) {
        e.setRefusedRead(reading);
        // SQLite ended the transaction, or another program kept the lock a
        // write needs past the time the unit may wait: the unit is lost as a
        // whole, so that a job saves all its rows or none.
        if (m_depth > 0 && m_db && (sqlite3_get_autocommit(m_db) || e.lockedByOtherProgram())) {
            if (!m_lost)
                markLost(e.message(), e.sqliteCode());
            throw TransactionLostError(e);
        }
        throw;
    }
}

std::unique_ptr<Statement> Database::prepare(const QString &sql)
{
    if (!m_db)
        throw EngineError(QStringLiteral("Database is not open"), 0, 0);
    return std::make_unique<Statement>(this, sql);
}

int Database::exec(const QString &sql, const SqlParams &params)
{
    auto st = prepare(sql);
    st->bindAll(params);
    while (st->step()) {
    }
    return sqlite3_changes(m_db);
}

namespace {
// The first column of a pragma's answer, or nothing.
std::optional<qint64> pragmaValue(sqlite3 *db, const char *sql)
{
    std::optional<qint64> out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return out;
}

bool setPragma(sqlite3 *db, const char *name, qint64 value)
{
    const QByteArray sql = QByteArray("PRAGMA ") + name + " = " + QByteArray::number(value);
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

constexpr qint64 TempStoreMemory = 2;
} // namespace

RaisedPageCache::RaisedPageCache(Database &db, int kib)
    : m_db(db.handle())
{
    if (!m_db)
        return;
    // A size in KiB is given as a negative number of pages.
    const qint64 wanted = -qint64(kib);
    if (const auto former = pragmaValue(m_db, "PRAGMA cache_size");
        former && !(*former < 0 && *former <= wanted) && setPragma(m_db, "cache_size", wanted))
        m_former = former;
}

RaisedPageCache::~RaisedPageCache()
{
    if (m_former)
        setPragma(m_db, "cache_size", *m_former);
}

LargeWriteCache::LargeWriteCache(Database &db, int kib)
    : m_cache(db, kib)
    , m_db(db.handle())
{
    if (!m_db)
        return;
    if (const auto former = pragmaValue(m_db, "PRAGMA temp_store");
        former && *former != TempStoreMemory && setPragma(m_db, "temp_store", TempStoreMemory))
        m_formerTempStore = former;
}

LargeWriteCache::~LargeWriteCache()
{
    if (m_formerTempStore)
        setPragma(m_db, "temp_store", *m_formerTempStore);
}

QVariant Database::scalar(const QString &sql, const SqlParams &params)
{
    auto st = prepare(sql);
    st->bindAll(params);
    if (!st->step())
        return QVariant();
    return st->value(0);
}

namespace {

// The texts of the savepoint statements, made once for the usual depths.
QString savepointText(const char *verb, int depth)
{
    constexpr int Made = 16;
    struct Texts
    {
        QString savepoint[Made], release[Made], rollbackTo[Made];
        Texts()
        {
            for (int i = 0; i < Made; ++i) {
                savepoint[i] = QStringLiteral("SAVEPOINT sp%1").arg(i);
                release[i] = QStringLiteral("RELEASE sp%1").arg(i);
                rollbackTo[i] = QStringLiteral("ROLLBACK TO sp%1").arg(i);
            }
        }
    };
    static const Texts texts;
    const QLatin1String v(verb);
    if (depth < 0 || depth >= Made)
        return v + QStringLiteral(" sp%1").arg(depth);
    if (v == QLatin1String("SAVEPOINT"))
        return texts.savepoint[depth];
    if (v == QLatin1String("RELEASE"))
        return texts.release[depth];
    return texts.rollbackTo[depth];
}

} // namespace

void Database::begin()
{
    checkTransaction();
    if (m_depth == 0) {
        m_lockWaited = 0;
        ++m_units;
        exec(QStringLiteral("BEGIN"));
    } else if (m_statementLevels > 0) {
        m_levelsWithoutSavepoint.push_back({m_depth, sqlite3_total_changes64(m_db)});
    } else {
        exec(savepointText("SAVEPOINT", m_depth));
    }
    m_levelMarks.push_back(m_changes ? m_changes->levelBegun() : 0);
    ++m_depth;
}

void Database::commit()
{
    if (m_depth == 0)
        return;
    checkTransaction();
    if (topLevelWithoutSavepoint()) {
        m_levelsWithoutSavepoint.pop_back();
        m_levelMarks.pop_back();
        --m_depth;
        return;
    }
    // The depth drops only once the commit succeeded, so that a failed commit
    // can still be rolled back.
    if (m_depth == 1) {
        try {
            exec(QStringLiteral("COMMIT"));
        } catch (const TransactionLostError &) {
            // The outermost commit failed: SQLite rolled the transaction back,
            // or another program's lock refused it and it is rolled back
            // here; the caller learns it, and nothing is left open.
            if (m_db && !sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            levelsRolledBack(0);
            endUnit();
            throw;
        } catch (const EngineError &e) {
            // The commit was refused with the transaction still open (another
            // program kept its lock past the busy timeout): it is rolled back
            // here, so that no later statement of the session runs inside it
            // and is reported saved while the file never gets it.
            if (m_db && !sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            levelsRolledBack(0);
            endUnit();
            throw TransactionLostError(e);
        }
    } else {
        exec(savepointText("RELEASE", m_depth - 1));
    }
    m_levelMarks.pop_back();
    --m_depth;
}

void Database::levelsRolledBack(std::size_t level)
{
    // Rows read meanwhile may show what the rollback took back.
    if (m_changes && level < m_levelMarks.size())
        m_changes->levelRolledBack(m_levelMarks[level]);
}

void Database::rollback()
{
    if (m_depth == 0)
        return;
    // Whatever way the level ends, the rows it changed are as before it.
    const std::size_t level = std::size_t(m_depth - 1);
    const std::optional<quint64> mark =
        level < m_levelMarks.size() ? std::optional<quint64>(m_levelMarks[level]) : std::nullopt;
    const auto undone = onScopeExit([&] {
        if (m_changes && mark)
            m_changes->levelRolledBack(*mark);
        if (m_levelMarks.size() > level)
            m_levelMarks.resize(level);
    });
    rollbackLevel();
}

void Database::rollbackLevel()
{
    std::optional<qint64> changesAtBegin;
    if (topLevelWithoutSavepoint()) {
        changesAtBegin = m_levelsWithoutSavepoint.back().changes;
        m_levelsWithoutSavepoint.pop_back();
    }
    if (m_lost || !m_db || sqlite3_get_autocommit(m_db)) {
        // The unit is lost (SQLite rolled it back already, or another
        // program's lock refused a write): each caller's rollback only
        // unwinds its own level, and the outermost one ends the lost unit.
        if (--m_depth == 0) {
            if (m_db && !sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            endUnit();
        } else if (!m_lost) {
            markLost(QString::fromUtf8(EndedUnderneath), 0);
        }
        return;
    }
    --m_depth;
    if (changesAtBegin) {
        // Nothing to undo, unless the level changed rows after all: those
        // cannot be taken back without the rest of the unit.
        if (sqlite3_total_changes64(m_db) != *changesAtBegin)
            markLost(QString::fromUtf8(UndoneSaveText), SQLITE_ABORT);
        return;
    }
    if (m_depth == 0) {
        exec(QStringLiteral("ROLLBACK"));
    } else {
        exec(savepointText("ROLLBACK TO", m_depth));
        exec(savepointText("RELEASE", m_depth));
    }
}

std::shared_ptr<void> Database::noticeBeforeWrites(std::function<void()> notice)
{
    if (!m_cache)
        return nullptr;
    const quint64 id = m_cache->nextNotice++;
    m_cache->beforeWrites.emplace(id, std::move(notice));
    std::weak_ptr<StatementCache> cache = m_cache;
    return std::shared_ptr<void>(nullptr, [cache, id](void *) {
        if (auto c = cache.lock())
            c->beforeWrites.erase(id);
    });
}

QStringList Database::tables() const
{
    QStringList out;
    Statement st(const_cast<Database *>(this),
                 "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    while (st.step())
        out << st.value(0).toString();
    return out;
}

bool Database::tableExists(const QString &table) const
{
    return tables().contains(table, Qt::CaseInsensitive);
}

QStringList Database::columns(const QString &table) const
{
    QStringList out;
    Statement st(const_cast<Database *>(this), "SELECT name FROM pragma_table_info(:t)");
    st.bind("t", table);
    while (st.step())
        out << st.value(0).toString();
    return out;
}
