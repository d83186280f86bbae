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

// A song is heard as it plays, silences and all: the renderer neither skips a silent start to the
// first sound nor ends the song in a long silence. The player here sounds a tone from its 100th
// call to its 200th (2 s to 4 s at PAL's 50 calls a second), and again from its 550th (11 s).
TEST(PlayFile, SilencesAreRenderedAsTheyPlay) {
    const std::string head = "SAP\r\nTYPE B\r\nINIT 2000\r\nPLAYER 2010\r\n";
    const Bytes code = {
        // INIT ($2000): POKEY out of its initial state, the call counter at 0.
        0xA9, 0x03, 0x8D, 0x0F, 0xD2, // LDA #3, STA SKCTL
        0xA9, 0x00, 0x8D, 0x00, 0x21, // LDA #0, STA count
        0x8D, 0x01, 0x21, 0x60,       // STA count+1, RTS
        0xEA, 0xEA,                   // to $2010
                    // PLAYER ($2010): count the call; X is the tone's AUDC, 0 for silence.
        0xEE, 0x00, 0x21, 0xD0, 0x03, // INC count, BNE +3
        0xEE, 0x01, 0x21,             // INC count+1
        0xA2, 0x00,                   // LDX #0
        0xAD, 0x01, 0x21, 0xD0, 0x0F, // LDA count+1, BNE high
        0xAD, 0x00, 0x21,             // LDA count
        0xC9, 0x64, 0x90, 0x17,       // CMP #100, BCC set
        0xC9, 0xC8, 0xB0, 0x13,       // CMP #200, BCS set
        0xA2, 0xAF, 0xD0, 0x0F,       // LDX #$AF (pure tone, loudest), BNE set
        0xC9, 0x02, 0x90, 0x0B,       // high: CMP #2, BCC set (256 to 511)
        0xD0, 0x07,                   // BNE loud
        0xAD, 0x00, 0x21,             // LDA count
        0xC9, 0x26, 0x90, 0x02,       // CMP #38, BCC set (512 + 38 = 550)
        0xA2, 0xAF,                   // loud: LDX #$AF
        0x8E, 0x01, 0xD2,             // set: STX AUDC1
        0xA9, 0x40, 0x8D, 0x00, 0xD2, // LDA #$40, STA AUDF1
        0x60};                        // RTS
    Bytes sap(head.begin(), head.end());
    const auto end = static_cast<std::uint16_t>(0x2000 + code.size() - 1);
    for (const int b : {0xFF, 0xFF, 0x00, 0x20, end & 0xFF, end >> 8})
        sap.push_back(static_cast<std::uint8_t>(b));
    sap.insert(sap.end(), code.begin(), code.end());

    const Samples heard = renderSap(sap, 1, 12 * kSecond);
    const auto at = [&](double seconds) {
        return heard.begin() + static_cast<std::ptrdiff_t>(seconds * kSecond) * kChannels;
    };
    const auto seconds = [&](Samples::const_iterator i) {
        return static_cast<double>(i - heard.begin()) / kChannels / kSecond;
    };
    const auto loud = [](std::int16_t x) { return std::abs(int{x}) > 1000; };
    // Where the tone first sounds from `from` on, and where it first falls silent for a tenth of
    // a second.
    const auto toneFrom = [&](double from) {
        return seconds(std::find_if(at(from), heard.end(), loud));
    };
    const auto silenceFrom = [&](double from) {
        for (auto i = at(from); i + kSecond / 10 * kChannels <= heard.end(); i += kChannels)
            if (std::none_of(i, i + kSecond / 10 * kChannels, loud))
                return seconds(i);
        return seconds(heard.end());
    };
    EXPECT_NEAR(toneFrom(0), 2.0, 0.05) << "the silence before the tone is heard";
    EXPECT_NEAR(silenceFrom(2.5), 4.0, 0.05);
    EXPECT_NEAR(toneFrom(4.5), 11.0, 0.05) << "the song goes on after 7 s of silence";
}

TEST(PlayFile, NoSapFileIsRefused) {
    const Bytes notSap = test::patternBytes(256, 3);
    EXPECT_NE(test::errorText([&] { SapRenderer(notSap, 1); }).find("cannot be played"),
              std::string::npos);
}

} // namespace
} // namespace zebrin
