#include "platform/WorkbookFormula.h"
#include "platform/WorkbookReaderParts.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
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
//   globals               CODEPAGE, DATEMODE, FILEPASS (encryption: see
//                         WorkbookBiffCrypt.cpp), FORMAT, XF (cell formats),
//                         SST (the shared strings, with CONTINUE records),
//                         BOUNDSHEET (the sheets' names and visibility)
//   the first worksheet   LABELSST, LABEL, RSTRING (with CONTINUE records),
//   not hidden            NUMBER, RK, MULRK, BOOLERR, and FORMULA with its
//                         cached result: a number, a boolean, an error, an
//                         empty text, or a text in the STRING record that
//                         follows it; SHRFMLA and ARRAY, the expressions of
//                         shared and array formulas
//
// BIFF8 (BOF version 0x0600) keeps texts as UTF-16 or as 8-bit code units
// ("compressed"); older streams keep them as bytes in the CODEPAGE. Every
// length, count and index is checked against the record that holds it.

namespace WorkbookReader::detail {

namespace {

namespace rec {
constexpr quint16 Formula = 0x0006, Eof = 0x000A, FilePass = 0x002F, Continue = 0x003C, Codepage = 0x0042,
                  RecalcId = 0x01C1, ExternSheet = 0x0017, SupBook = 0x01AE,
                  DateMode = 0x0022, BoundSheet = 0x0085, MulRk = 0x00BD, RString = 0x00D6, Xf = 0x00E0,
                  Sst = 0x00FC, LabelSst = 0x00FD, Number = 0x0203, Label = 0x0204, BoolErr = 0x0205,
                  String = 0x0207, Rk = 0x027E, Format = 0x041E, ShrFmla = 0x04BC, Array = 0x0221, Bof = 0x0809;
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
    // again how wide they are (`flagged`). Some writers (gnumeric) go on
    // with the string's bytes as they are, without that byte, even in the
    // middle of a character: a character cut by a record's end shows it.
    QString chars(int count, bool wide, bool flagged = true)
    {
        QString s;
        s.reserve(count);
        while (count > 0) {
            if (left() == 0) {
                nextPiece();
                if (flagged)
                    wide = u8() & 1;
                continue;
            }
            const int width = wide ? 2 : 1;
            const int n = int(std::min<qint64>(count, left() / width));
            if (n == 0) { // one byte of a character left: its other byte begins the next record
                const quint8 low = u8();
                s += QChar(quint16(low | (quint16(u8()) << 8)));
                --count;
                flagged = false;
                continue;
            }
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

// What a formula's expression (BIFF8 tokens in reverse Polish order) gives,
// as far as its last token that gives a value tells: always a number (an
// arithmetic operator, a number, a function of numbers), always text (a text
// literal, "&", a function of text), or either (a reference, IF, CHOOSE,
// VLOOKUP, INDEX, another sheet, a function this walk does not know). Asked
// only where the cached result is a number: some writers keep no text result
// for a formula (they store 0 in its place), and that 0 is not what a
// spreadsheet program shows. A token this walk cannot size ends it: either.
enum class ResultKind { Number, Text, Either };

ResultKind formulaResultKind(QByteArrayView tokens)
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
    // Functions that always give a number: COUNT, SUM, AVERAGE, MIN, MAX,
    // ROW, COLUMN, ABS, INT, ROUND, LEN, VALUE, MOD, DATE, DAY, MONTH, YEAR,
    // NOW, COUNTA, PRODUCT, TRUNC, ROUNDUP, ROUNDDOWN, TODAY, SUMPRODUCT,
    // SUBTOTAL, SUMIF, COUNTIF.
    static constexpr quint16 NumberFunctions[] = {0,  4,  5,  6,   7,   8,   9,   24,  25,  27,  32,  33,  39, 65,
                                                  67, 68, 69, 74, 169, 183, 197, 212, 213, 221, 228, 344, 345, 346};
    constexpr quint8 Concat = 0x08, UPlus = 0x12, Paren = 0x15, Str = 0x17, Attr = 0x19;
    ResultKind kind = ResultKind::Either; // what the last token that gives a value gives
    qsizetype at = 0;
    while (at < tokens.size()) {
        const quint8 ptg = quint8(tokens[at]);
        const qsizetype left = tokens.size() - at;
        qsizetype size = 1;
        if (ptg >= 0x01 && ptg <= 0x16) { // operators; a parenthesis keeps the value it encloses
            size = ptg <= 0x02 ? 5 : 1;
            if (ptg == Concat)
                kind = ResultKind::Text;
            else if ((ptg >= 0x03 && ptg <= 0x0E) || ptg == 0x13 || ptg == 0x14)
                kind = ResultKind::Number; // arithmetic, comparison, minus, percent
            else if (ptg != Paren && ptg != UPlus) // a plus sign and parentheses keep the value they take
                kind = ResultKind::Either; // a shared or array formula, a range, a missing argument
        } else if (ptg == Str) { // its length, its width flag, its characters
            if (left < 3)
                return ResultKind::Either;
            size = 3 + qsizetype(quint8(tokens[at + 1])) * ((tokens[at + 2] & 1) ? 2 : 1);
            kind = ResultKind::Text;
        } else if (ptg == Attr) { // of the attributes only a SUM gives a value
            if (left < 4)
                return ResultKind::Either;
            const quint8 attr = quint8(tokens[at + 1]);
            size = 4;
            if (attr & 0x04) // a choice, with its table of jumps
                size += 2 * (qsizetype(qFromLittleEndian<quint16>(tokens.data() + at + 2)) + 1);
            if (attr & 0x10)
                kind = ResultKind::Number;
        } else if (ptg >= 0x1C && ptg <= 0x1F) { // error, boolean, integer, number
            size = ptg == 0x1F ? 9 : ptg == 0x1E ? 3 : 2;
            kind = ptg == 0x1C ? ResultKind::Either : ResultKind::Number;
        } else if (ptg >= 0x20 && ptg < 0x80) {
            const int base = ptg & 0x1F;
            if (OperandBytes[base] < 0)
                return ResultKind::Either;
            size = 1 + OperandBytes[base];
            if (left < size)
                return ResultKind::Either;
            quint16 function = 0xFFFF;
            if (base == 0x01)
                function = qFromLittleEndian<quint16>(tokens.data() + at + 1);
            else if (base == 0x02)
                function = qFromLittleEndian<quint16>(tokens.data() + at + 2) & 0x7FFF;
            if (std::find(std::begin(TextFunctions), std::end(TextFunctions), function) != std::end(TextFunctions))
                kind = ResultKind::Text;
            else if (std::find(std::begin(NumberFunctions), std::end(NumberFunctions), function)
                     != std::end(NumberFunctions))
                kind = ResultKind::Number;
            else
                kind = ResultKind::Either; // a reference, a name, another function
        } else {
            return ResultKind::Either;
        }
        if (left < size)
            return ResultKind::Either;
        at += size;
    }
    return kind;
}

class BiffReader : private FormulaSheet
{
public:
    // `decrypted`: the stream's FILEPASS has been dealt with (the records
    // after it are given in clear).
    // `heldBeside`: bytes the caller holds beside the stream (the file).
    BiffReader(const QByteArray &stream, const Limits &limits, bool decrypted = false, qint64 heldBeside = 0)
        : m_stream(stream), m_limits(limits), m_builder(limits), m_decrypted(decrypted)
    {
        m_builder.chargeBytes(stream.size() + heldBeside);
    }

    // The first worksheet the user sees: a sheet the workbook lists as
    // hidden or very hidden is passed over.
    WorkbookTable read()
    {
        int depth = 0;
        int substream = -1;    // top-level substreams begun, less one
        bool globalsFirst = false;
        int sheetAt = -1;      // the substream of the worksheet read
        qsizetype sheetBegin = 0;
        bool hiddenSheet = false;
        while (m_at < m_stream.size()) {
            checkStop(m_limits);
            const qsizetype recordAt = m_at;
            const quint16 type = nextRecord();
            if (type == rec::Bof) {
                Reader r(m_data);
                const quint16 version = r.u16();
                const quint16 kind = r.u16();
                if (depth == 0) {
                    if (++substream == 0) {
                        m_biff8 = version == Biff8Version;
                        globalsFirst = kind != WorksheetKind;
                        m_bofWriter = m_biff8 ? bofWriter(m_data) : BofWriter::NotBiff8;
                    }
                    if (kind == WorksheetKind && sheetAt < 0) {
                        if (shown(globalsFirst ? substream - 1 : substream)) {
                            sheetAt = substream;
                            m_sheetIndex = globalsFirst ? substream - 1 : substream;
                            sheetBegin = m_at;
                        } else {
                            hiddenSheet = true;
                        }
                    }
                }
                if (++depth > 16)
                    damaged(QStringLiteral("substreams nest too deep"));
                continue;
            }
            if (substream < 0)
                damaged(QStringLiteral("the stream does not begin with a BOF record"));
            if (type == rec::Eof) {
                if (depth > 0 && --depth == 0 && substream == sheetAt) {
                    resolveDeferred(sheetBegin, recordAt);
                    const int index = globalsFirst ? sheetAt - 1 : sheetAt;
                    return m_builder.finish(index >= 0 && index < int(m_sheets.size())
                                                ? m_sheets[std::size_t(index)].name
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
        if (hiddenSheet)
            fail(ErrorKind::NoSheet, QStringLiteral("every worksheet of the workbook is hidden"));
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
            if (!m_decrypted)
                fail(ErrorKind::Encrypted, QStringLiteral("the workbook is protected by a password"));
            break;
        case rec::Codepage: {
            Reader r(m_data);
            setCodepage(r.u16());
            break;
        }
        case rec::RecalcId:
            m_recalcId = true;
            break;
        case rec::SupBook: {
            // The workbook itself: its sheets' count, then 0x0401.
            Reader r(m_data);
            r.u16();
            m_supBooks.push_back(r.u16() == 0x0401);
            break;
        }
        case rec::ExternSheet: {
            // The sheets references to other sheets name, each by the
            // workbook it lies in and its first and last sheet.
            if (!m_biff8)
                break;
            Reader r(withContinues());
            const int count = r.u16();
            m_xti.clear();
            for (int i = 0; i < count; ++i) {
                const quint16 book = r.u16();
                const qint16 first = qint16(r.u16());
                const qint16 last = qint16(r.u16());
                m_xti.push_back(book < m_supBooks.size() && m_supBooks[book] && first == last && first >= 0 ? first : -1);
            }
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
            const quint32 position = r.u32(); // of its BOF record in the stream
            const quint8 visibility = r.u8() & 0x03; // 0 visible, 1 hidden, 2 very hidden
            r.u8();  // its kind
            if (m_sheets.size() >= 65536)
                failBeyond(Limit::Parts, QStringLiteral("too many sheets"));
            m_sheets.push_back({m_biff8 ? unicodeString(r, 1) : byteString(r, 1), visibility == 0, position});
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
            putText(row, col, m_sst[index]);
            break;
        }
        case rec::Label:
        case rec::RString: {
            // A long text goes on in CONTINUE records (BIFF8 says again how
            // wide its characters are at the start of each).
            Reader r(withContinues());
            const auto [row, col, xf] = cellHead(r);
            putText(row, col, m_biff8 ? unicodeString(r, 2) : byteString(r, 2));
            break;
        }
        case rec::Number: {
            Reader r(m_data);
            const auto [row, col, xf] = cellHead(r);
            putNumber(row, col, r.f64(), xf);
            break;
        }
        case rec::Rk: {
            Reader r(m_data);
            const auto [row, col, xf] = cellHead(r);
            putNumber(row, col, rkValue(r.u32()), xf);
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
                putNumber(row, first + i, rkValue(r.u32()), xf);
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
                putOther(row, col, errorText(value), true);
            else
                putOther(row, col, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        }
        case rec::Formula:
            formula();
            break;
        case rec::String:
            if (m_pendingString) {
                m_pendingString = false;
                if (!m_collect)
                    m_textsSaved = true;
                const std::vector<QByteArrayView> pieces = withContinues();
                Reader r(pieces);
                putText(m_pendingRow, m_pendingCol,
                        m_biff8 ? unicodeString(r, 2, continuesFlagged(pieces)) : byteString(r, 2));
            }
            break;
        case rec::ShrFmla:
        case rec::Array: {
            // The expression of a shared or array formula, kept by its first
            // cell, which the FORMULA records of the range point to.
            const qsizetype at = type == rec::ShrFmla ? 8 : 12; // where the expression's length stands
            if (m_biff8 && m_data.size() >= at + 2) {
                const quint16 firstRow = qFromLittleEndian<quint16>(m_data.data());
                const quint8 firstCol = quint8(m_data[4]);
                const qsizetype length = qFromLittleEndian<quint16>(m_data.data() + at);
                m_shared[place(firstRow, firstCol)] = m_data.sliced(at + 2, std::min(length, m_data.size() - at - 2));
            }
            break;
        }
        default:
            break;
        }
    }

    // A formula's cached result. A text result follows in a STRING record
    // (after the records of a shared or array formula, if any); another
    // cell before it leaves the formula without a text.
    //
    // A cached 0, or a number where the formula gives text, is not taken as
    // it stands (a writer that computed nothing stores 0 in place of every
    // result, and one that keeps no text result stores 0 in its place): such
    // a cell waits for the end of the sheet (a shared formula's expression
    // may come only after its first cell, and only the whole sheet shows
    // whether its writer saved results), where it is computed if it can be
    // computed exactly, and otherwise takes its 0 where the file shows that
    // its writer saved results and the formula may give a number, or is
    // marked as a value the file does not hold.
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
            if (!m_biff8 || m_data.size() < 22) {
                putNumber(row, col, v, xf);
                return;
            }
            const qsizetype length = qFromLittleEndian<quint16>(m_data.data() + 20);
            const QByteArrayView tokens = m_data.sliced(22, std::min(length, m_data.size() - 22));
            if (m_collect) {
                m_builder.chargeBytes(CollectedBytes);
                Value f = Value::ofNumber(v);
                f.kind = Value::Formula;
                f.tokens = tokens;
                f.row = row;
                f.col = col;
                (*m_collect)[place(row, col)] = f;
                return;
            }
            m_builder.chargeBytes(qint64(sizeof(Deferred)));
            m_deferred.push_back({row, col, xf, v, tokens});
            return;
        }
        // An empty text, and a text in its STRING record, show that the
        // writer saved the texts of formulas.
        if (!m_collect && quint8(result[0]) == 3)
            m_textsSaved = true;
        switch (quint8(result[0])) {
        case 0: // text, in the STRING record that follows
            m_pendingString = true;
            m_pendingRow = row;
            m_pendingCol = col;
            break;
        case 1:
            putOther(row, col, result[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        case 2:
            putOther(row, col, errorText(quint8(result[2])), true);
            break;
        default: // 3: an empty text
            putText(row, col, QString());
            break;
        }
    }

    // ---- formulas whose cached number may not be their value

    // A cell's value as a formula sees it.
    struct Value
    {
        enum Kind : quint8 { Empty, Text, Number, Other, Formula } kind = Empty;
        QString text;
        double number = 0;      // a number; a formula's cached number
        QByteArrayView tokens;  // a formula's expression
        int row = 0, col = 0;   // a formula's place

        static Value ofText(QString text)
        {
            Value v;
            v.kind = Text;
            v.text = std::move(text);
            return v;
        }
        static Value ofNumber(double number)
        {
            Value v;
            v.kind = Number;
            v.number = number;
            return v;
        }
        static Value ofKind(Kind kind)
        {
            Value v;
            v.kind = kind;
            return v;
        }
    };
    struct Deferred
    {
        int row, col;
        quint16 xf;
        double cached;
        QByteArrayView tokens;
    };
    static quint32 place(int row, int col) { return (quint32(row) << 16) | quint32(col & 0xFFFF); }
    // What a value read again for the formulas takes: its entry and the
    // map's node and bucket (a text's characters besides).
    static constexpr qint64 CollectedBytes = qint64(sizeof(std::pair<const quint32, Value>)) + 32;

    // The place of the shared formula's first cell a formula points to.
    static std::optional<quint32> sharedAnchor(QByteArrayView tokens)
    {
        if (tokens.size() < 5 || tokens[0] != 0x01)
            return std::nullopt;
        return place(qFromLittleEndian<quint16>(tokens.data() + 1), qFromLittleEndian<quint16>(tokens.data() + 3));
    }
    // A formula's own expression, or that of the shared formula it points to.
    QByteArrayView expression(QByteArrayView tokens) const
    {
        if (const auto anchor = sharedAnchor(tokens))
            if (const auto it = m_shared.find(*anchor); it != m_shared.end())
                return it->second;
        return tokens;
    }
    // Who wrote the workbook, as far as its saved results go, told by the
    // BOF record of the workbook globals: its build and year, which
    // LibreOffice writes as Excel 97 did (3515, 1996), and gnumeric as Excel
    // 2002 did (0x2775, 1997, with the history flags and lowest version of
    // Excel 2002). Both also save a workbook they converted without
    // computing it; Excel and WPS compute before they save.
    enum class BofWriter { Other, LibreOffice, Gnumeric, NotBiff8 };
    static BofWriter bofWriter(QByteArrayView bof)
    {
        if (bof.size() < 16)
            return BofWriter::Other;
        const quint16 build = qFromLittleEndian<quint16>(bof.data() + 4);
        const quint16 year = qFromLittleEndian<quint16>(bof.data() + 6);
        const quint32 history = qFromLittleEndian<quint32>(bof.data() + 8);
        const quint32 lowest = qFromLittleEndian<quint32>(bof.data() + 12);
        if (build == 0x0DBB && year == 0x07CC)
            return BofWriter::LibreOffice;
        if (build == 0x2775 && year == 0x07CD && history == 0x80C9 && lowest == 0x0206)
            return BofWriter::Gnumeric;
        return BofWriter::Other;
    }
    // Whether the writer computed the formulas before it saved them. Excel
    // 2000 and later save a RECALCID record in the workbook globals: the
    // identifier of the engine that last computed the formulas ([MS-XLS]
    // 2.4.215), which Excel reads to decide whether to compute them again
    // on opening. gnumeric writes none, so Excel 2002's BOF values with a
    // RECALCID are Excel's; without one they are taken for gnumeric's,
    // whose zeros are computed or marked, never taken unchecked.
    // (LibreOffice writes one too, and Excel 97, whose BOF it copies, wrote
    // none; so there it tells nothing.)
    bool writerComputes() const
    {
        return m_bofWriter == BofWriter::Other || (m_bofWriter == BofWriter::Gnumeric && m_recalcId);
    }

    // Whether the cached numbers of the sheet's formulas are their results,
    // decided at the end of the sheet by the writer and what it saved:
    //   NotComputed  a formula that gives text holds a number: the writer
    //                computed nothing (it keeps 0 in place of every result)
    //   Believed     else where the writer computes before it saves, or
    //                saved the texts of text formulas
    //   Unknown      else (a converting writer, no text formula): a number
    //                other than 0 is a result, a 0 may not be
    enum class Saved { Believed, NotComputed, Unknown };
    Saved savedResults() const
    {
        for (const Deferred &d : m_deferred)
            if (formulaResultKind(expression(d.tokens)) == ResultKind::Text)
                return Saved::NotComputed;
        return writerComputes() || m_textsSaved ? Saved::Believed : Saved::Unknown;
    }
    bool cachedBelieved(double cached) const
    {
        return m_saved == Saved::Believed || (m_saved == Saved::Unknown && cached != 0);
    }

    // At the end of the sheet: the formulas with a number cached take it
    // where it is believed; the others are computed where their
    // expression allows it, or marked: as a value the file does not hold
    // where the writer computed nothing, else as one the reader cannot
    // tell whether the file holds.
    void resolveDeferred(qsizetype sheetBegin, qsizetype sheetEnd)
    {
        if (m_deferred.empty())
            return;
        m_saved = savedResults();
        const bool computing = std::any_of(m_deferred.begin(), m_deferred.end(),
                                           [this](const Deferred &d) { return !cachedBelieved(d.cached); });
        if (computing)
            collectSheet(sheetBegin, sheetEnd, m_values);
        FormulaComputer computer(*this, m_builder, m_date1904);
        for (const Deferred &d : m_deferred) {
            const std::optional<FormulaValue> v = cachedBelieved(d.cached)
                                                      ? std::optional<FormulaValue>(FormulaValue::ofNumber(d.cached))
                                                      : computer.value(d.row, d.col);
            if (!v)
                m_builder.add(d.row, d.col, m_saved == Saved::NotComputed ? notHeldText() : notKnownHeldText(), true);
            else if (v->kind == FormulaValue::Text)
                putText(d.row, d.col, v->text);
            else if (v->kind == FormulaValue::Number)
                putNumber(d.row, d.col, v->number, d.xf);
            else if (v->kind == FormulaValue::Boolean)
                put(d.row, d.col, v->number ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            else
                put(d.row, d.col, v->text, true); // an error value the formula gives
        }
        m_deferred.clear();
    }

    // The values of a sheet's cells, read again from its records from
    // `begin` (after its BOF record) to `end` or its EOF record; each
    // charged to the limits as the table's cells are.
    void collectSheet(qsizetype begin, qsizetype end, std::unordered_map<quint32, Value> &into)
    {
        const qsizetype at = m_at;
        m_collect = &into;
        m_pendingString = false;
        m_at = begin;
        int depth = 0;
        while (m_at < end) {
            checkStop(m_limits);
            const quint16 type = nextRecord();
            if (type == rec::Bof) {
                ++depth;
            } else if (type == rec::Eof) {
                if (depth-- == 0)
                    break;
            } else if (depth == 0 && type != rec::ShrFmla && type != rec::Array) {
                cellRecord(type);
            }
        }
        m_collect = nullptr;
        m_pendingString = false;
        m_at = at;
    }

    // Another worksheet's values, read when a formula first refers to it;
    // none where BOUNDSHEET does not point to a worksheet's BOF record, or
    // its records are damaged.
    const std::unordered_map<quint32, Value> *otherValues(int sheet)
    {
        if (const auto it = m_otherValues.find(sheet); it != m_otherValues.end())
            return it->second ? &*it->second : nullptr;
        auto &values = m_otherValues[sheet];
        const qsizetype at = sheet < int(m_sheets.size()) ? qsizetype(m_sheets[std::size_t(sheet)].position) : -1;
        if (at < 0 || m_stream.size() - at < 8 || qFromLittleEndian<quint16>(m_stream.constData() + at) != rec::Bof
            || qFromLittleEndian<quint16>(m_stream.constData() + at + 6) != WorksheetKind)
            return nullptr;
        const qsizetype held = m_at;
        values.emplace();
        try {
            collectSheet(at + 4 + qFromLittleEndian<quint16>(m_stream.constData() + at + 2), m_stream.size(), *values);
        } catch (const Failure &f) {
            m_collect = nullptr;
            m_pendingString = false;
            m_at = held;
            if (f.kind != ErrorKind::Damaged)
                throw;
            values.reset();
            return nullptr;
        }
        return &*values;
    }

    // ---- the sheet as the formula computation sees it

    Cell cell(int row, int col) override { return cellOf(m_values, row, col); }

    Cell otherCell(int sheet, int row, int col) override
    {
        const auto *values = otherValues(sheet);
        return values ? cellOf(*values, row, col) : Cell{Cell::Unknown, {}};
    }

    Cell cellOf(const std::unordered_map<quint32, Value> &values, int row, int col) const
    {
        const auto it = values.find(place(row, col));
        if (it == values.end())
            return {};
        const Value &v = it->second;
        switch (v.kind) {
        case Value::Formula:
            if (cachedBelieved(v.number))
                return {Cell::Value, FormulaValue::ofNumber(v.number)};
            return {Cell::Formula, {}};
        case Value::Other:
            return {Cell::Unknown, {}};
        case Value::Text:
            return {Cell::Value, FormulaValue::ofText(v.text)};
        case Value::Number:
            return {Cell::Value, FormulaValue::ofNumber(v.number)};
        case Value::Empty:
            break;
        }
        return {};
    }

    Expression expression(int row, int col) override
    {
        const auto it = m_values.find(place(row, col));
        if (it == m_values.end() || it->second.kind != Value::Formula)
            return {};
        const Value &f = it->second;
        const QByteArrayView tokens = expression(f.tokens);
        return {biffTokens(tokens, f.row, f.col, tokens.data() != f.tokens.data()), std::nullopt};
    }

    // A BIFF8 expression as the computation's tokens: text, integer,
    // number and boolean literals, references to cells and ranges of this
    // sheet (also relative ones, as a shared formula's expression names
    // them), the operators, parentheses, the attributes that change no
    // value (IF's jumps among them), and functions, those outside what is
    // computed as giving no value, and references to the workbook's other
    // worksheets (relative ones counted from the cell in a shared
    // formula's expression, `shared`); none for anything else (another
    // workbook, a name, an array).
    std::optional<FormulaTokens> biffTokens(QByteArrayView tokens, int baseRow, int baseCol, bool shared) const
    {
        // The operators by their token, from 0x03 (+) to 0x14 (%); 0x07 (^),
        // 0x0F..0x11 (the reference operators) are not computed.
        static constexpr int Operators[] = {
            int(FormulaOperator::Add),       int(FormulaOperator::Subtract),       int(FormulaOperator::Multiply),
            int(FormulaOperator::Divide),    -1,                                   -2,
            int(FormulaOperator::Less),      int(FormulaOperator::LessOrEqual),    int(FormulaOperator::Equal),
            int(FormulaOperator::GreaterOrEqual), int(FormulaOperator::Greater),   int(FormulaOperator::NotEqual),
            -1,                              -1,                                   -1,
            int(FormulaOperator::Plus),      int(FormulaOperator::Minus),          int(FormulaOperator::Percent)};
        // Functions of a fixed number of arguments (tFunc) this computes.
        static constexpr std::pair<int, int> FixedArguments[] = {
            {FormulaFunction::Mid, 3},   {FormulaFunction::Len, 1},     {FormulaFunction::True, 0},
            {FormulaFunction::False, 0}, {FormulaFunction::Date, 3},    {FormulaFunction::Abs, 1},
            {FormulaFunction::Int, 1},   {FormulaFunction::Round, 2},   {FormulaFunction::Mod, 2},
            {FormulaFunction::Not, 1},   {FormulaFunction::Upper, 1},   {FormulaFunction::Lower, 1},
            {FormulaFunction::Trim, 1},  {FormulaFunction::IsBlank, 1}};
        FormulaTokens out;
        qsizetype at = 0;
        const auto u16At = [&](qsizetype i) { return qFromLittleEndian<quint16>(tokens.data() + at + i); };
        // A row and column field of a reference: relative ones (a shared
        // formula's) counted from the formula's own cell.
        const auto place = [&](quint16 rowField, quint16 colField, bool relative, int &row, int &col) {
            row = relative && (colField & 0x8000) ? (baseRow + qint16(rowField)) & 0xFFFF : rowField;
            col = relative && (colField & 0x4000) ? (baseCol + qint8(colField & 0xFF)) & 0xFF : colField & 0xFF;
        };
        while (at < tokens.size()) {
            const quint8 ptg = quint8(tokens[at]);
            const qsizetype left = tokens.size() - at;
            const int base = ptg & 0x1F; // an operand's or function's token of any class
            if (ptg >= 0x03 && ptg <= 0x14 && ptg != 0x08) {
                const int o = Operators[ptg - 0x03];
                if (o < 0)
                    return std::nullopt;
                out.push_back({FormulaToken::Operator, 0, o, {}});
                at += 1;
            } else if (ptg == 0x08) { // "&"
                out.push_back({FormulaToken::Join, 0, 0, {}});
                at += 1;
            } else if (ptg == 0x17) { // a text literal
                if (left < 3)
                    return std::nullopt;
                const int count = quint8(tokens[at + 1]);
                const bool wide = tokens[at + 2] & 1;
                const qsizetype size = 3 + qsizetype(count) * (wide ? 2 : 1);
                if (left < size)
                    return std::nullopt;
                QString s;
                s.reserve(count);
                for (int i = 0; i < count; ++i)
                    s += QChar(wide ? u16At(3 + 2 * i) : quint8(tokens[at + 3 + i]));
                out.push_back({FormulaToken::Literal, 0, 0, FormulaValue::ofText(std::move(s))});
                at += size;
            } else if (ptg == 0x1D && left >= 2) { // a boolean
                out.push_back({FormulaToken::Literal, 0, 0, FormulaValue::ofBoolean(tokens[at + 1] != 0)});
                at += 2;
            } else if (ptg == 0x1E && left >= 3) { // an integer
                out.push_back({FormulaToken::Literal, 0, 0, FormulaValue::ofNumber(double(u16At(1)))});
                at += 3;
            } else if (ptg == 0x1F && left >= 9) { // a number
                double v;
                std::memcpy(&v, tokens.data() + at + 1, sizeof v);
                out.push_back({FormulaToken::Literal, 0, 0, FormulaValue::ofNumber(v)});
                at += 9;
            } else if (ptg == 0x15) { // parentheses
                at += 1;
            } else if (ptg == 0x19 && left >= 4) {
                const quint8 attr = quint8(tokens[at + 1]);
                if (attr == 0x10) { // SUM of one argument
                    out.push_back({FormulaToken::Function, 1, FormulaFunction::Sum, {}});
                } else if ((attr & ~(0x01 | 0x02 | 0x08 | 0x40)) != 0) { // other than volatile, IF's jumps, spaces
                    return std::nullopt;
                }
                at += 4;
            } else if (ptg >= 0x20 && ptg < 0x80 && (base == 0x04 || base == 0x0C) && left >= 5) { // a cell
                int row, col;
                place(u16At(1), u16At(3), base == 0x0C, row, col);
                out.push_back({FormulaToken::Ref, row, col, {}});
                at += 5;
            } else if (ptg >= 0x20 && ptg < 0x80 && (base == 0x05 || base == 0x0D) && left >= 9) { // a range
                int firstRow, firstCol, lastRow, lastCol;
                place(u16At(1), u16At(5), base == 0x0D, firstRow, firstCol);
                place(u16At(3), u16At(7), base == 0x0D, lastRow, lastCol);
                out.push_back({FormulaToken::Range, std::min(firstRow, lastRow), std::min(firstCol, lastCol), {},
                               std::max(firstRow, lastRow), std::max(firstCol, lastCol)});
                at += 9;
            } else if (ptg >= 0x20 && ptg < 0x80 && (base == 0x1A || base == 0x1B) && left >= (base == 0x1A ? 7 : 11)) {
                // a cell or a range of another sheet of this workbook
                const quint16 entry = u16At(1);
                const int sheet = entry < m_xti.size() ? m_xti[entry] : -1;
                if (sheet < 0)
                    return std::nullopt;
                FormulaToken t{base == 0x1A ? FormulaToken::Ref : FormulaToken::Range, 0, 0, {}};
                t.sheet = sheet == m_sheetIndex ? -1 : sheet;
                if (base == 0x1A) {
                    place(u16At(3), u16At(5), shared, t.row, t.col);
                    at += 7;
                } else {
                    int firstRow, firstCol, lastRow, lastCol;
                    place(u16At(3), u16At(7), shared, firstRow, firstCol);
                    place(u16At(5), u16At(9), shared, lastRow, lastCol);
                    t.row = std::min(firstRow, lastRow);
                    t.col = std::min(firstCol, lastCol);
                    t.lastRow = std::max(firstRow, lastRow);
                    t.lastCol = std::max(firstCol, lastCol);
                    at += 11;
                }
                out.push_back(std::move(t));
            } else if (ptg >= 0x20 && ptg < 0x80 && base == 0x01 && left >= 3) { // a function of fixed arguments
                const int function = u16At(1);
                int count = -1;
                for (const auto &[f, n] : FixedArguments)
                    if (f == function)
                        count = n;
                if (count < 0)
                    return std::nullopt; // how many arguments it takes is not known here
                out.push_back({FormulaToken::Function, count, function, {}});
                at += 3;
            } else if (ptg >= 0x20 && ptg < 0x80 && base == 0x02 && left >= 4) { // a function of varying arguments
                const int function = u16At(2) & 0x7FFF;
                // ROW of a cell or a range is its (first) row.
                if (function == FormulaFunction::Row && tokens[at + 1] == 1 && !out.empty()
                    && (out.back().kind == FormulaToken::Ref || out.back().kind == FormulaToken::Range))
                    out.back() = {FormulaToken::Literal, 0, 0, FormulaValue::ofNumber(out.back().row + 1)};
                else
                    out.push_back({FormulaToken::Function, quint8(tokens[at + 1]), function, {}});
                at += 4;
            } else {
                return std::nullopt;
            }
        }
        return out;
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

    // A cell's value; a formula still waiting for its text gets none. While
    // the sheet is read again for the formulas, the values are collected.
    void put(int row, int col, QString text, bool error = false)
    {
        m_pendingString = false;
        m_builder.add(row, col, std::move(text), error);
    }
    void putText(int row, int col, QString text)
    {
        if (m_collect) {
            m_pendingString = false;
            m_builder.chargeBytes(CollectedBytes + TableBuilder::textBytes(text));
            (*m_collect)[place(row, col)] = Value::ofText(std::move(text));
            return;
        }
        put(row, col, std::move(text));
    }
    void putNumber(int row, int col, double value, quint16 xf)
    {
        if (m_collect) {
            m_pendingString = false;
            m_builder.chargeBytes(CollectedBytes);
            (*m_collect)[place(row, col)] = Value::ofNumber(value);
            return;
        }
        put(row, col, numberCell(value, xf));
    }
    // A boolean or an error value.
    void putOther(int row, int col, QString text, bool error = false)
    {
        if (m_collect) {
            m_pendingString = false;
            m_builder.chargeBytes(CollectedBytes);
            (*m_collect)[place(row, col)] = Value::ofKind(Value::Other);
            return;
        }
        put(row, col, std::move(text), error);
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
            failBeyond(Limit::Styles, QStringLiteral("more than %1 cell formats").arg(m_limits.maxStyles));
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
            m_builder.chargeBytes(qint64(sizeof(QString)) + TableBuilder::textBytes(m_sst.back()));
        }
    }

    // A BIFF8 string: its length in characters (`lengthBytes` wide), flags,
    // the counts of rich-text runs and of phonetic data, the characters,
    // then the runs and the phonetic data, which are passed over.
    QString unicodeString(Reader &r, int lengthBytes, bool flagged = true)
    {
        const int count = lengthBytes == 1 ? r.u8() : r.u16();
        const quint8 flags = r.u8();
        const int runs = (flags & 0x08) ? r.u16() : 0;
        const qint64 phonetic = (flags & 0x04) ? qint64(r.u32()) : 0;
        QString s = r.chars(count, flags & 0x01, flagged);
        r.skip(4 * qint64(runs) + phonetic);
        return s;
    }

    // Whether the CONTINUE records of a STRING record (a BIFF8 string and
    // nothing after it) each begin with the byte that says how wide the
    // characters go on: not where the records hold just the string's bytes,
    // as gnumeric writes them.
    static bool continuesFlagged(const std::vector<QByteArrayView> &pieces)
    {
        if (pieces.size() < 2 || pieces.front().size() < 3)
            return true;
        qint64 total = 0;
        for (const QByteArrayView p : pieces)
            total += p.size();
        const qint64 count = qFromLittleEndian<quint16>(pieces.front().data());
        const qint64 width = (pieces.front()[2] & 0x01) ? 2 : 1;
        return total != 3 + count * width;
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

    struct Sheet
    {
        QString name;
        bool visible = true;
        quint32 position = 0; // of its BOF record in the stream
    };
    // Whether the `index`th sheet of the workbook is one the user sees; a
    // stream that lists no sheets (a bare worksheet) shows its own.
    bool shown(int index) const
    {
        if (m_sheets.empty() || index < 0)
            return true;
        return index < int(m_sheets.size()) && m_sheets[std::size_t(index)].visible;
    }

    const QByteArray &m_stream;
    const Limits &m_limits;
    TableBuilder m_builder;
    const bool m_decrypted;
    qsizetype m_at = 0;
    QByteArrayView m_data;
    bool m_biff8 = true;
    bool m_date1904 = false;
    QStringDecoder m_decoder{"windows-1252"};
    std::unordered_map<int, NumberFormatKind> m_formats;
    std::vector<NumberFormatKind> m_xfKinds;
    int m_styles = 0;
    std::vector<QString> m_sst;
    std::vector<Sheet> m_sheets;
    bool m_pendingString = false;
    int m_pendingRow = 0, m_pendingCol = 0;
    // Shared formulas by their first cell; formulas put aside to the end of
    // the sheet; the sheet's values read again for them, and what they gave.
    std::unordered_map<quint32, QByteArrayView> m_shared;
    std::vector<Deferred> m_deferred;
    std::unordered_map<quint32, Value> *m_collect = nullptr;
    std::unordered_map<quint32, Value> m_values;
    BofWriter m_bofWriter = BofWriter::Other;
    bool m_recalcId = false;       // the workbook globals hold a RECALCID record
    int m_sheetIndex = -1;         // the place of the sheet read among the workbook's sheets
    std::vector<bool> m_supBooks;  // SUPBOOK records: whether each is the workbook itself
    std::vector<int> m_xti;        // EXTERNSHEET: the sheet each entry names in this workbook, else -1
    // The values of other sheets, read for the formulas that refer to them;
    // none where the sheet cannot be read.
    std::unordered_map<int, std::optional<std::unordered_map<quint32, Value>>> m_otherValues;
    bool m_textsSaved = false;     // a formula of the sheet has its text result saved
    Saved m_saved = Saved::Unknown;
};

} // namespace

} // namespace WorkbookReader::detail

namespace WorkbookReader {

QString notHeldText() { return QStringLiteral("#公式结果未保存"); }

QString notKnownHeldText() { return QStringLiteral("#公式结果无法确认"); }

QString notKnownWriterText() { return QStringLiteral("#公式结果无法确认(不知写文件的程序)"); }

} // namespace WorkbookReader

namespace WorkbookReader::detail {

WorkbookTable readXlsBytes(const QByteArray &bytes, const Limits &limits)
{
    if (bytes.size() > limits.maxFileBytes)
        failBeyond(Limit::FileBytes, QStringLiteral("the file is larger than %1 bytes").arg(limits.maxFileBytes));
    if (detectFormat(bytes) != Format::Xls)
        fail(ErrorKind::NotAWorkbook, QStringLiteral("not an .xls workbook"));
    bool decrypted = false;
    const QByteArray stream = decryptedBiffStream(
        bytes.startsWith("\xD0\xCF\x11\xE0") ? compoundWorkbookStream(bytes) : bytes, &decrypted);
    // The file's bytes are held beside a stream taken out of them.
    return BiffReader(stream, limits, decrypted, stream.constData() == bytes.constData() ? 0 : bytes.size()).read();
}

} // namespace WorkbookReader::detail
