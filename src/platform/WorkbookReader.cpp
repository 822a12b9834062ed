#include "platform/WorkbookReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <cmath>
#include <cstdint>
#include <limits>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// ---- the table ---------------------------------------------------------------------

// Pieces of 8 MB (more for a larger request), mapped whole and advised to be
// backed by huge pages; requests are cut from the last piece in order.
class CellArena
{
public:
    CellArena() = default;
    CellArena(const CellArena &) = delete;
    CellArena &operator=(const CellArena &) = delete;
    ~CellArena()
    {
        for (const auto &[piece, size] : m_pieces)
            munmap(piece, size);
    }

    void *allocate(std::size_t bytes)
    {
        bytes = (bytes + 15) & ~std::size_t(15);
        if (bytes > m_left) {
            constexpr std::size_t PieceBytes = std::size_t(8) << 20;
            const std::size_t size = std::max(PieceBytes, (bytes + HugePage - 1) & ~(HugePage - 1));
            // Mapped with a huge page to spare, then cut to begin on one, so
            // that the whole piece can be backed by huge pages.
            void *raw = mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw == MAP_FAILED)
                throw std::bad_alloc();
            char *piece = static_cast<char *>(raw) + toHugePage(raw);
            if (piece != raw)
                munmap(raw, std::size_t(piece - static_cast<char *>(raw)));
            if (piece + size != static_cast<char *>(raw) + size + HugePage)
                munmap(piece + size, std::size_t(static_cast<char *>(raw) + size + HugePage - (piece + size)));
            m_pieces.emplace_back(piece, size);
            adviseHugePages(piece, size);
            m_next = piece;
            m_left = size;
        }
        void *at = m_next;
        m_next += bytes;
        m_left -= bytes;
        return at;
    }

    static constexpr std::size_t HugePage = std::size_t(2) << 20;

    // The bytes from p to the next huge page boundary (0 on one).
    static std::size_t toHugePage(const void *p)
    {
        return (HugePage - reinterpret_cast<std::uintptr_t>(p) % HugePage) % HugePage;
    }

    // Asks the kernel to back the whole huge pages of [p, p + bytes) with
    // huge pages when it first touches them. It is advice: the memory works
    // the same when the kernel declines.
    static void adviseHugePages(void *p, std::size_t bytes)
    {
#ifdef MADV_HUGEPAGE
        const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(p) + toHugePage(p);
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~std::uintptr_t(HugePage - 1);
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
        Q_UNUSED(p);
        Q_UNUSED(bytes);
#endif
    }

private:
    std::vector<std::pair<void *, std::size_t>> m_pieces;
    char *m_next = nullptr;
    std::size_t m_left = 0;
};

void *allocateInCellArena(CellArena &arena, std::size_t bytes) { return arena.allocate(bytes); }

WorkbookTable::WorkbookTable(QString sheetName, QStringList columnNames, std::vector<Row> rows, int rowCount)
    : m_sheetName(std::move(sheetName)), m_columnNames(std::move(columnNames)), m_rows(std::move(rows)),
      m_rowCount(rowCount)
{
}

const WorkbookTable::Row *WorkbookTable::findRow(int row) const
{
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                               [](const Row &r, int index) { return r.index < index; });
    return it != m_rows.end() && it->index == row ? &*it : nullptr;
}

QString WorkbookTable::value(int row, int column) const
{
    const Row *r = findRow(row);
    if (!r)
        return QString();
    auto it = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                               [](const std::pair<int, QString> &c, int col) { return c.first < col; });
    return it != r->cells.end() && it->first == column ? it->second : QString();
}

QStringList WorkbookTable::rowValues(int row) const
{
    QStringList out;
    if (row < 0 || row >= m_rowCount)
        return out;
    out.reserve(columnCount());
    for (int i = 0; i < columnCount(); ++i)
        out << QString();
    if (const Row *r = findRow(row))
        for (const auto &[col, text] : r->cells)
            if (col >= 0 && col < columnCount())
                out[col] = text;
    return out;
}

int WorkbookTable::columnIndex(const QString &name) const { return int(m_columnNames.indexOf(name)); }

namespace WorkbookReader {

namespace {

// Excel's grid: rows and columns a cell reference may name.
constexpr int GridRows = 1048576;
constexpr int GridColumns = 16384;

struct Failure
{
    ErrorKind kind;
    QString detail;
};

[[noreturn]] void fail(ErrorKind kind, const QString &detail) { throw Failure{kind, detail}; }

// Collects the cells holding a value, then cuts the table out of them.
// The texts of a sheet's cells, copied one after another into large blocks.
// A sheet has hundreds of thousands of cells: a few allocations in all
// instead of one a cell (or a row) keep the reader out of the allocator, and
// a block large enough is backed by huge pages, so that the memory the texts
// take is mapped a few times instead of once for every page.
//
// Each text is a QString that shares its block: the block is freed with the
// last text in it, and Qt copies a shared string before it changes it, so the
// block itself is only ever written here, past the texts already handed out.
// Each text is followed by a zero, as every QString's characters are, and
// begins 16 bytes aligned, as every QString's characters do (Qt's vector code
// reads strings in aligned pieces).
class TextBlocks
{
public:
    QString keep(const QString &text)
    {
        // The text, its zero, and zeros up to the next multiple of 8 characters.
        const qsizetype room = text.size() + (8 - text.size() % 8);
        if (!m_block.d_ptr() || m_used + room > m_capacity)
            newBlock(room);
        char16_t *at = m_block.data() + m_used;
        std::memcpy(at, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
        std::memset(at + text.size(), 0, std::size_t(room - text.size()) * sizeof(char16_t));
        m_used += room;
        m_block.d_ptr()->ref();
        return QString(QString::DataPointer(m_block.d_ptr(), at, text.size()));
    }

private:
    void newBlock(qsizetype room)
    {
        // 4 M characters (8 MB) a block, and a huge page to spare: the texts
        // begin on a huge page boundary, so that the whole of what they fill
        // can be backed by huge pages (what lies before it is never touched).
        constexpr qsizetype Spare = qsizetype(CellArena::HugePage / sizeof(char16_t));
        m_capacity = std::max<qsizetype>(room, 4 * 1024 * 1024) + Spare;
        QString block(m_capacity, Qt::Uninitialized);
        m_block = block.data_ptr();
        m_used = qsizetype(CellArena::toHugePage(m_block.data()) / sizeof(char16_t));
        CellArena::adviseHugePages(m_block.data(), std::size_t(m_capacity) * sizeof(char16_t));
    }

    QString::DataPointer m_block; // the block being filled; one reference is this one's
    qsizetype m_used = 0;         // characters of it handed out
    qsizetype m_capacity = 0;     // characters it holds
};

class TableBuilder
{
public:
    explicit TableBuilder(const Limits &limits) : m_limits(limits) {}

    // Adds a cell (0-based row and column); empty texts hold no value. A
    // text that is shared already (a shared string) is kept as it is; any
    // other is copied into the blocks of the texts (see TextBlocks).
    void add(int row, int col, QString text)
    {
        if (text.isEmpty())
            return; // formatted but empty cells widen nothing, wherever they lie
        if (row < 0 || col < 0)
            fail(ErrorKind::Damaged, QStringLiteral("negative cell position"));
        if (row >= m_limits.maxRows)
            fail(ErrorKind::TooLarge, QStringLiteral("more than %1 rows").arg(m_limits.maxRows));
        if (col >= m_limits.maxColumns)
            fail(ErrorKind::TooLarge, QStringLiteral("more than %1 columns").arg(m_limits.maxColumns));
        chargeText(text.size());
        countCell();
        // Cells come row by row: a new row is started when the row changes,
        // with room for as many cells as the row before it had.
        if (m_rows.empty() || m_rows.back().first != row) {
            const std::size_t width = m_rows.empty() ? 0 : m_rows.back().second.size();
            m_rows.emplace_back(row, Cells(CellAllocator<Cell>(m_arena)));
            m_rows.back().second.reserve(width);
        }
        Cells &cells = m_rows.back().second;
        if (!text.isDetached()) {
            cells.emplace_back(col, std::move(text));
            return;
        }
        cells.emplace_back(col, m_texts.keep(text));
    }

    // Counts a cell (or a shared string) against the cell limit.
    void countCell()
    {
        if (++m_cells > m_limits.maxCells)
            fail(ErrorKind::TooLarge, QStringLiteral("more than %1 cells").arg(m_limits.maxCells));
    }

    // Counts characters held by the reader against the text limit.
    void chargeText(qint64 chars)
    {
        m_chars += chars;
        if (m_chars > m_limits.maxTextChars)
            fail(ErrorKind::TooLarge, QStringLiteral("more than %1 characters of text").arg(m_limits.maxTextChars));
    }

    WorkbookTable finish(const QString &sheetName)
    {
        if (m_rows.empty())
            return WorkbookTable(sheetName, {QStringLiteral("F1")}, {}, 0);
        mergeRows();
        int minCol = GridColumns, maxCol = -1;
        for (auto &[row, cells] : m_rows) {
            sortCells(cells);
            minCol = std::min(minCol, cells.front().first);
            maxCol = std::max(maxCol, cells.back().first);
        }
        const int width = maxCol - minCol + 1;

        const auto header = m_rows.begin();
        const int headerRow = header->first;
        QStringList names;
        QSet<QString> used;
        names.reserve(width);
        for (int j = 0; j < width; ++j) {
            auto it = std::lower_bound(header->second.begin(), header->second.end(), minCol + j,
                                       [](const Cell &c, int col) { return c.first < col; });
            QString name = it != header->second.end() && it->first == minCol + j ? it->second : QString();
            if (name.trimmed().isEmpty())
                name = QStringLiteral("F%1").arg(j + 1);
            QString unique = name;
            for (int n = 1; used.contains(unique.toLower()); ++n)
                unique = name + QString::number(n);
            used.insert(unique.toLower());
            names << unique;
        }

        std::vector<WorkbookTable::Row> rows;
        rows.reserve(m_rows.size() - 1);
        for (auto it = std::next(header); it != m_rows.end(); ++it) {
            WorkbookTable::Row r;
            r.index = it->first - headerRow - 1;
            r.cells = std::move(it->second);
            if (minCol > 0)
                for (auto &cell : r.cells)
                    cell.first -= minCol;
            rows.push_back(std::move(r));
        }
        const int rowCount = m_rows.back().first - headerRow;
        return WorkbookTable(sheetName, names, std::move(rows), rowCount);
    }

private:
    using Cell = WorkbookTable::Cell;
    using Cells = WorkbookTable::Cells;


    // The rows in order, each once: a row that came back later (rows out of
    // order, or a cell placed in an earlier row) has its cells joined to the
    // cells it had, the later after the earlier.
    void mergeRows()
    {
        const auto byRow = [](const RowCells &a, const RowCells &b) { return a.first < b.first; };
        if (std::adjacent_find(m_rows.begin(), m_rows.end(),
                               [](const RowCells &a, const RowCells &b) { return a.first >= b.first; })
            == m_rows.end())
            return;
        std::stable_sort(m_rows.begin(), m_rows.end(), byRow);
        std::vector<RowCells> merged;
        merged.reserve(m_rows.size());
        for (auto &r : m_rows) {
            if (!merged.empty() && merged.back().first == r.first)
                std::move(r.second.begin(), r.second.end(), std::back_inserter(merged.back().second));
            else
                merged.push_back(std::move(r));
        }
        m_rows.swap(merged);
    }

    // Cells in column order; of two cells in one place the later one counts.
    static void sortCells(Cells &cells)
    {
        if (std::adjacent_find(cells.begin(), cells.end(),
                               [](const Cell &a, const Cell &b) { return a.first >= b.first; }) == cells.end())
            return;
        std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.first < b.first; });
        Cells kept(cells.get_allocator());
        kept.reserve(cells.size());
        for (auto &c : cells) {
            if (!kept.empty() && kept.back().first == c.first)
                kept.back() = std::move(c);
            else
                kept.push_back(std::move(c));
        }
        cells.swap(kept);
    }

    const Limits &m_limits;
    TextBlocks m_texts;
    std::shared_ptr<CellArena> m_arena = std::make_shared<CellArena>();
    using RowCells = std::pair<int, Cells>;
    std::vector<RowCells> m_rows; // as they came; in order and each once after mergeRows()
    qint64 m_cells = 0;
    qint64 m_chars = 0;
};

// ---- dates and numbers ------------------------------------------------------------

// "_x000D_" and the like: characters that OOXML strings write as escapes.
QString decodeEscapes(const QString &s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

NumberFormatKind builtinFormatKind(int id)
{
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54)
        || id == 57 || id == 58)
        return NumberFormatKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || id == 45 || id == 47 || id == 55 || id == 56)
        return NumberFormatKind::TimeOfDay;
    if (id == 46)
        return NumberFormatKind::Elapsed;
    return NumberFormatKind::Plain;
}

QString serialText(double serial, bool date1904, NumberFormatKind kind)
{
    if (kind == NumberFormatKind::Plain || !std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return QString();
    double whole = std::floor(serial);
    qint64 seconds = std::llround((serial - whole) * 86400.0);
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    const qint64 hours = kind == NumberFormatKind::Elapsed ? qint64(whole) * 24 + seconds / 3600 : seconds / 3600;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(hours, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (kind != NumberFormatKind::Date)
        return time;
    QDate date;
    const qint64 days = qint64(whole);
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts a 29 February 1900 that never was (serial 60).
        if (days == 0)
            return QString();
        if (days == 60)
            return seconds ? QStringLiteral("1900-02-29 ") + time : QStringLiteral("1900-02-29");
        date = QDate(1899, 12, days < 60 ? 31 : 30).addDays(days);
    }
    if (!date.isValid() || date.year() > 9999)
        return QString();
    const QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    return seconds ? text + u' ' + time : text;
}

NumberFormatKind numberFormatKind(const QString &code)
{
    bool date = false, time = false, month = false, elapsed = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown or repeated as it stands
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time; anything else is a colour, a
            // condition or a locale.
            if (!inner.isEmpty() && (inner.count(u'h') == inner.size() || inner.count(u'm') == inner.size()
                                     || inner.count(u's') == inner.size()))
                elapsed = true;
            i = end;
        } else if (c == u';') {
            break; // the first section decides
        } else {
            switch (c.toLower().unicode()) {
            case u'y':
            case u'd':
                date = true;
                break;
            case u'h':
            case u's':
                time = true;
                break;
            case u'm':
                month = true;
                break;
            default:
                break;
            }
        }
    }
    if (date)
        return NumberFormatKind::Date;
    if (elapsed)
        return NumberFormatKind::Elapsed;
    if (time)
        return NumberFormatKind::TimeOfDay; // an "m" beside h or s is minutes
    return month ? NumberFormatKind::Date : NumberFormatKind::Plain;
}

namespace {

// ---- .xlsx -------------------------------------------------------------------------

// The parts of a zip package, read with their sizes capped.
class Package
{
public:
    Package(const QByteArray &bytes, const Limits &limits) : m_limits(limits)
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &err);
        if (!src) {
            zip_error_fini(&err);
            fail(ErrorKind::TooLarge, QStringLiteral("cannot hold the package"));
        }
        m_zip = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_source_free(src);
            const QString why = QString::fromUtf8(zip_error_strerror(&err));
            zip_error_fini(&err);
            fail(ErrorKind::Damaged, QStringLiteral("not a readable zip package: ") + why);
        }
        zip_error_fini(&err);
        const zip_int64_t n = zip_get_num_entries(m_zip, 0);
        if (n < 0 || n > m_limits.maxZipEntries)
            fail(ErrorKind::TooLarge, QStringLiteral("more than %1 package parts").arg(m_limits.maxZipEntries));
    }
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    bool has(const QString &name) const { return locate(name) >= 0; }

    // Reads a part whole; an empty array when the part is missing.
    QByteArray read(const QString &name)
    {
        QByteArray out;
        stream(name, [&](const char *data, qsizetype size) { out.append(data, size); });
        return out;
    }

    // Hands the part's bytes to `sink` in pieces; false when the part is missing.
    template <typename Sink>
    bool stream(const QString &name, Sink &&sink)
    {
        const zip_int64_t index = locate(name);
        if (index < 0)
            return false;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
            && st.size > zip_uint64_t(m_limits.maxPartBytes))
            fail(ErrorKind::TooLarge, QStringLiteral("part %1 is larger than %2 bytes").arg(name).arg(m_limits.maxPartBytes));
        zip_file_t *f = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!f) {
            const int code = zip_error_code_zip(zip_get_error(m_zip));
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
                fail(ErrorKind::Encrypted, QStringLiteral("part %1 is encrypted").arg(name));
            fail(ErrorKind::Damaged, QStringLiteral("part %1 cannot be opened").arg(name));
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(f, zip_fclose);
        char buffer[65536];
        qint64 total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
            if (n < 0)
                fail(ErrorKind::Damaged, QStringLiteral("part %1 is damaged").arg(name));
            if (n == 0)
                break;
            total += n;
            if (total > m_limits.maxPartBytes)
                fail(ErrorKind::TooLarge, QStringLiteral("part %1 is larger than %2 bytes").arg(name).arg(m_limits.maxPartBytes));
            sink(buffer, qsizetype(n));
        }
        return true;
    }

private:
    zip_int64_t locate(const QString &name) const
    {
        if (name.isEmpty() || name.size() > 1024)
            return -1;
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    }

    const Limits &m_limits;
    zip_t *m_zip = nullptr;
};

// A reader that refuses document type declarations: no OOXML part has one,
// and refusing them rules out entity tricks.
void checkToken(const QXmlStreamReader &r, const QString &part)
{
    if (r.tokenType() == QXmlStreamReader::DTD)
        fail(ErrorKind::Damaged, QStringLiteral("part %1 declares a document type").arg(part));
}

void checkEnd(const QXmlStreamReader &r, const QString &part)
{
    if (r.hasError())
        fail(ErrorKind::Damaged, QStringLiteral("part %1 is not well-formed XML: %2").arg(part, r.errorString()));
}

struct Relationship
{
    QString type;
    QString target; // resolved part name
};

// The folder of a part name, with its trailing slash ("xl/" for "xl/workbook.xml").
QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target as a part name: relative to the source's folder, or
// absolute from the package root; "." and ".." resolved.
QString resolveTarget(const QString &sourceFolder, QString target)
{
    target.replace(u'\\', u'/');
    const QString path = target.startsWith(u'/') ? target.mid(1) : sourceFolder + target;
    QStringList parts;
    for (const QString &p : path.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << p;
    }
    return parts.join(u'/');
}

// The relationships of a part, by id (missing file: none).
QHash<QString, Relationship> readRelationships(Package &pkg, const QString &part)
{
    const QString relsName = folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size())
                             + QStringLiteral(".rels");
    QHash<QString, Relationship> rels;
    const QByteArray xml = pkg.read(relsName);
    if (xml.isEmpty())
        return rels;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        checkToken(r, relsName);
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")) {
            const auto a = r.attributes();
            if (a.value(QLatin1String("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
                continue;
            if (rels.size() >= 100000)
                fail(ErrorKind::TooLarge, QStringLiteral("too many relationships"));
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        {a.value(QLatin1String("Type")).toString(),
                         resolveTarget(folderOf(part), a.value(QLatin1String("Target")).toString())});
        }
    }
    checkEnd(r, relsName);
    return rels;
}

// The target of the relationship of that type ("" when there is none); of
// several, the first target by name, whatever the order of the hash.
QString targetOfType(const QHash<QString, Relationship> &rels, QLatin1String typeSuffix)
{
    QString found;
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        if (it->type.endsWith(typeSuffix) && !it->target.isEmpty() && (found.isEmpty() || it->target < found))
            found = it->target;
    return found;
}

int parseIndex(QStringView text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 ? v : fallback;
}

// What each cell format (the s attribute of a cell) shows of a number.
std::vector<NumberFormatKind> readStyles(Package &pkg, const QString &part, const Limits &limits)
{
    std::vector<NumberFormatKind> kinds;
    const QByteArray xml = pkg.read(part);
    if (xml.isEmpty())
        return kinds;
    QHash<int, NumberFormatKind> custom;
    std::vector<int> xfFormats;
    int inCellXfs = 0;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        checkToken(r, part);
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("cellXfs")) {
                ++inCellXfs;
            } else if (r.name() == QLatin1String("numFmt")) {
                if (custom.size() >= limits.maxStyles)
                    fail(ErrorKind::TooLarge, QStringLiteral("more than %1 number formats").arg(limits.maxStyles));
                const auto a = r.attributes();
                const int id = parseIndex(a.value(QLatin1String("numFmtId")), -1);
                if (id >= 0)
                    custom.insert(id, numberFormatKind(a.value(QLatin1String("formatCode")).toString()));
            } else if (r.name() == QLatin1String("xf") && inCellXfs > 0) {
                if (qsizetype(xfFormats.size()) >= limits.maxStyles)
                    fail(ErrorKind::TooLarge, QStringLiteral("more than %1 cell formats").arg(limits.maxStyles));
                xfFormats.push_back(parseIndex(r.attributes().value(QLatin1String("numFmtId")), 0));
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("cellXfs")) {
            --inCellXfs;
        }
    }
    checkEnd(r, part);
    kinds.reserve(xfFormats.size());
    for (int id : xfFormats)
        kinds.push_back(custom.contains(id) ? custom.value(id) : builtinFormatKind(id));
    return kinds;
}

// ---- the large parts: a scanner over their bytes ------------------------------------

// Whether two names are the same; written out, as names are a few
// characters and compared a few times a cell.
bool same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The worksheet and the shared strings are the parts that grow with the
// sheet. They are read by this scanner over their UTF-8 bytes, as they come
// out of the zip entry: it finds the tags with memchr, hands their local
// names and raw attributes to a handler, and decodes character references
// only in the texts that hold any. The handler gathers a cell's text as
// bytes and makes one QString of it when the cell ends.
//
// What it checks is what a well-formed part needs: tags closed in the order
// opened, one root element, quoted attribute values, known entities and
// valid character references, nothing but blanks outside the root, no
// document type declaration. A part in another encoding (a byte order mark
// or the declaration says so) is turned into UTF-8 first.
class XmlScanner
{
public:
    struct Attribute
    {
        std::string_view name;  // as written, prefix included
        std::string_view value; // entities decoded
    };
    using Attributes = std::vector<Attribute>;

    explicit XmlScanner(QString part) : m_part(std::move(part)) {}

    // Scans what `data` completes; the handler hears every whole token.
    template <typename Handler>
    void feed(const char *data, qsizetype size, Handler &handler)
    {
        if (m_first) {
            m_first = false;
            chooseEncoding(std::string_view(data, std::size_t(size)));
        }
        if (m_decoder) {
            const QString text = (*m_decoder)(QByteArrayView(data, size));
            if (m_decoder->hasError())
                damaged(QStringLiteral("its characters do not match its encoding"));
            const QByteArray utf8 = text.toUtf8();
            append(utf8.constData(), utf8.size());
        } else {
            append(data, size);
        }
        scan(handler, false);
    }

    // Scans the rest; fails unless the part was a whole document.
    template <typename Handler>
    void finish(Handler &handler)
    {
        scan(handler, true);
        if (!m_rootClosed)
            damaged(QStringLiteral("it ends early"));
    }

    // Appends `raw` to `out` with its entity and character references
    // decoded and its line ends made "\n" (in attributes, blanks made spaces).
    void decode(std::string_view raw, std::string &out, bool attribute) const
    {
        std::size_t i = 0;
        while (i < raw.size()) {
            const char c = raw[i];
            if (c == '&') {
                const std::size_t semi = raw.find(';', i + 1);
                if (semi == std::string_view::npos || semi - i > 12)
                    damaged(QStringLiteral("an & begins no reference"));
                appendReference(raw.substr(i + 1, semi - i - 1), out);
                i = semi + 1;
            } else if (c == '\r') {
                out += attribute ? ' ' : '\n';
                i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
            } else if (attribute && (c == '\n' || c == '\t')) {
                out += ' ';
                ++i;
            } else {
                // The run up to the next character that needs a look.
                std::size_t j = i + 1;
                while (j < raw.size() && raw[j] != '&' && raw[j] != '\r' && !(attribute && (raw[j] == '\n' || raw[j] == '\t')))
                    ++j;
                out.append(raw.data() + i, j - i);
                i = j;
            }
        }
    }

private:
    [[noreturn]] void damaged(const QString &why) const
    {
        fail(ErrorKind::Damaged, QStringLiteral("part %1 is not well-formed XML: %2").arg(m_part, why));
    }

    void chooseEncoding(std::string_view head)
    {
        const auto starts = [&](std::string_view prefix) { return head.substr(0, prefix.size()) == prefix; };
        if (starts("\xEF\xBB\xBF")) {
            m_skipBom = true;
            return;
        }
        if (starts("\xFF\xFE") || starts("\xFE\xFF") || starts(std::string_view("<\0?\0", 4))
            || starts(std::string_view("\0<\0?", 4))) {
            // The mark tells the byte order; without one, where the zero bytes lie.
            if (starts(std::string_view("\0<\0?", 4)))
                m_decoder.emplace(QStringConverter::Utf16BE);
            else if (starts(std::string_view("<\0?\0", 4)))
                m_decoder.emplace(QStringConverter::Utf16LE);
            else
                m_decoder.emplace(QStringConverter::Utf16);
            return;
        }
        if (!starts("<?xml"))
            return;
        const std::size_t end = head.find("?>");
        const std::string_view decl = head.substr(0, end);
        const std::size_t at = decl.find("encoding");
        if (at == std::string_view::npos)
            return;
        std::size_t q = decl.find_first_of("\"'", at);
        if (q == std::string_view::npos)
            return;
        const std::size_t close = decl.find(decl[q], q + 1);
        if (close == std::string_view::npos)
            return;
        const QByteArray name = QByteArray(decl.data() + q + 1, qsizetype(close - q - 1)).trimmed().toLower();
        if (name == "utf-8" || name == "utf8")
            return;
        m_decoder.emplace(name.constData());
        if (!m_decoder->isValid())
            damaged(QStringLiteral("its encoding %1 is unknown").arg(QString::fromLatin1(name)));
        // The declaration itself is ASCII in any encoding it may name here.
    }

    void append(const char *data, qsizetype size)
    {
        if (m_pos > 0) {
            m_buffer.erase(0, m_pos);
            m_resume -= std::min(m_resume, m_pos);
            m_pos = 0;
        }
        m_buffer.append(data, std::size_t(size));
        if (m_skipBom && m_buffer.size() >= 3) {
            m_buffer.erase(0, 3);
            m_skipBom = false;
        }
    }

    // Where `what` ends in the buffer from `from`; npos when it has not come yet.
    std::size_t findFrom(std::size_t from, std::string_view what)
    {
        const std::size_t start = std::max(from, m_resume);
        const std::string_view b(m_buffer);
        const std::size_t at = what.size() == 1 ? b.find(what.front(), start) : b.find(what, start);
        if (at == std::string_view::npos)
            m_resume = m_buffer.size() >= what.size() ? m_buffer.size() - what.size() + 1 : 0;
        return at;
    }

    // The '>' that ends the start tag at `from`, quotes honoured.
    std::size_t tagEnd(std::size_t from)
    {
        std::size_t i = std::max(from + 1, m_resume);
        const char *b = m_buffer.data();
        for (; i < m_buffer.size(); ++i) {
            const char c = b[i];
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
                else if (c == '<')
                    damaged(QStringLiteral("an attribute value holds a <"));
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                return i;
            } else if (c == '<') {
                damaged(QStringLiteral("a tag holds a <"));
            }
        }
        m_resume = i;
        return std::string_view::npos;
    }

    template <typename Handler>
    void scan(Handler &handler, bool last)
    {
        const std::string_view b(m_buffer);
        while (m_pos < b.size()) {
            if (b[m_pos] != '<') {
                std::size_t lt = b.find('<', std::max(m_pos, m_resume));
                if (lt == std::string_view::npos) {
                    if (!last) {
                        m_resume = b.size();
                        return;
                    }
                    lt = b.size();
                }
                text(b.substr(m_pos, lt - m_pos), handler);
                m_pos = lt;
                m_resume = 0;
                continue;
            }
            // What follows the '<' tells the kind of token.
            const std::size_t left = b.size() - m_pos;
            const char next = left > 1 ? b[m_pos + 1] : '\0';
            const auto startsWith = [&](std::string_view prefix) {
                return left >= prefix.size() && std::memcmp(b.data() + m_pos, prefix.data(), prefix.size()) == 0;
            };
            std::size_t end;
            if (next == '/') {
                if ((end = findFrom(m_pos + 2, ">")) == std::string_view::npos)
                    break;
                endTag(trimRight(b.substr(m_pos + 2, end - m_pos - 2)), handler);
                m_pos = end + 1;
            } else if (next == '!') {
                if (startsWith("<!--")) {
                    if ((end = findFrom(m_pos + 4, "-->")) == std::string_view::npos)
                        break;
                    m_pos = end + 3;
                } else if (startsWith("<![CDATA[")) {
                    if ((end = findFrom(m_pos + 9, "]]>")) == std::string_view::npos)
                        break;
                    if (m_open.empty())
                        damaged(QStringLiteral("character data lies outside the root element"));
                    handler.text(b.substr(m_pos + 9, end - m_pos - 9));
                    m_pos = end + 3;
                } else if (left < 9 && !last) {
                    break; // too little yet to tell
                } else if (startsWith("<!DOCTYPE")) {
                    fail(ErrorKind::Damaged, QStringLiteral("part %1 declares a document type").arg(m_part));
                } else {
                    damaged(QStringLiteral("a declaration that is not allowed here"));
                }
            } else if (next == '?') {
                if ((end = findFrom(m_pos + 2, "?>")) == std::string_view::npos)
                    break;
                m_pos = end + 2;
            } else {
                if (left < 2 && !last)
                    break;
                if ((end = tagEnd(m_pos)) == std::string_view::npos)
                    break;
                startTag(b.substr(m_pos + 1, end - m_pos - 1), handler);
                m_pos = end + 1;
            }
            m_resume = 0;
            m_quote = 0;
        }
        if (last && m_pos < b.size())
            damaged(QStringLiteral("it ends inside a tag"));
    }

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static std::string_view trimRight(std::string_view s)
    {
        while (!s.empty() && blank(s.back()))
            s.remove_suffix(1);
        return s;
    }

    static std::string_view localName(std::string_view name)
    {
        const std::size_t colon = name.rfind(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    // Letters, '_' and ':' begin a name; digits, '-' and '.' may follow.
    // Characters beyond ASCII are taken as letters.
    static bool nameStart(unsigned char c)
    {
        return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool validName(std::string_view name)
    {
        if (name.empty() || !nameStart(static_cast<unsigned char>(name.front())))
            return false;
        for (const char ch : name) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (!nameStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
                return false;
        }
        return true;
    }

    template <typename Handler>
    void text(std::string_view raw, Handler &handler)
    {
        if (m_open.empty()) {
            for (const char c : raw)
                if (!blank(c))
                    damaged(QStringLiteral("text lies outside the root element"));
            return;
        }
        if (raw.find('&') == std::string_view::npos && raw.find('\r') == std::string_view::npos) {
            handler.text(raw);
            return;
        }
        m_scratch.clear();
        decode(raw, m_scratch, false);
        handler.text(std::string_view(m_scratch));
    }

    template <typename Handler>
    void startTag(std::string_view tag, Handler &handler)
    {
        const bool empty = !tag.empty() && tag.back() == '/';
        if (empty)
            tag.remove_suffix(1);
        std::size_t i = 0;
        while (i < tag.size() && !blank(tag[i]))
            ++i;
        const std::string_view name = tag.substr(0, i);
        if (!validName(name))
            damaged(QStringLiteral("a tag has no valid name"));
        // Values with references are decoded into one buffer, read once it is whole.
        m_attributes.clear();
        m_values.clear();
        m_pending.clear();
        while (i < tag.size()) {
            const std::size_t gap = i;
            while (i < tag.size() && blank(tag[i]))
                ++i;
            if (i >= tag.size())
                break;
            if (i == gap)
                damaged(QStringLiteral("attributes are not apart"));
            const std::size_t nameStart = i;
            while (i < tag.size() && tag[i] != '=' && !blank(tag[i]))
                ++i;
            const std::string_view attrName = tag.substr(nameStart, i - nameStart);
            while (i < tag.size() && blank(tag[i]))
                ++i;
            if (!validName(attrName) || i >= tag.size() || tag[i] != '=')
                damaged(QStringLiteral("an attribute has no value"));
            ++i;
            while (i < tag.size() && blank(tag[i]))
                ++i;
            if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
                damaged(QStringLiteral("an attribute value is not quoted"));
            const char quote = tag[i];
            const std::size_t close = tag.find(quote, i + 1);
            if (close == std::string_view::npos)
                damaged(QStringLiteral("an attribute value is not closed"));
            const std::string_view raw = tag.substr(i + 1, close - i - 1);
            i = close + 1;
            std::size_t at = std::string::npos, size = 0;
            if (raw.find_first_of("&\r\n\t") != std::string_view::npos) {
                at = m_values.size();
                decode(raw, m_values, true);
                size = m_values.size() - at;
            }
            if (m_pending.size() >= 1000)
                damaged(QStringLiteral("a tag has too many attributes"));
            m_pending.push_back({attrName, raw, at, size});
        }
        for (const auto &p : m_pending)
            m_attributes.push_back(
                {p.name, p.at == std::string::npos ? p.raw : std::string_view(m_values).substr(p.at, p.size)});

        if (m_open.empty() && m_rootClosed)
            damaged(QStringLiteral("a second root element"));
        if (m_open.size() >= 10000)
            damaged(QStringLiteral("elements nest too deep"));
        const std::string_view local = localName(name);
        handler.start(local, m_attributes);
        if (empty) {
            handler.end(local);
            m_rootClosed = m_rootClosed || m_open.empty();
        } else {
            m_open.emplace_back(name);
        }
    }

    template <typename Handler>
    void endTag(std::string_view name, Handler &handler)
    {
        if (m_open.empty() || !same(m_open.back(), name))
            damaged(QStringLiteral("a closing tag does not match the opened one"));
        m_open.pop_back();
        handler.end(localName(name));
        if (m_open.empty())
            m_rootClosed = true;
    }

    void appendReference(std::string_view ref, std::string &out) const
    {
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || code == 0
                || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF
                || (code < 0x20 && code != 0x9 && code != 0xA && code != 0xD))
                damaged(QStringLiteral("a character reference names no character"));
            char8_t bytes[4];
            int n;
            if (code < 0x80) {
                bytes[0] = char8_t(code);
                n = 1;
            } else if (code < 0x800) {
                bytes[0] = char8_t(0xC0 | (code >> 6));
                bytes[1] = char8_t(0x80 | (code & 0x3F));
                n = 2;
            } else if (code < 0x10000) {
                bytes[0] = char8_t(0xE0 | (code >> 12));
                bytes[1] = char8_t(0x80 | ((code >> 6) & 0x3F));
                bytes[2] = char8_t(0x80 | (code & 0x3F));
                n = 3;
            } else {
                bytes[0] = char8_t(0xF0 | (code >> 18));
                bytes[1] = char8_t(0x80 | ((code >> 12) & 0x3F));
                bytes[2] = char8_t(0x80 | ((code >> 6) & 0x3F));
                bytes[3] = char8_t(0x80 | (code & 0x3F));
                n = 4;
            }
            out.append(reinterpret_cast<const char *>(bytes), std::size_t(n));
        } else {
            damaged(QStringLiteral("the entity %1 is not declared").arg(QString::fromUtf8(ref.data(), qsizetype(ref.size()))));
        }
    }

    const QString m_part;
    std::string m_buffer;
    std::size_t m_pos = 0;    // the first byte not yet scanned
    std::size_t m_resume = 0; // where the search for the pending token's end goes on
    char m_quote = 0;         // the quote the pending start tag is inside
    bool m_first = true, m_skipBom = false, m_rootClosed = false;
    std::optional<QStringDecoder> m_decoder;
    std::vector<std::string> m_open; // names of the open elements
    std::string m_scratch, m_values;
    Attributes m_attributes;
    struct PendingAttribute
    {
        std::string_view name;
        std::string_view raw;
        std::size_t at;
        std::size_t size;
    };
    std::vector<PendingAttribute> m_pending;
};

std::string_view attributeValue(const XmlScanner::Attributes &attributes, std::string_view name)
{
    for (const auto &a : attributes)
        if (same(a.name, name))
            return a.value;
    return {};
}

std::string_view trimmedBytes(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A whole number from 0 to INT_MAX (blanks around it allowed); -1 otherwise.
int indexOf(std::string_view text)
{
    text = trimmedBytes(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 10)
        return -1;
    qint64 v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v <= std::numeric_limits<int>::max() ? int(v) : -1;
}

QString textOf(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

// A string value with its "_xHHHH_" escapes decoded; the bytes are searched
// for one first, which is cheaper than searching the text.
QString stringText(std::string_view bytes)
{
    return bytes.find("_x") == std::string_view::npos ? textOf(bytes) : decodeEscapes(textOf(bytes));
}

// The pieces of a part on their way from the thread that inflates them to
// the scanner: a few at most wait, so the part is never held whole.
class PieceQueue
{
public:
    // False when the reader stopped and wants no more.
    bool push(QByteArray piece)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || m_pieces.size() < MaxWaiting; });
        if (m_stopped)
            return false;
        m_pieces.push_back(std::move(piece));
        m_changed.notify_all();
        return true;
    }
    // False once the last piece was taken and no more will come.
    bool pop(QByteArray &piece)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_closed || !m_pieces.empty(); });
        if (m_pieces.empty())
            return false;
        piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_changed.notify_all();
        return true;
    }
    // No more pieces will come.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // The reader wants no more pieces.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    static constexpr std::size_t MaxWaiting = 16;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_pieces;
    bool m_closed = false, m_stopped = false;
};

// Streams a large part through the scanner into `handler`; false when the
// part is missing. The part is inflated on a thread of its own while the
// scanner reads the pieces that came before; the errors come in the order
// they would come on one thread: the scanner's in the pieces it was given
// first, then the inflater's.
template <typename Handler>
bool scanPart(Package &pkg, const QString &part, Handler &handler)
{
    if (!pkg.has(part))
        return false;
    XmlScanner scanner(part);
    PieceQueue queue;
    std::exception_ptr inflateError;
    struct Stopped
    {
    };
    std::thread inflater([&] {
        try {
            pkg.stream(part, [&](const char *data, qsizetype size) {
                if (!queue.push(QByteArray(data, size)))
                    throw Stopped{};
            });
        } catch (const Stopped &) {
        } catch (...) {
            inflateError = std::current_exception();
        }
        queue.close();
    });
    try {
        QByteArray piece;
        while (queue.pop(piece))
            scanner.feed(piece.constData(), piece.size(), handler);
    } catch (...) {
        queue.stop();
        inflater.join();
        throw;
    }
    inflater.join();
    if (inflateError)
        std::rethrow_exception(inflateError);
    scanner.finish(handler);
    return true;
}

// The shared strings: each <si>, its <t> texts joined (phonetic runs left out).
class SharedStringsHandler
{
public:
    explicit SharedStringsHandler(TableBuilder &builder) : m_builder(builder) {}

    void start(std::string_view name, const XmlScanner::Attributes &)
    {
        if (same(name, "si")) {
            m_inSi = true;
            m_current.clear(); // keeps its buffer for the next string
        } else if (same(name, "rPh")) {
            ++m_phonetic;
        } else if (same(name, "t") && m_inSi) {
            m_inT = true;
        }
    }
    void end(std::string_view name)
    {
        if (same(name, "si") && m_inSi) {
            m_inSi = false;
            m_builder.countCell();
            QString text = stringText(m_current);
            m_builder.chargeText(text.size());
            strings << std::move(text);
        } else if (same(name, "rPh") && m_phonetic > 0) {
            --m_phonetic;
        } else if (same(name, "t")) {
            m_inT = false;
        }
    }
    void text(std::string_view text)
    {
        if (m_inT && m_phonetic == 0)
            m_current.append(text);
    }

    QStringList strings;

private:
    TableBuilder &m_builder;
    bool m_inSi = false, m_inT = false;
    int m_phonetic = 0;
    std::string m_current;
};

QStringList readSharedStrings(Package &pkg, const QString &part, TableBuilder &builder)
{
    SharedStringsHandler handler(builder);
    scanPart(pkg, part, handler);
    return std::move(handler.strings);
}

// "B12" as 0-based row 11, column 1; false for anything that is no cell of
// Excel's grid.
bool parseCellRef(std::string_view ref, int &row, int &col)
{
    std::size_t i = 0;
    int c = 0;
    for (; i < ref.size(); ++i) {
        const char ch = ref[i];
        int letter;
        if (ch >= 'A' && ch <= 'Z')
            letter = ch - 'A' + 1;
        else if (ch >= 'a' && ch <= 'z')
            letter = ch - 'a' + 1;
        else
            break;
        if (i >= 3)
            return false;
        c = c * 26 + letter;
    }
    if (i == 0)
        return false;
    int r = 0;
    const std::size_t digitsStart = i;
    for (; i < ref.size(); ++i) {
        const char ch = ref[i];
        if (ch < '0' || ch > '9' || i - digitsStart >= 7)
            return false;
        r = r * 10 + (ch - '0');
    }
    if (i == digitsStart || r < 1 || r > GridRows || c > GridColumns)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

// The worksheet part: only the cells, their types, formats and values matter.
class SheetHandler
{
public:
    SheetHandler(TableBuilder &builder, const QStringList &shared, const std::vector<NumberFormatKind> &styles,
                 bool date1904)
        : m_builder(builder), m_shared(shared), m_styles(styles), m_date1904(date1904)
    {
    }

    void start(std::string_view name, const XmlScanner::Attributes &attributes)
    {
        if (same(name, "sheetData")) {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (same(name, "c")) {
            const std::string_view ref = attributeValue(attributes, "r");
            if (ref.empty()) {
                m_cellRow = std::max(m_row, 0);
                m_cellCol = m_nextCol;
                if (m_cellCol >= GridColumns)
                    fail(ErrorKind::Damaged, QStringLiteral("more columns than a sheet holds"));
            } else if (!parseCellRef(ref, m_cellRow, m_cellCol)) {
                fail(ErrorKind::Damaged, QStringLiteral("cell reference %1 is not a cell").arg(textOf(ref)));
            }
            m_type = typeOf(attributeValue(attributes, "t"));
            const int style = indexOf(attributeValue(attributes, "s"));
            m_style = style < 0 ? 0 : style;
            // Emptied, not freed: the next cell's text goes into the same buffers.
            m_v.clear();
            m_is.clear();
            m_inCell = true;
        } else if (same(name, "row")) {
            const std::string_view r = trimmedBytes(attributeValue(attributes, "r"));
            if (r.empty()) {
                m_row = m_lastRow + 1;
            } else {
                const int n = indexOf(r);
                if (n < 1 || n > GridRows)
                    fail(ErrorKind::Damaged, QStringLiteral("row number %1 is outside the sheet").arg(textOf(r)));
                m_row = n - 1;
            }
            if (m_row >= GridRows)
                fail(ErrorKind::Damaged, QStringLiteral("more rows than a sheet holds"));
            m_lastRow = m_row;
            m_nextCol = 0;
        } else if (!m_inCell) {
            return;
        } else if (same(name, "v")) {
            m_inV = true;
        } else if (same(name, "t")) {
            m_inT = true;
        } else if (same(name, "rPh")) {
            ++m_phonetic;
        }
    }

    void end(std::string_view name)
    {
        if (same(name, "c") && m_inCell) {
            m_inCell = false;
            m_inV = m_inT = false;
            m_phonetic = 0;
            m_builder.add(m_cellRow, m_cellCol, cellText());
            m_nextCol = m_cellCol + 1;
            m_lastRow = std::max(m_lastRow, m_cellRow);
        } else if (same(name, "v")) {
            m_inV = false;
        } else if (same(name, "t")) {
            m_inT = false;
        } else if (same(name, "rPh")) {
            if (m_phonetic > 0)
                --m_phonetic;
        } else if (same(name, "sheetData")) {
            m_inData = false;
        }
    }

    void text(std::string_view text)
    {
        if (m_inCell && m_inV)
            m_v.append(text);
        else if (m_inCell && m_inT && m_phonetic == 0)
            m_is.append(text);
    }

private:
    enum class Type { Number, Shared, Inline, Formula, Error, Boolean, Date };

    static Type typeOf(std::string_view t)
    {
        if (same(t, "s"))
            return Type::Shared;
        if (same(t, "inlineStr"))
            return Type::Inline;
        if (same(t, "str"))
            return Type::Formula;
        if (same(t, "e"))
            return Type::Error;
        if (same(t, "b"))
            return Type::Boolean;
        if (same(t, "d"))
            return Type::Date;
        return Type::Number; // "n", none, or one not known: read as a number
    }

    QString cellText() const
    {
        switch (m_type) {
        case Type::Shared: {
            const std::string_view v = trimmedBytes(m_v);
            if (v.empty())
                return QString();
            const int index = indexOf(v);
            if (index < 0 || index >= m_shared.size())
                fail(ErrorKind::Damaged, QStringLiteral("shared string %1 does not exist").arg(textOf(m_v)));
            return m_shared[index];
        }
        case Type::Inline:
            return stringText(m_is);
        case Type::Formula:
            return stringText(m_v);
        case Type::Error:
            return textOf(m_v);
        case Type::Boolean: {
            const QString v = textOf(trimmedBytes(m_v));
            if (v.isEmpty())
                return QString();
            return v == QLatin1String("0") || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("FALSE")
                       : QStringLiteral("TRUE");
        }
        case Type::Date: {
            const QString v = textOf(trimmedBytes(m_v));
            const QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
            if (!dt.isValid()) {
                const QDate d = QDate::fromString(v, Qt::ISODate);
                return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : textOf(m_v);
            }
            return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                            : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        case Type::Number:
            break;
        }
        const std::string_view v = trimmedBytes(m_v);
        if (v.empty())
            return QString();
        bool ok = false;
        const double number = QByteArrayView(v.data(), qsizetype(v.size())).toDouble(&ok);
        if (!ok)
            return textOf(v);
        const NumberFormatKind kind = std::size_t(m_style) < m_styles.size() ? m_styles[std::size_t(m_style)]
                                                                            : NumberFormatKind::Plain;
        const QString date = serialText(number, m_date1904, kind);
        return date.isEmpty() ? numberText(number) : date;
    }

    TableBuilder &m_builder;
    const QStringList &m_shared;
    const std::vector<NumberFormatKind> &m_styles;
    const bool m_date1904;

    bool m_inData = false;
    int m_row = -1, m_lastRow = -1, m_nextCol = 0;
    bool m_inCell = false, m_inV = false, m_inT = false;
    int m_phonetic = 0;
    int m_cellRow = 0, m_cellCol = 0, m_style = 0;
    Type m_type = Type::Number;
    std::string m_v, m_is;
};

WorkbookTable readXlsxPackage(const QByteArray &bytes, const Limits &limits)
{
    Package pkg(bytes, limits);
    TableBuilder builder(limits);

    // The workbook part, named by the package's own relationships.
    QString workbook = targetOfType(readRelationships(pkg, QString()), QLatin1String("/officeDocument"));
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const QByteArray workbookXml = pkg.read(workbook);
    if (workbookXml.isEmpty())
        fail(ErrorKind::Damaged, QStringLiteral("the package holds no workbook"));

    bool date1904 = false;
    struct SheetEntry
    {
        QString name;
        QString rid;
    };
    std::vector<SheetEntry> sheets;
    {
        QXmlStreamReader r(workbookXml);
        while (!r.atEnd()) {
            r.readNext();
            checkToken(r, workbook);
            if (!r.isStartElement())
                continue;
            if (r.name() == QLatin1String("workbookPr")) {
                const QStringView v = r.attributes().value(QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (r.name() == QLatin1String("sheet")) {
                if (qsizetype(sheets.size()) >= 100000)
                    fail(ErrorKind::TooLarge, QStringLiteral("too many sheets"));
                SheetEntry e;
                for (const auto &attr : r.attributes()) {
                    if (attr.name() == QLatin1String("name") && attr.namespaceUri().isEmpty())
                        e.name = attr.value().toString();
                    else if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                        e.rid = attr.value().toString();
                }
                sheets.push_back(e);
            }
        }
        checkEnd(r, workbook);
    }

    const auto rels = readRelationships(pkg, workbook);
    const SheetEntry *first = nullptr;
    QString sheetPart;
    for (const auto &s : sheets) {
        auto it = rels.constFind(s.rid);
        if (it != rels.cend() && it->type.endsWith(QLatin1String("/worksheet")) && pkg.has(it->target)) {
            first = &s;
            sheetPart = it->target;
            break;
        }
    }
    if (!first)
        fail(ErrorKind::NoSheet, QStringLiteral("the workbook has no worksheet"));

    const QString stylesPart = targetOfType(rels, QLatin1String("/styles"));
    const QString stringsPart = targetOfType(rels, QLatin1String("/sharedStrings"));
    const std::vector<NumberFormatKind> styles =
        stylesPart.isEmpty() ? std::vector<NumberFormatKind>() : readStyles(pkg, stylesPart, limits);
    const QStringList shared = stringsPart.isEmpty() ? QStringList() : readSharedStrings(pkg, stringsPart, builder);

    SheetHandler sheet(builder, shared, styles, date1904);
    scanPart(pkg, sheetPart, sheet);
    return builder.finish(first->name);
}

// ---- .xls --------------------------------------------------------------------------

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
    struct Closer
    {
        const void *&h;
        ~Closer()
        {
            if (h)
                freexl_close(h);
        }
    } closer{handle};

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
} // namespace WorkbookReader

// Under a sanitizer, a child that dies must not run the death handlers its
// parent installed (a fuzzer's, for one); weak, so absent otherwise.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace WorkbookReader {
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

template <typename Fn>
Result guarded(Fn &&fn)
{
    Result result;
    try {
        result.table = fn();
    } catch (const Failure &f) {
        result.error = f.kind;
        result.detail = f.detail;
    } catch (const std::bad_alloc &) {
        result.error = ErrorKind::TooLarge;
        result.detail = QStringLiteral("out of memory");
    }
    return result;
}

} // namespace

Format detectFormat(const QByteArray &head)
{
    static const char cfbf[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head.startsWith(QByteArray::fromRawData(cfbf, 8)))
        return Format::Xls;
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Format::Xlsx;
    return Format::Unknown;
}

Result readXlsx(const QByteArray &bytes, const Limits &limits)
{
    return guarded([&] {
        if (bytes.size() > limits.maxFileBytes)
            fail(ErrorKind::TooLarge, QStringLiteral("the file is larger than %1 bytes").arg(limits.maxFileBytes));
        return readXlsxPackage(bytes, limits);
    });
}

Result readXls(const QString &path, const Limits &limits)
{
    return guarded([&] {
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
    });
}

Result readFile(const QString &path, const Limits &limits)
{
    QFile file(path);
    Result result;
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        result.error = ErrorKind::CannotRead;
        result.detail = QStringLiteral("%1 cannot be opened").arg(path);
        return result;
    }
    if (file.size() > limits.maxFileBytes) {
        result.error = ErrorKind::TooLarge;
        result.detail = QStringLiteral("the file is larger than %1 bytes").arg(limits.maxFileBytes);
        return result;
    }
    switch (detectFormat(file.peek(8))) {
    case Format::Xls:
        file.close();
        return readXls(path, limits);
    case Format::Xlsx: {
        // Read into memory that begins on a huge page (one more is allocated
        // to find it), so that the kernel maps the copy a few times rather
        // than once for every page.
        const qint64 expected = file.size();
        QByteArray buffer(qsizetype(expected + 1) + qsizetype(CellArena::HugePage), Qt::Uninitialized);
        const qsizetype at = qsizetype(CellArena::toHugePage(buffer.constData()));
        CellArena::adviseHugePages(buffer.data() + at, std::size_t(expected + 1));
        qint64 got = file.read(buffer.data() + at, expected + 1);
        QByteArray bytes;
        if (got > expected) {
            // The file grew since its size was read: read it as it is now.
            file.seek(0);
            bytes = file.read(limits.maxFileBytes + 1);
            got = bytes.size();
        } else if (got >= 0) {
            bytes = QByteArray::fromRawData(buffer.constData() + at, qsizetype(got));
        }
        if (got < 0 || file.error() != QFileDevice::NoError) {
            result.error = ErrorKind::CannotRead;
            result.detail = QStringLiteral("%1 cannot be read").arg(path);
            return result;
        }
        return readXlsx(bytes, limits);
    }
    case Format::Unknown:
        break;
    }
    result.error = ErrorKind::NotAWorkbook;
    result.detail = QStringLiteral("%1 is not an Excel workbook").arg(path);
    return result;
}

} // namespace WorkbookReader
