#pragma once
// The byte scanner over the large parts of an .xlsx package (the worksheet
// and the shared strings, the parts that grow with the sheet). It reads
// their UTF-8 bytes as they come out of the zip entry: it finds the tags with
// memchr, hands their local names and raw attributes to a handler, and
// decodes character references only in the texts that hold any. The handler
// gathers a cell's text as bytes and makes one QString of it when the cell
// ends.
//
// What it checks is what a well-formed part needs: tags closed in the order
// opened, one root element, quoted attribute values, known entities and
// valid character references, nothing but blanks outside the root, no
// document type declaration. A part in another encoding (a byte order mark
// or the declaration says so) is turned into UTF-8 first. What is wrong ends
// the read with a Damaged failure (WorkbookReaderParts.h).
//
// A handler has three members:
//   void start(std::string_view localName, const XmlScanner::Attributes &)
//   void end(std::string_view localName)
//   void text(std::string_view utf8)   (a text may come in several calls)
#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace WorkbookReader::detail {

// Whether two names are the same; written out, as names are a few
// characters and compared a few times a cell.
inline bool same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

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

    // Whether the scanner stands between two tokens of a UTF-8 part, all it
    // was given scanned: a scanner made by continued() may take over there.
    bool between() const { return !m_first && !m_skipBom && !m_decoder && m_pos == m_buffer.size(); }
    // A scanner that goes on from where this one stands (between()), with the
    // same elements open, for bytes that follow those this one was given.
    XmlScanner continued() const
    {
        XmlScanner next(m_part);
        next.m_first = false;
        next.m_rootClosed = m_rootClosed;
        next.m_open = m_open;
        return next;
    }
    // Whether this scanner stands between two tokens with the same elements
    // open as `other`.
    bool sameState(const XmlScanner &other) const
    {
        return between() && m_rootClosed == other.m_rootClosed && m_open == other.m_open;
    }

    // Scans what `data` completes; the handler hears every whole token.
    template <typename Handler>
    void feed(const char *data, qsizetype size, Handler &handler)
    {
        take(data, size);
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
    void decode(std::string_view raw, std::string &out, bool attribute) const;

private:
    [[noreturn]] void damaged(const QString &why) const;
    [[noreturn]] void declaresDocumentType() const;

    // Adds the bytes to the buffer, in UTF-8.
    void take(const char *data, qsizetype size);
    void chooseEncoding(std::string_view head);
    void append(const char *data, qsizetype size);
    // Where `what` ends in the buffer from `from`; npos when it has not come yet.
    std::size_t findFrom(std::size_t from, std::string_view what);
    // The '>' that ends the start tag at `from`, quotes honoured.
    std::size_t tagEnd(std::size_t from);
    // Checks text outside any element and decodes text inside one; the
    // text to hand on (empty outside the root).
    std::string_view textOf(std::string_view raw);
    // Reads a start tag's name and attributes (into m_attributes); the local name.
    std::string_view readStartTag(std::string_view tag);
    // Checks an end tag against the open element; its local name.
    std::string_view readEndTag(std::string_view name);
    void appendReference(std::string_view ref, std::string &out) const;

    // A text not ended yet is handed on once this much of it came.
    static constexpr std::size_t TextPieceBytes = 65536;
    // Where the text from m_pos to the end of `b` may be cut: before a
    // reference that may go on in the next bytes, and before a "\r" that a
    // "\n" may follow (the two are one line end).
    std::size_t textCut(std::string_view b) const
    {
        // A reference is at most 12 bytes from its '&' to its ';'.
        std::size_t cut = b.size();
        const std::size_t tail = std::max(m_pos, b.size() - std::min<std::size_t>(b.size(), 12));
        const std::size_t amp = b.substr(tail).rfind('&');
        if (amp != std::string_view::npos && b.find(';', tail + amp) == std::string_view::npos)
            cut = tail + amp;
        if (cut > m_pos && b[cut - 1] == '\r')
            --cut;
        return cut;
    }

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static std::string_view trimRight(std::string_view s)
    {
        while (!s.empty() && blank(s.back()))
            s.remove_suffix(1);
        return s;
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
                        // A long text goes on to the handler in pieces as it
                        // comes, so that it is never held whole.
                        const std::size_t cut = b.size() - m_pos >= TextPieceBytes ? textCut(b) : m_pos;
                        if (cut > m_pos) {
                            const std::string_view text = textOf(b.substr(m_pos, cut - m_pos));
                            if (!m_open.empty())
                                handler.text(text);
                            m_pos = cut;
                        }
                        m_resume = b.size();
                        return;
                    }
                    lt = b.size();
                }
                const std::string_view text = textOf(b.substr(m_pos, lt - m_pos));
                if (!m_open.empty())
                    handler.text(text);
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
                handler.end(readEndTag(trimRight(b.substr(m_pos + 2, end - m_pos - 2))));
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
                    declaresDocumentType();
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

    template <typename Handler>
    void startTag(std::string_view tag, Handler &handler)
    {
        const bool empty = !tag.empty() && tag.back() == '/';
        if (empty)
            tag.remove_suffix(1);
        const std::string_view local = readStartTag(tag);
        const bool root = m_open.empty();
        handler.start(local, m_attributes);
        if (empty) {
            handler.end(local);
            m_rootClosed = m_rootClosed || root;
        } else {
            m_open.emplace_back(tag.substr(0, m_nameLength));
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
    std::size_t m_nameLength = 0;    // of the start tag read last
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

// The value of the attribute of that name ("" when there is none).
inline std::string_view attributeValue(const XmlScanner::Attributes &attributes, std::string_view name)
{
    for (const auto &a : attributes)
        if (same(a.name, name))
            return a.value;
    return {};
}

// ---- what the handlers make of the bytes ----

// The bytes without the blanks around them.
std::string_view trimmedBytes(std::string_view s);
// A whole number from 0 to INT_MAX (blanks around it allowed); -1 otherwise.
int indexOf(std::string_view text);
inline QString utf8Text(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }
// A string value with its "_xHHHH_" escapes (characters OOXML strings write
// as escapes) decoded.
QString stringText(std::string_view bytes);

} // namespace WorkbookReader::detail
