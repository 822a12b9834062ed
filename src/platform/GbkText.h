#pragma once
// GBK text: the byte form in which the program's files, limits and archive names
// count text. QString is used everywhere inside; these helpers are the one place
// where text becomes GBK bytes and back.
#include <QByteArray>
#include <QString>

namespace Gbk {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
QString decode(const char *data, qsizetype size);

// Number of GBK bytes the text takes (a Chinese character counts 2).
int byteLength(const QString &text);
// Whether the text's GBK form takes at most `maxBytes`; a text of at most half
// as many characters is not encoded to know it.
bool fits(const QString &text, int maxBytes);

// The longest prefix of `text` whose GBK form fits in `maxBytes`, never splitting a character.
QString truncateToBytes(const QString &text, int maxBytes);
// Same on raw GBK bytes: never leaves a lead byte without its trail byte.
QByteArray truncateBytes(const QByteArray &bytes, int maxBytes);

// True when byte `b` starts a two-byte GBK character.
inline bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// ASCII-only case folding of GBK bytes: two-byte characters are passed over whole,
// so a trail byte that looks like an ASCII letter is left alone.
QByteArray asciiLower(const QByteArray &bytes);
QByteArray asciiUpper(const QByteArray &bytes);

} // namespace Gbk
