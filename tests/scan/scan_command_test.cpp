// zebrin-scan run as a process, as a user runs it, on images holding tunes made for it.
#include "ScanProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

TEST_F(ScanCommand, ADumpWithTwoTunesGivesTwoRowsAndExtractsBothWhole) {
    writeFile(dir / "game-state.sav", dumpWith({firstTune(), secondTune()}));
    const Outcome r =
        run({"--extract", (dir / "out-tunes" / "new").string(), (dir / "game-state.sav").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto table = rowsOf(r.out);
    ASSERT_EQ(table.size(), 2u) << "no headings to a pipe: " << r.out;
    for (const auto& [row, tune] : {std::pair{0, &firstTune()}, std::pair{1, &secondTune()}}) {
        SCOPED_TRACE(row);
        const auto& cells = table[static_cast<std::size_t>(row)];
        ASSERT_EQ(cells.size(), 14u);
        EXPECT_EQ(cells[1], std::to_string(tune->address));
        EXPECT_EQ(cells[13], "cmc") << "64-row patterns, played by no routine of another member";
        EXPECT_EQ(cells[10], "dump");
        EXPECT_EQ(cells[11], std::to_string(tune->address + 64)) << "its offset in the file";
        EXPECT_EQ(cells[3], "yes");
        EXPECT_EQ(cells[5], "offset");
        EXPECT_EQ(cells[6], std::to_string(tune->module.size()));
        const std::string extracted = "game-state-" + hex4(tune->address) + ".cmc";
        EXPECT_TRUE(readFile(dir / "out-tunes" / "new" / extracted) == tuneFile(*tune))
            << "the tune's own file, byte for byte, in the folder made for it";
        EXPECT_NE(r.err.find(extracted), std::string::npos) << r.err;
    }
    EXPECT_EQ(listFolder(dir / "out-tunes" / "new").size(), 2u);

    // Once again: the files there are kept, unless --force.
    const fs::path first =
        dir / "out-tunes" / "new" / ("game-state-" + hex4(firstTune().address) + ".cmc");
    writeFile(first, {1, 2, 3});
    const Outcome again =
        run({"--extract", (dir / "out-tunes" / "new").string(), (dir / "game-state.sav").string()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(readFile(first), (Bytes{1, 2, 3}));
    EXPECT_NE(again.err.find("not replaced"), std::string::npos) << again.err;
    const Outcome forced = run({"--force", "--extract", (dir / "out-tunes" / "new").string(),
                                (dir / "game-state.sav").string()});
    EXPECT_EQ(forced.status, 0);
    EXPECT_TRUE(readFile(first) == tuneFile(firstTune()));
}

// A replay routine's program file: the routine's own text is a signature, and no module lies
// there.
TEST_F(ScanCommand, TheReplayRoutineIsASignatureWithoutAModule) {
    const RoutineWithText routine = routineWithText(0x0500);
    writeFile(dir / "player.obj", loadFile(0x0500, routine.bytes));
    const Outcome r = run({"--raw", (dir / "player.obj").string()});
    EXPECT_EQ(r.status, 1) << "no tune found";
    const auto table = rowsOf(r.out);
    ASSERT_EQ(table.size(), 1u) << r.out;
    EXPECT_EQ(table[0][1], std::to_string(6 + routine.text)) << "after the file's header";
    EXPECT_EQ(table[0][3], "no");
}

// A tune file taken whole: the module lies after its header, whose start word is its address.
// Every value is the one its own bytes give; `patterns` and `songs` are what it was made with.
void expectTuneFileEntry(const Outcome& r, const fs::path& file, int patterns, int songs) {
    EXPECT_EQ(r.status, 0);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 1u);
    const nlohmann::json& row = doc[0];
    EXPECT_EQ(row.at("file"), file.string());
    EXPECT_EQ(row.at("kind"), "raw");
    EXPECT_EQ(row.at("compression"), nullptr);
    EXPECT_EQ(row.at("extracted"), nullptr);
    EXPECT_EQ(row.at("position"), 6);
    const PlacedTune tune = tuneIn(file);
    const nlohmann::json& m = row.at("module");
    EXPECT_EQ(m.at("address"), tune.address);
    EXPECT_EQ(m.at("address_from"), "header");
    EXPECT_EQ(m.at("length"), tune.module.size());
    EXPECT_EQ(m.at("tempo"), tune.module[0x13]) << "byte $13 of the module";
    EXPECT_EQ(m.at("patterns"), patterns);
    EXPECT_EQ(m.at("songs").size(), static_cast<std::size_t>(songs));
}

// Three patterns, two songs (each ends at a stop), a tempo of its own.
TEST_F(ScanCommand, RawTuneFileFindsTheTuneAtItsHeadersAddress) {
    PlacedTune tune{0xA000, makeModule({kShortPattern, {note(5), pause(3), kEnd}, kShortPattern},
                                       {{0, 1}, {0x8F}, {2}, {0x8F}}, 0xA000)};
    tune.module[0x13] = 4;
    writeFile(dir / "tune.cmc", tuneFile(tune));
    const Outcome r = run({"--raw", "--json", (dir / "tune.cmc").string()});
    expectTuneFileEntry(r, dir / "tune.cmc", 3, 2);
    // Each song one row of 64 at tempo 4, then a stop: 256 frames of 312 scanlines of 114 of
    // the PAL clock's 1,773,447 cycles a second.
    const nlohmann::json song = {{"time", "00:05.134"}, {"loop", false}};
    EXPECT_EQ(nlohmann::json::parse(r.out).at(0).at("module").at("songs"),
              nlohmann::json::array({song, song}));
}

// What a real tune holds, as its editor wrote it: 33 patterns walked, one song.
TEST_F(ScanCommand, RawRealTuneFileGivesWhatItsEditorWrote) {
    const auto fixtures = fixturesDir();
    if (!fixtures)
        GTEST_SKIP() << "the real tunes are not here";
    const fs::path file = *fixtures / "tunes" / "millfork_echo.cmc";
    expectTuneFileEntry(run({"--raw", "--json", file.string()}), file, 33, 1);
}

TEST_F(ScanCommand, ACompressedDumpGivesTheRowsOfThePlainOne) {
    const Bytes dump = dumpWith({firstTune()});
    writeFile(dir / "plain.sav", dump);
    writeFile(dir / "packed.sav", gzipped(dump));
    const Outcome plain = run({"--json", (dir / "plain.sav").string()});
    const Outcome packed = run({"--json", (dir / "packed.sav").string()});
    EXPECT_EQ(packed.status, 0) << packed.err;
    nlohmann::json a = nlohmann::json::parse(plain.out), b = nlohmann::json::parse(packed.out);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].at("compression"), nullptr);
    EXPECT_EQ(b[0].at("compression"), "gzip");
    EXPECT_EQ(b[0].at("kind"), "dump");
    for (nlohmann::json* doc : {&a, &b}) {
        (*doc)[0].erase("file");
        (*doc)[0].erase("compression");
    }
    EXPECT_EQ(a, b);
}

// A file that cannot be read is reported with the window's text; the others are still scanned.
TEST_F(ScanCommand, UnreadableFilesAreReportedAndTheRestScanned) {
    Bytes damaged = gzipped(dumpWith({firstTune()}));
    damaged[damaged.size() / 2] ^= 0x5A;
    writeFile(dir / "damaged.gz", damaged);
    writeFile(dir / "good.sav", dumpWith({secondTune()}));
    const Outcome r = run({(dir / "damaged.gz").string(), (dir / "missing.sav").string(),
                           (dir / "good.sav").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find((dir / "damaged.gz").string() + ": The compressed file is damaged"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find((dir / "missing.sav").string() + ": File not found"), std::string::npos)
        << r.err;
    const auto table = rowsOf(r.out);
    ASSERT_EQ(table.size(), 1u) << r.out;
    EXPECT_EQ(table[0][0], (dir / "good.sav").string());
    EXPECT_EQ(table[0][4], dollarHex4(secondTune().address));
}

TEST_F(ScanCommand, FoldersAreScannedWithRecursiveInNameOrder) {
    fs::create_directories(dir / "games" / "b");
    writeFile(dir / "games" / "b" / "two.sav", dumpWith({secondTune()}));
    writeFile(dir / "games" / "a.sav", dumpWith({firstTune()}));
    const Outcome without = run({(dir / "games").string()});
    EXPECT_EQ(without.status, 2);
    const Outcome r = run({"-r", (dir / "games").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto table = rowsOf(r.out);
    ASSERT_EQ(table.size(), 2u) << r.out;
    EXPECT_EQ(table[0][0], (dir / "games" / "a.sav").string());
    EXPECT_EQ(table[1][0], (dir / "games" / "b" / "two.sav").string());
}

} // namespace
} // namespace zebrin::test
