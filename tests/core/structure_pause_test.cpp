// The structure search's pause: offered after each few MiB of a large image, through the entries
// SEARCH lists too; the modules found the same as without it, those across a pause's place among
// them; and what it throws ends the search.
#include "ModuleMaker.h"
#include "TestFiles.h"
#include "image/AddressMap.h"
#include "tune/StructureScan.h"
#include "tune/TuneEntries.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kEnd;
using test::note;
using test::pause;
using test::Text;

constexpr std::size_t kMiB = std::size_t{1} << 20;

Bytes moduleAt(std::uint16_t address) {
    const std::vector<Bytes> patterns = {
        test::kShortPattern,
        {0x01, note(3), pause(8), note(4), pause(2), kEnd},
        {0x02, note(7), 0x04, note(9), pause(30), kEnd},
    };
    return test::makeModule(patterns, {{0, 1, 2}, {1, 2, 0}}, address, {.text = Text::Zeros});
}

// 32 MiB of random bytes with modules, one of them across the 4 MiB mark, one right after it.
struct LargeImage {
    Bytes bytes;
    std::vector<std::int64_t> modules; // their first bytes
};

LargeImage largeImage() {
    LargeImage image{test::patternBytes(32 * kMiB, 3), {}};
    const Bytes module = moduleAt(0x4000);
    for (const std::size_t at : {std::size_t{5000}, 4 * kMiB - 0x200, 4 * kMiB + module.size(),
                                 17 * kMiB + 1, 32 * kMiB - module.size()}) {
        std::copy(module.begin(), module.end(),
                  image.bytes.begin() + static_cast<std::ptrdiff_t>(at));
        image.modules.push_back(static_cast<std::int64_t>(at));
    }
    return image;
}

std::vector<std::int64_t> firstBytes(const std::vector<CmcModule>& found) {
    std::vector<std::int64_t> firsts;
    for (const CmcModule& m : found)
        firsts.push_back(m.first.value);
    return firsts;
}

TEST(StructurePause, IsOfferedAfterEachFewMiBAndChangesNothingFound) {
    const LargeImage image = largeImage();
    const AddressMap raw;
    const auto size = static_cast<std::int64_t>(image.bytes.size());
    int pauses = 0;
    const std::vector<CmcModule> paused =
        modulesByStructure(image.bytes, raw, ImageOffset(0), ImageOffset(size), [&] { ++pauses; });
    // At least once each 8 MiB, however the stretches are cut.
    EXPECT_GE(pauses, 4);
    EXPECT_EQ(firstBytes(paused), image.modules);
    const std::vector<CmcModule> whole =
        modulesByStructure(image.bytes, raw, ImageOffset(0), ImageOffset(size));
    EXPECT_EQ(firstBytes(whole), image.modules);
    ASSERT_EQ(paused.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(paused[i].length, whole[i].length) << "module " << i;
}

TEST(StructurePause, TheEntriesSearchListsOfferItToo) {
    const LargeImage image = largeImage();
    const AddressMap raw;
    const TuneImage tunes{.bytes = image.bytes, .map = raw};
    const std::string viewText(image.bytes.size(), ' ');
    int pauses = 0;
    const PositionStore entries =
        tuneEntries(viewText, TuneFormat::Cmc20, tunes, [&] { ++pauses; });
    EXPECT_GE(pauses, 4);
    ASSERT_EQ(entries.size(), image.modules.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i], image.modules[i]);
}

TEST(StructurePause, WhatItThrowsEndsTheSearch) {
    struct Stop {};
    const LargeImage image = largeImage();
    int pauses = 0;
    EXPECT_THROW(
        {
            (void)modulesByStructure(image.bytes, AddressMap{}, ImageOffset(0),
                                     ImageOffset(static_cast<std::int64_t>(image.bytes.size())),
                                     [&] {
                                         if (++pauses == 2)
                                             throw Stop{};
                                     });
        },
        Stop);
    EXPECT_EQ(pauses, 2) << "the search went on after the pause threw";
}

} // namespace
} // namespace zebrin
