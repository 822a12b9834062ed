#include "platform/WorkbookSheet.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/WorkbookXmlScanner.h"

namespace WorkbookReader::detail {

SheetScan defaultSheetScan()
{
    // The reading thread and the one inflating the part keep a core each.
    const int cores = int(std::thread::hardware_concurrency());
    return {std::clamp(cores - 2, 0, 3), 256 * 1024};
}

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

namespace {

enum class CellType { Number, Shared, Inline, Formula, Error, Boolean, Date };

CellType cellTypeOf(std::string_view t)
{
    static constexpr std::pair<std::string_view, CellType> Names[] = {
        {"s", CellType::Shared}, {"inlineStr", CellType::Inline}, {"str", CellType::Formula},
        {"e", CellType::Error},  {"b", CellType::Boolean},        {"d", CellType::Date}};
    for (const auto &[name, type] : Names)
        if (same(t, name))
            return type;
    return CellType::Number; // "n", none, or one not known: read as a number
}

// What a cell's value reads as: the shared strings and the formats, read by
// every thread and written by none.
class CellTexts
{
public:
    CellTexts(const QStringList &shared, const std::vector<NumberFormatKind> &styles, bool date1904,
              SavedResults saved)
        : m_shared(shared), m_styles(styles), m_date1904(date1904), m_saved(saved)
    {
    }

    // Whether a formula cell of that type and <v> holds its result: the
    // workbook does not ask to be computed when it opens, and the cell has
    // a <v> that holds a value (an empty one only as the empty text of a
    // text result).
    bool formulaHeld(CellType type, bool hasV, std::string_view v) const
    {
        return m_saved != SavedResults::NotHeld && hasV && (type == CellType::Formula || !trimmedBytes(v).empty());
    }
    // Whether a formula's number is to be checked at the end of the sheet.
    bool numberToCheck(CellType type) const { return m_saved == SavedResults::ToCheck && type == CellType::Number; }
    // A formula's text result was saved: set by any scanning thread.
    void textSaved() const { m_textsSaved.store(true, std::memory_order_relaxed); }
    bool textsSaved() const { return m_textsSaved.load(); }

    // The text of a cell of that type and format, from its <v> or its inline string.
    QString text(CellType type, int style, std::string_view v, std::string_view is) const
    {
        switch (type) {
        case CellType::Shared: {
            const std::string_view trimmed = trimmedBytes(v);
            if (trimmed.empty())
                return QString();
            const int index = indexOf(trimmed);
            if (index < 0 || index >= m_shared.size())
                fail(ErrorKind::Damaged, QStringLiteral("shared string %1 does not exist").arg(utf8Text(v)));
            return m_shared[index];
        }
        case CellType::Inline:
            return stringText(is);
        case CellType::Formula:
            return stringText(v);
        case CellType::Error:
            return utf8Text(v);
        case CellType::Boolean: {
            const QString b = utf8Text(trimmedBytes(v));
            if (b.isEmpty())
                return QString();
            return b == QLatin1String("0") || b.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("FALSE")
                       : QStringLiteral("TRUE");
        }
        case CellType::Date: {
            const QString d = utf8Text(trimmedBytes(v));
            const QDateTime dt = QDateTime::fromString(d, Qt::ISODate);
            if (!dt.isValid()) {
                const QDate date = QDate::fromString(d, Qt::ISODate);
                return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : utf8Text(v);
            }
            return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                            : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        case CellType::Number:
            break;
        }
        const std::string_view n = trimmedBytes(v);
        if (n.empty())
            return QString();
        bool ok = false;
        const double number = QByteArrayView(n.data(), qsizetype(n.size())).toDouble(&ok);
        if (!ok)
            return utf8Text(n);
        const NumberFormatKind kind =
            std::size_t(style) < m_styles.size() ? m_styles[std::size_t(style)] : NumberFormatKind::Plain;
        const QString date = serialText(number, m_date1904, kind);
        return date.isEmpty() ? numberText(number) : date;
    }

private:
    const QStringList &m_shared;
    const std::vector<NumberFormatKind> &m_styles;
    const bool m_date1904;
    const SavedResults m_saved;
    mutable std::atomic<bool> m_textsSaved{false};
};

// Numbers the rows and cells in the order they come (a row or cell without
// a position follows the one before it) and adds the cells to the builder.
class CellPlacer
{
public:
    CellPlacer(TableBuilder &builder, PutAsideFormulas &formulas) : m_builder(builder), m_formulas(formulas) {}

    // A row begins: its 1-based number, 0 when it carries none.
    void row(int number)
    {
        m_row = number > 0 ? number - 1 : m_lastRow + 1;
        if (m_row >= GridRows)
            fail(ErrorKind::Damaged, QStringLiteral("more rows than a sheet holds"));
        m_lastRow = m_row;
        m_nextCol = 0;
    }
    // A cell begins: its 0-based row and column; row -1 when it carries no position.
    void cell(int row, int col)
    {
        if (row >= 0) {
            m_cellRow = row;
            m_cellCol = col;
            return;
        }
        m_cellRow = std::max(m_row, 0);
        m_cellCol = m_nextCol;
        if (m_cellCol >= GridColumns)
            fail(ErrorKind::Damaged, QStringLiteral("more columns than a sheet holds"));
    }
    // The cell that began last ends with this text (an error value's when `error`).
    void value(QString text, bool error)
    {
        m_builder.add(m_cellRow, m_cellCol, std::move(text), error);
        m_nextCol = m_cellCol + 1;
        m_lastRow = std::max(m_lastRow, m_cellRow);
    }
    // The cell that began last is a formula whose result the part does not
    // hold, or whose number is to be checked: put aside.
    void formula(const QString &text, int style, std::optional<double> cached)
    {
        m_formulas.add(m_cellRow, m_cellCol, style, text, cached);
        m_nextCol = m_cellCol + 1;
        m_lastRow = std::max(m_lastRow, m_cellRow);
    }

private:
    TableBuilder &m_builder;
    PutAsideFormulas &m_formulas;
    int m_row = -1, m_lastRow = -1, m_nextCol = 0;
    int m_cellRow = 0, m_cellCol = 0;
};

// What a worker records of its slice for the placer, in order.
struct SheetEvent
{
    enum Kind : quint8 { Row, Cell, Value, CellAndValue, Formula };
    Kind kind;
    bool error; // Value, CellAndValue: the text is an error value's; Formula: it has a number to check
    int row;    // Row: the row's number; Cell: the cell's row
    int col;    // Cell: the cell's column; Formula: its cell format
    QString text;
    double number = 0; // Formula: the number to check
};

class EventRecorder
{
public:
    explicit EventRecorder(std::vector<SheetEvent> &events) : m_events(events) {}

    void row(int number) { m_events.push_back({SheetEvent::Row, false, number, 0, QString()}); }
    void cell(int row, int col) { m_events.push_back({SheetEvent::Cell, false, row, col, QString()}); }
    void value(QString text, bool error)
    {
        // Most cells end before anything else happens: one event for both.
        if (!m_events.empty() && m_events.back().kind == SheetEvent::Cell) {
            m_events.back().kind = SheetEvent::CellAndValue;
            m_events.back().error = error;
            m_events.back().text = std::move(text);
        } else {
            m_events.push_back({SheetEvent::Value, error, 0, 0, std::move(text)});
        }
    }
    void formula(QString text, int style, std::optional<double> cached)
    {
        m_events.push_back({SheetEvent::Formula, cached.has_value(), 0, style, std::move(text), cached.value_or(0)});
    }

private:
    std::vector<SheetEvent> &m_events;
};

void replay(std::vector<SheetEvent> &events, CellPlacer &placer)
{
    for (SheetEvent &e : events) {
        switch (e.kind) {
        case SheetEvent::Row:
            placer.row(e.row);
            break;
        case SheetEvent::Cell:
            placer.cell(e.row, e.col);
            break;
        case SheetEvent::CellAndValue:
            placer.cell(e.row, e.col);
            placer.value(std::move(e.text), e.error);
            break;
        case SheetEvent::Value:
            placer.value(std::move(e.text), e.error);
            break;
        case SheetEvent::Formula:
            placer.formula(e.text, e.col, e.error ? std::optional<double>(e.number) : std::nullopt);
            break;
        }
    }
}

// The worksheet part's handler for the scanner: only the cells, their types,
// formats and values matter. The placement numbers and keeps them
// (CellPlacer) or records them for that (EventRecorder).
template <typename Placement>
class SheetHandler
{
public:
    // `inData`: the scan begins inside the sheet data, between two rows.
    SheetHandler(const CellTexts &texts, Placement &placement, bool inData)
        : m_texts(texts), m_place(placement), m_inData(inData)
    {
    }

    // Inside the sheet data and outside any cell: where a slice may begin and end.
    bool betweenRows() const { return m_inData && !m_inCell; }

    void start(std::string_view name, const XmlScanner::Attributes &attributes)
    {
        if (same(name, "sheetData")) {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (same(name, "c")) {
            const std::string_view ref = attributeValue(attributes, "r");
            int row = -1, col = 0;
            if (!ref.empty() && !parseCellRef(ref, row, col))
                fail(ErrorKind::Damaged, QStringLiteral("cell reference %1 is not a cell").arg(utf8Text(ref)));
            m_place.cell(row, col);
            m_type = cellTypeOf(attributeValue(attributes, "t"));
            const int style = indexOf(attributeValue(attributes, "s"));
            m_style = style < 0 ? 0 : style;
            // Emptied, not freed: the next cell's text goes into the same buffers.
            m_v.clear();
            m_is.clear();
            m_f.clear();
            m_hasF = m_hasV = false;
            m_inCell = true;
        } else if (same(name, "row")) {
            const std::string_view r = trimmedBytes(attributeValue(attributes, "r"));
            int number = 0;
            if (!r.empty()) {
                number = indexOf(r);
                if (number < 1 || number > GridRows)
                    fail(ErrorKind::Damaged, QStringLiteral("row number %1 is outside the sheet").arg(utf8Text(r)));
            }
            m_place.row(number);
        } else if (!m_inCell) {
            return;
        } else if (same(name, "v")) {
            m_inV = m_hasV = true;
        } else if (same(name, "t")) {
            m_inT = true;
        } else if (same(name, "f")) {
            m_inF = m_hasF = true;
        } else if (same(name, "rPh")) {
            ++m_phonetic;
        }
    }

    void end(std::string_view name)
    {
        if (same(name, "c") && m_inCell) {
            m_inCell = false;
            m_inV = m_inT = m_inF = false;
            m_phonetic = 0;
            if (m_hasF && !m_texts.formulaHeld(m_type, m_hasV, m_v)) {
                m_place.formula(stringText(m_f), m_style, std::nullopt);
            } else if (m_hasF && m_texts.numberToCheck(m_type)) {
                bool ok = false;
                const std::string_view n = trimmedBytes(m_v);
                const double cached = QByteArrayView(n.data(), qsizetype(n.size())).toDouble(&ok);
                m_place.formula(stringText(m_f), m_style, ok ? std::optional<double>(cached) : std::nullopt);
            } else {
                if (m_hasF && m_type == CellType::Formula)
                    m_texts.textSaved();
                m_place.value(m_texts.text(m_type, m_style, m_v, m_is), m_type == CellType::Error);
            }
        } else if (same(name, "v")) {
            m_inV = false;
        } else if (same(name, "t")) {
            m_inT = false;
        } else if (same(name, "f")) {
            m_inF = false;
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
            append(m_v, text);
        else if (m_inCell && m_inF)
            append(m_f, text);
        else if (m_inCell && m_inT && m_phonetic == 0)
            append(m_is, text);
    }

private:
    static void append(std::string &to, std::string_view text)
    {
        if (to.size() + text.size() > MaxCellTextBytes)
            fail(ErrorKind::Damaged, QStringLiteral("a cell holds more text than a spreadsheet cell can"));
        to.append(text);
    }

    const CellTexts &m_texts;
    Placement &m_place;
    bool m_inData;
    bool m_inCell = false, m_inV = false, m_inT = false, m_inF = false, m_hasF = false, m_hasV = false;
    int m_phonetic = 0;
    int m_style = 0;
    CellType m_type = CellType::Number;
    std::string m_v, m_is, m_f;
};

constexpr std::string_view RowEnd = "</row>";

} // namespace

class SheetReader::Work
{
public:
    Work(const QString &part, TableBuilder &builder, const QStringList &shared,
         const std::vector<NumberFormatKind> &styles, bool date1904, const SheetScan &scan, SavedResults saved,
         PutAsideFormulas &formulas)
        : m_texts(shared, styles, date1904, saved), m_placer(builder, formulas), m_scanner(part),
          m_handler(m_texts, m_placer, false), m_scan(scan),
          m_mode(scan.threads > 0 && scan.sliceBytes > 0 ? Mode::Leading : Mode::Single)
    {
    }
    ~Work() { stopWorkers(); }

    void feed(const char *data, qsizetype size)
    {
        if (m_mode == Mode::Single || !m_fed) {
            // The scanner tells the encoding by the first piece, whole.
            m_fed = true;
            m_scanner.feed(data, size, m_handler);
            return;
        }
        m_pending.append(data, std::size_t(size));
        if (m_mode == Mode::Leading)
            lead();
        else
            cut();
    }

    void flush()
    {
        while (m_mode == Mode::Slicing && !m_flight.empty())
            placeOldest(true);
        if (m_mode != Mode::Single)
            scanHere(Mode::Single);
    }

    void finish()
    {
        flush();
        m_scanner.finish(m_handler);
    }
    bool textsSaved() const { return m_texts.textsSaved(); }

private:
    enum class Mode {
        Leading, // this thread scans, up to the end of a row where workers may take over (again)
        Slicing, // the workers scan slices, this thread places their cells
        Single,  // this thread scans all that is left
    };

    struct Slice
    {
        std::string text;
        std::vector<SheetEvent> events;
        std::exception_ptr failure;  // what ended the scan of the slice
        bool conclusive = false;     // ended where it began, or failed
        bool done = false;           // guarded by m_mutex
    };

    // Scans on this thread up to each "</row>" until the scanner stands
    // between two rows of the sheet data, then begins slicing.
    void lead()
    {
        std::size_t used = 0;
        for (;;) {
            const std::size_t at = std::string_view(m_pending).find(RowEnd, used);
            if (at == std::string_view::npos)
                break;
            const std::size_t end = at + RowEnd.size();
            m_scanner.feed(m_pending.data() + used, qsizetype(end - used), m_handler);
            used = end;
            if (m_scanner.between() && m_handler.betweenRows() && startWorkers()) {
                // Set while no slice is handed out; read by the workers only.
                m_start.emplace(m_scanner.continued());
                m_pending.erase(0, used);
                m_searched = 0;
                m_mode = Mode::Slicing;
                cut();
                return;
            }
            if (++m_leadingRows >= 1000) { // rows that no worker could take over: one scan
                m_pending.erase(0, used);
                scanHere(Mode::Single);
                return;
            }
        }
        // The last bytes may begin a "</row>".
        const std::size_t keep = std::min(m_pending.size() - used, RowEnd.size() - 1);
        const std::size_t upTo = m_pending.size() - keep;
        if (upTo > used)
            m_scanner.feed(m_pending.data() + used, qsizetype(upTo - used), m_handler);
        m_pending.erase(0, upTo);
    }

    // Cuts what came into slices of about sliceBytes, each ending with the
    // first "</row>" that ends at or after that size.
    void cut()
    {
        const std::size_t sliceBytes = std::size_t(m_scan.sliceBytes);
        while (m_mode == Mode::Slicing && m_pending.size() >= sliceBytes) {
            // A few slices at a time, so that the part is never held whole.
            if (m_flight.size() >= std::size_t(2 * m_scan.threads + 2)) {
                placeOldest(true);
                continue;
            }
            const std::size_t from = std::max(m_searched, sliceBytes - std::min(sliceBytes, RowEnd.size()));
            const std::size_t at = std::string_view(m_pending).find(RowEnd, from);
            if (at == std::string_view::npos) {
                m_searched = std::max(from, m_pending.size() - std::min(m_pending.size(), RowEnd.size() - 1));
                if (m_pending.size() >= 16 * sliceBytes) // no row ends
                    scanHere(Mode::Leading);
                break;
            }
            const std::size_t end = at + RowEnd.size();
            std::string next;
            next.reserve(sliceBytes + 2 * 65536);
            next.append(m_pending, end);
            m_pending.resize(end);
            submit(std::move(m_pending));
            m_pending = std::move(next);
            m_searched = 0;
        }
        while (m_mode == Mode::Slicing && !m_flight.empty() && placeOldest(false)) {
        }
    }

    void submit(std::string text)
    {
        auto slice = std::make_unique<Slice>();
        slice->text = std::move(text);
        slice->events.reserve(slice->text.size() / 48);
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(slice.get());
        }
        m_workToDo.notify_one();
        m_flight.push_back(std::move(slice));
    }

    // Places the cells of the oldest slice handed out, or scans from it on
    // here if its scan did not end where it began; false when it is not
    // scanned yet and `wait` is false.
    bool placeOldest(bool wait)
    {
        Slice &s = *m_flight.front();
        {
            std::unique_lock lock(m_mutex);
            if (!s.done && !wait)
                return false;
            m_sliceDone.wait(lock, [&] { return s.done; });
        }
        if (!s.conclusive) {
            // Slicing goes on after a row further on, unless slices keep
            // being scanned twice.
            scanHere(++m_rescans < 16 ? Mode::Leading : Mode::Single);
            return true;
        }
        replay(s.events, m_placer);
        if (s.failure)
            std::rethrow_exception(s.failure);
        m_flight.pop_front();
        return true;
    }

    // This thread scans all that came, from the oldest slice handed out on;
    // then `next`: Leading to slice again after a row that ends further on.
    void scanHere(Mode next)
    {
        m_mode = next;
        {
            std::unique_lock lock(m_mutex);
            m_queue.clear();
            m_sliceDone.wait(lock, [&] { return m_busy == 0; });
        }
        while (!m_flight.empty()) {
            const std::unique_ptr<Slice> s = std::move(m_flight.front());
            m_flight.pop_front();
            m_scanner.feed(s->text.data(), qsizetype(s->text.size()), m_handler);
        }
        m_scanner.feed(m_pending.data(), qsizetype(m_pending.size()), m_handler);
        m_pending = std::string();
    }

    // Runs on a worker: scans the slice from where m_start stands, with a
    // scanner and a handler of its own.
    void scanSlice(Slice &s) const
    {
        try {
            XmlScanner scanner = m_start->continued();
            EventRecorder recorder(s.events);
            SheetHandler<EventRecorder> handler(m_texts, recorder, true);
            scanner.feed(s.text.data(), qsizetype(s.text.size()), handler);
            s.conclusive = scanner.sameState(*m_start) && handler.betweenRows();
        } catch (...) {
            s.failure = std::current_exception();
            s.conclusive = true;
        }
    }

    void workerLoop()
    {
        for (;;) {
            Slice *s;
            {
                std::unique_lock lock(m_mutex);
                m_workToDo.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                s = m_queue.front();
                m_queue.pop_front();
                ++m_busy;
            }
            scanSlice(*s);
            {
                std::lock_guard lock(m_mutex);
                s->done = true;
                --m_busy;
            }
            m_sliceDone.notify_all();
        }
    }

    // False when no thread could be started.
    bool startWorkers()
    {
        try {
            while (int(m_threads.size()) < m_scan.threads)
                m_threads.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error &) {
        }
        return !m_threads.empty();
    }

    void stopWorkers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_workToDo.notify_all();
        for (auto &t : m_threads)
            t.join();
    }

    const CellTexts m_texts;
    CellPlacer m_placer;
    XmlScanner m_scanner; // this thread's: before, between and after the slices
    SheetHandler<CellPlacer> m_handler;
    const SheetScan m_scan;
    Mode m_mode;
    bool m_fed = false;
    int m_leadingRows = 0;               // row ends tried for slicing, in vain
    int m_rescans = 0;                   // slices scanned again here
    std::string m_pending;               // bytes that came and are not scanned or sliced yet
    std::size_t m_searched = 0;          // no "</row>" of a slice to cut begins in m_pending before this
    std::optional<XmlScanner> m_start;   // where every slice handed out begins
    std::deque<std::unique_ptr<Slice>> m_flight; // slices handed out and not placed, oldest first

    std::mutex m_mutex;
    std::condition_variable m_workToDo, m_sliceDone;
    std::deque<Slice *> m_queue; // slices not begun
    int m_busy = 0;              // slices being scanned
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

SheetReader::SheetReader(const QString &part, TableBuilder &builder, const QStringList &shared,
                         const std::vector<NumberFormatKind> &styles, bool date1904, const SheetScan &scan,
                         SavedResults saved, PutAsideFormulas &formulas)
    : m_work(std::make_unique<Work>(part, builder, shared, styles, date1904, scan, saved, formulas))
{
}

SheetReader::~SheetReader() = default;

void SheetReader::feed(const char *data, qsizetype size) { m_work->feed(data, size); }

void SheetReader::flush() { m_work->flush(); }

void SheetReader::finish() { m_work->finish(); }

bool SheetReader::textsSaved() const { return m_work->textsSaved(); }

} // namespace WorkbookReader::detail
