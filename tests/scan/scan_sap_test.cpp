// zebrin-scan --sap: the SAP files it writes, read back and played against the one the window
// plays; the tune files it writes where no routine plays a tune, and why; --player; and the rows
// of the signatures that lie in a replay routine.
#include "ScanProcess.h"
#include "export/SapFile.h"
#include "image/ImageLoader.h"
#include "play/SapRenderer.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include "RoutineMaker.h"
#include "SapReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;

std::vector<std::string> headerLines(int songs, unsigned player, unsigned music) {
    std::vector<std::string> lines = {"SAP", "AUTHOR \"<?>\"", "NAME \"<?>\"", "DATE \"<?>\""};
    if (songs > 1)
        lines.push_back("SONGS " + std::to_string(songs));
    lines.insert(lines.end(), {"TYPE C", "PLAYER " + hex4(player), "MUSIC " + hex4(music)});
    return lines;
}

// The header's lines but its TIME lines, and how many of those there are.
struct Header {
    std::vector<std::string> lines;
    std::size_t times = 0;
};
Header headerOf(const std::vector<std::string>& lines) {
    Header h;
    for (const std::string& line : lines) {
        if (line.starts_with("TIME "))
            ++h.times;
        else
            h.lines.push_back(line);
    }
    return h;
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
    [[nodiscard]] std::optional<fs::path> states() const { return fixturesDir("atari800"); }

    // Extracts the first tune from a dump without a routine with --sap and `options`: the tune
    // file is written as without --sap, and `why` (empty: no line) is said on standard error.
    void expectTuneFileSaying(const std::string& what, std::vector<std::string> options,
                              const std::string& why) const {
        SCOPED_TRACE(what);
        writeFile(dir / "game.sav", dumpWith({firstTune()}));
        const fs::path out = dir / what;
        options.insert(options.end(),
                       {"--extract", out.string(), "--sap", (dir / "game.sav").string()});
        const Outcome r = run(options);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string name = "game-" + hex4(firstTune().address) + ".cmc";
        const fs::path cmc = out / name;
        EXPECT_EQ(listFolder(out), std::vector<std::string>{name});
        EXPECT_TRUE(readFile(cmc) == tuneFile(firstTune())) << "the tune file, whole";
        EXPECT_EQ(r.err, why.empty() ? std::string()
                                     : "zebrin-scan: " + cmc.string() + ": a tune file, not SAP: " +
                                           why + "\nwrote " + cmc.string() + "\n");
    }
};

// From the memory of a program playing its tune: the SAP file written holds the header the
// module asks for, the tune's own bytes and the routine the program ran, and it is the file the
// window plays for the same tune, sample for sample in each song.
TEST_F(ScanSap, AStateFileGivesTheSapFileTheWindowPlays) {
    const auto stateDir = states();
    const auto tunes = fixturesDir();
    if (!stateDir || !tunes)
        GTEST_SKIP() << "the real state files and the tunes they hold are not here";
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
        const auto [address, module] = tuneIn(*tunes / "tunes" / c.tune);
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
        const auto routineAt = image.begin() + routines[0].first.value;

        const ParsedSap sap = parseSap(written);
        EXPECT_EQ(headerOf(sap.lines).lines, headerLines(c.songs, 0x0500, address));
        EXPECT_EQ(headerOf(sap.lines).times, static_cast<std::size_t>(c.songs)) << "one a song";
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

// No routine to play the tune: the tune file as without --sap, and a line that says why (none
// with -q).
TEST_F(ScanSap, ATuneNoRoutinePlaysIsWrittenAsATuneFileSayingWhy) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string why;
    };
    const Case cases[] = {
        {"no routine",
         {},
         "No CMC replay routine lies in the image to play it (--player FILE gives one)"},
        {"quiet", {"-q"}, ""},
    };
    for (const Case& c : cases)
        expectTuneFileSaying(c.what, c.options, c.why);
}

// A routine given that lies where the module loads cannot play it: the tune file, and why.
TEST_F(ScanSap, ARoutineOverTheModuleIsWrittenAsATuneFileSayingWhy) {
    const PlacedTune& tune = firstTune();
    const Bytes routine = makeReplayRoutine(tune.address);
    const fs::path player = dir / "player.obj";
    writeFile(player, loadFile(tune.address, routine));
    expectTuneFileSaying(
        "overlapping", {"--player", player.string()},
        "The replay routine (" + dollarHex4(tune.address) + "-" +
            dollarHex4(static_cast<unsigned>(tune.address + routine.size() - 1)) +
            ") overlaps the module (" + dollarHex4(tune.address) + "-" +
            dollarHex4(static_cast<unsigned>(tune.address + tune.module.size() - 1)) +
            ") in memory");
}

// --player: any file holding a routine plays the tunes of images without one.
TEST_F(ScanSap, PlayerGivesTheRoutineForImagesWithoutOne) {
    constexpr std::uint16_t kPlayerAt = 0x0500;
    const Bytes routine = makeReplayRoutine(kPlayerAt);
    const fs::path player = dir / "player.obj";
    writeFile(player, loadFile(kPlayerAt, routine));
    const PlacedTune& tune = secondTune();         // one song
    writeFile(dir / "game.sav", dumpWith({tune})); // no routine
    const fs::path out = dir / "out";
    const std::string sapName = "game-" + hex4(tune.address) + ".sap";
    const Outcome r = run({"--json", "--extract", out.string(), "--sap", "--player",
                           player.string(), (dir / "game.sav").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tuneEntry(nlohmann::json::parse(r.out)).at("extracted"), (out / sapName).string());
    const ParsedSap sap = parseSap(readFile(out / sapName));
    EXPECT_EQ(headerOf(sap.lines).lines, headerLines(1, kPlayerAt, tune.address));
    EXPECT_EQ(headerOf(sap.lines).times, 1u);
    ASSERT_EQ(sap.segments.size(), 2u);
    EXPECT_EQ(sap.segments[0].address, tune.address);
    EXPECT_TRUE(sap.segments[0].bytes == tune.module);
    EXPECT_EQ(sap.segments[1].address, kPlayerAt);
    EXPECT_TRUE(sap.segments[1].bytes == routine);
    EXPECT_GT(loudest(renderSap(readFile(out / sapName), 1, kSampleRate)), 1000)
        << "the routine sounds the tune";
}

// A RAM dump's own routine, at $3000 (past the image's first stretch): its text's row names it at
// its address, and it plays the image's tunes, --player or not.
TEST_F(ScanSap, TheImagesOwnRoutineAtAnyAddressWinsOverPlayer) {
    constexpr std::uint16_t kOwnAt = 0x3000, kGivenAt = 0x0500;
    const RoutineWithText own = routineWithText(kOwnAt);
    const fs::path player = dir / "player.obj";
    writeFile(player, loadFile(kGivenAt, makeReplayRoutine(kGivenAt)));
    const PlacedTune& tune = secondTune();
    writeFile(dir / "game.ram", memoryWith({{kOwnAt, own.bytes}, tune}));
    const fs::path out = dir / "out";
    const Outcome r = run({"--json", "--extract", out.string(), "--sap", "--player",
                           player.string(), (dir / "game.ram").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u) << r.out;
    EXPECT_EQ(doc[0].at("position"), kOwnAt + own.text);
    EXPECT_EQ(doc[0].at("replay_routine"), (nlohmann::json{{"address", kOwnAt}}));
    const ParsedSap sap = parseSap(readFile(out / ("game-" + hex4(tune.address) + ".sap")));
    EXPECT_EQ(headerOf(sap.lines).lines, headerLines(1, kOwnAt, tune.address));
    EXPECT_EQ(headerOf(sap.lines).times, 1u);
}

// A --player file holding no routine, or none at all, is a wrong argument, as is --sap or
// --player without what it needs: nothing is scanned or written.
TEST_F(ScanSap, APlayerWithoutARoutineIsRefused) {
    writeFile(dir / "game.sav", dumpWith({secondTune()}));
    writeFile(dir / "tune.cmc", tuneFile(secondTune()));
    struct Wrong {
        fs::path player;
        std::string error;
    };
    for (const Wrong& w : {Wrong{dir / "tune.cmc", "No CMC replay routine lies in tune.cmc"},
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
         {std::vector<std::string>{"--sap"}, {"--player", (dir / "tune.cmc").string()}}) {
        std::vector<std::string> args = alone;
        args.push_back((dir / "game.sav").string());
        const Outcome bad = run(args);
        EXPECT_EQ(bad.status, 2) << alone[0] << " without what it needs";
        EXPECT_NE(bad.err.find("requires"), std::string::npos) << bad.err;
        EXPECT_EQ(bad.out, "") << alone[0];
    }
}

// A signature that is the text of a replay routine's code names the routine's PLAYER, also where
// the routine does not lie at its address (a file); one outside any routine, even close after
// one, names none.
TEST_F(ScanSap, ASignatureInARoutineGivesItsAddress) {
    constexpr std::uint16_t kRoutineAt = 0x0500;
    const RoutineWithText routine = routineWithText(kRoutineAt);
    Bytes file = loadFile(kRoutineAt, routine.bytes);
    const std::string stray = "xcmc ";
    file.insert(file.end(), 0x300, 0x00);
    file.insert(file.end(), stray.begin(), stray.end()); // a signature past the routine's end
    writeFile(dir / "routine.raw", file);

    const Outcome rows = run({"--raw", (dir / "routine.raw").string()});
    const Outcome json = run({"--raw", "--json", (dir / "routine.raw").string()});
    EXPECT_EQ(rows.status, 1) << "no tune: " << rows.err;
    const auto table = rowsOf(rows.out);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(table.size(), 2u) << rows.out;
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0].at("position"), 6 + routine.text);
    EXPECT_EQ(table[0][12], dollarHex4(kRoutineAt));
    EXPECT_EQ(doc[0].at("replay_routine"), (nlohmann::json{{"address", kRoutineAt}}));
    EXPECT_EQ(doc[1].at("position"), file.size() - stray.size());
    EXPECT_EQ(table[1][12], "-");
    EXPECT_EQ(doc[1].at("replay_routine"), nullptr);

    // In the memory of a program playing its tune, among the tune and other text: only the
    // routine's signature names it.
    const PlacedTune& tune = firstTune();
    const PlacedTune other{0x8000, Bytes(stray.begin(), stray.end())};
    writeFile(dir / "game.sav", dumpWith({{kRoutineAt, routine.bytes}, tune, other}));
    const nlohmann::json memory =
        nlohmann::json::parse(run({"--json", (dir / "game.sav").string()}).out);
    ASSERT_EQ(memory.size(), 3u) << memory.dump();
    EXPECT_EQ(memory[0].at("position"), kRoutineAt + routine.text);
    EXPECT_EQ(memory[0].at("replay_routine"), (nlohmann::json{{"address", kRoutineAt}}));
    EXPECT_EQ(memory[1].at("position"), tune.address);
    EXPECT_FALSE(memory[1].at("module").is_null());
    EXPECT_EQ(memory[1].at("replay_routine"), nullptr) << "the tune's";
    EXPECT_EQ(memory[2].at("position"), other.address);
    EXPECT_EQ(memory[2].at("replay_routine"), nullptr);
}

// The same in a real state file, as the emulator wrote it.
TEST_F(ScanSap, ASignatureInAStateFilesRoutineGivesItsAddress) {
    const auto stateDir = states();
    if (!stateDir)
        GTEST_SKIP() << "the real state files are not here";
    const nlohmann::json state = nlohmann::json::parse(
        run({"--json", (*stateDir / "dangerouscity_music.a8s").string()}).out);
    ASSERT_EQ(state.size(), 3u) << state.dump();
    EXPECT_EQ(state[0].at("replay_routine"), (nlohmann::json{{"address", 0x0500}}));
    EXPECT_EQ(state[1].at("replay_routine"), nullptr) << "the tune's";
    EXPECT_EQ(state[2].at("replay_routine"), nullptr);
}

} // namespace
} // namespace zebrin::test
