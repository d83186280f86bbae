// A tune whose file lacks bytes its song plays, as some files were archived: still recognised at
// the address its file gives, ending where its bytes end, and marked incomplete with the patterns
// that are not all there.
#include "ModuleMaker.h"
#include "image/AddressMap.h"
#include "tune/CmcModule.h"
#include "tune/CmcPatterns.h"
#include "tune/SongFlow.h"

#include <gtest/gtest.h>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kShortPattern;
using test::note;
using test::pause;
using test::Row;

TEST(IncompleteTune, TheMissingPatternsAreNamed) {
    // Three patterns of 5, 6 and 5 bytes from $300; the song plays all three.
    const Bytes second = {0x01, note(3), pause(8), note(4), pause(2), test::kEnd};
    const Bytes module = test::makeModule({kShortPattern, second, kShortPattern}, {{0, 1, 2}});
    const auto size = static_cast<std::int64_t>(module.size());
    struct Case {
        const char* what;
        std::int64_t kept;                // bytes of the module the file holds
        std::vector<std::size_t> missing; // the patterns not all there
    };
    const Case cases[] = {
        {"whole", size, {}},
        {"the last pattern cut", size - 2, {2}},
        {"the last pattern gone", size - 5, {2}},
        {"the last two cut", 0x300 + 5 + 3, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file's header tells the bytes it holds: it was archived so.
        const Bytes file =
            test::loadFile(test::kModuleAt, Bytes(module.begin(), module.begin() + c.kept));
        const auto m = recogniseCmcModule(file, ImageOffset(6), mapAddresses(file));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->address.value, test::kModuleAt);
        EXPECT_EQ(m->length, c.kept);
        std::vector<std::size_t> missing;
        for (std::size_t k = 0; k < m->incomplete.size(); ++k)
            if (m->incomplete[k])
                missing.push_back(k);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(m->complete(), c.missing.empty());
    }
}

// A module in memory whose bytes are all there is complete.
TEST(IncompleteTune, AModuleInMemoryIsCompleteWhereItsBytesAreThere) {
    const Bytes module = test::makeModule({kShortPattern, kShortPattern}, {{0, 1}});
    const Bytes memory = test::memoryWith({{test::kModuleAt, module}});
    const auto m = recogniseCmcModule(memory, test::kModuleAt);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->complete());
}

// Only a pattern the song plays, as the routine runs it, is missed where the file lacks it: one on
// a row the song jumps over, or after a stop that starts no song, is not. The song's time is that
// of the rows it plays.
TEST(IncompleteTune, APatternOnARowTheSongNeverPlaysIsNotMissed) {
    // The module maker's tempo: a row of 64 pattern rows is 384 play calls.
    constexpr std::int64_t kRow = 6 * 64;
    struct Case {
        const char* what;
        std::vector<Row> song;
        std::vector<std::size_t> played; // the patterns the song plays
        std::int64_t calls;              // the first song's play calls
    };
    const Case cases[] = {
        {"every row played", {{0}, {1}, {2}}, {0, 1, 2}, 3 * kRow},
        {"down over a row", {{0}, {0xBF, 2}, {2}, {1}, {0x8F}}, {0, 1}, 2 * kRow},
        {"up back before a row", {{0}, {1}, {0xAF, 2}, {2}}, {0, 1}, 2 * kRow},
        {"after a stop that starts no song", {{0}, {1}, {0x80}, {2}}, {0, 1}, 2 * kRow},
        {"a jump over a row", {{0}, {0x9F, 3}, {2}, {1}, {0x8F}}, {0, 1}, 2 * kRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three patterns of 5 bytes from $300; the file lacks the third.
        const Bytes module =
            test::makeModule({kShortPattern, kShortPattern, kShortPattern}, c.song);
        const Bytes file =
            test::loadFile(test::kModuleAt, Bytes(module.begin(), module.begin() + 0x300 + 10));

        std::vector<std::size_t> played;
        const cmc::FixedPart f = cmc::readFixedPart(module.data());
        for (std::size_t k = 0; k < f.played.size(); ++k)
            if (f.played[k])
                played.push_back(k);
        EXPECT_EQ(played, c.played);

        const auto m = recogniseCmcModule(file, ImageOffset(6), mapAddresses(file));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->length, 0x300 + 10);
        const bool thirdPlayed = c.played.size() == 3;
        EXPECT_EQ(m->incomplete.test(2), thirdPlayed);
        EXPECT_EQ(m->incomplete.count(), thirdPlayed ? 1u : 0u);
        EXPECT_EQ(m->complete(), !thirdPlayed);

        const std::vector<SongRun> runs = songRuns(module.data(), CmcLayout::Mono);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs[0].calls, c.calls);
    }
}

} // namespace
} // namespace zebrin
