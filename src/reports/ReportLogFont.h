#pragma once
// A cell's font as templates store it: the 60-byte logical-font record
// (height, width, escapement, orientation, weight as int32; italic, underline,
// strike-out, character set, output precision, clip precision, quality, pitch
// and family as bytes; a 32-byte zero-terminated GBK face name). The bytes are
// kept exactly as read so that an unchanged template saves back unchanged;
// toQFont() turns the record into the font Qt draws with.
#include <QFont>
#include <QString>
#include <array>

class ReportLogFont
{
public:
    static constexpr int Size = 60;
    static constexpr int FaceNameSize = 32;
    static constexpr int DefaultCharSet = 1;

    ReportLogFont() { m_bytes.fill(0); }
    // The font of a new cell: face "宋体", default character set and the height
    // of 12 points on a screen of `dpiY` pixels per inch (-16 at 96).
    static ReportLogFont defaultFont(int dpiY);
    static ReportLogFont fromBytes(const char *data);
    // The record nearest to a Qt font (for the font dialog of the designer).
    static ReportLogFont fromQFont(const QFont &font);

    const std::array<unsigned char, Size> &bytes() const { return m_bytes; }
    const char *data() const { return reinterpret_cast<const char *>(m_bytes.data()); }

    int height() const { return int32At(0); }
    void setHeight(int v) { setInt32At(0, v); }
    int width() const { return int32At(4); }
    int escapement() const { return int32At(8); }
    int orientation() const { return int32At(12); }
    int weight() const { return int32At(16); }
    void setWeight(int v) { setInt32At(16, v); }
    bool italic() const { return m_bytes[20] != 0; }
    void setItalic(bool on) { m_bytes[20] = on ? 1 : 0; }
    bool underline() const { return m_bytes[21] != 0; }
    void setUnderline(bool on) { m_bytes[21] = on ? 1 : 0; }
    bool strikeOut() const { return m_bytes[22] != 0; }
    void setStrikeOut(bool on) { m_bytes[22] = on ? 1 : 0; }
    int charSet() const { return m_bytes[23]; }
    void setCharSet(int v) { m_bytes[23] = static_cast<unsigned char>(v); }

    // The face name up to its terminator (at most 31 GBK bytes are stored).
    QString faceName() const;
    void setFaceName(const QString &name);

    // Character height in pixels: -height for a negative height (character
    // height), the em of a cell that tall for a positive one (cell height), 16
    // for 0; kept between 1 and 4096.
    int pixelSize() const;
    // Qt font: pixel size, weight, italic, underline, strike-out, and the face
    // name with the installed CJK family behind it.
    QFont toQFont() const;

    bool operator==(const ReportLogFont &other) const { return m_bytes == other.m_bytes; }

private:
    int int32At(int offset) const;
    void setInt32At(int offset, int v);

    std::array<unsigned char, Size> m_bytes;
};
