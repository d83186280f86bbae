#include "tune/CmcReplayRoutine.h"

#include "RoutineMaker.h"
#include "TestFiles.h"
#include "image/ImageLoader.h"
#include "tune/CmcModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zebrin {
namespace {

namespace fs = std::filesystem;

struct ArchivedRoutine {
    std::string file;
    Bytes bytes;          // the binary load file: FF FF, start, end, the segment
    std::uint16_t player; // PLAYER as the archive's SAP file gives it
    std::uint16_t segmentStart;
};

std::vector<ArchivedRoutine> archivedRoutines(const fs::path& archive) {
    std::ifstream tsv(archive / "PLAYERS.tsv");
    std::string line;
    std::getline(tsv, line);
    std::vector<ArchivedRoutine> routines;
    while (std::getline(tsv, line)) {
        std::istringstream fields(line);
        std::string file, player, start;
        std::getline(fields, file, '\t');
        std::getline(fields, player, '\t');
        std::getline(fields, start, '\t');
        routines.push_back({file, test::readFile(archive / "players" / file),
                            static_cast<std::uint16_t>(std::stoul(player, nullptr, 16)),
                            static_cast<std::uint16_t>(std::stoul(start, nullptr, 16))});
    }
    return routines;
}

// Every real routine: as its file, where offsets are not addresses, and in a memory dump among
// random bytes. The extent lies within the archived segment and does not grow into whatever
// follows it.
TEST(CmcReplayRoutine, EveryArchivedRoutineIsFoundAtItsPlayerAddressWhereverItLies) {
    const auto archive = test::fixturesDir("cmc-archive");
    if (!archive)
        GTEST_SKIP() << "no archived routines on this machine";
    const auto routines = archivedRoutines(*archive);
    ASSERT_EQ(routines.size(), 68u);
    std::uint32_t seed = 1;
    for (const ArchivedRoutine& r : routines) {
        SCOPED_TRACE(r.file);
        const std::int64_t player = 6 + r.player - r.segmentStart;
        const auto inFile = findCmcReplayRoutines(r.bytes);
        ASSERT_EQ(inFile.size(), 1u);
        EXPECT_EQ(inFile[0].address.value, r.player);
        EXPECT_EQ(inFile[0].first.value, player);
        EXPECT_LE(inFile[0].first.value + inFile[0].length,
                  static_cast<std::int64_t>(r.bytes.size()));

        Bytes dump = test::patternBytes(0x10000, seed++);
        std::copy(r.bytes.begin() + 6, r.bytes.end(), dump.begin() + r.segmentStart);
        const auto inDump = findCmcReplayRoutines(dump);
        ASSERT_EQ(inDump.size(), 1u);
        EXPECT_EQ(inDump[0].first.value, r.player);
        EXPECT_EQ(inDump[0].address.value, r.player);
        EXPECT_EQ(inDump[0].length, inFile[0].length) << "the same routine whatever surrounds it";

        // The extent is all the routine needs: cut there, it is the same routine.
        const Bytes cut(r.bytes.begin(),
                        r.bytes.begin() + inFile[0].first.value + inFile[0].length);
        const auto again = recogniseCmcReplayRoutine(cut, player);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->length, inFile[0].length);
    }
}

// A module is no routine: none is found in a tune's own bytes (some tune files carry a routine
// after the module, which is found there).
TEST(CmcReplayRoutine, NoneLiesInsideARealModule) {
    for (const char* sub : {"cmc", "cmc-archive"}) {
        const auto dir = test::fixturesDir(sub);
        if (!dir)
            GTEST_SKIP() << "no real tunes on this machine";
        for (const auto& entry : fs::directory_iterator(*dir / "tunes")) {
            const Bytes file = test::readFile(entry.path());
            const bool headered = file.size() > 6 && file[0] == 0xFF && file[1] == 0xFF;
            const std::span<const std::uint8_t> module =
                std::span<const std::uint8_t>(file).subspan(headered ? 6 : 0);
            const auto m = recogniseCmcModule(module, 0);
            const std::int64_t moduleEnd = m ? m->length : 0x300;
            for (const CmcReplayRoutine& r : findCmcReplayRoutines(module))
                EXPECT_GE(r.first.value, moduleEnd) << entry.path().filename();
        }
    }
}

TEST(CmcReplayRoutine, NoneInRandomBytes) {
    for (std::uint32_t seed = 100; seed < 132; ++seed)
        EXPECT_TRUE(findCmcReplayRoutines(test::patternBytes(0x10000, seed)).empty()) << seed;
}

// A large image is gone through in stretches with a pause between them, finding the same.
TEST(CmcReplayRoutine, ALargeImageOffersPausesAndFindsTheSame) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    const Bytes file =
        test::readFile(*dir / "players" / "wudsn-jhv2002_devil-main-cmc-replay0500.prg");
    Bytes image(std::size_t{13} << 20, 0);
    const std::size_t at = (std::size_t{8} << 20) - 100; // across a stretch's end
    std::copy(file.begin(), file.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    int pauses = 0;
    const auto found = findCmcReplayRoutines(image, [&] { ++pauses; });
    EXPECT_GE(pauses, 3);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first.value, static_cast<std::int64_t>(at) + 6);
    EXPECT_EQ(found[0].address.value, 0x0500);
    EXPECT_EQ(findCmcReplayRoutines(image).size(), 1u);
}

// State files hold the memory after a preamble: the address comes from the code, not the offset.
TEST(CmcReplayRoutine, AStateFileHoldsTheRoutineAtItsAddress) {
    const auto dir = test::fixturesDir("atari800");
    if (!dir)
        GTEST_SKIP() << "no state files on this machine";
    for (const auto& entry : fs::directory_iterator(*dir)) {
        if (entry.path().extension() != ".a8s")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes image = loadImage(entry.path());
        const auto found = findCmcReplayRoutines(image);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].address.value, 0x0500);
        EXPECT_NE(found[0].first.value, 0x0500) << "the offset is not the address here";
        // Its text " cmc player" from PLAYER+$12, in inverse video.
        const std::uint8_t text[] = {0xA0, 0xE3, 0xED, 0xE3, 0xA0, 0xF0};
        EXPECT_TRUE(std::equal(std::begin(text), std::end(text),
                               image.begin() + found[0].first.value + 0x12));
    }
}

// Each rule of the recogniser on the one real routine at $0500, broken one at a time.
TEST(CmcReplayRoutine, EachPartOfTheCodeIsNeeded) {
    const auto dir = test::fixturesDir();
    if (!dir)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    const Bytes file =
        test::readFile(*dir / "players" / "wudsn-jhv2002_devil-main-cmc-replay0500.prg");
    const Bytes routine(file.begin() + 6, file.end());
    ASSERT_TRUE(recogniseCmcReplayRoutine(routine, 0));
    const auto at = [&](std::initializer_list<std::uint8_t> code) {
        const auto found = std::search(routine.begin(), routine.end(), code.begin(), code.end());
        EXPECT_NE(found, routine.end());
        return static_cast<std::size_t>(found - routine.begin());
    };
    const auto setByte = [](std::size_t offset, std::uint8_t value) {
        return [=](Bytes& b) { b[offset] = value; };
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> breakIt;
    };
    const std::size_t play = (routine[7] | routine[8] << 8) - 0x0500;
    const Case cases[] = {
        {"no jump to song start", setByte(3, 0x2C)},
        {"no jump to the frame's code", setByte(6, 0x2C)},
        {"song start leads into the table", setByte(4, 0x04)},
        {"the frame's code leads out of the routine", setByte(8, 0x40)},
        {"song start decodes no command", setByte(at({0x29, 0x70}) + 1, 0x7F)},
        {"the frame's code runs into a byte that is no instruction", setByte(play, 0x02)},
        {"the routine writes no POKEY register",
         [](Bytes& b) {
             for (std::size_t i = 0; i + 2 < b.size(); ++i)
                 if ((b[i] == 0x8D || b[i] == 0x9D || b[i] == 0x99) && b[i + 2] == 0xD2)
                     b[i + 2] = 0xD3;
         }},
    };
    for (const Case& c : cases) {
        Bytes broken = routine;
        c.breakIt(broken);
        EXPECT_FALSE(recogniseCmcReplayRoutine(broken, 0)) << c.what;
    }
}

// A routine to play other images' tunes with, from whatever file holds one.
TEST(CmcReplayRoutine, LoadedFromAFileOfItsOwn) {
    const auto cmc = test::fixturesDir();
    const auto states = test::fixturesDir("atari800");
    if (!cmc || !states)
        GTEST_SKIP() << "no CMC fixtures on this machine";
    const fs::path holding[] = {
        *cmc / "players" / "wudsn-jhv2002_devil-main-cmc-replay0500.prg", // a binary load file
        *states / "wladca_wladca.d1.a8s",                                 // compressed, a preamble
    };
    for (const fs::path& file : holding) {
        const ReplayRoutineFile found = loadCmcReplayRoutine(file);
        EXPECT_EQ(found.routine.address.value, 0x0500) << file.filename();
        EXPECT_EQ(findCmcReplayRoutines(found.bytes).front().first, found.routine.first);
    }
    EXPECT_EQ(
        test::errorText([&] { (void)loadCmcReplayRoutine(*cmc / "tunes" / "millfork_echo.cmc"); }),
        "No CMC replay routine lies in millfork_echo.cmc");
    EXPECT_EQ(test::errorText([&] { (void)loadCmcReplayRoutine(*cmc / "no such file"); }),
              test::errorText([&] { (void)loadImage(*cmc / "no such file"); }))
        << "the file error's own text";
}

TEST(CmcReplayRoutine, TheRoutineHoldingAnOffset) {
    const CmcReplayRoutine routines[] = {{ImageOffset(100), 50, AtariAddress(0x0500)},
                                         {ImageOffset(400), 10, AtariAddress(0x2000)}};
    struct Case {
        std::int64_t offset;
        std::optional<std::uint16_t> address;
    };
    const Case cases[] = {{99, std::nullopt},  {100, 0x0500}, {149, 0x0500},
                          {150, std::nullopt}, {409, 0x2000}, {410, std::nullopt}};
    for (const Case& c : cases) {
        const auto r = routineHolding(routines, ImageOffset(c.offset));
        EXPECT_EQ(r ? std::optional<std::uint16_t>(r->address.value) : std::nullopt, c.address)
            << c.offset;
    }
}

} // namespace
} // namespace zebrin

namespace zebrin {
namespace {

// The tests' own routine is one the finder takes, at any address and wherever it lies.
TEST(CmcReplayRoutine, TheTestsOwnRoutineIsFound) {
    for (const std::uint16_t address : {0x0500, 0x2000, 0xB000}) {
        const Bytes routine = test::makeReplayRoutine(address);
        Bytes image(0x3000, 0);
        std::copy(routine.begin(), routine.end(), image.begin() + 0x1234);
        const auto found = findCmcReplayRoutines(image);
        ASSERT_EQ(found.size(), 1u) << address;
        EXPECT_EQ(found[0].address.value, address);
        EXPECT_EQ(found[0].first.value, 0x1234);
        EXPECT_LE(found[0].length, static_cast<std::int64_t>(routine.size()));
    }
}

// Code made to cost the finder most: jump tables at every byte (JMP after JMP), then thousands
// of AND #$70 each a candidate. It is no routine, and a routine before it is found as ever: the
// work such code costs is bounded, not the search cut short (bench/ measures the cost).
Bytes craftedCode(std::size_t size) {
    Bytes crafted;
    while (crafted.size() < size) {
        crafted.insert(crafted.end(), 2048, 0x4C);
        for (int i = 0; i < 1024; ++i)
            crafted.insert(crafted.end(), {0x29, 0x70});
    }
    return crafted;
}

TEST(CmcReplayRoutine, CraftedCodeIsNoRoutineAndLeavesTheOneBeforeIt) {
    const Bytes crafted = craftedCode(16 << 10);
    EXPECT_TRUE(findCmcReplayRoutines(crafted).empty());
    Bytes image = test::makeReplayRoutine(0x0500);
    image.resize(image.size() + 100, 0x00);
    image.insert(image.end(), crafted.begin(), crafted.end());
    const auto found = findCmcReplayRoutines(image);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first.value, 0);
    EXPECT_EQ(found[0].address.value, 0x0500);
}

// A jump table whose song start decodes a command and whose frame runs through thousands of
// NOPs and never reaches POKEY: no routine, and the budget pays for every instruction the
// finder followed there, not for each try alone.
TEST(CmcReplayRoutine, TheBudgetPaysForEachInstructionFollowed) {
    constexpr int kRun = 3000;
    // PLAYER $2000: a filler, song start at $2009, the frame at $2020.
    Bytes image = {0x00, 0x00, 0x00, 0x4C, 0x09, 0x20, 0x4C, 0x20, 0x20};
    image.insert(image.end(), {0xA9, 0x00, 0x29, 0x70, 0x60}); // LDA #0, AND #$70, RTS
    image.resize(0x20, 0x00);
    image.insert(image.end(), kRun, 0xEA); // NOP
    image.push_back(0x60);                 // RTS
    RoutineSearchBudget budget(static_cast<std::int64_t>(image.size()));
    const std::int64_t before = budget.left();
    EXPECT_TRUE(findCmcReplayRoutines(image, budget).empty());
    EXPECT_FALSE(budget.spent());
    EXPECT_GE(before - budget.left(), kRun);
}

// Costly code within one stretch of the image offers pauses as the work goes on, so that a
// window stays responsive through it, as between stretches.
TEST(CmcReplayRoutine, CostlyCodeOffersPausesAsItGoes) {
    int pauses = 0;
    EXPECT_TRUE(findCmcReplayRoutines(craftedCode(1 << 20), [&] { ++pauses; }).empty());
    EXPECT_GE(pauses, 2);
}

} // namespace
} // namespace zebrin
