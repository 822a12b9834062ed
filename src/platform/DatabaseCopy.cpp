#include "platform/DatabaseCopy.h"

#include "platform/FileWrites.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>
#include <sqlite3.h>

namespace DatabaseCopy {

bool Result::diskFull() const { return (sqliteCode & 0xFF) == SQLITE_FULL; }

namespace {

Result done() { return Result(); }

// The result of a failed call on `db` (or of the code alone, when there is
// no connection to ask).
Result failure(int rc, sqlite3 *db = nullptr)
{
    Result r;
    const int primary = rc & 0xFF;
    r.kind = primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? Result::InUse : Result::Failed;
    r.sqliteCode = rc;
    r.message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return r;
}

// A connection on `path` (extended codes on, waiting at most `waitMs` for a
// lock), or the failure to open it.
Result openConnection(const QString &path, int flags, int waitMs, sqlite3 *&db)
{
    const QByteArray name = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const Result r = failure(rc, db);
        sqlite3_close(db);
        db = nullptr;
        return r;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, waitMs);
    return done();
}

// Runs `sql` to its end.
int run(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

// Copies every page of `from` into the database `to` (its main schema) with
// one step of SQLite's backup: one read of `from`, one write transaction of `to`.
Result backupPages(sqlite3 *to, sqlite3 *from)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return failure(sqlite3_extended_errcode(to), to);
    const int rc = sqlite3_backup_step(backup, -1);
    // Finishing an unfinished backup rolls back what it wrote into `to`.
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        return done();
    // The step's code is the cause; the connection that failed has its text.
    Result r = failure(rc, nullptr);
    const char *text = sqlite3_errmsg(to);
    if (sqlite3_extended_errcode(to) == SQLITE_OK)
        text = sqlite3_errmsg(from);
    r.message = QString::fromUtf8(text);
    return r;
}

// Whether the file of `db` is in write-ahead-log mode, where committed pages
// may still lie in the log beside it.
bool writeAheadLog(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        wal = qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "wal") == 0;
    sqlite3_finalize(st);
    return wal;
}

// Writes the bytes of the file of `from` (whose lock the caller holds) into
// `out`, read through SQLite's own handle of the file: a descriptor of ours
// would drop the lock when closed.
Result copyFileBytes(sqlite3 *from, QFile &out)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(from, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return failure(SQLITE_CANTOPEN);
    sqlite3_int64 size = 0;
    if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
        return failure(rc);
    constexpr int Chunk = 1 << 20;
    QByteArray buffer(Chunk, Qt::Uninitialized);
    for (sqlite3_int64 offset = 0; offset < size; offset += Chunk) {
        const int n = int(qMin<sqlite3_int64>(Chunk, size - offset));
        if (const int rc = file->pMethods->xRead(file, buffer.data(), n, offset); rc != SQLITE_OK)
            return failure(rc);
        // Through the descriptor: a full disk is told as such, not as a
        // short count without a cause.
        if (const FileWrites::Outcome w = FileWrites::writeAll(out.handle(), buffer.constData(), n);
            w != FileWrites::Outcome::Written)
            return failure(w == FileWrites::Outcome::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE);
    }
    if (const FileWrites::Outcome s = FileWrites::sync(out.handle()); s != FileWrites::Outcome::Written)
        return failure(s == FileWrites::Outcome::DiskFull ? SQLITE_FULL : SQLITE_IOERR_FSYNC);
    return done();
}

// The same through SQLite's backup, for a file whose log holds part of it:
// every page as the read transaction sees it, into a new database at `part`.
Result copyPages(sqlite3 *from, const QString &part)
{
    sqlite3 *to = nullptr;
    Result r = openConnection(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0, to);
    if (!r.ok())
        return r;
    r = backupPages(to, from);
    if (const int closed = sqlite3_close(to); r.ok() && closed != SQLITE_OK)
        r = failure(closed);
    return r;
}

// Writes `target` as a copy of the file of `from`, whose read (or stronger)
// lock the caller holds, through `target`.part renamed into place.
Result copyInto(sqlite3 *from, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    // A part left by an interrupted copy is ours: it goes, with a journal of its own.
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    Result r;
    if (writeAheadLog(from)) {
        r = copyPages(from, part);
    } else {
        // Byte for byte: the file is whole while the lock is held.
        QFile out(part);
        r = out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) ? copyFileBytes(from, out)
                                                                                         : failure(SQLITE_CANTOPEN);
    }
    if (r.ok() && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
        r = failure(SQLITE_CANTOPEN);
    if (!r.ok()) {
        QFile::remove(part);
        return r;
    }
    // The new name reaches the disk too: a copy kept for later is found
    // under it after a power loss.
    if (const FileWrites::Outcome s = FileWrites::syncFolder(QFileInfo(target).absolutePath());
        s != FileWrites::Outcome::Written)
        r = failure(s == FileWrites::Outcome::DiskFull ? SQLITE_FULL : SQLITE_IOERR_DIR_FSYNC);
    return r;
}

} // namespace

Result copyOut(const QString &source, const QString &target, int waitMs)
{
    sqlite3 *from = nullptr;
    // Read and write: a journal that an interrupted write of another program
    // left is rolled back before the file is read.
    Result r = openConnection(source, SQLITE_OPEN_READWRITE, waitMs, from);
    if (!r.ok())
        return r;
    // The read transaction is taken first, waiting for another program's
    // commit within the bound; the copy is then read within it, so that no
    // other program writes the file until the copy is whole.
    int rc = run(from, "BEGIN");
    if (rc == SQLITE_OK)
        rc = run(from, "SELECT COUNT(*) FROM sqlite_master");
    if (rc != SQLITE_OK)
        r = failure(rc, from);
    else
        r = copyInto(from, target);
    run(from, "ROLLBACK");
    sqlite3_close(from);
    return r;
}

ExclusiveHold::ExclusiveHold(const QString &file, int waitMs)
{
    sqlite3 *db = nullptr;
    m_result = openConnection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, waitMs, db);
    if (!m_result.ok())
        return;
    // In exclusive locking mode the connection keeps the lock of its last
    // transaction after the transaction ends: BEGIN EXCLUSIVE takes the file's
    // exclusive lock (refused while another program holds any lock on it),
    // and the lock stays until the connection closes.
    int rc = run(db, "PRAGMA locking_mode = EXCLUSIVE");
    if (rc == SQLITE_OK)
        rc = run(db, "BEGIN EXCLUSIVE");
    if (rc == SQLITE_OK)
        rc = run(db, "COMMIT");
    if (rc != SQLITE_OK) {
        m_result = failure(rc, db);
        sqlite3_close(db);
        return;
    }
    m_db = db;
}

ExclusiveHold::~ExclusiveHold()
{
    if (m_db)
        sqlite3_close(m_db);
}

Result ExclusiveHold::copyTo(const QString &target)
{
    if (!m_db)
        return m_result;
    return copyInto(m_db, target);
}

Result ExclusiveHold::replaceFrom(const QString &source)
{
    if (!m_db)
        return m_result;
    sqlite3 *from = nullptr;
    Result r = openConnection(source, SQLITE_OPEN_READONLY, 0, from);
    if (!r.ok())
        return r;
    r = backupPages(m_db, from);
    sqlite3_close(from);
    return r;
}

} // namespace DatabaseCopy
