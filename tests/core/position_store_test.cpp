// The position list's store: entries in blocks, removal anywhere, and type-ahead over the texts.
#include "search/PositionStore.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zebrin {
namespace {

// Random appends and removals, checked against a plain vector after every step, across many
// block boundaries.
TEST(PositionStore, AppendAndEraseAnywhereAsAVectorDoes) {
    std::mt19937 random(7);
    PositionStore store;
    std::vector<std::int32_t> model;
    for (int step = 0; step < 40000; ++step) {
        const bool erase = !model.empty() && random() % 3 == 0;
        if (erase) {
            const std::size_t at = random() % model.size();
            store.erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const auto value = static_cast<std::int32_t>(random());
            store.push_back(value);
            model.push_back(value);
        }
        ASSERT_EQ(store.size(), model.size());
        if (!model.empty()) {
            const std::size_t probe = random() % model.size();
            ASSERT_EQ(store[probe], model[probe]) << "at " << probe << " after step " << step;
        }
    }
    EXPECT_EQ(store.toVector(), model);
    // Emptied from the front, block by block.
    while (!model.empty()) {
        store.erase(0);
        model.erase(model.begin());
        if (!model.empty()) {
            ASSERT_EQ(store[0], model[0]);
        }
    }
    EXPECT_TRUE(store.empty());
    EXPECT_THROW((void)store[0], std::out_of_range);
    EXPECT_THROW(store.erase(0), std::out_of_range);
}

TEST(PositionStore, FindsTheFirstEntryWhoseTextBeginsWithThePrefix) {
    const PositionStore store(
        {-1, 250, 25, 2500, 0, 3, 2147483647, -2147483647 - 1, 99999, 1000000000});
    struct Case {
        std::string prefix;
        std::size_t from;
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {"25", 0, 1},          {"25", 2, 2},         {"25", 4, 1}, // going round past the end
        {"2500", 0, 3},        {"25000", 0, {}},     {"0", 0, 4},
        {"00", 0, {}},         {"03", 0, {}},        {"-", 0, 0},
        {"-", 1, 7},           {"-1", 0, 0},         {"-0", 0, {}},
        {"-2147483648", 0, 7}, {"2147483647", 0, 6}, {"21474836470", 0, {}},
        {"1", 0, 9},           {"", 3, 3},           {"9x", 0, {}},
        {"+3", 0, {}},         {"3", 99, 5}, // a start past the end goes round
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.findTextPrefix(c.prefix, c.from), c.found)
            << "'" << c.prefix << "' from " << c.from;
    EXPECT_EQ(PositionStore().findTextPrefix("", 0), std::nullopt);
}

// Every text prefix of every entry finds that entry, checked against the texts themselves.
TEST(PositionStore, PrefixSearchAgreesWithTheEntryTexts) {
    std::mt19937 random(3);
    std::vector<std::int32_t> values;
    for (int i = 0; i < 3000; ++i)
        values.push_back(static_cast<std::int32_t>(random()) >> (random() % 31));
    const PositionStore store(values);
    for (std::size_t i = 0; i < values.size(); i += 7) {
        const std::string text = std::to_string(values[i]);
        for (std::size_t n = 1; n <= text.size(); ++n) {
            const std::string prefix = text.substr(0, n);
            std::optional<std::size_t> expected;
            for (std::size_t k = 0; k < values.size() && !expected; ++k) {
                const std::size_t at = (i + k) % values.size();
                if (std::to_string(values[at]).rfind(prefix, 0) == 0)
                    expected = at;
            }
            ASSERT_EQ(store.findTextPrefix(prefix, i), expected) << prefix;
        }
    }
}

} // namespace
} // namespace zebrin
