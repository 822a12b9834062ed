/*
 * Tests the Gbk text helpers: GBK byte length, the encode/decode round trip, byte-budget checks,
 * truncation on character boundaries, and ASCII case folding that skips double-byte trail bytes.
 * Each test runs a table of cases, and several check two paths against each other, so the helpers
 * cannot drift apart.
 */
#include <gtest/gtest.h>

#include "platform/GbkText.h"

namespace {

// Expected GBK byte count of a UTF-8 literal; "档案A1" is two double-byte characters plus two ASCII
// bytes, so 6.
struct LengthCase
{
    const char *text;
    int bytes;
};

TEST(GbkText, ByteLengthAndRoundTrip)
{
    const LengthCase cases[] = {
        {"", 0}, {"ABC", 3}, {"档案", 4}, {"档案A1", 6}, {"张三 2024-03-16", 15}};
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(Gbk::byteLength(text), c.bytes) << c.text;
        EXPECT_EQ(Gbk::decode(Gbk::encode(text)), text) << c.text;
    }
    EXPECT_EQ(Gbk::encode(QString::fromUtf8("中文")).toHex(), QByteArray("d6d0cec4"));
    // A text ending inside a surrogate pair leaves nothing pending for the next one.
    EXPECT_EQ(Gbk::encode(QString(QChar(0xD83D))), QByteArray());
    EXPECT_EQ(Gbk::encode(QStringLiteral("A")), QByteArray("A"));
}

struct FitCase
{
    QString text;
    int maxBytes;
    bool fits;
};

TEST(GbkText, FitsAgreesWithTheEncodedLength)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two units, one substitute byte
    const FitCase cases[] = {
        {QString(), 0, true},
        {QStringLiteral("ABC"), 3, true},
        {QStringLiteral("ABCD"), 3, false},
        {QString::fromUtf8("档案"), 4, true},
        {QString::fromUtf8("档案"), 3, false},
        {QString::fromUtf8("档案A"), 4, false},
        {QString::fromUtf8("档案A"), 5, true},
        {emoji + emoji, 2, true},
        {emoji + emoji, 1, false},
        {QString(QChar(0x20AC)).repeated(3), 3, true}, // the euro sign is one byte (0x80)
        {QString(QChar(0x20AC)).repeated(3), 2, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Gbk::fits(c.text, c.maxBytes), c.fits) << qPrintable(c.text) << " / " << c.maxBytes;
        // For every case, fits must give the same answer as comparing byteLength with the budget.
        EXPECT_EQ(Gbk::fits(c.text, c.maxBytes), Gbk::byteLength(c.text) <= c.maxBytes) << qPrintable(c.text);
    }
}

struct CutCase
{
    const char *text;
    int maxBytes;
    const char *expected;
};

TEST(GbkText, TruncateNeverSplitsACharacter)
{
    const CutCase cases[] = {
        {"ABCDEF", 4, "ABCD"},
        {"档案管理", 4, "档案"},
        {"档案管理", 5, "档案"},   // the third character would be split
        {"A档案", 2, "A"},
        {"A档案", 3, "A档"},
        {"档案", 0, ""},
        {"档案", 100, "档案"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Gbk::truncateToBytes(QString::fromUtf8(c.text), c.maxBytes), QString::fromUtf8(c.expected))
            << c.text << " / " << c.maxBytes;
        // Cuts the encoded bytes instead of the text; decoding must give the same result as
        // truncateToBytes, so the byte cut must not keep a lead byte without its trail.
        const QByteArray cut = Gbk::truncateBytes(Gbk::encode(QString::fromUtf8(c.text)), c.maxBytes);
        EXPECT_EQ(Gbk::decode(cut), QString::fromUtf8(c.expected)) << c.text << " / " << c.maxBytes;
    }
}

TEST(GbkText, AsciiFoldingLeavesTrailBytesAlone)
{
    EXPECT_EQ(Gbk::asciiLower("ABC.DB"), QByteArray("abc.db"));
    EXPECT_EQ(Gbk::asciiUpper("abc.db"), QByteArray("ABC.DB"));
    // "丄" is 0x81 0x41: its trail byte reads as the ASCII capital 'A'.
    const QByteArray withAsciiTrail = QByteArray("\x81\x41" "AB", 4);
    EXPECT_EQ(Gbk::asciiLower(withAsciiTrail), QByteArray("\x81\x41" "ab", 4));
    EXPECT_EQ(Gbk::decode(QByteArray("\x81\x41", 2)), QString::fromUtf8("丄"));
    const QByteArray lowerTrail = QByteArray("\x81\x61" "ab", 4);
    // Here the trail byte 0x61 reads as 'a', yet asciiUpper must leave it alone and change only
    // the standalone "ab".
    EXPECT_EQ(Gbk::asciiUpper(lowerTrail), QByteArray("\x81\x61" "AB", 4));
}

} // namespace
