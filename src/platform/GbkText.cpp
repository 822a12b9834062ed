#include "platform/GbkText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Gbk {

namespace {

// Opening a converter by name costs more than converting a short text: each
// thread keeps one of each, its state cleared before every use (a text that
// ends inside a surrogate pair must not leave it pending for the next one).
QStringEncoder &encoder()
{
    thread_local QStringEncoder e("GBK");
    e.resetState();
    return e;
}

QStringDecoder &decoder()
{
    thread_local QStringDecoder d("GBK");
    d.resetState();
    return d;
}

} // namespace

QByteArray encode(const QString &text)
{
    return encoder().encode(text);
}

QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QString decode(const char *data, qsizetype size)
{
    return decoder().decode(QByteArrayView(data, size));
}

int byteLength(const QString &text)
{
    return int(encode(text).size());
}

bool fits(const QString &text, int maxBytes)
{
    // No UTF-16 unit takes more than two GBK bytes (a character GBK lacks
    // becomes a one-byte substitute), so a short text needs no encoding.
    if (text.size() <= maxBytes / 2)
        return true;
    return byteLength(text) <= maxBytes;
}

QString truncateToBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    QStringEncoder &gbk = encoder();
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // Keep surrogate pairs together.
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray one = gbk.encode(QStringView(text).mid(i, len));
        if (used + one.size() > maxBytes)
            break;
        used += int(one.size());
        i += len;
    }
    return text.left(i);
}

QByteArray truncateBytes(const QByteArray &bytes, int maxBytes)
{
    if (maxBytes <= 0)
        return QByteArray();
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype i = 0;
    while (i < maxBytes) {
        const qsizetype step = (isLeadByte(uchar(bytes[i])) && i + 1 < bytes.size()) ? 2 : 1;
        if (i + step > maxBytes)
            break;
        i += step;
    }
    return bytes.left(i);
}

static QByteArray foldAscii(const QByteArray &bytes, bool lower)
{
    QByteArray out = bytes;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const uchar c = uchar(out[i]);
        if (isLeadByte(c)) {
            ++i; // skip the trail byte
            continue;
        }
        if (lower && c >= 'A' && c <= 'Z')
            out[i] = char(c + 32);
        else if (!lower && c >= 'a' && c <= 'z')
            out[i] = char(c - 32);
    }
    return out;
}

QByteArray asciiLower(const QByteArray &bytes) { return foldAscii(bytes, true); }
QByteArray asciiUpper(const QByteArray &bytes) { return foldAscii(bytes, false); }

} // namespace Gbk
