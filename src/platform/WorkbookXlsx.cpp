#include "platform/WorkbookReaderParts.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/WorkbookXmlScanner.h"

// The .xlsx package: a zip of XML parts. The small parts (relationships, the
// workbook, the styles) are read whole with QXmlStreamReader; the worksheet
// and the shared strings, which grow with the sheet, stream through the
// byte scanner (WorkbookXmlScanner.h) while a thread of their own inflates them.

namespace WorkbookReader::detail {

namespace {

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

// ---- the large parts ----------------------------------------------------------------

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
        static constexpr std::pair<std::string_view, Type> Names[] = {
            {"s", Type::Shared}, {"inlineStr", Type::Inline}, {"str", Type::Formula},
            {"e", Type::Error},  {"b", Type::Boolean},        {"d", Type::Date}};
        for (const auto &[name, type] : Names)
            if (same(t, name))
                return type;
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

} // namespace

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

} // namespace WorkbookReader::detail
