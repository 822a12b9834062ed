// The program hashes passwords at the interactive cost; the test programs run
// at the least cost (see the test main), so this test makes a hash at the cost
// the program started with and reads the cost back out of the stored text.
#include <gtest/gtest.h>

#include <sodium.h>

#include "support/TestSupport.h"
#include "core/PasswordHash.h"

namespace {

// Puts a hash cost in place for one test and restores the one before.
class CostScope
{
public:
    explicit CostScope(PasswordHash::Cost cost) : m_before(PasswordHash::setCost(cost)) {}
    ~CostScope() { PasswordHash::setCost(m_before); }
    CostScope(const CostScope &) = delete;
    CostScope &operator=(const CostScope &) = delete;

private:
    PasswordHash::Cost m_before;
};

bool hasInteractiveCost(const QString &stored)
{
    const QByteArray text = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(text.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        == 0;
}

} // namespace

TEST(PasswordHashCost, TheProgramStoresHashesAtTheInteractiveCost)
{
    {
        CostScope cost(testing_support::programHashCost());
        const QString stored = PasswordHash::hash("907");
        EXPECT_TRUE(hasInteractiveCost(stored)) << stored.toStdString();
        // The parameters written into the text: Argon2id, 64 MiB, two passes.
        EXPECT_TRUE(stored.startsWith("$argon2id$v=19$m=65536,t=2,p=1$")) << stored.toStdString();
        EXPECT_TRUE(PasswordHash::verify(stored, "907"));
    }
    // The lowered cost of the tests is a different cost, and its hashes verify alike.
    CostScope cost(PasswordHash::Cost::Minimum);
    const QString cheap = PasswordHash::hash("907");
    EXPECT_FALSE(hasInteractiveCost(cheap)) << cheap.toStdString();
    EXPECT_TRUE(PasswordHash::verify(cheap, "907"));
    EXPECT_FALSE(PasswordHash::verify(cheap, "9070"));
}
