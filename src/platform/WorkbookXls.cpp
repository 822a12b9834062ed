#include "platform/WorkbookReaderParts.h"

#include "platform/ScopeGuards.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// The .xls workbook: a compound file of BIFF records, read by freexl. freexl
// trusts some lengths in the file, so the compound file's directory is
// checked first, and freexl runs in a child process that hands the table
// back through a pipe: a file that breaks it costs the child, not the program.

namespace WorkbookReader::detail {

namespace {

ErrorKind freexlErrorKind(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return ErrorKind::CannotRead;
    case FREEXL_INSUFFICIENT_MEMORY:
        return ErrorKind::TooLarge;
    default:
        return ErrorKind::Damaged;
    }
}

WorkbookTable readXlsFile(const QString &path, const Limits &limits)
{
    const void *handle = nullptr;
    const auto closer = onScopeExit([&handle] {
        if (handle)
            freexl_close(handle);
    });

    int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    if (rc != FREEXL_OK)
        fail(freexlErrorKind(rc), QStringLiteral("not a readable .xls workbook (freexl error %1)").arg(rc));

    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        fail(ErrorKind::Encrypted, QStringLiteral("the workbook is protected by a password"));
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0)
        fail(ErrorKind::NoSheet, QStringLiteral("the workbook has no worksheet"));
    rc = freexl_select_active_worksheet(handle, 0);
    if (rc != FREEXL_OK)
        fail(freexlErrorKind(rc), QStringLiteral("the first sheet cannot be selected (freexl error %1)").arg(rc));
    const char *name = nullptr;
    QString sheetName;
    if (freexl_get_worksheet_name(handle, 0, &name) == FREEXL_OK && name)
        sheetName = QString::fromUtf8(name);

    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK)
        fail(freexlErrorKind(rc), QStringLiteral("the sheet's size cannot be read (freexl error %1)").arg(rc));
    if (rows > unsigned(limits.maxRows) || columns > limits.maxColumns
        || qint64(rows) * columns > limits.maxXlsGrid)
        fail(ErrorKind::TooLarge, QStringLiteral("the sheet declares %1 rows and %2 columns").arg(rows).arg(columns));

    TableBuilder builder(limits);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            cell.type = FREEXL_CELL_NULL;
            rc = freexl_get_cell_value(handle, r, c, &cell);
            if (rc != FREEXL_OK)
                fail(freexlErrorKind(rc), QStringLiteral("cell %1,%2 cannot be read (freexl error %3)").arg(r).arg(c).arg(rc));
            QString text;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = QString::number(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_TIME:
                if (cell.value.text_value)
                    text = QString::fromUtf8(cell.value.text_value);
                break;
            case FREEXL_CELL_DATETIME:
                if (cell.value.text_value) {
                    text = QString::fromUtf8(cell.value.text_value);
                    if (text.endsWith(QLatin1String(" 00:00:00")))
                        text.chop(9);
                }
                break;
            default:
                break;
            }
            builder.add(int(r), int(c), std::move(text));
        }
    }
    return builder.finish(sheetName);
}

// The directory of a compound file, checked before freexl sees the file:
// freexl copies each directory entry's name by the length the entry states,
// which a damaged file sets far beyond the entry's 64 bytes. Every sector
// number on the way is checked and every chain is cut at the file's sector
// count, so a looping chain ends.
void checkCompoundDirectory(const QByteArray &file)
{
    const auto u16 = [&](qsizetype at) { return quint16(quint8(file[at]) | quint8(file[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) {
        return quint32(quint8(file[at])) | quint32(quint8(file[at + 1])) << 8 | quint32(quint8(file[at + 2])) << 16
               | quint32(quint8(file[at + 3])) << 24;
    };
    constexpr quint32 EndOfChain = 0xFFFFFFFE;
    if (file.size() < 512)
        fail(ErrorKind::Damaged, QStringLiteral("the compound file has no header"));
    const int shift = u16(30);
    if (shift != 9 && shift != 12)
        fail(ErrorKind::Damaged, QStringLiteral("the compound file's sector size is not 512 or 4096"));
    const qsizetype sectorSize = qsizetype(1) << shift;
    const qint64 sectors = file.size() > sectorSize ? (file.size() - 1) / sectorSize : 0; // after the header
    const auto sectorAt = [&](quint32 sid) -> qsizetype {
        if (qint64(sid) >= sectors)
            fail(ErrorKind::Damaged, QStringLiteral("sector %1 lies outside the compound file").arg(sid));
        return (qsizetype(sid) + 1) * sectorSize;
    };
    // The FAT, from the sector list in the header and the DIFAT chain.
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const quint32 sid = u32(76 + 4 * i);
        if (sid < 0xFFFFFFFA)
            fatSectors.push_back(sid);
    }
    quint32 difat = u32(68);
    for (qint64 steps = 0; difat < 0xFFFFFFFA; ++steps) {
        if (steps > sectors)
            fail(ErrorKind::Damaged, QStringLiteral("the compound file's DIFAT chain loops"));
        const qsizetype at = sectorAt(difat);
        const qsizetype perSector = sectorSize / 4 - 1;
        for (qsizetype i = 0; i < perSector && at + 4 * i + 4 <= file.size(); ++i) {
            const quint32 sid = u32(at + 4 * i);
            if (sid < 0xFFFFFFFA)
                fatSectors.push_back(sid);
        }
        if (qint64(fatSectors.size()) > sectors)
            fail(ErrorKind::Damaged, QStringLiteral("the compound file lists more FAT sectors than it has"));
        difat = at + sectorSize <= file.size() ? u32(at + sectorSize - 4) : EndOfChain;
    }
    std::vector<quint32> fat;
    fat.reserve(fatSectors.size() * std::size_t(sectorSize / 4));
    for (quint32 sid : fatSectors) {
        const qsizetype at = sectorAt(sid);
        for (qsizetype i = 0; i < sectorSize / 4 && at + 4 * i + 4 <= file.size(); ++i)
            fat.push_back(u32(at + 4 * i));
    }
    // The directory chain and its entries of 128 bytes.
    quint32 sid = u32(48);
    for (qint64 steps = 0; sid != EndOfChain; ++steps) {
        if (steps > sectors)
            fail(ErrorKind::Damaged, QStringLiteral("the compound file's directory chain loops"));
        const qsizetype at = sectorAt(sid);
        for (qsizetype e = at; e + 128 <= std::min(at + sectorSize, file.size()); e += 128)
            if (u16(e + 64) > 64)
                fail(ErrorKind::Damaged, QStringLiteral("a directory entry's name is longer than its 64 bytes"));
        if (sid >= fat.size())
            fail(ErrorKind::Damaged, QStringLiteral("the directory chain leaves the FAT"));
        sid = fat[sid];
    }
}

// ---- the .xls reader's child process ----------------------------------------------------

// The table, or the failure, as the child writes it to the pipe: a tag byte,
// then 32-bit numbers and texts as a length and UTF-16 code units.
class Encoder
{
public:
    void number(qint64 v)
    {
        const qint32 n = qint32(v);
        m_bytes.append(reinterpret_cast<const char *>(&n), sizeof n);
    }
    void text(const QString &s)
    {
        number(s.size());
        m_bytes.append(reinterpret_cast<const char *>(s.utf16()), s.size() * qsizetype(sizeof(char16_t)));
    }
    void tag(char t) { m_bytes.append(t); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads what the child wrote, checking every count against what is left.
class Decoder
{
public:
    explicit Decoder(const QByteArray &bytes) : m_bytes(bytes) {}

    char tag()
    {
        need(1);
        return m_bytes[m_at++];
    }
    qint32 number()
    {
        need(4);
        qint32 n;
        std::memcpy(&n, m_bytes.constData() + m_at, sizeof n);
        m_at += 4;
        return n;
    }
    // A count that is at least 0 and at most `max`.
    int count(qint64 max)
    {
        const qint32 n = number();
        if (n < 0 || n > max)
            bad();
        return n;
    }
    QString text()
    {
        const int n = count((m_bytes.size() - m_at) / 2);
        QString s(reinterpret_cast<const QChar *>(m_bytes.constData() + m_at), n);
        m_at += qsizetype(n) * 2;
        return s;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

    [[noreturn]] static void bad() { fail(ErrorKind::Damaged, QStringLiteral("the .xls reader gave no usable answer")); }

private:
    void need(qsizetype n)
    {
        if (m_bytes.size() - m_at < n)
            bad();
    }
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};

QByteArray encodeTable(const WorkbookTable &t)
{
    Encoder e;
    e.tag('T');
    e.text(t.sheetName());
    e.number(t.columnCount());
    for (const QString &n : t.columnNames())
        e.text(n);
    e.number(t.rowCount());
    e.number(qint64(t.storedRows().size()));
    for (const auto &row : t.storedRows()) {
        e.number(row.index);
        e.number(qint64(row.cells.size()));
        for (const auto &[col, text] : row.cells) {
            e.number(col);
            e.text(text);
        }
    }
    return e.bytes();
}

QByteArray encodeFailure(ErrorKind kind, const QString &detail)
{
    Encoder e;
    e.tag('E');
    e.number(qint64(kind));
    e.text(detail);
    return e.bytes();
}

WorkbookTable decodeTable(const QByteArray &bytes, const Limits &limits)
{
    Decoder d(bytes);
    const char tag = d.tag();
    if (tag == 'E') {
        const qint32 kind = d.number();
        const QString detail = d.text();
        if (kind <= int(ErrorKind::None) || kind > int(ErrorKind::NoSheet))
            Decoder::bad();
        fail(ErrorKind(kind), detail);
    }
    if (tag != 'T')
        Decoder::bad();
    const QString sheetName = d.text();
    const int columns = d.count(limits.maxColumns);
    if (columns < 1)
        Decoder::bad();
    QStringList names;
    for (int i = 0; i < columns; ++i)
        names << d.text();
    const int rowCount = d.count(limits.maxRows);
    const int stored = d.count(rowCount);
    std::vector<WorkbookTable::Row> rows(static_cast<std::size_t>(stored));
    int previous = -1;
    for (auto &row : rows) {
        row.index = d.count(rowCount - 1);
        if (row.index <= previous)
            Decoder::bad();
        previous = row.index;
        const int cells = d.count(columns);
        int previousCol = -1;
        row.cells.reserve(std::size_t(cells));
        for (int i = 0; i < cells; ++i) {
            const int col = d.count(columns - 1);
            if (col <= previousCol)
                Decoder::bad();
            previousCol = col;
            row.cells.emplace_back(col, d.text());
        }
    }
    if (!d.atEnd())
        Decoder::bad();
    return WorkbookTable(sheetName, names, std::move(rows), rowCount);
}

} // namespace
} // namespace WorkbookReader::detail

// Under a sanitizer, a child that dies must not run the death handlers its
// parent installed (a fuzzer's, for one); weak, so absent otherwise.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace WorkbookReader::detail {
namespace {

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, std::size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += n;
    }
}

// Runs freexl on the file in a child process and takes the table back.
WorkbookTable readXlsInChild(const QString &path, const Limits &limits)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        fail(ErrorKind::CannotRead, QStringLiteral("the .xls reader cannot be started"));
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        fail(ErrorKind::CannotRead, QStringLiteral("the .xls reader cannot be started"));
    }
    if (pid == 0) {
        // The child: nothing of it is shown, whatever the file does to it.
        ::close(fds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(nullptr);
        QByteArray out;
        try {
            out = encodeTable(readXlsFile(path, limits));
        } catch (const Failure &f) {
            out = encodeFailure(f.kind, f.detail);
        } catch (const std::bad_alloc &) {
            out = encodeFailure(ErrorKind::TooLarge, QStringLiteral("out of memory"));
        } catch (...) {
            out = encodeFailure(ErrorKind::Damaged, QStringLiteral("the .xls reader failed"));
        }
        writeAll(fds[1], out);
        ::_exit(0);
    }

    ::close(fds[1]);
    // What the child may write at most: every character twice, every cell and
    // name with its numbers, and room for the rest.
    const qint64 maxBytes = limits.maxTextChars * 2 + (limits.maxCells + limits.maxColumns) * 12
                            + qint64(limits.maxRows) * 8 + 65536;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.xlsTimeoutMs);
    QByteArray bytes;
    bool timedOut = false, tooLarge = false;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (bytes.size() + n > maxBytes) {
            tooLarge = true;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fds[0]);
    if (timedOut || tooLarge)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        fail(ErrorKind::TooLarge, QStringLiteral("the .xls reader took longer than %1 ms").arg(limits.xlsTimeoutMs));
    if (tooLarge)
        Decoder::bad();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(ErrorKind::Damaged, QStringLiteral("the file broke the .xls reader"));
    return decodeTable(bytes, limits);
}

} // namespace

WorkbookTable readXlsChecked(const QString &path, const Limits &limits)
{
    const QFileInfo info(path);
    if (!info.isFile())
        fail(ErrorKind::CannotRead, QStringLiteral("%1 is not a file").arg(path));
    if (info.size() > limits.maxFileBytes)
        fail(ErrorKind::TooLarge, QStringLiteral("the file is larger than %1 bytes").arg(limits.maxFileBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(ErrorKind::CannotRead, QStringLiteral("%1 cannot be opened").arg(path));
    checkCompoundDirectory(file.read(limits.maxFileBytes));
    file.close();
    return readXlsInChild(path, limits);
}

} // namespace WorkbookReader::detail
