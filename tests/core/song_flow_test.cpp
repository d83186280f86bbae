// How long a module's songs play, followed through the song table as the replay routine plays
// them, and the TIME text of a length.
#include "ModuleMaker.h"
#include "RoutineMaker.h"
#include "SapReader.h"
#include "TestFiles.h"
#include "export/TuneFiles.h"
#include "image/AddressMap.h"
#include "tune/SongFlow.h"
#include "tune/TuneEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace zebrin {
namespace {

using test::kShortPattern;
using test::makeModule;
using test::Row;
using Bytes = std::vector<std::uint8_t>;

// The module maker's tempo: a row of 64 pattern rows is 384 play calls.
constexpr std::int64_t kRow = 6 * 64;

TEST(SongFlow, EachCommandRunsTheSongAsTheRoutinePlaysIt) {
    struct Case {
        const char* name;
        std::vector<Row> song;
        std::int64_t calls;
        bool loops;
        std::int64_t loopFrom = 0; // where it loops
    };
    const std::vector<Case> cases = {
        {"a stop after two rows", {{0}, {1}, {0x8F}}, 2 * kRow, false},
        {"the end command starts it again", {{0}, {0xEF}}, kRow, true, 0},
        {"a jump back to a row played", {{0}, {1}, {0x9F, 0}}, 2 * kRow, true, 0},
        {"a jump back into the song",
         {{0}, {1}, {0xCF, 2}, {0}, {0x9F, 3}},
         2 * kRow + 128,
         true,
         2 * kRow},
        {"the editor's $EF in the last row", {{0}}, kRow, true, 0},
        {"a jump past the table ends it", {{0}, {0x9F, 0x60}}, kRow, false},
        {"empty rows ($FE) take no time", {{0}, {0xFE}, {1}, {0x8F}}, 2 * kRow, false},
        {"a tempo from its command on", {{0}, {0xCF, 2}, {0}, {0x8F}}, kRow + 2 * 64, false},
        {"a repeat plays its rows again", {{0xDF, 2, 3}, {0}, {1}, {0x8F}}, 6 * kRow, false},
        {"a jump back inside a running repeat",
         {{0}, {0xDF, 3, 4}, {0}, {1}, {0x9F, 2}},
         3 * kRow,
         true,
         kRow},
        {"up to a row played", {{0}, {1}, {0xAF, 1}}, 2 * kRow, true, kRow},
        {"down past rows", {{0xBF, 2}, {1}, {0}, {1}, {0x8F}}, 2 * kRow, false},
        {"jumps that play nothing end it", {{0x9F, 1}, {0x9F, 0}}, 0, false},
    };
    for (const Case& c : cases) {
        const auto module = makeModule({kShortPattern, kShortPattern}, c.song);
        const std::vector<SongRun> runs = songRuns(module.data(), CmcLayout::Mono);
        ASSERT_FALSE(runs.empty()) << c.name;
        EXPECT_EQ(runs[0].calls, c.calls) << c.name;
        EXPECT_EQ(runs[0].loops, c.loops) << c.name;
        EXPECT_EQ(runs[0].loopFrom, c.loopFrom) << c.name;
    }
}

// CMC "3/4" plays 48 rows a pattern.
TEST(SongFlow, AThreeQuarterPatternIsShorter) {
    const auto module = makeModule({kShortPattern}, {{0}, {0x8F}});
    EXPECT_EQ(songRuns(module.data(), CmcLayout::Mono, 48).at(0).calls, 6 * 48);
}

// The songs start at row 0 and after each $8F or $EF, each running on its own.
TEST(SongFlow, EachSongRunsFromItsOwnStart) {
    const auto module =
        makeModule({kShortPattern, kShortPattern}, {{0}, {0x8F}, {1}, {1}, {0xEF}, {0}, {0x9F, 5}});
    const std::vector<SongRun> runs = songRuns(module.data(), CmcLayout::Mono);
    ASSERT_EQ(runs.size(), 3u) << "none after the last row";
    EXPECT_EQ(runs[0].calls, kRow);
    EXPECT_FALSE(runs[0].loops);
    EXPECT_EQ(runs[1].calls, 2 * kRow);
    EXPECT_TRUE(runs[1].loops);
    EXPECT_EQ(runs[2].calls, kRow) << "the row it jumps to, then back to it";
    EXPECT_TRUE(runs[2].loops);
    EXPECT_TRUE(runs[0].sounds && runs[1].sounds && runs[2].sounds);
}

// Calls of 312 scanlines (or 156) of 114 of the PAL clock's 1,773,447 cycles a second, as TIME
// states them: the milliseconds' trailing zeros left out.
TEST(SongFlow, DurationTextIsTheSapFilesTime) {
    struct Case {
        std::int64_t calls;
        int scanlines;
        const char* text;
    };
    for (const Case& c : {Case{384, 312, "00:07.701"}, Case{384, 156, "00:03.85"},
                          Case{2999, 312, "01:00.147"}, Case{0, 312, "00:00"}}) {
        EXPECT_EQ(durationText(c.calls, c.scanlines), c.text) << c.calls;
    }
    const auto t = songTimeOf("01:02.5 LOOP");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->time, "01:02.5");
    EXPECT_TRUE(t->loops);
    EXPECT_EQ(t->line(), "01:02.5 LOOP");
    EXPECT_FALSE(songTimeOf("soon"));
}

// A SAP file that states SONGS and no TIME line is saved with a TIME line for each song it
// states, as many as the module counts or not: here two songs that sound (a row each, then a
// stop), a silent one (a stop) and a silent one that ends at the editor's $EF in the last row.
TEST(SongFlow, ASapFileWithoutTimesIsSavedWithOneForEachSongItStates) {
    constexpr std::uint16_t kRoutineAt = 0x2000;
    const test::PlacedTune tune{test::kModuleAt, makeModule({kShortPattern, kShortPattern},
                                                            {{0}, {0x8F}, {1}, {0x8F}, {0x8F}})};
    const test::PlacedTune routine{kRoutineAt, test::makeReplayRoutine(kRoutineAt)};
    const std::string row = "TIME 00:07.701"; // 384 calls of 312 scanlines
    struct Case {
        std::vector<std::string> tags;
        std::vector<std::string> times;
    };
    const Case cases[] = {
        {{}, {row, row}},
        {{"SONGS 1"}, {row}},
        {{"SONGS 3"}, {row, row, "TIME 00:00"}},
        {{"SONGS 4"}, {row, row, "TIME 00:00", "TIME 00:00 LOOP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags.empty() ? "no SONGS" : c.tags.front());
        const Bytes sap = test::sapFileWith(c.tags, tune, routine);
        const AddressMap map = mapAddresses(sap);
        const std::vector<CmcReplayRoutine> routines = findCmcReplayRoutines(sap);
        ASSERT_EQ(routines.size(), 1u);
        const auto at = std::search(sap.begin(), sap.end(), tune.module.begin(), tune.module.end());
        ASSERT_NE(at, sap.end());
        const ListedTune listed =
            listedTune({sap, map, routines, playingRoutine(sap, routines, nullptr)},
                       ImageOffset(at - sap.begin()));
        ASSERT_TRUE(listed.module);
        ASSERT_EQ(listed.module->songs, 2);
        std::vector<std::string> times;
        for (const std::string& line : test::parseSap(tuneSapFile(listed)).lines)
            if (line.starts_with("TIME "))
                times.push_back(line);
        EXPECT_EQ(times, c.times);
    }
}

// "mm:ss.xxx" as seconds, read apart from the code under test.
double secondsOf(const std::string& time) {
    int minutes = 0;
    double seconds = 0;
    return std::sscanf(time.c_str(), "%d:%lf", &minutes, &seconds) == 2 ? minutes * 60 + seconds
                                                                        : -1;
}

// The archive's TIME lines for its tunes against what Zebrin states for each tune file (CMC
// "3/4" tunes among them, known by their patterns): those with milliseconds to three places are
// worked out from the song table, as Zebrin does, and agree nearly all; those to two places the
// curators measured on the sound, which ends before the song does where its last row rings out,
// so that fewer agree. Each within 0.5 s or 2%.
TEST(SongFlow, TheArchivesTimesAgree) {
    const auto archive = test::fixturesDir("cmc-archive");
    if (!archive)
        GTEST_SKIP() << "the archive's tunes are not on this machine";
    int computed = 0, computedAgreeing = 0, all = 0, allAgreeing = 0;
    for (const std::vector<std::string>& row : test::readTsvRows(*archive / "TIMES.tsv")) {
        ASSERT_GE(row.size(), 4u);
        const std::vector<std::uint8_t> file = test::readFile(*archive / "tunes" / row[0]);
        const AddressMap map = mapAddresses(file);
        const std::optional<int> fastplay =
            row[2].empty() ? std::nullopt : std::optional<int>(std::stoi(row[2]));
        const auto tune = tuneOfFile({file, map, {}, std::nullopt, {}, fastplay}, ImageOffset(6));
        ASSERT_TRUE(tune) << row[0];
        const std::vector<SongTime> ours = songTimes(*tune);
        std::size_t song = 0;
        for (std::size_t from = 0; from <= row[3].size(); ++song) {
            const std::size_t bar = row[3].find(" | ", from);
            const std::string time = row[3].substr(from, bar - from);
            from = bar == std::string::npos ? row[3].size() + 1 : bar + 3;
            const double theirs = secondsOf(time);
            ASSERT_GE(theirs, 0) << row[0] << ": " << time;
            const double mine = song < ours.size() ? secondsOf(ours[song].time) : -1;
            const bool agrees = std::fabs(mine - theirs) <= std::max(0.5, 0.02 * theirs);
            const std::string value = time.substr(0, time.find(' '));
            const std::size_t dot = value.find('.');
            const bool worked = dot != std::string::npos && value.size() == dot + 4;
            ++all;
            allAgreeing += agrees ? 1 : 0;
            if (worked) {
                ++computed;
                computedAgreeing += agrees ? 1 : 0;
            }
        }
    }
    EXPECT_GT(computed, 200);
    EXPECT_GE(computedAgreeing, computed * 97 / 100) << computedAgreeing << " of " << computed;
    EXPECT_GE(allAgreeing, all * 79 / 100) << allAgreeing << " of " << all;
}

} // namespace
} // namespace zebrin
