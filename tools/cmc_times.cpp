// How the songs' lengths Zebrin states for a tune file (its TIME lines and JSON's "songs") agree
// with the TIME lines of the public archive's SAP files: each song within 0.5 s or 2%, its LOOP
// the same, and the songs counted the same. With --list, each song that disagrees and what the
// render and the song table show of the reason, and a count of the reasons.
//
//   cmc_times ARCHIVE [--list]
//
// ARCHIVE: the folder with TIMES.tsv (the tune's file name, its SONGS, its FASTPLAY (empty: once a
// frame) and its TIME lines), tunes/ (the tune files: a binary load header and the module) and
// players/ (replay routines, each named after the tune it came with), which play the renders.
#include "ArchiveSaps.h"
#include "MeasureBytes.h"
#include "TimeReasons.h"
#include "image/AddressMap.h"
#include "tune/SongFlow.h"
#include "tune/TuneEntries.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zebrin;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: cmc_times ARCHIVE [--list]\n");
        return 2;
    }
    const fs::path archive = argv[1];
    const bool list = argc > 2 && std::string(argv[2]) == "--list";
    const std::vector<tools::Routine> routines = tools::routinesIn(archive / "players");
    std::ifstream in(archive / "TIMES.tsv");
    std::string line;
    std::getline(in, line); // the headings
    int tunes = 0, tunesAgreeing = 0, songs = 0, songsAgreeing = 0, loopsAgreeing = 0,
        countsAgreeing = 0, timedSongs = 0;
    std::map<std::string, int> reasons;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = tools::piecesOf(line, "\t");
        if (cells.size() < 4)
            continue;
        const fs::path path = archive / "tunes" / cells[0];
        const std::vector<std::uint8_t> file = tools::readFile(path);
        const AddressMap map = mapAddresses(file);
        const std::optional<int> fastplay =
            cells[2].empty() ? std::nullopt : std::optional<int>(std::stoi(cells[2]));
        const auto tune = tuneOfFile({file, map, {}, std::nullopt, {}, fastplay}, ImageOffset(6));
        if (!tune)
            continue;
        ++tunes;
        const std::vector<SongTime> ours = songTimes(*tune);
        const std::vector<SongRun> runs = songRuns(*tune);
        const int count = tune->module->songs;
        const int theirCount = std::stoi(cells[1]);
        countsAgreeing += count == theirCount ? 1 : 0;
        tools::TuneSound sound(path, routines, fastplay);
        // The TIME lines, " | " between them.
        const std::vector<std::string> times = tools::piecesOf(cells[3], " | ");
        bool all = true;
        std::string report;
        for (std::size_t i = 0; i < times.size(); ++i) {
            if (times[i].empty())
                continue;
            ++songs;
            const std::optional<SongTime> theirs = songTimeOf(times[i]);
            if (!theirs)
                continue;
            if (i >= ours.size()) {
                all = false;
                report += "\n  song " + std::to_string(i + 1) + ": none";
                continue;
            }
            ++timedSongs;
            const bool same = tools::timesAgree(ours[i], *theirs);
            const bool sameLoop = ours[i].loops == theirs->loops;
            songsAgreeing += same ? 1 : 0;
            loopsAgreeing += sameLoop ? 1 : 0;
            if (same && sameLoop)
                continue;
            all = false;
            const tools::TimeReason why =
                tools::reasonOf(ours[i], *theirs, *tune, runs[i], static_cast<int>(i), sound);
            ++reasons[why.kind];
            report += "\n  song " + std::to_string(i + 1) + ": " + ours[i].line() + " against " +
                      times[i] + ": " + why.kind + (why.seen.empty() ? "" : " (" + why.seen + ")");
        }
        tunesAgreeing += all ? 1 : 0;
        if (list && (!all || count != theirCount))
            std::printf("%s (songs %d, archive %d):%s\n", cells[0].c_str(), count, theirCount,
                        report.c_str());
    }
    std::printf("tunes: %d; every song's time and LOOP agreeing: %d (%.1f%%)\n", tunes,
                tunesAgreeing, 100.0 * tunesAgreeing / std::max(tunes, 1));
    std::printf("songs: %d (%d timed); time within 0.5 s or 2%%: %d (%.1f%%); LOOP the same: %d\n",
                songs, timedSongs, songsAgreeing, 100.0 * songsAgreeing / std::max(songs, 1),
                loopsAgreeing);
    std::printf("SONGS the same: %d of %d\n", countsAgreeing, tunes);
    if (list)
        for (const auto& [reason, n] : reasons)
            std::printf("%4d  %s\n", n, reason.c_str());
    return 0;
}
