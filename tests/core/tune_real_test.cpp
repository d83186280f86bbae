// The recogniser on real tunes: each at its address in a dump, beside itself, in a larger image,
// cut by the image's end; and on the replay routine, which holds the signature and no module.
#include "tune/CmcModule.h"

#include "ModuleChecks.h"
#include "ModuleMaker.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zebrin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using From = CmcModule::AddressFrom;
using test::expectModule;
using test::randomWith;

// --- Real tunes ---------------------------------------------------------------------------------

struct RealTune {
    std::string name;
    Bytes file;
    Bytes module;          // the segment's bytes; the whole file of the bare module
    std::uint16_t address; // the header's start word; $8400 for the bare module
    bool headered;
};

std::vector<RealTune> realTunes(const fs::path& dir) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir / "tunes"))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<RealTune> tunes;
    for (const auto& path : paths) {
        RealTune t{path.filename().string(), test::readFile(path), {}, 0x8400, false};
        if (t.file.size() > 6 && t.file[0] == 0xFF && t.file[1] == 0xFF) {
            t.headered = true;
            t.address = static_cast<std::uint16_t>(t.file[2] + 256 * t.file[3]);
            t.module.assign(t.file.begin() + 6, t.file.end());
        } else {
            t.module = t.file; // wudsn-abbuc99_faxen8400.cmc, meant for $8400
        }
        tunes.push_back(std::move(t));
    }
    return tunes;
}

// Pattern entries whose high byte is not $FF: in these tunes every one is a pattern of the tune.
int patternEntries(const Bytes& module) {
    return static_cast<int>(std::count_if(module.begin() + 0x54, module.begin() + 0x94,
                                          [](std::uint8_t hi) { return hi != 0xFF; }));
}

TEST(RecogniseCmcModule, EveryRealTuneInAMemoryDumpAtItsAddress) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    const auto tunes = realTunes(*dir);
    ASSERT_FALSE(tunes.empty());
    std::uint32_t seed = 1;
    for (const RealTune& t : tunes) {
        // Random bytes before and after; every archived module here is exactly its walk.
        const Bytes dump = randomWith(0x10000, t.address, t.module, seed++);
        const auto m = recogniseCmcModule(dump, t.address);
        expectModule(m, t.address, t.address, From::Offset,
                     static_cast<std::int64_t>(t.module.size()), t.name);
        if (m) {
            EXPECT_EQ(m->tempo, t.module[0x13]) << t.name;
            EXPECT_EQ(m->patterns, patternEntries(t.module)) << t.name;
            EXPECT_GE(m->songs, 1) << t.name;
        }

        // A copy in the same dump, below every tune's address (a load buffer, say): its offset
        // is not its address, and its patterns lead to the one they are made for.
        Bytes twice = dump;
        std::copy(t.module.begin(), t.module.end(), twice.begin() + 0x0801);
        expectModule(recogniseCmcModule(twice, 0x0801), 0x0801, t.address, From::Patterns,
                     static_cast<std::int64_t>(t.module.size()), t.name + " copied to $0801");
    }
}

// Bytes a little before or after a module's first byte read as a module of their own, shifted
// by those bytes; only the module itself is one.
TEST(RecogniseCmcModule, NoModuleStartsInsideAnothersFixedPart) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    std::uint32_t seed = 300;
    for (const RealTune& t : realTunes(*dir)) {
        const Bytes dump = randomWith(0x10000, t.address, t.module, seed++);
        for (std::int64_t shift = -40; shift <= 40; ++shift)
            EXPECT_EQ(recogniseCmcModule(dump, t.address + shift).has_value(), shift == 0)
                << t.name << " at " << shift;

        // The text of a module that is no longer there, just before this one, is no bar.
        Bytes leftover = dump;
        std::copy(t.module.begin(), t.module.begin() + 0x20,
                  leftover.begin() + static_cast<std::ptrdiff_t>(t.address - 0x100));
        EXPECT_TRUE(recogniseCmcModule(leftover, t.address)) << t.name << " after a leftover";
    }
}

TEST(RecogniseCmcModule, ATuneFileInALargerImageTakesItsHeadersAddress) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    std::uint32_t seed = 100;
    for (const RealTune& t : realTunes(*dir)) {
        if (!t.headered)
            continue;
        // Below 64 KiB the offset is a candidate address too, and a wrong one.
        for (const std::size_t at : {std::size_t{0x1235}, std::size_t{0x2A6F1}}) {
            const Bytes image = randomWith(200 << 10, at, t.file, seed++);
            expectModule(recogniseCmcModule(image, static_cast<std::int64_t>(at + 6)),
                         static_cast<std::int64_t>(at + 6), t.address, From::Header,
                         static_cast<std::int64_t>(t.module.size()),
                         t.name + " at " + std::to_string(at));
        }
    }
}

TEST(RecogniseCmcModule, TheBareModuleTakesItsAddressFromWhereItLiesOrItsPatterns) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    const auto tunes = realTunes(*dir);
    const auto it =
        std::find_if(tunes.begin(), tunes.end(), [](const RealTune& t) { return !t.headered; });
    ASSERT_NE(it, tunes.end());
    const RealTune& bare = *it;
    const auto length = static_cast<std::int64_t>(bare.module.size());

    expectModule(recogniseCmcModule(randomWith(0x10000, 0x8400, bare.module, 7), 0x8400), 0x8400,
                 0x8400, From::Offset, length, "in a dump at $8400");

    struct Place {
        std::size_t imageSize;
        std::size_t at;
    };
    const Place places[] = {
        {bare.module.size(), 0},                 // the image is the module
        {0x10000, 0x1233},                       // random bytes before it, no header
        {200 << 10, 0x1A001},                    // above 64 KiB
        {0x10000, 0x10000 - bare.module.size()}, // ending with the image
    };
    for (const Place& p : places)
        expectModule(recogniseCmcModule(randomWith(p.imageSize, p.at, bare.module, 8),
                                        static_cast<std::int64_t>(p.at)),
                     static_cast<std::int64_t>(p.at), 0x8400, From::Patterns, length,
                     "at " + std::to_string(p.at));
}

TEST(RecogniseCmcModule, NoModuleInTheReplayRoutine) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    const Bytes file = test::readFile(*dir / "players/wudsn-jhv2002_devil-main-cmc-replay0500.prg");
    ASSERT_EQ(file[2] + 256 * file[3], 0x0500);
    const Bytes segment(file.begin() + 6, file.end());
    // Its signature is at $0513: the module would start at $0512.
    const Bytes dump = randomWith(0x10000, 0x0500, segment, 9);
    EXPECT_FALSE(recogniseCmcModule(dump, 0x0512));
    const Bytes image = randomWith(200 << 10, 0x9001, file, 10);
    EXPECT_FALSE(recogniseCmcModule(image, 0x9001 + 24));
    EXPECT_FALSE(recogniseCmcModule(file, 24));
}

TEST(RecogniseCmcModule, AModuleCutByTheEndOfTheImageEndsWithIt) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    std::uint32_t seed = 200;
    for (const RealTune& t : realTunes(*dir)) {
        const Bytes dump = randomWith(0x10000, t.address, t.module, seed++);
        const std::size_t end = t.address + t.module.size();
        // The last byte, the middle of the patterns: what the image holds of the module.
        for (const std::size_t cut : {std::size_t{1}, (t.module.size() - 0x300) / 2}) {
            const std::span<const std::uint8_t> image(dump.data(), end - cut);
            const auto m = recogniseCmcModule(image, t.address);
            ASSERT_TRUE(m) << t.name << " less " << cut;
            EXPECT_EQ(m->address.value, t.address) << t.name << " less " << cut;
            EXPECT_LE(m->end().value, static_cast<std::int64_t>(image.size())) << t.name;
            if (cut == 1) {
                EXPECT_EQ(m->length, static_cast<std::int64_t>(t.module.size() - 1)) << t.name;
            }
        }
        // Without the whole fixed part there is no module.
        const std::span<const std::uint8_t> tables(dump.data(), t.address + 0x2FF);
        EXPECT_FALSE(recogniseCmcModule(tables, t.address)) << t.name;
    }
}

} // namespace
} // namespace zebrin
