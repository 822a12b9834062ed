#include "platform/WorkbookReaderParts.h"

#include "platform/ScopeGuards.h"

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

#include "platform/WorkbookSheet.h"
#include "platform/WorkbookXmlScanner.h"

// The .xlsx package: a zip of XML parts. The small parts (relationships, the
// workbook, the styles) are read whole with QXmlStreamReader; the worksheet
// and the shared strings, which grow with the sheet, stream through the
// byte scanner (WorkbookXmlScanner.h; the worksheet's rows on several
// threads, WorkbookSheet.h) while a thread of their own inflates them.

namespace WorkbookReader::detail {

namespace {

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
            failBeyond(Limit::HeldBytes, QStringLiteral("cannot hold the package"));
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
            failBeyond(Limit::Parts, QStringLiteral("more than %1 package parts").arg(m_limits.maxZipEntries));
    }
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    bool has(const QString &name) const { return locate(name) >= 0; }
    const Limits &limits() const { return m_limits; }

    // Reads a part whole; an empty array when the part is missing.
    QByteArray read(const QString &name)
    {
        QByteArray out;
        stream(name, [&](QByteArray piece) { out.append(piece); });
        return out;
    }

    // Hands the part's bytes to `sink` in pieces (QByteArray) of `pieceBytes`
    // (the last one shorter); false when the part is missing.
    template <typename Sink>
    bool stream(const QString &name, Sink &&sink, qsizetype pieceBytes = PieceBytes)
    {
        const zip_int64_t index = locate(name);
        if (index < 0)
            return false;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
            && st.size > zip_uint64_t(m_limits.maxPartBytes))
            failBeyond(Limit::PartBytes, QStringLiteral("part %1 is larger than %2 bytes").arg(name).arg(m_limits.maxPartBytes));
        zip_file_t *f = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!f) {
            const int code = zip_error_code_zip(zip_get_error(m_zip));
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
                fail(ErrorKind::Encrypted, QStringLiteral("part %1 is encrypted").arg(name));
            fail(ErrorKind::Damaged, QStringLiteral("part %1 cannot be opened").arg(name));
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(f, zip_fclose);
        qint64 total = 0;
        for (;;) {
            // Read straight into the piece handed on.
            QByteArray piece(std::max<qsizetype>(pieceBytes, 1), Qt::Uninitialized);
            const zip_int64_t n = zip_fread(f, piece.data(), zip_uint64_t(piece.size()));
            if (n < 0)
                fail(ErrorKind::Damaged, QStringLiteral("part %1 is damaged").arg(name));
            if (n == 0)
                break;
            checkStop(m_limits);
            total += n;
            if (total > m_limits.maxPartBytes)
                failBeyond(Limit::PartBytes, QStringLiteral("part %1 is larger than %2 bytes").arg(name).arg(m_limits.maxPartBytes));
            piece.truncate(qsizetype(n));
            sink(std::move(piece));
        }
        return true;
    }

    // The size of the pieces a part is inflated in.
    static constexpr qsizetype PieceBytes = 65536;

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
                failBeyond(Limit::Parts, QStringLiteral("too many relationships"));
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
    // Number formats count only in <numFmts>: a conditional format's own
    // (<dxfs>) may reuse an id for another code, and applies to no cell format.
    int inCellXfs = 0, inNumFmts = 0;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        checkToken(r, part);
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("cellXfs")) {
                ++inCellXfs;
            } else if (r.name() == QLatin1String("numFmts")) {
                ++inNumFmts;
            } else if (r.name() == QLatin1String("numFmt") && inNumFmts > 0) {
                if (custom.size() >= limits.maxStyles)
                    failBeyond(Limit::Styles, QStringLiteral("more than %1 number formats").arg(limits.maxStyles));
                const auto a = r.attributes();
                const int id = parseIndex(a.value(QLatin1String("numFmtId")), -1);
                if (id >= 0)
                    custom.insert(id, numberFormatKind(a.value(QLatin1String("formatCode")).toString()));
            } else if (r.name() == QLatin1String("xf") && inCellXfs > 0) {
                if (qsizetype(xfFormats.size()) >= limits.maxStyles)
                    failBeyond(Limit::Styles, QStringLiteral("more than %1 cell formats").arg(limits.maxStyles));
                xfFormats.push_back(parseIndex(r.attributes().value(QLatin1String("numFmtId")), 0));
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("cellXfs")) {
            --inCellXfs;
        } else if (r.isEndElement() && r.name() == QLatin1String("numFmts")) {
            --inNumFmts;
        }
    }
    checkEnd(r, part);
    kinds.reserve(xfFormats.size());
    for (int id : xfFormats)
        kinds.push_back(custom.contains(id) ? custom.value(id) : builtinFormatKind(id));
    return kinds;
}

// ---- the large parts ----------------------------------------------------------------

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

// Streams a large part into `sink` (feed, flush, finish, as SheetReader);
// false when the part is missing. The part is inflated on a thread of its own
// while the sink takes the pieces that came before; the errors come in the
// order they would come on one thread: the sink's in the pieces it was given
// first (flushed), then the inflater's.
template <typename Sink>
bool streamPart(Package &pkg, const QString &part, Sink &sink, qsizetype pieceBytes = Package::PieceBytes)
{
    if (!pkg.has(part))
        return false;
    PieceQueue queue;
    std::exception_ptr inflateError;
    struct Stopped
    {
    };
    std::thread inflater([&] {
        try {
            pkg.stream(part, [&](QByteArray piece) {
                if (!queue.push(std::move(piece)))
                    throw Stopped{};
            }, pieceBytes);
        } catch (const Stopped &) {
        } catch (...) {
            inflateError = std::current_exception();
        }
        queue.close();
    });
    {
        const auto undo = onFailure([&] {
            queue.stop();
            inflater.join();
        });
        QByteArray piece;
        while (queue.pop(piece)) {
            checkStop(pkg.limits());
            sink.feed(piece.constData(), piece.size());
        }
    }
    inflater.join();
    if (inflateError) {
        sink.flush();
        std::rethrow_exception(inflateError);
    }
    sink.finish();
    return true;
}

// The scanner and a handler as a sink of streamPart.
template <typename Handler>
class ScannerSink
{
public:
    ScannerSink(const QString &part, Handler &handler) : m_scanner(part), m_handler(handler) {}
    void feed(const char *data, qsizetype size) { m_scanner.feed(data, size, m_handler); }
    void flush() {}
    void finish() { m_scanner.finish(m_handler); }

private:
    XmlScanner m_scanner;
    Handler &m_handler;
};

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
            m_builder.chargeBytes(qint64(sizeof(QString)) + TableBuilder::textBytes(text));
            strings << std::move(text);
        } else if (same(name, "rPh") && m_phonetic > 0) {
            --m_phonetic;
        } else if (same(name, "t")) {
            m_inT = false;
        }
    }
    void text(std::string_view text)
    {
        if (m_inT && m_phonetic == 0) {
            if (m_current.size() + text.size() > MaxCellTextBytes)
                fail(ErrorKind::Damaged, QStringLiteral("a shared string holds more text than a spreadsheet cell can"));
            m_current.append(text);
        }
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
    ScannerSink sink(part, handler);
    streamPart(pkg, part, sink);
    return std::move(handler.strings);
}

// The writer the package's extended properties (docProps/app.xml) name, as
// far as its saved results go:
//   Computing   Excel, WPS and any other named program: they compute before
//               they save (the libraries that compute nothing ask for it on
//               opening, and name Excel)
//   Converting  LibreOffice (and OpenOffice), gnumeric: they also save a
//               workbook they converted without computing it
//   Unnamed     no extended properties, or no Application in them: Excel,
//               WPS, LibreOffice, gnumeric, openpyxl and XlsxWriter always
//               write it, so the writer cannot be told
enum class Writer { Computing, Converting, Unnamed };
Writer packageWriter(Package &pkg, const QString &part)
{
    if (part.isEmpty() || !pkg.has(part))
        return Writer::Unnamed;
    QXmlStreamReader r(pkg.read(part));
    while (!r.atEnd()) {
        r.readNext();
        checkToken(r, part);
        if (r.isStartElement() && r.name() == QLatin1String("Application")) {
            const QString application = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (application.isEmpty())
                return Writer::Unnamed;
            for (const char *name : {"LibreOffice", "OpenOffice", "gnumeric"})
                if (application.startsWith(QLatin1String(name), Qt::CaseInsensitive))
                    return Writer::Converting;
            return Writer::Computing;
        }
    }
    return Writer::Unnamed;
}

} // namespace

WorkbookTable readXlsxPackage(const QByteArray &bytes, const Limits &limits, const SheetScan &scan)
{
    Package pkg(bytes, limits);
    TableBuilder builder(limits);
    builder.chargeBytes(bytes.size()); // the file, held to the end

    // The workbook part, named by the package's own relationships.
    const auto packageRels = readRelationships(pkg, QString());
    QString workbook = targetOfType(packageRels, QLatin1String("/officeDocument"));
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const QByteArray workbookXml = pkg.read(workbook);
    if (workbookXml.isEmpty())
        fail(ErrorKind::Damaged, QStringLiteral("the package holds no workbook"));

    bool date1904 = false;
    bool computeOnLoad = false; // the workbook asks to be computed when it opens: it holds no result to trust
    struct SheetEntry
    {
        QString name;
        QString rid;
        bool hidden = false; // "hidden" or "veryHidden": not shown to the user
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
            } else if (r.name() == QLatin1String("calcPr")) {
                const QStringView v = r.attributes().value(QLatin1String("fullCalcOnLoad"));
                computeOnLoad = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (r.name() == QLatin1String("sheet")) {
                if (qsizetype(sheets.size()) >= 100000)
                    failBeyond(Limit::Parts, QStringLiteral("too many sheets"));
                SheetEntry e;
                for (const auto &attr : r.attributes()) {
                    if (attr.name() == QLatin1String("name") && attr.namespaceUri().isEmpty())
                        e.name = attr.value().toString();
                    else if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                        e.rid = attr.value().toString();
                    else if (attr.name() == QLatin1String("state") && attr.namespaceUri().isEmpty())
                        e.hidden = attr.value() == QLatin1String("hidden") || attr.value() == QLatin1String("veryHidden");
                }
                sheets.push_back(e);
            }
        }
        checkEnd(r, workbook);
    }

    const auto rels = readRelationships(pkg, workbook);
    // The first worksheet the user sees: hidden sheets are passed over.
    const SheetEntry *first = nullptr;
    QString sheetPart;
    bool hiddenOnly = false;
    for (const auto &s : sheets) {
        auto it = rels.constFind(s.rid);
        if (s.hidden) {
            hiddenOnly = hiddenOnly || (it != rels.cend() && it->type.endsWith(QLatin1String("/worksheet")));
            continue;
        }
        if (it != rels.cend() && it->type.endsWith(QLatin1String("/worksheet")) && pkg.has(it->target)) {
            first = &s;
            sheetPart = it->target;
            break;
        }
    }
    if (!first)
        fail(ErrorKind::NoSheet, hiddenOnly ? QStringLiteral("the workbook has no visible worksheet")
                                            : QStringLiteral("the workbook has no worksheet"));

    const QString stylesPart = targetOfType(rels, QLatin1String("/styles"));
    const QString stringsPart = targetOfType(rels, QLatin1String("/sharedStrings"));
    const std::vector<NumberFormatKind> styles =
        stylesPart.isEmpty() ? std::vector<NumberFormatKind>() : readStyles(pkg, stylesPart, limits);
    const QStringList shared = stringsPart.isEmpty() ? QStringList() : readSharedStrings(pkg, stringsPart, builder);

    const Writer writer = packageWriter(pkg, targetOfType(packageRels, QLatin1String("/extended-properties")));
    const SavedResults saved = computeOnLoad                  ? SavedResults::NotHeld
                               : writer == Writer::Computing ? SavedResults::Held
                                                              : SavedResults::ToCheck;
    {
        // Freed before the table is cut out of the builder.
        PutAsideFormulas formulas(builder);
        bool textsSaved = false;
        {
            SheetReader sheet(sheetPart, builder, shared, styles, date1904, scan, saved, formulas);
            streamPart(pkg, sheetPart, sheet, scan.pieceBytes);
            textsSaved = sheet.textsSaved();
        }
        if (!formulas.empty()) {
            SheetFormulas computed(sheetPart, formulas, builder, shared, styles, date1904, textsSaved,
                                   writer == Writer::Unnamed ? notKnownWriterText() : notKnownHeldText());
            if (computed.needsValues())
                streamPart(pkg, sheetPart, computed, scan.pieceBytes);
            computed.put();
        }
    }
    return builder.finish(first->name);
}

} // namespace WorkbookReader::detail
