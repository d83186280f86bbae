// zebrin-scan --sap: the SAP files it writes, read back and played against the one the window
// plays; the tune files it writes where no routine plays a tune, and why; --player; and the rows
// of the signatures that lie in a replay routine.
#include "ScanProcess.h"
#include "export/SapFile.h"
#include "image/ImageLoader.h"
#include "play/SapRenderer.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include "SapReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::vector<std::string> headerLines(int songs, unsigned player, unsigned music) {
    std::vector<std::string> lines = {"SAP", "AUTHOR \"<?>\"", "NAME \"<?>\"", "DATE \"<?>\""};
    if (songs > 1)
        lines.push_back("SONGS " + std::to_string(songs));
    lines.insert(lines.end(), {"TYPE C", "PLAYER " + hex4(player), "MUSIC " + hex4(music)});
    return lines;
}

int loudest(const Samples& s) {
    int peak = 0;
    for (const std::int16_t x : s)
        peak = std::max(peak, std::abs(int{x}));
    return peak;
}

// The one entry with a module.
nlohmann::json tuneEntry(const nlohmann::json& doc) {
    for (const nlohmann::json& entry : doc)
        if (!entry.at("module").is_null())
            return entry;
    ADD_FAILURE() << "no tune in " << doc.dump();
    return nullptr;
}

class ScanSap : public ScanCommand {
protected:
    [[nodiscard]] fs::path routineFile() const {
        return players / "wudsn-jhv2002_devil-main-cmc-replay0500.prg";
    }
    [[nodiscard]] std::optional<fs::path> states() const { return fixturesDir("atari800"); }
};

// From the memory of a program playing its tune: the SAP file written holds the header the
// module asks for, the tune's own bytes and the routine the program ran, and it is the file the
// window plays for the same tune, sample for sample in each song.
TEST_F(ScanSap, AStateFileGivesTheSapFileTheWindowPlays) {
    const auto stateDir = states();
    if (!stateDir)
        GTEST_SKIP() << "the state files are not here";
    struct Case {
        const char* state;
        const char* tune;
        int songs;
        const char* sap; // the file's name
    };
    for (const Case& c :
         {Case{"dangerouscity_music.a8s", "dangerouscity_music.cmc", 1,
               "dangerouscity_music-5000.sap"},
          Case{"wladca_wladca.d1.a8s", "wladca_wladca.cmc", 2, "wladca_wladca.d1-9800.sap"}}) {
        SCOPED_TRACE(c.state);
        const fs::path out = dir / c.state;
        const Outcome r =
            run({"--json", "--extract", out.string(), "--sap", (*stateDir / c.state).string()});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto [address, module] = tune(c.tune);
        const fs::path sapPath = out / c.sap;
        EXPECT_EQ(tuneEntry(nlohmann::json::parse(r.out)).at("extracted"), sapPath.string());
        EXPECT_EQ(listFolder(out), std::vector<std::string>{sapPath.filename().string()});
        EXPECT_NE(r.err.find("wrote " + sapPath.string() + "\n"), std::string::npos) << r.err;
        const Bytes written = readFile(sapPath);

        // What the window plays: the image as it loads it, the module and routine it finds.
        const Bytes image = loadImage(*stateDir / c.state);
        const auto at = std::search(image.begin(), image.end(), module.begin(), module.end());
        ASSERT_NE(at, image.end());
        const auto m = recogniseCmcModule(image, at - image.begin());
        ASSERT_TRUE(m);
        const auto routines = findCmcReplayRoutines(image);
        ASSERT_EQ(routines.size(), 1u);
        const auto routineAt = image.begin() + routines[0].first;

        const ParsedSap sap = parseSap(written);
        EXPECT_EQ(sap.lines, headerLines(c.songs, 0x0500, address));
        ASSERT_EQ(sap.segments.size(), 2u);
        EXPECT_EQ(sap.segments[0].address, address);
        EXPECT_TRUE(sap.segments[0].bytes == module) << "the tune file's own segment";
        EXPECT_EQ(sap.segments[1].address, 0x0500u);
        EXPECT_TRUE(sap.segments[1].bytes == Bytes(routineAt, routineAt + routines[0].length));

        const Bytes played = sapFileOf(image, *m, image, routines[0]);
        for (int song = 1; song <= c.songs; ++song) {
            const Samples heard = renderSap(written, song, kSampleRate);
            EXPECT_GT(loudest(heard), 1000) << song;
            EXPECT_TRUE(heard == renderSap(played, song, kSampleRate)) << song;
        }
    }
}

// No routine to play the tune, or one that lies where the module loads: the tune file as
// without --sap, and a line that says why (none with -q).
TEST_F(ScanSap, ATuneNoRoutinePlaysIsWrittenAsATuneFileSayingWhy) {
    writeFile(dir / "game.sav", dumpOf({kFirst})); // $5000-$553F, no routine
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string why; // empty: no line
    };
    std::vector<Case> cases = {
        {"no routine",
         {},
         "No CMC replay routine lies in the image to play it (--player FILE gives one)"},
        {"quiet", {"-q"}, ""},
    };
    const auto archive = fixturesDir("cmc-archive");
    if (archive) {
        const std::string at5000 =
            (*archive / "players" / "asma__Composers__Vogt_Dariusz__Music_1-player5000.obj")
                .string();
        const auto routine = loadCmcReplayRoutine(at5000).routine;
        cases.push_back({"overlapping",
                         {"--player", at5000},
                         "The replay routine ($5000-$" +
                             hex4(static_cast<unsigned>(0x5000 + routine.length - 1)) +
                             ") overlaps the module ($5000-$553F) in memory"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / c.what;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--extract", out.string(), "--sap", (dir / "game.sav").string()});
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const fs::path cmc = out / "game-5000.cmc";
        EXPECT_EQ(listFolder(out), std::vector<std::string>{"game-5000.cmc"});
        EXPECT_TRUE(readFile(cmc) == readFile(tunes / kFirst)) << "the tune file, whole";
        EXPECT_EQ(r.err, c.why.empty()
                             ? std::string()
                             : "zebrin-scan: " + cmc.string() + ": a tune file, not SAP: " + c.why +
                                   "\nwrote " + cmc.string() + "\n");
    }
    if (!archive)
        GTEST_SKIP() << "the overlapping routine is not here";
}

// --player: any file holding a routine plays the tunes of images without one; a file holding
// none, or none at all, is a wrong argument, and nothing is scanned or written.
TEST_F(ScanSap, PlayerGivesTheRoutineForImagesWithoutOne) {
    writeFile(dir / "game.sav", dumpOf({kSecond})); // $A000, no routine
    const fs::path out = dir / "out";
    const Outcome r = run({"--json", "--extract", out.string(), "--sap", "--player",
                           routineFile().string(), (dir / "game.sav").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tuneEntry(nlohmann::json::parse(r.out)).at("extracted"),
              (out / "game-A000.sap").string());
    const ParsedSap sap = parseSap(readFile(out / "game-A000.sap"));
    EXPECT_EQ(sap.lines, headerLines(1, 0x0500, 0xA000));
    const ReplayRoutineFile player = loadCmcReplayRoutine(routineFile());
    const auto from = player.bytes.begin() + player.routine.first;
    ASSERT_EQ(sap.segments.size(), 2u);
    EXPECT_TRUE(sap.segments[0].bytes == tune(kSecond).second);
    EXPECT_TRUE(sap.segments[1].bytes == Bytes(from, from + player.routine.length));
    EXPECT_GT(loudest(renderSap(readFile(out / "game-A000.sap"), 1, kSampleRate)), 1000);

    struct Wrong {
        fs::path player;
        std::string error;
    };
    for (const Wrong& w :
         {Wrong{tunes / kSecond, "No CMC replay routine lies in millfork_echo.cmc"},
          Wrong{dir / "missing.obj", "File not found"}}) {
        SCOPED_TRACE(w.error);
        const fs::path none = dir / "none";
        const Outcome bad = run({"--extract", none.string(), "--sap", "--player", w.player.string(),
                                 (dir / "game.sav").string()});
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, "zebrin-scan: --player " + w.player.string() + ": " + w.error + "\n");
        EXPECT_FALSE(fs::exists(none));
    }
    for (const std::vector<std::string>& alone :
         {std::vector<std::string>{"--sap"}, {"--player", routineFile().string()}}) {
        std::vector<std::string> args = alone;
        args.push_back((dir / "game.sav").string());
        const Outcome bad = run(args);
        EXPECT_EQ(bad.status, 2) << alone[0] << " without what it needs";
        EXPECT_NE(bad.err.find("requires"), std::string::npos) << bad.err;
    }
}

// A signature that is the text of a replay routine's code names the routine's PLAYER, also where
// the routine does not lie at its address (a file, a state file); one outside any routine, even
// close after one, names none.
TEST_F(ScanSap, ASignatureInARoutineGivesItsAddress) {
    Bytes file = readFile(routineFile()); // the routine's text at PLAYER+$13
    const std::size_t end = file.size();
    const std::string stray = "xcmc ";
    file.insert(file.end(), 0x300, 0x00);
    file.insert(file.end(), stray.begin(), stray.end()); // a signature past the routine's end
    writeFile(dir / "routine.raw", file);
    const auto routine = loadCmcReplayRoutine(routineFile()).routine;
    ASSERT_LE(routine.first + routine.length, static_cast<std::int64_t>(end));

    const Outcome rows = run({"--raw", (dir / "routine.raw").string()});
    const Outcome json = run({"--raw", "--json", (dir / "routine.raw").string()});
    EXPECT_EQ(rows.status, 1) << "no tune: " << rows.err;
    const auto table = rowsOf(rows.out);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(table.size(), 2u) << rows.out;
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(table[0][12], "$0500");
    EXPECT_EQ(doc[0].at("replay_routine"), (nlohmann::json{{"address", 0x0500}}));
    EXPECT_EQ(table[1][12], "-");
    EXPECT_EQ(doc[1].at("replay_routine"), nullptr);

    // In a state file, among a tune and other text: only the routine's signature names it.
    const auto stateDir = states();
    if (!stateDir)
        GTEST_SKIP() << "the state files are not here";
    const nlohmann::json state = nlohmann::json::parse(
        run({"--json", (*stateDir / "dangerouscity_music.a8s").string()}).out);
    ASSERT_EQ(state.size(), 3u) << state.dump();
    EXPECT_EQ(state[0].at("replay_routine"), (nlohmann::json{{"address", 0x0500}}));
    EXPECT_EQ(state[1].at("replay_routine"), nullptr) << "the tune's";
    EXPECT_EQ(state[2].at("replay_routine"), nullptr);
}

} // namespace
} // namespace zebrin::test
