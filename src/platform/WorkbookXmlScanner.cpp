/*
 * Reads an XML part chunk by chunk and turns it into UTF-8 bytes for the scanner, with the checks
 * behind start and end tags and small byte helpers for the handlers. take() handles each chunk.
 * The first chunk picks the encoding; a chosen decoder transcodes every later chunk; append() then
 * drops the already scanned prefix of the buffer. findFrom() and tagEnd() record in m_resume how
 * far a failed search got, so the next chunk continues from there instead of rescanning. Each rule
 * broken goes through damaged(), which is declared noreturn and ends the read.
 */
#include "platform/WorkbookXmlScanner.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/WorkbookReaderParts.h"

namespace WorkbookReader::detail {

namespace {

// The part after the last ':', so "x:row" gives "row"; a name with no prefix comes back whole.
std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Letters, '_' and ':' begin a name; digits, '-' and '.' may follow.
// Characters beyond ASCII are taken as letters.
bool nameStart(unsigned char c)
{
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

// An empty name fails. The first byte must be a name start, and every byte must be a name start, a
// digit, '-' or '.'. Multi-byte UTF-8 passes byte by byte, since each of its bytes is 0x80 or
// above.
bool validName(std::string_view name)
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

// "_x000D_" and the like decoded.
QString decodeEscapes(const QString &s)
{
    // Without "_x" there is nothing to decode, and the string is returned as it came.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape spans seven positions: '_', 'x', four characters and '_'. For "_x000D_" at i,
        // s[i + 6] is the closing '_' and "000D" gives U+000D. i += 6 plus the loop's ++i then
        // lands just past the escape.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            // toUInt fails on anything but hex digits; the '_' is then copied as an ordinary
            // character and the scan goes on at the next one.
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                // Four hex digits fit one UTF-16 unit, so the value becomes a single QChar.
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

// Only space, tab, CR and LF count as blanks; an all-blank input ends empty.
std::string_view trimmedBytes(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// " +42 " gives 42, while "-1", "4x" and "" give -1. More than ten digits are rejected before the
// loop, so v cannot overflow qint64. "2147483648" has ten digits but exceeds INT_MAX, so it also
// gives -1.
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

// The bytes are searched for an escape first, which is cheaper than searching the text.
QString stringText(std::string_view bytes)
{
    // An escape is all ASCII, so it shows as the same bytes in the UTF-8 input as in the decoded
    // text.
    return bytes.find("_x") == std::string_view::npos ? utf8Text(bytes) : decodeEscapes(utf8Text(bytes));
}

void XmlScanner::damaged(const QString &why) const
{
    // The message names the part, so a failure in a package of several parts says which one broke.
    fail(ErrorKind::Damaged, QStringLiteral("part %1 is not well-formed XML: %2").arg(m_part, why));
}

void XmlScanner::declaresDocumentType() const
{
    fail(ErrorKind::Damaged, QStringLiteral("part %1 declares a document type").arg(m_part));
}

void XmlScanner::take(const char *data, qsizetype size)
{
    // The encoding is chosen from the first chunk alone, so a byte order mark or declaration must
    // lie wholly within it.
    if (m_first) {
        m_first = false;
        chooseEncoding(std::string_view(data, std::size_t(size)));
    }
    if (m_decoder) {
        // QStringDecoder keeps its state between calls, so a character split across two chunks
        // still decodes whole.
        const QString text = (*m_decoder)(QByteArrayView(data, size));
        if (m_decoder->hasError())
            damaged(QStringLiteral("its characters do not match its encoding"));
        // The scanner works only on UTF-8 from here on, whatever the part's own encoding.
        const QByteArray utf8 = text.toUtf8();
        append(utf8.constData(), utf8.size());
    } else {
        append(data, size);
    }
}

void XmlScanner::decode(std::string_view raw, std::string &out, bool attribute) const
{
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '&') {
            const std::size_t semi = raw.find(';', i + 1);
            // A reference may span at most 12 bytes from '&' to ';'; a longer or unterminated one
            // is damage. textCut in the header relies on this same limit.
            if (semi == std::string_view::npos || semi - i > 12)
                damaged(QStringLiteral("an & begins no reference"));
            appendReference(raw.substr(i + 1, semi - i - 1), out);
            i = semi + 1;
        } else if (c == '\r') {
            // CR LF and a lone CR both become one line end: "\n" in text, a space in an attribute
            // value.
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
            // A plain run is copied in one append rather than byte by byte.
            out.append(raw.data() + i, j - i);
            i = j;
        }
    }
}

void XmlScanner::chooseEncoding(std::string_view head)
{
    const auto starts = [&](std::string_view prefix) { return head.substr(0, prefix.size()) == prefix; };
    // A UTF-8 mark needs no decoder. The three bytes are dropped in append() once all of them have
    // arrived.
    if (starts("\xEF\xBB\xBF")) {
        m_skipBom = true;
        return;
    }
    // A BOM gives the byte order; without one, a declaration whose first character is preceded by
    // a zero byte is big-endian, and one followed by a zero byte is little-endian.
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
    // With no mark and no declaration, the part is read as UTF-8.
    if (!starts("<?xml"))
        return;
    // When "?>" is not in this first chunk, end is npos and decl is the whole chunk.
    const std::size_t end = head.find("?>");
    const std::string_view decl = head.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return;
    // The value's quote may be either kind, and the value ends at the next quote of the same kind.
    std::size_t q = decl.find_first_of("\"'", at);
    if (q == std::string_view::npos)
        return;
    const std::size_t close = decl.find(decl[q], q + 1);
    if (close == std::string_view::npos)
        return;
    // Case and surrounding blanks are dropped, so " UTF-8 " and "utf8" both count as UTF-8.
    const QByteArray name = QByteArray(decl.data() + q + 1, qsizetype(close - q - 1)).trimmed().toLower();
    if (name == "utf-8" || name == "utf8")
        return;
    // Any other name goes to QStringDecoder. A name it does not know leaves it invalid, which ends
    // the read.
    m_decoder.emplace(name.constData());
    if (!m_decoder->isValid())
        damaged(QStringLiteral("its encoding %1 is unknown").arg(QString::fromLatin1(name)));
    // The declaration itself is ASCII in any encoding it may name here.
}

void XmlScanner::append(const char *data, qsizetype size)
{
    // Bytes before m_pos are already scanned, so they are dropped before new bytes come. m_resume
    // moves back by the same amount, clamped at zero. Views given to the handler in earlier calls
    // point into this buffer and do not survive the erase.
    if (m_pos > 0) {
        m_buffer.erase(0, m_pos);
        m_resume -= std::min(m_resume, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data, std::size_t(size));
    // Until three bytes are in, m_skipBom stays set, and between() stays false.
    if (m_skipBom && m_buffer.size() >= 3) {
        m_buffer.erase(0, 3);
        m_skipBom = false;
    }
}

std::size_t XmlScanner::findFrom(std::size_t from, std::string_view what)
{
    // The search never restarts before the point where an earlier failed search stopped.
    const std::size_t start = std::max(from, m_resume);
    const std::string_view b(m_buffer);
    const std::size_t at = what.size() == 1 ? b.find(what.front(), start) : b.find(what, start);
    if (at == std::string_view::npos)
        m_resume = m_buffer.size() >= what.size() ? m_buffer.size() - what.size() + 1 : 0;
    return at;
}

std::size_t XmlScanner::tagEnd(std::size_t from)
{
    // m_resume and m_quote carry the scan across chunks, so a quote opened in one chunk is still
    // honoured in the next.
    std::size_t i = std::max(from + 1, m_resume);
    const char *b = m_buffer.data();
    for (; i < m_buffer.size(); ++i) {
        const char c = b[i];
        // Inside a quoted value, a '>' does not end the tag.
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
            // An unquoted '<' before the closing '>' means the tag was never closed.
            damaged(QStringLiteral("a tag holds a <"));
        }
    }
    // Every byte so far has been checked; m_quote keeps any quote still open.
    m_resume = i;
    return std::string_view::npos;
}

void XmlScanner::appendReference(std::string_view ref, std::string &out) const
{
    // With no document type allowed, only the five predefined entities exist.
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
        // Only a lowercase 'x' marks hex, so "&#x41;" and "&#65;" both give 'A', while "&#X41;"
        // fails in from_chars.
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // A reference with no digits, with trailing junk, or with a value too large for uint32
        // fails. So do NUL, surrogates, anything beyond U+10FFFF, U+FFFE, U+FFFF and control
        // characters other than tab, LF and CR.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || code == 0
            || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF
            || (code < 0x20 && code != 0x9 && code != 0xA && code != 0xD))
            damaged(QStringLiteral("a character reference names no character"));
        // Standard UTF-8 encoding. Example: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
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

std::string_view XmlScanner::textOf(std::string_view raw)
{
    // With no element open, the text lies before or after the root. It may hold only blanks, and
    // nothing is handed on.
    if (m_open.empty()) {
        for (const char c : raw)
            if (!blank(c))
                damaged(QStringLiteral("text lies outside the root element"));
        return {};
    }
    // Text with no reference and no CR is returned as a view into the buffer, without a copy.
    if (raw.find('&') == std::string_view::npos && raw.find('\r') == std::string_view::npos)
        return raw;
    // m_scratch is reused, so the returned view lasts only until the next decoded text.
    m_scratch.clear();
    decode(raw, m_scratch, false);
    return m_scratch;
}

std::string_view XmlScanner::readStartTag(std::string_view tag)
{
    std::size_t i = 0;
    // The tag name ends at the first blank; the attributes follow it.
    while (i < tag.size() && !blank(tag[i]))
        ++i;
    const std::string_view name = tag.substr(0, i);
    if (!validName(name))
        damaged(QStringLiteral("a tag has no valid name"));
    // startTag uses this length to push the qualified name onto m_open.
    m_nameLength = name.size();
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
        // Each attribute needs a blank before it, so a="1"b="2" fails.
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
        // The value ends at the next quote of the kind that opened it, so the other kind may
        // appear inside it.
        const std::size_t close = tag.find(quote, i + 1);
        if (close == std::string_view::npos)
            damaged(QStringLiteral("an attribute value is not closed"));
        const std::string_view raw = tag.substr(i + 1, close - i - 1);
        i = close + 1;
        std::size_t at = std::string::npos, size = 0;
        // A value with no reference, line end or tab stays a view into the tag itself; only the
        // rest are decoded into m_values.
        if (std::any_of(raw.begin(), raw.end(), [](char c) { return c == '&' || c == '\r' || c == '\n' || c == '\t'; })) {
            at = m_values.size();
            decode(raw, m_values, true);
            size = m_values.size() - at;
        }
        // At most 1000 attributes are allowed on one tag.
        if (m_pending.size() >= 1000)
            damaged(QStringLiteral("a tag has too many attributes"));
        m_pending.push_back({attrName, raw, at, size});
    }
    // Views into m_values are taken only now that it is complete; a view taken earlier could
    // dangle once m_values grew and reallocated.
    for (const auto &p : m_pending)
        m_attributes.push_back(
            {p.name, p.at == std::string::npos ? p.raw : std::string_view(m_values).substr(p.at, p.size)});

    // Once the root has closed, any further start tag is a second root.
    if (m_open.empty() && m_rootClosed)
        damaged(QStringLiteral("a second root element"));
    // The depth is checked before startTag pushes the name, so at most 10000 elements are ever
    // open.
    if (m_open.size() >= 10000)
        damaged(QStringLiteral("elements nest too deep"));
    return localName(name);
}

std::string_view XmlScanner::readEndTag(std::string_view name)
{
    // Names are compared with their prefix, so "</x:row>" must close "x:row". Blanks before the
    // '>' were already trimmed by the caller.
    if (m_open.empty() || !same(m_open.back(), name))
        damaged(QStringLiteral("a closing tag does not match the opened one"));
    m_open.pop_back();
    // Once the last open element closes, the root counts as closed, for finish() and for any later
    // start tag.
    if (m_open.empty())
        m_rootClosed = true;
    return localName(name);
}

} // namespace WorkbookReader::detail
