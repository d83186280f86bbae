#include "play/SapRenderer.h"

#include "TestFiles.h"
#include "export/SapFile.h"
#include "image/ImageLoader.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zebrin {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;

constexpr int kSecond = kSampleRate;

int loudest(const Samples& s) {
    int peak = 0;
    for (const std::int16_t x : s)
        peak = std::max(peak, std::abs(int{x}));
    return peak;
}

struct TuneFile {
    Bytes file; // FF FF, start, end, the module
    [[nodiscard]] std::uint16_t address() const {
        return static_cast<std::uint16_t>(file[2] | file[3] << 8);
    }
    [[nodiscard]] std::span<const std::uint8_t> module() const {
        return std::span<const std::uint8_t>(file).subspan(6);
    }
};

// The routine the fixture state files were saved with, taken out of one of them.
struct StateRoutine {
    Bytes image;
    CmcReplayRoutine routine;
    [[nodiscard]] std::span<const std::uint8_t> bytes() const {
        return std::span<const std::uint8_t>(image).subspan(
            static_cast<std::size_t>(routine.first.value),
            static_cast<std::size_t>(routine.length));
    }
};

std::optional<StateRoutine> stateRoutine(const fs::path& states, const char* name) {
    StateRoutine s{loadImage(states / name), {}};
    const auto found = findCmcReplayRoutines(s.image);
    if (found.size() != 1)
        return std::nullopt;
    s.routine = found[0];
    return s;
}

class Play : public ::testing::Test {
protected:
    void SetUp() override {
        const auto cmcDir = test::fixturesDir();
        const auto statesDir = test::fixturesDir("atari800");
        if (!cmcDir || !statesDir)
            GTEST_SKIP() << "no tunes or state files on this machine";
        cmc = *cmcDir;
        states = *statesDir;
    }
    fs::path cmc, states;
};

// The module and routine taken out of the memory of a program that played the tune render like
// the tune's own file played by the same routine; twice the same; not silence.
TEST_F(Play, ATuneFromAStateFileSoundsLikeItsOwnFile) {
    const auto s = stateRoutine(states, "dangerouscity_music.a8s");
    ASSERT_TRUE(s);
    const TuneFile tune{test::readFile(cmc / "tunes" / "dangerouscity_music.cmc")};
    const auto at = std::search(s->image.begin(), s->image.end(), tune.module().begin(),
                                tune.module().begin() + 0x40);
    ASSERT_NE(at, s->image.end());
    const auto module = recogniseCmcModule(s->image, at - s->image.begin());
    ASSERT_TRUE(module);

    const Bytes fromMemory = sapFileOf(s->image, *module, s->image, s->routine);
    const Bytes fromFile = sapFile({AtariAddress(tune.address()), tune.module()},
                                   {s->routine.address, s->bytes()}, module->songs);
    const Samples heard = renderSap(fromMemory, 1, kSecond);
    EXPECT_GT(loudest(heard), 1000);
    EXPECT_TRUE(heard == renderSap(fromFile, 1, kSecond));
    EXPECT_TRUE(heard == renderSap(fromMemory, 1, kSecond)) << "repeatable";
}

// The bytes of an archived routine past its recognised extent play no part: the tune sounds the
// same with the routine cut there. One routine of each kind in the archive.
TEST_F(Play, TheRoutinesExtentIsAllItPlaysWith) {
    const auto archive = test::fixturesDir("cmc-archive");
    if (!archive)
        GTEST_SKIP() << "no archived routines on this machine";
    const TuneFile tune{test::readFile(cmc / "tunes" / "millfork_echo.cmc")}; // at $A000
    const char* routines[] = {
        "asma__Composers__Husak_Jakub__Helix-player2000.obj",           // code after its end
        "asma__Composers__Banaszkiewicz_Michal__Hugo_5-player0500.obj", // with its text
        "asma__Composers__Badkowski_Marek__Wind-player7B3E.obj",        // relocated, no text
        "asma__Composers__Galinski_Adrian__Midnight-player45CD.obj",    // inside a larger segment
        "Extras__oth_version__Trident_a1-player0500.obj",               // no jump at PLAYER
    };
    for (const char* name : routines) {
        SCOPED_TRACE(name);
        const Bytes file = test::readFile(*archive / "players" / name);
        const auto found = findCmcReplayRoutines(file);
        ASSERT_EQ(found.size(), 1u);
        const auto segmentStart = static_cast<std::uint16_t>(file[2] | file[3] << 8);
        const std::span<const std::uint8_t> whole = std::span<const std::uint8_t>(file).subspan(6);
        const auto extent = std::span<const std::uint8_t>(file).subspan(
            static_cast<std::size_t>(found[0].first.value),
            static_cast<std::size_t>(found[0].length));
        // PLAYER at the routine's address, the rest of the segment around it as archived.
        const auto sapWith = [&](LoadSegment routine) {
            return sapFile({AtariAddress(tune.address()), tune.module()}, routine, 1);
        };
        Bytes wholeSap = sapWith({AtariAddress(segmentStart), whole});
        // The archive's PLAYER is inside the segment, not at its start.
        const std::string player = "PLAYER " + [&] {
            char text[5];
            std::snprintf(text, sizeof text, "%04X", found[0].address.value);
            return std::string(text);
        }();
        const std::string segmentPlayer = [&] {
            char text[12];
            std::snprintf(text, sizeof text, "PLAYER %04X", segmentStart);
            return std::string(text);
        }();
        const auto headerAt = std::search(wholeSap.begin(), wholeSap.end(), segmentPlayer.begin(),
                                          segmentPlayer.end());
        ASSERT_NE(headerAt, wholeSap.end());
        std::copy(player.begin(), player.end(), headerAt);

        const Samples cut = renderSap(sapWith({found[0].address, extent}), 1, 5 * kSecond);
        EXPECT_GT(loudest(cut), 1000);
        EXPECT_TRUE(cut == renderSap(wholeSap, 1, 5 * kSecond));
    }
}

// A tune of two songs: the second is another song than the first.
TEST_F(Play, EachSongOfATunePlaysItself) {
    const auto s = stateRoutine(states, "dangerouscity_music.a8s");
    ASSERT_TRUE(s);
    for (const auto& entry : fs::directory_iterator(cmc / "tunes")) {
        const TuneFile tune{test::readFile(entry.path())};
        if (tune.file.size() < 6 || tune.file[0] != 0xFF)
            continue;
        const auto module = recogniseCmcModule(tune.file, 6);
        if (!module || module->songs < 2 || tune.address() < 0x0500 + s->routine.length)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes sap = sapFile({AtariAddress(tune.address()), tune.module()},
                                  {s->routine.address, s->bytes()}, 2);
        EXPECT_EQ(SapRenderer(sap, 1).songs(), 2);
        EXPECT_FALSE(renderSap(sap, 1, kSecond) == renderSap(sap, 2, kSecond));
        EXPECT_EQ(test::errorText([&] { SapRenderer(sap, 3); }), "There is no song 3 in this tune");
        return;
    }
    GTEST_SKIP() << "no tune of several songs here";
}

TEST(PlayFile, NoSapFileIsRefused) {
    const Bytes notSap = test::patternBytes(256, 3);
    EXPECT_NE(test::errorText([&] { SapRenderer(notSap, 1); }).find("cannot be played"),
              std::string::npos);
}

} // namespace
} // namespace zebrin
