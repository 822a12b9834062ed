#include "platform/WorkbookReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

// ---- the table ---------------------------------------------------------------------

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
class TableBuilder
{
public:
    explicit TableBuilder(const Limits &limits) : m_limits(limits) {}

    // Adds a cell (0-based row and column); empty texts hold no value.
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
        m_rows[row].emplace_back(col, std::move(text));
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
            r.cells.reserve(it->second.size());
            for (auto &[col, text] : it->second)
                r.cells.emplace_back(col - minCol, std::move(text));
            rows.push_back(std::move(r));
        }
        const int rowCount = m_rows.rbegin()->first - headerRow;
        return WorkbookTable(sheetName, names, std::move(rows), rowCount);
    }

private:
    using Cell = std::pair<int, QString>;

    // Cells in column order; of two cells in one place the later one counts.
    static void sortCells(std::vector<Cell> &cells)
    {
        if (std::adjacent_find(cells.begin(), cells.end(),
                               [](const Cell &a, const Cell &b) { return a.first >= b.first; }) == cells.end())
            return;
        std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.first < b.first; });
        std::vector<Cell> kept;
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
    std::map<int, std::vector<Cell>> m_rows;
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

// The shared strings: each <si>, its <t> texts joined (phonetic runs left out).
QStringList readSharedStrings(Package &pkg, const QString &part, TableBuilder &builder)
{
    QStringList strings;
    const QByteArray xml = pkg.read(part);
    if (xml.isEmpty())
        return strings;
    QXmlStreamReader r(xml);
    bool inSi = false, inT = false;
    int phonetic = 0;
    QString current;
    while (!r.atEnd()) {
        r.readNext();
        checkToken(r, part);
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("si")) {
                inSi = true;
                current.resize(0); // keeps its buffer for the next string
            } else if (r.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (r.name() == QLatin1String("t") && inSi) {
                inT = true;
            }
        } else if (r.isEndElement()) {
            if (r.name() == QLatin1String("si") && inSi) {
                inSi = false;
                builder.countCell();
                strings << decodeEscapes(current);
            } else if (r.name() == QLatin1String("rPh") && phonetic > 0) {
                --phonetic;
            } else if (r.name() == QLatin1String("t")) {
                inT = false;
            }
        } else if (r.isCharacters() && inT && phonetic == 0) {
            current += r.text();
            builder.chargeText(r.text().size());
        }
    }
    checkEnd(r, part);
    return strings;
}

// "B12" as 0-based row 11, column 1; false for anything that is no cell of
// Excel's grid.
bool parseCellRef(QStringView ref, int &row, int &col)
{
    qsizetype i = 0;
    int c = 0;
    for (; i < ref.size(); ++i) {
        const char16_t ch = ref[i].unicode();
        int letter;
        if (ch >= u'A' && ch <= u'Z')
            letter = ch - u'A' + 1;
        else if (ch >= u'a' && ch <= u'z')
            letter = ch - u'a' + 1;
        else
            break;
        if (i >= 3)
            return false;
        c = c * 26 + letter;
    }
    if (i == 0)
        return false;
    int r = 0;
    const qsizetype digitsStart = i;
    for (; i < ref.size(); ++i) {
        const char16_t ch = ref[i].unicode();
        if (ch < u'0' || ch > u'9' || i - digitsStart >= 7)
            return false;
        r = r * 10 + (ch - u'0');
    }
    if (i == digitsStart || r < 1 || r > GridRows || c > GridColumns)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

// Reads the worksheet part piece by piece: only the cells, their types,
// formats and values matter.
class SheetParser
{
public:
    SheetParser(TableBuilder &builder, const QStringList &shared, const std::vector<NumberFormatKind> &styles,
                bool date1904, QString part)
        : m_builder(builder), m_shared(shared), m_styles(styles), m_date1904(date1904), m_part(std::move(part))
    {
    }

    void feed(const char *data, qsizetype size)
    {
        m_reader.addData(QByteArray(data, size));
        run();
    }

    void finish()
    {
        if (m_reader.hasError() || !m_done)
            fail(ErrorKind::Damaged, QStringLiteral("part %1 is not well-formed XML: %2")
                                         .arg(m_part, m_reader.hasError() ? m_reader.errorString()
                                                                          : QStringLiteral("it ends early")));
    }

private:
    void run()
    {
        while (!m_reader.atEnd()) {
            const auto token = m_reader.readNext();
            if (token == QXmlStreamReader::Invalid)
                break;
            checkToken(m_reader, m_part);
            switch (token) {
            case QXmlStreamReader::StartElement:
                start();
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            case QXmlStreamReader::Characters:
                if (m_inCell && (m_inV || (m_inT && m_phonetic == 0))) {
                    m_builder.chargeText(m_reader.text().size());
                    (m_inV ? m_v : m_is) += m_reader.text();
                }
                break;
            case QXmlStreamReader::EndDocument:
                m_done = true;
                break;
            default:
                break;
            }
        }
        if (m_reader.hasError() && m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            fail(ErrorKind::Damaged,
                 QStringLiteral("part %1 is not well-formed XML: %2").arg(m_part, m_reader.errorString()));
    }

    void start()
    {
        const QStringView name = m_reader.name();
        if (name == QLatin1String("sheetData")) {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (name == QLatin1String("row")) {
            const QStringView r = m_reader.attributes().value(QLatin1String("r"));
            if (r.isEmpty()) {
                m_row = m_lastRow + 1;
            } else {
                bool ok = false;
                const int n = r.trimmed().toInt(&ok);
                if (!ok || n < 1 || n > GridRows)
                    fail(ErrorKind::Damaged, QStringLiteral("row number %1 is outside the sheet").arg(r.toString()));
                m_row = n - 1;
            }
            if (m_row >= GridRows)
                fail(ErrorKind::Damaged, QStringLiteral("more rows than a sheet holds"));
            m_lastRow = m_row;
            m_nextCol = 0;
        } else if (name == QLatin1String("c")) {
            const auto a = m_reader.attributes();
            const QStringView ref = a.value(QLatin1String("r"));
            if (ref.isEmpty()) {
                m_cellRow = std::max(m_row, 0);
                m_cellCol = m_nextCol;
                if (m_cellCol >= GridColumns)
                    fail(ErrorKind::Damaged, QStringLiteral("more columns than a sheet holds"));
            } else if (!parseCellRef(ref, m_cellRow, m_cellCol)) {
                fail(ErrorKind::Damaged, QStringLiteral("cell reference %1 is not a cell").arg(ref.toString()));
            }
            m_type = a.value(QLatin1String("t")).toString();
            m_style = parseIndex(a.value(QLatin1String("s")), 0);
            // Emptied, not freed: the next cell's text goes into the same buffers.
            m_v.resize(0);
            m_is.resize(0);
            m_inCell = true;
        } else if (!m_inCell) {
            return;
        } else if (name == QLatin1String("v")) {
            m_inV = true;
        } else if (name == QLatin1String("t")) {
            m_inT = true;
        } else if (name == QLatin1String("rPh")) {
            ++m_phonetic;
        }
    }

    void end()
    {
        const QStringView name = m_reader.name();
        if (name == QLatin1String("sheetData")) {
            m_inData = false;
        } else if (name == QLatin1String("v")) {
            m_inV = false;
        } else if (name == QLatin1String("t")) {
            m_inT = false;
        } else if (name == QLatin1String("rPh")) {
            if (m_phonetic > 0)
                --m_phonetic;
        } else if (name == QLatin1String("c") && m_inCell) {
            m_inCell = false;
            m_inV = m_inT = false;
            m_phonetic = 0;
            m_builder.add(m_cellRow, m_cellCol, cellText());
            m_nextCol = m_cellCol + 1;
            m_lastRow = std::max(m_lastRow, m_cellRow);
        }
    }

    QString cellText() const
    {
        if (m_type == QLatin1String("s")) {
            if (m_v.trimmed().isEmpty())
                return QString();
            const int index = parseIndex(m_v, -1);
            if (index < 0 || index >= m_shared.size())
                fail(ErrorKind::Damaged, QStringLiteral("shared string %1 does not exist").arg(m_v));
            return m_shared[index];
        }
        if (m_type == QLatin1String("inlineStr"))
            return decodeEscapes(m_is);
        if (m_type == QLatin1String("str"))
            return decodeEscapes(m_v);
        if (m_type == QLatin1String("e"))
            return m_v;
        if (m_type == QLatin1String("b")) {
            const QString v = m_v.trimmed();
            if (v.isEmpty())
                return QString();
            return v == QLatin1String("0") || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("FALSE")
                       : QStringLiteral("TRUE");
        }
        if (m_type == QLatin1String("d")) {
            const QDateTime dt = QDateTime::fromString(m_v.trimmed(), Qt::ISODate);
            if (!dt.isValid()) {
                const QDate d = QDate::fromString(m_v.trimmed(), Qt::ISODate);
                return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : m_v;
            }
            return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                            : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        // A number (type "n" or none).
        const QString v = m_v.trimmed();
        if (v.isEmpty())
            return QString();
        bool ok = false;
        const double number = v.toDouble(&ok);
        if (!ok)
            return v;
        const NumberFormatKind kind = m_style >= 0 && std::size_t(m_style) < m_styles.size()
                                          ? m_styles[std::size_t(m_style)]
                                          : NumberFormatKind::Plain;
        const QString date = serialText(number, m_date1904, kind);
        return date.isEmpty() ? numberText(number) : date;
    }

    TableBuilder &m_builder;
    const QStringList &m_shared;
    const std::vector<NumberFormatKind> &m_styles;
    const bool m_date1904;
    const QString m_part;
    QXmlStreamReader m_reader;
    bool m_done = false;

    bool m_inData = false;
    int m_row = -1, m_lastRow = -1, m_nextCol = 0;
    bool m_inCell = false, m_inV = false, m_inT = false;
    int m_phonetic = 0;
    int m_cellRow = 0, m_cellCol = 0, m_style = 0;
    QString m_type, m_v, m_is;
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

    SheetParser parser(builder, shared, styles, date1904, sheetPart);
    pkg.stream(sheetPart, [&](const char *data, qsizetype size) { parser.feed(data, size); });
    parser.finish();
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
        const QByteArray bytes = file.read(limits.maxFileBytes + 1);
        if (file.error() != QFileDevice::NoError) {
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
