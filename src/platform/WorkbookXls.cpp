#include "platform/WorkbookReaderParts.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

// The .xls workbook: a stream of BIFF records, either the "Workbook" (or
// "Book") stream of a compound file or a bare stream written to a file as it
// is (what this program's own worksheet export writes). Each record is a
// 16-bit type, a 16-bit length and its data; the reader walks them once:
//
//   BOF ... EOF           substreams: the workbook globals, then one per sheet
//                         (a chart inside a sheet nests a BOF ... EOF of its own)
//   globals               CODEPAGE, DATEMODE, FILEPASS (a password), FORMAT,
//                         XF (cell formats), SST (the shared strings, with
//                         CONTINUE records), BOUNDSHEET (the sheets' names)
//   the first worksheet   LABELSST, LABEL, RSTRING, NUMBER, RK, MULRK, BOOLERR,
//                         and FORMULA with its cached result: a number, a
//                         boolean, an error, an empty text, or a text in the
//                         STRING record that follows it
//
// BIFF8 (BOF version 0x0600) keeps texts as UTF-16 or as 8-bit code units
// ("compressed"); older streams keep them as bytes in the CODEPAGE. Every
// length, count and index is checked against the record that holds it.

namespace WorkbookReader::detail {

namespace {

namespace rec {
constexpr quint16 Formula = 0x0006, Eof = 0x000A, FilePass = 0x002F, Continue = 0x003C, Codepage = 0x0042,
                  DateMode = 0x0022, BoundSheet = 0x0085, MulRk = 0x00BD, RString = 0x00D6, Xf = 0x00E0,
                  Sst = 0x00FC, LabelSst = 0x00FD, Number = 0x0203, Label = 0x0204, BoolErr = 0x0205,
                  String = 0x0207, Rk = 0x027E, Format = 0x041E, Bof = 0x0809;
}
constexpr quint16 WorksheetKind = 0x0010;
constexpr quint16 Biff8Version = 0x0600;

[[noreturn]] void damaged(const QString &why) { fail(ErrorKind::Damaged, QStringLiteral("BIFF stream: ") + why); }

// The text of an error value by its code.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

// The number an RK value stands for.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

// The data of one record, or of a record and the CONTINUE records after it,
// read front to back; reading past the end is damage.
class Reader
{
public:
    explicit Reader(QByteArrayView data) : m_pieces{data} {}
    explicit Reader(std::vector<QByteArrayView> pieces) : m_pieces(std::move(pieces)) {}

    quint8 u8() { return quint8(take(1)[0]); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    double f64()
    {
        double v;
        std::memcpy(&v, take(8), sizeof v);
        return v;
    }
    void skip(qint64 n)
    {
        while (n > 0) {
            const qint64 step = std::min<qint64>(n, left());
            if (step == 0) {
                nextPiece();
                continue;
            }
            m_at += qsizetype(step);
            n -= step;
        }
    }
    bool atEnd() const
    {
        for (std::size_t p = m_piece; p < m_pieces.size(); ++p)
            if (m_pieces[p].size() > (p == m_piece ? m_at : 0))
                return false;
        return true;
    }
    qsizetype leftInPiece() const { return left(); }

    // `count` characters of a BIFF8 string, 8 or 16 bits each; where the
    // characters go on in the next CONTINUE record, its first byte says
    // again how wide they are.
    QString chars(int count, bool wide)
    {
        QString s;
        s.reserve(count);
        while (count > 0) {
            if (left() == 0) {
                nextPiece();
                wide = u8() & 1;
                continue;
            }
            const int width = wide ? 2 : 1;
            const int n = int(std::min<qint64>(count, left() / width));
            if (n == 0)
                damaged(QStringLiteral("a character is cut by a record's end"));
            const char *p = take(qsizetype(n) * width);
            for (int i = 0; i < n; ++i)
                s += QChar(wide ? qFromLittleEndian<quint16>(p + 2 * i) : quint8(p[i]));
            count -= n;
        }
        return s;
    }
    // `count` bytes, across pieces.
    QByteArray bytes(int count)
    {
        QByteArray b;
        b.reserve(count);
        while (count > 0) {
            if (left() == 0)
                nextPiece();
            const int n = int(std::min<qint64>(count, left()));
            b.append(take(n), n);
            count -= n;
        }
        return b;
    }

private:
    qint64 left() const { return m_piece < m_pieces.size() ? m_pieces[m_piece].size() - m_at : 0; }
    void nextPiece()
    {
        if (m_piece + 1 >= m_pieces.size())
            damaged(QStringLiteral("a record ends before its data"));
        ++m_piece;
        m_at = 0;
    }
    // `n` bytes that lie in one piece (the fields of a record are never cut).
    const char *take(qsizetype n)
    {
        if (left() == 0 && m_piece + 1 < m_pieces.size())
            nextPiece();
        if (left() < n)
            damaged(QStringLiteral("a record ends before its data"));
        const char *p = m_pieces[m_piece].data() + m_at;
        m_at += n;
        return p;
    }

    std::vector<QByteArrayView> m_pieces;
    std::size_t m_piece = 0;
    qsizetype m_at = 0;
};

// Whether the expression of a formula (BIFF8 tokens in reverse Polish
// order) ends in a token that always gives text: a text literal, "&", or a
// function of text. Asked only where the cached result is a number: some
// writers keep no text result for a formula (they store 0 in its place), and
// that 0 is not what a spreadsheet program shows. A token this walk cannot
// size ends it with no judgement (false).
bool yieldsText(QByteArrayView tokens)
{
    // Sizes after the token byte of the operand and function tokens, by base
    // type (0x20..0x3F, and the same types of the other classes); -1: unknown.
    static constexpr qint8 OperandBytes[32] = {7,  2,  3,  4,  4,  8,  6,  6,  6,  2,  4,
                                               8,  4,  8,  -1, -1, -1, -1, -1, -1, -1, -1,
                                               -1, -1, -1, 6,  6,  10, 6,  10, -1, -1};
    // Functions that always give text, by their number in the BIFF function
    // table: DOLLAR, FIXED, REPT, MID, TEXT, CHAR, LOWER, UPPER, PROPER,
    // LEFT, RIGHT, TRIM, REPLACE, SUBSTITUTE, T, CLEAN, CONCATENATE.
    static constexpr quint16 TextFunctions[] = {13,  14,  30,  31,  48,  111, 112, 113, 114,
                                                115, 116, 118, 119, 120, 130, 162, 336};
    constexpr quint8 Concat = 0x08, Paren = 0x15, Str = 0x17, Attr = 0x19;
    bool text = false; // what the last token that gives a value gives
    qsizetype at = 0;
    while (at < tokens.size()) {
        const quint8 ptg = quint8(tokens[at]);
        const qsizetype left = tokens.size() - at;
        qsizetype size = 1;
        if (ptg >= 0x01 && ptg <= 0x16) { // operators; a parenthesis keeps the value it encloses
            size = ptg <= 0x02 ? 5 : 1;
            if (ptg != Paren)
                text = ptg == Concat;
        } else if (ptg == Str) { // its length, its width flag, its characters
            if (left < 3)
                return false;
            size = 3 + qsizetype(quint8(tokens[at + 1])) * ((tokens[at + 2] & 1) ? 2 : 1);
            text = true;
        } else if (ptg == Attr) { // of the attributes only a SUM gives a value
            if (left < 4)
                return false;
            const quint8 attr = quint8(tokens[at + 1]);
            size = 4;
            if (attr & 0x04) // a choice, with its table of jumps
                size += 2 * (qsizetype(qFromLittleEndian<quint16>(tokens.data() + at + 2)) + 1);
            if (attr & 0x10)
                text = false;
        } else if (ptg >= 0x1C && ptg <= 0x1F) { // error, boolean, integer, number
            size = ptg == 0x1F ? 9 : ptg == 0x1E ? 3 : 2;
            text = false;
        } else if (ptg >= 0x20 && ptg < 0x80) {
            const int base = ptg & 0x1F;
            if (OperandBytes[base] < 0)
                return false;
            size = 1 + OperandBytes[base];
            if (left < size)
                return false;
            quint16 function = 0xFFFF;
            if (base == 0x01)
                function = qFromLittleEndian<quint16>(tokens.data() + at + 1);
            else if (base == 0x02)
                function = qFromLittleEndian<quint16>(tokens.data() + at + 2) & 0x7FFF;
            text = std::find(std::begin(TextFunctions), std::end(TextFunctions), function) != std::end(TextFunctions);
        } else {
            return false;
        }
        if (left < size)
            return false;
        at += size;
    }
    return text;
}

class BiffReader
{
public:
    BiffReader(const QByteArray &stream, const Limits &limits) : m_stream(stream), m_limits(limits), m_builder(limits) {}

    WorkbookTable read()
    {
        int depth = 0;
        int substream = -1;    // top-level substreams begun, less one
        bool globalsFirst = false;
        int sheetAt = -1;      // the substream of the first worksheet
        while (m_at < m_stream.size()) {
            const quint16 type = nextRecord();
            if (type == rec::Bof) {
                Reader r(m_data);
                const quint16 version = r.u16();
                const quint16 kind = r.u16();
                if (depth == 0) {
                    if (++substream == 0) {
                        m_biff8 = version == Biff8Version;
                        globalsFirst = kind != WorksheetKind;
                    }
                    if (kind == WorksheetKind && sheetAt < 0)
                        sheetAt = substream;
                }
                if (++depth > 16)
                    damaged(QStringLiteral("substreams nest too deep"));
                continue;
            }
            if (substream < 0)
                damaged(QStringLiteral("the stream does not begin with a BOF record"));
            if (type == rec::Eof) {
                if (depth > 0 && --depth == 0 && substream == sheetAt) {
                    const int index = globalsFirst ? sheetAt - 1 : sheetAt;
                    return m_builder.finish(index >= 0 && index < int(m_sheetNames.size())
                                                ? m_sheetNames[std::size_t(index)]
                                                : QString());
                }
                continue;
            }
            if (depth == 0)
                continue; // between substreams
            workbookRecord(type);
            if (depth == 1 && substream == sheetAt)
                cellRecord(type);
        }
        if (sheetAt >= 0)
            damaged(QStringLiteral("the worksheet has no end"));
        if (substream < 0)
            damaged(QStringLiteral("the stream holds no record"));
        fail(ErrorKind::NoSheet, QStringLiteral("the workbook has no worksheet"));
    }

private:
    // Steps to the next record; its data in m_data.
    quint16 nextRecord()
    {
        if (m_stream.size() - m_at < 4)
            damaged(QStringLiteral("a record is cut short at the end"));
        const quint16 type = qFromLittleEndian<quint16>(m_stream.constData() + m_at);
        const quint16 length = qFromLittleEndian<quint16>(m_stream.constData() + m_at + 2);
        if (m_stream.size() - m_at - 4 < length)
            damaged(QStringLiteral("a record is cut short at the end"));
        m_data = QByteArrayView(m_stream.constData() + m_at + 4, length);
        m_at += 4 + length;
        return type;
    }

    // The record and the CONTINUE records right after it.
    std::vector<QByteArrayView> withContinues()
    {
        std::vector<QByteArrayView> pieces{m_data};
        while (m_stream.size() - m_at >= 4 && qFromLittleEndian<quint16>(m_stream.constData() + m_at) == rec::Continue) {
            nextRecord();
            pieces.push_back(m_data);
        }
        return pieces;
    }

    // Records of the workbook as a whole, wherever they stand.
    void workbookRecord(quint16 type)
    {
        switch (type) {
        case rec::FilePass:
            fail(ErrorKind::Encrypted, QStringLiteral("the workbook is protected by a password"));
        case rec::Codepage: {
            Reader r(m_data);
            setCodepage(r.u16());
            break;
        }
        case rec::DateMode: {
            Reader r(m_data);
            m_date1904 = r.u16() == 1;
            break;
        }
        case rec::Format: {
            Reader r(m_data);
            const quint16 id = r.u16();
            const QString code = m_biff8 ? unicodeString(r, 2) : byteString(r, 1);
            chargeStyle();
            m_formats[id] = numberFormatKind(code);
            break;
        }
        case rec::Xf: {
            Reader r(m_data);
            r.u16(); // font
            const quint16 format = r.u16();
            chargeStyle();
            const auto it = m_formats.find(format);
            m_xfKinds.push_back(it != m_formats.end() ? it->second : builtinFormatKind(format));
            break;
        }
        case rec::Sst:
            readSst();
            break;
        case rec::BoundSheet: {
            Reader r(m_data);
            r.skip(6); // position, visibility, kind
            if (m_sheetNames.size() >= 65536)
                fail(ErrorKind::TooLarge, QStringLiteral("too many sheets"));
            m_sheetNames.push_back(m_biff8 ? unicodeString(r, 1) : byteString(r, 1));
            break;
        }
        default:
            break;
        }
    }

    // The cell records of the worksheet read.
    void cellRecord(quint16 type)
    {
        switch (type) {
        case rec::LabelSst: {
            Reader r(m_data);
            const auto [row, col, xf] = cellHead(r);
            const quint32 index = r.u32();
            if (index >= m_sst.size())
                damaged(QStringLiteral("shared string %1 does not exist").arg(index));
            put(row, col, m_sst[index]);
            break;
        }
        case rec::Label:
        case rec::RString: {
            Reader r(m_data);
            const auto [row, col, xf] = cellHead(r);
            put(row, col, m_biff8 ? unicodeString(r, 2) : byteString(r, 2));
            break;
        }
        case rec::Number: {
            Reader r(m_data);
            const auto [row, col, xf] = cellHead(r);
            put(row, col, numberCell(r.f64(), xf));
            break;
        }
        case rec::Rk: {
            Reader r(m_data);
            const auto [row, col, xf] = cellHead(r);
            put(row, col, numberCell(rkValue(r.u32()), xf));
            break;
        }
        case rec::MulRk: {
            // row, first column, (format, RK) for each column, last column
            if (m_data.size() < 6 || (m_data.size() - 6) % 6)
                damaged(QStringLiteral("a MULRK record has a broken length"));
            Reader r(m_data);
            const quint16 row = r.u16();
            const quint16 first = r.u16();
            const int count = int((m_data.size() - 6) / 6);
            for (int i = 0; i < count; ++i) {
                const quint16 xf = r.u16();
                put(row, first + i, numberCell(rkValue(r.u32()), xf));
            }
            if (first + count - 1 != r.u16())
                damaged(QStringLiteral("a MULRK record's columns do not match its values"));
            break;
        }
        case rec::BoolErr: {
            Reader r(m_data);
            const auto [row, col, xf] = cellHead(r);
            const quint8 value = r.u8();
            if (r.u8())
                put(row, col, errorText(value), true);
            else
                put(row, col, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        }
        case rec::Formula:
            formula();
            break;
        case rec::String:
            if (m_pendingString) {
                m_pendingString = false;
                Reader r(withContinues());
                put(m_pendingRow, m_pendingCol, m_biff8 ? unicodeString(r, 2) : byteString(r, 2));
            }
            break;
        default:
            break;
        }
    }

    // A formula's cached result. A text result follows in a STRING record
    // (after the records of a shared or array formula, if any); another
    // cell before it leaves the formula without a text.
    void formula()
    {
        m_pendingString = false;
        Reader r(m_data);
        const auto [row, col, xf] = cellHead(r);
        if (m_data.size() < 20)
            damaged(QStringLiteral("a FORMULA record is too short"));
        const char *result = m_data.data() + 6;
        if (qFromLittleEndian<quint16>(result + 6) != 0xFFFF) {
            double v;
            std::memcpy(&v, result, sizeof v);
            // A text formula stored without its text: its value is not known.
            if (m_biff8 && m_data.size() >= 22) {
                const qsizetype length = qFromLittleEndian<quint16>(m_data.data() + 20);
                if (yieldsText(m_data.sliced(22, std::min(length, m_data.size() - 22)))) {
                    put(row, col, errorText(0x2A), true);
                    return;
                }
            }
            put(row, col, numberCell(v, xf));
            return;
        }
        switch (quint8(result[0])) {
        case 0: // text, in the STRING record that follows
            m_pendingString = true;
            m_pendingRow = row;
            m_pendingCol = col;
            break;
        case 1:
            put(row, col, result[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        case 2:
            put(row, col, errorText(quint8(result[2])), true);
            break;
        default: // 3: an empty text
            break;
        }
    }

    struct CellHead
    {
        int row;
        int col;
        quint16 xf;
    };
    static CellHead cellHead(Reader &r)
    {
        const quint16 row = r.u16();
        const quint16 col = r.u16();
        const quint16 xf = r.u16();
        return {row, col, xf};
    }

    // A cell's value; a formula still waiting for its text gets none.
    void put(int row, int col, QString text, bool error = false)
    {
        m_pendingString = false;
        m_builder.add(row, col, std::move(text), error);
    }

    QString numberCell(double value, quint16 xf) const
    {
        const NumberFormatKind kind = xf < m_xfKinds.size() ? m_xfKinds[xf] : NumberFormatKind::Plain;
        const QString date = serialText(value, m_date1904, kind);
        return date.isEmpty() ? numberText(value) : date;
    }

    void chargeStyle()
    {
        if (++m_styles > m_limits.maxStyles)
            fail(ErrorKind::TooLarge, QStringLiteral("more than %1 cell formats").arg(m_limits.maxStyles));
    }

    // The shared strings: a count, then the strings, which run on into
    // CONTINUE records.
    void readSst()
    {
        Reader r(withContinues());
        r.u32(); // references to the strings in the workbook
        const quint32 unique = r.u32();
        m_sst.clear();
        for (quint32 i = 0; i < unique && !r.atEnd(); ++i) {
            m_builder.countCell();
            m_sst.push_back(unicodeString(r, 2));
            m_builder.chargeText(m_sst.back().size());
        }
    }

    // A BIFF8 string: its length in characters (`lengthBytes` wide), flags,
    // the counts of rich-text runs and of phonetic data, the characters,
    // then the runs and the phonetic data, which are passed over.
    QString unicodeString(Reader &r, int lengthBytes)
    {
        const int count = lengthBytes == 1 ? r.u8() : r.u16();
        const quint8 flags = r.u8();
        const int runs = (flags & 0x08) ? r.u16() : 0;
        const qint64 phonetic = (flags & 0x04) ? qint64(r.u32()) : 0;
        QString s = r.chars(count, flags & 0x01);
        r.skip(4 * qint64(runs) + phonetic);
        return s;
    }

    // A string of bytes in the workbook's code page, its length `lengthBytes` wide.
    QString byteString(Reader &r, int lengthBytes)
    {
        const int count = lengthBytes == 1 ? r.u8() : r.u16();
        const QByteArray bytes = r.bytes(count);
        if (!m_decoder.isValid())
            return QString::fromLatin1(bytes);
        m_decoder.resetState();
        return m_decoder.decode(bytes);
    }

    void setCodepage(quint16 codepage)
    {
        // 1200 marks the UTF-16 of BIFF8, whose texts carry their own form.
        const char *name = nullptr;
        switch (codepage) {
        case 936:
            name = "GBK";
            break;
        case 950:
            name = "Big5";
            break;
        case 932:
            name = "Shift_JIS";
            break;
        case 949:
            name = "windows-949";
            break;
        case 65001:
            name = "UTF-8";
            break;
        case 367:
        case 1200:
            break;
        default:
            if (codepage >= 1250 && codepage <= 1258)
                m_decoder = QStringDecoder(QStringLiteral("windows-%1").arg(codepage).toLatin1().constData());
            else
                m_decoder = QStringDecoder("windows-1252");
            return;
        }
        m_decoder = name ? QStringDecoder(name) : QStringDecoder();
    }

    const QByteArray &m_stream;
    const Limits &m_limits;
    TableBuilder m_builder;
    qsizetype m_at = 0;
    QByteArrayView m_data;
    bool m_biff8 = true;
    bool m_date1904 = false;
    QStringDecoder m_decoder{"windows-1252"};
    std::unordered_map<int, NumberFormatKind> m_formats;
    std::vector<NumberFormatKind> m_xfKinds;
    int m_styles = 0;
    std::vector<QString> m_sst;
    std::vector<QString> m_sheetNames;
    bool m_pendingString = false;
    int m_pendingRow = 0, m_pendingCol = 0;
};

} // namespace

WorkbookTable readXlsBytes(const QByteArray &bytes, const Limits &limits)
{
    if (bytes.size() > limits.maxFileBytes)
        fail(ErrorKind::TooLarge, QStringLiteral("the file is larger than %1 bytes").arg(limits.maxFileBytes));
    if (detectFormat(bytes) != Format::Xls)
        fail(ErrorKind::NotAWorkbook, QStringLiteral("not an .xls workbook"));
    if (bytes.startsWith("\xD0\xCF\x11\xE0")) {
        const QByteArray stream = compoundWorkbookStream(bytes);
        return BiffReader(stream, limits).read();
    }
    return BiffReader(bytes, limits).read();
}

} // namespace WorkbookReader::detail
