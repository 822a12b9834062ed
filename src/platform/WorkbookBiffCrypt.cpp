#include "platform/WorkbookReaderParts.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <array>
#include <memory>
#include <optional>

// An .xls whose records are encrypted (a FILEPASS record in the workbook
// globals). A spreadsheet program that protects a workbook's structure saves
// it encrypted with a password every reader knows, "VelvetSweatshop", and
// opens it without asking; only a workbook saved with a password of the
// user's own needs one. Both RC4 schemes of the BIFF8 format are read:
//
//   RC4 (version 1.1)             MD5 of the password and a salt, a key of
//                                 128 bits for each block
//   RC4 CryptoAPI (version x.2)   SHA-1 of the salt and the password, a key
//                                 of 40 to 128 bits for each block
//
// The key changes every 1024 bytes of the stream; the key stream runs over
// the whole stream (record headers included), but only the data of records
// after FILEPASS are encrypted, save the records that must stay legible
// (BOF, FILEPASS and the few of shared workbooks) and the position of a
// sheet's BOF in its BOUNDSHEET.

namespace WorkbookReader::detail {

namespace {

constexpr quint16 FilePassRecord = 0x002F, EofRecord = 0x000A;
constexpr qsizetype BlockBytes = 1024;
const char16_t DefaultPassword[] = u"VelvetSweatshop";

[[noreturn]] void refused(const QString &why) { fail(ErrorKind::Encrypted, why); }

class Rc4
{
public:
    explicit Rc4(QByteArrayView key)
    {
        for (int i = 0; i < 256; ++i)
            m_s[std::size_t(i)] = quint8(i);
        quint8 j = 0;
        for (int i = 0; i < 256; ++i) {
            j = quint8(j + m_s[std::size_t(i)] + quint8(key[i % key.size()]));
            std::swap(m_s[std::size_t(i)], m_s[j]);
        }
    }
    quint8 next()
    {
        m_i = quint8(m_i + 1);
        m_j = quint8(m_j + m_s[m_i]);
        std::swap(m_s[m_i], m_s[m_j]);
        return m_s[quint8(m_s[m_i] + m_s[m_j])];
    }
    QByteArray apply(QByteArrayView data)
    {
        QByteArray out(data.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < data.size(); ++i)
            out[i] = char(quint8(data[i]) ^ next());
        return out;
    }

private:
    std::array<quint8, 256> m_s{};
    quint8 m_i = 0, m_j = 0;
};

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray passwordBytes()
{
    QByteArray b;
    for (const char16_t *c = DefaultPassword; *c; ++c) {
        b.append(char(*c & 0xFF));
        b.append(char(*c >> 8));
    }
    return b;
}

// The key of each block of 1024 bytes, by one of the two schemes.
class BlockKeys
{
public:
    virtual ~BlockKeys() = default;
    virtual QByteArray key(quint32 block) const = 0;
};

// RC4: H1 = MD5 of 16 times (the first 5 bytes of MD5(password), salt);
// a block's key is MD5(the first 5 bytes of H1, the block's number).
class Rc4Keys : public BlockKeys
{
public:
    explicit Rc4Keys(QByteArrayView salt)
    {
        const QByteArray h0 = QCryptographicHash::hash(passwordBytes(), QCryptographicHash::Md5).left(5);
        QByteArray buffer;
        for (int i = 0; i < 16; ++i)
            buffer += h0 + salt.toByteArray();
        m_h1 = QCryptographicHash::hash(buffer, QCryptographicHash::Md5).left(5);
    }
    QByteArray key(quint32 block) const override
    {
        return QCryptographicHash::hash(m_h1 + le32(block), QCryptographicHash::Md5);
    }

private:
    QByteArray m_h1;
};

// RC4 CryptoAPI: H0 = SHA-1(salt, password); a block's key is the first
// bits of SHA-1(H0, the block's number), a 40-bit key padded to 128 bits.
class CryptoApiKeys : public BlockKeys
{
public:
    CryptoApiKeys(QByteArrayView salt, int keyBits) : m_keyBytes(keyBits / 8)
    {
        m_h0 = QCryptographicHash::hash(salt.toByteArray() + passwordBytes(), QCryptographicHash::Sha1);
    }
    QByteArray key(quint32 block) const override
    {
        QByteArray k = QCryptographicHash::hash(m_h0 + le32(block), QCryptographicHash::Sha1).left(m_keyBytes);
        if (m_keyBytes == 5)
            k.append(QByteArray(11, '\0'));
        return k;
    }

private:
    QByteArray m_h0;
    int m_keyBytes;
};

// Whether the verifier decrypted with the key of block 0 hashes to the
// verifier's hash decrypted after it.
bool verifies(const BlockKeys &keys, QByteArrayView verifier, QByteArrayView verifierHash,
              QCryptographicHash::Algorithm algorithm)
{
    Rc4 rc4(keys.key(0));
    const QByteArray clear = rc4.apply(verifier);
    const QByteArray hash = rc4.apply(verifierHash);
    return QCryptographicHash::hash(clear, algorithm) == hash;
}

// The key stream at any position of the stream, positions asked in order.
class KeyStream
{
public:
    explicit KeyStream(const BlockKeys &keys) : m_keys(keys) {}
    void decrypt(QByteArray &stream, qsizetype from, qsizetype to)
    {
        char *p = stream.data();
        for (qsizetype at = from; at < to; ++at) {
            const quint32 block = quint32(at / BlockBytes);
            if (!m_rc4 || block != m_block) {
                m_rc4.emplace(m_keys.key(block));
                m_block = block;
                m_at = qsizetype(block) * BlockBytes;
            }
            while (m_at < at) {
                m_rc4->next();
                ++m_at;
            }
            p[at] = char(quint8(p[at]) ^ m_rc4->next());
            ++m_at;
        }
    }

private:
    const BlockKeys &m_keys;
    std::optional<Rc4> m_rc4;
    quint32 m_block = 0;
    qsizetype m_at = 0;
};

// Records whose data are never encrypted.
bool keptLegible(quint16 type)
{
    switch (type) {
    case 0x0809: // BOF
    case 0x002F: // FILEPASS
    case 0x0194: // USREXCL
    case 0x0195: // FILELOCK
    case 0x00E1: // INTERFACEHDR
    case 0x0196: // RRDINFO
    case 0x0138: // RRDHEAD
        return true;
    default:
        return false;
    }
}

quint16 u16(QByteArrayView b, qsizetype at) { return qFromLittleEndian<quint16>(b.data() + at); }
quint32 u32(QByteArrayView b, qsizetype at) { return qFromLittleEndian<quint32>(b.data() + at); }

// The keys of the FILEPASS record's scheme for the default password;
// refused when the workbook needs another one.
std::unique_ptr<BlockKeys> keysFor(QByteArrayView filePass)
{
    const auto tooShort = [] { fail(ErrorKind::Damaged, QStringLiteral("BIFF stream: a FILEPASS record is too short")); };
    if (filePass.size() < 2)
        tooShort();
    if (u16(filePass, 0) != 1)
        refused(QStringLiteral("the workbook is protected by a password (XOR obfuscation)"));
    if (filePass.size() < 6)
        tooShort();
    const quint16 major = u16(filePass, 2), minor = u16(filePass, 4);
    if (major == 1 && minor == 1) {
        if (filePass.size() < 6 + 48)
            tooShort();
        auto keys = std::make_unique<Rc4Keys>(filePass.sliced(6, 16));
        if (!verifies(*keys, filePass.sliced(22, 16), filePass.sliced(38, 16), QCryptographicHash::Md5))
            refused(QStringLiteral("the workbook asks for a password to open"));
        return keys;
    }
    if (major >= 2 && major <= 4 && minor == 2) {
        // Flags, the header's size, the header (its algorithm and key size
        // among its fields), then the verifier: salt size, salt, verifier,
        // hash size, hash.
        if (filePass.size() < 14)
            tooShort();
        const qint64 headerSize = u32(filePass, 10);
        const qint64 verifierAt = 14 + headerSize;
        if (headerSize < 32 || filePass.size() < verifierAt + 4 + 16 + 16 + 4 + 20)
            tooShort();
        const quint32 algorithm = u32(filePass, 14 + 8);
        quint32 keyBits = u32(filePass, 14 + 16);
        if (keyBits == 0)
            keyBits = 40;
        if (algorithm != 0x6801 || keyBits < 40 || keyBits > 128 || keyBits % 8)
            refused(QStringLiteral("the workbook is encrypted in a way this reader does not read"));
        if (u32(filePass, verifierAt) != 16)
            tooShort();
        auto keys = std::make_unique<CryptoApiKeys>(filePass.sliced(verifierAt + 4, 16), int(keyBits));
        if (!verifies(*keys, filePass.sliced(verifierAt + 20, 16), filePass.sliced(verifierAt + 40, 20),
                      QCryptographicHash::Sha1))
            refused(QStringLiteral("the workbook asks for a password to open"));
        return keys;
    }
    refused(QStringLiteral("the workbook is encrypted in a way this reader does not read"));
}

} // namespace

QByteArray decryptedBiffStream(const QByteArray &stream, bool *decrypted)
{
    *decrypted = false;
    // FILEPASS stands in the workbook globals, before their EOF.
    qsizetype at = 0;
    qsizetype filePassAt = -1;
    while (stream.size() - at >= 4) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        if (stream.size() - at - 4 < length)
            break; // the reader tells what is cut short
        if (type == FilePassRecord) {
            filePassAt = at;
            break;
        }
        at += 4 + length;
        if (type == EofRecord)
            break;
    }
    if (filePassAt < 0)
        return stream;
    const std::unique_ptr<BlockKeys> keys =
        keysFor(QByteArrayView(stream).sliced(filePassAt + 4, u16(stream, filePassAt + 2)));
    QByteArray out = stream;
    KeyStream keyStream(*keys);
    at = filePassAt + 4 + u16(stream, filePassAt + 2);
    while (out.size() - at >= 4) {
        const quint16 type = u16(out, at);
        const qsizetype begin = at + 4;
        const qsizetype end = std::min(out.size(), begin + u16(out, at + 2));
        if (!keptLegible(type))
            keyStream.decrypt(out, type == 0x0085 ? std::min(end, begin + 4) : begin, end); // BOUNDSHEET keeps its position
        at = end;
    }
    *decrypted = true;
    return out;
}

} // namespace WorkbookReader::detail
