/*
 * Implements the attachment store: the four row kinds, a folder of bodies named by record id,
 * streamed copies and the audit. copyToNewFile opens a regular source, streams it into a mkstemp
 * file, fsyncs and closes it, and unlinks it on failure. CopyFile then renames that file over its
 * target, while StageBody leaves it in the store for BodySwap. BodySwap moves the old body to
 * ".old-" plus the id and the staged one into place, and its destructor undoes both unless Commit
 * ran. syncFolder fsyncs the folder after such renames and removals so the changed names reach
 * disk too.
 */
#include "core/AttachmentStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/GlobalVarUnit.h"
#include "platform/DataEngine.h"

namespace AttachmentStore {

// Fields follow Kind's order: table, owner column, id column, title column, order column, prefix,
// ofDetail, picture.
const Kind MasterDocuments{"VEL_MARCHIVE_MASTER_FILE_TABLE", "ARCHIVE_RECORD_ID", "FILE_RECORD_ID", "FILE_TITLE_NAME",
                           "FILE_ORDER", "A", false, false};
const Kind MasterPictures{"VEL_MARCHIVE_MASTER_PICTURE_TABLE", "ARCHIVE_RECORD_ID", "PICTURE_RECORD_ID",
                          "PICTURE_TITLE_NAME", "PICTURE_ORDER", "B", false, true};
const Kind DetailDocuments{"VEL_DARCHIVE_MASTER_FILE_TABLE", "DETAIL_RECORD_ID", "FILE_RECORD_ID", "FILE_TITLE_NAME",
                           "FILE_ORDER", "C", true, false};
const Kind DetailPictures{"VEL_DARCHIVE_MASTER_PICTURE_TABLE", "DETAIL_RECORD_ID", "PICTURE_RECORD_ID",
                          "PICTURE_TITLE_NAME", "PICTURE_ORDER", "D", true, true};

// The list is built on the first call, so a caller in any file gets a constructed list whatever
// the order of static initialization.
const QList<const Kind *> &Kinds()
{
    static const QList<const Kind *> kinds{&MasterDocuments, &MasterPictures, &DetailDocuments, &DetailPictures};
    return kinds;
}

namespace {

// Blocks of one copy step: the busy window is told, and can stop the copy,
// after each.
constexpr qint64 CopyStep = 8 * 1024 * 1024;
// This buffer is used only once the kernel copy is unavailable, and it is allocated on that first
// need.
constexpr std::size_t BufferSize = 1024 * 1024;

// Owns a descriptor and closes it on scope exit unless release() hands it on; -1 means none.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// POSIX calls get paths in the local 8-bit file-name encoding that QFile uses.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Makes a rename, creation or unlink in the folder durable. A folder that cannot be opened is
// simply not synced.
void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Loops because write may write less than asked or be interrupted by a signal. A zero-byte write
// counts as failure, since it would otherwise loop forever.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Copies everything of `in` to `out` in steps; the kernel copies where it
// can (no data passes through this process), else a fixed buffer does.
CopyResult copyStream(int in, int out, qint64 total, const Progress &progress)
{
    // done counts every byte copied. total is the source's size when it was opened.
    qint64 done = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    // Progress is told 0 before any byte moves, so a stop at that point copies nothing.
    if (progress && !progress(0, total))
        return CopyResult::Stopped;
    for (;;) {
        qint64 stepDone = 0;
        bool atEnd = false;
        // Each step copies up to CopyStep (8 MiB) and then reports. For example, a 20 MiB file
        // reports at 8, 16 and 20 MiB, and the last step ends when a call returns 0.
        while (stepDone < CopyStep) {
            ssize_t n = -1;
            if (kernelCopy) {
                n = ::copy_file_range(in, nullptr, out, nullptr, size_t(CopyStep - stepDone), 0);
                // These errors mean the kernel cannot copy between these two descriptors. The loop
                // switches to read/write for the rest of the file, and since the file offsets stay
                // where the copied bytes left them, reading resumes there.
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP
                              || errno == EBADF)) {
                    kernelCopy = false;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // Any other kernel copy error is reported as TargetError.
                if (n < 0)
                    return CopyResult::TargetError;
            } else {
                if (buffer.empty())
                    buffer.resize(BufferSize);
                n = ::read(in, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return CopyResult::SourceError;
                if (n > 0 && !writeAll(out, buffer.data(), n))
                    return CopyResult::TargetError;
            }
            // A zero from either path is end of file and ends the step early.
            if (n == 0) {
                atEnd = true;
                break;
            }
            stepDone += n;
        }
        done += stepDone;
        // std::max keeps the reported total at least done when the source grew after it was
        // measured.
        if (progress && !progress(done, std::max(total, done)))
            return CopyResult::Stopped;
        if (atEnd)
            return CopyResult::Ok;
    }
}

// Opens a regular file for reading; -1 otherwise (a folder or a device is
// never copied).
int openSource(const QString &source, qint64 &size)
{
    // fstat runs on the opened descriptor, so the type and size checked belong to the file
    // actually read.
    Fd in{::open(native(source).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat st{};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    size = st.st_size;
    return in.release();
}

// Copies `source` into a new temporary file made from `pattern` (ending in
// XXXXXX), flushed to disk. On Ok `made` names it; otherwise it is gone.
CopyResult copyToNewFile(const QString &source, const QString &pattern, mode_t mode, const Progress &progress,
                         QString &made)
{
    qint64 size = 0;
    Fd in{openSource(source, size)};
    if (in.fd < 0)
        return CopyResult::SourceError;
    QByteArray name = native(pattern);
    // mkstemp rewrites the trailing XXXXXX in name itself, so name holds the real path used for
    // unlink and for made. It creates the file 0600, and the fchmod below sets the caller's mode,
    // ignoring a failure.
    Fd out{::mkstemp(name.data())};
    if (out.fd < 0)
        return CopyResult::TargetError;
    ::fchmod(out.fd, mode);
    CopyResult result = copyStream(in.fd, out.fd, size, progress);
    // The data is forced to disk before the file can be renamed into place.
    if (result == CopyResult::Ok && ::fsync(out.fd) != 0)
        result = CopyResult::TargetError;
    // close can report a delayed write error, so its result counts too. release() keeps Fd from
    // closing the descriptor a second time.
    if (::close(out.release()) != 0 && result == CopyResult::Ok)
        result = CopyResult::TargetError;
    if (result != CopyResult::Ok) {
        ::unlink(name.constData());
        return result;
    }
    made = QFile::decodeName(name);
    return CopyResult::Ok;
}

mode_t userFileMode()
{
    // umask can only be read by setting it, so it is set to 0 and restored at once. The result is
    // the mode a normally created file would get, for example 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// rename replaces an existing target in one step, so the target is never absent in between.
bool renameOver(const QString &from, const QString &to)
{
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

// Holds the view folder for the process. Static destruction at exit deletes the QTemporaryDir, and
// with it the folder.
std::unique_ptr<QTemporaryDir> &viewDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

} // namespace

QString Folder()
{
    // Without a program folder there is no store (never a folder relative to
    // wherever the process happens to run).
    return ProgramFolder.isEmpty() ? QString() : QDir(ProgramFolder).filePath(QStringLiteral("DataFile"));
}

bool EnsureFolder()
{
    const QString folder = Folder();
    // Succeeds when the folder exists or when mkpath creates it, parents included.
    return !folder.isEmpty() && (QFileInfo(folder).isDir() || QDir().mkpath(folder));
}

bool PlainId(const QString &id)
{
    // For example, "12" is plain, while "../x", ".old-12" and ".new-AbC123" are not. Refusing a
    // leading dot keeps ids apart from the store's temporary names.
    return !id.isEmpty() && id.size() <= 64 && !id.startsWith(QLatin1Char('.')) && !id.contains(QLatin1Char('/'))
           && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

QString BodyPath(const QString &id)
{
    const QString folder = Folder();
    return PlainId(id) && !folder.isEmpty() ? QDir(folder).filePath(id) : QString();
}

bool BodyExists(const QString &id)
{
    const QString path = BodyPath(id);
    // Only a regular file counts; a folder carrying the id's name is not a body.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool RemoveBody(const QString &id)
{
    const QString path = BodyPath(id);
    if (path.isEmpty())
        return false;
    // unlink is used so errno can tell a missing body (ENOENT, counted as success) from a real
    // failure.
    if (::unlink(native(path).constData()) != 0)
        return errno == ENOENT;
    syncFolder(Folder());
    return true;
}

CopyResult CopyFile(const QString &source, const QString &target, const Progress &progress)
{
    // With an empty target the temporary name would be a bare ".part-XXXXXX" in the working
    // folder.
    if (target.isEmpty())
        return CopyResult::TargetError;
    QString made;
    // The temporary file sits beside the target, so the rename stays within one file system.
    const CopyResult result =
        copyToNewFile(source, target + QStringLiteral(".part-XXXXXX"), userFileMode(), progress, made);
    if (result != CopyResult::Ok)
        return result;
    // On a failed rename the new copy is removed and the target is left as it was.
    if (!renameOver(made, target)) {
        QFile::remove(made);
        return CopyResult::TargetError;
    }
    syncFolder(QFileInfo(target).absolutePath());
    return CopyResult::Ok;
}

CopyResult StageBody(const QString &source, QString &staged, const Progress &progress)
{
    staged.clear();
    if (!EnsureFolder())
        return CopyResult::TargetError;
    // Staged files get mode 0600 and a ".new-" name, which PlainId rejects as an id.
    return copyToNewFile(source, QDir(Folder()).filePath(QStringLiteral(".new-XXXXXX")), 0600, progress, staged);
}

void DiscardStaged(const QString &staged)
{
    if (!staged.isEmpty())
        QFile::remove(staged);
}

BodySwap::BodySwap(const QString &staged, const QString &id) : m_staged(staged), m_body(BodyPath(id))
{
    // With no plain id or no staged file nothing moves and Ok() stays false.
    if (m_body.isEmpty() || staged.isEmpty())
        return;
    // An existing body is renamed aside first. For example, id 42 keeps its old body as
    // DataFile/.old-42 until Commit or the destructor.
    if (QFileInfo(m_body).isFile()) {
        m_kept = QDir(Folder()).filePath(QStringLiteral(".old-") + id);
        if (!renameOver(m_body, m_kept)) {
            m_kept.clear();
            return;
        }
    }
    // If the staged body cannot be put in place, the old one is renamed back and the staged file
    // keeps its own name.
    if (!renameOver(m_staged, m_body)) {
        if (!m_kept.isEmpty())
            renameOver(m_kept, m_body);
        m_kept.clear();
        return;
    }
    syncFolder(Folder());
    m_ok = true;
}

BodySwap::~BodySwap()
{
    // Only a swap that succeeded and was not committed is undone.
    if (!m_ok || m_committed)
        return;
    // The new body goes back to its staged name, where the caller can still discard it, and the
    // old body returns under the id.
    renameOver(m_body, m_staged);
    if (!m_kept.isEmpty())
        renameOver(m_kept, m_body);
    syncFolder(Folder());
}

void BodySwap::Commit()
{
    if (!m_ok)
        return;
    // This is set before the kept body is removed, so the destructor leaves a committed swap
    // alone.
    m_committed = true;
    if (!m_kept.isEmpty()) {
        QFile::remove(m_kept);
        syncFolder(Folder());
    }
}

QString SafeFileName(const QString &title)
{
    QString name;
    for (const QChar c : title) {
        // Separators and control characters become '_'; for example, "a/b\c" gives "a_b_c".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            name += QLatin1Char('_');
        else
            name += c;
    }
    name = name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("文档");
    // A leading dot becomes '_', so ".." becomes "_." and the name is not hidden.
    if (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    // Within the file-name limit of common file systems (255 bytes), keeping
    // the extension that tells the desktop the kind.
    while (name.toUtf8().size() > 200) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // One character is removed per pass. It is taken just before the last dot when that dot is
        // past the start and the extension, dot included, has at most 16 characters; otherwise it
        // is taken from the end. For example, an overlong "x…x.pdf" shrinks before ".pdf" until it
        // fits in 200 bytes.
        const int cut = dot > 0 && name.size() - dot <= 16 ? dot - 1 : name.size() - 1;
        name.remove(cut, 1);
    }
    return name;
}

QString ViewFolder()
{
    auto &dir = viewDir();
    // The folder is made on the first call. A failure is not remembered, so the next call tries
    // again.
    if (!dir) {
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velarchives-view-XXXXXX"));
        if (!made->isValid())
            return QString();
        // Access is narrowed to owner read, write and search.
        QFile::setPermissions(made->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dir = std::move(made);
    }
    return dir->path();
}

void RemoveViewFolder() { viewDir().reset(); }

QString NewViewCopyPath(const QString &title)
{
    const QString root = ViewFolder();
    if (root.isEmpty())
        return QString();
    // mkdtemp makes a fresh subfolder by replacing XXXXXX in pattern, and the copy's file name
    // goes inside it.
    QByteArray pattern = native(QDir(root).filePath(QStringLiteral("XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        return QString();
    return QDir(QFile::decodeName(pattern)).filePath(SafeFileName(title));
}

AuditResult Audit(Database &db, const QDateTime &jobStart)
{
    // This time is the cutoff between stray files and files still being written.
    const QDateTime started = jobStart.isValid() ? jobStart : QDateTime::currentDateTime();
    AuditResult result;
    // Without a program folder there is nothing to compare, and the empty result counts as clean.
    if (Folder().isEmpty())
        return result;
    QSet<QString> named;
    // Ids of all four kinds go into one set, so a file is kept when any table names it.
    for (const Kind *kind : Kinds()) {
        auto st = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                 .arg(QLatin1String(kind->idColumn), QLatin1String(kind->titleColumn),
                                      QLatin1String(kind->table)));
        while (st->step()) {
            const QString id = st->value(0).toString();
            const QString title = st->value(1).toString();
            named.insert(id);
            // Rows with an empty title are not checked for a body.
            if (!title.isEmpty() && !BodyExists(id))
                result.missing.append({kind, id, title});
        }
    }
    const QDir folder(Folder());
    // Hidden files are listed too, so leftover ".new-" and ".old-" files are seen.
    if (folder.exists())
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (named.contains(name))
                continue;
            // A file written after the job began (a body or a copy in flight,
            // whose row may not be committed yet) is no stray; a temporary
            // file older than that was left by a run that ended before it.
            if (QFileInfo(folder.filePath(name)).lastModified() > started)
                continue;

            // ".old-" is five characters, so mid(5) is the record id. For example, ".old-42" is a
            // kept body when a row names 42, and a stray otherwise.
            if (name.startsWith(QLatin1String(".old-")) && named.contains(name.mid(5)))
                result.keptOldBodies << name;
            else
                result.strayFiles << name;
        }
    return result;
}

bool CleanUp(Database &db, const AuditResult &audit)
{
    // The rows are deleted in one transaction, before any file is removed.
    inTransaction(db, [&] {
        for (const MissingBody &m : audit.missing)
            db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = :ID")
                        .arg(QLatin1String(m.kind->table), QLatin1String(m.kind->idColumn)),
                    {{QStringLiteral("ID"), m.id}});
    });
    bool all = true;
    const QDir folder(Folder());
    // A name containing '/' is skipped, so removal stays inside the store folder. Any file that
    // cannot be removed makes the result false.
    for (const QString &name : audit.strayFiles)
        if (!name.contains(QLatin1Char('/')) && !QFile::remove(folder.filePath(name)))
            all = false;
    // The removals are made durable before returning.
    syncFolder(Folder());
    return all;
}

} // namespace AttachmentStore
