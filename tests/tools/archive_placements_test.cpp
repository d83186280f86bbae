// The recogniser on all the archive's tunes in the measuring tool's three placements (seed 0): how
// many come out exact, whole, short, long, cut, at a wrong address or not at all, judged by the
// judge that shares nothing with the recogniser. The counts are the measured ones: a change to
// how patterns are counted, where the first may start or how room before it is read moves them.
#include "Placements.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <array>

namespace zebrin::tools {
namespace {

using Counts = std::array<int, kOutcomes>;

TEST(ArchivePlacements, EachPlacementGivesItsMeasuredCounts) {
    const auto dir = test::fixturesDir("cmc-archive");
    if (!dir)
        GTEST_SKIP() << "the archive's 724 tunes (cmc-archive/tunes) are not here";
    const std::vector<ArchiveTune> tunes = readArchiveTunes(*dir / "tunes");
    ASSERT_EQ(tunes.size(), 724u);
    std::array<Counts, kPlacements> counts{};
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        const PlacedTune placed = placeTune(tunes, i, 0);
        for (int p = 0; p < kPlacements; ++p)
            ++counts[static_cast<std::size_t>(p)][placed.outcomes[static_cast<std::size_t>(p)]];
    }
    // exact, whole, too short, too long, longer: file cut, wrong address, not recognised
    const std::array<Counts, kPlacements> measured = {{
        {724, 0, 0, 0, 0, 0, 0},  // the file alone, its header before the module
        {670, 45, 3, 2, 4, 0, 0}, // at its address in 64 KiB of random bytes
        {670, 45, 3, 2, 4, 0, 0}, // the same, real modules 1-16 bytes before and after
    }};
    for (int p = 0; p < kPlacements; ++p)
        EXPECT_EQ(counts[static_cast<std::size_t>(p)], measured[static_cast<std::size_t>(p)])
            << "placement " << p;
}

} // namespace
} // namespace zebrin::tools
