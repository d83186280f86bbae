// How the songs' lengths Zebrin computes from a module's song table agree with the TIME lines of
// the public archive's SAP files: each song within 0.5 s or 2%, its LOOP the same, and the songs
// counted the same.
//
//   cmc_times TIMES.tsv TUNES [--list]
//
// TIMES.tsv: the tune's file name, its SONGS, its FASTPLAY (empty: once a frame) and its TIME
// lines; TUNES: the folder of the tune files (a binary load header and the module).
#include "MeasureBytes.h"
#include "tune/SongFlow.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace zebrin;

// "mm:ss.xxx" as seconds; negative for text that is none.
double secondsOf(const std::string& time) {
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(time.c_str(), "%d:%lf", &minutes, &seconds) != 2)
        return -1;
    return minutes * 60.0 + seconds;
}

bool agrees(double ours, double theirs) {
    const double off = std::fabs(ours - theirs);
    return off <= 0.5 || off <= 0.02 * theirs;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: cmc_times TIMES.tsv TUNES [--list]\n");
        return 2;
    }
    const bool list = argc > 3 && std::string(argv[3]) == "--list";
    std::ifstream in(argv[1]);
    std::string line;
    std::getline(in, line); // the headings
    int tunes = 0, tunesAgreeing = 0, songs = 0, songsAgreeing = 0, loopsAgreeing = 0,
        countsAgreeing = 0, timedSongs = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = tools::piecesOf(line, "\t");
        if (cells.size() < 4)
            continue;
        const std::vector<std::uint8_t> file =
            tools::readFile(std::filesystem::path(argv[2]) / cells[0]);
        if (file.size() < 6 + 0x300)
            continue;
        ++tunes;
        const int fastplay = cells[2].empty() ? 312 : std::stoi(cells[2]);
        const std::vector<SongRun> runs = songRuns(file.data() + 6, CmcLayout::Mono);
        const int count = songCount(runs);
        const int theirCount = std::stoi(cells[1]);
        countsAgreeing += count == theirCount ? 1 : 0;
        // The TIME lines, " | " between them.
        const std::vector<std::string> times = tools::piecesOf(cells[3], " | ");
        bool all = true;
        std::string report;
        for (std::size_t i = 0; i < times.size(); ++i) {
            if (times[i].empty())
                continue;
            ++songs;
            const bool theirLoop = times[i].find("LOOP") != std::string::npos;
            const double theirs = secondsOf(times[i]);
            if (i >= runs.size()) {
                all = false;
                report += " song " + std::to_string(i + 1) + ": none";
                continue;
            }
            ++timedSongs;
            const std::string ours = durationText(runs[i].calls, fastplay);
            const bool same = agrees(secondsOf(ours), theirs);
            const bool sameLoop = runs[i].loops == theirLoop;
            songsAgreeing += same ? 1 : 0;
            loopsAgreeing += sameLoop ? 1 : 0;
            if (!same || !sameLoop) {
                all = false;
                report += " song " + std::to_string(i + 1) + ": " + ours +
                          (runs[i].loops ? " LOOP" : "") + " against " + times[i];
            }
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
    return 0;
}
