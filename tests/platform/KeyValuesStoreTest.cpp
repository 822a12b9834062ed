// The store of the listed records' primary key values: every run it kept is
// given back whole, byte for byte, however many pieces it grew into, and a
// run longer than the next piece is kept whole too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/KeyValues.h"

namespace {

// A run of `size` bytes that tells its number apart from its neighbours'.
std::string runOf(int number, std::size_t size)
{
    std::string run(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        run[i] = char((number * 31 + int(i)) & 0xff);
    return run;
}

TEST(KeyValuesStoreTest, GivesEveryRunBackWholeAcrossItsPieces)
{
    // Runs of many lengths, some straddling where a piece would end, one
    // far longer than any piece before it, and empty ones.
    const std::size_t sizes[] = {17, 1, 4095, 0, 33, 9000, 70000, 17, 3, 250000, 5};
    KeyValues::Store store;
    EXPECT_TRUE(store.empty());
    std::vector<std::pair<quint32, std::string>> kept;
    // Mostly runs of 17 bytes, as a number's text is kept; every 97th of
    // another length.
    for (int n = 0; n < 40000; ++n) {
        const std::string run = runOf(n, n % 97 == 0 ? sizes[std::size_t(n / 97) % std::size(sizes)] : 17);
        const quint32 at = store.add(run);
        ASSERT_NE(at, 0u);
        kept.emplace_back(at, run);
    }
    for (const auto &[at, run] : kept)
        ASSERT_EQ(std::string(store.at(at), run.size()), run) << "run named " << at;
    EXPECT_FALSE(store.empty());

    store.clear();
    EXPECT_TRUE(store.empty());
    const std::string again = runOf(7, 20);
    EXPECT_EQ(std::string(store.at(store.add(again)), again.size()), again);
}

} // namespace
